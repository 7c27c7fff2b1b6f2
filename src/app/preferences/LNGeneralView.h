// The ground of a preferences tab: the image "grey" tiled, in the variant of the design style,
// with text colours that read on it.
#pragma once

#include "foundation/controls/KSViewDesignSupported.h"

class LNGeneralView : public KSViewDesignSupported
{
    Q_OBJECT
public:
    explicit LNGeneralView(QWidget *parent = nullptr);

    void applyDesignStyle(KSDesignStyle style) override;
};
