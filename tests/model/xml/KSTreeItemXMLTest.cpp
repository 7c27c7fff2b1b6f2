/*
 * Checks that tree items survive being written as XML and read again, and that odd or damaged
 * texts load into something well defined. Most tests go through the fixture's helpers: one turns
 * an item into indented text, one parses a text and fills an item made from the class name on its
 * root, and one reads the same text as a key's value in three ways, so that reading during the
 * parse can be compared with reading from finished elements. The item classes have to be
 * registered before a text can name them, and class rules are shared by the whole process, so the
 * fixture registers before each test and clears the rules after it.
 */
#include "model/xml/EZDocument.h"
#include "model/xml/EZXMLBuilder.h"
#include "model/tree/KSTreeItemClassRegistry.h"
#include "model/tree/KSTreeItemWithTitle.h"
#include "model/xml/KSTreeItemXML.h"

#include "RecordingNotifier.h"
#include "TestTreeItems.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A titled item with one key of every value kind, and a tree-typed key of a declared class.
class ValuesItem : public KSTreeItemWithTitle
{
    // Has to declare staticClassInfo(), which is defined below the class and declared nowhere else
    // in it.
    KS_TREE_ITEM_CLASS
public:
    using KSTreeItemWithTitle::KSTreeItemWithTitle;

    qint64 count() const { return m_count; }
    // Each setter hands over its own key with the member it changes, so a setter copied for a new
    // value needs both replaced.
    void setCount(qint64 count) { changeValue(countKey(), m_count, count); }
    double ratio() const { return m_ratio; }
    void setRatio(double ratio) { changeValue(ratioKey(), m_ratio, ratio); }
    QDateTime when() const { return m_when; }
    void setWhen(const QDateTime &when) { changeValue(whenKey(), m_when, when); }
    QVariantList tags() const { return m_tags; }
    void setTags(const QVariantList &tags) { changeValue(tagsKey(), m_tags, tags); }
    std::shared_ptr<NoteItem> noteTree() const { return m_noteTree; }
    void setNoteTree(const std::shared_ptr<NoteItem> &tree) { changeValue(noteTreeKey(), m_noteTree, tree); }

    static const KSTreeItemPropertyKey &countKey()
    {
        // Made on the first call and kept, so callers can hold the reference. The string is also
        // the element name in XML: a count of -12 is written as a "count" element.
        static const auto key = KSTreeItemPropertyKey::make<ValuesItem, qint64, &ValuesItem::count, &ValuesItem::setCount>(u"count"_s);
        return key;
    }
    static const KSTreeItemPropertyKey &ratioKey()
    {
        static const auto key = KSTreeItemPropertyKey::make<ValuesItem, double, &ValuesItem::ratio, &ValuesItem::setRatio>(u"ratio"_s);
        return key;
    }
    static const KSTreeItemPropertyKey &whenKey()
    {
        static const auto key = KSTreeItemPropertyKey::make<ValuesItem, QDateTime, &ValuesItem::when, &ValuesItem::setWhen>(u"when"_s);
        return key;
    }
    static const KSTreeItemPropertyKey &tagsKey()
    {
        static const auto key = KSTreeItemPropertyKey::make<ValuesItem, QVariantList, &ValuesItem::tags, &ValuesItem::setTags>(u"tags"_s);
        return key;
    }
    static const KSTreeItemPropertyKey &noteTreeKey()
    {
        // The value type names NoteItem and not the base class; that is what lets a tree of
        // another class be refused for this key.
        static const auto key = KSTreeItemPropertyKey::make<ValuesItem, std::shared_ptr<NoteItem>, &ValuesItem::noteTree,
                                                            &ValuesItem::setNoteTree>(u"noteTree"_s);
        return key;
    }

private:
    // Not zero, so that a test can tell a value that was never read (7) from one that was read as
    // 0 or 1.
    qint64 m_count = 7;
    double m_ratio = 0;
    QDateTime m_when;
    QVariantList m_tags;
    std::shared_ptr<NoteItem> m_noteTree;
};

const KSTreeItemClassInfo &ValuesItem::staticClassInfo()
{
    // The string is the className by which texts name this class, and the base class brings in the
    // title key. A new key has to be added to this list as well as to the members above.
    static const auto info = KSTreeItemClassInfo::forClass<ValuesItem, KSTreeItemWithTitle>(
        u"ValuesItem"_s, {&countKey(), &ratioKey(), &whenKey(), &tagsKey(), &noteTreeKey()});
    return info;
}

