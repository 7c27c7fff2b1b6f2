// The unlock view's digit field: a password field with a flat fill and a thin border in the
// colours of the design style. It shows only bullets; the text frame of the platform's secure
// cell is centred on the field, which QLineEdit does itself.
#pragma once

#include "foundation/controls/KSTextFieldDesignSupported.h"

class LNSecureTextField : public KSTextFieldDesignSupported
{
    Q_OBJECT
public:
    explicit LNSecureTextField(QWidget *parent = nullptr);

    void applyDesignStyle(KSDesignStyle style) override;
};
