#include "platform/KSUndoManager.h"

#include <QCoreApplication>
#include <QThread>

#include <memory>

#include <gtest/gtest.h>

namespace {

// A tiny text buffer whose edits register their inverse, as the editor's models do.
struct Buffer
{
    KSUndoManager &undo;
    QString text;

    void insert(qsizetype position, const QString &piece)
    {
        text.insert(position, piece);
        undo.registerUndoWithTarget(this, [this, position, n = piece.size()] { remove(position, n); });
    }
    void remove(qsizetype position, qsizetype n)
    {
        const QString piece = text.mid(position, n);
        text.remove(position, n);
        undo.registerUndoWithTarget(this, [this, position, piece] { insert(position, piece); });
    }
};

}  // namespace

TEST(KSUndoManagerTest, AGroupUndoesAsOneStepAndItsInverseBecomesTheRedoStep)
{
    KSUndoManager undo;
    Buffer buffer{undo, {}};
    undo.beginUndoGrouping();
    buffer.insert(0, "ab");
    buffer.insert(2, "cd");
    undo.setActionName("Typing");
    undo.endUndoGrouping();
    EXPECT_EQ(undo.undoActionName(), "Typing");

    undo.undo();  // both inserts, the last first
    EXPECT_EQ(buffer.text, "");
    EXPECT_FALSE(undo.canUndo());
    ASSERT_TRUE(undo.canRedo());
    EXPECT_EQ(undo.redoActionName(), "Typing");

    undo.redo();  // the removes registered while undoing, as one group
    EXPECT_EQ(buffer.text, "abcd");
    EXPECT_TRUE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(undo.undoActionName(), "Typing");

    undo.undo();  // and the inserts registered while redoing are undoable again
    EXPECT_EQ(buffer.text, "");
}

TEST(KSUndoManagerTest, ActionsKnowWhetherTheyRunForUndoOrRedo)
{
    KSUndoManager undo;
    QStringList seen;
    std::function<void()> toggle = [&] {
        seen << QStringLiteral("%1%2").arg(undo.isUndoing() ? "U" : "-", undo.isRedoing() ? "R" : "-");
        undo.registerUndoWithTarget(&seen, toggle);
    };
    undo.registerUndoWithTarget(&seen, toggle);
    undo.undo();
    undo.redo();
    EXPECT_EQ(seen, (QStringList{"U-", "-R"}));
    EXPECT_FALSE(undo.isUndoing());
    EXPECT_FALSE(undo.isRedoing());
}

TEST(KSUndoManagerTest, EditsOutsideAGroupUndoAsOneStepPerEventLoopTurn)
{
    // As the platform groups by event: a command's inverse and the selection step registered
    // before it, made outside an explicit group, must not undo one at a time.
    KSUndoManager undo;
    Buffer buffer{undo, {}};
    buffer.insert(0, "a");
    buffer.insert(1, "b");
    EXPECT_EQ(undo.groupingLevel(), 1);
    undo.setActionName("Typing");
    QCoreApplication::processEvents();
    EXPECT_EQ(undo.groupingLevel(), 0);
    buffer.insert(2, "c");  // the next turn: a step of its own
    EXPECT_EQ(undo.undoActionName(), "");

    undo.undo();  // closes the open group first
    EXPECT_EQ(buffer.text, "ab");
    EXPECT_EQ(undo.undoActionName(), "Typing");
    undo.undo();
    EXPECT_EQ(buffer.text, "");
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    EXPECT_EQ(buffer.text, "ab");
    QCoreApplication::processEvents();  // the closer of the undone group leaves later groups alone
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_TRUE(undo.canRedo());
}

