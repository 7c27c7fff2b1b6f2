/*
 * Loads rows and display flags from two older XML layouts and checks what ends up in the document
 * tree. A whole document reaches FileInfoV1Arch either as text, through a KSDocumentInfoXML form
 * that wraps the target, or as an already parsed root element; a single copied row is read by
 * loadSelfFromLN1 on the row itself. The two paths treat rows that are already there differently:
 * the document load appends below the context root, the row load replaces the children. The tests
 * share constant XML texts and two small helpers, and each builds its own tree.
 */
#include "model/document/DMDocument.h"
#include "model/document/DMFolder.h"
#include "model/xml/EZDocument.h"
#include "model/xml/EZElement.h"
#include "model/archive/FileInfoV1Arch.h"
#include "model/archive/KSDocumentInfoXML.h"

#include "TestTreeItems.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

// A document of the first format: flags at the top and inside "Outline", a main item with rows.
const char *const versionOneDocument = R"(<?xml version="1.0" encoding="UTF-8" ?>
<Document>
	<ShowCheckboxes>YES</ShowCheckboxes>
	<HideUncheckedItems>YES</HideUncheckedItems>
	<Outline>
		<FitToText>1</FitToText>
		<HideUcheckedItems>true</HideUcheckedItems>
		<MainItem>
			<Title>Main</Title>
			<ChildItems>
				<ChildItem>
					<Title>Buy milk</Title>
					<title>ignored</title>
					<ID>ROW-1</ID>
					<Checked>true</Checked>
					<Expanded>NO</Expanded>
				</ChildItem>
				<ChildItem>
					<Title>(null)</Title>
					<ID>(null)</ID>
					<Checked>0</Checked>
					<ChildItems>
						<ChildItem><Title>Inner</Title><Checked>  +0YES</Checked></ChildItem>
						<Other><Title>skipped</Title></Other>
					</ChildItems>
				</ChildItem>
			</ChildItems>
		</MainItem>
	</Outline>
</Document>
)";

// The root starts with one child, "Existing", so a test can tell appended rows (count grows from
// 1) from replaced ones, and a refused load from one that got half way.
std::shared_ptr<DMDocument> newDocument()
{
    auto document = KSTreeItem::create<DMDocument>();
    auto root = DMDocumentInnerObject::rootInnerObject();
    root->setID(u"ROOT"_s);
    root->addChild(makeItem<DMDocumentInnerObject>(u"Existing"_s));
    document->setContext(root);
    return document;
}

// Yields null when the item at that index is not a DMDocumentInnerObject. Callers use the result
// unchecked, so they assert the child count or know the tree's shape first.
DMDocumentInnerObjectPtr rowAt(const KSTreeItemPtr &parent, qsizetype index)
{
    return std::dynamic_pointer_cast<DMDocumentInnerObject>(parent->totalChildAtIndex(index));
}

TEST(FileInfoV1ArchTest, VersionOneDocumentFillsFlagsAndRows)
{
    auto document = newDocument();
    FileInfoV1Arch arch;
    KSDocumentInfoXML form(document);
    ASSERT_TRUE(arch.loadObjectFromXMLString(&form, QString::fromUtf8(versionOneDocument)));

    EXPECT_TRUE(document->showCheckBox());
    EXPECT_TRUE(document->resizableLineForTextSize());
    EXPECT_TRUE(document->hideUncheckedElements()); // only the spelling "HideUcheckedItems" counts
    EXPECT_FALSE(document->hideCheckedElements());
    EXPECT_FALSE(document->needsReloading());

    const auto root = document->context();
    EXPECT_EQ(root->title(), u"Main"_s);
    // Fourteen characters cover "ROOT(" (5), "Existing" (8) and the space after it (1), which
    // proves that the old child still comes first without spelling out the loaded rows, whose IDs
    // are partly generated.
    EXPECT_EQ(shapeOf(root).left(14), u"ROOT(Existing "_s); // loaded rows are appended
    // One existing child plus the two ChildItem rows of the main item; the loaded rows therefore
    // start at index 1.
    ASSERT_EQ(root->totalChildCount(), 3);
    const auto milk = rowAt(root, 1), untitled = rowAt(root, 2);
    EXPECT_EQ(milk->title(), u"Buy milk"_s);
    EXPECT_EQ(milk->ID(), u"ROW-1"_s);
    EXPECT_EQ(milk->completionState(), DMCompletionStateChecked);
    EXPECT_FALSE(milk->isExpanded());
    // The text "(null)" stands for a missing value: as a title it becomes empty, and as an ID it
    // is not taken over.
    EXPECT_EQ(untitled->title(), u""_s);
    EXPECT_NE(untitled->ID(), u"(null)"_s);
    // The inner list also holds an "Other" element with a title; it is no ChildItem and adds no
    // row.
    ASSERT_EQ(untitled->totalChildCount(), 1);
    EXPECT_EQ(rowAt(untitled, 0)->title(), u"Inner"_s);
    // The text was "  +0YES": the blanks, the sign and the zero before the Y do not keep it from
    // being true.
    EXPECT_EQ(rowAt(untitled, 0)->completionState(), DMCompletionStateChecked);
}

