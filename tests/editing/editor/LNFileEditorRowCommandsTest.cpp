// The editor's row commands: check and uncheck, text style and colour (rows, current row,
// document defaults), exact undo of the commands that cascade, the style of new rows, extract to
// a new outline, the question before pasting rows the filter would hide, and rows copied by the
// previous major version.

#include "EditorFixture.h"

#include "editing/pasteboard/OutlineItemsPasteboardForm.h"
#include "editing/pasteboard/Pasteboard.h"
#include "platform/KSUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <gtest/gtest.h>

using namespace OutlineFixture;
using namespace Qt::StringLiterals;

namespace {

// Goes by completionState(), the state a row reads as, so a parent is listed when its children
// make it read checked. Compare the stored state separately where the two can differ.
QStringList checkedIDs(const EditorOutline &t)
{
    QStringList ids;
    for (const KSTreeItemPtr &item : t.root()->allElementsArrayWithRoot(false)) {
        if (std::static_pointer_cast<DMDocumentInnerObject>(item)->completionState() == DMCompletionStateChecked)
            ids << item->ID();
    }
    return ids;
}

// Writes both values straight to the row inside a loading bracket, not through a view model
// command. Each call replaces the row's style and colour together, so passing 0 and 0 puts a row
// back to plain.
void style(const EditorOutline &t, const QString &id, LNFontStyleMask bits, qint64 color)
{
    t.root()->beginLoading();
    t.row(id)->setFontStyle(bits);
    t.row(id)->setColor(color);
    t.root()->endLoading();
}

// An empty type leaves out the typed data and a null text leaves out the text, so a test can offer
// either form alone or both. The text check is isNull, not isEmpty: an empty but non-null string
// would still be put on the pasteboard as text. The QMimeData is handed over and not deleted here.
void setPasteboard(const QString &type, const QByteArray &data, const QString &text = QString())
{
    auto *mime = new QMimeData;
    if (!type.isEmpty())
        mime->setData(type, data);
    if (!text.isNull())
        mime->setText(text);
    Pasteboard::setGeneralPasteboard(mime);
}

// Builds the rows under a temporary root and then detaches them. The list has to be taken before
// deleteAllChildren, because it holds the shared pointers that keep the rows and their children
// alive once the root has let go of them.
KSTreeItemList copiedRows(const QString &outline)
{
    auto root = DMDocumentInnerObject::rootInnerObject();
    buildOutline(root, outline, DMDocumentInnerObject::staticClassInfo());
    const KSTreeItemList top = root->childItems();
    root->deleteAllChildren();
    return top;
}

} // namespace

