/*
 * Drives the outline controller as a user's commands do, adding, splitting, deleting, moving,
 * expanding, copying and editing titles, and checks the rows, the edited cell and the pane's log.
 * An accepted add first ends the title editing and the search under way, then goes through the
 * controller's animation queue, where it may open the current group, makes its row and starts
 * editing it. Its time is kept, and further adds and splits are refused for a short while after
 * it. The pane's lock turns off adding, deleting, cutting and pasting. The last tests turn to the
 * queue itself.
 */
#include "views/controllers/KSOutlineViewController.h"

#include "ControllerFixture.h"
#include "editing/pasteboard/Pasteboard.h"
#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "support/Screenshots.h"
#include "views/controllers/KSOutlineViewAnimationQueue.h"

#include <QMimeData>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// With D collapsed the outline shows five rows, A, B, C, D and F at rows 0 to 4, and the row
// counts below start from these. E gets a row only when D opens or a search finds it.
const char *const ControllerTree = R"(
    A
      B .
      C .
    D -
      E .
    F .
)";

// Starts editing the row's title, with the caret after `caret` characters.
void editTitle(ControllerWindow &w, const QString &id, int caret)
{
    // The ID must name a row that is shown, as the cell being edited is used at once to reach the
    // caret.
    w.view()->startCellEditing(KSIndexPath{w.row(id)}, true);
    LNTextView *title = w.view()->editingCell()->titleView();
    QTextCursor cursor = title->textCursor();
    cursor.setPosition(caret);
    title->setTextCursor(cursor);
}

}  // namespace

TEST(KSOutlineViewControllerTest, MakesModelAndViewThroughItsFactoriesAndTakesTheViewAlongWhenDeleted)
{
    // The clock must exist before the controller, which takes its creation time as the date of the
    // last add.
    KSManualClock clock;
    QWidget pane;
    auto *layout = new QVBoxLayout(&pane);
    auto *controller = new TestController;
    EXPECT_NE(dynamic_cast<ControllerTestModel *>(controller->model()), nullptr);
    EXPECT_NE(dynamic_cast<TitleStoringOutlineView *>(controller->view()), nullptr);
    EXPECT_EQ(controller->model()->delegate(), controller);
    EXPECT_EQ(controller->model()->dataSource(), controller);
    EXPECT_EQ(controller->view()->delegate(), controller);
    EXPECT_EQ(controller->view()->dataSource(), controller);
    EXPECT_EQ(controller->mainView(), controller->view());
    EXPECT_EQ(controller->lastAddedDate(), clock.now());

    layout->addWidget(controller->mainView());
    QPointer<QWidget> view = controller->mainView();
    // The view sits in the layout of a pane that lives on, yet it goes with the controller: the
    // QPointer turns null and the layout loses its item.
    delete controller;
    EXPECT_TRUE(view.isNull());
    EXPECT_EQ(layout->count(), 0);
}

TEST(KSOutlineViewControllerTest, RefusesAnAddWithinATenthOfASecondOfTheLastAcceptedOneOrOfItsCreation)
{
    ControllerWindow w(ControllerTree, /*waitPastCreation=*/false);
    // Counted from here, an add is refused at 50 ms, accepted at 110 ms, refused at 160 ms and
    // accepted again at 210 ms.
    const qint64 created = w.controller.lastAddedDate();
    w.select({"F"});
    w.clock.advance(50);
    EXPECT_FALSE(w.controller.addItem());  // 50 ms after creation
    EXPECT_EQ(w.model().totalItemsCount(), 5);
    EXPECT_EQ(w.controller.lastAddedDate(), created);

    w.clock.advance(60);
    ASSERT_TRUE(w.controller.addItem());
    EXPECT_EQ(w.rows(), "A\n  B\n  C\nD\nF\nDefault Item\n");
    EXPECT_EQ(w.editedTitleOwner(), "Default Item");  // edited at once
    EXPECT_EQ(w.selectedTitles(), QStringList{"Default Item"});
    EXPECT_EQ(w.pane.take(), (QStringList{"added Default Item"}));
    EXPECT_EQ(w.controller.keyboardState(), 0);
    EXPECT_EQ(w.view()->keyboardEvent(), 0);
    EXPECT_EQ(w.controller.state(), KSOutlineViewController::StateAdding);

    // A second add 50 ms later ends the editing and adds nothing; the window is not moved.
    w.clock.advance(50);
    EXPECT_FALSE(w.controller.addItem());
    EXPECT_FALSE(w.view()->isTitleEditing());
    EXPECT_EQ(w.model().totalItemsCount(), 6);
    EXPECT_EQ(w.controller.lastAddedDate(), created + 110);
    EXPECT_TRUE(w.pane.take().isEmpty());

    // 150 ms after the accepted one: the second row, after the first, edited in its turn.
    w.clock.advance(50);
    // The gap to the add accepted at 110 ms is exactly 100 ms, which is already enough; only
    // shorter gaps are refused.
    ASSERT_TRUE(w.controller.addItem());
    EXPECT_EQ(w.model().totalItemsCount(), 7);
    EXPECT_EQ(w.row(w.view()->editingCell()->ID()), 6);
}

