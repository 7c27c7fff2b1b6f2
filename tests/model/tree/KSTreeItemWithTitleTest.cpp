/*
 * Checks how a titled item stores, reports and compares its title. The first tests follow one
 * title from setter to getter, including the default that stands in for an empty one and the form
 * that is fit for file paths. The later ones build small trees by hand and check what depends on
 * position: search order, lookup by title and renaming against siblings.
 */
#include "model/tree/KSTreeItemWithTitle.h"

#include "TestTreeItems.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<KSTreeItemWithTitle> titled(const QString &title)
{
    auto item = KSTreeItemWithTitle::itemWithTitle(title);
    // Makes every item a group, so the lookup test must clear the flag on its leaf to see
    // childGroupWithTitle() pass it over.
    item->setIsGroup(true);
    return item;
}

// Differs from its base in class info alone, which gives the rename test a sibling of another
// class.
class OtherTitledItem : public KSTreeItemWithTitle
{
    KS_TREE_ITEM_CLASS
public:
    using KSTreeItemWithTitle::KSTreeItemWithTitle;
};
const KSTreeItemClassInfo &OtherTitledItem::staticClassInfo()
{
    static const auto info = KSTreeItemClassInfo::forClass<OtherTitledItem, KSTreeItemWithTitle>(u"OtherTitledItem"_s);
    return info;
}

bool isUUID(const QString &text)
{
    // Checks the shape only: 32 digits and 4 hyphens make 36 characters, so a UUID in braces would
    // fail.
    return text.size() == 36 && text.count(u'-') == 4;
}

} // namespace

TEST(KSTreeItemWithTitle, KeepsTheTitleTrimmedAndWithoutTabs)
{
    const auto item = titled(u"  two\twords  "_s);
    EXPECT_EQ(item->title(), u"two words"_s);
    item->setTitle(u"\tlead"_s);
    EXPECT_EQ(item->title(), u" lead"_s) << "spaces are trimmed before tabs become spaces";
    EXPECT_EQ(item->propertyKeysToSyncArray(), (QStringList{u"isExpanded"_s, u"isGroup"_s, u"title"_s}));
    EXPECT_EQ(item->shortDescription(), u" lead"_s);
}

TEST(KSTreeItemWithTitle, AnswersTheDefaultTitleInPlaceOfAnEmptyOne)
{
    const auto item = titled(QString());
    EXPECT_EQ(item->title(), u"Default"_s);
    // While loading, title() answers the empty title itself, not the default, and it must be empty
    // rather than null.
    item->beginLoading();
    EXPECT_EQ(item->title(), u""_s);
    EXPECT_FALSE(item->title().isNull());
    item->fillTitleIfItIsEmpty();
    item->endLoading();
    EXPECT_EQ(item->valueForKey(u"title"_s), QVariant(u"Default"_s));

    // Setting the same title again, or "" on an item without title, reports nothing.
    const auto observed = titled(QString());
    // Observation begins after titled() has set the group flag, so modified() answers for the
    // title alone.
    observed->beginObservation();
    observed->setTitle(u""_s);
    EXPECT_FALSE(observed->modified());
    observed->setTitle(u"T"_s);
    EXPECT_TRUE(observed->modified());
}

TEST(KSTreeItemWithTitle, MakesFileSafeTitles)
{
    // Line breaks vanish and each unsafe character becomes one underscore. Dots are replaced only
    // when nothing else is left, so "..a" stays. Spaces are trimmed again once the breaks are
    // gone: "\n word" gives "word".
    const struct {
        QString title;
        QString safe; // empty: a fresh UUID
    } cases[] = {
        {u"a/b:c?d"_s, u"a_b_c_d"_s},
        {u"\n   "_s, QString()},
        {u"two\nwords"_s, u"twowords"_s},
        {u"\n word"_s, u"word"_s},
        {u"x\u2028y\r"_s, u"xy"_s},
        {u"!@#$%^*|\"<>&\\"_s, u"_____________"_s},
        {u".."_s, u"__"_s},
        {u" . "_s, u"_"_s},
        {u"..a"_s, u"..a"_s},
    };
    for (const auto &testCase : cases) {
        const QString safe = titled(testCase.title)->safeTitle();
        if (testCase.safe.isEmpty())
            EXPECT_TRUE(isUUID(safe)) << safe.toStdString();
        else
            EXPECT_EQ(safe, testCase.safe);
    }

    // The slash in the child's title becomes an underscore, so the only slash in the path is the
    // separator.
    const auto root = titled(u"Root"_s);
    const auto child = titled(u"a/b"_s);
    root->addChild(child);
    EXPECT_EQ(child->relativePath(), u"Root/a_b"_s);
}

