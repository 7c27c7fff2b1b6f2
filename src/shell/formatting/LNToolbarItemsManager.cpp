/*
 * Keeps two fixed tables, toolbar identifiers and filter titles, in which the position of an entry
 * carries its meaning. The identifiers are turned into a hash on first use and looked up there.
 * Titles are translated on each call, so they follow the translators installed at that time.
 */
#include "shell/formatting/LNToolbarItemsManager.h"

#include <QCoreApplication>

namespace {

// In type order: the identifier of type N is entry N - 1.
const char *const itemIdentifiers[] = {
    "comment", "print", "open", "export", "duplicate", "email", "cut", "copy", "paste",
    "back", "forward", "search", "up", "down", "left", "right", "addRow", "addChild",
    "addAunt", "expandColapseAll", "checkUncheckAll", "undo", "redo", "addFolder", "addDocument",
    "delete", "fontStyle",
};
// Catches an entry added or left out, but not two entries swapped.
static_assert(std::size(itemIdentifiers) == LNToolBarItemTypeFontStyle);

const char *const filterTitles[] = {"Show all rows", "Show only checked", "Show only unchecked"};

}  // namespace

QHash<QString, LNToolBarItemType> LNToolbarItemsManager::toolBarItemsDictionary()
{
    static const QHash<QString, LNToolBarItemType> table = [] {
        QHash<QString, LNToolBarItemType> items;
        // Type 1 takes entry 0, "comment"; type 27 takes entry 26, "fontStyle". Type 0 has no
        // identifier, so the loop starts at 1.
        for (int type = LNToolBarItemTypeComment; type <= LNToolBarItemTypeFontStyle; ++type)
            items.insert(QString::fromLatin1(itemIdentifiers[type - 1]), LNToolBarItemType(type));
        return items;
    }();
    return table;
}

LNToolBarItemType LNToolbarItemsManager::itemTypeForIdentifier(const QString &identifier)
{
    return toolBarItemsDictionary().value(identifier, LNToolBarItemTypeNone);
}

QStringList LNToolbarItemsManager::filtersItem()
{
    QStringList titles;
    for (const char *title : filterTitles)
        titles << QCoreApplication::translate("LNToolbarItemsManager", title);
    return titles;
}

QString LNToolbarItemsManager::filterDescription(LNFilterState state)
{
    // Guards the array access: with three titles, only 0 to 2 pass.
    if (state < 0 || state >= LNFilterState(std::size(filterTitles)))
        return {};
    return QCoreApplication::translate("LNToolbarItemsManager", filterTitles[state]);
}