TEST(KSOutlineViewControllerTest, TheThreeAddCommandsPlaceTheRowAroundTheCurrentRow)
{
    const struct
    {
        bool (KSOutlineViewController::*add)();
        const char *rows;
    } cases[] = {
        {&KSOutlineViewController::addItem, "A\n  B\n  Default Item\n  C\nD\nF\n"},
        {&KSOutlineViewController::addInnerItem, "A\n  B\n    Default Item\n  C\nD\nF\n"},
        {&KSOutlineViewController::addAuntItem, "A\n  B\n  C\nDefault Item\nD\nF\n"},
    };
    for (const auto &c : cases) {
        ControllerWindow w(ControllerTree);
        w.model().addsIntoGroups = false;
        // As a group B gives three different places: after it, inside it, and after its parent A.
        // If the model added into groups, addItem would go inside B just like addInnerItem.
        w.item("B")->setIsGroup(true);
        w.select({"B"});
        ASSERT_TRUE((w.controller.*c.add)());
        EXPECT_EQ(w.rows(), c.rows);
        EXPECT_EQ(w.editedTitleOwner(), "Default Item");
    }
}

TEST(KSOutlineViewControllerTest, AnAddDuringASearchEndsTheSearchFirst)
{
    ControllerWindow w(ControllerTree);
    w.controller.searchStringDidUpdate(QStringLiteral("E"));
    ASSERT_TRUE(w.model().isSearch());
    ASSERT_EQ(w.rows(), "D\n  E\n");
    // E is at row 1 of the search's rows, but row 1 is B once the search is over. The current row
    // therefore has to be worked out after the search has ended.
    w.select({"E"});
    ASSERT_TRUE(w.controller.addItem());
    EXPECT_FALSE(w.model().isSearch());
    // E is no row outside the search (its group is collapsed), so nothing is current: the new
    // row goes last among all rows, and is edited.
    EXPECT_EQ(w.rows(), "A\n  B\n  C\nD\nF\nDefault Item\n");
    EXPECT_EQ(w.editedTitleOwner(), "Default Item");
}

TEST(KSOutlineViewControllerTest, ACollapsedCurrentGroupOpensOnlyWhenTheModelAddsIntoGroups)
{
    for (const bool intoGroups : {true, false}) {
        ControllerWindow w(ControllerTree);
        w.model().addsIntoGroups = intoGroups;
        w.select({"D"});
        ASSERT_TRUE(w.controller.addItem());
        // Going into the group, the add opens D first, so E appears too and the new row follows
        // it. Otherwise D stays closed and the row becomes its next sibling.
        if (intoGroups) {
            EXPECT_EQ(w.rows(), "A\n  B\n  C\nD\n  E\n  Default Item\nF\n");
        } else {
            EXPECT_EQ(w.rows(), "A\n  B\n  C\nD\nDefault Item\nF\n");
        }
        // shownRows() writes IDs where rows() writes titles. They agree for the built rows, but
        // the added row has an ID of its own, so its title is swapped for the ID of the edited
        // cell.
        EXPECT_EQ(w.shownRows(), w.rows().replace(QStringLiteral("Default Item"), w.view()->editingCell()->ID()));
        EXPECT_EQ(w.editedTitleOwner(), "Default Item");
        EXPECT_EQ(w.pane.take(), QStringList{"added Default Item"});
    }
}

TEST(KSOutlineViewControllerTest, AnAddWithoutTreeIsRefusedAndOneThatMakesNoRowStartsNothing)
{
    ControllerWindow w(ControllerTree);
    w.select({"F"});
    editTitle(w, "F", 1);
    const qint64 accepted = w.controller.lastAddedDate();
    // While this is set taskTree() gives null, so it is cleared again before anything needs the
    // tree.
    w.model().hasNoTree = true;
    EXPECT_FALSE(w.controller.addItem());
    EXPECT_FALSE(w.view()->isTitleEditing());  // the editing ended all the same
    EXPECT_EQ(w.controller.lastAddedDate(), accepted);
    w.model().hasNoTree = false;

    w.model().addsNothing = true;
    // True means that the add was accepted, not that a row was made. keyboardState() must be back
    // at 0 even so.
    EXPECT_TRUE(w.controller.addItem());
    EXPECT_EQ(w.model().totalItemsCount(), 5);
    EXPECT_FALSE(w.view()->isTitleEditing());
    EXPECT_EQ(w.controller.keyboardState(), 0);
    EXPECT_TRUE(w.pane.take().isEmpty());
}

