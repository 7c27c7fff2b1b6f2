// Copy, cut and paste on the (offscreen, in-process) clipboard: which rows are copied and what the
// pasteboard holds, where pasted rows and lines go, pasting into a title being edited, undo, and
// the refusal of anything on the pasteboard that is not rows this outline can hold.

#include "OutlineFixture.h"

#include "editing/outline/KSOutlineViewReorderHelperObject.h"
#include "editing/pasteboard/KSPasteboardWriter.h"
#include "editing/pasteboard/OutlineItemsPasteboardForm.h"
#include "editing/pasteboard/Pasteboard.h"
#include "model/TestTreeItems.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/xml/KSPropertyList.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace OutlineFixture;
using namespace Qt::StringLiterals;

namespace {

// Rows: A 0, B 1, C 2, D 3 (collapsed, E inside), F 4.
const QString kCopyPasteOutline = uR"(
    A
      B
      C .
    D -
      E
    F .
)"_s;

const QMimeData *pasteboard()
{
    // Ask for the data each time and do not keep the pointer: setting new contents replaces the
    // object behind it.
    return Pasteboard::generalPasteboard();
}

void setPasteboardRows(const QByteArray &rows, const QString &text = QString())
{
    // Each call starts from new, empty data, so rows or text from an earlier step cannot remain
    // beside what this one sets. The object is handed over below and not deleted here.
    auto *data = new QMimeData;
    // Null, as opposed to empty, means that the type is left out altogether. The model's answers
    // depend on whether the row type is present, even when it holds no rows.
    if (!rows.isNull())
        data->setData(Pasteboard::outlineItemsPboardType(), rows);
    if (!text.isNull())
        data->setText(text);
    Pasteboard::setGeneralPasteboard(data);
}

void setPasteboardText(const QString &text)
{
    // The null rows leave the row type off the pasteboard, so a paste has only the text to go by.
    setPasteboardRows(QByteArray(), text);
}

// The rows on the pasteboard as tree text, whatever their classes.
QString pasteboardTree()
{
    // The check accepts every class, so this shows what a copy really wrote and not what some
    // outline would agree to paste.
    const auto pasted = OutlineItemsPasteboardForm::itemsWithData(
        pasteboard()->data(Pasteboard::outlineItemsPboardType()),
        [](const KSTreeItemClassInfo &) { return true; });
    // Data that cannot be read as rows gives "none", which cannot be confused with the empty tree
    // text of a list without rows.
    if (!pasted)
        return u"none"_s;
    // The pasted rows have no common parent, and treeText prints the rows below an item, so a
    // temporary group holds them. The holder itself does not appear in the text.
    const KSTreeItemPtr holder = KSTreeItem::create();
    holder->setIsGroup(true);
    for (const KSTreeItemPtr &item : pasted->items)
        holder->addChild(item);
    return treeText(holder);
}

QStringList allIDs(const KSTreeItemPtr &root)
{
    QStringList ids;
    // allElementsArray starts with the root itself, so the ID of the given item is in the list
    // too.
    for (const KSTreeItemPtr &item : root->allElementsArray())
        ids << item->ID();
    return ids;
}

template<typename Model>
QString selectedTitles(const TestOutline<Model> &t)
{
    return titles(t.model.selectedItemsArray());
}

// An empty new row after the focused one, selected and focused, as the user has it just after
// adding a row and before typing.
template<typename Model>
KSTreeItemPtr addEmptyRow(TestOutline<Model> &t, const QString &after)
{
    t.select({after});
    const KSTreeItemPtr row = t.model.addItemInsideSelected(false);
    // The row counts as empty only when its title is empty, so whatever title the model gave it is
    // cleared.
    static_cast<KSTreeItemWithTitle &>(*row).setTitle(QString());
    // The view's selection and focus are separate fields and the fixture's view does not follow
    // the add here, so both are set, using the row number the model has after the add.
    t.view.selectedRows = {t.model.indexOfItem(row)};
    t.view.currentRow = t.view.selectedRows.first();
    // Adding the row must not count as an undo step: callers check canUndo or expect exactly one
    // step for the paste that follows.
    t.model.undoManager()->removeAllActions();
    return row;
}

