/*
 * Checks a list of variants pair by pair and stops at the first pair that breaks the order.
 */
#include "ArrayPlus.h"

#include <QPartialOrdering>

bool ArrayPlus::isSortedWithComparison(const QVariantList &list, ComparisonResult forbidden)
{
    for (qsizetype i = 1; i < list.size(); ++i) {
        const QVariant &previous = list.at(i - 1);
        const QVariant &next = list.at(i);
        // QVariant::compare converts between numeric types, so without this test int 2 and double
        // 3.0 would count as ordered.
        if (previous.metaType() != next.metaType())
            return false;
        const QPartialOrdering order = QVariant::compare(previous, next);
        if (order == QPartialOrdering::Unordered)
            return false;
        const ComparisonResult result = order == QPartialOrdering::Less      ? OrderedAscending
                                        : order == QPartialOrdering::Greater ? OrderedDescending
                                                                             : OrderedSame;
        // With OrderedDescending forbidden, 1, 1, 2 passes, since equal neighbours give
        // OrderedSame.
        if (result == forbidden)
            return false;
    }
    return true;
}