TEST(KSOutlineViewControllerTest, SplitCutsTheTitleAtTheCaretIntoANewRowAndNeverLosesText)
{
    {
        ControllerWindow w("abcdef .\nF .\n");
        // The caret after three characters leaves abc in the old row and moves def into the new
        // one below, which is then edited.
        editTitle(w, "abcdef", 3);
        ASSERT_TRUE(w.controller.splitRow());
        EXPECT_EQ(w.tree(), "abc .\ndef .\nF .\n");
        EXPECT_EQ(w.editedTitleOwner(), "def");
        EXPECT_TRUE(w.view()->splitRowString().isEmpty());
    }
    {
        // Within the refusal window nothing is cut.
        ControllerWindow w("abcdef .\n", /*waitPastCreation=*/false);
        editTitle(w, "abcdef", 3);
        // The refusal must come before the cut, or def would be gone from the title with no new
        // row to hold it.
        EXPECT_FALSE(w.controller.splitRow());
        EXPECT_EQ(w.tree(), "abcdef .\n");
        EXPECT_TRUE(w.view()->splitRowString().isEmpty());
    }
    {
        // An add that makes no row gives the cut text back, and keeps none for the next add.
        ControllerWindow w("abcdef .\n");
        w.model().addsNothing = true;
        editTitle(w, "abcdef", 3);
        EXPECT_TRUE(w.controller.splitRow());
        EXPECT_EQ(w.tree(), "abcdef .\n");
        EXPECT_TRUE(w.view()->splitRowString().isEmpty());
        w.model().addsNothing = false;
        w.clock.advance(150);
        w.select({"abcdef"});
        ASSERT_TRUE(w.controller.addItem());
        EXPECT_EQ(w.tree(), "abcdef .\nDefault Item .\n");
    }
}

TEST(KSOutlineViewControllerTest, ATypedTitleSplitAtTheCaretShowsBothRows)
{
    for (KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        KSDesignStyleManager::instance().setDesignStyle(style);
        const bool dark = style == KSDesignStyleDark;
        ControllerWindow w("Groceries\n  Apples .\n  Bread .\nErrands -\n  Post office .\n", true, QSize(360, 220));
        w.view()->setTableViewBackgroundColor(ColorPlus::colorWithHEX(dark ? 0x3B4750 : 0xF9F9F9));
        w.view()->setIsActive(true);
        w.select({"Bread"});
        w.controller.beginEndEditing();
        // Editing starts 0.2 s after the command, so there is no edited cell to type into before
        // this.
        w.clock.advance(200);
        LNTextView *title = w.view()->editingCell()->titleView();
        QTest::keyClick(title, Qt::Key_End);
        QTest::keyClicks(title, QStringLiteral(" and milk"));
        // The typed title, Bread and milk, has 14 characters, so five steps left put the caret at
        // 9, before the space. The old row keeps Bread and; the cut piece starts with a space,
        // which the new row's title drops.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(title, Qt::Key_Left);
        ASSERT_TRUE(w.controller.splitRow());
        EXPECT_EQ(w.tree(), "Groceries\n  Apples .\n  Bread and .\n  milk .\nErrands -\n  Post office .\n");
        EXPECT_EQ(w.editedTitle(), "milk");
        saveScreenshot(&w.window, QStringLiteral("KSOutlineViewController_split") + (dark ? "_dark" : "_light"));
    }
    // The style manager is one instance for the whole process; without this, later tests would run
    // in the dark style the loop ended with.
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
}

TEST(KSOutlineViewControllerTest, DeleteIsOfferedForASelectionUnlessLockedAndTheKeyEditsTextWhileATitleIsEdited)
{
    ControllerWindow w(ControllerTree);
    EXPECT_FALSE(w.controller.canDeleteSelected());
    w.select({"B"});
    EXPECT_TRUE(w.controller.canDeleteSelected());
    editTitle(w, "B", 0);
    // While the title is edited the command may still delete the row, but
    // canDeleteSelection(true), asked for the key, says no, so the key goes on editing text.
    EXPECT_TRUE(w.controller.canDeleteSelected());
    EXPECT_FALSE(w.controller.canDeleteSelection(true));
    w.controller.breakEditingCell();
    EXPECT_TRUE(w.controller.canDeleteSelection(true));
    w.pane.locked = true;
    EXPECT_FALSE(w.controller.canDeleteSelected());
    EXPECT_FALSE(w.controller.canAddItem());
    w.pane.locked = false;

    w.command([&] { w.controller.deleteSelected(); });
    EXPECT_TRUE(w.view()->willDelete());
    EXPECT_EQ(w.rows(), "A\n  C\nD\nF\n");
}

