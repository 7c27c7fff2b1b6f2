/*
 * Holds the property list writer and reader to an exact format and to each other. The writer turns
 * a QVariant into XML bytes, and the reader turns bytes back into an optional QVariant. One test
 * fixes the written bytes, one sends values through both, one reads a looser layout, and the last
 * two cover refusals. On failure the writer returns empty bytes and the reader an empty optional,
 * and both must also fill the error string.
 */
#include "model/xml/KSPropertyList.h"

#include <QPoint>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Serves both as the expected output of the writer and as a well-formed shell for faulty bodies.
// The layout test compares whole byte arrays, so one changed space or line break here makes it
// fail.
QByteArray plist(const char *body)
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                             "<plist version=\"1.0\">\n")
        + body + "\n</plist>\n";
}

}  // namespace

TEST(KSPropertyListTest, WritesTheStandardLayout)
{
    // The keys are given as b, a, c but come out as a, b, c, because a QVariantMap is ordered by
    // key. In the list, `true` and 2 must keep their own kinds, and the empty map takes the short
    // `<dict/>` form.
    const QVariantMap map{{"b", QVariantList{true, 2}}, {"a", "x & <y>"}, {"c", QVariantMap()}};
    EXPECT_EQ(KSPropertyList::dataWithPropertyList(map), plist("<dict>\n"
                                                               "\t<key>a</key>\n"
                                                               "\t<string>x &amp; &lt;y&gt;</string>\n"
                                                               "\t<key>b</key>\n"
                                                               "\t<array>\n"
                                                               "\t\t<true/>\n"
                                                               "\t\t<integer>2</integer>\n"
                                                               "\t</array>\n"
                                                               "\t<key>c</key>\n"
                                                               "\t<dict/>\n"
                                                               "</dict>"));
}

TEST(KSPropertyListTest, EveryKindRoundTrips)
{
    // Values at the edges of their kinds. 18e18 exceeds the signed 64-bit maximum of about 9.22e18
    // but fits unsigned; 0.1 has no exact binary form, so too few digits would change it; a raw
    // "\r\n" would be read as "\n" by XML rules; the first date carries 125 milliseconds. The byte
    // array is given its length, 9, because its first byte is zero.
    const QVariantMap map{
        {"text", QStringLiteral("line\r\nnext\ttab \u00e9\U0001F600")},
        {"empty", QString()},
        {"negative", qlonglong(-42)},
        {"large", qulonglong(18'000'000'000'000'000'000ull)},
        {"real", 0.1},
        {"infinite", -HUGE_VAL},
        {"yes", true},
        {"no", false},
        {"date", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 125), QTimeZone::utc())},
        {"whole date", QDateTime(QDate(1999, 1, 1), QTime(0, 0), QTimeZone::utc())},
        {"data", QByteArray("\0\1\2 bytes", 9)},
        {"nested", QVariantList{QVariantMap{{"k", QVariantList()}}, 3}},
    };
    QString error;
    const QByteArray data = KSPropertyList::dataWithPropertyList(map, &error);
    ASSERT_FALSE(data.isEmpty()) << error.toStdString();
    const std::optional<QVariant> read = KSPropertyList::propertyListWithData(data, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->toMap(), map);
    // QVariant compares numbers across numeric types, so the map comparison would accept an int or
    // a qlonglong alike. The type of a read integer is therefore checked by itself.
    EXPECT_EQ(read->toMap().value("negative").typeId(), QMetaType::LongLong);
}

