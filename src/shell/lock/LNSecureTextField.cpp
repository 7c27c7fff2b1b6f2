/*
 * Picks the fill, border and text colours for the style, then hands the style on to the base
 * class.
 */
#include "shell/lock/LNSecureTextField.h"

#include "foundation/design/ColorPlus.h"

LNSecureTextField::LNSecureTextField(QWidget *parent)
    : KSTextFieldDesignSupported(parent)
{
    setAlignment(Qt::AlignCenter);
    registerDesignItem();
}

void LNSecureTextField::applyDesignStyle(KSDesignStyle style)
{
    // Any style other than KSDesignStyleDark gets the light colours.
    const bool dark = style == KSDesignStyleDark;
    setBorderColor(ColorPlus::colorWithHEX(dark ? 0x3B434A : 0xCCCCCC));
    setTextAreaColor(ColorPlus::colorWithHEX(dark ? 0x5B656E : 0xFFFFFF));
    // Starts from the field's current palette, so that only the text colour changes.
    QPalette palette = this->palette();
    const QColor text = ColorPlus::colorWithHEX(dark ? 0xAFB6BD : 0xAAA9A9);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Disabled, QPalette::Text, text);
    setPalette(palette);
    KSTextFieldDesignSupported::applyDesignStyle(style);
}
