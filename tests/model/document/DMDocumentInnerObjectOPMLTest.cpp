/*
 * Covers both directions between document rows and OPML outline elements. Reading takes title,
 * notes and check state from attributes and turns child elements into child rows; writing yields
 * either an element tree or a compact percent-encoded text. In both directions the children of a
 * row decide its check state, whatever the row itself says. Trees are compared through
 * outlineText, which lists the rows below the top one, so the top row's title is checked
 * separately.
 */
#include "model/document/DMDocumentInnerObjectOPML.h"

#include "model/xml/EZDocument.h"
#include "OutlineText.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Children are added after the row's own state is set, and they override it: a row built as
// unchecked with only checked children is written as checked.
DMDocumentInnerObjectPtr opmlRow(const QString &title, std::initializer_list<DMDocumentInnerObjectPtr> children = {},
                                 const QString &notes = {}, bool checked = false)
{
    auto item = KSTreeItem::create<DMDocumentInnerObject>();
    item->setTitle(title);
    item->setNotes(notes);
    if (checked)
        item->setCompletionState(DMCompletionStateChecked);
    for (const DMDocumentInnerObjectPtr &child : children)
        item->addChild(child);
    return item;
}

DMDocumentInnerObjectPtr checkedRow(const QString &title)
{
    return opmlRow(title, {}, {}, true);
}

DMDocumentInnerObjectPtr rowFromXML(const QString &xml)
{
    const EZDocument document = EZDocument::documentWithXMLString(xml);
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns a row.
    EXPECT_FALSE(document.hasParseError()) << qPrintable(document.errorString());
    return DMDocumentInnerObjectOPML::innerObjectFromElement(*document.rootElement());
}

}  // namespace

TEST(DMDocumentInnerObjectOPMLTest, RowFromOneElement)
{
    const struct
    {
        const char *element;
        const char *title;
        const char *notes;
        // Only the exact text "checked" gives 3. Other capitals, a trailing space, "indeterminate"
        // or no attribute at all give 0.
        DMCompletionState state;
    } cases[] = {
        {R"(<outline text="Milk" _note="Two litres" _status="checked"/>)", "Milk", "Two litres", 3},
        {R"(<outline/>)", "", "", 0},
        {R"(<outline text="" _note=""/>)", "", "", 0},
        {R"x(<outline text="(null)" _note="(null)"/>)x", "", "", 0},
        {R"(<outline text="&lt;null&gt;" _note="&lt;null&gt;"/>)", "", "", 0},
        {R"x(<outline text="(null) not" _note="a &amp; &lt;b&gt;"/>)x", "(null) not", "a & <b>", 0},
        {R"(<outline text="x" _status="indeterminate"/>)", "x", "", 0},
        {R"(<outline text="x" _status="Checked"/>)", "x", "", 0},
        {R"(<outline text="x" _status="checked "/>)", "x", "", 0},
        {R"(<item title="Feeds" text="Named otherwise"/>)", "Named otherwise", "", 0},
    };
    // The expectations repeat the element text, since the line number alone would not tell which
    // case failed. Even an element without attributes must yield a group row with an ID of its
    // own.
    for (const auto &c : cases) {
        const DMDocumentInnerObjectPtr item = rowFromXML(QString::fromUtf8(c.element));
        EXPECT_EQ(item->title(), QString::fromUtf8(c.title)) << c.element;
        EXPECT_EQ(item->notes(), QString::fromUtf8(c.notes)) << c.element;
        EXPECT_EQ(item->completionState(), c.state) << c.element;
        EXPECT_TRUE(item->isGroup()) << c.element;
        EXPECT_FALSE(item->ID().isEmpty()) << c.element;
    }
}

TEST(DMDocumentInnerObjectOPMLTest, EveryChildElementIsARowAndChildrenDecideTheCheckState)
{
    // Element names do not matter below the top either: note and topic become rows just like
    // outline. A1 has no _status and is therefore unchecked, which unchecks A in spite of its
    // attribute, while the childless C keeps its own.
    const DMDocumentInnerObjectPtr top = rowFromXML(uR"(<outline text="Top" _status="checked">
        <outline text="A" _status="checked"><note text="A1"/></outline>
        <topic text="B"/>
        <outline text="C" _status="checked"/>
    </outline>)"_s);
    // "Top" says checked, but its children are not all checked; A's one child is unchecked.
    EXPECT_EQ(top->completionState(), DMCompletionStateUnchecked);
    EXPECT_EQ(outlineText(*top), u"A +\n\tA1 +\nB +\nC [x] +\n"_s);

    // Fresh, distinct IDs, and the rows report to their parents again once built.
    QSet<QString> ids;
    for (const KSTreeItemPtr &item : top->allElementsArray())
        ids.insert(item->ID());
    // Top, A, A1, B and C make five, so allElementsArray includes the row it is called on. A
    // repeated ID would shrink the set.
    EXPECT_EQ(ids.size(), 5);
    EXPECT_FALSE(top->isLoading());
    // This is A1, two levels down: loading has to end for nested rows too, not just for the top.
    EXPECT_FALSE(top->childAtIndex(0)->childAtIndex(0)->isLoading());
}

