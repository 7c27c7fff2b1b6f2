// A plain widget that takes part in design-style changes; subclasses restyle themselves.
#pragma once

#include "foundation/design/KSDesignStyleSupportedProtocol.h"

#include <QWidget>

class KSViewDesignSupported : public QWidget, public KSDesignStyleSupportedProtocol
{
    Q_OBJECT
public:
    explicit KSViewDesignSupported(QWidget *parent = nullptr);

    void applyDesignStyle(KSDesignStyle style) override;
};
