// The editor row as the editor's outline shows it: images, layout, colours, the styled title and
// note, and editing with keys, pastes and an input method.
#include "EditorViewFixtures.h"

#include "foundation/controls/KSDesignSupportedButton.h"
#include "foundation/controls/KSImageViewDesignSupported.h"
#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "views/editor/LNEditorRowView.h"
#include "views/table/LNScrollView.h"
#include "views/text/LNNoteTextView.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include <climits>

namespace {

// "text=url" for every link run of the document.
QStringList anchorsOf(const QTextDocument *document)
{
    // A fragment is a run of characters in one format, so two links side by side give two entries,
    // and a link whose characters differ in format would be split into several.
    QStringList anchors;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor())
                anchors << it.fragment().text() + u'=' + format.anchorHref();
        }
    }
    return anchors;
}

// The texts shown in red on yellow.
QStringList highlightsOf(const QTextDocument *document)
{
    // Each run is reported as it is spelled in the document, so the expected lists tell which case
    // of the searched text was found.
    QStringList found;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // Red on yellow, the red dark enough to read there.
            const QColor text = format.foreground().color();
            // Hue 0 at full saturation accepts pure red at different lightnesses, so the shade may
            // change as long as it keeps 4.5:1 on yellow. Black and greys have hue -1 in Qt and
            // don't count.
            if (format.background().color() == QColor(Qt::yellow) && text.hslHue() == 0 && text.hslSaturation() == 255
                && ColorPlus::contrastRatio(text, Qt::yellow) >= 4.5)
                found << it.fragment().text();
        }
    }
    return found;
}

// The colour a character of the view is drawn in: its own, else the view's text colour.
QColor foregroundAt(const QPlainTextEdit *view, int position)
{
    QTextCursor cursor(view->document());
    // A cursor's charFormat() describes the character before it, so the cursor goes one past the
    // wanted character: position 0 is read from cursor position 1. The text must therefore hold
    // more than `position` characters.
    cursor.setPosition(position + 1);
    const QTextCharFormat format = cursor.charFormat();
    // Without a foreground brush of its own, a character is painted in the palette's text colour;
    // format.foreground() would give an empty brush here and not that colour.
    return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color()
                                                             : view->palette().color(QPalette::Text);
}

}  // namespace