TEST(KSTreeItemWithTitle, GradesSearchMatches)
{
    const auto item = titled(u"Hello World"_s);
    // A lower weight is a better match: 0 the whole title, 1 its start, 2 the start of a later
    // word, 3 inside a word, -1 none.
    const struct {
        QString text;
        int weight;
    } cases[] = {
        {u"hello world"_s, 0}, {u"HEL"_s, 1}, {u"wor"_s, 2}, {u"ell"_s, 3}, {u"xyz"_s, -1}, {u""_s, -1},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(item->meetsSearch(testCase.text), testCase.weight) << testCase.text.toStdString();
}

TEST(KSTreeItemWithTitle, SearchesTheSubtreeBestFirstWithoutTheRoot)
{
    // The root would match with weight 0 itself, so two results prove it is left out. The exact
    // match two levels down still comes before the direct child's weight of 2.
    const auto root = titled(u"apple"_s);
    const auto pie = titled(u"an apple pie"_s), apple = titled(u"Apple"_s), pear = titled(u"pear"_s);
    root->addChild(pie);
    root->addChild(pear);
    pear->addChild(apple);
    const auto results = root->searchChildren(u"apple"_s);
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results.at(0).item, apple);
    EXPECT_EQ(results.at(0).weight, 0);
    EXPECT_EQ(results.at(1).item, pie);
    EXPECT_EQ(results.at(1).weight, 2);
    EXPECT_TRUE(root->searchChildren(QString()).isEmpty());
}

TEST(KSTreeItemWithTitle, FindsChildrenByTitleIgnoringCase)
{
    const auto root = titled(u"R"_s);
    const auto leaf = titled(u"Notes"_s);
    leaf->setIsGroup(false);
    root->addChild(leaf);
    EXPECT_EQ(root->childWithTitle(u"notes"_s), leaf);
    EXPECT_TRUE(root->hasChildWithTitle(u"NOTES"_s));
    EXPECT_EQ(root->childGroupWithTitle(u"notes"_s), nullptr);
    EXPECT_EQ(root->childWithTitle(QString()), nullptr);
    EXPECT_FALSE(root->hasChildWithTitle(QString()));
}

TEST(KSTreeItemWithTitle, RenamesAgainstSiblingsOfTheSameClass)
{
    const auto root = titled(u"R"_s);
    root->addChild(titled(u"T"_s));
    root->addChild(titled(u"T 1"_s));
    const auto other = KSTreeItemWithTitle::itemWithTitle<OtherTitledItem>(u"U"_s);
    root->addChild(other);
    root->addChild(titled(u"u"_s));
    const auto item = titled(u"T"_s);
    root->addChild(item);

    // "T" and "T 1" are taken by siblings, so the first free number is 2.
    item->fixNameIfNeeded();
    EXPECT_EQ(item->title(), u"T 2"_s);
    // A sibling of another class and the same title in another case do not clash.
    other->setTitle(u"T"_s);
    other->fixNameIfNeeded();
    EXPECT_EQ(other->title(), u"T"_s);
    // Unlike childWithTitle(), the clash check minds case.
    const auto lower = titled(u"t"_s);
    root->addChild(lower);
    lower->fixNameIfNeeded();
    EXPECT_EQ(lower->title(), u"t"_s);
    // Without a parent, an empty stored title takes the default.
    const auto lonely = titled(QString());
    lonely->fixNameIfNeededForParent(nullptr);
    EXPECT_EQ(lonely->valueForKey(u"title"_s), QVariant(u"Default"_s));
}