// Holds no state of its own; the helpers are static, and what the tests share is the process-wide
// registry and the class rules.
class KSTreeItemXMLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before each test, so in one process the same classes are registered repeatedly.
        KSTreeItemClassRegistry::instance().registerClass(ValuesItem::staticClassInfo());
        KSTreeItemClassRegistry::instance().registerClass(NoteItem::staticClassInfo());
    }
    // Runs also when an ASSERT ends a test early, which a reset written at the end of the test
    // body would not.
    void TearDown() override
    {
        // Rules are the process's: a test that sets some leaves the classes as it found them.
        KSTreeItemXML::setRulesForClass(ValuesItem::staticClassInfo(), {});
        KSTreeItemXML::setRulesForClass(NoteItem::staticClassInfo(), {});
    }

    // The item's text under an element named E, indented by one level, which is why expected texts
    // start with one tab and have two before each key.
    static QByteArray written(const KSTreeItem &item, bool recursive = true)
    {
        EZElement element(u"E"_s);
        KSTreeItemXML::saveSelfRecursive(item, &element, recursive);
        return element.prettyXMLData(1);
    }

    // An item of the class the text's root names, read from the text.
    static KSTreeItemPtr read(const QByteArray &text)
    {
        // The root belongs to the document, so the document is kept in a variable until the item
        // is loaded.
        const EZDocument document = EZDocument::documentWithXMLData(text);
        const EZElement *root = document.rootElement();
        if (!root)
            return nullptr;
        const KSTreeItemPtr item = KSTreeItemClassRegistry::instance().createItem(
            root->valueForAttributeNamed(u"className"_s), KSTreeItem::staticClassInfo());
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns one. A failed load marks the test as failed, and the caller still
        // gets the item.
        EXPECT_TRUE(KSTreeItemXML::loadSelf(*item, root));
        return item;
    }

    // Elements is the reference: tests compare what the two streaming ways give with it and not
    // with texts written out by hand.
    enum class Reading { Elements, Streaming, StreamingAside };
    // The item a text gives as the value of a key: read from elements, while it is parsed, or
    // while it is parsed on a helper thread beside expat.
    static KSTreeItemPtr readAsValue(const QByteArray &text, Reading how, bool *parsed)
    {
        EZXMLBuilder builder;
        // The item is put below a root of its own so that it is read as a value inside a document.
        // A text that breaks off also breaks this outer document, so the parse as a whole fails.
        const QByteArray document = "<Root>" + text + "</Root>";
        // An empty claim takes nothing during the parse, so the item stays as elements and is
        // built only by loadProperty() below. With itemClaim() it is built while the text goes by.
        const EZXMLBuilder::Claim claim = how == Reading::Elements ? EZXMLBuilder::Claim() : KSTreeItemXML::itemClaim();
        if (how == Reading::StreamingAside) {
            QTemporaryFile file;
            // The flush matters because the parser reads through the file descriptor and would
            // miss bytes still in QFile's buffer. Leaving here doesn't touch *parsed, so callers
            // set it to false first.
            if (!file.open() || file.write(document) != document.size() || !file.flush())
                return nullptr;
            EZXMLBuilder::FileReading reading;
            reading.claimsAside = true;
            *parsed = builder.parseFile(int(file.handle()), "UTF-8", {}, claim, reading);
        } else {
            *parsed = builder.parse(document, nullptr, {}, claim);
        }
        // The root owns the element looked at below, so it has to live until the value is taken
        // out. After a failed parse there may be no root, which gives a null item and no crash.
        const std::unique_ptr<EZElement> root = builder.takeRootElement();
        const EZElement *element = root ? root->firstChildElement() : nullptr;
        // The cast gives null when the value read is something other than a tree item.
        return element ? KSTreeItemXML::loadProperty(element).value<KSTreeItemPtr>() : nullptr;
    }

    // The item's text with the fresh IDs that repeated or missing IDs get, which differ from one
    // reading to the next, made alike.
    static QString withoutFreshIDs(const KSTreeItem &item)
    {
        // Matches 8-4-4-4-12 hexadecimal digits in either case. As all such IDs become the same
        // word, a comparison of these texts can't show that two fresh IDs differ; that needs a
        // check on the items.
        static const QRegularExpression uuid(u"[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}"_s);
        return QString::fromUtf8(written(item)).replace(uuid, u"fresh"_s);
    }

    // Wraps the given keys in an element of class T and reads it. The ID "X" comes after the keys,
    // so it names the item even if the keys contain an ID, and finding it shows that reading went
    // on past them. The result is null if the item made is not a T.
    template<typename T = ValuesItem>
    static std::shared_ptr<T> readValues(const QByteArray &keys)
    {
        return std::dynamic_pointer_cast<T>(read("<E className=\"" + T::staticClassInfo().className().toUtf8() + "\">"
                                                 + keys + "<ID>X</ID></E>"));
    }
};

}  // namespace

TEST_F(KSTreeItemXMLTest, WritesAGroupWithItsChildByteForByteAndReadsItBack)
{
    auto plan = KSTreeItemWithTitle::itemWithTitle(u"Plan"_s);
    // IDs are set by hand because a generated one would differ from run to run and spoil the
    // comparison of bytes.
    plan->setID(u"G-1"_s);
    // Needed for the way back: children are read only into groups, so without the flag the written
    // step would be dropped on reading.
    plan->setIsGroup(true);
    auto step = KSTreeItemWithTitle::itemWithTitle(u"Step"_s);
    step->setID(u"S-1"_s);
    // Differs from the plan, which keeps its default, so the expected text shows the flag both as
    // 1 and as 0.
    step->setIsExpanded(false);
    plan->addChild(step);

    // Fixes the order the writer keeps: keys first, then the ID, then the list of child IDs, then
    // the children themselves. S-1 therefore appears twice, once in the list and once in its own
    // element, and an item without children still writes an empty list.
    const QByteArray expected = "\t<E className=\"KSTreeItemWithTitle\">\n"
                                "\t\t<isExpanded className=\"NSNumber\">1</isExpanded>\n"
                                "\t\t<isGroup className=\"NSNumber\">1</isGroup>\n"
                                "\t\t<title className=\"NSString\">Plan</title>\n"
                                "\t\t<ID>G-1</ID>\n"
                                "\t\t<ChildItems>\n"
                                "\t\t\t<ID>S-1</ID>\n"
                                "\t\t</ChildItems>\n"
                                "\t\t<ChildItem className=\"KSTreeItemWithTitle\">\n"
                                "\t\t\t<isExpanded className=\"NSNumber\">0</isExpanded>\n"
                                "\t\t\t<isGroup className=\"NSNumber\">0</isGroup>\n"
                                "\t\t\t<title className=\"NSString\">Step</title>\n"
                                "\t\t\t<ID>S-1</ID>\n"
                                "\t\t\t<ChildItems />\n"
                                "\t\t</ChildItem>\n"
                                "\t</E>\n";
    EXPECT_EQ(written(*plan), expected);

    const KSTreeItemPtr again = read(expected);
    // Stops the test here if the class is wrong or the item is null, as the lines below
    // dereference it.
    ASSERT_TRUE(std::dynamic_pointer_cast<KSTreeItemWithTitle>(again));
    EXPECT_TRUE(again->isEqual(*plan));
    EXPECT_FALSE(again->needsReloading());
    EXPECT_FALSE(again->isLoading());
    // Writing the item that was read must give the same bytes, which also covers what isEqual()
    // might not compare.
    EXPECT_EQ(written(*again), expected);
}

