#include "views/search/LNSearchViewDelegate.h"

bool LNSearchViewDelegate::searchViewShouldMoveForward(LNSearchView *)
{
    return false;
}

bool LNSearchViewDelegate::searchViewShouldMoveBack(LNSearchView *)
{
    return false;
}