// A model that describes its copied rows as text, as the editor does.
class DescribingModel : public KSOutlineViewModel
{
public:
    // The text has one of each thing RTF must write differently: a tab, braces, a backslash, a
    // letter outside ASCII, a character that takes two UTF-16 units, and a line break.
    QString selectedElementsDescription() const override { return u"Tab\tand {braces}\\ é 😀\nline"_s; }
};

// A model of the editor's rows: a row never typed into has an empty title, and a new row always
// goes right after the current one.
class RowsModel : public KSOutlineViewModel
{
public:
    const KSTreeItemClassInfo &itemClass() const override { return DMDocumentInnerObject::staticClassInfo(); }
    const KSTreeItemClassInfo &folderClass() const override { return DMDocumentInnerObject::staticClassInfo(); }

protected:
    // With false, a row added while a group such as B is current goes after the group and not into
    // it.
    bool _shouldAddItemIntoTheGroup() const override { return false; }
};

// The editor's rows, with a paste guard that answers later, as the editor's does when it asks the
// user.
class AskingModel : public RowsModel
{
public:
    std::function<void(bool)> pendingAnswer;

protected:
    void _tryToPasteItemsArray(const KSTreeItemList &, const std::function<void(bool)> &block) override
    {
        // The block is kept and not called, so the paste stays undecided after pasteIntoTitle
        // returns, until the test calls it with yes or no.
        pendingAnswer = block;
    }
};

} // namespace

TEST(KSOutlineViewModelCopyPasteTest, CopyWritesTheChosenRowsAsRowsAndText)
{
    TestOutline<DescribingModel> t(kCopyPasteOutline);
    EXPECT_TRUE(t.model.canCopy());
    EXPECT_TRUE(t.model.canCut());
    // A parent and its child: the parent once, with the child inside; the tree is not changed.
    t.select({"A", "C", "D"});
    t.model.copySelectedItems();
    // C is selected along with its parent A, yet it appears only inside A. D keeps its collapsed
    // state and brings E, although E has no row on screen.
    EXPECT_EQ(pasteboardTree(), "A\n  B\n  C .\nD -\n  E\n");
    EXPECT_EQ(t.tree(), normalized(kCopyPasteOutline));
    EXPECT_FALSE(t.model.canUndo());
    // The copies carry IDs that do not occur in the source tree, neither at their top nor further
    // inside, so pasting them back cannot give two rows the same ID.
    const KSTreeItemList copies = t.model.itemsArrayForCopy();
    for (const KSTreeItemPtr &copy : copies) {
        for (const QString &id : allIDs(copy))
            EXPECT_FALSE(t.root()->itemByID(id)) << qPrintable(id);
    }

    EXPECT_EQ(pasteboard()->text(), u"Tab\tand {braces}\\ é 😀\nline"_s);
    // RTF writes a UTF-16 unit as a signed 16-bit number followed by a substitute character, here
    // "?". The emoji is the pair 0xD83D 0xDE00: 55357 - 65536 = -10179 and 56832 - 65536 = -8704.
    // The letter é is simply 233, and the line break becomes \par.
    EXPECT_EQ(pasteboard()->data(u"text/rtf"_s),
              QByteArray("{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}\\f0\\fs24 "
                         "Tab\\tab and \\{braces\\}\\\\ \\u233? \\u-10179?\\u-8704?\\par\nline}"));

    // Nothing selected: the focused row; nothing focused either: every top-level row.
    t.view.selectedRows.clear();
    t.view.currentRow = t.model.indexOfItem(t.item("B"));
    t.model.copySelectedItems();
    EXPECT_EQ(pasteboardTree(), "B\n");
    t.view.currentRow = KSNotFound;
    t.model.copySelectedItems();
    EXPECT_EQ(pasteboardTree(), "A\n  B\n  C .\nD -\n  E\nF .\n");
    // Only the top-level rows are listed, since each one brings its children along.
    EXPECT_EQ(titles(t.model.allItemsArrayForCopy()), "A D F");

    TestOutline empty;
    EXPECT_FALSE(empty.model.canCopy());
    EXPECT_FALSE(empty.model.canCut());
}