TEST(KSUndoManagerTest, AManagerMadeOnAWorkerThreadClosesItsGroupsOnTheMainThread)
{
    // Documents are read on worker threads and make their undo manager there; the edits and
    // the end of each event-loop group happen on the main thread.
    std::unique_ptr<KSUndoManager> undo;
    QThread *worker = QThread::create([&undo] { undo = std::make_unique<KSUndoManager>(); });
    worker->start();
    ASSERT_TRUE(worker->wait(5000));
    delete worker;
    Buffer buffer{*undo, {}};
    buffer.insert(0, "a");
    QCoreApplication::processEvents();
    EXPECT_EQ(undo->groupingLevel(), 0);
    EXPECT_TRUE(undo->canUndo());
}

TEST(KSUndoManagerTest, ANewEditEmptiesTheRedoStackButARedoDoesNot)
{
    KSUndoManager undo;
    Buffer buffer{undo, {}};
    buffer.insert(0, "a");  // outside a group: a step of this event loop turn
    QCoreApplication::processEvents();
    buffer.insert(1, "b");
    QCoreApplication::processEvents();
    undo.undo();
    undo.undo();
    EXPECT_EQ(buffer.text, "");
    undo.redo();
    EXPECT_TRUE(undo.canRedo()) << "redoing must not empty the rest of the redo stack";
    buffer.insert(1, "x");
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(buffer.text, "ax");
}

TEST(KSUndoManagerTest, NestedGroupsUndoTogetherWithTheirOuterGroup)
{
    KSUndoManager undo;
    Buffer buffer{undo, {}};
    undo.beginUndoGrouping();
    buffer.insert(0, "a");
    undo.beginUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 2);
    buffer.insert(1, "b");
    buffer.insert(2, "c");
    undo.endUndoGrouping();
    buffer.insert(3, "d");
    undo.endUndoGrouping();

    undo.undo();
    EXPECT_EQ(buffer.text, "");
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    EXPECT_EQ(buffer.text, "abcd");
}

TEST(KSUndoManagerTest, UndoClosesAnOpenTopLevelGroupButNotANestedOne)
{
    KSUndoManager undo;
    Buffer buffer{undo, {}};
    undo.beginUndoGrouping();
    buffer.insert(0, "a");
    undo.beginUndoGrouping();
    buffer.insert(1, "b");
    undo.undo();  // refused: inside a nested group
    EXPECT_EQ(buffer.text, "ab");
    undo.endUndoGrouping();

    EXPECT_TRUE(undo.canUndo());
    undo.undo();  // closes the open group, then undoes it
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_EQ(buffer.text, "");
}

TEST(KSUndoManagerTest, RedoInsideACommandsGroupRunsAndLeavesThatGroupOpen)
{
    // A dispatcher that opens a group around every command, Redo included.
    KSUndoManager undo;
    Buffer buffer{undo, {}};
    buffer.insert(0, "a");
    undo.undo();
    undo.beginUndoGrouping();
    undo.redo();
    EXPECT_EQ(buffer.text, "a");
    EXPECT_EQ(undo.groupingLevel(), 1);
    undo.endUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 0);
    ASSERT_TRUE(undo.canUndo());  // what the redo registered is a step of its own
    undo.undo();
    EXPECT_EQ(buffer.text, "");
}

TEST(KSUndoManagerTest, EmptyGroupsLeaveNoStepAndKeepTheRedoStack)
{
    KSUndoManager undo;
    Buffer buffer{undo, {}};
    buffer.insert(0, "a");
    undo.undo();
    undo.beginUndoGrouping();
    undo.beginUndoGrouping();
    undo.endUndoGrouping();
    undo.endUndoGrouping();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(undo.canRedo());
    undo.endUndoGrouping();  // unmatched: ignored
    EXPECT_EQ(undo.groupingLevel(), 0);
}

TEST(KSUndoManagerTest, RemovingATargetDropsItsActionsAndTheGroupsLeftEmpty)
{
    KSUndoManager undo;
    Buffer first{undo, {}}, second{undo, {}};
    undo.beginUndoGrouping();
    first.insert(0, "1");
    second.insert(0, "2");
    undo.endUndoGrouping();
    first.insert(1, "1");  // a group of first's only
    undo.removeAllActions(&first);

    undo.undo();
    EXPECT_EQ(first.text, "11");
    EXPECT_EQ(second.text, "");
    EXPECT_FALSE(undo.canUndo());
}

