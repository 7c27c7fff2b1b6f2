// Three-way merge of ordered lists (the children of an item, all item IDs of a document): the
// current (local) list, the modified list of the other version and the base both started from.
//
// Elements are compared with == and hashed with qHash, so the merge runs in O(n log n) whatever
// the changes. A list should hold an element at most once: when both sides changed the list, a
// repeat counts once.
//
// With KSMergeOptionKeepLocal the result holds the current elements in the current order, less
// those the other side deleted; an element deleted on either side is gone whatever the other side
// did with it; an element added on both sides appears once, where the current list has it; each
// element only the other side added goes directly before the nearest element that follows it in
// the other list and that the result already holds, or, for the other list's last element,
// directly after the nearest preceding one (the other list's first element never counts);
// without such an anchor it goes to the end. The other options take the leading order from the
// modified list (KSMergeOptionTakeVersion, the current one then placing its additions) or from the
// base (KSMergeOptionRestoreBase); any other value keeps the base order less all deletions, then
// the local additions, then the other side's.
//
// mergeWithReorderSaveBase keeps the same elements but orders them by their relative positions
// (KSWeightObject) instead of placing the other side's additions next to their neighbours.
#pragma once

#include "KSMergeOption.h"
#include "KSWeightObject.h"

#include <QHash>
#include <QList>

#include <algorithm>

namespace ArrayMerge {

namespace detail {
// The merge over dense element numbers 0 .. count - 1 (arrays of count entries are made).
QList<int> mergeNumbers(const QList<int> &current, const QList<int> &modified, const QList<int> &base,
                        int option, int count);
}  // namespace detail

template<typename T>
QList<T> mergeLists(const QList<T> &current, const QList<T> &modified,
                    const QList<T> &base, int option)
{
    // Most lists of a tree merge changed on one side at most: answer those without any work.
    if (base == modified)
        return current;
    if (base == current)
        return modified;
    if (modified == current)
        return current;

    QHash<T, int> numbers;
    QList<T> values;
    auto numbered = [&numbers, &values](const QList<T> &list) {
        QList<int> result;
        result.reserve(list.size());
        for (const T &value : list) {
            auto it = numbers.constFind(value);
            if (it == numbers.cend()) {
                it = numbers.insert(value, int(values.size()));
                values.append(value);
            }
            result.append(*it);
        }
        return result;
    };
    const QList<int> c = numbered(current), m = numbered(modified), b = numbered(base);
    const QList<int> merged = detail::mergeNumbers(c, m, b, option, int(values.size()));
    QList<T> result;
    result.reserve(merged.size());
    for (int number : merged)
        result.append(values.at(number));
    return result;
}

// The merge the tree merge uses: the current list leads (KSMergeOptionKeepLocal).
template<typename T>
QList<T> mergeWithBaseUpdated(const QList<T> &current, const QList<T> &base, const QList<T> &updated)
{
    return mergeLists(current, updated, base, KSMergeOptionKeepLocal);
}

// The position-keeping variant: the elements of mergeWithBaseUpdated, each weighted by its
// relative position in the list it was taken from (the current list for every element it holds,
// the updated list for the other side's additions), sorted by weight. Of two equal weights the
// one that the plain merge puts first comes first.
template<typename T>
QList<T> mergeWithReorderSaveBase(const QList<T> &current, const QList<T> &base, const QList<T> &updated)
{
    using Weighted = KSWeightObject<T>;
    // The plain merge keeps, of equal elements, the one of the current list, else the one of the
    // updated list, and so their weights.
    QList<Weighted> merged = mergeWithBaseUpdated(Weighted::weightObjectsArrayWithArray(current),
                                                  Weighted::weightObjectsArrayWithArray(base),
                                                  Weighted::weightObjectsArrayWithArray(updated));
    std::stable_sort(merged.begin(), merged.end(),
                     [](const Weighted &a, const Weighted &b) { return a.weight() < b.weight(); });
    return Weighted::objectsArrayWithWeightObjectsArray(merged);
}

// Same length and the predicate holds position by position; it is not called when the lengths
// differ.
template<typename T, typename Predicate>
bool isArrayEqualToArray(const QList<T> &list, const QList<T> &other, Predicate equal)
{
    if (list.size() != other.size())
        return false;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!equal(list.at(i), other.at(i)))
            return false;
    }
    return true;
}

}  // namespace ArrayMerge