TEST(KSOutlineViewModelCopyPasteTest, CopyKeepsTheDisplayFilterAndCutKeepsWholeSubtrees)
{
    const QString outline = u"A\n  B\n    Hidden .\n  C .\n  Gone\n    Under .\nD ."_s;
    TestOutline<FilteredOutlineModel> t(outline);
    t.model.rejected = {u"Hidden"_s, u"Gone"_s};
    // The rejected titles take effect on the rows only with a reload.
    t.model.dataUpdated();
    t.select({"A"});
    t.model.copySelectedItems();
    // Under is not rejected itself, but it is left out together with its rejected parent Gone.
    EXPECT_EQ(pasteboardTree(), "A\n  B\n  C .\n");

    // A cut deletes A with every row inside it, so it copies every one of them: pasted back, no
    // row is lost.
    t.model.cutSelectedItems();
    EXPECT_EQ(t.tree(), "D .\n");
    EXPECT_EQ(pasteboardTree(), "A\n  B\n    Hidden .\n  C .\n  Gone\n    Under .\n");
    t.select({"D"});
    t.model.paste();
    // D is no group, so A comes back after it. The expected text is therefore the whole original
    // outline with its "D ." line moved to the front.
    EXPECT_EQ(t.tree(), "D .\n" + normalized(outline).remove(u"D .\n"_s));
}

TEST(KSOutlineViewModelCopyPasteTest, CutWithNothingCurrentTakesExactlyTheShownTopLevelRows)
{
    TestOutline t(u"Alpha\n  x .\nBeta .\nAlso .\n"_s);
    // "al" matches Alpha and Also but not Beta. The child x does not match either, yet it is cut
    // because it is inside Alpha.
    t.model.setFilteredString(u"al"_s);
    t.view.selectedRows.clear();
    t.view.currentRow = KSNotFound;
    t.model.cutSelectedItems();
    EXPECT_EQ(pasteboardTree(), "Alpha\n  x .\nAlso .\n");
    // Beta was hidden by the search, marked "~", so it is neither copied nor deleted. Taking it
    // would remove a row the user could not see.
    EXPECT_EQ(t.tree(), "Beta . ~\n");
}

TEST(KSOutlineViewModelCopyPasteTest, PastedRowsGoRightAfterTheTargetWithFreshIDsEachTime)
{
    TestOutline t(kCopyPasteOutline);
    // The rows come from different levels: B is a child of A, and D is at the top.
    t.select({"B", "D"});
    t.model.copySelectedItems();

    t.select({"C"});
    t.model.paste();
    EXPECT_EQ(t.tree(), "A\n  B\n  C .\n  B\n  D -\n    E\nD -\n  E\nF .\n");
    // After a paste the pasted top rows are selected, without the E inside D.
    EXPECT_EQ(selectedTitles(t), "B D");
    t.model.paste();
    const QStringList ids = allIDs(t.root());
    // A set drops duplicates, so equal sizes prove that the originals and both pastes share no ID.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());

    // Into an empty outline, as its first rows.
    TestOutline empty;
    // The pasteboard still holds B and D, so this is a third paste of the same data, now with no
    // row to go after.
    EXPECT_TRUE(empty.model.canPaste());
    empty.model.paste();
    EXPECT_EQ(empty.tree(), "B\nD -\n  E\n");
    EXPECT_EQ(selectedTitles(empty), "B D");
}