TEST_F(KSTreeItemXMLTest, WithoutRecursionChildrenAreOnlyListedAndNotReadBack)
{
    // The shape text reads as a parent with its children in brackets: A holds B and C.
    const KSTreeItemPtr tree = makeTree(u"A(B C)"_s);
    const QByteArray text = written(*tree, false);
    EXPECT_TRUE(text.contains("<ChildItems>\n\t\t\t<ID>B</ID>\n\t\t\t<ID>C</ID>\n\t\t</ChildItems>\n\t</E>"));
    // The space after the name matters: it matches a child element, whose name is followed by an
    // attribute, but not the "ChildItems" list, which is expected here.
    EXPECT_FALSE(text.contains("ChildItem "));
    const KSTreeItemPtr again = read(text);
    EXPECT_EQ(again->ID(), "A");
    // The listed IDs alone create no children: B and C are in the text, but there is no element to
    // read them from.
    EXPECT_EQ(again->totalChildCount(), 0);
}

TEST_F(KSTreeItemXMLTest, ValuesOfEveryKindRoundTrip)
{
    auto item = KSTreeItem::create<ValuesItem>();
    // Holds characters that XML has to escape, so a writer that put them out raw would give a text
    // that doesn't parse.
    item->setTitle(u"T & <t>"_s);
    item->setCount(-12);
    item->setRatio(3.25);
    const QDateTime when(QDate(2016, 3, 4), QTime(17, 5, 9));
    item->setWhen(when);
    // Neither sorted nor free of empty strings: the order has to be kept, and the empty member has
    // to come back in its place. It is written as "(null)", as checked below.
    item->setTags({u"b"_s, u""_s, u"a"_s});
    auto note = makeTree<NoteItem>(u"N(M)"_s);
    note->setNote(u"inside"_s);
    item->setNoteTree(note);
    item->addChild(makeItem(u"child"_s));

    const QByteArray text = written(*item, false);  // a held tree is written whole even so
    EXPECT_TRUE(text.contains("<tags className=\"NSArray\">\n\t\t\t<arrayItem className=\"NSString\">b</arrayItem>\n"
                              "\t\t\t<arrayItem className=\"NSString\">(null)</arrayItem>"));
    EXPECT_TRUE(text.contains("<count className=\"NSNumber\">-12</count>"));
    const auto again = KSTreeItem::create<ValuesItem>();
    KSTreeItemXML serializer(again);
    // A missing element is refused with false, and the same serializer can still load afterwards.
    EXPECT_FALSE(serializer.loadSelf(nullptr));
    // The temporary document lives until the end of the full expression, so its root is valid for
    // the whole call but not on the next line.
    ASSERT_TRUE(serializer.loadSelf(EZDocument::documentWithXMLData(text).rootElement()));
    EXPECT_EQ(again->title(), item->title());
    EXPECT_EQ(again->count(), -12);
    // An exact comparison works because 3.25 has an exact binary form; a value such as 0.1 would
    // rest on how many digits are written.
    EXPECT_EQ(again->ratio(), 3.25);
    EXPECT_EQ(again->when(), when);
    EXPECT_EQ(again->tags(), (QVariantList{u"b"_s, u""_s, u"a"_s}));
    ASSERT_TRUE(again->noteTree());
    EXPECT_TRUE(again->noteTree()->isEqual(*note));
    // A tree held as a value reports its events to the item that holds it, and reading has to set
    // up this link as well as the value.
    EXPECT_EQ(again->noteTree()->eventsNotifier().get(), static_cast<KSTreeItemEventsNotifier *>(again.get()));
    // The child was only listed by the writing without recursion, while the held note tree came
    // back whole.
    EXPECT_EQ(again->totalChildCount(), 0);
    EXPECT_EQ(written(*again, false), text);
}

TEST_F(KSTreeItemXMLTest, AbsentValuesAreLeftOutAndKeepTheDefaultOnReading)
{
    const auto item = KSTreeItem::create<NoteItem>();
    const QByteArray text = written(*item);
    // The opening bracket is part of the search, so only an element whose name starts this way
    // counts, not the same letters elsewhere in the text.
    EXPECT_FALSE(text.contains("<note"));
    EXPECT_FALSE(text.contains("<held"));
    EXPECT_EQ(readValues("")->count(), 7);

    item->setNote(u"x"_s);
    // Goes through "x" because QString treats a null and an empty string as equal, so going
    // straight from the unset note to an empty one might not count as a change.
    item->setNote(u""_s);
    EXPECT_TRUE(written(*item).contains("<note className=\"NSString\">(null)</note>"));
    for (const QByteArray &note : {QByteArray("(null)"), QByteArray(""), QByteArray("y")}) {
        auto again = KSTreeItem::create<NoteItem>();
        // Starts from another text to show that "(null)" and an empty element really set an empty
        // note. Were they skipped, "before" would remain.
        again->setNote(u"before"_s);
        const EZDocument document = EZDocument::documentWithXMLData("<E><note className=\"NSString\">" + note + "</note></E>");
        // The element names no class, and none is needed: the item exists already, and only its
        // values are read.
        KSTreeItemXML::loadSelf(*again, document.rootElement());
        EXPECT_EQ(again->note(), note == "y" ? u"y"_s : u""_s);
    }
}

