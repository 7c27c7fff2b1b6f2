// What the toolbar's items show and stand for, as class operations: the button type of each
// toolbar identifier, and the row filter's titles.
#pragma once

#include "shell/formatting/LNFilterState.h"
#include "shell/formatting/LNToolBarItemType.h"

#include <QHash>
#include <QString>
#include <QStringList>

class LNToolbarItemsManager
{
public:
    LNToolbarItemsManager() = delete;

    // Toolbar identifier ("comment", "up", "fontStyle", ...) to button type, 27 entries.
    static QHash<QString, LNToolBarItemType> toolBarItemsDictionary();
    // LNToolBarItemTypeNone for an identifier not in the table.
    static LNToolBarItemType itemTypeForIdentifier(const QString &identifier);

    // The row filter's titles, translated, in LNFilterState order.
    static QStringList filtersItem();
    // The title of the state; empty for a value that is no state.
    static QString filterDescription(LNFilterState state);
};
