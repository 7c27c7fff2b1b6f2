/*
 * Helpers that trim, filter, encode, check, parse, measure and split text. Those that differ only
 * in a set of characters share a loop in the unnamed namespace: trimmed() is given the blanks,
 * replaced() the characters to swap, percentEncoded() the extra ones to keep. The functions hand
 * back new values and leave their arguments as they were, so they can be called in any order.
 */
#include "StringPlus.h"

#include "foundation/core/KSFunctions.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextDocument>

#include <cstring>
#include <limits>

namespace {

QString trimmed(const QString &text, QStringView blanks)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // The bound begin < end matters for a text of blanks only: both ends meet and the result is
    // empty.
    while (begin < end && blanks.contains(text.at(begin)))
        ++begin;
    while (end > begin && blanks.contains(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString replaced(const QString &text, QStringView unsafe)
{
    // Characters are swapped one for one, so the length stays: "a/b?" becomes "a_b_".
    QString safe = text;
    for (QChar &c : safe) {
        if (unsafe.contains(c))
            c = QLatin1Char('_');
    }
    return safe;
}

// UTF-8 bytes as "%XX", except letters, digits, "-._~" and the kept characters. (QUrl's encoder
// cannot leave "%" alone.)
QString percentEncoded(const QString &text, const char *kept)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString encoded;
    encoded.reserve(bytes.size());
    for (const char byte : bytes) {
        // Unsigned, so that bytes above 0x7F index the hex table correctly: "é" is the bytes C3 A9
        // and becomes "%C3%A9".
        const auto b = uchar(byte);
        // strchr() also finds the closing zero of its string, so without b != 0 a zero byte would
        // pass as plain instead of becoming "%00".
        const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')
                           || (b != 0 && (std::strchr("-._~", b) || std::strchr(kept, b)));
        if (plain) {
            encoded += QLatin1Char(char(b));
        } else {
            encoded += QLatin1Char('%');
            encoded += QLatin1Char(hex[b >> 4]);
            encoded += QLatin1Char(hex[b & 0xF]);
        }
    }
    return encoded;
}

}  // namespace

QString StringPlus::validateStringForSpaces(const QString &text)
{
    return trimmed(text, u" \t");
}

QString StringPlus::trimmedOfSpaces(const QString &text)
{
    return trimmed(text, u" ");
}

QString StringPlus::removeAllNonNumericCharacter(const QString &text)
{
    QString digits;
    for (QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    return digits;
}

bool StringPlus::isAllDigits(const QString &text)
{
    // Whole code points, because a digit outside the basic plane takes two QChars. Digits of any
    // script and dots pass, and so does an empty text.
    const QList<uint> codePoints = text.toUcs4();
    return std::all_of(codePoints.begin(), codePoints.end(),
                       [](uint c) { return c == '.' || QChar::isDigit(char32_t(c)); });
}

bool StringPlus::isValid(const QString &text)
{
    return text != QLatin1String("(null)") && text != QLatin1String("<null>");
}

bool StringPlus::isValidEmail(const QString &text)
{
    // \A and \z tie the pattern to the whole text; "$" would let a final line break through. The
    // last label must have 2 to 6 letters.
    static const QRegularExpression email(
        QStringLiteral("\\A[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,6}\\z"));
    return email.match(text).hasMatch();
}

QString StringPlus::urlencode(const QString &text)
{
    // "%" is kept, so a text that is already encoded is not encoded twice: "a%20b c" becomes
    // "a%20b%20c".
    return percentEncoded(text, "!*'();:@&=+$,/?%#[]");
}

QString StringPlus::escapingStringWithString(const QString &text)
{
    // No extra characters are kept, so separators and "%" are encoded too: "a/b%" becomes
    // "a%2Fb%25".
    return percentEncoded(text, "");
}

QString StringPlus::safeFileName(const QString &text)
{
    return replaced(text, u"/\\?%*|\"<>");
}

bool StringPlus::isFileNameSafe(const QString &text)
{
    return text == safeFileName(text);
}

qlonglong StringPlus::integerValue(const QString &text)
{
    // Reads a leading number and ignores what follows: "  -12abc" gives -12, and a text without
    // leading digits gives 0.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    constexpr qlonglong limit = std::numeric_limits<qlonglong>::max();
    qlonglong value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        const int digit = text.at(i).unicode() - u'0';
        // Tested before multiplying, since signed overflow is undefined. After 922337203685477580
        // a 7 still fits, while an 8 returns the limit; with a minus sign that 8 returns the
        // minimum, which is exactly the number written.
        if (value > (limit - digit) / 10)
            return negative ? std::numeric_limits<qlonglong>::min() : limit;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

qsizetype StringPlus::differenceCharsCountForString(const QString &text, const QString &other)
{
    // Texts of different length are not compared by character: "abc" and "ab" give 3, the longer
    // length.
    if (text.size() != other.size())
        return std::max(text.size(), other.size());
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        count += text.at(i) != other.at(i);
    return count;
}

QString StringPlus::removeAllWhitespace(const QString &text)
{
    // The Unicode option lets \s match blanks beyond ASCII, such as the ideographic space U+3000.
    static const QRegularExpression blank(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption);
    return QString(text).remove(blank);
}

bool StringPlus::containJapaneseOrChinese(const QString &text)
{
    // The small kana (ゃゅょャュョ) lie inside the two kana ranges.
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        // Looks at single UTF-16 units, so ideographs outside the basic plane, which are surrogate
        // pairs, do not match.
        const char16_t u = c.unicode();
        return (u >= 0x4E00 && u <= 0x9FBE) || (u >= 0x3040 && u <= 0x309E) || (u >= 0x30A0 && u <= 0x30FE);
    });
}

bool StringPlus::validateFloatValueFormat(const QString &text)
{
    // Each part is optional: "", ".", "5." and ".25" pass, "1.234" and "-1" do not.
    static const QRegularExpression format(QStringLiteral("\\A([0-9]+)?(\\.([0-9]{1,2})?)?\\z"));
    return format.match(text).hasMatch();
}

bool StringPlus::doesStringContainSpecialCharacters(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return QStringView(u"\"%()\\/").contains(c); });
}