// What a file may hold and what reading makes of it.
TEST_F(KSTreeItemXMLTest, ReadsValuesByTheirClassNameAndSkipsWhatDoesNotFit)
{
    // One element put into an otherwise plain item, with the values the item must have afterwards.
    struct Case
    {
        const char *xml;
        qint64 count;
        double ratio;
        QString title;
    };
    // A count of 7, a ratio of 0 and the title "Default" mean that the element changed nothing.
    // For example, "abc" as a number leaves the count at 7 and does not set it to 0.
    const QList<Case> cases = {
        {"<count className=\"__NSCFBoolean\">1</count>", 1, 0, u"Default"_s},
        {"<ratio className=\"NSNumber\">3.5</ratio>", 7, 3.5, u"Default"_s},
        {"<count className=\"__NSCFNumber\">abc</count>", 7, 0, u"Default"_s},
        {"<title className=\"NSTaggedPointerString\">tagged</title>", 7, 0, u"tagged"_s},
        {"<title className=\"__NSCFConstantString\">constant</title>", 7, 0, u"constant"_s},
        {"<Title className=\"NSString\">case kept</Title>", 7, 0, u"Default"_s},        // not the key "title"
        {"<newerKey className=\"NSString\">x</newerKey>", 7, 0, u"Default"_s},          // a key of a newer version
        {"<title className=\"NSNumber\">5</title>", 7, 0, u"Default"_s},                // wrong kind for the key
        {"<count className=\"NSString\">5</count>", 7, 0, u"Default"_s},
        {"<count className=\"NSURL\">5</count>", 7, 0, u"Default"_s},                   // not in the closed table
        {"<count className=\"../../x\">5</count>", 7, 0, u"Default"_s},
        {"<count>5</count>", 7, 0, u"Default"_s},                                        // no class name
        {"<count className=\"ValuesItem\"><ID>Y</ID></count>", 7, 0, u"Default"_s},      // a tree for a number
        {"<title className=\"NSArray\"><arrayItem className=\"NSString\">x</arrayItem></title>", 7, 0, u"Default"_s},
    };
    for (const Case &c : cases) {
        // Each case gets a new item, so a value taken in one can't hide a failure in the next.
        const auto item = readValues(c.xml);
        ASSERT_TRUE(item) << c.xml;
        EXPECT_EQ(item->count(), c.count) << c.xml;
        EXPECT_EQ(item->ratio(), c.ratio) << c.xml;
        EXPECT_EQ(item->title(), c.title) << c.xml;
        // The ID stands after the tested element, so it is found only if reading goes on past an
        // element that was refused.
        EXPECT_EQ(item->ID(), "X") << c.xml;
    }
}

TEST_F(KSTreeItemXMLTest, ListsKeepTheirReadableMembersInOrder)
{
    // Five elements give three members: the one of an unknown class and the one not named
    // "arrayItem" leave no gap, and the inner list stays a list of its own.
    const auto item = readValues("<tags className=\"__NSArrayM\">"
                                 "<arrayItem className=\"NSString\">one</arrayItem>"
                                 "<arrayItem className=\"NSEvil\">gone</arrayItem>"
                                 "<other className=\"NSString\">ignored</other>"
                                 "<arrayItem className=\"__NSArrayI\"><arrayItem className=\"NSNumber\">2</arrayItem></arrayItem>"
                                 "<arrayItem className=\"NSString\">three</arrayItem>"
                                 "</tags>");
    // The inner list is wrapped in a QVariant by hand so that it counts as one member. QVariant
    // compares numbers by value, so the int 2 matches whatever number type was read.
    EXPECT_EQ(item->tags(), (QVariantList{u"one"_s, QVariant(QVariantList{2}), u"three"_s}));
}

TEST_F(KSTreeItemXMLTest, TreeValuesMustBeOfTheKeysClass)
{
    EXPECT_TRUE(readValues("<noteTree className=\"NoteItem\"><note className=\"NSString\">n</note><ID>N</ID></noteTree>")
                    ->noteTree());
    // Started after the accepted tree, so the warning looked for below can come only from the two
    // refused values.
    LogRecorder log;
    EXPECT_FALSE(readValues("<noteTree className=\"KSTreeItemWithTitle\"><ID>N</ID></noteTree>")->noteTree());
    EXPECT_FALSE(readValues("<noteTree className=\"NSString\">N</noteTree>")->noteTree());
    EXPECT_FALSE(log.lines().filter(u"WARNING::"_s).isEmpty());
}

TEST_F(KSTreeItemXMLTest, ChildrenAreReadOnlyIntoGroupsAndOnlyOfTreeItemClasses)
{
    // Only the first child qualifies. Its element and ID names are in other cases, which is
    // allowed for these names, while a key such as "Title" has to match exactly. The others name a
    // value class, an unknown class and no class.
    const QByteArray children = "<CHILDITEM className=\"NoteItem\"><id>kept</id></CHILDITEM>"
                                "<ChildItem className=\"NSString\"><ID>value class</ID></ChildItem>"
                                "<ChildItem className=\"Unknown\"><ID>unknown</ID></ChildItem>"
                                "<ChildItem><ID>no class</ID></ChildItem>";
    const auto group = readValues("<isGroup className=\"NSNumber\">1</isGroup>" + children);
    EXPECT_EQ(shapeOf(group), "X(kept)");

    LogRecorder log;
    // The same children without the group flag: even the valid one is left out.
    const auto leaf = readValues(children);
    EXPECT_EQ(leaf->totalChildCount(), 0);
}

// Two rows with one ID used to drop the second row on loading.
TEST_F(KSTreeItemXMLTest, ASiblingThatRepeatsAnIDIsKeptWithAFreshOne)
{
    const auto group = readValues("<isGroup className=\"NSNumber\">1</isGroup>"
                                  "<ChildItem className=\"NoteItem\"><note className=\"NSString\">first</note><ID>D</ID></ChildItem>"
                                  "<ChildItem className=\"NoteItem\"><note className=\"NSString\">second</note><ID>D</ID></ChildItem>");
    // Has to hold before the children are fetched by index below.
    ASSERT_EQ(group->totalChildCount(), 2);
    const auto first = std::dynamic_pointer_cast<NoteItem>(group->totalChildAtIndex(0));
    const auto second = std::dynamic_pointer_cast<NoteItem>(group->totalChildAtIndex(1));
    // The first row keeps the ID and the later one gives way, so whatever refers to D still finds
    // the same row. The notes show that the two were neither merged nor swapped.
    EXPECT_EQ(first->ID(), "D");
    EXPECT_EQ(first->note(), "first");
    EXPECT_NE(second->ID(), "D");
    EXPECT_EQ(second->note(), "second");
}

