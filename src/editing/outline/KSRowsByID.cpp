/*
 * Answers lookups from a hash whose entries may be stale, each stamped with how many changes it
 * already reflects. rowOf replays the later ones through shifted, then checks the row against the
 * caller's list. Changes must be reported in order, since each counts positions as the previous
 * one left them.
 */
#include "KSRowsByID.h"

#include "foundation/core/KSTypes.h"

namespace {

// Past this many changes a lookup would shift through too many: the index starts over.
constexpr qsizetype kMostChanges = 64;

}  // namespace

void KSRowsByID::reset()
{
    m_changes.clear();
    m_entries.clear();
    m_made = false;
}

void KSRowsByID::make(const KSTreeItemList &rows)
{
    reset();
    m_entries.reserve(rows.size());
    for (qsizetype row = 0; row < rows.size(); ++row)
        m_entries.insert(rows.at(row)->ID(), Entry{row, 0});
    m_made = true;
}

void KSRowsByID::replaceRows(const KSTreeItemList &rows, qsizetype first, qsizetype removed, qsizetype added)
{
    if (!m_made || (removed == 0 && added == 0))
        return;
    if (m_changes.size() >= kMostChanges) {
        reset();
        return;
    }
    m_changes << Change{first, removed, added};
    // The change is already appended, so stamping with the new size keeps shifted from applying it
    // to the very rows it brought in.
    for (qsizetype row = first; row < first + added; ++row)
        m_entries.insert(rows.at(row)->ID(), Entry{row, m_changes.size()});
}

qsizetype KSRowsByID::shifted(Entry entry) const
{
    qsizetype row = entry.row;
    // With Change{3, 2, 5}, row 10 becomes 13, row 4 is gone and row 2 stays.
    for (qsizetype change = entry.change; change < m_changes.size(); ++change) {
        const Change &c = m_changes.at(change);
        if (row >= c.first + c.removed)
            row += c.added - c.removed;
        else if (row >= c.first)
            return KSNotFound;
    }
    return row;
}

qsizetype KSRowsByID::rowOf(const QString &id, const KSTreeItemList &rows)
{
    const auto holds = [&](qsizetype row) { return row >= 0 && row < rows.size() && rows.at(row)->ID() == id; };
    if (!m_made)
        make(rows);
    auto found = m_entries.find(id);
    if (found == m_entries.end())
        return KSNotFound;
    const qsizetype row = shifted(*found);
    if (holds(row)) {
        *found = Entry{row, m_changes.size()};
        return row;
    }
    // Removed rows keep their hash entries; a lookup of one ends here, without a rebuild.
    if (row == KSNotFound)
        return KSNotFound;
    // A row the changes do not account for: the index starts over from the rows themselves.
    make(rows);
    found = m_entries.find(id);
    return found != m_entries.end() && holds(found->row) ? found->row : KSNotFound;
}
