#include "views/kit/KSCommandDispatcher.h"

#include "CommandWindow.h"
#include "platform/KSUndoManager.h"

#include <QDialog>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

TEST(KSCommandDispatcherTest, AnEnabledCommandRunsOnceAndConsumesItsKey)
{
    CommandWindow window;
    window.focus(window.textView);
    window.press(Qt::Key_Return);
    window.press(Qt::Key_H);  // a plain letter bound to a command runs it instead of being typed
    EXPECT_EQ(window.log, QStringList({"app validates Add new row", "app runs Add new row",
                                       "app validates Show/Hide checkboxes", "app runs Show/Hide checkboxes"}));
    EXPECT_EQ(window.textView->toPlainText(), "");

    // Commands with Ctrl reach past any widget: the line edit's own keys do not get Ctrl+B.
    window.log.clear();
    window.focus(window.lineEdit);
    window.press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(window.log, QStringList({"app validates Bold", "app runs Bold"}));
}

TEST(KSCommandDispatcherTest, ADisabledCommandLeavesTheKeyToTheWidget)
{
    CommandWindow window;
    window.textView->setPlainText("abc");
    window.focus(window.textView);
    window.textView->moveCursor(QTextCursor::Start);
    window.responder.disabled = {"Expand group"};
    window.press(Qt::Key_Right);
    EXPECT_EQ(window.log, QStringList({"app validates Expand group"}));
    EXPECT_EQ(window.textView->textCursor().position(), 1);  // the caret moved
    EXPECT_FALSE(window.item("Expand group")->isEnabled());

    // The first item with the key answers for it, even when disabled.
    window.log.clear();
    window.responder.disabled = {"First"};
    window.press(Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(window.log, QStringList({"app validates First"}));
}

TEST(KSCommandDispatcherTest, KeptKeysAndTypingNeverReachACommand)
{
    CommandWindow window;
    window.focus(window.textView);
    window.press(Qt::Key_Space);  // kept by the row text view, though a command has it
    window.press(Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(window.textView->toPlainText(), "  ");

    // A widget that is not menu-first offers commands only combinations with Ctrl.
    window.focus(window.lineEdit);
    QSignalSpy returns(window.lineEdit, &QLineEdit::returnPressed);
    window.press(Qt::Key_H);
    window.press(Qt::Key_Return);
    EXPECT_EQ(window.lineEdit->text(), "h");
    EXPECT_EQ(returns.count(), 1);

    // A shortcut recorder records every key.
    window.focus(window.recorder);
    window.press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(window.recorder->keySequence(), QKeySequence(Qt::CTRL | Qt::Key_B));
    EXPECT_TRUE(window.log.isEmpty()) << window.log.join(" | ").toStdString();
}

TEST(KSCommandDispatcherTest, TheFirstShownMatchInMenuOrderWins)
{
    CommandWindow window;
    window.focus(window.lineEdit);
    window.press(Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(window.log, QStringList({"app validates First", "app runs First"}));

    window.log.clear();
    window.item("First")->setVisible(false);  // hidden items take no keys
    window.press(Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(window.log, QStringList({"app validates Second", "app runs Second"}));
}

TEST(KSCommandDispatcherTest, PaneCommandsGoToTheFocusedPaneAndFollowTheFocus)
{
    CommandWindow window;
    window.focus(window.textView);
    window.press(Qt::Key_Up, Qt::ControlModifier | Qt::MetaModifier);
    EXPECT_EQ(window.log, QStringList({"pane validates Move up", "pane runs Move up"}));
    EXPECT_EQ(window.paneCommands->current(), window.pane);

    // The focus moves to the other pane: the item is connected to it, for keys and clicks alike.
    window.log.clear();
    window.focus(window.otherPaneField);
    EXPECT_EQ(window.paneCommands->current(), window.otherPane);
    window.press(Qt::Key_Up, Qt::ControlModifier | Qt::MetaModifier);
    window.item("Move up")->trigger();
    EXPECT_EQ(window.log, QStringList({"other pane validates Move up", "other pane runs Move up",
                                       "other pane runs Move up"}));

    // Outside the panes nobody carries row commands: the item is disabled.
    window.log.clear();
    window.focus(window.lineEdit);
    EXPECT_EQ(window.paneCommands->current(), nullptr);
    window.press(Qt::Key_Up, Qt::ControlModifier | Qt::MetaModifier);
    window.item("Move up")->trigger();
    EXPECT_TRUE(window.log.isEmpty()) << window.log.join(" | ").toStdString();
    EXPECT_FALSE(window.item("Move up")->isEnabled());
}

TEST(KSCommandDispatcherTest, MenuClicksAndShownMenusValidateFirst)
{
    CommandWindow window;
    window.focus(window.textView);
    window.responder.disabled = {"Add new row"};
    window.pane->disabled = {"Move up"};
    emit window.rowsMenu->aboutToShow();
    EXPECT_FALSE(window.item("Add new row")->isEnabled());
    EXPECT_TRUE(window.item("Expand group")->isEnabled());

    // A click runs the item's handler once, as one user command; performing validates first.
    window.log.clear();
    bool inUserCommand = false;
    window.responder.onCommand = [&](ShortcutMenuItem *) { inUserCommand = KSUndoManager::isInUserCommand(); };
    window.item("Bold")->trigger();
    EXPECT_EQ(window.log, QStringList({"app runs Bold"}));
    EXPECT_TRUE(inUserCommand);
    window.log.clear();
    EXPECT_TRUE(KSCommandDispatcher::instance().performMenuItem(window.item("Bold")));
    EXPECT_EQ(window.log, QStringList({"app validates Bold", "app runs Bold"}));
    window.log.clear();
    window.responder.disabled = {"Bold"};
    EXPECT_FALSE(KSCommandDispatcher::instance().performMenuItem(window.item("Bold")));
    window.item("Bold")->trigger();  // a disabled item's click runs nothing
    EXPECT_EQ(window.log, QStringList({"app validates Bold"}));
}

TEST(KSCommandDispatcherTest, ACommandThatOpensAModalDialogIsStillOneUndoStep)
{
    CommandWindow window;
    KSUndoManager undoManager;
    QStringList undone;
    window.responder.onCommand = [&](ShortcutMenuItem *) {
        undoManager.registerUndoWithTarget(&window, [&] { undone << "before the dialog"; });
        QDialog dialog(&window);
        QTimer::singleShot(50, &dialog, &QDialog::accept);
        dialog.exec();
        undoManager.registerUndoWithTarget(&window, [&] { undone << "after the dialog"; });
    };
    window.focus(window.textView);
    window.press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(window.textView->toPlainText(), "");
    EXPECT_FALSE(KSUndoManager::isInUserCommand());

    undoManager.undo();
    EXPECT_EQ(undone, QStringList({"after the dialog", "before the dialog"}));
    EXPECT_FALSE(undoManager.canUndo());
}
