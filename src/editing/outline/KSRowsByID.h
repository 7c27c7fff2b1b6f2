// The rows of an outline by item ID, kept through changes of a few rows without touching the
// others. A change that replaces some rows shifts every row after them; rather than renumber
// those (a hash insertion per row, most of a one-row command's time in a large outline), the index
// records the change and shifts an entry's row when the entry is looked up. Entries of the new
// rows are written as they come.
//
// A lookup is checked against the rows, so an entry the shifts cannot place (it never can, short
// of a fault) costs a rebuild, never a wrong row. After many changes the index rebuilds itself,
// so that no lookup shifts through more than a few dozen of them. It is made at the first lookup
// after a reset, not at the reset: a document just shown paints its rows without it.
#pragma once

#include "model/tree/KSTreeItem.h"

#include <QHash>
#include <QList>
#include <QString>

class KSRowsByID
{
public:
    // Every row anew, indexed at the next lookup.
    void reset();
    // rows[first, first + added) took the place of `removed` rows at `first`; the rows after them
    // moved by added - removed. `rows` are all the rows, as they are now.
    void replaceRows(const KSTreeItemList &rows, qsizetype first, qsizetype removed, qsizetype added);
    // The row of the ID in `rows` (the rows as last given), or KSNotFound. The entry found is
    // brought up to date on the way.
    qsizetype rowOf(const QString &id, const KSTreeItemList &rows);

private:
    struct Entry
    {
        qsizetype row;     // when the entry was written
        qsizetype change;  // the number of changes recorded by then
    };
    struct Change
    {
        qsizetype first;
        qsizetype removed;
        qsizetype added;
    };
    // The entry's row as it is now; KSNotFound where its row went.
    qsizetype shifted(Entry entry) const;
    void make(const KSTreeItemList &rows);

    QHash<QString, Entry> m_entries;
    QList<Change> m_changes;  // since the last reset, in order
    bool m_made = false;      // the entries hold every row given last
};
