/*
 * Fallbacks for the optional callbacks, so a delegate has to implement only the text report.
 */
#include "views/search/LNSearchViewDelegate.h"

void LNSearchViewDelegate::searchViewSearchStringEdited(LNSearchView *)
{
}

bool LNSearchViewDelegate::searchViewShouldMoveForward(LNSearchView *)
{
    return false;
}

bool LNSearchViewDelegate::searchViewShouldMoveBack(LNSearchView *)
{
    return false;
}