double StringPlus::heightForWidthFont(const QString &text, double width, const QFont &font)
{
    QTextDocument document;
    // The default margin would narrow the lines and add to the height.
    document.setDocumentMargin(0);
    document.setDefaultFont(font);
    document.setPlainText(text);
    document.setTextWidth(width);
    return document.documentLayout()->documentSize().height();
}

QString StringPlus::truncateToWidth(const QString &text, double width,
                                    const QFont &font, bool addQuotes)
{
    Q_UNUSED(addQuotes)
    const QFontMetricsF metrics(font);
    qsizetype fits = 0;  // the longest prefix known to fit
    // Binary search that takes the width to grow with the length; one past the end lets the whole
    // text be tried. If 6 of 10 characters fit, it tries 5, 8, 6 and 7, and ends with 6.
    qsizetype tooLong = text.size() + 1;
    while (tooLong - fits > 1) {
        const qsizetype middle = fits + (tooLong - fits) / 2;
        if (metrics.horizontalAdvance(text.left(middle)) <= width)
            fits = middle;
        else
            tooLong = middle;
    }
    return text.left(fits);
}

bool StringPlus::stringContainSubstring(const QString &text, const QString &pattern)
{
    // The pattern is a regular expression, not plain text: "a.c" is found in "xABCx". An invalid
    // one gives false.
    const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
    return expression.isValid() && expression.match(text).hasMatch();
}

QString StringPlus::withoutFirstPathComponent(const QString &path)
{
    const QStringList names = pathWithLeadingSlash(stringOrEmpty(path)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The names a, b and c give "b/c", without a leading slash; fewer than two give an empty
    // string that is not null.
    return names.size() < 2 ? QStringLiteral("") : names.mid(1).join(QLatin1Char('/'));
}

QString StringPlus::firstPathComponent(const QString &path)
{
    // Empty parts are skipped, so "/a//b" gives "a"; a path of slashes only has no names and gives
    // a null string.
    const QStringList names = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return names.isEmpty() ? QString() : names.first();
}