// A child is read in place under its loading parent: every level must come out settled, indexed
// and in its parent's counters, without a report on the way.
TEST_F(KSTreeItemXMLTest, ADeepTreeReadsBackSettledAndSilently)
{
    // Five levels at the deepest (R, A, A1, A11, A111), with siblings at several of them, so that
    // both nesting and order are tested.
    const KSTreeItemPtr tree = makeTree(u"R(A(A1(A11(A111) A12) A2) B(B1(B11 B12 B13)) C)"_s);
    const EZDocument document = EZDocument::documentWithXMLData(written(*tree));
    const KSTreeItemPtr again = KSTreeItem::create();
    RecordingNotifier notifier;
    again->setEventsNotifier(&notifier);
    // Has to come before loading: only an item already observed could send reports while it loads,
    // and the children must join the observation as they are added.
    again->beginObservation();
    ASSERT_TRUE(KSTreeItemXML::loadSelf(*again, document.rootElement()));

    EXPECT_EQ(notifier.lines, QStringList());
    EXPECT_EQ(shapeOf(again), shapeOf(tree));
    EXPECT_TRUE(again->isEqual(*tree));
    // A std::function and not auto, because the lambda calls itself and needs a name it can
    // capture.
    std::function<void(const KSTreeItemPtr &)> check = [&](const KSTreeItemPtr &item) {
        SCOPED_TRACE(item->ID().toStdString());
        EXPECT_FALSE(item->isLoading());
        EXPECT_FALSE(item->needsReloading());
        EXPECT_FALSE(item->modified());
        // The single beginObservation() on the root must reach each descendant exactly once; 0
        // would leave an item unobserved, and 2 would keep it observed after the root's
        // observation ends.
        EXPECT_EQ(item->observationCounter(), 1);
        if (const KSTreeItemPtr parent = item->parent()) {
            EXPECT_EQ(parent->fastEnumerator().objectByID(item->ID()), item);
        }
        for (const KSTreeItemPtr &child : item->fastEnumerator())
            check(child);
    };
    check(again);
}

// A tree read while the text is parsed is handed over still loading, to be taken in at its
// holder's counters: held by an observed item it must end as the item's other content does
// (loaded, observed, indexed by its parent), and as a member of a list, out of any loading.
TEST_F(KSTreeItemXMLTest, ATreeReadWhileParsedEndsInItsHoldersCountersHoweverItIsHeld)
{
    // Builds a group with two rows named after it: "H" holds H1 and H2. Known IDs let the trees be
    // compared with their source afterwards.
    const auto tree = [](const QString &id) {
        const auto note = KSTreeItem::create<NoteItem>();
        note->setID(id);
        note->setIsGroup(true);
        for (const QString &child : {u"1"_s, u"2"_s}) {
            const auto row = KSTreeItem::create<NoteItem>();
            row->setID(id + child);
            note->addChild(row);
        }
        return note;
    };
    const auto source = KSTreeItem::create<ValuesItem>();
    source->setNoteTree(tree(u"H"_s));
    // The list member is a tree that no key holds directly, which is the second way a tree can
    // reach its holder.
    source->setTags({QVariant::fromValue(KSTreeItemPtr(tree(u"L"_s)))});
    // The holder's own element names no class, as a document's item part, so that only its values
    // are read while the text is parsed.
    const QByteArray text = written(*source).replace("<E className=\"ValuesItem\">", "<E>");
    EZXMLBuilder builder;
    ASSERT_TRUE(builder.parse("<Root>" + text + "</Root>", nullptr, {}, KSTreeItemXML::itemClaim()));
    // Kept until the holder is loaded, since the element passed to loadSelf() belongs to it.
    const std::unique_ptr<EZElement> root = builder.takeRootElement();
    ASSERT_TRUE(root && root->firstChildElement());

    const auto holder = KSTreeItem::create<ValuesItem>();
    RecordingNotifier notifier;
    holder->setEventsNotifier(&notifier);
    // Observed before the values are taken in, so the tree held by a key has to catch up with its
    // holder's counter of 1.
    holder->beginObservation();
    ASSERT_TRUE(KSTreeItemXML::loadSelf(*holder, root->firstChildElement()));
    EXPECT_EQ(notifier.lines, QStringList());
    ASSERT_TRUE(holder->noteTree() && holder->tags().size() == 1);
    const KSTreeItemPtr member = holder->tags().constFirst().value<KSTreeItemPtr>();
    ASSERT_TRUE(member);
    EXPECT_TRUE(holder->noteTree()->isEqual(*source->noteTree()));
    EXPECT_TRUE(member->isEqual(*source->tags().constFirst().value<KSTreeItemPtr>()));
    // Loading must be over on each item, while the expected observation count depends on how the
    // tree is held.
    const auto check = [](const KSTreeItemPtr &top, int observation) {
        for (const KSTreeItemPtr &item : top->allElementsArray()) {
            SCOPED_TRACE(item->ID().toStdString());
            EXPECT_EQ(item->loadingCounter(), 0);
            EXPECT_EQ(item->observationCounter(), observation);
            EXPECT_FALSE(item->needsReloading());
            if (const KSTreeItemPtr parent = item->parent()) {
                EXPECT_EQ(parent->fastEnumerator().objectByID(item->ID()), item);
            }
        }
    };
    // The tree under the key shares the holder's observation, so 1; the one in the list is plain
    // data to the holder, so 0. Both must be out of loading.
    check(holder->noteTree(), 1);
    check(member, 0);
}

