// What the toolbar's items show and stand for, as class operations: the row filter's titles.
#pragma once

#include "views/formatting/LNFilterState.h"

#include <QString>
#include <QStringList>

class LNToolbarItemsManager
{
public:
    LNToolbarItemsManager() = delete;

    // The row filter's titles, translated, in LNFilterState order.
    static QStringList filtersItem();
    // The title of the state; empty for a value that is no state.
    static QString filterDescriptionWithState(LNFilterState state);
};
