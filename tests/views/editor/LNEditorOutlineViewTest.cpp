// The editor's outline: row heights, note and title editing across reloads and resizes, search
// stepping, collapse-all, the context menu, and screenshots.
#include "EditorViewFixtures.h"

#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "support/ReadableScreenshot.h"
#include "foundation/text/KSTextMeasurer.h"
#include "views/table/LNScrollView.h"
#include "views/text/LNNoteTextView.h"

#include <QTextBlock>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {

const QString Long = QString(80, u'x');  // three lines at the measured widths

}  // namespace

TEST(LNEditorOutlineViewTest, DefaultHeightsAndFontSizeZero)
{
    EditorWindow t(QStringLiteral("A ."));
    EXPECT_EQ(t.view->defaultTitleHeight(), 20);  // one 16-point line + 4
    EXPECT_EQ(t.view->defaultNotesHeight(), 17);
    EXPECT_EQ(t.view->editorFont().pointSizeF(), 18);

    FixedTextMeasurer small(8, 10);
    t.view->setTextMeasurer(small);
    t.bridge->fontSize = 0;
    t.view->updateEditorViewSettings();
    EXPECT_EQ(t.view->defaultTitleHeight(), 19) << "never below 19";
    EXPECT_EQ(t.view->editorFont().pointSizeF(), 14);
    EXPECT_EQ(t.view->notesFont().pointSizeF(), 12);
    EXPECT_EQ(t.view->boldEditorFont().pointSizeF(), 14);
    EXPECT_TRUE(t.view->boldEditorFont().bold());
}

TEST(LNEditorOutlineViewTest, RowHeights)
{
    struct Case
    {
        const char *name;
        QString title;
        QString note;
        bool fitToText = false;
        bool selected = false;
        bool searching = false;
        bool notesOnlyForSelected = false;
        bool cjk = false;
        int height;
    };
    const QString kana = QStringLiteral("にほんご");
    const QList<Case> cases = {
        {"long title, unselected", Long, "", false, false, false, false, false, 20},
        {"fit to text", Long, "", true, false, false, false, false, 52},
        {"selected", Long, "", false, true, false, false, false, 52},
        {"searching", Long, "", false, false, true, false, false, 52},
        {"empty note adds nothing", "t", "", true, true, false, false, false, 20},
        {"note on every row", "t", "n", false, false, false, false, false, 20 + 23},
        {"note of an unselected row, only for the selected", "t", "n", false, false, false, true, false, 20},
        {"note of a selected row, only for the selected", "t", "n", false, true, false, true, false, 20 + 23},
        {"note while searching, only for the selected", "t", "n", false, false, true, true, false, 20 + 23},
        {"long note", "t", QString(80, u'n'), false, false, false, false, false, 20 + 55},
        {"cjk, a kana note is 4 shorter", "t", kana, false, false, false, false, true, 20 + 19},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PinnedInputSources sources(c.cjk ? QStringList{EnglishSource, JapaneseSource} : QStringList{EnglishSource});
        EditorWindow t(QStringLiteral("A .\nB ."));
        t.item("A")->setTitle(c.title);
        t.item("A")->setNotes(c.note);
        t.bridge->fitToText = c.fitToText;
        t.bridge->notesOnlyForSelected = c.notesOnlyForSelected;
        t.view->updateEditorViewSettings();
        t.search(c.searching ? QStringLiteral("zz") : QString());
        t.select(c.selected ? QStringList{"A"} : QStringList{"B"});
        EXPECT_EQ(t.height("A"), c.height);
        EXPECT_EQ(t.rowRect("A").height(), c.height) << "the table asks the same";
    }
}