TEST(KSOutlineViewModelCopyPasteTest, RowsPastedIntoATitleReplaceAnEmptyRowOnly)
{
    TestOutline<RowsModel> t(kCopyPasteOutline);
    t.select({"F"});
    t.model.copySelectedItems();
    // Rows on the pasteboard are not for the title editor to insert, and editing has to end
    // because the row being edited may be replaced.
    EXPECT_FALSE(t.model.shouldPasteLikeString());
    EXPECT_TRUE(t.model.shouldBreakEditingAfterPaste());

    addEmptyRow(t, "B");
    // The empty row behind B gives way to F, so no blank row is left between B and C.
    t.model.pasteIntoTitle();
    EXPECT_EQ(t.tree(), "A\n  B\n  F .\n  C .\nD -\n  E\nF .\n");

    t.select({"C"});
    // C has a title, so it stays and the pasted F follows it.
    t.model.pasteIntoTitle();
    EXPECT_EQ(t.tree(), "A\n  B\n  F .\n  C .\n  F .\nD -\n  E\nF .\n");
}

TEST(KSOutlineViewModelCopyPasteTest, TextBecomesRowsInItsOrder)
{
    struct Case
    {
        const char *name;
        QString text;
        QString focused; // empty: nothing selected or focused
        QString tree;
        QString selected;
    };
    // The lines follow a plain row such as C as its siblings, while a group such as A takes them
    // after its last child. CR LF must give two rows, not three with an empty one between, and "
    // solo  " loses its outer blanks.
    const Case cases[] = {
        {"two lines after a row, the empty line skipped", u"a\n\nb"_s, u"F"_s, u"A\n  B\n  C .\nD -\n  E\nF .\na .\nb .\n"_s,
         u"a b"_s},
        {"CR LF is one break", u"a\r\nb"_s, u"C"_s, u"A\n  B\n  C .\n  a .\n  b .\nD -\n  E\nF .\n"_s, u"a b"_s},
        {"paragraph separators", u"a\u2029b"_s, u"C"_s, u"A\n  B\n  C .\n  a .\n  b .\nD -\n  E\nF .\n"_s,
         u"a b"_s},
        {"into a group, in order", u"a\nb\nc"_s, u"A"_s,
         u"A\n  B\n  C .\n  a .\n  b .\n  c .\nD -\n  E\nF .\n"_s, u"a b c"_s},
        {"nothing current: at the end, in order", u"a\rb"_s, QString(),
         u"A\n  B\n  C .\nD -\n  E\nF .\na .\nb .\n"_s, u"a b"_s},
        {"one line", u"  solo  "_s, u"F"_s, u"A\n  B\n  C .\nD -\n  E\nF .\nsolo .\n"_s, u"solo"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestOutline t(kCopyPasteOutline);
        if (!c.focused.isEmpty())
            t.select({c.focused});
        setPasteboardText(c.text);
        t.model.paste();
        EXPECT_EQ(t.tree(), c.tree);
        // The selection lists the new rows from top to bottom, which shows that they were not
        // added in reverse.
        EXPECT_EQ(selectedTitles(t), c.selected);
    }
}

TEST(KSOutlineViewModelCopyPasteTest, LinesPastedIntoAnEmptyRowStartInIt)
{
    TestOutline<RowsModel> t(kCopyPasteOutline);
    const KSTreeItemPtr empty = addEmptyRow(t, "C");
    // Of the four lines the third is empty and skipped: x goes into the empty row, and y and z
    // become new rows after it.
    setPasteboardText(u"x\ny\n\nz"_s);
    EXPECT_FALSE(t.model.shouldPasteLikeString());
    t.model.pasteIntoTitle();
    EXPECT_EQ(t.tree(), "A\n  B\n  C .\n  x .\n  y .\n  z .\nD -\n  E\nF .\n");
    EXPECT_EQ(selectedTitles(t), "x y z");
    // The first selected row is the very same item as before, so it was filled and not replaced.
    // Pasted rows, in contrast, take the empty row's place.
    EXPECT_EQ(t.model.selectedItemsArray().value(0), empty);
}

TEST(KSOutlineViewModelCopyPasteTest, ASingleLineInATitleIsLeftToTheTitle)
{
    TestOutline<RowsModel> t(kCopyPasteOutline);
    addEmptyRow(t, "F");
    const QString tree = t.tree();
    setPasteboardText(u"just text"_s);
    // True leaves the insertion to the title's own editor, so pasteIntoTitle must not touch the
    // tree or the undo stack, or the text would arrive twice.
    EXPECT_TRUE(t.model.shouldPasteLikeString());
    t.model.pasteIntoTitle();
    EXPECT_EQ(t.tree(), tree);
    EXPECT_FALSE(t.model.canUndo());

    // The delegate hears of the row a single-line paste adds.
    t.view.lines.clear();
    // Outside a title the same single line does become a row, which is then the selected one, so
    // its ID can be read from the selection.
    t.model.paste();
    EXPECT_TRUE(t.view.lines.contains(u"didAddItem %1"_s.arg(t.model.selectedItemsArray().value(0)->ID())));
}

TEST(KSOutlineViewModelCopyPasteTest, WhatCanBePastedAndHowItPastes)
{
    struct Case
    {
        const char *name;
        QByteArray rows;
        QString text;
        // The three answers are independent: containsRows looks for the row type on the
        // pasteboard, while the other two depend on whether it yields rows. An empty list
        // therefore "contains rows" but is pasted from its text.
        bool canPaste, likeString, containsRows;
    };
    TestOutline source(kCopyPasteOutline);
    source.select({"B"});
    // Real rows come from a separate outline, so making them does not change the one under test.
    const QByteArray rows = OutlineItemsPasteboardForm::dataWithItems(source.model.itemsArrayForCopy());
    // A valid property list with no rows in it: the type is there, but there is nothing to insert.
    const QByteArray noRows = KSPropertyList::dataWithPropertyList(QVariantList());
    const Case cases[] = {
        {"an empty pasteboard", QByteArray(), QString(), false, true, false},
        {"an empty text", QByteArray(), u""_s, false, true, false},
        {"one line", QByteArray(), u"x"_s, true, true, false},
        {"two lines", QByteArray(), u"x\ny"_s, true, false, false},
        {"rows", rows, QString(), true, false, true},
        {"an empty list of rows with one line", noRows, u"x"_s, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestOutline t(kCopyPasteOutline);
        setPasteboardRows(c.rows, c.text);
        EXPECT_EQ(t.model.canPaste(), c.canPaste);
        EXPECT_EQ(t.model.shouldPasteLikeString(), c.likeString);
        EXPECT_EQ(t.model.bufferContainTreeItem(), c.containsRows);
    }

    // Nothing to paste changes nothing.
    TestOutline t(kCopyPasteOutline);
    setPasteboardRows(QByteArray(), QString());
    LogRecorder log;
    t.model.paste();
    EXPECT_EQ(t.tree(), normalized(kCopyPasteOutline));
    EXPECT_TRUE(log.lines().contains(u"WARNING::Nothing to paste"_s));

    // A text handed over is split itself, whatever the pasteboard holds.
    setPasteboardText(u"p\nq\nr"_s);
    t.select({"F"});
    // The pasteboard holds p, q and r at this point; none of them may appear, since the text
    // handed over is the only source.
    t.model.pasteStringNeedDeleteCurrentIfItIsEmpty(u"one\ntwo"_s, false);
    EXPECT_EQ(titles(t.root()->childItems()), "A D F one two");
}

TEST(KSOutlineViewModelCopyPasteTest, ARefusedPasteChangesNothingAndALaterYesPastesInPlace)
{
    TestOutline<AskingModel> t(kCopyPasteOutline);
    t.select({"F"});
    t.model.copySelectedItems();
    // The empty row is added after the copy, so the pasteboard holds only F and the tree has a row
    // for the paste to replace.
    const KSTreeItemPtr empty = addEmptyRow(t, "B");
    const QString tree = t.tree();

    t.model.pasteIntoTitle();
    ASSERT_TRUE(t.model.pendingAnswer);
    // The exchange clears the stored answer before calling it, so the check after the next paste
    // can pass only if the model has asked again.
    std::exchange(t.model.pendingAnswer, nullptr)(false);
    EXPECT_EQ(t.tree(), tree);
    EXPECT_FALSE(t.model.canUndo());

    t.model.pasteIntoTitle();
    ASSERT_TRUE(t.model.pendingAnswer);
    // The rows go in during this call, long after pasteIntoTitle returned, and still land in the
    // empty row's place behind B.
    std::exchange(t.model.pendingAnswer, nullptr)(true);
    EXPECT_EQ(t.tree(), "A\n  B\n  F .\n  C .\nD -\n  E\nF .\n");
    // Without a parent the replaced row is out of the tree; only this pointer still holds it.
    EXPECT_FALSE(empty->parent());
}

TEST(KSOutlineViewModelCopyPasteTest, TheOlderOneRowFormGoesWhereANewRowWould)
{
    TestOutline source(kCopyPasteOutline);
    // This form is the dictionary of one row by itself, not a list of rows.
    setPasteboardRows(KSTreeItemDictionaryForm::toData(*source.item("D")));
    TestOutline t(kCopyPasteOutline);
    t.select({"F"});
    t.model.paste();
    EXPECT_EQ(t.tree(), normalized(kCopyPasteOutline) + u"D -\n  E\n"_s);
    EXPECT_EQ(selectedTitles(t), "D");
    // The target already has a row with the ID "D", so the pasted one must have been given
    // another.
    EXPECT_NE(t.model.selectedItemsArray().value(0)->ID(), u"D"_s);
}

TEST(KSOutlineViewModelCopyPasteTest, EachPasteAndCutIsOneUndoStep)
{
    // The source uses RowsModel like the outlines pasted into, because an outline takes only rows
    // of a class it can hold.
    const auto rowsOf = [](const QStringList &ids) {
        TestOutline<RowsModel> source(kCopyPasteOutline);
        source.select(ids);
        return OutlineItemsPasteboardForm::dataWithItems(source.model.itemsArrayForCopy());
    };
    {
        SCOPED_TRACE("rows replacing an empty row");
        TestOutline<RowsModel> t(kCopyPasteOutline);
        // The ID is enough to check the undo: the replaced row has to come back under the same ID
        // and be selected again.
        const QString empty = addEmptyRow(t, "B")->ID();
        setPasteboardRows(rowsOf({"B", "D"}));
        expectOneUndoStep(t, [&] { t.model.pasteIntoTitle(); }, {empty});
    }
    {
        SCOPED_TRACE("lines into an empty row");
        TestOutline<RowsModel> t(kCopyPasteOutline);
        const QString empty = addEmptyRow(t, "B")->ID();
        // Here the empty row is filled and a second one added, so the single undo must both clear
        // its title and remove the new row.
        setPasteboardText(u"x\ny"_s);
        expectOneUndoStep(t, [&] { t.model.pasteIntoTitle(); }, {empty});
    }
    {
        SCOPED_TRACE("one line");
        TestOutline t(kCopyPasteOutline);
        t.select({"C"});
        setPasteboardText(u"x"_s);
        expectOneUndoStep(t, [&] { t.model.paste(); }, {"C"});
    }
    {
        SCOPED_TRACE("cut");
        TestOutline t(kCopyPasteOutline);
        t.select({"A", "F"});
        expectOneUndoStep(t, [&] { t.model.cutSelectedItems(); }, {"A", "F"});
    }
}

TEST(KSOutlineViewModelCopyPasteTest, AnythingButRowsOfThisOutlineIsRefused)
{
    // Builds the dictionary of a row that is well formed in every respect, so that the class name
    // or the children passed in are the only reason to refuse it.
    const auto rowForm = [](const QString &className, const QVariantList &children = {}) {
        return QVariantMap{{u"id"_s, u"R"_s},
                           {u"className"_s, className},
                           {u"title"_s, u"Evil"_s},
                           {u"children"_s, children}};
    };
    const auto plist = [](const QVariant &value) { return KSPropertyList::dataWithPropertyList(value); };
    const QByteArray row = plist(rowForm(u"KSTreeItemWithTitle_EventsNotifier"_s));
    // A document is a genuine item of the program, unlike the made-up class names, but it has no
    // place among the rows of this outline.
    auto document = KSTreeItem::create<DMDocument>();
    document->setTitle(u"Doc"_s);
    QByteArray deep;
    // 600 arrays are opened and none is closed.
    for (int level = 0; level < 600; ++level)
        deep += "<array>";
    struct Case
    {
        const char *name;
        QByteArray data;
    };
    // Each entry breaks one thing: the class of a row or of its child, the type of a value, a
    // needed ID, or the data itself. The truncated list loses its last 40 bytes, and the oversized
    // one is a single byte over the limit.
    const Case cases[] = {
        {"a foreign class name", plist(QVariantList{plist(rowForm(u"NSURL"_s))})},
        {"a path as a class name", plist(QVariantList{plist(rowForm(u"../KSTreeItem"_s))})},
        {"a document pasted into rows", plist(QVariantList{KSTreeItemDictionaryForm::toData(*document)})},
        {"a row holding a foreign child",
         plist(QVariantList{plist(rowForm(u"KSTreeItemWithTitle_EventsNotifier"_s, {rowForm(u"DMFolder"_s)}))})},
        {"an array of numbers", plist(QVariantList{1, 2})},
        {"a text", plist(u"rows"_s)},
        {"a dictionary without an ID", plist(QVariantMap{{u"children"_s, QVariantList()}})},
        {"children that are a text", plist(QVariantList{plist(QVariantMap{{u"id"_s, u"R"_s},
                                                                           {u"className"_s, u"KSTreeItem"_s},
                                                                           {u"children"_s, u"x"_s}})})},
        {"truncated", plist(QVariantList{row}).chopped(40)},
        {"not a property list", QByteArray("\x89PNG\r\n\x1a\n", 8)},
        {"nested too deeply", "<?xml version=\"1.0\"?><plist version=\"1.0\">" + deep},
        {"oversized", QByteArray(KSPropertyList::kMaximumSize + 1, ' ')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestOutline t(kCopyPasteOutline);
        t.select({"B"});
        setPasteboardRows(c.data);
        LogRecorder log;
        // Refused rows count as no rows at all, so the model leaves the paste to the title, as it
        // does with an empty pasteboard.
        EXPECT_TRUE(t.model.shouldPasteLikeString());
        t.model.paste();
        t.model.pasteIntoTitle();
        EXPECT_EQ(t.tree(), normalized(kCopyPasteOutline));
        EXPECT_FALSE(t.model.canUndo());
        // A refusal must leave a trace: a paste that did nothing and logged nothing could not be
        // told from one that was never tried.
        EXPECT_TRUE(log.lines().filter(QRegularExpression(u"^WARNING::(Refused|Skipped)"_s)).size() > 0)
            << qPrintable(log.lines().join(u'\n'));
    }

    // Refused rows leave the text to be pasted; a good row beside a refused one is pasted alone.
    TestOutline t(kCopyPasteOutline);
    t.select({"F"});
    // The only row has a foreign class, so the paste falls back to the text and adds "Plain" after
    // F.
    setPasteboardRows(plist(QVariantList{plist(rowForm(u"NSURL"_s))}), u"Plain"_s);
    t.model.paste();
    // The first entry is good, the second has a foreign class, and the number is no row at all, so
    // one row is pasted and two entries are skipped.
    setPasteboardRows(plist(QVariantList{row, plist(rowForm(u"NSURL"_s)), QVariant(7)}));
    // The first paste moved the selection to Plain. Selecting F again puts the next row directly
    // after F, which is why "Evil" is in front of "Plain" below.
    t.select({"F"});
    t.model.paste();
    EXPECT_EQ(t.tree(), normalized(kCopyPasteOutline) + u"Evil .\nPlain .\n"_s);
}

// The seeds of the pasteboard's fuzz target, pasted as rows and as text, and dropped as dragged
// IDs, on the fuzz target's outline: none may crash, only the good ones change the outline, and
// undoing each brings it back exactly.
TEST(KSOutlineViewModelCopyPasteTest, FuzzCorpusReplaysCleanly)
{
    const QDir corpus(QStringLiteral(LINTAVO_TEST_DATA_DIR "/../../fuzz/corpus/pasteboard"));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    // With a wrong path the list would be empty and the loop would pass without testing anything.
    ASSERT_FALSE(names.isEmpty()) << qPrintable(corpus.path());
    for (const QString &name : names) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The expected result is in the file name: "ok-" marks a seed that must be accepted, and
        // "dragged" one that holds IDs for a drop and not rows.
        const bool goodRows = name.startsWith(u"ok-"_s) && !name.contains(u"dragged"_s);
        for (const std::string_view way : {"rows", "text", "dragged IDs"}) {
            SCOPED_TRACE(qPrintable(name + u" as "_s + QString::fromLatin1(way.data(), qsizetype(way.size()))));
            TestOutline t(u"A\n  B\nC"_s);
            t.select({"B"});
            // The whole tree as a dictionary is compared and not just its visible text, so a
            // change to any stored value shows.
            const QVariantMap before = dictionaryOf(t.root());
            {
                // The scope joins the two pastes below into one user command, so the single undo
                // at the end has to take back both. It must close before that undo, hence the
                // inner block.
                KSUndoManager::UserCommandScope command;
                if (way == "rows") {
                    setPasteboardRows(bytes);
                    t.model.pasteIntoTitle();
                    t.model.paste();
                } else if (way == "text") {
                    // fromUtf8 puts a replacement character where the bytes are not valid UTF-8,
                    // so any seed can be pasted as text.
                    setPasteboardText(QString::fromUtf8(bytes));
                    t.model.pasteIntoTitle();
                    t.model.paste();
                } else {
                    auto *data = new QMimeData;
                    data->setData(Pasteboard::localReorderPboardType(), bytes);
                    Pasteboard::setGeneralPasteboard(data);
                    if (const auto ids = KSPasteboardWriter::propertyListFromMimeData(pasteboard())) {
                        // The IDs read are dropped into A at index 1, the place after its only
                        // child B.
                        KSOutlineViewReorderHelperObject drop{*ids, u"A"_s, 1};
                        // A drop is carried out only if the model agrees to it first; unknown or
                        // unsuitable IDs end here with the tree as it was.
                        if (t.model.canReorder(drop))
                            t.model.reorderUsingHelperObject(drop);
                    }
                }
            }
            // Any text makes rows; what rows and drags refuse must change nothing.
            const bool changed = dictionaryOf(t.root()) != before;
            if (way != "text") {
                // For rows, the good seeds must change the tree and the others must not. For drags
                // only one seed names rows that can really move.
                EXPECT_EQ(changed, way == "rows" ? goodRows : name == u"ok-dragged-ids.plist"_s);
            }
            // A refused seed leaves nothing to undo, and the comparison below then checks that the
            // tree was not touched at all.
            if (t.model.canUndo())
                t.model.undo();
            EXPECT_EQ(dictionaryOf(t.root()), before);
        }
    }
}
