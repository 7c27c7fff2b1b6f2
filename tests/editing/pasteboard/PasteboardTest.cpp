// The program's pasteboard types, the rich-text twin of copied text, and the drag writer with the
// form of dragged IDs.

#include "editing/pasteboard/KSPasteboardWriter.h"
#include "editing/pasteboard/Pasteboard.h"
#include "model/xml/KSPropertyList.h"
#include "platform/KSUserDefaults.h"

#include <QMimeData>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

// Type names, rich-text bytes and dragged ID lists are compared with literal values, without a
// fixture or a real drag. Type names are built on each call from the pasteboardTypePrefix setting,
// which the first test changes; the later tests ask for the type instead of spelling it out.
// Dragged IDs go into a QMimeData as a property list under the reorder type and are read back with
// propertyListFromMimeData.
TEST(PasteboardTest, TheTypesShareOnePrefixThatIsASetting)
{
    EXPECT_EQ(Pasteboard::outlineItemsPboardType(),
              u"application/x-lintavo-outline.LNOutlineItemsPboardType"_s);
    EXPECT_EQ(Pasteboard::localReorderPboardType(),
              u"application/x-lintavo-outline.LocalReorderPboardType"_s);
    KSUserDefaults::standardUserDefaults().setObject(u"application/x-other"_s, u"pasteboardTypePrefix"_s);
    EXPECT_EQ(Pasteboard::outlineItemsPboardType(), u"application/x-other.LNOutlineItemsPboardType"_s);
    EXPECT_EQ(KSPasteboardWriter::pasteboardWriter({}).writableTypesForPasteboard(),
              QStringList{u"application/x-other.LocalReorderPboardType"_s});
}

TEST(PasteboardTest, RichTextIsAMinimalDocumentOfTheSameText)
{
    const QByteArray header = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}\\f0\\fs24 ";
    struct Case
    {
        const char *name;
        QString text;
        QByteArray body;
    };
    // RTF takes signed 16-bit numbers, so U+1F600 is split into its surrogates: 0xD83D is 55357,
    // and minus 65536 that is -10179; 0xDE00 gives -8704 in the same way.
    const Case cases[] = {
        {"empty", u""_s, ""},
        {"markup characters escaped", u"a\\b{c}"_s, "a\\\\b\\{c\\}"},
        {"line breaks of every kind, CR LF once", u"1\n2\r\n3\r4\u20295\u20286"_s,
         "1\\par\n2\\par\n3\\par\n4\\par\n5\\line 6"},
        {"tabs, and control characters dropped", u"a\tb\u0001\u007f"_s, "a\\tab b"},
        {"outside ASCII as signed UTF-16 units", u"é€\U0001F600"_s, "\\u233?\\u8364?\\u-10179?\\u-8704?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The brace added here closes the group that the header opens.
        EXPECT_EQ(Pasteboard::rtfDocumentWithString(c.text), header + c.body + '}');
    }
    QMimeData data;
    Pasteboard::setString(data, u"x"_s);
    EXPECT_EQ(Pasteboard::string(&data), u"x"_s);
    EXPECT_EQ(data.data(u"text/rtf"_s), header + "x}");
    EXPECT_TRUE(Pasteboard::string(nullptr).isNull());
    EXPECT_FALSE(Pasteboard::hasItems(nullptr));
}

TEST(PasteboardTest, TheWriterOffersItsListUnderTheDragTypeOnly)
{
    const KSPasteboardWriter writer = KSPasteboardWriter::pasteboardWriter({u"ID1"_s});
    EXPECT_EQ(writer.writableTypesForPasteboard(), QStringList{Pasteboard::localReorderPboardType()});
    // The argument doesn't filter anything: even an empty type returns the list. Only the offered
    // types restrict the drag.
    for (const QString &type : {u"text/plain"_s, Pasteboard::localReorderPboardType(), QString()})
        EXPECT_EQ(writer.pasteboardPropertyList(type), QStringList{u"ID1"_s});

    // One drag, one list: the writers' IDs in the dragged order.
    const std::unique_ptr<QMimeData> drag(KSPasteboardWriter::mimeDataWithWriters(
        {writer, KSPasteboardWriter::pasteboardWriter({u"ID3"_s}),
         KSPasteboardWriter::pasteboardWriter({u"ID2"_s})}));
    EXPECT_EQ(drag->formats(), QStringList{Pasteboard::localReorderPboardType()});
    EXPECT_EQ(KSPasteboardWriter::propertyListFromMimeData(drag.get()),
              (QStringList{u"ID1"_s, u"ID3"_s, u"ID2"_s}));
}

TEST(PasteboardTest, DraggedIDsAreAnArrayOfStringsOrNothing)
{
    const auto plist = [](const QVariant &value) { return KSPropertyList::dataWithPropertyList(value); };
    struct Case
    {
        const char *name;
        QByteArray data;
        std::optional<QStringList> ids;
    };
    // An empty array is a valid drag of nothing and differs from no value. One wrong element
    // rejects the whole list, so "A" beside a number isn't returned alone.
    const Case cases[] = {
        {"strings", plist(QStringList{u"A"_s, u"B"_s}), QStringList{u"A"_s, u"B"_s}},
        {"an empty array", plist(QVariantList()), QStringList()},
        {"a number among them", plist(QVariantList{u"A"_s, 1}), std::nullopt},
        {"a nested array", plist(QVariantList{QVariantList{u"A"_s}}), std::nullopt},
        {"a dictionary", plist(QVariantMap{{u"A"_s, u"B"_s}}), std::nullopt},
        {"a string", plist(u"A"_s), std::nullopt},
        {"truncated", plist(QStringList{u"A"_s}).chopped(10), std::nullopt},
        {"not a property list", "A,B", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        data.setData(Pasteboard::localReorderPboardType(), c.data);
        EXPECT_EQ(KSPasteboardWriter::propertyListFromMimeData(&data), c.ids);
    }
    QMimeData other;
    // Plain text alone isn't taken for an ID, because the reorder type is missing.
    other.setText(u"A"_s);
    EXPECT_EQ(KSPasteboardWriter::propertyListFromMimeData(&other), std::nullopt);
    EXPECT_EQ(KSPasteboardWriter::propertyListFromMimeData(nullptr), std::nullopt);
}