// A row whose title is 50 MB (one line of an OPML file, say) is measured and painted from a
// bounded part of its title, as a row of a line is, whether it shows its first line cut at the
// tail or, selected, its whole title; the row itself keeps every character.
TEST(LNEditorOutlineViewTest, AHugeTitleIsMeasuredAndPaintedFromABoundedPart)
{
    EditorWindow t(QStringLiteral("A .\nB ."));
    RecordingMeasurer measurer;
    t.view->setTextMeasurer(measurer);
    const QString huge = u"start "_s + QString(50'000'000, u'x');
    t.item("A")->setTitle(huge);
    const qsizetype bound = LNEditorCell::LongestShownTitle + 1;  // and the ellipsis
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected: the whole title" : "unselected: the first line cut");
        measurer.longest = 0;
        t.select({selected ? u"A"_s : u"B"_s});
        t.view->updateRowsHeight();
        t.window.grab();
        LNEditorCell *cell = t.cell("A");
        const QString shown = cell->titleView()->text();
        EXPECT_TRUE(shown.startsWith(u"start xxx"_s));
        EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
        EXPECT_LE(shown.size(), bound);
        EXPECT_LE(measurer.longest, bound);
        EXPECT_EQ(cell->titleOfItem().size(), huge.size());
    }
    EXPECT_GT(t.height("A"), t.height("B")) << "selected, the shown part is measured whole";
    EXPECT_EQ(t.item("A")->title(), huge);
}

TEST(LNEditorOutlineViewTest, CJKTitleIsMeasuredNarrower)
{
    PinnedInputSources sources({EnglishSource, JapaneseSource});
    EditorWindow t(QStringLiteral("A .\nB ."));
    t.bridge->fitToText = true;
    t.view->updateEditorViewSettings();
    ASSERT_TRUE(t.view->needUpdateTitle());
    // Exactly the characters of two lines at the field width: 7 points less makes a third.
    const int perLine = int(t.view->fieldWidthForRow(*t.item("A"), 0) / 8);
    t.item("A")->setTitle(QString(2 * perLine, QChar(0x65E5)));
    t.item("B")->setTitle(QString(2 * perLine, u'x'));
    t.view->updateRowsHeight();
    EXPECT_EQ(t.height("A"), 52);
    EXPECT_EQ(t.height("B"), 36);

    // With 10-point lines the one-line title is 19: a measured title within 7 of it snaps to it.
    FixedTextMeasurer small(8, 10);
    t.view->setTextMeasurer(small);
    t.view->updateEditorViewSettings();
    for (const auto &[title, height] : QList<std::pair<QString, int>>{{"a\nb", 19}, {"a\nb\nc", 34}}) {
        t.item("A")->setTitle(title);
        t.view->updateRowsHeight();
        EXPECT_EQ(t.height("A"), height) << title.toStdString();
    }
}

TEST(LNEditorOutlineViewTest, WithoutCJKInputTheMeasuredTitleStands)
{
    PinnedInputSources sources({EnglishSource});
    EditorWindow t(QStringLiteral("A ."));
    FixedTextMeasurer small(8, 10);
    t.view->setTextMeasurer(small);
    t.bridge->fitToText = true;
    t.view->updateEditorViewSettings();
    t.item("A")->setTitle(QStringLiteral("a\nb"));
    t.view->updateRowsHeight();
    EXPECT_EQ(t.height("A"), 24);
}

TEST(LNEditorOutlineViewTest, TypingChangesTheRowHeightOnlyPastTheTolerance)
{
    EditorWindow t(QStringLiteral("A .\nB ."));
    t.doubleClick("A");
    LNEditorCell *cell = t.cell("A");
    ASSERT_TRUE(cell->isTitleEditingNow());
    EXPECT_EQ(t.view->editingIndex(), 0);
    QTest::keyClicks(cell->titleView(), QStringLiteral("bcd"));
    EXPECT_EQ(t.view->editingCellHeight(), 0) << "one line still";
    EXPECT_EQ(t.rowRect("A").height(), 20);

    // The title view is 360 - 46 wide: 39 characters a line.
    QTest::keyClicks(cell->titleView(), QString(40, u'y'));
    EXPECT_EQ(t.view->editingCellHeight(), 35);  // two lines (32) + 3
    EXPECT_EQ(t.rowRect("A").height(), 35);
    EXPECT_EQ(cell->height(), 35) << "the live cell follows its row";

    t.view->breakEditingCell();
    EXPECT_EQ(t.view->editingCellHeight(), 0);
    EXPECT_EQ(t.view->editingIndex(), -1);
    EXPECT_EQ(t.item("A")->title(), QStringLiteral("Abcd") + QString(40, u'y'));
}