TEST(DMDocumentInnerObjectOPMLTest, ElementOfARowTree)
{
    // The three children cover an unchecked row, a checked row, and a parent that is checked only
    // through its own children. Together they leave "Plan" partly checked.
    const DMDocumentInnerObjectPtr top =
        opmlRow(u"Plan"_s, {opmlRow(u""_s, {}, u"5 < 6 & \"so\""_s), checkedRow(u"Done"_s),
                            opmlRow(u"All done"_s, {checkedRow(u"x"_s), checkedRow(u"y"_s)})});
    const std::unique_ptr<EZElement> element = DMDocumentInnerObjectOPML::toElement(*top);
    EXPECT_EQ(element->name(), u"outline"_s);
    // A partly checked parent is written as "indeterminate". Reading ignores that word, as the
    // children settle the state again.
    EXPECT_EQ(element->valueForAttributeNamed(u"_status"_s), u"indeterminate"_s);
    EXPECT_TRUE(element->valueForAttributeNamed(u"_note"_s).isNull());
    ASSERT_EQ(element->childCount(), 3);
    // An unchecked row gets no _status attribute at all, just as missing notes leave out _note.
    EXPECT_TRUE(element->childAt(0)->valueForAttributeNamed(u"_status"_s).isNull());
    EXPECT_EQ(element->childAt(1)->valueForAttributeNamed(u"_status"_s), u"checked"_s);
    EXPECT_EQ(element->childAt(2)->valueForAttributeNamed(u"_status"_s), u"checked"_s);
    EXPECT_EQ(element->childAt(2)->childCount(), 2);

    // An empty title is written "(null)" and comes back empty; notes and states come back whole.
    const QString written = element->prettyXML(0);
    EXPECT_TRUE(written.contains(uR"x(<outline text="(null)" _note="5 &lt; 6 &amp; &quot;so&quot;" />)x"_s))
        << qPrintable(written);
    const DMDocumentInnerObjectPtr back = rowFromXML(written);
    EXPECT_EQ(back->title(), u"Plan"_s);
    EXPECT_EQ(outlineText(*back), outlineText(*top));
}

TEST(DMDocumentInnerObjectOPMLTest, CompactText)
{
    const DMDocumentInnerObjectPtr sub = opmlRow(u"Sub/dir"_s, {checkedRow(u"x"_s)});
    const DMDocumentInnerObjectPtr top = opmlRow(u"Plan"_s, {checkedRow(u"a b"_s), sub, opmlRow(u"Ünï"_s)}, u"a&b\n\"c\""_s);
    // Values are percent-encoded as UTF-8 bytes instead of XML entities: & becomes %26, the line
    // break %0A, the slash %2F, and Ü the two bytes %C3%9C. Attributes come in the order _status,
    // _note, text, and those without a value are left out. Each level adds one tab.
    EXPECT_EQ(DMDocumentInnerObjectOPML::opmlString(*top),
              u"<outline _status=\"indeterminate\" _note=\"a%26b%0A%22c%22\" text=\"Plan\">\n"
              "\t<outline _status=\"checked\" text=\"a%20b\" />\n"
              "\t<outline _status=\"checked\" text=\"Sub%2Fdir\">\n"
              "\t\t<outline _status=\"checked\" text=\"x\" />\n"
              "\t</outline>\n"
              "\t<outline text=\"%C3%9Cn%C3%AF\" />\n"
              "</outline>\n"_s);
    // A row below the top starts at its own level plus the base level.
    EXPECT_EQ(DMDocumentInnerObjectOPML::opmlStringWithBaseLevel(*sub, 1),
              u"\t\t<outline _status=\"checked\" text=\"Sub%2Fdir\">\n"
              "\t\t\t<outline _status=\"checked\" text=\"x\" />\n"
              "\t\t</outline>\n"_s);
}