TEST(FileInfoV1ArchTest, CheckStateOfARowStaysItsOwnWhereverItStands)
{
    // "Checked" after "ChildItems": the row's state must not be pushed onto the rows just read.
    const EZDocument parsed = EZDocument::documentWithXMLString(uR"(<Document><MainItem><ChildItems>
        <ChildItem><Title>Parent</Title>
            <ChildItems><ChildItem><Title>Open</Title><Checked>NO</Checked></ChildItem>
                        <ChildItem><Title>Done</Title><Checked>YES</Checked></ChildItem></ChildItems>
            <Checked>YES</Checked></ChildItem>
        </ChildItems></MainItem></Document>)"_s);
    auto document = newDocument();
    ASSERT_TRUE(FileInfoV1Arch().loadDocFromElement(*document, *parsed.rootElement()));
    const auto parent = rowAt(document->context(), 1);
    ASSERT_EQ(parent->totalChildCount(), 2);
    EXPECT_EQ(rowAt(parent, 0)->completionState(), DMCompletionStateUnchecked);
    EXPECT_EQ(rowAt(parent, 1)->completionState(), DMCompletionStateChecked);
    // The parent's element says YES, yet with one of its two children open it ends unchecked.
    // Pushing the YES down instead would have turned "Open" into a checked row.
    EXPECT_EQ(parent->completionState(), DMCompletionStateUnchecked);
}

TEST(FileInfoV1ArchTest, RefusesWhatItCannotRead)
{
    FileInfoV1Arch arch;
    // The form wraps a folder here, so a text that loads into a document must be refused because
    // of its target alone.
    KSDocumentInfoXML folder(makeItem<DMFolder>(u"F"_s));
    EXPECT_FALSE(arch.loadObjectFromXMLString(&folder, QString::fromUtf8(versionOneDocument)));
    auto document = newDocument();
    KSDocumentInfoXML form(document);
    EXPECT_FALSE(arch.loadObjectFromXMLString(&form, {}));
    EXPECT_FALSE(arch.loadObjectFromXMLString(&form, u"not xml"_s));

    // Rows nested beyond the bound fail the whole text and leave the document as it was.
    EZElement main(u"MainItem"_s);
    EZElement *item = &main;
    // Counting from 0 up to and including the bound nests kMaxNestingDepth + 1 rows, one more than
    // the bound. Each pass hangs a ChildItems under the current item and steps down into its new
    // ChildItem.
    for (int level = 0; level <= FileInfoV1Arch::kMaxNestingDepth; ++level) {
        EZElement *children = item->addChild(EZElement::elementWithName(u"ChildItems"_s));
        item = children->addChild(EZElement::elementWithName(u"ChildItem"_s));
        item->addChild(EZElement::elementWithNameAndValue(u"Title"_s, u"deep"_s));
    }
    const EZDocument parsed = EZDocument::documentWithXMLString(
        u"<Document><ShowCheckboxes>YES</ShowCheckboxes>"_s + main.xml() + u"</Document>"_s);
    // The parser must accept this depth, otherwise the failure below would say nothing about the
    // loader's own bound.
    ASSERT_TRUE(parsed.rootElement());
    LogRecorder log;
    EXPECT_FALSE(arch.loadDocFromElement(*document, *parsed.rootElement()));
    EXPECT_EQ(document->context()->totalChildCount(), 1);
    // ShowCheckboxes stands before the main item in the text, so a loader that set flags while
    // still reading rows would have left this one on.
    EXPECT_FALSE(document->showCheckBox());
    EXPECT_FALSE(log.lines().isEmpty());
}

TEST(FileInfoV1ArchTest, BooleanTexts)
{
    struct Case { const char16_t *text; bool value; };
    // The numeric cases turn on what follows blanks, a sign and zeros: "  -007" leaves a 7 and is
    // true, "000" leaves nothing and is false. A single "t" is enough for true, while in "x1" the
    // leading x decides and the 1 is not reached.
    for (const Case &c : {Case{u"YES", true}, Case{u"true", true}, Case{u"1", true}, Case{u"  -007", true},
                          Case{u"t", true}, Case{u"NO", false}, Case{u"false", false}, Case{u"0", false},
                          Case{u"", false}, Case{u"000", false}, Case{u"x1", false}})
        EXPECT_EQ(FileInfoV1Arch::boolValue(QString::fromUtf16(c.text)), c.value) << QString::fromUtf16(c.text).toStdString();
}