TEST(LNEditorOutlineViewTest, AReloadDuringATitleEditNeverMovesTheTextToAnotherRow)
{
    EditorWindow t(QStringLiteral("A .\nB .\nC ."));
    t.doubleClick("B");
    LNEditorCell *cell = t.cell("B");
    ASSERT_TRUE(cell->isTitleEditingNow());
    QTest::keyClicks(cell->titleView(), QStringLiteral("typed"));
    // Rows above move: A goes away, and the reload comes with it.
    t.model.taskTree()->beginLoading();
    t.model.taskTree()->deleteChildAtIndex(0);
    t.model.taskTree()->endLoading();
    t.model.dataUpdated();
    EXPECT_EQ(t.item("B")->title(), QStringLiteral("Btyped"));
    EXPECT_EQ(t.item("C")->title(), QStringLiteral("C"));
    // The edit resumes on the same row.
    t.clock.advance(900);
    ASSERT_TRUE(t.view->editingCell());
    EXPECT_EQ(t.view->editingCell()->ID(), QStringLiteral("B"));
}

TEST(LNEditorOutlineViewTest, NoteEditingSurvivesReloadsAndResizes)
{
    EditorWindow t(QStringLiteral("A .\nB .\nC ."));
    t.view->addNoteByID(QStringLiteral("B"));
    ASSERT_TRUE(t.view->isNotesEditing());
    EXPECT_EQ(t.bridge->take(), QStringList{});
    LNEditorCell *cell = qobject_cast<LNEditorCell *>(t.view->editingCell());
    QTest::keyClicks(cell->noteView(), QStringLiteral("hello"));
    EXPECT_GT(t.rowRect("B").height(), 20) << "the note opens under the title";

    // A reload saves the note and opens it again on the same row, selected.
    t.model.dataUpdated();
    EXPECT_EQ(t.item("B")->notes(), QStringLiteral("hello"));
    ASSERT_TRUE(t.view->isNotesEditing());
    EXPECT_EQ(t.view->editingCell()->ID(), QStringLiteral("B"));
    EXPECT_EQ(t.view->currentSelectedRowIndex(), t.row("B"));
    EXPECT_TRUE(t.view->editingNoteItemID().isEmpty());

    // A resize leaves the note alone.
    t.window.resize(300, 420);
    QApplication::processEvents();
    t.clock.advance(200);
    EXPECT_TRUE(t.view->isNotesEditing());

    // When the row is gone at the reload, the edit simply ends.
    QTest::keyClicks(qobject_cast<LNEditorCell *>(t.view->editingCell())->noteView(), QStringLiteral("!"));
    t.model.taskTree()->beginLoading();
    t.model.taskTree()->deleteChildAtIndex(1);
    t.model.taskTree()->endLoading();
    t.model.dataUpdated();
    EXPECT_FALSE(t.view->isNotesEditing());
    EXPECT_EQ(t.view->editingCell(), nullptr);
    EXPECT_TRUE(t.view->editingNoteItemID().isEmpty());
}

TEST(LNEditorOutlineViewTest, ResizeMeasuresRowsAgainAfterADelayOrAtOnceWhileFree)
{
    EditorWindow t(QStringLiteral("A .\nB ."));
    t.select({"A"});
    t.item("A")->setTitle(QString(60, u'x'));
    t.view->updateRowsHeight();
    EXPECT_EQ(t.rowRect("A").height(), 36);

    t.window.resize(600, 420);
    QApplication::processEvents();
    EXPECT_EQ(t.rowRect("A").height(), 36) << "0.1 s after the last resize";
    t.clock.advance(100);
    EXPECT_EQ(t.rowRect("A").height(), 20);

    t.view->turnOnTemporaryFreeInterfaceUpdating();
    t.window.resize(360, 420);
    QApplication::processEvents();
    EXPECT_EQ(t.rowRect("A").height(), 36) << "at once within 2 s of opening";
    t.clock.advance(2000);
    EXPECT_FALSE(t.view->enableFreeFrameUpdating());
}

