// The kit's free functions: nil-safe comparisons of strings, paths and dates, new IDs, file-name
// cleaning, the text form of property values and dates, and small environment and interface
// conveniences. A null QString stands for the absent string ("nil"), an invalid QDateTime or
// QVariant for the absent date or value. Everything here is safe to call from any thread except
// the interface conveniences (windows, alerts, screens, text measuring), which are main-thread only.
#pragma once

#include <functional>

#include <QDateTime>
#include <QLocale>
#include <QMetaType>
#include <QPointF>
#include <QString>
#include <QUrl>
#include <QVariant>

class QFont;
class QWidget;

// --- Strings, paths, identity and numbers ---

// A new random UUID, upper-case, 36 characters in groups 8-4-4-4-12.
QString newUUIDString();

// Equality in which a null and an empty string are the same. Case-sensitive comparison treats
// canonically equivalent composed and decomposed forms as equal.
bool stringsAreEqual(const QString &a, const QString &b, bool caseSensitive = true);

QString stringOrEmpty(const QString &string);

// Each of ! @ # $ % ^ / \ ? * | " < > & becomes "_"; a null string gives "".
QString fileNameSafeString(const QString &string);

// Null stays null; otherwise a "/" in front unless there is one ("" gives "/").
QString pathWithLeadingSlash(const QString &path);

// False when either is null; otherwise exact equality after pathWithLeadingSlash.
bool pathsAreEqual(const QString &a, const QString &b);

// True for two absent dates or the same instant (milliseconds count).
bool datesAreEqual(const QDateTime &a, const QDateTime &b);

bool doublesAreNearlyEqual(double a, double b, double epsilon);

// --- Property values and dates: the text form of values in the item XML ---

// Numbers in plain decimal ("." separator, no grouping; a bool is "0" or "1"), strings as they
// are, dates by stringFromDateWithFormat; anything else (and an invalid value) gives null.
QString stringFromPropertyValue(const QVariant &value);

// Reads text back as a value of the given type: any number type gives a qlonglong or a double
// ("-12", "3.25"; nothing for text that is not such a number), QString the text itself, QDateTime
// dateFromPropertyString. Any other type, null text or an invalid type gives an invalid QVariant.
QVariant propertyValueFromString(const QString &text, QMetaType valueType);

// Reads "yyyy-MM-dd HH:mm:ss +HHMM" (Gregorian, ASCII digits, "+HH:MM" accepted too) as the
// instant it names, in local time. Anything else, and empty text, gives an invalid date.
QDateTime dateFromPropertyString(const QString &text);

// The date in local time in the given format: Qt's date-time format letters, with a run of "Z"
// standing for the zone offset ("Z" to "ZZZ" give "+0100", "ZZZZ" "GMT+01:00", "ZZZZZ"
// "+01:00"). Always Gregorian with ASCII digits and English names, whatever the user's locale.
// A null format means "yyyy-MM-dd HH:mm:ss ZZZ"; an invalid date gives null.
QString stringFromDateWithFormat(const QDateTime &date, const QString &format = {});
QString dateString(const QDateTime &date);

// --- Environment and interface conveniences ---

QString applicationBundleName();
QString applicationShortVersion();
// Major and minor version of the operating system as "%02d.%02d" ("12.00" on Debian 12).
QString systemVersionString();
QString operatingSystemName();
// The machine field of uname ("x86_64", "aarch64").
QString deviceMachineName();
qreal mainScreenScaleFactor();
// Uniform in [0, 1), from the system's cryptographic random source.
double randomUnitValue();

// The program's main window, or nullptr when there is none.
QWidget *applicationDelegateWindow();
// Every web, mail and store address the program opens goes through here, so there is one place
// that hands addresses to the desktop, and tests record them by setting their own opener.
// (It forwards to the platform's KSWorkspace, which the layers below foundation call.)
void openURLInWorkspace(const QUrl &url);
using URLOpener = std::function<void(const QUrl &)>;
// Replaces the opener (an empty function restores the desktop's); answers the previous one.
URLOpener setURLOpener(URLOpener opener);

// The store page of an application: the address in the "storePageAddress" setting followed by
// "id" and the ID as one escaped path segment, with the query "mt=12". Invalid when the ID is
// empty or the setting is missing.
QUrl appStorePageURLForID(const QString &applicationID);
void openAppStorePageForID(const QString &applicationID);

// A window-modal message box on the active window with one "OK" button; title and message are
// shown as plain text. Nothing happens when both are empty.
void showPlainAlert(const QString &title, const QString &message);
void showAlertWithTitle(const QString &title);

// The height the text needs in the font at the given width, plus 4 (row heights of outlines).
float textHeightForWidth(const QString &text, const QFont &font, float width);

// --- Further kit functions (part of the kit's interface; nothing in the program calls them) ---
// There is no counterpart of a core-graphics colour here: QColor is used throughout.

// True when one of the user's interface languages is exactly "ja", "zh-Hans" or "zh-Hant".
bool isCJKPreferredLanguage();
bool isApplicationActive();
qreal distanceBetweenPoints(QPointF a, QPointF b);
// Currency text with grouping, with 2 fraction digits when withCents is set and none otherwise.
QString currencyStringFromAmount(bool withCents, const QLocale &locale, double amount);
// The IPv4 address of the first running interface that is not the loopback, else "0.0.0.0".
QString localIPAddress();
// A duration in seconds as text, by format: "hms" ("1h 5m", "5m 3s", "3 sec"), "[:]" (hours and
// minutes "01:05"), "hm|ms" (hours and minutes, or minutes and seconds without hours), "m|s"
// (minutes and seconds), "[:::]" or anything else ("01:05:03"; "05:03" without hours for the
// unknown ones). Negative durations count as 0.
QString durationStringWithFormat(double seconds, const QString &format);
// The date in the long date format of the current locale, without the time.
QString longDateString(const QDateTime &date);
// The integer values of the numbers, ascending and without repeats.
QList<qsizetype> indexSetFromNumbers(const QVariantList &numbers);
