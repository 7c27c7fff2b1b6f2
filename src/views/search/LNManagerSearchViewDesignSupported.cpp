/*
 * Gives the field its colours, then its icons; the clear icon comes last because setSearchIcon
 * sizes the text without leaving room for the clear button.
 */
#include "views/search/LNManagerSearchViewDesignSupported.h"

#include "views/search/SearchStyleColors.h"

LNManagerSearchViewDesignSupported::LNManagerSearchViewDesignSupported(QWidget *parent)
    : LNSearchView(parent)
{
    registerDesignItem();
}

void LNManagerSearchViewDesignSupported::applyDesignStyle(KSDesignStyle style)
{
    SearchStyleColors::applyFieldColors(this, style);
    setSearchIcon(designStyleImageName(QStringLiteral("search1"), style));
    setClearIcon(designStyleImageName(QStringLiteral("cross_search"), style));
}