TEST(LNEditorOutlineViewTest, SearchSteppingWrapsBothWays)
{
    EditorWindow t(QStringLiteral("A .\nhit1 .\nB .\nhit2 .\nhit3 ."));
    t.model.setFilteredString(QStringLiteral("hit"));
    t.view->setFilteredString(QStringLiteral("hit"));
    const auto next = [&](bool forward) {
        forward ? t.view->selectNextRow()
                : t.view->selectPreviousRow();
        return t.model.itemAtIndex(t.view->currentSelectedRowIndex())->ID();
    };
    t.select({"A"});  // no result: forward gives the last, back the first
    EXPECT_EQ(next(true), QStringLiteral("hit3"));
    EXPECT_EQ(next(true), QStringLiteral("hit1")) << "wraps to the first";
    EXPECT_EQ(next(true), QStringLiteral("hit2"));
    EXPECT_EQ(next(false), QStringLiteral("hit1"));
    EXPECT_EQ(next(false), QStringLiteral("hit3")) << "wraps to the last";
    t.select({"B"});
    EXPECT_EQ(next(false), QStringLiteral("hit1"));

    // No results: the selection stays.
    t.model.setFilteredString(QStringLiteral("nothing"));
    t.view->setFilteredString(QStringLiteral("nothing"));
    t.select({"B"});
    EXPECT_EQ(next(true), QStringLiteral("B"));
    EXPECT_EQ(next(false), QStringLiteral("B"));
}