TEST(KSPropertyListTest, ReadsListsWrittenByOtherTools)
{
    // Departs from the written layout on purpose: CRLF line ends, a comment before the root, no
    // DOCTYPE, several elements on a line. The base64 is broken by white space, which must be
    // skipped: "aGVs" gives "hel" and "bG8=" gives "lo".
    const QByteArray data = QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<!-- promoted apps -->\r\n"
        "<plist version=\"1.0\"><dict>\r\n"
        "  <key>apps</key><array><dict><key>name</key><string>Pad</string>"
        "<key>price</key><real>1.5</real><key>since</key><date>2015-06-01T08:00:00Z</date>"
        "<key>icon</key><data>\n  aGVs\n  bG8=\n</data></dict></array>\r\n"
        "</dict></plist>");
    const std::optional<QVariant> read = KSPropertyList::propertyListWithData(data);
    ASSERT_TRUE(read);
    const QVariantMap app = read->toMap().value("apps").toList().value(0).toMap();
    EXPECT_EQ(app.value("name"), "Pad");
    EXPECT_EQ(app.value("price"), 1.5);
    EXPECT_EQ(app.value("since").toDateTime(), QDateTime(QDate(2015, 6, 1), QTime(8, 0), QTimeZone::utc()));
    EXPECT_EQ(app.value("icon").toByteArray(), "hello");
}

TEST(KSPropertyListTest, RefusesAnythingElse)
{
    // Each case breaks one rule, and `what` names it when a check fails. The large integer has 20
    // digits, about 1e20, beyond even unsigned 64 bits (about 1.8e19). In the entity case `&b;`
    // would grow to four times ten characters; the declarations must be refused. The deep case
    // nests one array more than `kMaximumDepth`.
    const struct
    {
        const char *what;
        QByteArray data;
    } cases[] = {
        {"not XML", "hello"},
        {"empty", ""},
        {"another root", "<dict><key>a</key><string>b</string></dict>"},
        {"no value", plist("")},
        {"two values", plist("<true/><false/>")},
        {"unknown element", plist("<set/>")},
        {"element in a string", plist("<string>a<b/></string>")},
        {"value without key", plist("<dict><string>a</string></dict>")},
        {"key without value", plist("<dict><key>a</key></dict>")},
        {"duplicate key", plist("<dict><key>a</key><true/><key>a</key><false/></dict>")},
        {"text in a boolean", plist("<true>yes</true>")},
        {"bad integer", plist("<integer>12abc</integer>")},
        {"integer too large", plist("<integer>99999999999999999999</integer>")},
        {"bad real", plist("<real>one</real>")},
        {"bad date", plist("<date>2015-06-01 08:00:00</date>")},
        {"impossible date", plist("<date>2015-02-30T08:00:00Z</date>")},
        {"bad base64", plist("<data>a*b=</data>")},
        {"stray text", plist("loose<true/>")},
        {"content after the list", plist("<true/>") + "<plist><true/></plist>"},
        {"unterminated", "<plist><array><true/>"},
        {"entity declarations",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
         "<plist><string>&b;</string></plist>"},
        {"undeclared entity", plist("<string>&nbsp;</string>")},
        {"too deep", plist((QByteArray("<array>").repeated(KSPropertyList::kMaximumDepth + 1)
                            + QByteArray("</array>").repeated(KSPropertyList::kMaximumDepth + 1))
                               .constData())},
    };
    for (const auto &c : cases) {
        // A new string for each case, so that a message left by an earlier one cannot satisfy the
        // check.
        QString error;
        EXPECT_FALSE(KSPropertyList::propertyListWithData(c.data, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
}

TEST(KSPropertyListTest, RefusesToWriteWhatAListCannotHold)
{
    // No value at all, a type without a plist element, a control character that XML 1.0 forbids,
    // and an invalid date inside a list inside a map. The last shows that one bad value at any
    // depth must void the whole output.
    const QVariant values[] = {QVariant(), QVariant(QPoint(1, 2)), QVariant(QStringLiteral("bell\a")),
                               QVariant(QVariantMap{{"deep", QVariantList{QDateTime()}}})};
    for (const QVariant &value : values) {
        QString error;
        EXPECT_TRUE(KSPropertyList::dataWithPropertyList(value, &error).isEmpty()) << value.typeName();
        EXPECT_FALSE(error.isEmpty());
    }
}
