// The numbering styles of an outline and the number text of a row from its index path:
// "None", "1." (the last index), "1. 1. 1." (the full path) and "I. A. 1." (level markers).
#pragma once

#include "foundation/collections/KSIndexPath.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class KSTreeItem;

using KSNumerationStyle = qint64;
enum : KSNumerationStyle {
    KSNumerationStyleNone = 0,
    KSNumerationStyleLastIndex = 1,
    KSNumerationStyleFullPath = 2,
    KSNumerationStyleLevelMarkers = 3,
};

class KSNumeration
{
public:
    // "" for style 0, "5" (style 1), "3.1.5" (style 2) or "5." (style 3, level 2) for the path
    // (2, 0, 4). An unknown style is logged and gives the empty text, and so does the empty path
    // or an index that is no position (KSNotFound).
    static QString numberForPath(const KSIndexPath &path, KSNumerationStyle style);
    // The marker of the n-th row (from 1) at a level: I. A. 1. a) (1) (a) (i) (a) (i) ...
    static QString alphabeticNumber(quint64 level, quint64 number);
    // Bijective base 26: 1 a, 26 z, 27 aa, 703 aaa; the empty text for 0.
    static QString lettersForNumber(quint64 number, bool upperCase);

    static int numberOfNumerationStyles() { return 4; }
    // The translated name of the style, or its key when there is no translation; the empty text
    // for an unknown style.
    static QString numerationDescription(KSNumerationStyle style);
    // The four names in style order: the same list object on every call.
    static const QStringList &descriptionsArray();

    // Numbers of tree items. An item's index path counts every level among the non-hidden
    // siblings; the last level can be counted by the caller's own rule (the rows it displays).
    using IndexOfItem = std::function<qsizetype(const KSTreeItem &item)>;
    using ShouldShowItem = std::function<bool(const KSTreeItem &item)>;

    static QString numberingString(const KSTreeItem &item, KSNumerationStyle style);
    static QString numberForItem(const KSTreeItem &item, KSNumerationStyle style,
                                                                     const IndexOfItem &indexOfItem);
    // The parent's index path with indexOfItem(item) appended; empty for an item without parent.
    static KSIndexPath indexPathOfItem(const KSTreeItem &item, const IndexOfItem &indexOfItem);
    // The index path of every shown item below root, by ID, in one pass: shown children are
    // counted in order; a child that is not shown gets no path, and nothing below it does.
    static QHash<QString, KSIndexPath> indexPathsOfShownItems(const KSTreeItem &root,
                                                                             const ShouldShowItem &shouldShow);
};