TEST(KSOutlineViewControllerTest, MovingRowsScrollsToTheFirstOrTheLastMovedRow)
{
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("R%1 .\n").arg(i, 2, 10, QLatin1Char('0'));
    ControllerWindow w(text, true, QSize(320, 120));
    KSTableView *table = w.view()->tableView();
    const auto shown = [&](const QString &id) {
        const QModelIndex index = w.view()->indexOfRow(w.row(id));
        return table->viewport()->rect().intersects(table->visualRect(index));
    };
    w.select({"R20", "R21"});
    // Starting at the top, and later at the bottom, keeps the rows out of view until the move
    // itself scrolls to them.
    w.view()->setTableScrollOffset(0);
    EXPECT_TRUE(w.controller.canMoveItemInDirection(KSOutlineMoveDirectionDown));
    // R20 and R21 go to rows 21 and 22 and R22 takes row 20. Moving down shows the last moved row,
    // moving up the first.
    w.command([&] { w.controller.moveSelection(KSOutlineMoveDirectionDown); });
    EXPECT_EQ(w.row("R20"), 21);
    EXPECT_TRUE(shown("R21"));

    w.view()->setTableScrollOffset(table->verticalScrollBar()->maximum());
    w.command([&] { w.controller.moveSelection(KSOutlineMoveDirectionUp); });
    EXPECT_EQ(w.row("R20"), 20);
    EXPECT_TRUE(shown("R20"));
}

TEST(KSOutlineViewControllerTest, ExpandAndCollapseSelectedActOnTheCurrentGroupOnly)
{
    ControllerWindow w("A\n  B .\nD -\n  E .\nG -\nF .\n");
    // Nothing selected: the root, which is never expanded or collapsed here.
    EXPECT_FALSE(w.controller.canExpandSelected());
    EXPECT_FALSE(w.controller.canCollapseSelected());
    w.controller.collapseSelected();
    EXPECT_TRUE(w.model().taskTree()->isExpanded());

    w.select({"D"});
    EXPECT_TRUE(w.controller.canExpandSelected());
    EXPECT_FALSE(w.controller.canCollapseSelected());
    w.controller.expandSelected();
    EXPECT_EQ(w.rows(), "A\n  B\nD\n  E\nG\nF\n");
    EXPECT_TRUE(w.controller.canCollapseSelected());

    // An empty group is offered only when the tree allows it.
    w.select({"G"});
    EXPECT_EQ(w.controller.canExpandSelected(), w.model().canExpandCollapseEmptyGroup());
    // Not a group.
    w.select({"F"});
    EXPECT_FALSE(w.controller.canExpandSelected());

    w.select({"A"});
    // Searching blocks collapsing, for one group as for all, although A is selected and open.
    w.view()->setIsSearching(true);
    EXPECT_FALSE(w.controller.canCollapseSelected());
    EXPECT_FALSE(w.controller.canCollapseAll());
    w.view()->setIsSearching(false);
    EXPECT_TRUE(w.controller.canCollapseAll());
    w.command([&] { w.controller.collapseAll(); });
    EXPECT_EQ(w.rows(), "A\nD\nG\nF\n");
    w.command([&] { w.controller.expandAll(); });
    EXPECT_EQ(w.rows(), "A\n  B\nD\n  E\nG\nF\n");
}