// Of several "ID" elements the last one names the child, also in its parent's index.
TEST_F(KSTreeItemXMLTest, AChildIsIndexedUnderTheLastIDItsElementGives)
{
    // The first child is called "early" and then "late". Were it indexed under its first ID, the
    // second child would look like a repeat and get a fresh ID, and the shape would not be "late
    // early".
    const auto group = readValues("<isGroup className=\"NSNumber\">1</isGroup>"
                                  "<ChildItem className=\"NoteItem\"><ID>early</ID><note className=\"NSString\">first</note><ID>late</ID></ChildItem>"
                                  "<ChildItem className=\"NoteItem\"><note className=\"NSString\">second</note><ID>early</ID></ChildItem>");
    EXPECT_EQ(shapeOf(group), "X(late early)");
    const auto late = std::dynamic_pointer_cast<NoteItem>(group->fastEnumerator().objectByID(u"late"_s));
    const auto early = std::dynamic_pointer_cast<NoteItem>(group->fastEnumerator().objectByID(u"early"_s));
    ASSERT_TRUE(late && early);
    EXPECT_EQ(late->note(), "first");
    EXPECT_EQ(early->note(), "second");
}

TEST_F(KSTreeItemXMLTest, ClassRulesLimitChildrenAndReplaceTheFormEverywhere)
{
    // Only the child class is given; the other rules keep their defaults. The titled child is a
    // valid tree item and would be read without this rule.
    KSTreeItemXML::setRulesForClass(ValuesItem::staticClassInfo(), {.childClass = &NoteItem::staticClassInfo()});
    const auto group = readValues("<isGroup className=\"NSNumber\">1</isGroup>"
                                  "<ChildItem className=\"NoteItem\"><ID>note</ID></ChildItem>"
                                  "<ChildItem className=\"KSTreeItemWithTitle\"><ID>titled</ID></ChildItem>");
    EXPECT_EQ(shapeOf(group), "X(note)");

    // A class with a form of its own: its item XML inside a "Wrapped" element.
    KSTreeItemXML::setRulesForClass(
        NoteItem::staticClassInfo(),
        {.save = [](const KSTreeItem &item, EZElement &element, bool recursive) {
             // Has to write the plain form: a call that applied the class's own rule again would
             // add one wrapper inside another without end. The same holds for loadItem() below.
             KSTreeItemXML::saveItem(item, *element.addChild(EZElement::elementWithName(u"Wrapped"_s)), recursive);
         },
         .load = [](KSTreeItem &item, const EZElement &element) {
             // An element without the wrapper leaves the item as it was made.
             if (const EZElement *wrapped = element.firstChildElementNamed(u"Wrapped"_s))
                 KSTreeItemXML::loadItem(item, *wrapped);
         }});
    auto item = KSTreeItem::create<ValuesItem>();
    item->setIsGroup(true);
    item->setNoteTree(makeItem<NoteItem>(u"held"_s));
    // A NoteItem, as the child class rule set above still holds and would drop another class when
    // the text is read back.
    item->addChild(makeItem<NoteItem>(u"child"_s));
    const QByteArray text = written(*item);
    // The own form has to be used both for a tree held by a key and for a child, so each place is
    // looked for separately.
    EXPECT_TRUE(text.contains("<noteTree className=\"NoteItem\">\n\t\t\t<Wrapped className=\"NoteItem\">"));
    EXPECT_TRUE(text.contains("<ChildItem className=\"NoteItem\">\n\t\t\t<Wrapped className=\"NoteItem\">"));
    const auto again = std::dynamic_pointer_cast<ValuesItem>(read(text));
    EXPECT_TRUE(again->isEqual(*item));
}

TEST_F(KSTreeItemXMLTest, ClassNamesResolveOnlyThroughTheClosedTables)
{
    using V = KSTreeItemXML::ValueClass;
    // Holds several spellings for one kind as well as names that must give None, among them a
    // known name in the wrong case and the empty name. ValuesItem resolves only because SetUp()
    // registered it.
    const QList<std::pair<QString, V>> names = {
        {u"NSNumber"_s, V::Number},     {u"__NSCFBoolean"_s, V::Number}, {u"NSString"_s, V::String},
        {u"__NSCFString"_s, V::String}, {u"NSTaggedPointerString"_s, V::String}, {u"NSDate"_s, V::Date},
        {u"__NSTaggedDate"_s, V::Date}, {u"NSArray"_s, V::List},         {u"__NSArrayM"_s, V::List},
        {u"KSTreeItemWithTitle"_s, V::TreeItem}, {u"ValuesItem"_s, V::TreeItem},
        {u"NSData"_s, V::None},         {u"NSDictionary"_s, V::None},    {u"nsstring"_s, V::None},
        {u""_s, V::None},               {u"NSURL"_s, V::None},
    };
    for (const auto &[name, kind] : names)
        EXPECT_EQ(KSTreeItemXML::valueClassNamed(name), kind) << qPrintable(name);

    EXPECT_EQ(KSTreeItemXML::classNameOfValue(true), "NSNumber");
    // The two directions differ here: bytes have a class name when asked for one, but the same
    // name gives None when it is read.
    EXPECT_EQ(KSTreeItemXML::classNameOfValue(QByteArray("x")), "NSData");
    // The variant holds a pointer to the base class, yet the name is that of the item's real
    // class, which a reader needs to make the right one.
    EXPECT_EQ(KSTreeItemXML::classNameOfValue(QVariant::fromValue(KSTreeItemPtr(makeItem<NoteItem>(u"n"_s)))), "NoteItem");
}

