/*
 * Converts property values to stored text and back, compares texts, paths and dates, formats
 * dates, durations and amounts, asks the system about itself, and opens addresses and alerts.
 * stringFromPropertyValue and propertyValueFromString are counterparts: dates are written through
 * stringFromDateWithFormat in the default format and read by dateFromPropertyString at fixed
 * character positions, so that format and that parser have to change together. The store page
 * functions first build an address from the user defaults and then hand it to the workspace. The
 * functions that show alerts or look for windows need a running QApplication.
 */
#include "KSFunctions.h"

#include "foundation/system/AlertBlocks.h"
#include "foundation/system/KSLog.h"
#include "foundation/system/LintavoBuild.h"
#include "KSTypes.h"
#include "foundation/text/StringPlus.h"
#include "platform/KSUserDefaults.h"
#include "platform/KSWorkspace.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QScreen>
#include <QSysInfo>
#include <QVersionNumber>

#include <sys/utsname.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>

namespace {

// The run of three "Z" is written as an offset without a colon, such as "+0100", which makes the
// 25 characters that dateFromPropertyString accepts.
const QString kDefaultDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss ZZZ");

// Most stored numbers are small whole ones (flags, check states, colour indexes, style masks):
// their texts are made once, so that a save writing hundreds of thousands of them neither formats
// nor allocates each.
constexpr int kSmallNumbers = 1024;

// The caller must have checked that the number is from 0 to 1023, as the index is not checked
// here. The table is filled on the first call, and the returned string shares its characters with
// the table entry.
QString smallNumberText(int number)
{
    static const std::array<QString, kSmallNumbers> texts = [] {
        std::array<QString, kSmallNumbers> made;
        for (int i = 0; i < kSmallNumbers; ++i)
            made[size_t(i)] = QString::number(i);
        return made;
    }();
    return texts[size_t(number)];
}

// Plain decimal text only: an optional "-", ASCII digits and at most one "." (no grouping, no
// exponent, no surrounding blanks), as files from every device write numbers.
QVariant numberFromText(const QString &text)
{
    // The general path below would give the same results for "0" and "1"; answering early saves
    // the scan and the parsing.
    if (text == QLatin1String("0"))
        return qlonglong(0);
    if (text == QLatin1String("1"))
        return qlonglong(1);
    qsizetype digits = 0;
    qsizetype points = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (c == QLatin1Char('.'))
            ++points;
        else if (!(c == QLatin1Char('-') && i == 0))
            return {};
    }
    // Refuses "", "-" and ".", which have no digit, and "1.2.3", which has two points. "-5" and
    // ".5" pass.
    if (digits == 0 || points > 1)
        return {};
    bool ok = false;
    if (points == 0) {
        // A whole number beyond the range of qlonglong, such as "9223372036854775808", fails here
        // and is read as a double below, which may cost its last digits.
        const qlonglong integer = QLocale::c().toLongLong(text, &ok);
        if (ok)
            return integer;
    }
    const double real = QLocale::c().toDouble(text, &ok);
    return ok ? QVariant(real) : QVariant();
}

// The zone offset as a "Z" run of the given length writes it.
QString offsetText(int offsetSeconds, qsizetype zRun)
{
    const QChar sign = offsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    // The sign was taken above, so the division works on a positive number. An offset of -12600
    // seconds is 210 minutes, hence "-0330" for a run of three, "GMT-03:30" for four and "-03:30"
    // for five.
    const int minutes = std::abs(offsetSeconds) / 60;
    const QString hours = QStringLiteral("%1").arg(minutes / 60, 2, 10, QLatin1Char('0'));
    const QString rest = QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0'));
    if (zRun == 4)
        return QStringLiteral("GMT") + sign + hours + QLatin1Char(':') + rest;
    if (zRun >= 5)
        return sign + hours + QLatin1Char(':') + rest;
    return sign + hours + rest;
}

// The one place that knows where the store's address is kept.
QString storePageAddress()
{
    return KSUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("storePageAddress"));
}

// How many units the two begin with in common.
qsizetype commonBeginning(QStringView a, QStringView b)
{
    // Whole blocks are compared first, then single units from the last equal block on. With two
    // texts of 10000 units that differ at 5000, the first block matches, the second does not, and
    // the loop walks from 4096 to 5000.
    constexpr qsizetype Chunk = 4096;
    const qsizetype size = std::min(a.size(), b.size());
    qsizetype same = 0;
    while (size - same >= Chunk && std::memcmp(a.data() + same, b.data() + same, Chunk * sizeof(QChar)) == 0)
        same += Chunk;
    while (same < size && a[same] == b[same])
        ++same;
    return same;
}

}  // namespace

