// Text cleaning, validation, URL escaping and measuring on QString, as free functions.
#pragma once

#include <QString>

class QFont;

namespace StringPlus {

// Spaces and tabs removed from both ends; any other character (a line break too) stops the trim.
QString validateStringForSpaces(const QString &text);
// The same with spaces alone: a tab stops the trim. Titles are cleaned with it.
QString trimmedOfSpaces(const QString &text);
// Only the ASCII digits 0-9, in their order.
QString removeAllNonNumericCharacter(const QString &text);
// True when every character is a decimal digit (of any script) or "."; true for "".
bool isAllDigits(const QString &text);
// False for the texts "(null)" and "<null>", which broken writers leave behind.
bool isValid(const QString &text);
bool isValidEmail(const QString &text);

// Percent-escapes (UTF-8, upper-case hex) what may not stand in a URL; letters, digits, "-._~"
// and the reserved ! * ' ( ) ; : @ & = + $ , / ? % # [ ] stay, so the text keeps its URL meaning.
QString urlencode(const QString &text);
// Escapes the reserved characters too, so that the result can stand as one query value.
QString escapingStringWithString(const QString &text);

// Each of / \ ? % * | " < > becomes "_".
QString safeFileName(const QString &text);
bool isFileNameSafe(const QString &text);

// The leading integer of the text, after blanks and an optional sign ("12ab" is 12, "ab" is 0;
// out of range saturates).
qlonglong integerValue(const QString &text);

// --- Further operations (part of the kit's interface; nothing in the program calls them) ---

// The count of differing positions for texts of one length, else the greater length.
qsizetype differenceCharsCountForString(const QString &text, const QString &other);
QString removeAllWhitespace(const QString &text);
bool containJapaneseOrChinese(const QString &text);
// Digits with at most two decimals ("", "." and "12." pass).
bool validateFloatValueFormat(const QString &text);
// True when the text holds one of " % ( ) \ /.
bool doesStringContainSpecialCharacters(const QString &text);
// The height of the text laid out in the font at the width (main thread only).
double heightForWidthFont(const QString &text, double width, const QFont &font);
// The longest prefix not wider than the width in the font; addQuotes has no effect.
QString truncateToWidth(const QString &text, double width, const QFont &font,
                        bool addQuotes);
// Whether the pattern, as a case-insensitive regular expression, matches somewhere in the text.
bool stringContainSubstring(const QString &text, const QString &pattern);
// "a/b/c" gives "b/c", "/a/b" gives "b", "a" gives "".
QString withoutFirstPathComponent(const QString &path);
// "a" for "a/b" and "/a/b"; null for "" and "/".
QString firstPathComponent(const QString &path);

}  // namespace StringPlus
