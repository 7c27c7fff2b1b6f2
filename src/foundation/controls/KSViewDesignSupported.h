// A plain widget that takes part in design-style changes; subclasses restyle themselves.
#pragma once

#include "foundation/design/KSDesignStyleSuportedProtocol.h"

#include <QWidget>

class KSViewDesignSupported : public QWidget, public KSDesignStyleSuportedProtocol
{
    Q_OBJECT
public:
    explicit KSViewDesignSupported(QWidget *parent = nullptr);

    void applyDesignStyle(KSDesignStyle style) override;
};
