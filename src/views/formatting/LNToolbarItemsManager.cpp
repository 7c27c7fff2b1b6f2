/*
 * Supplies the row filter's titles, as a list or for one state, translated anew on each call.
 */
#include "views/formatting/LNToolbarItemsManager.h"

#include <QCoreApplication>

namespace {
// A state's value is its index here, so the order must follow LNFilterState.
const char *const filterTitles[] = {"Show all rows", "Show only checked", "Show only unchecked"};
}

QStringList LNToolbarItemsManager::filtersItem()
{
    QStringList titles;
    for (const char *title : filterTitles)
        titles << QCoreApplication::translate("LNToolbarItemsManager", title);
    return titles;
}

QString LNToolbarItemsManager::filterDescriptionWithState(LNFilterState state)
{
    if (state < 0 || state >= LNFilterState(std::size(filterTitles)))
        return {};
    return QCoreApplication::translate("LNToolbarItemsManager", filterTitles[state]);
}
