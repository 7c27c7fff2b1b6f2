// Small shared constants and number checks of the kit.
#pragma once

#include <QMetaType>
#include <QtGlobal>

#include <limits>

class QVariant;

// "No position": the index of something that is not there (rows, children, index-path ends).
inline constexpr qsizetype KSNotFound = std::numeric_limits<qsizetype>::max();

// Whether values of the type are numbers (booleans included), as opposed to text, dates or lists.
bool isNumberMetaType(QMetaType type);

// The integer value of a number: fractions are cut off (QVariant would round them), and values
// beyond the integer range saturate.
qlonglong integerValueOfNumber(const QVariant &number);
