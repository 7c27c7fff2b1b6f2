/*
 * Converts between integers and Roman numerals and does overflow-checked arithmetic on the pair.
 * Writing takes values greedily from a descending table, reading folds subtractive pairs while it
 * scans, and both tables are themselves lists of RomanNumber, built on first use. Arithmetic works
 * on the integers alone and derives a new numeral for the result, so the spelling of an operand
 * does not carry over.
 */
#include "RomanNumber.h"

#include <limits>
#include <numeric>

RomanNumber::RomanNumber(qint64 arabic) : m_number(arabic), m_roman(arabicToRoman(arabic)) {}

std::optional<RomanNumber> RomanNumber::withRoman(const QString &roman, KSError *error)
{
    const std::optional<qint64> number = romanToArabic(roman, error);
    if (!number)
        return std::nullopt;
    // Keeps the text as given instead of rewriting it: IIII stays IIII, with the number 4.
    return RomanNumber(*number, roman);
}

const QList<RomanNumber> &RomanNumber::romanArabic()
{
    static const QList<RomanNumber> table{
        {1, QStringLiteral("I")},   {5, QStringLiteral("V")},   {10, QStringLiteral("X")},
        {50, QStringLiteral("L")},  {100, QStringLiteral("C")}, {500, QStringLiteral("D")},
        {1000, QStringLiteral("M")},
    };
    return table;
}

const QList<RomanNumber> &RomanNumber::arabicRoman()
{
    // The two-argument constructor stores the numerals directly; the one-argument one would call
    // arabicToRoman, which needs this very table while it is still being built.
    static const QList<RomanNumber> table{
        {1000, QStringLiteral("M")}, {900, QStringLiteral("CM")}, {500, QStringLiteral("D")},
        {400, QStringLiteral("CD")}, {100, QStringLiteral("C")},  {90, QStringLiteral("XC")},
        {50, QStringLiteral("L")},   {40, QStringLiteral("XL")},  {10, QStringLiteral("X")},
        {9, QStringLiteral("IX")},   {5, QStringLiteral("V")},    {4, QStringLiteral("IV")},
        {1, QStringLiteral("I")},
    };
    return table;
}

QString RomanNumber::arabicToRoman(qint64 number)
{
    if (number <= 0 || number > kLargestWrittenValue)
        return {};
    QString roman;
    for (const RomanNumber &entry : arabicRoman()) {
        // Relies on the descending order: 1994 takes M, then CM from 994, XC from 94 and IV from
        // 4. A count of 0 adds nothing.
        const qint64 count = number / entry.m_number;
        roman += entry.m_roman.repeated(count);
        number -= entry.m_number * count;
    }
    return roman;
}

std::optional<qint64> RomanNumber::romanToArabic(const QString &roman, KSError *error)
{
    auto fail = [&roman, error]() -> std::optional<qint64> {
        if (error)
            *error = KSError(QStringLiteral("RomanNumber"), 1, roman);
        return std::nullopt;
    };
    if (roman.isEmpty())
        return fail();
    // A subtractive pair replaces the smaller value before it by the difference (IV is 4).
    QList<qint64> values;
    for (const QChar c : roman) {
        const auto symbol = std::find_if(romanArabic().cbegin(), romanArabic().cend(),
                                         [c](const RomanNumber &entry) { return entry.m_roman.at(0) == c; });
        if (symbol == romanArabic().cend())
            return fail();
        // XIX is held as 10, then 10 and 1, then 10 and 9, which sums to 19. The order of symbols
        // is not otherwise checked, so IC gives 99.
        if (!values.isEmpty() && values.last() < symbol->m_number)
            values.last() = symbol->m_number - values.last();
        else
            values.append(symbol->m_number);
    }
    // Each value is at most 1000 and a text holds far fewer than 2^53 symbols: no overflow.
    return std::accumulate(values.cbegin(), values.cend(), qint64(0));
}

std::optional<RomanNumber> RomanNumber::numberByAddingNumber(const RomanNumber &other) const
{
    qint64 result;
    // The builtin returns true when the exact sum does not fit in qint64.
    if (__builtin_add_overflow(m_number, other.m_number, &result))
        return std::nullopt;
    return RomanNumber(result);
}

std::optional<RomanNumber> RomanNumber::numberBySubtractingNumber(const RomanNumber &other) const
{
    qint64 result;
    // A negative difference is a valid result: V minus X gives the number -5 with an empty
    // numeral.
    if (__builtin_sub_overflow(m_number, other.m_number, &result))
        return std::nullopt;
    return RomanNumber(result);
}

std::optional<RomanNumber> RomanNumber::numberByMultiplyingNumber(const RomanNumber &other) const
{
    qint64 result;
    if (__builtin_mul_overflow(m_number, other.m_number, &result))
        return std::nullopt;
    return RomanNumber(result);
}

std::optional<RomanNumber> RomanNumber::numberByDividingNumber(const RomanNumber &other) const
{
    // The negated minimum is one above the largest qint64, so that quotient is refused as well.
    if (other.m_number == 0
        || (m_number == std::numeric_limits<qint64>::min() && other.m_number == -1))
        return std::nullopt;
    return RomanNumber(m_number / other.m_number);
}

QString RomanNumber::description() const
{
    return QStringLiteral("%1 (%2)").arg(m_roman).arg(m_number);
}