// A row copied by the previous major version.
const char *const previousVersionRow = R"(<Item>
	<title>Shopping</title>
	<id>PREV-1</id>
	<Checked>1</Checked>
	<Expanded>(null)</Expanded>
	<childitems>
		<ChildItem><Title>(null)</Title><ID></ID><Checked>2</Checked><Expanded>YES</Expanded></ChildItem>
		<childItem><TITLE>Eggs</TITLE><Checked>(null)</Checked></childItem>
		<Other><Title>skipped</Title></Other>
	</childitems>
</Item>)";

// In this layout element names match in any letter case, and the numbers of "Checked" differ from
// the first format: 2 is checked, 1 is not.
TEST(FileInfoV1ArchTest, PreviousVersionRowReplacesChildren)
{
    const EZDocument parsed = EZDocument::documentWithXMLString(QString::fromUtf8(previousVersionRow));
    ASSERT_TRUE(parsed.rootElement());
    auto row = makeItem<DMDocumentInnerObject>(u"Old"_s);
    row->addChild(makeItem<DMDocumentInnerObject>(u"Replaced"_s));
    ASSERT_TRUE(row->loadSelfFromLN1(parsed.rootElement()));

    EXPECT_EQ(row->title(), u"Shopping"_s);
    EXPECT_EQ(row->ID(), u"PREV-1"_s);
    EXPECT_FALSE(row->isExpanded());
    // Both "ChildItem" and "childItem" become rows, "Other" does not, and the former child
    // "Replaced" is gone.
    ASSERT_EQ(row->totalChildCount(), 2);
    const auto first = rowAt(row, 0), second = rowAt(row, 1);
    EXPECT_EQ(first->title(), u""_s);
    EXPECT_EQ(first->completionState(), DMCompletionStateChecked);
    EXPECT_TRUE(first->isExpanded());
    EXPECT_EQ(second->title(), u"Eggs"_s);
    // A "(null)" state reads as unchecked, just as a "(null)" in "Expanded" reads as collapsed for
    // the outer row.
    EXPECT_EQ(second->completionState(), DMCompletionStateUnchecked);
    // "Checked" 1 means unchecked in that version; the row's own state now follows its children.
    EXPECT_EQ(row->completionState(), DMCompletionStateUnchecked);

    EXPECT_FALSE(row->loadSelfFromLN1(nullptr));
}

TEST(FileInfoV1ArchTest, RepeatedIDsLoseNoRow)
{
    // Old rows repeat IDs (hand-edited files, pasted rows): a sibling's ID, or one that an
    // ancestor bears. The IDs read only matter while the rows come together, so such a row takes
    // fresh ones instead of being refused by the tree.
    const QString rows = uR"(<ChildItems>
        <ChildItem><ID>X</ID><Title>a</Title></ChildItem>
        <ChildItem><ID>X</ID><Title>b</Title></ChildItem>
        <ChildItem><ID>P</ID><Title>c</Title><ChildItems><ChildItem><ID>P</ID><Title>d</Title></ChildItem></ChildItems></ChildItem>
    </ChildItems>)"_s;
    const EZDocument previous = EZDocument::documentWithXMLString(u"<Item><ID>P</ID>"_s + rows + u"</Item>"_s);
    auto pasted = makeItem<DMDocumentInnerObject>(u"Old"_s);
    ASSERT_TRUE(pasted->loadSelfFromLN1(previous.rootElement()));

    auto document = newDocument();
    // Gives the root the ID that row c bears, so c repeats an ancestor here as it does under the
    // pasted item, whose own ID is P. Row d repeats P once more, one level deeper.
    document->context()->setID(u"P"_s);
    const EZDocument first = EZDocument::documentWithXMLString(u"<Document><MainItem>"_s + rows + u"</MainItem></Document>"_s);
    ASSERT_TRUE(FileInfoV1Arch().loadDocFromElement(*document, *first.rootElement()));
    // The existing row plus a, b and c; d is counted under c, not here.
    EXPECT_EQ(document->context()->totalChildCount(), 4);   // after the row that was there

    for (const KSTreeItemPtr &root : {KSTreeItemPtr(pasted), KSTreeItemPtr(document->context())}) {
        QStringList titles;
        for (const KSTreeItemPtr &item : root->allElementsArrayWithRoot(false))
            titles << std::static_pointer_cast<DMDocumentInnerObject>(item)->title();
        // The pattern keeps only the one-letter titles, which drops "Existing" from the document's
        // list. Comparing whole lists checks the order of the rows as well as their presence.
        EXPECT_EQ(titles.filter(QRegularExpression(u"^[abcd]$"_s)), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
        // Looking up a row's ID from its parent must lead back to that very row. Had a and b both
        // kept X, the lookup could return just one of them and the other would fail here.
        for (const KSTreeItemPtr &item : root->allElementsArrayWithRoot(false))
            EXPECT_EQ(item->parent()->fastEnumerator().objectByID(item->ID()), item);
    }
}

} // namespace
