// Three-way merge of trees: the local tree is brought up to date with another version against
// their common ancestor (the base). Items are matched by ID, whatever their parents; each item's
// persistent values are merged key by key under a KSMergeOption, each item's children with the
// list merge (ArrayMerge, local order leading), and the local tree is then rebuilt in place.
//
// The merge is silent: the local tree is loading meanwhile, so no tree event and no property
// change is reported and nothing is marked modified; callers refresh their views themselves. The
// version and the base are only read; what the local tree takes from the version is a copy.
//
// Every surviving item (one that neither side deleted) ends in the tree exactly once and
// reachable from the root, also when the two sides moved items in conflicting ways: an item that
// two parents claim stays with the first one reached, and an item that no reachable parent
// claims goes back under its local parent, else its parent in the version, else the root, with a
// "WARNING::" line.
#pragma once

#include "KSMergeOption.h"
#include "model/tree/KSTreeItem.h"

#include <QDateTime>

// Implemented by tree-item classes that merge more than their persistent values (a document
// node's file facts). The tree merge asks the base item; an implementation merges its own part and
// answers KSTreeItemMerge::mergeWithTo for the values (or false, leaving them undone). The tree
// merge merges the item's children itself in either case.
class KSTreeItemMergeHooks
{
public:
    virtual ~KSTreeItemMergeHooks() = default;
    virtual bool mergeWithTo(const KSTreeItem *version, KSTreeItem *local, int option) const = 0;
};

namespace KSTreeItemMerge {

// The class default option.
inline constexpr int mergeOption = KSMergeOptionKeepLocal;

// Merges version into local against base; the roots are matched whatever their IDs. Always true.
bool mergeItemVersion(KSTreeItem &local, const KSTreeItem &version, const KSTreeItem *base,
                      int option = mergeOption);

// The merge of one item's values and children (base is the common ancestor item): false, with no
// change, without a version or a local item. The merged child IDs go to local's childIdsArray.
bool mergeWithTo(const KSTreeItem &base, const KSTreeItem *version, KSTreeItem *local, int option = mergeOption);
// The merge of one persistent key; false when the three values are of incompatible kinds (the
// local value stays: dates and lists are never merged this way).
bool mergeFieldWithKey(const QString &key, const KSTreeItem &base, const KSTreeItem &version, KSTreeItem &local,
                       int option = mergeOption);

// Field merges of plain values: when base equals other, local stays; else local becomes other
// when it equals base or other; else (all three differ) nothing changes and the answer is false.
bool mergeIntField(qint32 base, qint32 other, qint32 *local);
bool mergeLongField(qint64 base, qint64 other, qint64 *local);
// A NaN counts as different from everything.
bool mergeFloatField(float base, float other, float *local);
// Absent (invalid) dates are equal only to each other.
bool mergeDateField(const QDateTime &base, const QDateTime &other, QDateTime *local);
// No conflict test: other is taken whenever it differs from base.
void mergeCharField(char base, char other, char *local);

// The older two-way operations on direct children (base is the common ancestor item). Each answers
// false, changing nothing, without a version or a target.
// Deletes from target each of base's children that the version's children lack.
bool removeItemsRemovedInFrom(const KSTreeItem &base, const KSTreeItem *version, KSTreeItem *target);
// Merges each of base's children that both the version and target hold as children (the item
// merge, a class's own where it has one); false at the first that fails.
bool mergeChildren(const KSTreeItem &base, const KSTreeItem *version, KSTreeItem *target);
// Moves target's children to the raw positions their IDs have among the version's children.
bool mergeChildrenOrder(const KSTreeItem &base, const KSTreeItem *version, KSTreeItem *target);
// Appends to target a deep copy of each of the version's children whose ID neither base nor
// target holds anywhere, keeping its modified mark; each is logged as "MERGING::New item ...".
bool copyNewChildren(const KSTreeItem &base, const KSTreeItem *version, KSTreeItem *target);
// The items' IDs in order; items without an ID are left out.
QStringList itemsArrayToIDsArray(const KSTreeItemList &items);

template<typename T>
bool mergeComparableField(const T &base, const T &other, T *local)
{
    if (!local)
        return false;
    if (base == other)
        return true;
    if (*local == base || *local == other) {
        *local = other;
        return true;
    }
    return false;
}

}  // namespace KSTreeItemMerge
