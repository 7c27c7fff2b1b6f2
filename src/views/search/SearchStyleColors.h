// The search fields' colours in the light and dark design styles.
#pragma once

#include "foundation/design/KSDesignStyle.h"

class LNSearchView;

namespace SearchStyleColors {

// Border, background (frame fill and text field), text and placeholder.
void applyFieldColors(LNSearchView *field, KSDesignStyle style);

}  // namespace SearchStyleColors