TEST(KSOutlineViewControllerTest, ClipboardAndUndoAnswersFollowTheModelAndTheLock)
{
    ControllerWindow w(ControllerTree);
    // The pasteboard is shared by the process, so it is emptied first: what another test copied
    // could make canPaste() true.
    Pasteboard::setGeneralPasteboard(new QMimeData);
    w.select({"B"});
    EXPECT_TRUE(w.controller.canCopy());
    EXPECT_TRUE(w.controller.canCut());
    EXPECT_FALSE(w.controller.canPaste());
    w.controller.copySelectedItems();
    EXPECT_TRUE(w.controller.canPaste());
    EXPECT_FALSE(w.controller.canUndo());

    w.pane.locked = true;
    // Copying only reads the outline and stays offered under the lock; cutting and pasting would
    // change it.
    EXPECT_TRUE(w.controller.canCopy());
    EXPECT_FALSE(w.controller.canCut());
    EXPECT_FALSE(w.controller.canPaste());
    w.pane.locked = false;

    // The paste brings the pasted row into view 0.3 s later.
    w.command([&] { w.controller.paste(); });
    EXPECT_EQ(w.rows(), "A\n  B\n  B\n  C\nD\nF\n");
    EXPECT_TRUE(w.controller.canUndo());
    w.controller.undo();
    EXPECT_EQ(w.rows(), "A\n  B\n  C\nD\nF\n");
    EXPECT_TRUE(w.controller.canRedo());
    w.controller.redo();
    EXPECT_EQ(w.rows(), "A\n  B\n  B\n  C\nD\nF\n");
    w.controller.redo();  // nothing to redo: nothing happens
    EXPECT_EQ(w.model().totalItemsCount(), 6);
}

TEST(KSOutlineViewControllerTest, BeginEndEditingStartsOrEndsTheCurrentRowsEditing)
{
    ControllerWindow w(ControllerTree);
    LogRecorder log;
    w.controller.beginEndEditing();
    EXPECT_EQ(log.lines(), QStringList{"WARNING::Nothing to edit"});

    w.select({"C"});
    w.pane.locked = true;
    w.controller.beginEndEditing();
    // Without this wait a refusal could not be told from a start that is merely delayed.
    w.clock.advance(200);
    EXPECT_FALSE(w.view()->isTitleEditing());
    w.pane.locked = false;

    w.controller.beginEndEditing();
    EXPECT_FALSE(w.view()->isTitleEditing());  // 0.2 s later
    w.clock.advance(200);
    EXPECT_EQ(w.editedTitleOwner(), "C");
    w.controller.beginEndEditing();
    EXPECT_FALSE(w.view()->isTitleEditing());
    // Still only the first warning: the lock refuses editing silently, and a normal start and end
    // log nothing.
    EXPECT_EQ(log.lines().size(), 1);
}

TEST(KSOutlineViewAnimationQueueTest, StepsRunInOrderAtOnceWhenIdleAndWaitWhileBusy)
{
    KSOutlineViewAnimationQueue queue;
    QStringList ran;
    queue.addAnimationWithBlock([&] { ran << "1"; });
    EXPECT_EQ(ran, QStringList{"1"});

    // The will event makes the queue busy, and the matching did event makes it idle again and runs
    // the waiting steps in the order they came.
    queue.notifierItemWillEvent(nullptr, KSTreeItemNotifierEventTypeChildAdded);
    queue.addAnimationWithBlock([&] { ran << "2"; });
    queue.addAnimationWithBlock([&] { ran << "3"; });
    EXPECT_EQ(ran, QStringList{"1"});
    queue.notifierItemDidEvent(nullptr, KSTreeItemNotifierEventTypeChildAdded);
    EXPECT_EQ(ran, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(queue.waitingCount(), 0);
}

TEST(KSOutlineViewAnimationQueueTest, AWaitingAddLooksTheGroupUpWhenItRunsAndSkipsAGroupThatIsGone)
{
    ControllerWindow w(ControllerTree);
    w.select({"D"});
    // Holds the steps back, so that the outline can change between the add command and the moment
    // its steps run.
    w.controller.animationQueue()->setState(KSOutlineViewAnimationQueue::Busy);
    // The add is accepted now but makes its row later; until the queue has run, the row count
    // stays at 5 and keyboardState() at 1.
    ASSERT_TRUE(w.controller.addItem());
    EXPECT_EQ(w.controller.animationQueue()->waitingCount(), 2);  // open D, then add
    EXPECT_EQ(w.controller.keyboardState(), 1);
    EXPECT_EQ(w.model().totalItemsCount(), 5);

    // The delete does not wait for the queue: D is gone at once, while the steps made for it are
    // still waiting.
    w.command([&] { w.controller.deleteSelected(); });
    ASSERT_EQ(w.item("D"), nullptr);
    // Going idle runs both steps. Opening D finds no group and does nothing, and the add puts its
    // row at the top level after F. A step holding the old item instead of looking it up would
    // work on a group outside the tree.
    w.controller.animationQueue()->setState(KSOutlineViewAnimationQueue::Idle);
    EXPECT_EQ(w.controller.animationQueue()->waitingCount(), 0);
    EXPECT_EQ(w.controller.keyboardState(), 0);
    EXPECT_EQ(w.tree(), "A\n  B .\n  C .\nF .\nDefault Item .\n");
    EXPECT_EQ(w.editedTitleOwner(), "Default Item");
}
