/*
 * Pins down the free helper functions for identifiers, string, path and date comparison, text
 * conversion, store addresses, alerts and durations. Most tests are tables of inputs and expected
 * results run through one loop, with null, empty and malformed values listed beside ordinary ones.
 * Date texts depend on the local zone, so the tests that write or read them set a fixed zone
 * first. Several tests change state shared by the process, namely the zone, the default locale,
 * the user defaults and the URL opener. Openers that capture local variables are taken out again
 * before their test ends.
 */
#include "foundation/core/KSFunctions.h"
#include "platform/KSUserDefaults.h"
#include "platform/KSWorkspace.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// A default-constructed QString is null, while the literal below is empty but not null. QString's
// == calls the two equal, so where the difference matters the tests check isNull() as well.
const QString kNull;
const QString kEmpty = QStringLiteral("");

// Central European time with its summer rule, spelt out so no zone database is needed.
void useCentralEuropeanTime()
{
    // POSIX offsets count westwards, so "CET-1" means one hour ahead of UTC. Summer time runs from
    // the last Sunday of March to the last Sunday of October, and no year is named, so the rule
    // also covers the year 999 used below.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // Makes the C library read the changed variable; setting it alone may leave the old zone in
    // use.
    tzset();
}

QDateTime utc(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

}  // namespace

TEST(KSFunctionsTest, NewIDsAreUpperCaseUUIDs)
{
    const QString id = newUUIDString();
    // 32 hexadecimal digits and four hyphens, without braces.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_NE(id, newUUIDString());
    const QUuid uuid = QUuid::fromString(id);
    EXPECT_FALSE(uuid.isNull());
    EXPECT_EQ(uuid.version(), QUuid::Random);
    EXPECT_EQ(uuid.variant(), QUuid::DCE);
    // Parsing and writing the text again must give the same characters, which rules out a layout
    // that the parser merely tolerates.
    EXPECT_EQ(uuid.toString(QUuid::WithoutBraces).toUpper(), id);
}