TEST(LNEditorOutlineViewTest, CollapsingAllDeselectsRowsBelowTheTopLevel)
{
    EditorWindow t(QStringLiteral(R"(
        A
          B
            C .
        D .
    )"));
    t.select({"A", "B", "C"});
    ASSERT_TRUE(t.item("C")->selected());
    t.view->willCollapseAllItems();
    EXPECT_TRUE(t.item("A")->selected());
    EXPECT_FALSE(t.item("B")->selected());
    EXPECT_FALSE(t.item("C")->selected());

    // The collapse reaches the controller at once, an expansion 0.2 s later.
    t.bridge->take();
    t.view->treeItemDidEvent(t.item("A"), KSTreeItemEventTypeCollapse);
    EXPECT_TRUE(t.bridge->take().contains(QStringLiteral("update selection")));
    t.view->treeItemDidEvent(t.item("A"), KSTreeItemEventTypeExpand);
    EXPECT_EQ(t.bridge->take(), QStringList{});
    t.clock.advance(200);
    EXPECT_EQ(t.bridge->take(), QStringList{"update selection"});
}

TEST(LNEditorOutlineViewTest, RightClickSelectsTheRowAndShowsItsMenuLater)
{
    EditorWindow t(QStringLiteral("A .\nB .\nC ."));
    const QPoint point = t.rowRect("B").topLeft() + QPoint(100, 6);
    QTest::mousePress(t.table()->viewport(), Qt::RightButton, {}, point);
    QTest::mouseRelease(t.table()->viewport(), Qt::RightButton, {}, point);
    EXPECT_EQ(t.view->currentSelectedRowIndex(), 1);
    EXPECT_EQ(t.bridge->take(), QStringList{"select rows [1]"});
    t.clock.advance(199);
    EXPECT_EQ(t.bridge->take(), QStringList{});
    t.clock.advance(1);
    EXPECT_EQ(t.bridge->take(), QStringList{"menu B at 100,6 cell B"});

    // The row goes before the menu's time: no menu.
    QTest::mousePress(t.table()->viewport(), Qt::RightButton, {}, t.rowRect("C").topLeft() + QPoint(100, 6));
    t.model.taskTree()->beginLoading();
    t.model.taskTree()->deleteChildAtIndex(2);
    t.model.taskTree()->endLoading();
    t.model.dataUpdated();
    t.bridge->take();
    t.clock.advance(300);
    EXPECT_EQ(t.bridge->take(), QStringList{});
}

TEST(LNEditorOutlineViewTest, DoubleClickOnTheNoteEditsItAndBelowTheRowsAddsOne)
{
    EditorWindow t(QStringLiteral("A .\nB ."));
    t.item("A")->setNotes(QStringLiteral("a note"));
    t.view->updateRowsHeight();
    t.doubleClick("A", QPoint(120, 30));
    EXPECT_TRUE(t.view->isNotesEditing());
    t.view->breakEditingCell();

    t.doubleClick("A", QPoint(120, 8));
    EXPECT_TRUE(t.view->isTitleEditing());
    EXPECT_FALSE(t.view->isNotesEditing());
    t.view->breakEditingCell();

    t.bridge->take();
    QTest::mouseDClick(t.table()->viewport(), Qt::LeftButton, {}, QPoint(100, 300));
    EXPECT_TRUE(t.bridge->take().contains(QStringLiteral("add new item")));
}

TEST(LNEditorOutlineViewTest, Screenshots)
{
    for (const KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        KSDesignStyleManager::instance().setDesignStyle(style);
        EditorWindow t(QStringLiteral(R"(
            Groceries
              Milk .
              Bread .
            Work -
              Report .
            Reading
              Book .
            Plans
              Plumber .
        )"),
                       QSize(460, 360));
        // Screenshots are looked at, not compared: they show the real fonts' metrics.
        t.view->setTextMeasurer(KSTextMeasurer::fontMeasurer());
        t.view->updateEditorViewSettings();
        t.view->setTableViewBackgroundColor(style == KSDesignStyleDark ? QColor(0x3B4750) : QColor(Qt::white));
        t.view->setIsActive(true);
        t.document->setNumerationStyle(1);
        t.item("Milk")->setCompletionState(DMCompletionStateChecked);
        t.item("Bread")->setCompletionState(DMCompletionStateChecked);
        t.item("Report")->setCompletionState(DMCompletionStateChecked);
        t.item("Book")->setTitle(QStringLiteral("Read www.outlines.example and mail me@books.example"));
        t.item("Book")->setNotes(QStringLiteral("A note under the row, shown in the note colour"));
        t.item("Plans")->setTitle(QStringLiteral("Plans for the week"));
        t.item("Plans")->setColor(2);
        t.item("Plans")->setFontStyle(8);
        t.item("Plumber")->setTitle(QStringLiteral("Call the plumber about the kitchen sink that has been dripping "
                                                   "since the weekend"));
        t.model.dataUpdated();
        t.search(QStringLiteral("the"));
        t.select({"Bread", "Plans"});
        QApplication::processEvents();
        const QString suffix = style == KSDesignStyleDark ? QStringLiteral("_dark") : QStringLiteral("_light");
        const QString searched = QStringLiteral("editor_outline") + suffix;
        // Checked rows are drawn grey on purpose: they read as large text does (3:1).
        ReadableScreenshot::expectReadableRows(ReadableScreenshot::expectReadableWindow(&t.window, searched), &t.window,
                                               searched, 3.0);

        // Out of the search: the collapsed group, a note icon standing for the note of an
        // unselected row, and long first lines cut at the tail.
        t.bridge->notesOnlyForSelected = true;
        t.view->updateEditorViewSettings();
        t.search(QString());
        t.select({"Milk"});
        QApplication::processEvents();
        const QString rows = QStringLiteral("editor_outline_rows") + suffix;
        ReadableScreenshot::expectReadableRows(ReadableScreenshot::expectReadableWindow(&t.window, rows), &t.window, rows,
                                               3.0);

        // Each text on its own ground, in its colour: notes and coloured titles, on rows selected and not.
        t.bridge->notesOnlyForSelected = false;
        t.view->updateEditorViewSettings();
        t.item("Groceries")->setColor(2);
        t.item("Groceries")->setNotes(QStringLiteral("A note on a red row"));
        t.item("Work")->setColor(3);
        t.model.dataUpdated();
        t.view->updateRowsHeight();
        t.select({"Book", "Work"});
        t.window.resize(460, 560);  // every row in view
        QApplication::processEvents();
        const QString texts = QStringLiteral("editor_outline_texts") + suffix;
        const QImage shot = ReadableScreenshot::expectReadableWindow(&t.window, texts);
        const auto area = [&t](const QString &id, const QWidget *part) {
            LNEditorCell *cell = t.cell(id);
            const QPoint row = t.rowRect(id).topLeft() + t.table()->viewport()->mapTo(&t.window, QPoint(0, 0));
            const QRect area(part->mapTo(cell, QPoint(0, 0)) + row, part->size());
            EXPECT_TRUE(t.window.rect().contains(area)) << id.toStdString() << " in view";
            return area;
        };
        const QColor noteGrey = ColorPlus::colorWithHEX(style == KSDesignStyleDark ? 0x919191 : 0x909296);
        for (const QString id : {"Groceries", "Book"}) {
            ASSERT_TRUE(t.cell(id)->noteContainer()->isVisibleTo(t.cell(id))) << id.toStdString();
            ReadableScreenshot::expectTextInColour(shot, area(id, t.cell(id)->noteContainer()), noteGrey,
                                                   texts + u" note of "_s + id);
        }
        for (const QString id : {"Groceries", "Work"}) {
            ReadableScreenshot::expectTextInColour(shot, area(id, t.cell(id)->titleView()),
                                                   ColorPlus::ksFontColorColorForIntegerColor(t.item(id)->color()),
                                                   texts + u" title of "_s + id);
        }
    }
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
}

// Editing a long title once laid the whole title out as one paragraph, and measured it whole, many
// times over when the edit began, at each key and when it ended: the work grew faster than the
// title (4.5 s at 1 MB, more than 10 minutes at 50 MB). Counted in work rather than timed: a title
// ten times as long makes the row measure no more characters, and its title view lays out only a
// few pieces of it, from the start of the edit to its end.
TEST(LNEditorOutlineViewTest, ALongTitleIsEditedMeasuringAndLayingOutOnlyWhatShows)
{
    struct Work
    {
        qsizetype measuredAtBegin = 0;
        qsizetype measuredTyping = 0;
        qsizetype measuredAtEnd = 0;
        qsizetype laidOut = 0;  // the most characters the title view had laid out
    };
    const auto edit = [](qsizetype length) {
        EditorWindow t(QStringLiteral("A .\nB ."));
        RecordingMeasurer measurer;
        t.view->setTextMeasurer(measurer);
        QString title;
        while (title.size() < length)
            title += u"Pack the tent and the stove, and leave the route at www.example.org with someone. "_s;
        title.chop(1);  // as the row stores it
        t.item("A")->setTitle(title);
        Work work;
        // The characters of the title view's paragraphs that have lines.
        const auto noteLaidOut = [&t, &work] {
            t.window.grab();
            qsizetype characters = 0;
            const QTextDocument *document = t.cell("A")->titleView()->document();
            for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
                characters += block.layout()->lineCount() > 0 ? block.length() : 0;
            work.laidOut = std::max(work.laidOut, characters);
        };

        measurer.total = 0;
        t.doubleClick("A");
        LNEditorCell *cell = t.cell("A");
        EXPECT_TRUE(cell->isTitleEditingNow());
        noteLaidOut();
        work.measuredAtBegin = std::exchange(measurer.total, 0);
        EXPECT_EQ(cell->titleOfItem(), title) << "the whole title is edited";
        EXPECT_TRUE(cell->editsLongTitle());
        EXPECT_EQ(t.rowRect("A").height(), int(t.view->editingCellHeight()));
        EXPECT_LE(t.rowRect("A").height(), t.table()->viewport()->height()) << "it scrolls in the outline";

        QTest::keyClick(cell->titleView(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(cell->titleView(), u"Done"_s);
        noteLaidOut();
        work.measuredTyping = std::exchange(measurer.total, 0);

        t.view->breakEditingCell();
        noteLaidOut();
        work.measuredAtEnd = measurer.total;
        EXPECT_EQ(t.item("A")->title(), title + u"Done"_s);
        EXPECT_FALSE(cell->editsLongTitle());
        EXPECT_LE(cell->titleView()->text().size(), LNEditorCell::LongestShownTitle + 1) << "a bounded part shows";
        EXPECT_LE(measurer.longest, LNEditorCell::LongestShownTitle + 1);
        return work;
    };
    const Work shorter = edit(200'000);
    const Work longer = edit(2'000'000);
    EXPECT_EQ(longer.measuredAtBegin, shorter.measuredAtBegin);
    EXPECT_EQ(longer.measuredTyping, shorter.measuredTyping);
    EXPECT_EQ(longer.measuredAtEnd, shorter.measuredAtEnd);
    EXPECT_LE(longer.laidOut, 4 * LNTextView::LongestPiece);
}

// Editing begun by the command puts the caret at the end of the title: the view scrolls there, so
// that what is typed shows, whether the title went in at once or over several turns.
TEST(LNEditorOutlineViewTest, BeginningTheEditOfALongTitleShowsTheCaret)
{
    for (const qsizetype length : {qsizetype(3000), qsizetype(200'000), 2 * LNTextView::FillStep + 100}) {
        SCOPED_TRACE(length);
        EditorWindow t(QStringLiteral("A .\nB ."));
        QString title;
        while (title.size() < length)
            title += u"Pack the tent and the stove, and leave the route at www.example.org with someone. "_s;
        t.item("A")->setTitle(title);
        t.select({"A"});
        t.view->startCellEditing(KSIndexPath{t.row("A")}, false);
        t.clock.advance(300);
        LNEditorCell *cell = t.cell("A");
        ASSERT_TRUE(cell->isTitleEditingNow());
        LNTextView *view = cell->titleView();
        ASSERT_TRUE(QTest::qWaitFor([view] { return !view->isFilling(); }, 30000));
        t.clock.advance(300);
        QApplication::processEvents();
        EXPECT_EQ(view->textCursor().position(), view->document()->characterCount() - 1) << "at the end";
        const QPoint caret = view->cursorRect().center();
        const QWidget *outline = t.table()->viewport();
        EXPECT_TRUE(view->viewport()->rect().contains(caret)) << "in its view";
        EXPECT_TRUE(outline->rect().contains(view->viewport()->mapTo(outline, caret))) << "in the outline";
    }
}

// A long title goes in over several turns of the event loop. The keys typed meanwhile once went
// nowhere or to the end of the part in so far; ending the edit early once could keep only that part.
TEST(LNEditorOutlineViewTest, ALongTitleFillingKeepsTheKeysTypedAndTheWholeTitle)
{
    EditorWindow t(QStringLiteral("A .\nB ."));
    QString title;
    while (title.size() < 2 * LNTextView::FillStep + 100)
        title += u"Pack the tent and the stove, and leave the route at www.example.org with someone. "_s;
    title.chop(1);
    t.item("A")->setTitle(title);
    const auto begin = [&t] {
        t.doubleClick("A");
        LNEditorCell *cell = t.cell("A");
        EXPECT_TRUE(cell->isTitleEditingNow());
        EXPECT_TRUE(cell->titleView()->isFilling()) << "the title is still going in";
        return cell->titleView();
    };

    // Keys typed while it fills land at the caret's place, the end, in order, once it is in.
    LNTextView *view = begin();
    QTest::keyClicks(view, u"Done"_s);
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_TRUE(QTest::qWaitFor([view] { return !view->isFilling(); }, 30000));
    // (Compared as truth values: a failure would print megabytes.)
    EXPECT_TRUE(view->text() == title + u"Don"_s) << view->text().right(10).toStdString();
    // The last part is styled where its own text lies: its last address is a link, and the space
    // before it is not.
    const QTextCursor address =
        view->document()->find(u"www.example.org"_s, view->document()->characterCount() - 1, QTextDocument::FindBackward);
    ASSERT_FALSE(address.isNull());
    QTextCursor probe(view->document());
    probe.setPosition(address.selectionStart() + 1);
    EXPECT_EQ(probe.charFormat().anchorHref(), u"http://www.example.org"_s);
    probe.setPosition(address.selectionStart());
    EXPECT_FALSE(probe.charFormat().isAnchor());
    t.view->breakEditingCell();
    EXPECT_TRUE(t.item("A")->title() == title + u"Don"_s) << t.item("A")->title().right(10).toStdString();

    // Ending the edit before the title is all in keeps the whole title, with the keys typed.
    title += u"Don"_s;
    view = begin();
    t.view->breakEditingCell();
    EXPECT_TRUE(t.item("A")->title() == title) << t.item("A")->title().right(10).toStdString();
    view = begin();
    QTest::keyClicks(view, u"!"_s);
    t.view->breakEditingCell();
    EXPECT_TRUE(t.item("A")->title() == title + u"!"_s) << t.item("A")->title().right(10).toStdString();
}
