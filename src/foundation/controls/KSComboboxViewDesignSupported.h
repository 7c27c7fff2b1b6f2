// The toolbar combobox view in the colours and images of the current design style.
#pragma once

#include "foundation/design/KSDesignStyleSupportedProtocol.h"
#include "foundation/controls/KSComboboxToolbarView.h"

class KSComboboxViewDesignSupported : public KSComboboxToolbarView, public KSDesignStyleSupportedProtocol
{
    Q_OBJECT
public:
    explicit KSComboboxViewDesignSupported(QWidget *parent = nullptr);

    // Sets the images of the style directly; the stored names stay the plain ones.
    void applyDesignStyle(KSDesignStyle style) override;
};
