/*
 * Sorts the number types from the others, and turns a number into a 64-bit integer without
 * rounding.
 */
#include "KSTypes.h"

#include <QVariant>

#include <cmath>

bool isNumberMetaType(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

qlonglong integerValueOfNumber(const QVariant &number)
{
    const int id = number.metaType().id();
    if (id != QMetaType::Double && id != QMetaType::Float)
        return number.toLongLong();
    const double value = number.toDouble();
    // NaN passes both range comparisons below, and casting it would be undefined.
    if (std::isnan(value))
        return 0;
    if (value <= double(std::numeric_limits<qlonglong>::min()))
        return std::numeric_limits<qlonglong>::min();
    // The largest qlonglong becomes 2^63 as a double, one too many, so equality must saturate as
    // well. Within the range the cast cuts toward zero: -2.7 gives -2.
    if (value >= double(std::numeric_limits<qlonglong>::max()))
        return std::numeric_limits<qlonglong>::max();
    return qlonglong(value);
}