// Damaged and hostile item texts, also the seeds of the item reader's fuzz target: each loads
// without a crash, and what the loaded item writes reads back into an equal item.
TEST_F(KSTreeItemXMLTest, FuzzCorpusReplaysCleanly)
{
    const QDir corpus(QStringLiteral(LINTAVO_TEST_DATA_DIR "/../../fuzz/corpus/item"));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    // A directory that is missing or moved gives an empty list, and without this check the loop
    // would pass without reading anything.
    ASSERT_FALSE(names.isEmpty()) << qPrintable(corpus.path());
    for (const QString &name : names) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
        const KSTreeItemPtr item = read(file.readAll());
        ASSERT_TRUE(item) << qPrintable(name);
        // The comparison starts from what the item writes and not from the file, because reading
        // may drop parts of a damaged text. From here on nothing more may be lost.
        const QByteArray text = written(*item);
        const KSTreeItemPtr again = read(text);
        ASSERT_TRUE(again) << qPrintable(name);
        EXPECT_TRUE(again->isEqual(*item)) << qPrintable(name);
        EXPECT_EQ(written(*again), text) << qPrintable(name);
    }
}

// The same texts read while they are parsed (the item built without elements in between), also
// on a helper thread while expat goes on, give the items the element reader gives, and a text that
// fails fails every way.
TEST_F(KSTreeItemXMLTest, TheStreamingReaderReadsTheCorpusAsTheElementReaderDoes)
{
    const QDir corpus(QStringLiteral(LINTAVO_TEST_DATA_DIR "/../../fuzz/corpus/item"));
    for (const QString &name : corpus.entryList(QDir::Files, QDir::Name)) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
        const QByteArray text = file.readAll();
        bool parsedStreaming = false;
        bool parsedAside = false;
        bool parsedBuilt = false;
        const KSTreeItemPtr streamed = readAsValue(text, Reading::Streaming, &parsedStreaming);
        const KSTreeItemPtr aside = readAsValue(text, Reading::StreamingAside, &parsedAside);
        const KSTreeItemPtr built = readAsValue(text, Reading::Elements, &parsedBuilt);
        ASSERT_EQ(parsedStreaming, parsedBuilt) << qPrintable(name);
        ASSERT_EQ(parsedAside, parsedBuilt) << qPrintable(name);
        // All three ways have agreed that the text fails, so there is no item to compare.
        if (!parsedBuilt)
            continue;  // a text that breaks off is never taken in
        ASSERT_TRUE(streamed && aside && built) << qPrintable(name);
        // Compared as text and not with isEqual(), since each reading makes its own fresh IDs and
        // the items would differ by them.
        EXPECT_EQ(withoutFreshIDs(*streamed), withoutFreshIDs(*built)) << qPrintable(name);
        EXPECT_EQ(withoutFreshIDs(*aside), withoutFreshIDs(*built)) << qPrintable(name);
    }
}

// Rows read while they are parsed are made without an ID: each takes the one its text gives, and
// one whose text gives none gets a fresh one of its own, as does a tree held as a value.
TEST_F(KSTreeItemXMLTest, ARowWhoseTextGivesNoIDGetsAFreshOneOfItsOwn)
{
    // Four items have no ID: the group, the held tree and the first and third rows. The second
    // row's ID stands between them, so a reader that carried it over to the next row would be
    // noticed.
    const QByteArray text = "<E className=\"ValuesItem\"><isGroup className=\"NSNumber\">1</isGroup>"
                            "<noteTree className=\"NoteItem\"><note className=\"NSString\">held</note></noteTree>"
                            "<ChildItem className=\"NoteItem\"><note className=\"NSString\">first</note></ChildItem>"
                            "<ChildItem className=\"NoteItem\"><note className=\"NSString\">second</note><ID>S</ID></ChildItem>"
                            "<ChildItem className=\"NoteItem\"><note className=\"NSString\">third</note></ChildItem>"
                            "</E>";
    // Stricter than the pattern in withoutFreshIDs(): the whole ID has to match, and its letters
    // have to be capitals.
    static const QRegularExpression uuid(u"^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"_s);
    for (const Reading how : {Reading::Streaming, Reading::StreamingAside}) {
        SCOPED_TRACE(int(how));
        bool parsed = false;
        const auto group = std::dynamic_pointer_cast<ValuesItem>(readAsValue(text, how, &parsed));
        ASSERT_TRUE(parsed && group);
        ASSERT_EQ(group->totalChildCount(), 3);
        const KSTreeItemPtr first = group->totalChildAtIndex(0);
        const KSTreeItemPtr third = group->totalChildAtIndex(2);
        EXPECT_EQ(group->totalChildAtIndex(1)->ID(), u"S"_s);
        // The casts to KSTreeItemPtr give the braced list a single type, which the loop needs.
        for (const KSTreeItemPtr &item : {KSTreeItemPtr(group), first, third, KSTreeItemPtr(group->noteTree())})
            EXPECT_TRUE(uuid.match(item->ID()).hasMatch()) << qPrintable(item->ID());
        // Two rows without an ID must not end up sharing one, which the pattern alone would not
        // show.
        EXPECT_NE(first->ID(), third->ID());
        // The row has to be in its parent's index under the ID it was given late, not only carry
        // it.
        EXPECT_EQ(group->fastEnumerator().objectByID(first->ID()), first);
        EXPECT_EQ(group->fastEnumerator().objectByID(third->ID()), third);
    }
}

