// Order and duplicate checks on lists (part of the kit's interface; nothing in the program calls
// them).
#pragma once

#include <QList>
#include <QVariantList>

namespace ArrayPlus {

enum ComparisonResult { OrderedAscending = -1, OrderedSame = 0, OrderedDescending = 1 };

// True when two elements are equal.
template<typename T>
bool hasDuplicates(const QList<T> &list)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        for (qsizetype j = i + 1; j < list.size(); ++j) {
            if (list.at(i) == list.at(j))
                return true;
        }
    }
    return false;
}

// True unless some neighbouring pair (previous, next) compares as the forbidden result.
template<typename T>
bool isSortedWithComparison(const QList<T> &list, ComparisonResult forbidden)
{
    for (qsizetype i = 1; i < list.size(); ++i) {
        const T &previous = list.at(i - 1);
        const T &next = list.at(i);
        const ComparisonResult result = previous < next ? OrderedAscending
                                        : next < previous ? OrderedDescending
                                                          : OrderedSame;
        if (result == forbidden)
            return false;
    }
    return true;
}

// Values of different types, or values that cannot be ordered, count as not sorted.
bool isSortedWithComparison(const QVariantList &list, ComparisonResult forbidden);

template<typename List>
bool isSorted(const List &list)
{
    return isSortedWithComparison(list, OrderedDescending);
}

template<typename List>
bool isSortedBackward(const List &list)
{
    return isSortedWithComparison(list, OrderedAscending);
}

}  // namespace ArrayPlus
