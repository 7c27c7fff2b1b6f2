// A number with its Roman numeral, and arithmetic on such numbers. Values are 64-bit; a result
// that would overflow (or a division by zero) is refused rather than wrapped.
#pragma once

#include "foundation/core/KSError.h"

#include <QList>
#include <QString>

#include <optional>

class RomanNumber
{
public:
    // Numerals are written for values up to this one (a thousand "M"s); a larger value gets the
    // empty numeral rather than a text of unbounded length.
    static constexpr qint64 kLargestWrittenValue = 1'000'000;

    explicit RomanNumber(qint64 arabic = 0);  // initWithArabic
    // initWithRoman: nothing, with the error, when the text is not a numeral.
    static std::optional<RomanNumber> withRoman(const QString &roman, KSError *error = nullptr);

    // "MCMXCIV" for 1994; the empty text for 0, negative numbers and values above the limit.
    static QString arabicToRoman(qint64 number);
    // Upper-case symbols only; an empty text or any other character fails with an error whose
    // message is the text.
    static std::optional<qint64> romanToArabic(const QString &roman, KSError *error = nullptr);

    // The symbols with their values (I 1 ... M 1000), and the thirteen values the writer uses,
    // largest first (1000 M, 900 CM, ..., 1 I).
    static const QList<RomanNumber> &romanArabic();
    static const QList<RomanNumber> &arabicRoman();

    std::optional<RomanNumber> numberByAddingNumber(const RomanNumber &other) const;
    std::optional<RomanNumber> numberBySubtractingNumber(const RomanNumber &other) const;
    std::optional<RomanNumber> numberByMultiplyingNumber(const RomanNumber &other) const;
    // Truncates toward zero.
    std::optional<RomanNumber> numberByDividingNumber(const RomanNumber &other) const;

    // "MCMXCIV (1994)".
    QString description() const;

    qint64 number() const { return m_number; }
    void setNumber(qint64 number) { m_number = number; }
    QString roman() const { return m_roman; }
    void setRoman(const QString &roman) { m_roman = roman; }

private:
    RomanNumber(qint64 number, QString roman) : m_number(number), m_roman(std::move(roman)) {}

    qint64 m_number = 0;
    QString m_roman;
};