QString newUUIDString()
{
    // Every item made gets an ID, also those whose ID a file load replaces at once, so this is
    // on the hot path of loading: random bits from the process generator (seeded from the system
    // source) and hand formatting, instead of a system call and two string passes per ID.
    quint32 words[4];
    QRandomGenerator::global()->fillRange(words);
    uchar bytes[16];
    memcpy(bytes, words, sizeof bytes);
    bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
    bytes[8] = (bytes[8] & 0x3F) | 0x80;  // RFC 4122 variant
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    QString text(36, Qt::Uninitialized);
    QChar *out = text.data();
    // The hyphens go before bytes 4, 6, 8 and 10, giving groups of 8, 4, 4, 4 and 12 digits. The
    // 32 digits and 4 hyphens fill the 36 uninitialized characters exactly; a change to either
    // count must change the size too.
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = u'-';
        *out++ = digits[bytes[i] >> 4];
        *out++ = digits[bytes[i] & 0x0F];
    }
    return text;
}

// Null and empty count as the same text. Other texts are equal when their composed Unicode forms
// are, so an accented letter matches its base letter followed by a combining accent.
bool stringsAreEqual(const QString &a, const QString &b, bool caseSensitive)
{
    if (a.isEmpty() && b.isEmpty())  // two nulls, two empties, or one of each
        return true;
    if (a.isNull() || b.isNull())
        return false;
    // No text normalizes to nothing.
    if (a.isEmpty() || b.isEmpty())
        return false;
    qsizetype same = commonBeginning(a, b);
    if (same == a.size() && same == b.size())
        return true;
    // Normalizing and case folding never join anything across the start of an ASCII character: a
    // common beginning that ends before one (or at the end) is the same in both forms, and only
    // what follows it need be compared. A long title that was typed at its end is not normalized
    // whole, twice, to find it changed.
    const auto endsBeginning = [](const QString &text, qsizetype at) {
        return at == text.size() || text.at(at).unicode() < 0x80;
    };
    // Steps back until both texts can be cut. For "cafe" plus a combining acute against "café"
    // with a single last character, 3 units are common, but the second text goes on with a
    // non-ASCII character; the cut moves back to 2, and the rests from "f" on are compared.
    while (same > 0 && !(endsBeginning(a, same) && endsBeginning(b, same)))
        --same;
    const QString restA = a.mid(same);
    const QString restB = b.mid(same);
    // Identical texts have already returned, so one empty rest means that the other text is
    // longer, as with "abc" and "abcd".
    if (restA.isEmpty() || restB.isEmpty())
        return false;
    return QString::compare(restA.normalized(QString::NormalizationForm_C), restB.normalized(QString::NormalizationForm_C),
                            caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive)
           == 0;
}

QString stringOrEmpty(const QString &string)
{
    return string.isNull() ? QStringLiteral("") : string;
}

QString fileNameSafeString(const QString &string)
{
    static const QString unsafe = QStringLiteral("!@#$%^/\\?*|\"<>&");
    QString safe = stringOrEmpty(string);
    // Characters are replaced one for one, so the length stays the same: "a/b?" becomes "a_b_". A
    // null name comes out as an empty one.
    for (QChar &c : safe) {
        if (unsafe.contains(c))
            c = QLatin1Char('_');
    }
    return safe;
}

QString pathWithLeadingSlash(const QString &path)
{
    // Null stays null, so that a missing path does not turn into the root. An empty path does
    // become "/".
    if (path.isNull())
        return {};
    if (path.startsWith(QLatin1Char('/')))
        return path;
    return QLatin1Char('/') + path;
}

// "a/b" equals "/a/b", but case and trailing slashes still count. A null path equals nothing, not
// even another null.
bool pathsAreEqual(const QString &a, const QString &b)
{
    if (a.isNull() || b.isNull())
        return false;
    return pathWithLeadingSlash(a) == pathWithLeadingSlash(b);
}

