// Small shared constants and number checks of the kit.
#pragma once

#include <QMetaType>
#include <QtGlobal>

#include <limits>

class QVariant;

// "No position": the index of something that is not there (rows, children, index-path ends).
inline constexpr qsizetype KSNotFound = std::numeric_limits<qsizetype>::max();

// Whether a position names something: it is neither negative nor KSNotFound.
inline constexpr bool isFound(qsizetype position)
{
    return position >= 0 && position != KSNotFound;
}

// Whether values of the type are numbers (booleans included), as opposed to text, dates or lists.
bool isNumberMetaType(QMetaType type);

// The integer value of a number: fractions are cut off (QVariant would round them), and values
// beyond the integer range saturate.
qlonglong integerValueOfNumber(const QVariant &number);
