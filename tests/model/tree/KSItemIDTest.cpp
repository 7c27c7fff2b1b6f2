/*
 * Checks KSItemID, which reports a UUID form when its text is a hyphenated UUID in one letter case
 * and treats other text as it stands. The text must survive the round trip exactly, and equality,
 * hash and order must agree with it in either form. The last test carries this over to KSTreeItem,
 * where IDs change form after the tree has been indexed.
 */
#include "model/tree/KSItemID.h"

#include "model/tree/KSTreeItem.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Whatever form an ID takes inside, its text comes back exactly, and it equals, hashes and orders
// as that text does.
TEST(KSItemIDTest, EveryTextComesBackAsWritten)
{
    const struct
    {
        QString text;
        bool compact;
    } cases[] = {
        {u"0F8FAD5B-D9CB-469F-A165-70867728950E"_s, true},
        {u"0f8fad5b-d9cb-469f-a165-70867728950e"_s, true},
        {u"12345678-1234-1234-1234-123456789012"_s, true},   // no letters at all
        {u"00000000-0000-0000-0000-000000000000"_s, true},
        {u"0F8FAD5B-D9CB-469F-A165-70867728950e"_s, false},  // both cases
        {u"{0F8FAD5B-D9CB-469F-A165-70867728950E}"_s, false},
        {u"0F8FAD5BD9CB469FA16570867728950E"_s, false},
        {u"0F8FAD5B-D9CB-469F-A165-70867728950G"_s, false},
        {u"0F8FAD5B-D9CB-469F-A165+70867728950E"_s, false},
        {u"0F8FAD5B-D9CB-469F-A165-70867728950E "_s, false},
        {u"0F8FAD5B-D9CB-469F-A165-７0867728950E"_s, false},  // a full-width digit
        {u"root"_s, false},
        {u"é"_s, false},
        {u""_s, false},
        {QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const KSItemID id(c.text);
        EXPECT_EQ(id.isUuid(), c.compact);
        EXPECT_EQ(id.toString(), c.text);
        // Tested apart, because QString treats null and empty as equal; the last two rows differ
        // in nothing else.
        EXPECT_EQ(id.toString().isNull(), c.text.isNull());
        KSItemID::Buffer buffer;
        EXPECT_EQ(id.view(buffer), c.text);
        EXPECT_TRUE(id == c.text);
        const KSItemID copy = id;
        EXPECT_EQ(copy, id);
        EXPECT_EQ(copy.hash(), KSItemID(c.text).hash());
        // Each row meets every row. The first two are one UUID in different case, yet must stay
        // unequal; they differ first at F against f, so the upper-case one sorts first.
        for (const auto &other : cases) {
            const KSItemID otherID(other.text);
            EXPECT_EQ(id == otherID, c.text == other.text) << other.text.toStdString();
            EXPECT_EQ(id == other.text, c.text == other.text) << other.text.toStdString();
            const int expected = QString::compare(c.text, other.text);
            const int order = id.compare(otherID);
            // Only the sign is compared, as the size of a comparison result carries no meaning.
            EXPECT_EQ(order < 0, expected < 0) << other.text.toStdString();
            EXPECT_EQ(order == 0, expected == 0) << other.text.toStdString();
        }
    }
}

TEST(KSItemIDTest, NewIDsAreUpperCaseVersion4Uuids)
{
    const QString text = KSItemID::createUuid().toString();
    const QUuid uuid(text);
    // QUuid gives a null value for text it cannot read, so this shows that the text is well
    // formed.
    EXPECT_FALSE(uuid.isNull());
    EXPECT_EQ(uuid.version(), QUuid::Random);
    EXPECT_EQ(uuid.variant(), QUuid::DCE);
    EXPECT_EQ(text, text.toUpper());
    EXPECT_NE(KSItemID::createUuid(), KSItemID::createUuid());
}

// An item keeps an ID of either form exactly, finds its children by it and is found in its tree
// by it, also once the ID changes form.
TEST(KSItemIDTest, ItemsAreFoundUnderEitherForm)
{
    const auto root = KSTreeItem::create<KSTreeItem>();
    root->setIsGroup(true);
    const auto lower = KSTreeItem::create<KSTreeItem>();
    lower->setID(u"0f8fad5b-d9cb-469f-a165-70867728950e"_s);
    const auto text = KSTreeItem::create<KSTreeItem>();
    text->setID(u"row one"_s);
    root->addChild(lower);
    root->addChild(text);
    // Called before the IDs change, so that the later lookups show that the tree keeps up with
    // setID.
    root->indexTreeIDs();
    EXPECT_EQ(lower->ID(), u"0f8fad5b-d9cb-469f-a165-70867728950e"_s);
    EXPECT_EQ(root->childWithId(u"0f8fad5b-d9cb-469f-a165-70867728950e"_s), lower);
    EXPECT_EQ(root->childWithId(u"0F8FAD5B-D9CB-469F-A165-70867728950E"_s), nullptr);
    EXPECT_EQ(root->itemByID(u"row one"_s), text);

    // Differs only in case from the ID that lower still has at this moment, so the two must not be
    // taken for one.
    text->setID(u"0F8FAD5B-D9CB-469F-A165-70867728950E"_s);
    lower->setID(u"row two"_s);
    EXPECT_EQ(root->itemByID(u"0F8FAD5B-D9CB-469F-A165-70867728950E"_s), text);
    EXPECT_EQ(root->childWithId(u"row two"_s), lower);
    EXPECT_EQ(root->itemByID(u"row one"_s), nullptr);
    EXPECT_EQ(root->childWithId(u"0f8fad5b-d9cb-469f-a165-70867728950e"_s, true), nullptr);
}

}  // namespace