bool datesAreEqual(const QDateTime &a, const QDateTime &b)
{
    if (!a.isValid() && !b.isValid())
        return true;
    if (!a.isValid() || !b.isValid())
        return false;
    // Compares instants to the millisecond, whatever the zones: 12:00 at +01:00 equals 11:00 UTC.
    return a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch();
}

bool doublesAreNearlyEqual(double a, double b, double epsilon)
{
    // The comparison is strict, so a difference of exactly epsilon is not equal, and neither is
    // anything involving NaN.
    return std::fabs(a - b) < epsilon;
}

QString stringFromPropertyValue(const QVariant &value)
{
    const QMetaType type = value.metaType();
    if (type.id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (type.id() == QMetaType::Double || type.id() == QMetaType::Float) {
        const double number = value.toDouble();
        // A whole double loses its point: 3.0 is written "3" and is read back as an integer. Other
        // values take the fewest digits that still identify the double, such as "0.1".
        if (number >= 0 && number < kSmallNumbers && number == std::floor(number))
            return smallNumberText(int(number));  // -0 too: it is written "0" either way
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    // Unsigned types are handled before the general number branch, because its qlonglong cannot
    // hold the upper half of their range.
    if (type.id() == QMetaType::ULongLong || type.id() == QMetaType::ULong || type.id() == QMetaType::UInt) {
        const qulonglong number = value.toULongLong();
        return number < qulonglong(kSmallNumbers) ? smallNumberText(int(number)) : QString::number(number);
    }
    if (isNumberMetaType(type)) {
        const qlonglong number = value.toLongLong();
        return number >= 0 && number < kSmallNumbers ? smallNumberText(int(number)) : QString::number(number);
    }
    if (type.id() == QMetaType::QString)
        return value.toString();
    if (type.id() == QMetaType::QDateTime)
        return stringFromDateWithFormat(value.toDateTime(), kDefaultDateFormat);
    return {};
}

// The type selects only the kind of parsing: a number comes back as qlonglong or double, not
// converted to the requested type. Null text, text that does not parse and unsupported types give
// an invalid variant.
QVariant propertyValueFromString(const QString &text, QMetaType valueType)
{
    if (text.isNull() || !valueType.isValid())
        return {};
    if (isNumberMetaType(valueType))
        return numberFromText(text);
    if (valueType.id() == QMetaType::QString)
        return text;
    if (valueType.id() == QMetaType::QDateTime) {
        const QDateTime date = dateFromPropertyString(text);
        return date.isValid() ? QVariant(date) : QVariant();
    }
    return {};
}

QDateTime dateFromPropertyString(const QString &text)
{
    // "2016-03-04 17:05:09 +0100" (25 characters) or with "+01:00" (26).
    if (text.size() != 25 && text.size() != 26)
        return {};
    // Shared by all calls of number() below: one character that is not a digit clears it for good,
    // so a single test after all fields are read is enough.
    bool ok = true;
    const auto number = [&](qsizetype position, qsizetype length) {
        int value = 0;
        for (qsizetype i = position; i < position + length; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                ok = false;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const auto is = [&](qsizetype position, char16_t c) { return text.at(position).unicode() == c; };
    // The length was checked first, so these fixed positions all exist.
    if (!is(4, u'-') || !is(7, u'-') || !is(10, u' ') || !is(13, u':') || !is(16, u':') || !is(19, u' '))
        return {};
    if (!is(20, u'+') && !is(20, u'-'))
        return {};
    const bool colon = text.size() == 26;
    if (colon && !is(23, u':'))
        return {};
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    const int offsetHours = number(21, 2);
    // With a colon in the offset, its minutes start one character later.
    const int offsetMinutes = number(colon ? 24 : 23, 2);
    // The date and time classes check the calendar and the clock, refusing 30 February or hour 24;
    // the offset has to be limited by hand.
    if (!ok || !date.isValid() || !time.isValid() || offsetHours > 18 || offsetMinutes > 59)
        return {};
    // The sign applies to hours and minutes together: "-0330" gives -(3 * 3600 + 30 * 60) = -12600
    // seconds.
    const int offset = (is(20, u'-') ? -1 : 1) * (offsetHours * 3600 + offsetMinutes * 60);
    // The instant is kept and only its presentation moves to the local zone.
    return QDateTime(date, time, Qt::OffsetFromUTC, offset).toLocalTime();
}

QString stringFromDateWithFormat(const QDateTime &date, const QString &format)
{
    if (!date.isValid())
        return {};
    const QDateTime local = date.toLocalTime();
    // Only a null format selects the default; an empty one is used as it is.
    const QString pattern = format.isNull() ? kDefaultDateFormat : format;
    const QLocale c = QLocale::c();  // Gregorian, ASCII digits, English names

    // Qt has no letter for a numeric zone offset: cut the pattern at each run of "Z" outside
    // quotes, let Qt format the pieces between, and write the offset ourselves.
    QString text;
    qsizetype pieceStart = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar ch = pattern.at(i);
        if (ch == QLatin1Char('\'')) {
            // A doubled quote, which stands for a literal one, flips this twice and leaves the
            // state as it was.
            quoted = !quoted;
            continue;
        }
        if (quoted || ch != QLatin1Char('Z'))
            continue;
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run) == QLatin1Char('Z'))
            ++run;
        // In "HH:mm ZZZ" the run is found at 6: "HH:mm " is formatted, the offset is added, and
        // the next piece starts at 9. The offset is the one in force on the date itself, so summer
        // and winter dates may differ.
        text += c.toString(local, QStringView(pattern).mid(pieceStart, i - pieceStart));
        text += offsetText(local.offsetFromUtc(), run);
        i += run - 1;
        pieceStart = i + 1;
    }
    text += c.toString(local, QStringView(pattern).mid(pieceStart));
    return text;
}

QString dateString(const QDateTime &date)
{
    return stringFromDateWithFormat(date, kDefaultDateFormat);
}

QString applicationBundleName()
{
    return QStringLiteral("Lintavo");
}

QString applicationShortVersion()
{
    return LintavoBuild::version();
}

QString systemVersionString()
{
    // Both parts are padded to two digits and a missing part counts as 0: "22.4" gives "22.04" and
    // "12" gives "12.00".
    const QVersionNumber version = QVersionNumber::fromString(QSysInfo::productVersion());
    return QStringLiteral("%1.%2")
        .arg(version.majorVersion(), 2, 10, QLatin1Char('0'))
        .arg(version.minorVersion(), 2, 10, QLatin1Char('0'));
}

QString operatingSystemName()
{
    return QStringLiteral("Linux");
}

QString deviceMachineName()
{
    utsname name{};
    if (uname(&name) != 0)
        return {};
    return QString::fromUtf8(name.machine);
}

qreal mainScreenScaleFactor()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

double randomUnitValue()
{
    // Scales 32 random bits by 2 to the power -32, so the result is at least 0 and always below 1;
    // 2147483648 gives 0.5.
    return QRandomGenerator::system()->generate() * 0x1p-32;
}

QWidget *applicationDelegateWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Takes the first main window in Qt's list of top-level widgets, or null while there is none.
    const auto main = std::find_if(windows.begin(), windows.end(),
                                   [](QWidget *window) { return qobject_cast<QMainWindow *>(window); });
    return main == windows.end() ? nullptr : *main;
}