TEST(LNEditorCellTest, DisclosureShowsChildrenAndExpansionAndEveryGroupOpenInSearch)
{
    // Indentation makes children, "." marks a row without any, "-" a collapsed group, and a bare
    // name an open group. The names serve as the rows' IDs too.
    EditorWindow t(QStringLiteral(R"(
        A
          B .
        C -
          D .
        E .
    )"));
    // What the disclosure button must show for one row. collapsedState is compared with
    // isChecked(): the button is checked while its group is closed.
    struct Case
    {
        QString id;
        QString image;
        QString alternate;
        bool checkable;
        bool collapsedState;
    };
    const auto check = [&](const QList<Case> &cases, const char *when) {
        for (const Case &c : cases) {
            // The cell is fetched again for each case, so the check made during the search reads
            // the row as it is then.
            LNEditorCell *cell = t.cell(c.id);
            SCOPED_TRACE(std::string(when) + " " + c.id.toStdString());
            EXPECT_EQ(cell->folderButton()->imageName(), c.image);
            EXPECT_EQ(cell->folderButton()->alternativeImageName(), c.alternate);
            EXPECT_EQ(cell->folderButton()->isCheckable(), c.checkable);
            EXPECT_EQ(cell->folderButton()->isChecked(), c.collapsedState);
        }
    };
    // A and C differ in the checked state alone; the images are the same pair. E has no children,
    // so it gets the circle for both images and can't be toggled.
    check({{"A", "arrow", "arrow1", true, false}, {"C", "arrow", "arrow1", true, true},
           {"E", "circle", "circle", false, false}},
          "normal");

    // A search shows every group open: the arrows stay open and pressing does nothing.
    t.search(QStringLiteral("zz"));
    // C is still collapsed in the tree, but with the same image in both states and the check
    // removed its button can't show that.
    check({{"C", "arrow", "arrow", true, false}}, "search");
    // The handler is called directly, so this tests that the press itself is ignored during a
    // search, whatever the button's checkable state would let through.
    t.cell("A")->folderButtonPressed();
    EXPECT_TRUE(t.item("A")->isExpanded());

    // Out of the search, the disclosure button collapses and expands the row.
    t.search(QString());
    // The button's geometry is relative to the cell while the click goes to the table's viewport,
    // so the row's top left corner is added.
    const QPoint arrow = t.cell("A")->folderButton()->geometry().center() + t.rowRect("A").topLeft();
    QTest::mouseClick(t.table()->viewport(), Qt::LeftButton, {}, arrow);
    EXPECT_FALSE(t.item("A")->isExpanded());
    // The table shows the model's rows; this model is told of its tree's changes, not observing it.
    t.model.dataUpdated();
    EXPECT_FALSE(t.index("B").isValid()) << "the table shows A closed";
    EXPECT_TRUE(t.view->tableView()->selectionModel()->selectedRows().isEmpty()) << "a button click selects nothing";
}

TEST(LNEditorCellTest, CheckboxImageFollowsTheCheckStateAndHidesWithTheSetting)
{
    EditorWindow t(QStringLiteral(R"(
        P
          Q .
          R .
        S
          U .
          V .
        W .
    )"));
    // Only the leaves are checked here. The images of P and S have to come from their children:
    // both of P's are checked, but just one of S's two.
    t.item("Q")->setCompletionState(DMCompletionStateChecked);
    t.item("R")->setCompletionState(DMCompletionStateChecked);
    t.item("U")->setCompletionState(DMCompletionStateChecked);
    // "checkbox" stands for a checked row or a group whose children are all checked, "box2" for a
    // group with some checked, and "box" for an unchecked row.
    const QList<std::pair<QString, QString>> cases = {
        {"P", "checkbox"}, {"Q", "checkbox"}, {"S", "box2"}, {"V", "box"}, {"W", "box"}};
    for (const auto &[id, image] : cases) {
        EXPECT_EQ(t.cell(id)->checkBoxButton()->imageName(), image) << id.toStdString();
        EXPECT_FALSE(t.cell(id)->checkBoxButton()->isHidden());
    }

    const QPoint box = t.cell("W")->checkBoxButton()->geometry().center() + t.rowRect("W").topLeft();
    QTest::mouseClick(t.table()->viewport(), Qt::LeftButton, {}, box);
    // take() hands over the calls recorded so far and empties the list. Comparing the whole list
    // also shows that the click on the box reported nothing else, such as a selection.
    EXPECT_EQ(t.bridge->take(), QStringList{"check W"});

    t.bridge->showCheckBoxes = false;
    EXPECT_TRUE(t.cell("W")->checkBoxButton()->isHidden());
}

TEST(LNEditorCellTest, TitleStartsAfterCheckboxDisclosureOrNumbering)
{
    EditorWindow t(QStringLiteral("A .\nB ."));
    // 14-point images: the checkbox at 6 + 14 + 5.
    LNEditorCell *cell = t.cell("A");
    EXPECT_TRUE(cell->numerationField()->isHidden());
    EXPECT_EQ(cell->checkBoxButton()->x(), 25);
    // The checkbox ends at 25 + 14 = 39 and a gap of 7 puts the title at 46. The inset and the
    // title view's own x are checked separately because the two must agree.
    EXPECT_EQ(cell->titleEdgeInsets().left(), 25 + 14 + 7);
    EXPECT_EQ(cell->titleView()->x(), 46);

    t.bridge->showCheckBoxes = false;
    // With the checkbox gone the title moves left from 46 to 24. The cell is asked for again after
    // the setting changes.
    EXPECT_EQ(t.cell("A")->titleEdgeInsets().left(), 14 + 10);

    // Numbering "1." (two 8-point characters) starts after the checkbox, the title after it.
    t.bridge->showCheckBoxes = true;
    t.document->setNumerationStyle(1);
    t.model.dataUpdated();
    cell = t.cell("B");
    ASSERT_FALSE(cell->numerationField()->isHidden());
    const QString numbering = t.model.numerationStringForItem(t.item("B"));
    // An empty numbering would make the width formula below yield 4 and the remaining checks
    // meaningless, so the test stops here in that case.
    ASSERT_FALSE(numbering.isEmpty());
    EXPECT_EQ(cell->numerationField()->text(), numbering);
    EXPECT_EQ(cell->numerationField()->x(), 25 + 14 + 8);
    // Two characters, for example, give a label of 8 * 2 + 4 = 20 points. It starts at 47, so the
    // title starts at 47 + 20 - 1 + 5 = 71.
    const int labelWidth = 8 * int(numbering.size()) + 4;
    EXPECT_EQ(cell->numerationField()->width(), labelWidth);
    EXPECT_EQ(cell->titleEdgeInsets().left(), 47 + labelWidth - 1 + 5);
}

TEST(LNEditorCellTest, TitleBoxShiftsByFontSize)
{
    EditorWindow t(QStringLiteral("A ."));
    // The shift doesn't simply fall as the font grows: 14 gives 1 but 16 gives 2. The sizes are
    // also out of order, so one window has to move the title both up and down between updates.
    for (const auto &[size, shift] : QList<std::pair<qint32, int>>{{12, 3}, {16, 2}, {23, 0}, {14, 1}, {18, 1}}) {
        t.bridge->fontSize = size;
        // The bridge just holds the setting; this call makes the outline read it again before the
        // cell is looked at.
        t.view->updateEditorViewSettings();
        EXPECT_EQ(t.cell("A")->titleView()->y(), shift) << size;
    }
}

TEST(LNEditorCellTest, TextColoursFollowStyleAndColourIndex)
{
    const QColor light = ColorPlus::colorWithHEX(0x535353);
    const QColor dark = ColorPlus::colorWithHEX(0xC7C8CB);
    // Zero, negative values and KSNotFound all mean "no colour" and fall back to the style's plain
    // title colour. The casts give the braced list the single type it needs.
    for (const qint64 none : {qint64(0), qint64(-1), qint64(INT_MIN), KSNotFound}) {
        EXPECT_EQ(LNEditorCell::titleColor(KSDesignStyleLight, none), light) << none;
        EXPECT_EQ(LNEditorCell::titleColor(KSDesignStyleDark, none), dark) << none;
    }
    // Every text colour reads on every row's ground in its style, selected or not, and keeps the
    // hue of the design's colour (the red row stays red, only darker or lighter).
    for (const KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        // A text colour has to pass on the plain ground and on both selection grounds, so changing
        // any one of these three colours can fail a text colour that was left alone.
        const QList<QColor> grounds{LNEditorRowView::groundColor(style), LNEditorRowView::selectionColor(style, true),
                                    LNEditorRowView::selectionColor(style, false)};
        QList<std::pair<QColor, QColor>> shownAndDesigned{
            {LNEditorCell::noteColor(style), ColorPlus::colorWithHEX(style == KSDesignStyleDark ? 0x919191 : 0x909296)},
            {LNEditorCell::linkColor(style), ColorPlus::colorWithHEX(style == KSDesignStyleDark ? 0x8AABFF : 0x002EFF)}};
        for (qint64 index = 1; index <= 6; ++index)
            shownAndDesigned.append({LNEditorCell::titleColor(style, index), ColorPlus::ksFontColorColorForIntegerColor(index)});
        for (const auto &[shown, designed] : shownAndDesigned) {
            SCOPED_TRACE(ColorPlus::hexString(designed).toStdString() + (style == KSDesignStyleDark ? " dark" : " light"));
            for (const QColor &ground : grounds)
                EXPECT_GE(ColorPlus::contrastRatio(shown, ground), 4.5) << ColorPlus::hexString(ground).toStdString();
            // hslHueF() runs from 0 to 1, so 0.01 allows 3.6 degrees. The dark note colour
            // 0x919191 has no hue, which Qt reports as -1, so the shown colour must be a grey as
            // well.
            EXPECT_NEAR(shown.hslHueF(), designed.hslHueF(), 0.01);
        }
    }

    // The shown title takes the colour; a design-style change recolours a shown row at once.
    EditorWindow t(QStringLiteral("A .\nB ."));
    t.item("B")->setColor(3);
    EXPECT_EQ(foregroundAt(t.cell("B")->titleView(), 0), LNEditorCell::titleColor(KSDesignStyleLight, 3));
    // The same cell is kept across the style change below. Fetching it again could hide a row that
    // is recoloured only when it is next loaded.
    LNEditorCell *cell = t.cell("A");
    EXPECT_EQ(foregroundAt(cell->titleView(), 0), light);
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleDark);
    EXPECT_EQ(foregroundAt(cell->titleView(), 0), dark);
    // The style manager is shared by the whole process, so the light style is put back for the
    // tests that run after this one.
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
}

TEST(LNEditorCellTest, NoteAndIconFollowNotesSettingSearchAndSelection)
{
    // One combination of the settings and the row's state, with what must show. The note and its
    // icon are never expected together: the icon stands for a note that is not shown.
    struct Case
    {
        bool onlySelected;
        bool searching;
        bool selected;
        QString note;
        bool noteShown;
        bool iconShown;
    };
    const QList<Case> cases = {
        {false, false, false, "", false, false},      // no note: nothing
        {true, false, false, "", false, false},
        {false, false, false, "n", true, false},      // notes on every row
        {true, false, false, "n", false, true},       // only for the selected: the icon stands in
        {true, false, true, "n", true, false},
        {true, true, false, "n", true, false},        // a search shows every note, no icon
        {false, true, false, "n", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.onlySelected << c.searching << c.selected << c.note.toStdString());
        // A new window for each case keeps a search, selection or note of the previous case from
        // deciding this one.
        EditorWindow t(QStringLiteral("A .\nB ."));
        t.item("A")->setNotes(c.note);
        t.bridge->notesOnlyForSelected = c.onlySelected;
        t.view->updateEditorViewSettings();
        t.search(c.searching ? QStringLiteral("zz") : QString());
        // B is selected when A is not, so A is tested as an unselected row beside a selected one,
        // not in an outline without a selection.
        t.select(c.selected ? QStringList{"A"} : QStringList{"B"});
        LNEditorCell *cell = t.cell("A");
        // isHidden() tells whether the widget itself was hidden, so the result doesn't depend on
        // its window being on screen.
        EXPECT_EQ(!cell->noteContainer()->isHidden(), c.noteShown);
        EXPECT_EQ(!cell->noteIcon()->isHidden(), c.iconShown);
    }
}

TEST(LNEditorCellTest, UnselectedRowShowsItsFirstLineCutAtTheTail)
{
    // At 8 points a character this line needs 1600 points, far more than the title's width in this
    // window.
    const QString longLine = QString(200, u'w');
    EditorWindow t(QStringLiteral("A .\nB .\nC ."));
    t.item("A")->setTitle(QStringLiteral("First line\nSecond line"));
    t.item("C")->setTitle(longLine);
    // The titles were set on the items directly, so the table is told to load its rows again.
    t.view->reloadData();

    LNEditorCell *cell = t.cell("A");
    // Dropping the second line adds no ellipsis: the first line fits, and the mark is for a line
    // that is itself cut.
    EXPECT_EQ(cell->titleView()->toPlainText(), QStringLiteral("First line"));
    EXPECT_EQ(cell->titleOfItem(), QStringLiteral("First line\nSecond line"));
    cell = t.cell("C");
    EXPECT_TRUE(cell->titleView()->toPlainText().endsWith(QChar(0x2026))) << "cut at the tail";
    EXPECT_LT(cell->titleView()->toPlainText().size(), longLine.size());
    EXPECT_EQ(cell->titleOfItem(), longLine) << "the cut text is never the source";

    // Selected, fit to text, or searching: the whole title.
    t.select({"A"});
    EXPECT_EQ(t.cell("A")->titleView()->toPlainText(), QStringLiteral("First line\nSecond line"));
    // Selecting B leaves A and C unselected, so their whole titles below can only come from
    // fitting to text and then from the search.
    t.select({"B"});
    t.bridge->fitToText = true;
    t.view->updateEditorViewSettings();
    EXPECT_EQ(t.cell("C")->titleView()->toPlainText(), longLine);
    t.bridge->fitToText = false;
    t.view->updateEditorViewSettings();
    // Fitting to text is switched off first, and "q" occurs in no title: being in a search is
    // enough to show the whole title, without a match in the row.
    t.search(QStringLiteral("q"));
    EXPECT_EQ(t.cell("A")->titleView()->toPlainText(), QStringLiteral("First line\nSecond line"));
}

TEST(LNEditorCellTest, SearchHighlightsEveryMatchInTitleAndNoteIgnoringCase)
{
    EditorWindow t(QStringLiteral("A ."));
    // The matches cover a capitalised word, the end of "cab" and a word in capitals, so matching
    // is neither tied to whole words nor to case.
    t.item("A")->setTitle(QStringLiteral("Ab cab AB"));
    t.item("A")->setNotes(QStringLiteral("xxaBx ab"));
    t.search(QStringLiteral("ab"));
    LNEditorCell *cell = t.cell("A");
    EXPECT_EQ(highlightsOf(cell->titleView()->document()), (QStringList{"Ab", "ab", "AB"}));
    EXPECT_EQ(highlightsOf(cell->noteView()->document()), (QStringList{"aB", "ab"}));

    t.search(QString());
    EXPECT_TRUE(highlightsOf(t.cell("A")->titleView()->document()).isEmpty());
}

TEST(LNEditorCellTest, OnlyWebAndMailAddressesBecomeLinks)
{
    const QList<std::pair<QString, QStringList>> cases = {
        {"see http://a.example/x now", {"http://a.example/x=http://a.example/x"}},
        {"https://b.example/?q=1.", {"https://b.example/?q=1=https://b.example/?q=1"}},
        {"go to www.c.example/path, then", {"www.c.example/path=http://www.c.example/path"}},
        {"mail me@d.example", {"me@d.example=mailto:me@d.example"}},
        {"javascript:alert('x')", {}},
        {"file:///etc/passwd", {}},
        {"ftp://e.example/f and ftp://www.f.example", {}},
        {"http:// alone", {}},
    };
    EditorWindow t(QStringLiteral("A ."));
    // A selected row shows its whole title, so no address is cut at the tail before the links are
    // looked for.
    t.select({"A"});
    for (const auto &[text, anchors] : cases) {
        t.item("A")->setTitle(text);
        t.view->reloadRow(0);
        EXPECT_EQ(anchorsOf(t.cell("A")->titleView()->document()), anchors) << text.toStdString();
    }
}

TEST(LNEditorCellTest, ReturnInsertsNothingAndGoToNewLineAppendsAtTheEnd)
{
    EditorWindow t(QStringLiteral("A .\nB ."));
    t.item("A")->setNotes(QStringLiteral("note"));
    t.doubleClick("A");
    LNEditorCell *cell = t.cell("A");
    ASSERT_TRUE(cell->isTitleEditingNow());
    QTest::keyClicks(cell->titleView(), QStringLiteral("bc"));
    // The caret goes to the start so that the places differ: a Return that inserted something
    // would give a line break before "Abc", while goToNewLine must add at the end wherever the
    // caret is.
    QTest::keyClick(cell->titleView(), Qt::Key_Home);
    QTest::keyClick(cell->titleView(), Qt::Key_Return);
    EXPECT_EQ(cell->titleView()->toPlainText(), QStringLiteral("Abc"));
    t.view->goToNewLine();
    EXPECT_EQ(cell->titleView()->toPlainText(), QStringLiteral("Abc\n"));
    // The cell already gives the new text while editing; the item gets it when the edit is ended
    // below.
    EXPECT_EQ(cell->titleOfItem(), QStringLiteral("Abc\n"));

    t.view->breakEditingCell();
    EXPECT_EQ(t.item("A")->title(), QStringLiteral("Abc\n"));

    t.view->addNoteByID(QStringLiteral("A"));
    cell = t.cell("A");
    ASSERT_TRUE(cell->isEditingNotes());
    QTest::keyClick(cell->noteView(), Qt::Key_Home);
    QTest::keyClick(cell->noteView(), Qt::Key_Return);
    EXPECT_EQ(cell->noteText(), QStringLiteral("note"));
    t.view->goToNewLine();
    EXPECT_EQ(cell->noteText(), QStringLiteral("note\n"));
    // Escape ends the note's edit by saving it, not by discarding it: the item's note has the
    // added line break afterwards.
    QTest::keyClick(cell->noteView(), Qt::Key_Escape);
    EXPECT_EQ(t.item("A")->notes(), QStringLiteral("note\n"));
}

TEST(LNEditorCellTest, PasteIntoTitleFollowsTheOutlinesAnswers)
{
    EditorWindow t(QStringLiteral("A .\nB ."));
    // Pasted as text: the title takes it and is measured again 0.1 s later.
    QGuiApplication::clipboard()->setText(QStringLiteral("-pasted"));
    t.doubleClick("B");
    LNEditorCell *cell = t.cell("B");
    QTest::keyClicks(cell->titleView(), QStringLiteral("x"));
    // Clears what starting the edit and typing reported, so that the next take() holds the paste
    // alone.
    t.bridge->take();
    QTest::keySequence(cell->titleView(), QKeySequence::Paste);
    EXPECT_EQ(cell->titleView()->toPlainText(), QStringLiteral("Bx-pasted"));
    EXPECT_EQ(t.item("B")->title(), QStringLiteral("Bx")) << "the typing is saved before the paste";
    // The outline is asked with the row's index, and B is row 1.
    EXPECT_EQ(t.bridge->take(), QStringList{"paste into 1"});

    // Taken as rows by the outline: the title shows its item's title again.
    t.bridge->pastesAsText = false;
    QTest::keySequence(cell->titleView(), QKeySequence::Paste);
    // The text pasted before was so far only in the view. It is saved to the item first, then the
    // view is filled from the item, which is why "-pasted" appears once and not twice.
    EXPECT_EQ(t.item("B")->title(), QStringLiteral("Bx-pasted"));
    EXPECT_EQ(cell->titleView()->toPlainText(), QStringLiteral("Bx-pasted"));

    // Editing ends before the paste when the outline says so.
    t.bridge->breaksEditingAfterPaste = true;
    QTest::keySequence(cell->titleView(), QKeySequence::Paste);
    EXPECT_FALSE(cell->isTitleEditingNow());
    EXPECT_EQ(t.view->editingCell(), nullptr);
}

TEST(LNEditorCellTest, InputMethodCompositionLeavesTheTitleAlone)
{
    // The input sources are pinned before the window is built and, being declared first, are
    // released after it is destroyed.
    PinnedInputSources sources({JapaneseSource});
    EditorWindow t(QStringLiteral("A ."));
    t.select({"A"});
    t.item("A")->setTitle(QStringLiteral("see"));
    t.view->reloadRow(0);
    // The title starts at x = 46, so a double click at 60 lands on the text and opens the title
    // for editing.
    t.doubleClick("A", QPoint(60, 8));
    LNEditorCell *cell = t.cell("A");
    ASSERT_TRUE(cell->isTitleEditingNow());
    // The click may have left the caret inside "see"; the composed text is meant to follow it.
    QTest::keyClick(cell->titleView(), Qt::Key_End);

    QInputMethodEvent preedit(QStringLiteral("にほ"), {});
    QApplication::sendEvent(cell->titleView(), &preedit);
    // Text being composed is kept in the block's layout and not in the document, so the cell's
    // title must not contain it yet.
    EXPECT_EQ(cell->titleOfItem(), QStringLiteral("see"));
    // A reload of the row meanwhile does not replace the text being composed.
    t.view->reloadRow(0);
    EXPECT_EQ(cell->titleView()->textCursor().block().layout()->preeditAreaText(), QStringLiteral("にほ"));

    QInputMethodEvent commit;
    // The leading space separates the address from "see"; the commit also ends the composition,
    // since this event carries no preedit text.
    commit.setCommitString(QStringLiteral(" www.a.example"));
    QApplication::sendEvent(cell->titleView(), &commit);
    EXPECT_EQ(cell->titleOfItem(), QStringLiteral("see www.a.example"));
    EXPECT_EQ(anchorsOf(cell->titleView()->document()), QStringList{"www.a.example=http://www.a.example"})
        << "styled once committed";
    t.view->breakEditingCell();
    EXPECT_EQ(t.item("A")->title(), QStringLiteral("see www.a.example"));
    // The link is checked again on the row as it shows after the edit, since ending the edit fills
    // the title from the item.
    EXPECT_EQ(anchorsOf(t.cell("A")->titleView()->document()),
              QStringList{"www.a.example=http://www.a.example"});
}
