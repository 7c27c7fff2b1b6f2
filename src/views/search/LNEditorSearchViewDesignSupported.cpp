/*
 * Picks the images and colours for a style and hands them to the bar and its field. The order
 * matters: the Done image settles the field's width, and the arrows and clear button are then
 * placed against it.
 */
#include "views/search/LNEditorSearchViewDesignSupported.h"

#include "foundation/design/ColorPlus.h"
#include "foundation/design/ViewPlus.h"
#include "views/search/LNSearchView.h"
#include "views/search/SearchStyleColors.h"

LNEditorSearchViewDesignSupported::LNEditorSearchViewDesignSupported(QWidget *parent)
    : LNEditorSearchView(parent)
{
    registerDesignItem();
}

void LNEditorSearchViewDesignSupported::applyDesignStyle(KSDesignStyle style)
{
    const auto image = [style](const char *name) { return designStyleImageName(QString::fromLatin1(name), style); };
    setDoneImageName(image("done"));
    SearchStyleColors::applyFieldColors(searchBar(), style);
    ViewPlus::setBackgroundColor(this, ColorPlus::colorWithHEX(style == KSDesignStyleDark ? 0x27333B : 0xEBEBEB));
    searchBar()->setSearchIcon(image("search1"));
    searchBar()->setArrowsImageLeftRightImage(image("arrow_left"), image("arrow_right"));
    // Last, because it measures from the arrows and leaves the text room beside all the others.
    searchBar()->setClearIcon(image("cross_search"));
}