URLOpener setURLOpener(URLOpener opener)
{
    return KSWorkspace::setURLOpener(std::move(opener));
}

void openURLInWorkspace(const QUrl &url)
{
    // The address itself stays out of the log: it may carry a token in its query.
    if (!KSWorkspace::openURL(url))
        KSLog::log(QStringLiteral("KIT::Could not open a %1 address").arg(url.scheme()));
}

QUrl appStorePageURLForID(const QString &applicationID)
{
    if (applicationID.isEmpty())
        return {};
    QUrl url(storePageAddress(), QUrl::StrictMode);
    // Text without a scheme can still parse as a valid relative address, so both tests are needed.
    if (!url.isValid() || url.isRelative()) {
        KSLog::log(QStringLiteral("KIT::No valid store page address is set"));
        return {};
    }
    QString path = url.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // The ID is percent-encoded so that a "/" or "?" in it stays inside the last path segment. The
    // path was read in encoded form to match: "/app" with the ID 12 becomes "/app/id12".
    path += QLatin1String("id") + QString::fromLatin1(QUrl::toPercentEncoding(applicationID));
    url.setPath(path, QUrl::StrictMode);
    // Replaces any query that the stored address had.
    url.setQuery(QStringLiteral("mt=12"));
    return url;
}

void openAppStorePageForID(const QString &applicationID)
{
    const QUrl url = appStorePageURLForID(applicationID);
    // An invalid address means an empty ID or an unusable store address; nothing is opened then.
    if (url.isValid())
        openURLInWorkspace(url);
}

