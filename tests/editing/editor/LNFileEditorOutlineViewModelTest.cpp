// The editor's outline model on a document: the check filter, numbering (cached per reload, on
// demand for rows inside collapsed rows), search in notes, the documents list's news, the shown
// document, the selection flags, the text of copied rows, and undo of document settings on the
// document's own undo manager.

#include "EditorFixture.h"

#include "model/document/DMAppSettings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace OutlineFixture;
using namespace Qt::StringLiterals;

namespace {

// C is a checked leaf; A has one checked child; B's only child B1 has all children checked.
const QString kChecks = uR"(
    A
      A1
      A2
    B
      B1
        B11
      B2
    C
    D
)"_s;
const QStringList kChecked{u"A1"_s, u"B11"_s, u"C"_s};

// Turns of the event loop while `busy` answers true (ten seconds at most): steps of the model,
// and results that worker threads hand back.
void runWhile(const std::function<bool()> &busy)
{
    QDeadlineTimer deadline(10000);
    while (busy() && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::yieldCurrentThread();
    }
}

} // namespace

TEST(LNFileEditorOutlineViewModelTest, DisplayFilterHidesCheckedOrUncheckedRows)
{
    struct Case
    {
        const char *name;
        std::optional<bool> hideChecked, hideUnchecked;
        QString rows;
    };
    const QList<Case> cases{
        {"no answer from the delegate hides nothing", std::nullopt, std::nullopt, normalized(kChecks)},
        {"checked rows, and parents whose children are all checked", true, false, u"A\n  A2\nB\n  B2\nD\n"_s},
        {"unchecked rows stay while a row below is checked, at any depth", false, true,
         u"A\n  A1\nB\n  B1\n    B11\nC\n"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorOutline t(kChecks);
        t.check(kChecked);
        t.view.hideCheckedAnswer = c.hideChecked;
        t.view.hideUncheckedAnswer = c.hideUnchecked;
        t.model.dataUpdated();
        EXPECT_EQ(t.rows(), c.rows);
    }
}

TEST(LNFileEditorOutlineViewModelTest, CheckingUnderAFilterShowsOrHidesRowsAtOnce)
{
    EditorOutline t(kChecks);
    t.check(kChecked);
    t.filter(true, false);
    t.model.checkUncheckItemWithId(u"A2"_s);
    EXPECT_EQ(t.rows(), u"B\n  B2\nD\n"_s); // A2 checked, so A reads checked too
    // Whole-list updates while filtering: no animated row changes reach the view.
    EXPECT_FALSE(t.view.lines.filter(u"willUpdate"_s).isEmpty());
    EXPECT_TRUE(t.view.lines.filter(u"will 0"_s).isEmpty());

    t.filter(false, true);
    EXPECT_EQ(t.rows(), u"A\n  A1\n  A2\nB\n  B1\n    B11\nC\n"_s);
    t.model.checkUncheckItemWithId(u"B11"_s); // the last checked row under B
    EXPECT_EQ(t.rows(), u"A\n  A1\n  A2\nC\n"_s);
}

TEST(LNFileEditorOutlineViewModelTest, NumberingFollowsTheFilterAndIsAskedOnDemand)
{
    EditorOutline t(u"X\n  X1\n  X2\nY\nZ -\n  Z1\n  Z2"_s);
    t.document->setNumerationStyle(2);
    t.model.dataUpdated();
    const auto numbering = [&t](const QString &id) { return t.model.numerationStringForItem(t.row(id)); };
    EXPECT_EQ(numbering(u"X"_s), u"1"_s);
    EXPECT_EQ(numbering(u"X2"_s), u"1.2"_s);
    EXPECT_EQ(numbering(u"Z"_s), u"3"_s);
    EXPECT_EQ(t.model.numerationStringForItem(nullptr), u""_s);

    // Z2 is inside a collapsed row: computed on the first request and kept until the next reload.
    t.root()->beginLoading();
    t.row(u"Z"_s)->addChildAtIndex(DMDocumentInnerObject::rootInnerObject(), 0);
    t.root()->endLoading();
    EXPECT_EQ(numbering(u"Z2"_s), u"3.3"_s);
    t.model.dataUpdated();
    EXPECT_EQ(numbering(u"Z2"_s), u"3.3"_s);
    t.root()->beginLoading();
    t.row(u"Z"_s)->totalChildAtIndex(0)->deleteFromParent();
    t.root()->endLoading();
    EXPECT_EQ(numbering(u"Z2"_s), u"3.3"_s);
    t.model.dataUpdated();
    EXPECT_EQ(numbering(u"Z2"_s), u"3.2"_s);

    // With the middle of three siblings hidden, the third is numbered as the second, shown or not.
    t.check({u"Y"_s, u"Z1"_s});
    t.filter(true, false);
    EXPECT_EQ(t.rows(), u"X\n  X1\n  X2\nZ\n"_s);
    EXPECT_EQ(numbering(u"Z"_s), u"2"_s);
    EXPECT_EQ(numbering(u"Z2"_s), u"2.1"_s);

    t.document->setNumerationStyle(0);
    t.model.dataUpdated();
    EXPECT_EQ(numbering(u"X2"_s), u""_s);
}

TEST(LNFileEditorOutlineViewModelTest, SearchFindsNotesAndHidesNothing)
{
    EditorOutline t(u"A\n  B\nC"_s);
    t.row(u"B"_s)->setNotes(u"Buy MILK"_s);
    t.row(u"C"_s)->setTitle(u"milk and bread"_s);
    t.model.setFilteredString(u"milk"_s);
    EXPECT_EQ(titles(t.model.searchResultsArray()), u"B milk and bread"_s);
    EXPECT_EQ(t.model.totalItemsCount(), 3);
    EXPECT_FALSE(t.row(u"A"_s)->isHidden());
}

TEST(LNFileEditorOutlineViewModelTest, SearchInStepsAnswersMeanwhileAndTheNewestTextWins)
{
    // 300 rows, every tenth a match: hit0, row1, ..., row9, hit10, ...; notes are searched too.
    QStringList lines;
    for (int row = 0; row < 300; ++row)
        lines << (row % 10 == 0 ? u"hit%1"_s : u"row%1"_s).arg(row);
    EditorOutline t(lines.join(u'\n'));
    t.row(u"row299"_s)->setNotes(u"a HIT1 in a note"_s);
    t.model.setFindsResultsInSteps(true);
    t.model.setResultRowsPerStep(25);
    QStringList reports;  // the text and the result count at each report
    QObject::connect(&t.model, &KSOutlineViewModel::searchResultsUpdated,
                     [&] { reports << u"%1 %2"_s.arg(t.model.filteredString()).arg(t.model.searchResultsCount()); });
    const auto runUntilFound = [&] { runWhile([&] { return t.model.isFindingResults(); }); };

    const quint64 stepsBefore = t.model.resultStepsTaken();
    t.model.setFilteredString(u"hit"_s);
    EXPECT_TRUE(t.model.isFindingResults());
    EXPECT_EQ(t.model.searchResultsCount(), 0);
    // An event posted now is delivered while the search still runs.
    bool answered = false;
    QTimer::singleShot(0, &t.model, [&] { answered = true; });
    while (!answered)
        QCoreApplication::processEvents();
    EXPECT_TRUE(t.model.isFindingResults());

    // A newer text replaces the older search where it stands: the rows stay (no reload), and only
    // its own results are reported. A row renamed meanwhile is found too.
    t.view.lines.clear();
    t.model.setFilteredString(u"hit1"_s);
    EXPECT_EQ(t.model.searchResultsCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(t.view.lines.contains(u"didUpdate"_s));
    t.row(u"row1"_s)->setTitle(u"hit1 renamed"_s);
    runUntilFound();
    EXPECT_EQ(t.model.totalItemsCount(), 300);
    EXPECT_EQ(titles(t.model.searchResultsArray()),
              u"hit1 renamed hit10 hit100 hit110 hit120 hit130 hit140 hit150 hit160 hit170 hit180 hit190 row299"_s);
    EXPECT_EQ(reports, QStringList(u"hit1 13"_s));
    // Counted in work: the 300 rows' texts were copied 25 rows a step.
    EXPECT_GE(t.model.resultStepsTaken() - stepsBefore, 300u / 25);

    // The texts copied serve the next text at once: no step; without steps the list is complete at
    // once; the empty text ends the search.
    const quint64 stepsThen = t.model.resultStepsTaken();
    t.model.setFilteredString(u"hit2"_s);
    runUntilFound();
    EXPECT_EQ(t.model.resultStepsTaken(), stepsThen);
    EXPECT_EQ(t.model.searchResultsCount(), 11);
    t.model.setFindsResultsInSteps(false);
    t.model.setFilteredString(u"hit29"_s);
    EXPECT_FALSE(t.model.isFindingResults());
    EXPECT_EQ(titles(t.model.searchResultsArray()), u"hit290"_s);
    t.model.setFindsResultsInSteps(true);
    t.model.setFilteredString(QString());
    EXPECT_FALSE(t.model.isFindingResults());
    EXPECT_EQ(t.model.searchResultsCount(), 0);
}

TEST(LNFileEditorOutlineViewModelTest, ResultsFoundAtOnceComeWithTheRowsTakenInInSteps)
{
    // Search rows: A, hit1, row2, hit3, B, hit5, row6, hit7.
    EditorOutline t(u"A\n  hit1\n  row2\n  hit3\nB\n  hit5\n  row6\n  hit7"_s);
    t.model.setTakesRowsInSteps(true);
    t.model.setRowsPerStep(3);
    t.model.setFilteredString(u"hit"_s);
    ASSERT_TRUE(t.model.isTakingRowsIn());
    EXPECT_EQ(titles(t.model.searchResultsArray()), u"hit1"_s);
    runWhile([&] { return t.model.isTakingRowsIn(); });
    ASSERT_FALSE(t.model.isTakingRowsIn());
    EXPECT_EQ(titles(t.model.allVisibleElementsArray()), u"A hit1 row2 hit3 B hit5 row6 hit7"_s);
    EXPECT_EQ(titles(t.model.searchResultsArray()), u"hit1 hit3 hit5 hit7"_s);
}

TEST(LNFileEditorOutlineViewModelTest, ResultsFoundInStepsComeFromTheSlicesTakenIn)
{
    // Search rows: A, hit1, row2, hit3, B, hit5, row6, hit7. C and its rows are checked and hidden:
    // the walk's last slice takes in no row.
    EditorOutline t(u"A\n  hit1\n  row2\n  hit3\nB\n  hit5\n  row6\n  hit7\nC\n  hit9\n  hit10"_s);
    t.check({u"C"_s, u"hit9"_s, u"hit10"_s});
    t.filter(true, false);
    t.model.setTakesRowsInSteps(true);
    t.model.setFindsResultsInSteps(true);
    t.model.setRowsPerStep(4);
    const quint64 copySteps = t.model.resultStepsTaken();
    t.model.setFilteredString(u"hit"_s);
    ASSERT_TRUE(t.model.isTakingRowsIn());
    runWhile([&] { return t.model.isFindingResults(); });
    ASSERT_FALSE(t.model.isFindingResults());
    EXPECT_FALSE(t.model.isTakingRowsIn());
    EXPECT_EQ(titles(t.model.allVisibleElementsArray()), u"A hit1 row2 hit3 B hit5 row6 hit7"_s);
    EXPECT_EQ(titles(t.model.searchResultsArray()), u"hit1 hit3 hit5 hit7"_s);
    // The texts came with the rows: no step of their own copied them.
    EXPECT_EQ(t.model.resultStepsTaken(), copySteps);
    // A result's row, and a row's place among the results.
    EXPECT_EQ(t.model.searchResultRow(1), 3);
    EXPECT_EQ(t.model.searchResultItemAtIndex(3)->ID(), t.row(u"hit7"_s)->ID());
    EXPECT_EQ(t.model.searchResultIndexInGlobalListAtIndex(5), 2);
    EXPECT_EQ(t.model.searchResultIndexInGlobalListAtIndex(2), KSNotFound);
    EXPECT_EQ(t.model.searchResultIndexInGlobalListAtIndex(99), KSNotFound);
    EXPECT_EQ(t.model.searchResultRow(4), KSNotFound);
}

TEST(LNFileEditorOutlineViewModelTest, APreparedSearchShowsWhatAnyOtherSearchShows)
{
    // Search rows: A, hit1, row2, hit3, B (collapsed, opened by the search), hit5, row6, hit7,
    // D, hit12. C and its rows are checked and hidden.
    const QString outline = u"A\n  hit1\n  row2\n  hit3\nB -\n  hit5\n  row6\n  hit7\nC\n  hit9\n  hit10\nD\n  hit12"_s;
    const auto runUntilFound = [](EditorOutline &t) {
        runWhile([&] { return t.model.isFindingResults() || t.model.isTakingRowsIn() || t.model.isPreparingSearch(); });
    };
    // How far the rows were walked before the search, the text typed meanwhile (compared as it
    // was walked), and what changed in the tree meanwhile.
    enum Walked { None, OneTurn, All };
    const QString rows = u"A hit1 row2 hit3 B hit5 row6 hit7 D hit12"_s;
    const QString results = u"hit1 hit3 hit5 hit7 hit12"_s;
    const struct
    {
        const char *name;
        Walked walked;
        QString typed;
        std::function<void(EditorOutline &)> change;
        QString rows;
        QString results;
    } cases[] = {
        {"not yet walked", None, {}, {}, rows, results},
        {"walked in part", OneTurn, u"hit"_s, {}, rows, results},
        {"walked whole", All, {}, {}, rows, results},
        {"walked whole, the text typed", All, u"hit"_s, {}, rows, results},
        {"walked whole, another text typed", All, u"hit1"_s, {}, rows, results},
        {"a row renamed", All, u"hit"_s, [](EditorOutline &t) { t.row(u"row6"_s)->setTitle(u"hit6"_s); },
         u"A hit1 row2 hit3 B hit5 hit6 hit7 D hit12"_s, u"hit1 hit3 hit5 hit6 hit7 hit12"_s},
        {"a row added", All, {}, [](EditorOutline &t) { t.row(u"B"_s)->addChild(newRow(u"hit8"_s)); },
         u"A hit1 row2 hit3 B hit5 row6 hit7 hit8 D hit12"_s, u"hit1 hit3 hit5 hit7 hit8 hit12"_s},
        {"a row deleted", OneTurn, {}, [](EditorOutline &t) { t.row(u"hit3"_s)->deleteFromParent(); },
         u"A hit1 row2 B hit5 row6 hit7 D hit12"_s, u"hit1 hit5 hit7 hit12"_s},
        {"a row collapsed", All, {}, [](EditorOutline &t) { t.row(u"A"_s)->setIsExpanded(false); }, rows, results},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EditorOutline t(outline);
        t.check({u"C"_s, u"hit9"_s, u"hit10"_s});
        t.filter(true, false);
        t.model.setTakesRowsInSteps(true);
        t.model.setFindsResultsInSteps(true);
        t.model.setRowsPerStep(3);
        t.model.prepareSearch(c.typed);
        ASSERT_TRUE(t.model.isSearchPrepared());
        if (c.walked == OneTurn)
            QCoreApplication::processEvents();
        if (c.walked == All)
            runUntilFound(t);
        EXPECT_EQ(t.model.isPreparingSearch(), c.walked != All);
        if (c.change) {
            c.change(t);
            EXPECT_FALSE(t.model.isSearchPrepared());
        }
        t.model.setFilteredString(u"hit"_s);
        EXPECT_FALSE(t.model.isSearchPrepared());
        runUntilFound(t);
        EXPECT_EQ(titles(t.model.allVisibleElementsArray()), c.rows);
        EXPECT_EQ(titles(t.model.searchResultsArray()), c.results);
        // Once the search ends, its rows are walked again only when asked.
        t.model.setFilteredString(QString());
        EXPECT_FALSE(t.model.isSearchPrepared());
    }
}

TEST(LNFileEditorOutlineViewModelTest, APreparedSearchWalksNoRowAgainAndOnlyWhereItCanServe)
{
    QStringList lines;
    for (int row = 0; row < 40; ++row)
        lines << u"row%1"_s.arg(row) << u"  hit%1"_s.arg(row);
    const auto searchCost = [&](bool prepared) {
        EditorOutline t(lines.join(u'\n'));
        t.model.setTakesRowsInSteps(true);
        t.model.setFindsResultsInSteps(true);
        t.model.setRowsPerStep(7);
        if (prepared) {
            t.model.prepareSearch();
            runWhile([&] { return t.model.isPreparingSearch(); });
        }
        const quint64 before = t.model.visitedRows();
        t.model.setFilteredString(u"hit3"_s);
        runWhile([&] { return t.model.isFindingResults(); });
        EXPECT_EQ(titles(t.model.searchResultsArray()), u"hit3 hit30 hit31 hit32 hit33 hit34 hit35 hit36 hit37 hit38 hit39"_s);
        return t.model.visitedRows() - before;
    };
    // Neither walked again nor entered in the rows' index again: taken whole.
    EXPECT_EQ(searchCost(false) - searchCost(true), 2 * 80u);

    // The text typed is compared while the field waits, and so is a longer one during the search:
    // neither search compares a row again.
    {
        EditorOutline t(lines.join(u'\n'));
        t.model.setTakesRowsInSteps(true);
        t.model.setFindsResultsInSteps(true);
        t.model.prepareSearch(u"hit3"_s);
        runWhile([&] { return t.model.isPreparingSearch() || t.model.comparedRows() < 80; });
        t.model.setFilteredString(u"hit3"_s);
        runWhile([&] { return t.model.isFindingResults(); });
        EXPECT_EQ(t.model.searchResultsCount(), 11);
        const quint64 compared = t.model.comparedRows();
        EXPECT_EQ(compared, 80u);
        t.model.prepareSearch(u"hit35"_s);
        runWhile([&] { return t.model.comparedRows() < compared + 80; });
        t.model.setFilteredString(u"hit35"_s);
        runWhile([&] { return t.model.isFindingResults(); });
        EXPECT_EQ(titles(t.model.searchResultsArray()), u"hit35"_s);
        EXPECT_EQ(t.model.comparedRows(), compared + 80);
    }

    // Nothing is walked ahead while results are found at once, nor during a search.
    EditorOutline t(u"A\n  B"_s);
    t.model.setTakesRowsInSteps(true);
    t.model.setFindsResultsInSteps(false);
    t.model.prepareSearch();
    EXPECT_FALSE(t.model.isSearchPrepared());
    t.model.setFindsResultsInSteps(true);
    t.model.setFilteredString(u"B"_s);
    t.model.prepareSearch();
    EXPECT_FALSE(t.model.isSearchPrepared());
    t.model.setFilteredString(QString());
    t.model.prepareSearch();
    EXPECT_TRUE(t.model.isSearchPrepared());
    t.model.cancelPreparedSearch();
    EXPECT_FALSE(t.model.isSearchPrepared());
}

TEST(LNFileEditorOutlineViewModelTest, DocumentsListNewsReachTheShownDocumentOnly)
{
    EditorOutline t(u"A"_s);
    LNFileEditorOutlineViewModel &editor = t.model;
    editor.modelWillUpdateForItemsWithIDs({u"OTHER"_s});
    editor.modelDidUpdateForItemsWithIDs({u"OTHER"_s});
    editor.outlinesArrayDidUpdate({u"OTHER"_s});
    EXPECT_EQ(t.view.take(), QStringList());

    editor.modelWillUpdateForItemsWithIDs({u"DOC"_s, u"OTHER"_s, u"DOC"_s});
    EXPECT_EQ(t.view.take(), (QStringList{u"willUpdate"_s, u"willUpdate"_s}));
    editor.modelDidUpdateForItemsWithIDs({u"DOC"_s, u"DOC"_s});
    EXPECT_EQ(t.view.take(), (QStringList{u"willUpdate"_s, u"didUpdate"_s, u"didFinishSync"_s, u"willUpdate"_s,
                                          u"didUpdate"_s, u"didFinishSync"_s}));
    editor.outlinesArrayDidUpdate({u"DOC"_s});
    EXPECT_EQ(t.view.take(), (QStringList{u"willUpdate"_s, u"didUpdate"_s}));
    editor.modelUpdateFinished();
    editor.modelUpdateFailed();
    EXPECT_EQ(t.view.take(), (QStringList{u"didFinishSync"_s, u"didFinishSync"_s}));

    // Closing the document.
    EXPECT_EQ(editor.taskTree(), t.root());
    editor.setTreeItem(nullptr);
    EXPECT_EQ(t.model.ownerDocument(), nullptr);
    EXPECT_EQ(t.model.undoManager(), nullptr);
    EXPECT_EQ(t.model.totalItemsCount(), 0);
    EXPECT_EQ(t.model.numerationStyle(), 0);
}

TEST(LNFileEditorOutlineViewModelTest, TheEditorListensToTheDocumentItShowsUntilItShowsAnotherOrGoes)
{
    auto t = std::make_unique<EditorOutline>(u"A"_s);
    const KSTreeItemEventsNotifier *editor = &t->model;
    const auto first = t->document;
    EXPECT_TRUE(first->hasListener(editor));

    const auto other = documentWithRows(u"B"_s);
    t->model.setTreeItem(other->context());
    EXPECT_FALSE(first->hasListener(editor));
    EXPECT_TRUE(other->hasListener(editor));
    // A row of the document no longer shown changes nothing here; one of the shown one does.
    t->view.take();
    first->context()->addChild(KSTreeItem::create<DMDocumentInnerObject>());
    EXPECT_EQ(t->view.take(), QStringList());
    std::static_pointer_cast<DMDocumentInnerObject>(other->context()->childWithId(u"B"_s))->setTitle(u"Bee"_s);
    EXPECT_FALSE(t->view.take().isEmpty());

    t.reset();
    EXPECT_FALSE(other->hasListener(editor));
}

TEST(LNFileEditorOutlineViewModelTest, ShowingAnotherDocumentCancelsTheSelectionFirst)
{
    EditorOutline t(u"A"_s);
    t.model.setTreeItem(t.root());
    EXPECT_EQ(t.view.take(), (QStringList{u"willUpdate"_s, u"didUpdate"_s}));

    const auto other = documentWithRows(u"B\nC"_s);
    t.model.setTreeItem(other->context());
    EXPECT_EQ(t.view.take(), (QStringList{u"cancelSelection"_s, u"willUpdate"_s, u"didUpdate"_s}));
    EXPECT_EQ(t.model.ownerDocument(), other);
    EXPECT_EQ(t.model.undoManager(), other->undoManager());
    EXPECT_EQ(t.rows(), u"B\nC\n"_s);
}

TEST(LNFileEditorOutlineViewModelTest, SelectionFlags)
{
    EditorOutline t(u"A\n  B\n  C\nD -\n  E"_s);
    t.model.selectVisibleItemAtIndex(t.model.totalItemsCount()); // past the end: nothing
    t.model.selectVisibleItemAtIndex(-1);
    EXPECT_EQ(t.model.visibleSelectedItemIndexes(), QList<qsizetype>());

    t.model.selectVisibleItemAtIndex(3);
    t.model.selectItem(t.row(u"B"_s));
    t.model.selectItem(t.row(u"E"_s)); // inside a collapsed row: flagged, not visible
    t.model.selectItem(nullptr);
    EXPECT_EQ(t.model.visibleSelectedItemIndexes(), (QList<qsizetype>{1, 3}));

    // A filter hides a flagged row and keeps its flag.
    t.check({u"B"_s});
    t.filter(true, false);
    EXPECT_EQ(t.model.visibleSelectedItemIndexes(), (QList<qsizetype>{2}));
    t.filter(false, false);
    EXPECT_EQ(t.model.visibleSelectedItemIndexes(), (QList<qsizetype>{1, 3}));

    t.model.deselectITem(t.row(u"A"_s));
    EXPECT_EQ(t.model.visibleSelectedItemIndexes(), (QList<qsizetype>{3}));
    t.model.deselectAllItems();
    EXPECT_FALSE(t.row(u"E"_s)->selected());
    EXPECT_EQ(LNFileEditorOutlineViewModel::sortIndexes({3, 1, 2}), (QList<qsizetype>{1, 2, 3}));
}

TEST(LNFileEditorOutlineViewModelTest, TextOfCopiedRows)
{
    EditorOutline t(u"A\n  A1\n  A2\nB"_s);
    t.check({u"A1"_s});
    t.row(u"A2"_s)->setNotes(u"note"_s);
    t.document->setShowCheckBox(true);
    t.document->setNumerationStyle(2);
    t.model.dataUpdated();
    t.select({u"A"_s, u"A1"_s});
    // Each row numbers as on the screen (once the copied row numbered as a row without a parent).
    EXPECT_EQ(t.model.selectedElementsDescription(), u"▾ ▣ 1 A\n    - ✓ 1.1 A1\n    - □ 1.2 A2\n       note"_s);
    t.document->setShowCheckBox(false);
    EXPECT_EQ(t.model.allElementsDescription(), u"▾ 1 A\n    - 1.1 A1\n    - 1.2 A2\n       note\n- 2 B"_s);
    EXPECT_EQ(t.model.descriptionForItemsArray({}), u""_s);
}

// The step that undoes a setting lives in the history the document itself owns: once nothing else
// holds the document, it goes, history and all.
TEST(LNFileEditorOutlineViewModelTest, ASettingsUndoStepDoesNotKeepItsDocumentAlive)
{
    std::weak_ptr<DMDocument> document;
    {
        EditorOutline t(u"A"_s);
        document = t.document;
        {
            KSUndoManager::UserCommandScope command;
            t.document->setNumerationStyle(3);
        }
        ASSERT_TRUE(t.model.canUndo());
    }
    EXPECT_TRUE(document.expired());
}

TEST(LNFileEditorOutlineViewModelTest, DocumentSettingsUndoOnTheShownDocumentOnly)
{
    EditorOutline t(u"A"_s);
    {
        KSUndoManager::UserCommandScope command;
        t.document->setNumerationStyle(3);
        t.document->setHideCheckedElements(true);
    }
    t.model.undo();
    EXPECT_EQ(t.document->numerationStyle(), 0);
    EXPECT_FALSE(t.document->hideCheckedElements());
    t.model.redo();
    EXPECT_EQ(t.document->numerationStyle(), 3);
    EXPECT_TRUE(t.document->hideCheckedElements());
    t.model.undo();
    EXPECT_EQ(t.document->numerationStyle(), 0);
    t.document->undoManager()->removeAllActions();

    // Another document, the settings item, and keys that are no user setting register nothing here.
    const auto other = documentWithRows(u"B"_s);
    auto settings = KSTreeItem::create<DMAppSettings>();
    settings->beginObservation();
    {
        KSUndoManager::UserCommandScope command;
        other->setNumerationStyle(2);
        settings->setValueForKey(QVariant(qint64(3)), u"numerationStyle"_s);
        t.document->setLastModificationTime(1000);
    }
    EXPECT_FALSE(t.model.canUndo());
    EXPECT_EQ(other->numerationStyle(), 2);
    EXPECT_FALSE(other->undoManager()->canUndo());
}
