/*
 * Pushes one of two fixed palettes into a search field through its four colour setters. Nothing is
 * remembered here, so a change of style needs another call.
 */
#include "views/search/SearchStyleColors.h"

#include "foundation/design/ColorPlus.h"
#include "views/search/LNSearchView.h"

namespace SearchStyleColors {

void applyFieldColors(LNSearchView *field, KSDesignStyle style)
{
    // Styles other than dark get the light palette.
    const bool dark = style == KSDesignStyleDark;
    field->setPlaceholderColor(ColorPlus::colorWithHEX(dark ? 0x6F7579 : 0xA1A1A1));
    field->setBorderColor(ColorPlus::colorWithHEX(dark ? 0x525A61 : 0xCECECE));
    field->setBackgroundColor(ColorPlus::colorWithHEX(dark ? 0x37424B : 0xFFFFFF));
    field->setTextColor(ColorPlus::colorWithHEX(dark ? 0xABAEBC : 0x3C3C3C));
}

}  // namespace SearchStyleColors
