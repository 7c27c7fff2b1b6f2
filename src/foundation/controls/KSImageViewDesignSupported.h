// An image view that shows the named image in the variant of the current design style.
#pragma once

#include "foundation/design/KSDesignStyleSupportedProtocol.h"

#include <QLabel>

class KSImageViewDesignSupported : public QLabel, public KSDesignStyleSupportedProtocol
{
    Q_OBJECT
public:
    explicit KSImageViewDesignSupported(QWidget *parent = nullptr);

    QString imageName() const { return m_imageName; }
    // Registers again, so the image follows the style from now on even for an item that was
    // set up before the manager knew it.
    void setImageName(const QString &name);

    void applyDesignStyle(KSDesignStyle style) override;

private:
    QString m_imageName;
};