TEST(KSUndoManagerTest, RemoveAllActionsEmptiesBothStacksAndReenablesRegistration)
{
    KSUndoManager undo;
    Buffer buffer{undo, {}};
    buffer.insert(0, "a");
    buffer.insert(1, "b");
    undo.undo();
    undo.disableUndoRegistration();
    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
}

TEST(KSUndoManagerTest, DisabledRegistrationIsCountedAndRecordsNothing)
{
    KSUndoManager undo;
    Buffer buffer{undo, {}};
    undo.disableUndoRegistration();
    undo.disableUndoRegistration();
    buffer.insert(0, "a");
    undo.enableUndoRegistration();
    buffer.insert(1, "b");
    EXPECT_FALSE(undo.canUndo());
    undo.enableUndoRegistration();
    buffer.insert(2, "c");
    undo.undo();
    EXPECT_EQ(buffer.text, "ab");
}

TEST(KSUndoManagerTest, TheLevelLimitDropsTheOldestSteps)
{
    KSUndoManager undo;
    Buffer buffer{undo, {}};
    for (const char *piece : {"a", "b", "c"}) {
        buffer.insert(buffer.text.size(), piece);
        QCoreApplication::processEvents();
    }
    undo.setLevelsOfUndo(2);
    undo.undo();
    undo.undo();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(buffer.text, "a");
}

TEST(KSUndoManagerTest, AGroupLeftOpenEndsWithTheEventLoopTurnUnlessEndedBefore)
{
    KSUndoManager undo;
    Buffer buffer{undo, {}};
    undo.beginUndoGrouping();
    buffer.insert(0, "a");
    undo.endUndoGroupingAtEndOfEventLoopTurn();
    buffer.insert(1, "b");
    EXPECT_EQ(undo.groupingLevel(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(undo.groupingLevel(), 0);
    undo.undo();
    EXPECT_EQ(buffer.text, "");

    // A group ended by its command, and a later group opened in the same turn, are left alone.
    undo.beginUndoGrouping();
    undo.endUndoGroupingAtEndOfEventLoopTurn();
    undo.endUndoGrouping();
    undo.beginUndoGrouping();
    QCoreApplication::processEvents();
    EXPECT_EQ(undo.groupingLevel(), 1);
}

TEST(KSUndoManagerTest, AUserCommandIsOneStepOnEveryManagerEvenAcrossANestedEventLoop)
{
    KSUndoManager first;
    KSUndoManager second;
    Buffer a{first, {}};
    Buffer b{second, {}};
    {
        KSUndoManager::UserCommandScope command;
        EXPECT_TRUE(KSUndoManager::isInUserCommand());
        a.insert(0, "x");
        b.insert(0, "y");
        // A modal dialog runs its own loop: the turns it ends must not close the command's group.
        QCoreApplication::processEvents();
        a.insert(1, "z");
        {
            KSUndoManager::UserCommandScope nested;
            b.insert(1, "w");
        }
        EXPECT_EQ(first.groupingLevel(), 1);
        EXPECT_EQ(second.groupingLevel(), 1);
    }
    EXPECT_FALSE(KSUndoManager::isInUserCommand());
    EXPECT_EQ(first.groupingLevel(), 0);
    EXPECT_EQ(second.groupingLevel(), 0);

    first.undo();
    second.undo();
    EXPECT_EQ(a.text, "");
    EXPECT_EQ(b.text, "");
    EXPECT_FALSE(first.canUndo());
    EXPECT_FALSE(second.canUndo());
}

TEST(KSUndoManagerTest, AManagerDestroyedDuringACommandIsForgottenWhenTheCommandEnds)
{
    KSUndoManager::UserCommandScope command;
    auto undo = std::make_unique<KSUndoManager>();
    Buffer buffer{*undo, {}};
    buffer.insert(0, "x");
    undo.reset();
}
