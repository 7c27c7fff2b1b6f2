/*
 * Turns the position of an outline row into its number text. Zero-based index paths come from the
 * item itself, from its parent plus the caller's counting rule, or from one walk over the shown
 * tree; numberForPath rejects a path it cannot number and formats the rest with numbers from 1.
 * Level markers combine Roman numerals, letters and plain digits according to depth.
 */
#include "KSNumeration.h"

#include "model/tree/KSTreeItem.h"
#include "RomanNumber.h"
#include "foundation/system/KSLog.h"

#include <QCoreApplication>

QString KSNumeration::numberForPath(const KSIndexPath &path, KSNumerationStyle style)
{
    if (style < KSNumerationStyleNone || style > KSNumerationStyleLevelMarkers) {
        KSLog::log(QStringLiteral("WARNING::Unknown numeration style"));
        return {};
    }
    // Every index is checked, not just the last, because the full-path style prints them all.
    const bool hasNoPosition = std::any_of(path.indexes().cbegin(), path.indexes().cend(),
                                           [](qsizetype index) { return index < 0 || index == KSNotFound; });
    if (style == KSNumerationStyleNone || path.isEmpty() || hasNoPosition)
        return {};
    const quint64 last = quint64(path.lastIndex()) + 1;
    switch (style) {
    case KSNumerationStyleLastIndex:
        return QString::number(last);
    case KSNumerationStyleFullPath: {
        QStringList numbers;
        for (qsizetype index : path.indexes())
            numbers << QString::number(quint64(index) + 1);
        return numbers.join(QLatin1Char('.'));
    }
    // Only the level-marker style is left here. Path (2, 0) has level 1 and last number 1, which
    // gives "A.".
    default:
        return alphabeticNumber(quint64(path.length() - 1), last);
    }
}

QString KSNumeration::alphabeticNumber(quint64 level, quint64 number)
{
    // A number past the numeral limit becomes 0 before it is cast to the signed type;
    // arabicToRoman turns 0 into the empty text, so only the punctuation remains.
    const qint64 romanValue = number > quint64(RomanNumber::kLargestWrittenValue) ? 0 : qint64(number);
    switch (level) {
    case 0:
        return RomanNumber::arabicToRoman(romanValue) + QLatin1Char('.');
    case 1:
        return lettersForNumber(number, true) + QLatin1Char('.');
    case 2:
        return QString::number(number) + QLatin1Char('.');
    case 3:
        return lettersForNumber(number, false) + QLatin1Char(')');
    case 4:
        return QLatin1Char('(') + QString::number(number) + QLatin1Char(')');
    default:
        // From level 5 on, odd levels use letters and even ones lower-case numerals: number 4 is
        // (d) at level 5 and (iv) at level 6.
        if (level % 2)
            return QLatin1Char('(') + lettersForNumber(number, false) + QLatin1Char(')');
        return QLatin1Char('(') + RomanNumber::arabicToRoman(romanValue).toLower() + QLatin1Char(')');
    }
}

QString KSNumeration::lettersForNumber(quint64 number, bool upperCase)
{
    QString letters;
    const char first = upperCase ? 'A' : 'a';
    while (number > 0) {
        // There is no zero digit, so each round first shifts 1..26 to 0..25. For 28, 27 % 26 gives
        // b and 27 / 26 leaves 1, which gives a: the result is ab.
        --number;
        letters.prepend(QLatin1Char(char(first + number % 26)));
        number /= 26;
    }
    return letters;
}

QString KSNumeration::numerationDescription(KSNumerationStyle style)
{
    // Indexed by the style value, so the order must follow the enum and the length must match
    // numberOfNumerationStyles().
    static const char *const keys[] = {"None", "1.", "1. 1. 1.", "I. A. 1."};
    if (style < 0 || style >= numberOfNumerationStyles())
        return {};
    return QCoreApplication::translate("KSNumeration", keys[style]);
}

const QStringList &KSNumeration::descriptionsArray()
{
    // Filled on the first call, so a translator installed later does not change these names.
    static const QStringList names = [] {
        QStringList list;
        for (int style = 0; style < numberOfNumerationStyles(); ++style)
            list << numerationDescription(style);
        return list;
    }();
    return names;
}

QString KSNumeration::numberingString(const KSTreeItem &item, KSNumerationStyle style)
{
    return numberForPath(item.indexPath(), style);
}

QString KSNumeration::numberForItem(const KSTreeItem &item, KSNumerationStyle style,
                                                                      const IndexOfItem &indexOfItem)
{
    return numberForPath(indexPathOfItem(item, indexOfItem), style);
}

KSIndexPath KSNumeration::indexPathOfItem(const KSTreeItem &item, const IndexOfItem &indexOfItem)
{
    const KSTreeItemPtr parent = item.parent();
    if (!parent)
        return {};
    return parent->indexPath().indexPathByAddingIndex(indexOfItem(item));
}

QHash<QString, KSIndexPath> KSNumeration::indexPathsOfShownItems(const KSTreeItem &root,
                                                                 const ShouldShowItem &shouldShow)
{
    // The root starts with the empty path and gets no entry itself. If two shown items share an
    // ID, the one inserted later replaces the other.
    QHash<QString, KSIndexPath> paths;
    // Iterative, so that a deep outline cannot exhaust the stack.
    QList<std::pair<const KSTreeItem *, KSIndexPath>> stack{{&root, KSIndexPath()}};
    while (!stack.isEmpty()) {
        const auto [item, path] = stack.takeLast();
        // Counts shown children only: with the middle one of three left out, the others get 0 and
        // 1.
        qsizetype counter = 0;
        QList<std::pair<const KSTreeItem *, KSIndexPath>> shown;
        for (const KSTreeItemPtr &child : item->fastEnumerator()) {
            if (!shouldShow(*child))
                continue;
            KSIndexPath childPath = path.indexPathByAddingIndex(counter++);
            paths.insert(child->ID(), childPath);
            shown.append({child.get(), std::move(childPath)});
        }
        std::move(shown.rbegin(), shown.rend(), std::back_inserter(stack));
    }
    return paths;
}