TEST(KSFunctionsTest, StringsAreEqualTreatsNullAndEmptyAlike)
{
    struct Case
    {
        QString a, b;
        bool caseSensitive, equal;
    };
    // The same word in two encodings: one unit for the accented letter here, a plain "e" followed
    // by a combining accent below. They must compare equal, also when one of them is upper-cased
    // and case is ignored.
    const QString composed = QStringLiteral("caf\u00E9");
    const QString decomposed = QStringLiteral("cafe\u0301");
    const Case cases[] = {
        {kNull, kNull, true, true},
        {kNull, kEmpty, true, true},
        {kEmpty, kNull, false, true},
        {kNull, QStringLiteral("a"), true, false},
        {QStringLiteral("a"), kNull, false, false},
        {QStringLiteral("Abc"), QStringLiteral("abc"), false, true},
        {QStringLiteral("Abc"), QStringLiteral("abc"), true, false},
        {composed, decomposed, true, true},
        {composed.toUpper(), decomposed, false, true},
        {QStringLiteral("a"), QStringLiteral("b"), false, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stringsAreEqual(c.a, c.b, c.caseSensitive), c.equal) << c.a.toStdString() << " / " << c.b.toStdString();
}

// The comparison answers as normalizing both texts whole and comparing them would, also where
// they begin alike and differ in what follows: composed and decomposed letters, marks put in
// another order, a mark composing with an ASCII letter before it, Hangul syllables, surrogates.
TEST(KSFunctionsTest, StringsAreEqualAnswersAsComparingTheWholeNormalizedTexts)
{
    // A slow but plain reference to compare against. The order of its checks matters: null against
    // empty must be accepted before the next test refuses a null paired with real text.
    const auto normalizedEqual = [](const QString &a, const QString &b, bool caseSensitive) {
        if (a.isEmpty() && b.isEmpty())
            return true;
        if (a.isNull() || b.isNull())
            return false;
        return QString::compare(a.normalized(QString::NormalizationForm_C), b.normalized(QString::NormalizationForm_C),
                                caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive)
               == 0;
    };
    // Sixteen units chosen to interact. The accents combine with "e", U+0338 turns "<" into
    // U+226E, the Hangul parts U+1100 and U+1161 make up U+AC00, and the last two are the halves
    // of one surrogate pair, which also occur alone.
    const QString units = QStringLiteral("aAe\u0301\u0327\u00E9\u00C9<\u0338\u226E\u1100\u1161\u11A8\uAC00")
                          + QChar(0xD83D) + QChar(0xDE00);
    QStringList shortEndings{kEmpty};
    for (QChar unit : units)
        shortEndings << QString(unit);
    QStringList endings = shortEndings;
    // With the empty ending and the 16 single units, the 256 pairs make 273 endings.
    for (QChar first : units) {
        for (QChar second : units)
            endings << QString(first) + second;
    }
    // The last beginning is longer than the blocks the common beginning is found in.
    const QStringList beginnings{kEmpty, QStringLiteral("x"), QStringLiteral("e"), QStringLiteral("cafe\u0301"),
                                 QStringLiteral("\u1100"), QString(5000, u'w') + QStringLiteral("e")};
    int differences = 0;
    for (const QString &beginning : beginnings) {
        // Five beginnings try 273 by 273 endings in both case modes, about 745,000 comparisons.
        // The beginning of 5001 units uses only the 17 short endings, 578 comparisons, to keep the
        // run time down.
        const QStringList &tried = beginning.size() > 100 ? shortEndings : endings;
        for (const QString &a : tried) {
            for (const QString &b : tried) {
                for (const bool caseSensitive : {true, false}) {
                    // A beginning that ends in "e" or U+1100 can combine with the first unit of an
                    // ending, so the two texts may start with the same units and still differ in
                    // their last shared letter.
                    const bool expected = normalizedEqual(beginning + a, beginning + b, caseSensitive);
                    // The counter rises only on a mismatch. The first nine are printed, and the
                    // rest are counted but kept out of the log.
                    if (stringsAreEqual(beginning + a, beginning + b, caseSensitive) != expected && ++differences < 10)
                        ADD_FAILURE() << qPrintable(beginning.right(8) + a) << " / " << qPrintable(beginning.right(8) + b);
                }
            }
        }
    }
    EXPECT_EQ(differences, 0);
}

TEST(KSFunctionsTest, PathsAreEqualOnlyForTwoPresentPathsWithTheSameCharacters)
{
    struct Case
    {
        QString a, b;
        bool equal;
    };
    // Only a missing leading slash is made up for. Trailing slashes, doubled slashes and case all
    // count, an empty path stands for "/", and a null path equals nothing, not even another null.
    const Case cases[] = {
        {QStringLiteral("a/b"), QStringLiteral("/a/b"), true},
        {QStringLiteral("/a/b"), QStringLiteral("/a/b/"), false},
        {QStringLiteral("/a//b"), QStringLiteral("/a/b"), false},
        {QStringLiteral("/A/b"), QStringLiteral("/a/b"), false},
        {kEmpty, QStringLiteral("/"), true},
        {kNull, kNull, false},
        {kNull, kEmpty, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pathsAreEqual(c.a, c.b), c.equal) << c.a.toStdString() << " / " << c.b.toStdString();

    EXPECT_EQ(pathWithLeadingSlash(kEmpty), QStringLiteral("/"));
    EXPECT_TRUE(pathWithLeadingSlash(kNull).isNull());
}

TEST(KSFunctionsTest, DatesAreEqualComparesInstants)
{
    const QDateTime instant = utc(2016, 3, 4, 16, 5, 9);
    // Two invalid dates count as equal, which later tests use to compare refused input with an
    // invalid expectation.
    EXPECT_TRUE(datesAreEqual(QDateTime(), QDateTime()));
    EXPECT_FALSE(datesAreEqual(instant, QDateTime()));
    // The same moment written with another offset is equal, while one millisecond of difference is
    // not.
    EXPECT_TRUE(datesAreEqual(instant, instant.toOffsetFromUtc(3600)));
    EXPECT_FALSE(datesAreEqual(instant, instant.addMSecs(1)));
}

TEST(KSFunctionsTest, FileNameSafeStringReplacesEachUnsafeCharacter)
{
    EXPECT_EQ(fileNameSafeString(QStringLiteral("a/b:c?")), QStringLiteral("a_b:c_"));
    // One underscore for each of the fifteen characters before the space; neighbours are not
    // merged, and the space stays.
    EXPECT_EQ(fileNameSafeString(QStringLiteral("!@#$%^/\\?*|\"<>& x")), QStringLiteral("_______________ x"));
    EXPECT_EQ(fileNameSafeString(kNull), kEmpty);
    // The comparison above would also accept a null result, so this line insists on an empty one.
    EXPECT_FALSE(fileNameSafeString(kNull).isNull());
}

TEST(KSFunctionsTest, DatesAreWrittenInLocalTimeWithTheirOffset)
{
    useCentralEuropeanTime();
    struct Case
    {
        QDateTime date;
        const char *text;
    };
    // 16:05:09 UTC in March is one hour later in local winter time. In July the shift is two
    // hours, so 22:30 falls on the next day. The third date carries an offset of its own, which
    // must not show in the text.
    const Case cases[] = {
        {utc(2016, 3, 4, 16, 5, 9), "2016-03-04 17:05:09 +0100"},
        {utc(2016, 7, 4, 22, 30, 0), "2016-07-05 00:30:00 +0200"},
        {utc(999, 1, 2, 3, 4, 5).toOffsetFromUtc(-5 * 3600), "0999-01-02 04:04:05 +0100"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(stringFromPropertyValue(c.date), QLatin1String(c.text));
        EXPECT_TRUE(datesAreEqual(dateFromPropertyString(QLatin1String(c.text)), c.date)) << c.text;
    }
}

TEST(KSFunctionsTest, DateTextIgnoresTheUsersLocale)
{
    useCentralEuropeanTime();
    // This locale has its own digits and month names, so text built with the default locale would
    // differ from what is expected below.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QDateTime date = utc(2016, 3, 4, 16, 5, 9);
    EXPECT_EQ(dateString(date), QStringLiteral("2016-03-04 17:05:09 +0100"));
    EXPECT_EQ(stringFromDateWithFormat(date, QStringLiteral("d MMM yyyy")), QStringLiteral("4 Mar 2016"));
    EXPECT_TRUE(datesAreEqual(dateFromPropertyString(QStringLiteral("2016-03-04 17:05:09 +0100")), date));
    // The default locale belongs to the whole process, so a neutral one is set for the tests that
    // follow.
    QLocale::setDefault(QLocale::c());
}

TEST(KSFunctionsTest, DatesAreReadWithTheOffsetTheyCarry)
{
    useCentralEuropeanTime();
    struct Case
    {
        const char *text;
        QDateTime instant;  // invalid: the text is refused
    };
    // The offset is subtracted to reach UTC: 17:05:09 at -0530 is 22:35:09, and at +05:45 it is
    // 11:20:09. The refused texts lack an offset, use "T" as separator, name an impossible day,
    // hour or offset minute, or have a misplaced sign or a stray letter.
    const Case cases[] = {
        {"2016-03-04 17:05:09 +0100", utc(2016, 3, 4, 16, 5, 9)},
        {"2016-03-04 17:05:09 -0530", utc(2016, 3, 4, 22, 35, 9)},
        {"2016-03-04 17:05:09 +0000", utc(2016, 3, 4, 17, 5, 9)},
        {"2016-03-04 17:05:09 +05:45", utc(2016, 3, 4, 11, 20, 9)},
        {"", {}},
        {"2016-03-04 17:05:09", {}},
        {"2016-03-04T17:05:09 +0100", {}},
        {"2016-02-30 17:05:09 +0100", {}},
        {"2016-03-04 24:05:09 +0100", {}},
        {"2016-03-04 17:05:09 +0160", {}},
        {"2016-03-04 17:05:09 0+100", {}},
        {"2016-03-04 17:05:09 +01:0x", {}},
    };
    for (const Case &c : cases) {
        const QDateTime read = dateFromPropertyString(QString::fromUtf8(c.text));
        EXPECT_EQ(read.isValid(), c.instant.isValid()) << c.text;
        EXPECT_TRUE(datesAreEqual(read, c.instant)) << c.text;
    }
    // Eastern Arabic digits are not ASCII digits.
    EXPECT_FALSE(dateFromPropertyString(QStringLiteral("\u0662\u0660\u0661\u0666-03-04 17:05:09 +0100")).isValid());
}

TEST(KSFunctionsTest, EachCallAppliesItsOwnDateFormat)
{
    useCentralEuropeanTime();
    const QDateTime date = utc(2016, 3, 4, 16, 5, 9);
    struct Case
    {
        QString format;
        const char *text;
    };
    // A null format falls back to the standard text. One to three Z give +0100, four give
    // GMT+01:00 and five give +01:00. Quoted text is copied as it stands, and a doubled quote
    // inside it yields one apostrophe.
    const Case cases[] = {
        {QStringLiteral("yyyy"), "2016"},
        {kNull, "2016-03-04 17:05:09 +0100"},
        {QStringLiteral("HH:mm Z"), "17:05 +0100"},
        {QStringLiteral("ZZZZ"), "GMT+01:00"},
        {QStringLiteral("yyyy-MM-dd'T'HH:mm:ssZZZZZ"), "2016-03-04T17:05:09+01:00"},
        {QStringLiteral("'Z' ZZZ 'it''s'"), "Z +0100 it's"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stringFromDateWithFormat(date, c.format), QLatin1String(c.text)) << c.text;
    EXPECT_TRUE(stringFromDateWithFormat(QDateTime(), QStringLiteral("yyyy")).isNull());
}

TEST(KSFunctionsTest, PropertyValuesHaveOneTextForm)
{
    struct Case
    {
        QVariant value;
        QString text;  // null: the value has no text form
    };
    // The long integers guard against a detour through double: 9007199254740993 is 2^53 + 1, which
    // a double cannot hold, and the largest quint64 does not fit a signed type. Whole doubles lose
    // their fraction, so 3.0 reads "3", and -0.0 loses its sign.
    const Case cases[] = {
        {true, QStringLiteral("1")},
        {false, QStringLiteral("0")},
        {42, QStringLiteral("42")},
        {qlonglong(-9007199254740993), QStringLiteral("-9007199254740993")},
        {quint64(18446744073709551615u), QStringLiteral("18446744073709551615")},
        {2.5, QStringLiteral("2.5")},
        {0.1, QStringLiteral("0.1")},
        {3.0, QStringLiteral("3")},
        // Small whole numbers come from texts made once: the edges of that range, and -0.
        {0, QStringLiteral("0")},
        {-1, QStringLiteral("-1")},
        {1023.0, QStringLiteral("1023")},
        {1024.0, QStringLiteral("1024")},
        {-0.0, QStringLiteral("0")},
        {quint64(1023), QStringLiteral("1023")},
        {qlonglong(1024), QStringLiteral("1024")},
        {QStringLiteral("text"), QStringLiteral("text")},
        {QVariantList{1}, kNull},
        {QByteArray("x"), kNull},
        {QVariant(), kNull},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stringFromPropertyValue(c.value), c.text) << c.text.toStdString();
    // Checked apart from the table, whose comparison would let an empty string pass for null.
    EXPECT_TRUE(stringFromPropertyValue(QVariantList{}).isNull());
}

TEST(KSFunctionsTest, PropertyValuesAreReadBackByType)
{
    const QMetaType number = QMetaType::fromType<int>();
    struct Case
    {
        QString text;
        QMetaType type;
        QVariant value;  // invalid: nothing is read
    };
    // The type says which kind of value is wanted, not the exact type returned. Whole numbers come
    // back as qlonglong and fractions as double, so "1" read as bool gives qlonglong 1 and "-0.5"
    // read as int gives -0.5. Signs and a decimal point are accepted, but spaces, thousands
    // separators and exponents are not.
    const Case cases[] = {
        {QStringLiteral("0"), number, qlonglong(0)},
        {QStringLiteral("1"), QMetaType::fromType<bool>(), qlonglong(1)},
        {QStringLiteral("-12"), number, qlonglong(-12)},
        {QStringLiteral("3.25"), QMetaType::fromType<double>(), 3.25},
        {QStringLiteral("-0.5"), number, -0.5},
        {QStringLiteral("abc"), number, {}},
        {QStringLiteral("1,000"), number, {}},
        {QStringLiteral(" 5"), number, {}},
        {QStringLiteral("1e5"), number, {}},
        {QStringLiteral("1.2.3"), number, {}},
        {QStringLiteral("-"), number, {}},
        {kEmpty, number, {}},
        {QStringLiteral("x"), QMetaType::fromType<QString>(), QStringLiteral("x")},
        {kEmpty, QMetaType::fromType<QDateTime>(), {}},
        {QStringLiteral("x"), QMetaType::fromType<QVariantList>(), {}},
        {QStringLiteral("x"), QMetaType(), {}},
        {kNull, QMetaType::fromType<QString>(), {}},
    };
    for (const Case &c : cases) {
        const QVariant read = propertyValueFromString(c.text, c.type);
        EXPECT_EQ(read, c.value) << c.text.toStdString();
        // QVariant converts between number types when comparing, so the stored type needs its own
        // check.
        EXPECT_EQ(read.metaType(), c.value.metaType()) << c.text.toStdString();
    }
}

TEST(KSFunctionsTest, StorePageAddressEscapesTheIDAsOnePathSegment)
{
    EXPECT_FALSE(appStorePageURLForID(QStringLiteral("123")).isValid());  // no address set

    KSUserDefaults::standardUserDefaults().setObject(QStringLiteral("https://store.example/app"),
                                                     QStringLiteral("storePageAddress"));

    EXPECT_EQ(appStorePageURLForID(QStringLiteral("123")).toString(),
              QStringLiteral("https://store.example/app/id123?mt=12"));
    // The slash, question mark, hash and ampersand are escaped, so an ID can neither leave its
    // path segment nor add to the query.
    EXPECT_EQ(appStorePageURLForID(QStringLiteral("1 /../x?y#z&q")).toString(QUrl::FullyEncoded),
              QStringLiteral("https://store.example/app/id1%20%2F..%2Fx%3Fy%23z%26q?mt=12"));
    EXPECT_FALSE(appStorePageURLForID(kEmpty).isValid());

    QList<QUrl> opened;
    // Collects addresses instead of opening them. The empty ID below must add nothing, which
    // leaves one entry.
    setURLOpener([&opened](const QUrl &url) { opened.append(url); });
    openAppStorePageForID(QStringLiteral("123"));
    openAppStorePageForID(kEmpty);
    // The opener refers to a local list, so it is removed before that list goes away.
    setURLOpener({});
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://store.example/app/id123?mt=12"))});
}

TEST(KSFunctionsTest, AlertsShowTitleAndMessageAsPlainText)
{
    // With neither a title nor a message, no window may appear.
    showPlainAlert(kEmpty, kNull);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());

    showPlainAlert(QStringLiteral("<b>Title</b>"), QStringLiteral("%@ <a href=\"x\">link</a>"));
    // The call returns while the box is still open, so it can be found among the top-level
    // widgets.
    QMessageBox *box = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *candidate = qobject_cast<QMessageBox *>(widget))
            box = candidate;
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("<b>Title</b>"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("%@ <a href=\"x\">link</a>"));
    // A label left to detect its format could render the tags, so each one with text must be fixed
    // to plain text. The "%@" above must likewise arrive unchanged.
    for (const QLabel *label : box->findChildren<QLabel *>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
    EXPECT_EQ(box->buttons().size(), 1);
    box->close();
}

TEST(KSFunctionsTest, DurationTextsByFormat)
{
    struct Case
    {
        double seconds;
        QString format;
        const char *text;
    };
    // 3903 seconds, that is 1 h 5 min 3 s.
    const double long_ = 3600 + 5 * 60 + 3;
    // "hms" shows the two largest units, or seconds alone. "hm|ms" switches from hours and minutes
    // to minutes and seconds below an hour, while "m|s" leaves the hours out, so 3903 gives 05:03.
    // A null format acts like "[:::]", an unknown one drops zero hours, and negative durations
    // count as zero.
    const Case cases[] = {
        {long_, QStringLiteral("hms"), "1h 5m"},
        {5 * 60 + 3, QStringLiteral("hms"), "5m 3s"},
        {3, QStringLiteral("hms"), "3 sec"},
        {long_, QStringLiteral("[:]"), "01:05"},
        {long_, QStringLiteral("hm|ms"), "01:05"},
        {5 * 60 + 3, QStringLiteral("hm|ms"), "05:03"},
        {long_, QStringLiteral("m|s"), "05:03"},
        {5 * 60 + 3, QStringLiteral("[:::]"), "00:05:03"},
        {5 * 60 + 3, kNull, "00:05:03"},
        {long_, QStringLiteral("other"), "01:05:03"},
        {5 * 60 + 3, QStringLiteral("other"), "05:03"},
        {-7, QStringLiteral("m|s"), "00:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(durationStringWithFormat(c.seconds, c.format), QLatin1String(c.text)) << c.text;
}

TEST(KSFunctionsTest, IndexSetsHoldEachIntegerOnceInOrder)
{
    // 2.9 is cut to 2, the second 5 is dropped, the text "7" and the negative number are skipped,
    // and the rest comes out sorted.
    const QVariantList numbers{5, 2.9, 5, QStringLiteral("7"), -1, qlonglong(0)};
    EXPECT_EQ(indexSetFromNumbers(numbers), (QList<qsizetype>{0, 2, 5}));
}

// The program has one opener: whichever layer sets it, addresses from either layer reach it.
TEST(KSFunctionsTest, TheWorkspaceOpenerIsTheOneTheLayersBelowUse)
{
    QList<QUrl> opened;
    // Setting an opener returns the one it replaces, kept here so it can be put back.
    const URLOpener previous = setURLOpener([&opened](const QUrl &url) { opened << url; });
    EXPECT_TRUE(KSWorkspace::openURL(QUrl(QStringLiteral("https://example.com/a"))));
    openURLInWorkspace(QUrl(QStringLiteral("mailto:?Subject=x")));

    QList<QUrl> below;
    // Set through the other layer this time, so the next address must reach this list and leave
    // the first one unchanged.
    const KSWorkspace::URLOpener ours = KSWorkspace::setURLOpener([&below](const QUrl &url) { below << url; });
    EXPECT_TRUE(ours);  // the one set above, handed back
    openURLInWorkspace(QUrl(QStringLiteral("https://example.com/b")));
    // Also takes out the opener set through KSWorkspace, since both setters share one slot, so no
    // lambda bound to these local lists stays behind.
    setURLOpener(previous);

    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.com/a")), QUrl(QStringLiteral("mailto:?Subject=x"))}));
    EXPECT_EQ(below, QList<QUrl>{QUrl(QStringLiteral("https://example.com/b"))});
}