void showPlainAlert(const QString &title, const QString &message)
{
    if (title.isEmpty() && message.isEmpty())
        return;
    // The box is made on the heap because open() returns at once, while the alert is still
    // showing; the delete-on-close attribute then frees it.
    auto *box = new QMessageBox(QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setStandardButtons(QMessageBox::Ok);
    box->setText(title);
    box->setInformativeText(message);
    AlertBlocks::showTextsPlain(box);
    box->open();
}

void showAlertWithTitle(const QString &title)
{
    showPlainAlert(title, QString());
}

float textHeightForWidth(const QString &text, const QFont &font, float width)
{
    return float(StringPlus::heightForWidthFont(text, width, font) + 4);
}

bool isCJKPreferredLanguage()
{
    // Looks at the whole list of interface languages, not just the first, and a tag has to match
    // in full.
    const QStringList languages = QLocale::system().uiLanguages();
    return std::any_of(languages.begin(), languages.end(), [](const QString &language) {
        return language == QLatin1String("ja") || language == QLatin1String("zh-Hans")
               || language == QLatin1String("zh-Hant");
    });
}

bool isApplicationActive()
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

qreal distanceBetweenPoints(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

QString currencyStringFromAmount(bool withCents, const QLocale &locale, double amount)
{
    QLocale grouping = locale;
    // Clears the option that leaves out group separators, on a copy so that the caller's locale is
    // untouched. In US English, 1234.5 with cents gives "$1,234.50".
    grouping.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouping.toCurrencyString(amount, grouping.currencySymbol(), withCents ? 2 : 0);
}

QString localIPAddress()
{
    // Returns the first IPv4 address on a running interface other than loopback, in the order Qt
    // lists them. With several networks this is simply the first one found.
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsRunning) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return entry.ip().toString();
        }
    }
    return QStringLiteral("0.0.0.0");
}

QString durationStringWithFormat(double seconds, const QString &format)
{
    // Fractions are cut off, so 59.9 counts as 59; negative values and NaN become 0.
    const qint64 total = seconds > 0 ? qint64(seconds) : 0;
    const qint64 hours = total / 3600;
    const qint64 minutes = total / 60 % 60;
    const qint64 rest = total % 60;
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    const auto pair = [&](qint64 a, qint64 b) { return two(a) + QLatin1Char(':') + two(b); };

    // For 3725 seconds (1 h, 2 min, 5 s), "hms" gives "1h 2m", "[:]" and "hm|ms" give "01:02",
    // "m|s" gives "02:05" and a null format gives "01:02:05".
    if (format == QLatin1String("hms")) {
        if (hours > 0)
            return QCoreApplication::translate("KSFunctions", "%1h %2m").arg(hours).arg(minutes);
        if (minutes > 0)
            return QCoreApplication::translate("KSFunctions", "%1m %2s").arg(minutes).arg(rest);
        return QCoreApplication::translate("KSFunctions", "%1 sec").arg(rest);
    }
    if (format == QLatin1String("[:]"))
        return pair(hours, minutes);
    if (format == QLatin1String("hm|ms"))
        return hours > 0 ? pair(hours, minutes) : pair(minutes, rest);
    if (format == QLatin1String("m|s"))
        return pair(minutes, rest);
    // A null format and "[:::]" show the hours even when they are 0, so 125 seconds give
    // "00:02:05". Any other format reaching this line shows them only when there are some, and
    // gives "02:05".
    if (format.isNull() || format == QLatin1String("[:::]") || hours > 0)
        return two(hours) + QLatin1Char(':') + pair(minutes, rest);
    return pair(minutes, rest);
}

QString longDateString(const QDateTime &date)
{
    // The day is read in the value's own zone, without conversion to local time, and written in
    // the application's default locale.
    return QLocale().toString(date.date(), QLocale::LongFormat);
}

QList<qsizetype> indexSetFromNumbers(const QVariantList &numbers)
{
    QList<qsizetype> indexes;
    for (const QVariant &number : numbers) {
        if (!isNumberMetaType(number.metaType()))
            continue;
        const auto index = qsizetype(integerValueOfNumber(number));
        if (index >= 0)
            indexes << index;
    }
    // Sorting has to come first, because unique() drops only neighbouring duplicates. The numbers
    // 3, 1, 3 and -2 give 1 and 3, the negative one having been skipped above.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}