// What reading rows while they are parsed matches by their bytes (element names without regard to
// case, key names exactly, class names, plain numbers) gives what the element reader gives, for
// texts that stray from what the program writes; so do texts between and inside rows, entities and
// CDATA, deep nesting, and a text that breaks off inside a row.
TEST_F(KSTreeItemXMLTest, RowsReadWhileParsedMatchTheElementReaderOnTextsThatStray)
{
    // A row whose title repeats its ID, so a row that got another one's content shows up in the
    // compared text. The extra content goes between the title and the ID.
    const auto row = [](const QByteArray &id, const QByteArray &inside = {}) {
        return "<ChildItem className=\"ValuesItem\"><title className=\"NSString\">" + id + "</title>" + inside
            + "<ID>" + id + "</ID></ChildItem>";
    };
    // Built from the inside out: each pass wraps the text in one more group, so 300 rows are
    // nested and only the innermost has an ID. The others get fresh ones, which the comparison
    // evens out.
    QByteArray deep = "<ID>leaf</ID>";
    for (int level = 0; level < 300; ++level)
        deep = "<isGroup className=\"NSNumber\">1</isGroup><ChildItem className=\"ValuesItem\">" + deep + "</ChildItem>";
    // Forty unknown class names, each followed by a row of a known class, so ValuesItem has to go
    // on resolving however many other names have come before it.
    QByteArray manyClasses;
    for (int i = 0; i < 40; ++i)
        manyClasses += "<ChildItem className=\"Class" + QByteArray::number(i) + "\"><ID>c" + QByteArray::number(i)
            + "</ID></ChildItem>" + row("r" + QByteArray::number(i));
    // No expected values are given: what the element reader makes of a text is the expectation, so
    // a new case needs only a name and a text.
    const struct
    {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"names in other cases", "<isGroup className=\"NSNumber\">1</isGroup>"
                                 "<childitem className=\"ValuesItem\"><id>a</id></childitem>"
                                 "<CHILDITEMS><ID>a</ID></CHILDITEMS>" + row("b") + "<Id>X</Id>"},
        {"keys in other cases or not ASCII", "<Title className=\"NSString\">no</Title><count className=\"NSNumber\">3</count>"
                                             "<c\xC3\xB6unt className=\"NSNumber\">4</c\xC3\xB6unt>"
                                             "<\xC4\xB0D>dotted</\xC4\xB0D><ID>X</ID>"},
        {"numbers the plain reading leaves alone", "<count className=\"NSNumber\">007</count>"
                                                   "<ratio className=\"NSNumber\">1.5</ratio>"
                                                   "<isGroup className=\"NSNumber\"> 1</isGroup>"},
        {"numbers out of range or signed", "<count className=\"NSNumber\">1234567890123456789</count>"
                                           "<ratio className=\"NSNumber\">-2</ratio>"
                                           "<isExpanded className=\"NSNumber\">(null)</isExpanded>"},
        {"a number of another class name", "<count className=\"NSCFNumber\">12</count>"
                                           "<ratio className=\"NSString\">3</ratio>"},
        {"class names past those kept", "<isGroup className=\"NSNumber\">1</isGroup>" + manyClasses},
        {"unknown elements and text between rows", "<isGroup className=\"NSNumber\">1</isGroup>" + row("a")
                                                       + "<Unknown a=\"1\"><ChildItem className=\"ValuesItem\"><ID>in</ID>"
                                                         "</ChildItem></Unknown>stray text" + row("b")},
        {"entities and CDATA in a note", "<isGroup className=\"NSNumber\">1</isGroup>"
                                         + row("a", "<count className=\"NSNumber\">2</count>")
                                         + "<ChildItem className=\"NoteItem\"><note className=\"NSString\">a &amp; b &lt;"
                                           "<![CDATA[<c> & d]]>&#x263A;</note><ID>n</ID></ChildItem>"},
        {"text inside rows, their lists of children and their values",
         "<isGroup className=\"NSNumber\">1</isGroup>\n\t<ChildItem className=\"ValuesItem\">stray\n\t"
         "<isGroup className=\"NSNumber\">1</isGroup> <title className=\"NSString\">a <b/>\n\t<c>c</c><ChildItems>x</ChildItems> d</title>"
         "\n<ID>r</ID><ChildItems> ids <ID>x</ID>\n\t<ID>y</ID> </ChildItems>\n\t" + row("x") + " \n</ChildItem>\n"},
        {"lists of children that miscount them",
         "<isGroup className=\"NSNumber\">1</isGroup><ChildItems><ID>a</ID><ID>b</ID><ID>c</ID><x><ID>d</ID></x>"
         "</ChildItems>" + row("a") + "<ChildItem className=\"ValuesItem\"><isGroup className=\"NSNumber\">1</isGroup>"
         "<ChildItems/>" + row("b") + row("c") + "<ID>g</ID></ChildItem>"
         "<childitem\xC5\xBF><ID>z</ID></childitem\xC5\xBF>" + row("d")},
        {"titles beyond the first plane and to be cleaned",
         "<isGroup className=\"NSNumber\">1</isGroup>" + row("\xF0\x9F\x98\x80 smile \xF0\x9D\x84\x9E")
             + row(" tab\tand spaces ") + row("&#x1F600;&amp;&#9;")},
        {"deep nesting", deep},
        {"broken off inside a row", "<isGroup className=\"NSNumber\">1</isGroup>" + row("a")
                                        + "<ChildItem className=\"ValuesItem\"><title className=\"NSString\">cut"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The outer item is closed here for each case. In the one that breaks off, the title and
        // its row are still open when this end tag comes, so the parse has to fail.
        const QByteArray text = "<E className=\"ValuesItem\">" + c.text + "</E>";
        bool parsedBuilt = false;
        // Read once for each case and used as the reference for both ways of streaming below.
        const KSTreeItemPtr built = readAsValue(text, Reading::Elements, &parsedBuilt);
        for (const Reading how : {Reading::Streaming, Reading::StreamingAside}) {
            bool parsed = false;
            const KSTreeItemPtr streamed = readAsValue(text, how, &parsed);
            // Failing where the reference parses, or parsing where it fails, is an error in
            // itself, so this comes before the items are looked at.
            ASSERT_EQ(parsed, parsedBuilt) << int(how);
            if (!parsedBuilt)
                continue;
            ASSERT_TRUE(streamed && built) << int(how);
            EXPECT_EQ(withoutFreshIDs(*streamed), withoutFreshIDs(*built)) << int(how);
        }
    }
}