TEST(LNFileEditorRowCommandsTest, CheckingTheSelectedRows)
{
    EditorOutline t(u"A\nB\nC\nP\n  Q"_s);
    t.check({u"A"_s, u"B"_s});
    // Two of the three rows are checked and C is not. One unchecked row is enough for the toggle
    // to check, so the first call checks C as well, and only the second, with all three checked,
    // unchecks them.
    t.select({u"A"_s, u"B"_s, u"C"_s});
    EXPECT_TRUE(t.model.canCheckSelected());
    t.model.checkUncheckSelectedItems();
    EXPECT_EQ(checkedIDs(t), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    EXPECT_FALSE(t.model.canCheckSelected());
    t.model.checkUncheckSelectedItems();
    EXPECT_EQ(checkedIDs(t), QStringList());

    // A parent and its only child: only the parent counts, and both are set.
    t.select({u"P"_s, u"Q"_s});
    // Drops what the earlier commands and selections logged, so that the list taken below holds
    // this command's report and nothing else.
    t.view.lines.clear();
    t.model.checkUncheckSelectedItems();
    EXPECT_EQ(checkedIDs(t), (QStringList{u"P"_s, u"Q"_s}));
    // One report with no row tells the view, which reloads or refreshes the check boxes.
    EXPECT_EQ(t.view.take(), (QStringList{u"property did nil.completionState 0 -> 0"_s}));

    // Nothing selected: no row changes, and the view still hears once.
    t.select({});
    t.model.checkUncheckSelectedItems();
    EXPECT_EQ(checkedIDs(t), (QStringList{u"P"_s, u"Q"_s}));
    EXPECT_EQ(t.view.take(), (QStringList{u"property did nil.completionState 0 -> 0"_s}));
}

TEST(LNFileEditorRowCommandsTest, AParentFollowsItsChildren)
{
    EditorOutline t(u"P\n  A\n  B"_s);
    t.check({u"A"_s});
    // One checked child of two is not enough: P reads unchecked until B is checked too, and then
    // reads checked without being toggled itself.
    EXPECT_EQ(t.row(u"P"_s)->completionState(), DMCompletionStateUnchecked);
    t.model.checkUncheckItemWithId(u"B"_s);
    EXPECT_EQ(checkedIDs(t), (QStringList{u"P"_s, u"A"_s, u"B"_s}));
    // No row has this ID. Nothing is asserted afterwards; the call only has to return.
    t.model.checkUncheckItemWithId(u"nobody"_s);
}

TEST(LNFileEditorRowCommandsTest, CanCheckOrUncheckAll)
{
    EditorOutline t(u"A\nB"_s);
    EXPECT_TRUE(t.model.canCheckAll());
    EXPECT_FALSE(t.model.canUncheckAll());
    t.model.checkAll();
    EXPECT_EQ(checkedIDs(t), (QStringList{u"A"_s, u"B"_s}));
    EXPECT_FALSE(t.model.canCheckAll());
    EXPECT_TRUE(t.model.canUncheckAll());
    // Without a tree both questions answer false, although they are opposites while the outline
    // has rows in one uniform state.
    t.model.setTreeItem(nullptr);
    EXPECT_FALSE(t.model.canCheckAll());
    EXPECT_FALSE(t.model.canUncheckAll());
}

// Every command undoes to the exact rows (stored check states, styles and colours included) and
// redoes to them, also where its changes cascade inside loading brackets or into collapsed rows.
TEST(LNFileEditorRowCommandsTest, CommandsUndoExactly)
{
    // Two spaces of indent make a row a child of the row above, and a trailing " -" marks a
    // collapsed row. B and Q are collapsed, so G, H and R are the rows a command has to reach
    // without their being shown.
    const QString outline = u"P\n  A\n  B -\n    G\n    H\nQ -\n  R"_s;
    // The command is a function taking the model because each case runs it on an outline of its
    // own. A currentRow of KSNotFound leaves the view's current row as the fixture set it.
    struct Case
    {
        const char *name;
        QStringList selected;
        qsizetype currentRow;
        std::function<void(LNFileEditorOutlineViewModel &)> command;
    };
    const QList<Case> cases{
        {"check the selection over mixed children", {u"P"_s}, KSNotFound,
         [](LNFileEditorOutlineViewModel &m) { m.checkUncheckSelectedItems(); }},
        {"check collapsed rows", {u"B"_s, u"Q"_s}, KSNotFound,
         [](LNFileEditorOutlineViewModel &m) { m.checkUncheckSelectedItems(); }},
        {"toggle one row with mixed children", {}, KSNotFound,
         [](LNFileEditorOutlineViewModel &m) { m.checkUncheckItemWithId(u"B"_s); }},
        {"check all with collapsed rows", {}, KSNotFound, [](LNFileEditorOutlineViewModel &m) { m.checkAll(); }},
        {"uncheck all", {}, KSNotFound, [](LNFileEditorOutlineViewModel &m) { m.uncheckAll(); }},
        {"clear style over children and grandchildren", {u"P"_s}, KSNotFound,
         [](LNFileEditorOutlineViewModel &m) { m.clearFontStyle(); }},
        {"clear style by adding the clear bit", {u"B"_s}, KSNotFound,
         [](LNFileEditorOutlineViewModel &m) { m.enableFontStyleForSelectedItems(LNFontStyleClear); }},
        {"colour on the selection", {u"A"_s, u"Q"_s}, KSNotFound,
         [](LNFileEditorOutlineViewModel &m) { m.setSelectionFontColor(5); }},
        {"style on the selection", {u"P"_s, u"A"_s}, KSNotFound,
         [](LNFileEditorOutlineViewModel &m) { m.enableFontStyleForSelectedItems(LNFontStyleItalic); }},
        {"style off on the current row", {}, 0,
         [](LNFileEditorOutlineViewModel &m) { m.disableFontStyleForSelectedItems(LNFontStyleBold); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorOutline t(outline);
        // Mixed check states; B stores checked but reads unchecked, as H is.
        t.check({u"A"_s, u"G"_s, u"B"_s});
        // P, B and G get different styles and colours while the other rows stay plain, so an undo
        // that gave a row another row's values, or plain ones, would not match.
        style(t, u"P"_s, LNFontStyleBold | LNFontStyleUnderline, 2);
        style(t, u"B"_s, LNFontStyleItalic, 3);
        style(t, u"G"_s, LNFontStyleStrikethrough, 4);
        t.select(c.selected);
        // Only the last case sets this. Row 0 is P, which is bold and underlined, so turning bold
        // off with nothing selected is a real change that leaves the underline.
        if (c.currentRow != KSNotFound)
            t.view.currentRow = c.currentRow;
        // Reads the stored state, since the visible one would hide a bad undo: B reads unchecked
        // while H is unchecked, whatever B itself stores.
        const auto stored = [&t] { return t.row(u"B"_s)->storedCompletionState(); };
        const DMCompletionState storedBefore = stored();
        expectExactUndo(t, [&] { c.command(t.model); });
        // Clears the flag first, so that finding it set below can only come from the undo. The
        // command must still be in effect at this point, or there would be nothing for that undo
        // to take back.
        t.document->setModified(false);
        t.model.undo();
        EXPECT_EQ(stored(), storedBefore);
        EXPECT_TRUE(t.document->modified()) << "the next save keeps the undone values";
    }
}

// The reach differs by level. The selected row loses style and colour, its direct child loses the
// style but keeps its colour 3, and the grandchild keeps its underline.
TEST(LNFileEditorRowCommandsTest, ClearingReachesDirectChildrenOnly)
{
    EditorOutline t(u"P\n  A\n    G"_s);
    style(t, u"P"_s, LNFontStyleBold, 2);
    style(t, u"A"_s, LNFontStyleItalic, 3);
    style(t, u"G"_s, LNFontStyleUnderline, 4);
    t.select({u"P"_s});
    EXPECT_TRUE(t.model.canClearStyle());
    t.model.clearFontStyle();
    EXPECT_EQ(t.view.take().filter(u"styleDidChange"_s).size(), 3);
    EXPECT_EQ(t.row(u"P"_s)->fontStyle(), 0u);
    EXPECT_EQ(t.row(u"P"_s)->color(), 0);
    EXPECT_EQ(t.row(u"A"_s)->fontStyle(), 0u);
    EXPECT_EQ(t.row(u"A"_s)->color(), 3);
    EXPECT_EQ(t.row(u"G"_s)->fontStyle(), LNFontStyleUnderline);
    // P is still selected but has neither style nor colour left, so there is nothing to clear. An
    // empty selection on plain document defaults gives the same answer.
    EXPECT_FALSE(t.model.canClearStyle());
    t.select({});
    EXPECT_FALSE(t.model.canClearStyle());
}

TEST(LNFileEditorRowCommandsTest, CommonStyleAndColourOfTheSelection)
{
    EditorOutline t(u"A\nB\nC"_s);
    style(t, u"A"_s, LNFontStyleBold, 2);
    style(t, u"B"_s, LNFontStyleBold | LNFontStyleItalic, 3);
    style(t, u"C"_s, LNFontStyleUnderline, 3);
    t.select({u"A"_s, u"B"_s});
    // The common style is made of the bits that all selected rows share: bold against bold with
    // italic leaves bold. Colours have no such overlap, so 2 against 3 gives 0, while B and C
    // agree on 3.
    EXPECT_EQ(t.model.fontStyleForSelectedItems(), LNFontStyleBold);
    EXPECT_EQ(t.model.colorForSelectedItems(), 0);
    t.select({u"B"_s, u"C"_s});
    EXPECT_EQ(t.model.colorForSelectedItems(), 3);
    // No selection: the current row's own values, else the document's defaults.
    t.select({});
    // Row 2 is C, whose underline is expected. With no current row either, the next step falls
    // through to the document's default colour.
    t.view.currentRow = 2;
    EXPECT_EQ(t.model.fontStyleForSelectedItems(), LNFontStyleUnderline);
    t.view.currentRow = KSNotFound;
    t.document->setDefaultColor(6);
    EXPECT_EQ(t.model.colorForSelectedItems(), 6);
}

TEST(LNFileEditorRowCommandsTest, DocumentDefaultsChangeWithoutRowsAndUndo)
{
    EditorOutline t(u"A"_s);
    {
        // The scope joins both changes into one undo step, which is why a single undo further down
        // resets style and colour together. It has to close before addItem, so that the new row is
        // a step of its own.
        KSUndoManager::UserCommandScope command;
        t.model.enableFontStyleForSelectedItems(LNFontStyleBold);
        t.model.setSelectionFontColor(4);
    }
    EXPECT_EQ(t.document->defaultFontStyle(), LNFontStyleBold);
    // The defaults set above reach a row when it is created: the new row is bold with colour 4.
    ASSERT_TRUE(t.model.addItem());
    const auto added = std::static_pointer_cast<DMDocumentInnerObject>(t.root()->totalLastObject());
    EXPECT_EQ(added->fontStyle(), LNFontStyleBold);
    EXPECT_EQ(added->color(), 4);
    t.model.undo(); // the new row
    EXPECT_EQ(t.root()->totalChildCount(), 1);

    t.view.lines.clear();
    {
        KSUndoManager::UserCommandScope command;
        t.model.clearFontStyle();
    }
    EXPECT_EQ(t.view.take().filter(u"styleDidChange"_s).size(), 3);
    EXPECT_EQ(t.document->defaultFontStyle(), 0u);
    EXPECT_EQ(t.document->defaultColor(), 0);
    // Steps come back in reverse order. The first undo takes back the clearing and restores bold
    // and 4, the second takes back the setting and returns to 0 and 0, and the redo applies the
    // setting again.
    t.model.undo();
    EXPECT_EQ(t.document->defaultFontStyle(), LNFontStyleBold);
    EXPECT_EQ(t.document->defaultColor(), 4);
    t.model.undo();
    EXPECT_EQ(t.document->defaultFontStyle(), 0u);
    EXPECT_EQ(t.document->defaultColor(), 0);
    t.model.redo();
    EXPECT_EQ(t.document->defaultColor(), 4);
}

TEST(LNFileEditorRowCommandsTest, ColourUndoesWithoutASelectionStep)
{
    EditorOutline t(u"A\nB"_s);
    t.select({u"A"_s});
    {
        KSUndoManager::UserCommandScope command;
        t.model.setSelectionFontColor(2);
    }
    // Empties the log after the command, so that any line containing "select" below would have
    // come from the undo.
    t.view.lines.clear();
    t.model.undo();
    EXPECT_EQ(t.row(u"A"_s)->color(), 0);
    EXPECT_TRUE(t.view.lines.filter(u"select"_s).isEmpty()) << t.view.lines.join(u'\n').toStdString();
}

TEST(LNFileEditorRowCommandsTest, NewRowsTakeTheirParentsStyleWhenTheSiblingsShareIt)
{
    EditorOutline t(u"P\n  A\n  B\nS"_s);
    t.document->setDefaultFontStyle(LNFontStyleBold);
    style(t, u"P"_s, LNFontStyleItalic, 4);
    style(t, u"A"_s, LNFontStyleItalic, 4);
    style(t, u"B"_s, LNFontStyleItalic, 4);
    // P, A and B are all italic with colour 4, so the row added after B takes those values rather
    // than the document's bold default.
    t.select({u"B"_s});
    const auto shared = std::static_pointer_cast<DMDocumentInnerObject>(t.model.addItem());
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->parent(), t.row(u"P"_s));
    EXPECT_EQ(shared->fontStyle(), LNFontStyleItalic);
    EXPECT_EQ(shared->color(), 4);

    // One plain sibling is enough to break the agreement. The next row under P falls back to the
    // document's defaults, bold and colour 0, although P and B are still italic.
    style(t, u"A"_s, 0, 0);
    t.select({u"B"_s});
    const auto differing = std::static_pointer_cast<DMDocumentInnerObject>(t.model.addItem());
    EXPECT_EQ(differing->fontStyle(), LNFontStyleBold);
    EXPECT_EQ(differing->color(), 0);

    // The first child of a row takes its style; a row under the root keeps the defaults.
    t.select({u"S"_s});
    style(t, u"S"_s, LNFontStyleUnderline, 1);
    const auto child = std::static_pointer_cast<DMDocumentInnerObject>(t.model.addItemWithOption(KSAddItemOptionChild));
    EXPECT_EQ(child->fontStyle(), LNFontStyleUnderline);
    EXPECT_EQ(child->color(), 1);
    // S is underlined with colour 1, but the new row becomes its sibling under the root, so it
    // takes the document's bold and not the style of S.
    t.select({u"S"_s});
    const auto top = std::static_pointer_cast<DMDocumentInnerObject>(t.model.addItem());
    EXPECT_EQ(top->parent(), t.root());
    EXPECT_EQ(top->fontStyle(), LNFontStyleBold);
    EXPECT_TRUE(top->title().isEmpty());
}

TEST(LNFileEditorRowCommandsTest, ExtractHandsWholeSubtreesWithNewIDsToTheDelegate)
{
    EditorOutline t(u"A\n  A1\n  A2\nB\nC"_s);
    t.check({u"A2"_s});
    t.filter(true, false); // A2 is hidden, and goes with A
    // A2 is a child of A and needs no selection of its own. It is checked, and so hidden by the
    // filter, but still has to arrive in the extracted subtree.
    t.select({u"A"_s, u"C"_s});
    ASSERT_TRUE(t.model.canExtractToNewOutlineSelected());
    t.model.extractToNewOutlineSelected();
    EXPECT_EQ(t.rows(), u"B\n"_s);
    ASSERT_EQ(t.view.extracted.size(), 2);
    // treeText lists what is below the row it is given, so A itself does not appear. The ID checks
    // that follow cover both the extracted rows and a child.
    EXPECT_EQ(treeText(t.view.extracted.first()), u"A1\nA2\n"_s);
    EXPECT_NE(t.view.extracted.first()->ID(), u"A"_s);
    EXPECT_NE(t.view.extracted.first()->childItems().first()->ID(), u"A1"_s);
    EXPECT_NE(t.view.extracted.last()->ID(), u"C"_s);
    EXPECT_TRUE(t.view.lines.contains(u"createOutline A C"_s));
    t.select({});
    EXPECT_FALSE(t.model.canExtractToNewOutlineSelected());
}

// Pasting rows or text that the filter would hide asks the user first; declining pastes nothing.
TEST(LNFileEditorRowCommandsTest, PasteGuard)
{
    // The question depends on the state the incoming rows would have, not on the filter alone. Z
    // is unchecked, so hiding unchecked rows asks, while hiding checked rows pastes it at once.
    // Pasted text behaves like unchecked rows.
    struct Case
    {
        const char *name;
        bool hideChecked, hideUnchecked;
        bool pasteText;        // else rows: X (checked) with child Y, or with checkedRows false Z
        bool checkedRows;
        bool answer;
        bool asked, pasted;
    };
    const QList<Case> cases{
        {"checked rows while checked rows are hidden, declined", true, false, false, true, false, true, false},
        {"checked rows while checked rows are hidden, accepted", true, false, false, true, true, true, true},
        {"unchecked rows while checked rows are hidden", true, false, false, false, false, false, true},
        {"unchecked rows while unchecked rows are hidden, declined", false, true, false, false, false, true, false},
        {"checked rows while unchecked rows are hidden", false, true, false, true, false, false, true},
        {"text while unchecked rows are hidden, declined", false, true, true, false, false, true, false},
        {"text while unchecked rows are hidden, accepted", false, true, true, false, true, true, true},
        {"text while checked rows are hidden", true, false, true, false, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorOutline t(u"A\nB"_s);
        t.check({u"A"_s, u"B"_s});
        if (c.pasteText) {
            setPasteboard(QString(), QByteArray(), u"one\ntwo"_s);
        } else {
            KSTreeItemList copied = copiedRows(c.checkedRows ? u"X\n  Y"_s : u"Z"_s);
            if (c.checkedRows) {
                // Only Y is set. X reads checked because its only child is, so both copied rows
                // count as checked.
                const auto y = std::static_pointer_cast<DMDocumentInnerObject>(copied.first()->childItems().first());
                y->setCompletionState(DMCompletionStateChecked);
            }
            setPasteboard(Pasteboard::outlineItemsPboardType(),
                          OutlineItemsPasteboardForm::dataWithItems(copied));
        }
        t.filter(c.hideChecked, c.hideUnchecked);
        t.view.showAllAnswer = c.answer;
        // Taken after the filter is set, so that setting it up is not counted as a change made by
        // the paste.
        const QVariantMap before = t.dictionary();
        t.select({});
        t.model.paste();
        EXPECT_EQ(t.view.lines.contains(u"askShowAll"_s), c.asked);
        EXPECT_EQ(t.dictionary() != before, c.pasted);
    }
}

TEST(LNFileEditorRowCommandsTest, AnAnswerGivenLaterStillPastes)
{
    EditorOutline t(u"A"_s);
    t.filter(false, true);
    // With no answer prepared, the view keeps the callback instead of calling it during paste. The
    // outline must still hold one row until the callback is run with true.
    t.view.showAllAnswer.reset();
    setPasteboard(QString(), QByteArray(), u"later"_s);
    t.model.paste();
    EXPECT_EQ(t.root()->totalChildCount(), 1);
    ASSERT_TRUE(t.view.pendingShowAll);
    t.view.pendingShowAll(true);
    EXPECT_EQ(t.root()->totalChildCount(), 2);
}

// The previous version's rows, each the only child of the one before, depth rows deep.
QString nested(int depth)
{
    // Each level opens a ChildItem and a ChildItems inside it, so depth rows nest 2 * depth + 1
    // elements: 1201 for 600 and 2201 for 1100. The closing tags balance, so such a text is
    // refused for its depth and not for being malformed.
    return u"<ChildItems>"_s + u"<ChildItem><Title>deep</Title><ChildItems>"_s.repeated(depth)
        + u"</ChildItems></ChildItem>"_s.repeated(depth) + u"</ChildItems>"_s;
}

// Rows copied by the previous major version: "ChildItems" of "ChildItem" elements, each with a
// title, an ID, a check state (2 checked), an expansion flag and its own "ChildItems".
TEST(LNFileEditorRowCommandsTest, RowsOfThePreviousVersion)
{
    // The outer element is written in lower case while the inner list is ChildItems, and the rows
    // must be read all the same. The escaped ampersand has to come out as a plain one in the
    // title.
    const QString good = uR"(<?xml version="1.0" encoding="UTF-8"?>
<childitems>
  <ChildItem><Title>Shop</Title><ID>OLD-1</ID><Checked>1</Checked><Expanded>YES</Expanded>
    <ChildItems><ChildItem><Title>Milk &amp; eggs</Title><ID>OLD-2</ID><Checked>2</Checked></ChildItem></ChildItems>
  </ChildItem>
  <ChildItem><Title>Call</Title><ID>OLD-3</ID></ChildItem>
</childitems>)"_s;
    struct Case
    {
        const char *name;
        QString xml;
        QString tree; // after pasting after A, with the text "text" beside the rows
    };
    // Cutting the good text just before Call leaves Shop complete but the outer element unclosed.
    // The expected tree has no Shop, so rows already read are dropped when the rest fails, and the
    // text is pasted instead.
    const QList<Case> cases{
        {"good rows win over the text", good, u"A\nShop\n  Milk & eggs\nCall\n"_s},
        {"another root element leaves the paste to the text", u"<Items><ChildItem><Title>x</Title></ChildItem></Items>"_s,
         u"A\ntext\n"_s},
        {"a damaged text pastes none of its rows", good.left(good.indexOf(u"<ChildItem><Title>Call"_s)), u"A\ntext\n"_s},
        {"rows nested deeper than rows may be pasted", nested(600), u"A\ntext\n"_s},
        {"a text nested beyond the parser's limit", nested(1100), u"A\ntext\n"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorOutline t(u"A"_s);
        // The plain text travels beside the rows in every case, so the resulting tree shows which
        // of the two forms the paste used.
        setPasteboard(Pasteboard::ln1OutlineItemsPboardType(), c.xml.toUtf8(), u"text"_s);
        t.select({u"A"_s});
        t.model.paste();
        QString tree;
        // Rows at the top have level 1 and get no indent, and each level below adds two spaces, so
        // Milk & eggs at level 2 starts with two.
        for (const KSTreeItemPtr &item : t.root()->allElementsArrayWithRoot(false))
            tree += QString(2 * (item->level() - 1), u' ') + std::static_pointer_cast<DMDocumentInnerObject>(item)->title()
                + u'\n';
        EXPECT_EQ(tree, c.tree);
        EXPECT_FALSE(t.root()->itemByID(u"OLD-1"_s)) << "pasted rows take new IDs";
    }
    // Read from its type only, which a setting can name.
    KSUserDefaults::standardUserDefaults().setObject(u"application/x-old-rows"_s, u"LN1OutlineItemsPboardType"_s);
    EXPECT_EQ(Pasteboard::ln1OutlineItemsPboardType(), u"application/x-old-rows"_s);
    // No plain text is offered here, and the rows lie under the renamed type. The result lists top
    // rows only, so Milk & eggs is not named: it stays inside Shop.
    setPasteboard(u"application/x-old-rows"_s, good.toUtf8());
    EditorOutline t(u"A"_s);
    EXPECT_EQ(titles(t.model.itemsForPasteFromLN1()), u"Shop Call"_s);
}

// The fuzz target's seeds of the previous version's rows: only the good ones paste, and undo
// brings the document back exactly.
TEST(LNFileEditorRowCommandsTest, PreviousVersionSeedsReplayCleanly)
{
    const QDir corpus(QStringLiteral(LINTAVO_TEST_DATA_DIR "/../../fuzz/corpus/pasteboard"));
    const QStringList names = corpus.entryList({u"ln1-*"_s}, QDir::Files, QDir::Name);
    // Without this check an empty or misplaced folder would let the loop run zero times and the
    // test pass without trying a seed.
    ASSERT_FALSE(names.isEmpty()) << qPrintable(corpus.path());
    for (const QString &name : names) {
        SCOPED_TRACE(qPrintable(name));
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EditorOutline t(u"A\nB"_s);
        t.select({u"A"_s});
        const QVariantMap before = t.dictionary();
        // Asks for the type's name instead of spelling it out, since a setting can change it. No
        // text goes along, so a refused seed has nothing to fall back on and must leave the
        // outline as it was.
        setPasteboard(Pasteboard::ln1OutlineItemsPboardType(), file.readAll());
        {
            KSUndoManager::UserCommandScope command;
            t.model.paste();
        }
        EXPECT_EQ(t.dictionary() != before, name == u"ln1-rows.xml"_s);
        // A seed that pastes nothing may leave no step to undo. The comparison below runs either
        // way, so it covers refused seeds as well as the undone paste.
        if (t.model.canUndo())
            t.model.undo();
        EXPECT_EQ(t.dictionary(), before);
    }
}
