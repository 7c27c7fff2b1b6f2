// The program end to end, as a new user meets it: the test program starts itself again as
// `lintavo` (through the same entry), offscreen, with a temporary XDG tree, and drives it from
// inside with real keys and menu items. The test itself only reads what the program left on disk
// and what it printed.
#include "ProgramDriver.h"
#include "support/FileThreadMark.h"

#include "app/delegate/LNApplicationMain.h"
#include "app/delegate/LNRecoveryBar.h"
#include "app/delegate/LNSaveFailureBar.h"
#include "app/delegate/LNWindow.h"
#include "app/menus/LNMenuCommands.h"
#include "app/toolbar/LNToolBar.h"
#include "app/toolbar/LNToolbarCustomizationSheet.h"
#include "app/window/LNSplitView.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/system/LintavoBuild.h"
#include "editing/editor/LNFileEditorOutlineViewModel.h"
#include "editing/folders/LNFileManagerViewModel.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "store/KSDocumentManager.h"
#include "store/journal/KSRecoveryJournal.h"
#include "model/tree/KSTreeItemWithTitle.h"
#include "views/controllers/LNEditorOutlineViewController.h"
#include "views/outline/KSOutlineView.h"
#include "views/outline/KSOutlineItemModel.h"
#include "views/table/KSTableView.h"
#include "views/panes/LNEditorViewController.h"
#include "views/panes/LNFileManagerViewController.h"
#include "views/panes/LNManagerViewController.h"
#include "views/outline/KSOutlineView.h"
#include "views/table/KSTableView.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <cstdlib>
#include <optional>
#include <string_view>

using namespace Qt::StringLiterals;
using namespace ProgramDriver;

namespace {

// The title being typed in the pane, with a bar where its caret is ("Br|ead"); empty when none is.
QString editedTitle(const QWidget *pane)
{
    const auto *title = qobject_cast<const QPlainTextEdit *>(QApplication::focusWidget());
    if (!title || !pane->isAncestorOf(title))
        return {};
    return title->toPlainText().insert(title->textCursor().position(), u'|');
}

// The name editor of a new outline or folder as a person finds it: it has the keys in the active
// window, its whole name is selected (typing replaces it), and its caret is drawn. (The caret
// blinks: this holds for half of each second. A new name starts empty, so nothing but the caret
// can stand out from the ground where it is drawn.)
bool nameEditorReady(const QWidget *pane)
{
    auto *title = qobject_cast<QPlainTextEdit *>(QApplication::focusWidget());
    if (!title || !pane->isAncestorOf(title) || !title->isActiveWindow() || title->isReadOnly()
        || title->textCursor().selectedText() != title->toPlainText())
        return false;
    const QImage shot = title->viewport()->grab().toImage();
    const QRect caret = title->cursorRect().intersected(shot.rect().adjusted(0, 0, -8, 0));
    int inked = 0;
    for (int y = caret.top() + 2; y <= caret.bottom() - 2; ++y) {
        const int ground = qGray(shot.pixel(caret.left() + 6, y));
        const bool ink = std::abs(qGray(shot.pixel(caret.left(), y)) - ground) > 60
            || std::abs(qGray(shot.pixel(caret.left() + 1, y)) - ground) > 60;
        inked += ink ? 1 : 0;
    }
    return caret.height() > 8 && inked >= (caret.height() - 4) / 2;
}

// A new document from the File menu, named, then two rows typed, the second indented under the
// first and checked.
void makeGroceries(Script &script, LNProgramParts &parts)
{
    QWidget *manager = parts.controller.managerViewController();
    QWidget *editor = parts.controller.editorViewController();
    script.then("New Outline from the menu", [] { return !QApplication::activeModalWidget(); },
                [&parts] { menuItem(parts.window.menuBar(), u"New Outline"_s)->trigger(); });
    script.then("the new document's title is typed", [manager] { return nameEditorReady(manager); },
                [&parts] { typeLine(parts, u"Groceries"_s); });
    // Ending the title's edit gives the document its first row, in editing.
    script.then(
        "the first row is typed",
        [&parts, editor] { return editingIn(editor) && editorRows(parts) == QStringList{QString()}; },
        [&parts] { typeLine(parts, u"Milk"_s); });
    // Tab and Shift+Tab while the title is typed move the row and leave the typing where it was:
    // a typo mended after the B, Tab, and the next letter lands after the B, in the same edit.
    const auto secondRowIndented = [&parts] { return editorRows(parts).value(1).startsWith(u"  "_s); };
    script.then(
        "the second row is typed, and indented as it is typed",
        [&parts, editor] { return editingIn(editor) && editorRows(parts) == QStringList{u"Milk"_s, QString()}; },
        [&parts] {
            QTest::keyClicks(keyTarget(parts), u"Bead"_s);
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(keyTarget(parts), Qt::Key_Left);
            QTest::keyClick(keyTarget(parts), Qt::Key_Tab);
            QTest::keyClicks(keyTarget(parts), u"r"_s);
        });
    script.then(
        "Shift+Tab outdents the row being typed",
        [editor, secondRowIndented] { return editedTitle(editor) == u"Br|ead"_s && secondRowIndented(); },
        [&parts] { QTest::keyClick(keyTarget(parts), Qt::Key_Backtab, Qt::ShiftModifier); });
    script.then(
        "Tab indents it again",
        [editor, secondRowIndented] { return editedTitle(editor) == u"Br|ead"_s && !secondRowIndented(); },
        [&parts] { QTest::keyClick(keyTarget(parts), Qt::Key_Tab); });
    script.then(
        "the edit ends",
        [editor, secondRowIndented] { return editedTitle(editor) == u"Br|ead"_s && secondRowIndented(); },
        [&parts] { QTest::keyClick(keyTarget(parts), Qt::Key_Escape); });  // the row stays selected
    script.then(
        "the second row is checked",
        [&parts, editor] { return !editingIn(editor) && editorRows(parts) == QStringList{u"Milk"_s, u"  Bread"_s}; },
        [&parts] { QTest::keyClick(keyTarget(parts), Qt::Key_Space); });
    script.then("undo", [&parts] { return editorRows(parts) == QStringList{u"Milk [x]"_s, u"  Bread [x]"_s}; },
                [&parts] { pressShortcutOf(parts, u"Undo"_s); });
    script.then("redo", [&parts] { return editorRows(parts) == QStringList{u"Milk"_s, u"  Bread"_s}; },
                [&parts] { pressShortcutOf(parts, u"Redo"_s); });
}

// A folder from the File menu, named; Return ends the name's edit and adds no row to the open
// document.
void makeFolder(Script &script, LNProgramParts &parts)
{
    QWidget *manager = parts.controller.managerViewController();
    script.then("New Folder from the menu", [&parts] { menuItem(parts.window.menuBar(), u"New Folder"_s)->trigger(); });
    script.then("the folder's name is typed", [manager] { return nameEditorReady(manager); },
                [&parts] { typeLine(parts, u"Shops"_s); });
    script.then("the folder is listed", [manager, &parts] {
        return !editingIn(manager) && documentTitles(parts).contains(u"Shops"_s);
    }, [] {});
}

bool groceriesShown(LNProgramParts &parts)
{
    return documentTitles(parts).contains(u"Groceries"_s)
        && editorRows(parts) == QStringList{u"Milk [x]"_s, u"  Bread [x]"_s};
}

void saveShot(const QPixmap &shot, const QString &name)
{
    const QString folder = QStringLiteral(LINTAVO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    if (!shot.save(folder + u'/' + name + u".png"_s))
        std::fprintf(stderr, "end-to-end: cannot write the screenshot %s\n", qPrintable(name));
}

// The main window as the user left it, in both design styles, and with the Rows menu open over it.
void takeScreenshots(Script &script, LNProgramParts &parts)
{
    for (const KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        const QString suffix = style == KSDesignStyleDark ? u"_dark"_s : u"_light"_s;
        script.then("the design style changes", [style] { KSDesignStyleManager::instance().setDesignStyle(style); });
        script.pause("the views follow the style", 300);
        script.then("the window's screenshot", [&parts, suffix] {
            saveShot(parts.window.grab(), u"program_window"_s + suffix);
            QMenuBar *bar = parts.window.menuBar();
            for (QAction *title : bar->actions()) {
                if (title->menu() && QString(title->text()).remove(u'&') == u"Rows"_s)
                    title->menu()->popup(bar->mapToGlobal(bar->actionGeometry(title).bottomLeft()));
            }
        });
        script.then(
            "the screenshot with the Rows menu open", [] { return QApplication::activePopupWidget() != nullptr; },
            [&parts, suffix] {
                QWidget *menu = QApplication::activePopupWidget();
                QPixmap shot = parts.window.grab();
                QPainter painter(&shot);
                painter.drawPixmap(parts.window.mapFromGlobal(menu->mapToGlobal(QPoint(0, 0))), menu->grab());
                painter.end();
                saveShot(shot, u"program_window_menu"_s + suffix);
                menu->close();
                parts.window.activateWindow();
            });
    }
    script.then("the style is light again", [] { KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight); });
}

// The About window from the Help menu: its version line is printed, then the window closed.
void readAboutVersion(Script &script, LNProgramParts &parts)
{
    script.then("About from the menu", [&parts] { menuItem(parts.window.menuBar(), u"About Lintavo"_s)->trigger(); });
    const auto versionLabel = []() -> QLabel * {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->objectName() == u"KSAboutWindowController"_s)
                return window->findChild<QLabel *>(u"versionLabel"_s);
        }
        return nullptr;
    };
    script.then(
        "the About window is up", [versionLabel] { return versionLabel() != nullptr; },
        [versionLabel, &parts] {
            std::printf("about: %s\n", qPrintable(versionLabel()->text()));
            std::fflush(stdout);
            versionLabel()->window()->close();
            parts.window.activateWindow();
        });
}

KSTableView *editorTable(LNProgramParts &parts)
{
    return parts.controller.editorViewController()->editorOutlineViewController()->view()->tableView();
}

QList<qsizetype> selectedEditorRows(LNProgramParts &parts)
{
    return parts.controller.editorViewController()->editorOutlineViewController()->view()->currentSelectedRowsArray();
}

void clickEditorRow(LNProgramParts &parts, int row)
{
    KSTableView *table = editorTable(parts);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->indexForRow(row)).center());
}

// The keys a Linux desktop user reaches for, on the groceries: a row added and taken away again
// with Delete, after a second click on it and a menu dismissed with Esc; Backspace in an empty
// row; F6 between the panes.
void useDesktopKeys(Script &script, LNProgramParts &parts)
{
    QWidget *editor = parts.controller.editorViewController();
    const QStringList groceries{u"Milk [x]"_s, u"  Bread [x]"_s};
    // An unchecked row under Milk leaves Milk unchecked while it is there.
    const auto withThird = [](const QString &third) { return QStringList{u"Milk"_s, u"  Bread [x]"_s, third}; };
    script.then("a row is added after Bread", [&parts] {
        clickEditorRow(parts, 1);
        QTest::keyClick(keyTarget(parts), Qt::Key_Return);
    });
    script.then("its title is typed", [editor] { return editingIn(editor); },
                [&parts] {
                    QTest::keyClicks(keyTarget(parts), u"Eggs"_s);
                    QTest::keyClick(keyTarget(parts), Qt::Key_Escape);
                });
    script.then(
        "the new row is clicked twice",
        [&parts, editor, withThird] { return !editingIn(editor) && editorRows(parts) == withThird(u"  Eggs"_s); },
        [&parts] {
            clickEditorRow(parts, 2);
            clickEditorRow(parts, 2);
        });
    // A second click once dropped the selection, and the next command found nothing to act on.
    script.then("the Edit menu is opened with the mouse", [&parts] { return selectedEditorRows(parts) == QList<qsizetype>{2}; },
                [&parts] {
                    QMenuBar *bar = parts.window.menuBar();
                    for (QAction *title : bar->actions()) {
                        if (QString(title->text()).remove(u'&') == u"Edit"_s)
                            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
                    }
                });
    script.then("the menu is dismissed with Esc", [] { return QApplication::activePopupWidget() != nullptr; },
                [] { QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape); });
    // The menu bar once kept the focus after Esc, where no key reached the outline.
    script.then(
        "Delete deletes the selected row",
        [editor] { return !QApplication::activePopupWidget() && editor->isAncestorOf(QApplication::focusWidget()); },
        [&parts] { QTest::keyClick(keyTarget(parts), Qt::Key_Delete); });
    script.then("an empty row is added", [&parts, groceries] { return editorRows(parts) == groceries; },
                [&parts] {
                    clickEditorRow(parts, 1);
                    QTest::keyClick(keyTarget(parts), Qt::Key_Return);
                });
    script.then(
        "Backspace in the empty row",
        [&parts, editor, withThird] { return editingIn(editor) && editorRows(parts) == withThird(u"  "_s); },
        [&parts] { QTest::keyClick(keyTarget(parts), Qt::Key_Backspace); });
    script.then(
        "the row above is edited at its end",
        [&parts, editor, groceries] {
            const auto *title = qobject_cast<const QPlainTextEdit *>(QApplication::focusWidget());
            return editorRows(parts) == groceries && editingIn(editor) && title
                && title->toPlainText() == u"Bread"_s && title->textCursor().atEnd();
        },
        [&parts] { QTest::keyClick(keyTarget(parts), Qt::Key_Escape); });
    script.then("F6 goes to the manager", [editor] { return !editingIn(editor); },
                [&parts] { QTest::keyClick(keyTarget(parts), Qt::Key_F6); });
    script.then("F6 comes back to the editor",
                [&parts] { return parts.controller.firstResponderView() == LNResponderStateManager; },
                [&parts] { QTest::keyClick(keyTarget(parts), Qt::Key_F6); });
    script.then("the editor has the keys", [&parts] { return parts.controller.firstResponderView() == LNResponderStateEditor; },
                [] {});
}

// Closing the main window ends the program, after the quit's save.
void closeTheWindow(Script &script, LNProgramParts &parts)
{
    script.then(
        "the window is closed", [&parts] { return QApplication::activeWindow() == &parts.window; },
        [&parts] { parts.window.close(); });
}

void printToolbar(LNProgramParts &parts)
{
    std::printf("toolbar: %s\n", qPrintable(parts.controller.menuCommands()->toolBar()->itemIdentifiers().join(u' ')));
    std::fflush(stdout);
}

// "Customize Toolbar..." from the View menu; in the sheet the row's first item is removed with
// Delete, and Done closes it. The toolbar's set is printed.
void customizeToolbar(Script &script, LNProgramParts &parts)
{
    const auto sheet = []() -> LNToolbarCustomizationSheet * {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible())
                if (auto *found = qobject_cast<LNToolbarCustomizationSheet *>(window))
                    return found;
        }
        return nullptr;
    };
    script.then("Customize Toolbar... from the menu", [] { return !QApplication::activeModalWidget(); },
                [&parts] { menuItem(parts.window.menuBar(), u"Customize Toolbar..."_s)->trigger(); });
    script.then("the first item is removed", [sheet] { return sheet() != nullptr; }, [sheet] {
        QListWidget *row = sheet()->currentSetView();
        row->setFocus();
        row->setCurrentRow(0);
        QTest::keyClick(row, Qt::Key_Delete);
        QTest::mouseClick(sheet()->doneButton(), Qt::LeftButton);
    });
    script.then("the sheet is closed", [sheet] { return sheet() == nullptr; }, [&parts] {
        printToolbar(parts);
        parts.window.activateWindow();
    });
}

// Waits until the file-processing thread has written what was queued on it.
Script::Condition fileThreadDone()
{
    auto mark = std::make_shared<std::optional<FileThreadMark>>();
    return [mark] {
        if (!*mark)
            mark->emplace();
        return (*mark)->isReached();
    };
}

// A scan of the documents folder, as the rescan timer starts one, until its result is in.
void scan(Script &script, const char *name)
{
    script.then(name, [] { KSDocumentManager::instance().scanDocumentsFolder(); });
    script.then("the scan has ended", [] { return !KSDocumentManager::instance().isLoading(); }, [] {});
}

// The document written by the first run is opened, checked off, saved and checked again; a scan
// then finds only what the program wrote itself, and undo still reaches the edit after the save.
// Another program writes the document; the next scan shows its change.
void echoOfASave(Script &script, LNProgramParts &parts)
{
    script.then("the document is open", [&parts] { return groceriesShown(parts); }, [&parts] {
        const LNEditorOutlineViewController *editor = parts.controller.editorViewController()->editorOutlineViewController();
        KSTableView *table = editor->view()->tableView();
        const auto *rows = static_cast<KSOutlineItemModel *>(table->model());
        const QString milk = editorModel(parts)->itemAtIndex(0)->ID();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(rows->indexForID(milk)).topLeft() + QPoint(100, 6));
    });
    script.then("the first row is checked off", [&parts] { return !editingIn(&parts.window); },
                [&parts] { QTest::keyClick(keyTarget(parts), Qt::Key_Space); });
    script.then(
        "the change is saved", [&parts] { return editorRows(parts) == QStringList{u"Milk"_s, u"  Bread"_s}; },
        [] { KSDocumentManager::instance().saveModifiedDocs(); });
    script.then("the first row is checked again", fileThreadDone(),
                [&parts] { QTest::keyClick(keyTarget(parts), Qt::Key_Space); });
    script.then("the check is shown", [&parts] { return groceriesShown(parts); }, [] {});
    scan(script, "a scan after the save");
    script.then("undo", [&parts] { pressShortcutOf(parts, u"Undo"_s); });
    // A scan that reopened the document would have emptied its undo history: the check stays.
    script.then(
        "the undo is shown", [&parts] { return editorRows(parts) == QStringList{u"Milk"_s, u"  Bread"_s}; },
        [] {
            std::printf("the undo after the scan is shown\n");
            std::fflush(stdout);
        });
    script.then("another program writes the document", [] {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QCoreApplication::applicationFilePath(), {TestEnvironment::childArgument("writer")});
        if (!writer.waitForFinished(60000) || writer.exitCode() != 0)
            std::fprintf(stderr, "end-to-end: the other program failed\n");
    });
    scan(script, "a scan after the other program's save");
    script.then("the other program's change is shown",
                [&parts] { return editorRows(parts).contains(u"  Butter"_s); }, [&parts] {
                    std::printf("after the other program: %s\n", qPrintable(editorRows(parts).join(u'|')));
                    std::fflush(stdout);
                });
}

// Another computer's change arrives while the user types in a row, as a sync pass brings it in:
// the rows show it at once, the typing goes on in the same row with the same text, and the save
// at the quit writes both.
void mergeWhileTyping(Script &script, LNProgramParts &parts)
{
    QWidget *editor = parts.controller.editorViewController();
    script.then("the document is open", [&parts] { return groceriesShown(parts); }, [&parts] {
        KSTableView *table = editorTable(parts);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->indexForRow(0)).topLeft() + QPoint(100, 6));
    });
    script.then("Begin Row Editing by its keys", [&parts] { return selectedEditorRows(parts) == QList<qsizetype>{0}; },
                [&parts] { pressShortcutOf(parts, LNShortcutTypeBeginEndRowEditing); });
    script.then("words are typed into the row", [editor] { return editingIn(editor); }, [&parts] {
        QTest::keyClick(keyTarget(parts), Qt::Key_End);
        QTest::keyClicks(keyTarget(parts), u" and honey"_s);
    });
    script.then("another computer's change arrives",
                [editor] { return editedTitle(editor) == u"Milk and honey|"_s; }, [] {
                    QProcess writer;
                    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                    writer.start(QCoreApplication::applicationFilePath(), {TestEnvironment::childArgument("writer")});
                    if (!writer.waitForFinished(60000) || writer.exitCode() != 0)
                        std::fprintf(stderr, "end-to-end: the other program failed\n");
                    // What a sync pass tells the store once it has written into the documents folder.
                    KSDocumentManager::instance().changesInDocumentFolder();
                });
    script.then(
        "the change is shown while the row is still being typed",
        [&parts] { return editorRows(parts).value(1) == u"  Butter [x]"_s; },
        [&parts, editor] {
            std::printf("while typing: %s, selected %s\n", qPrintable(editedTitle(editor)),
                        qPrintable(QString::number(selectedEditorRows(parts).value(0, -1))));
            std::fflush(stdout);
            QTest::keyClicks(keyTarget(parts), u"!"_s);
            QTest::keyClick(keyTarget(parts), Qt::Key_Escape);
        });
    script.then("the row is written", [&parts, editor] { return !editingIn(editor); }, [&parts] {
        std::printf("rows: %s\n", qPrintable(editorRows(parts).join(u'|')));
        std::fflush(stdout);
    });
}

// ---- a kill a second after a key ------------------------------------------------------------------

// The first row of the open document clicked, then a command by its keys.
void onFirstRow(Script &script, LNProgramParts &parts, LNShortcutType command)
{
    script.then("the document is open", [&parts] { return editorRows(parts).size() == 2; },
                [&parts] { clickEditorRow(parts, 0); });
    script.then("the command on the first row", [&parts] { return selectedEditorRows(parts) == QList<qsizetype>{0}; },
                [&parts, command] { pressShortcutOf(parts, command); });
}

// The rows as the window shows them (an open edit's text aside), then "typed".
void sayTyped(Script &script, LNProgramParts &parts, const char *name, Script::Condition done)
{
    script.then(name, std::move(done), [&parts] {
        std::printf("shown: %s\ntyped\n", qPrintable(editorRows(parts).join(u'|')));
        std::fflush(stdout);
    });
}

// Words typed at the end of the first row, which stays open.
void typeIntoAnOpenRow(Script &script, LNProgramParts &parts)
{
    QWidget *editor = parts.controller.editorViewController();
    onFirstRow(script, parts, LNShortcutTypeBeginEndRowEditing);
    script.then("words are typed into the row", [editor] { return editingIn(editor); }, [&parts] {
        QTest::keyClick(keyTarget(parts), Qt::Key_End);
        QTest::keyClicks(keyTarget(parts), u" and honey"_s);
    });
    sayTyped(script, parts, "the row is left open", [editor] { return editedTitle(editor) == u"Milk and honey|"_s; });
}

// A note typed for the first row, which stays open.
void typeIntoAnOpenNote(Script &script, LNProgramParts &parts)
{
    QWidget *editor = parts.controller.editorViewController();
    onFirstRow(script, parts, LNShortcutTypeEditNote);
    script.then("the note is typed", [editor] { return editingIn(editor); },
                [&parts] { QTest::keyClicks(keyTarget(parts), u"from the farm"_s); });
    sayTyped(script, parts, "the note is left open", [editor] {
        const auto *note = qobject_cast<const QPlainTextEdit *>(QApplication::focusWidget());
        return note && editor->isAncestorOf(note) && note->toPlainText() == u"from the farm"_s;
    });
}

// A note is typed while the disk has no room for a moment (the process may write no file larger
// than a byte): the window says crash protection is off; room again, more is typed, and the note
// stays open.
void typeIntoAnOpenNoteWhileTheDiskIsFull(Script &script, LNProgramParts &parts)
{
    QWidget *editor = parts.controller.editorViewController();
    onFirstRow(script, parts, LNShortcutTypeEditNote);
    static rlimit s_limit{};
    script.then("the note is begun with no room on the disk", [editor] { return editingIn(editor); }, [&parts] {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &s_limit);
        const rlimit full{1, s_limit.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &full);
        QTest::keyClicks(keyTarget(parts), u"from the"_s);
    });
    script.then("crash protection is off",
                [] {
                    const KSRecoveryJournal *journal = KSDocumentManager::instance().recoveryJournal();
                    return journal && journal->problem().has_value();
                },
                [&parts] {
                    std::printf("while full: %s\n", qPrintable(parts.delegate.saveFailureBar()->journalText()));
                    std::fflush(stdout);
                    ::setrlimit(RLIMIT_FSIZE, &s_limit);
                    QTest::keyClicks(keyTarget(parts), u" farm"_s);
                });
    sayTyped(script, parts, "crash protection is on again and the note is left open", [&parts, editor] {
        const auto *note = qobject_cast<const QPlainTextEdit *>(QApplication::focusWidget());
        return note && editor->isAncestorOf(note) && note->toPlainText() == u"from the farm"_s
            && !KSDocumentManager::instance().recoveryJournal()->problem()
            && !parts.delegate.saveFailureBar()->isVisible();
    });
}

// The second row's title is typed and its edit ended, then the row is outdented.
void editThenOutdent(Script &script, LNProgramParts &parts)
{
    QWidget *editor = parts.controller.editorViewController();
    script.then("the document is open", [&parts] { return editorRows(parts).size() == 2; },
                [&parts] { clickEditorRow(parts, 1); });
    script.then("Begin Row Editing on the second row",
                [&parts] { return selectedEditorRows(parts) == QList<qsizetype>{1}; },
                [&parts] { pressShortcutOf(parts, LNShortcutTypeBeginEndRowEditing); });
    script.then("a word is typed and the edit ended", [editor] { return editingIn(editor); }, [&parts] {
        QTest::keyClick(keyTarget(parts), Qt::Key_End);
        QTest::keyClicks(keyTarget(parts), u" rolls"_s);
        QTest::keyClick(keyTarget(parts), Qt::Key_Escape);
    });
    script.then("Decrease Indent by its keys", [&parts, editor] {
        return !editingIn(editor) && editorRows(parts).value(1).trimmed().startsWith(u"Bread rolls"_s);
    }, [&parts] { pressShortcutOf(parts, LNShortcutTypeDecreaseIndent); });
    sayTyped(script, parts, "the row is outdented", [&parts] { return editorRows(parts).value(1).startsWith(u"Bread"_s); });
}

// What the start shows: the rows, the first row's note and the recovery bar's text.
void showRecovered(Script &script, LNProgramParts &parts)
{
    script.then("the document is open", [&parts] { return editorRows(parts).size() == 2; }, [&parts] {
        const auto *first = dynamic_cast<const DMDocumentInnerObject *>(editorModel(parts)->itemAtIndex(0).get());
        const LNRecoveryBar *bar = parts.delegate.recoveryBar();
        std::printf("rows: %s\nnote: %s\nrecovered: %s\n", qPrintable(editorRows(parts).join(u'|')),
                    qPrintable(first ? first->notes() : QString()),
                    qPrintable(bar->isVisible() ? bar->message() : QString()));
        std::fflush(stdout);
    });
}

// After a start that recovered changes the outline has the keys, with no click: Return, a word and
// Escape make a row (the recovery bar's button once took them).
void typeAfterRecovery(Script &script, LNProgramParts &parts)
{
    script.then("the recovery bar is shown", [&parts] { return parts.delegate.recoveryBar()->isVisible(); },
                [&parts] {
                    QWidget *target = keyTarget(parts);
                    QTest::keyClick(target, Qt::Key_Return);
                    QTest::keyClicks(keyTarget(parts), u"Jam"_s);
                    QTest::keyClick(keyTarget(parts), Qt::Key_Escape);
                });
    script.then("the typed row is there", [&parts] { return editorRows(parts).join(u'|').contains(u"Jam"_s); },
                [&parts] {
                    std::printf("typed after: %s\n", qPrintable(editorRows(parts).join(u'|')));
                    std::fflush(stdout);
                });
}

// Another program that writes the documents folder: it renames the row "Bread" and, as a sync
// service does with what it brings, raises the document's version.
int writerChild(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    KSDocumentManager store({std::chrono::hours(1), std::chrono::hours(1)});
    store.setDocumentFactory(LNFileManagerViewModel::documentFactory());
    store.scanDocumentsFolder();
    if (!QTest::qWaitFor([&store] { return !store.isLoading(); }, kStepTimeoutMs))
        return 2;
    for (const KSDocumentInfoPtr &doc : store.rawData()->allDocuments()) {
        const auto document = std::dynamic_pointer_cast<DMDocument>(doc);
        if (!document || document->title() != u"Groceries"_s || !document->loadContent())
            continue;
        for (const KSTreeItemPtr &item : document->context()->allElementsArray()) {
            if (auto *row = dynamic_cast<DMDocumentInnerObject *>(item.get()); row && row->title() == u"Bread"_s)
                row->setTitle(u"Butter"_s);
        }
        doc->setVersionNumber(doc->versionNumber() + 1);
        doc->setModified(true);
    }
    store.saveModifiedDocs();
    return drainFileThread(kStepTimeoutMs) ? 0 : 3;
}

int programChild(int argc, char **argv)
{
    const QByteArray phase = qgetenv(kPhaseVariable);
    return LNApplicationMain(argc, argv, [phase](LNProgramParts &launched) {
        auto *script = new Script(launched);
        LNProgramParts &parts = script->parts();
        dismissLaunchOffer(*script);
        if (phase == "first") {
            makeGroceries(*script, parts);
            script->then("the rows are as typed", [&parts] { return groceriesShown(parts); }, [] {});
            makeFolder(*script, parts);
            script->then("the rows are still as typed", [&parts] { return groceriesShown(parts); }, [] {});
            useDesktopKeys(*script, parts);
            script->then("the rows are as they were", [&parts] { return groceriesShown(parts); }, [] {});
            takeScreenshots(*script, parts);
            closeTheWindow(*script, parts);
        } else if (phase == "killed") {
            makeGroceries(*script, parts);
            script->then("the rows are as typed", [&parts] { return groceriesShown(parts); }, [] {
                std::printf("typed\n");
                std::fflush(stdout);
            });
        } else if (phase == "echo") {
            echoOfASave(*script, parts);
            quitByKeys(*script, parts);
        } else if (phase == "merge-while-typing") {
            mergeWhileTyping(*script, parts);
            quitByKeys(*script, parts);
        } else if (phase == "relaunch") {
            // The document the user left open opens again; otherwise the user opens it.
            script->then("the documents are listed", [&parts] { return !documentTitles(parts).isEmpty(); }, [] {});
            script->then("the document is open", [&parts] { return groceriesShown(parts); }, [&parts] {
                std::printf("rows: %s\n", qPrintable(editorRows(parts).join(u'|')));
                std::fflush(stdout);
            });
            quitByKeys(*script, parts);
        } else if (phase == "relaunch-any") {
            script->then("the document is open", [&parts] { return editorRows(parts).size() == 2; }, [&parts] {
                std::printf("rows: %s\n", qPrintable(editorRows(parts).join(u'|')));
                std::fflush(stdout);
            });
            quitByKeys(*script, parts);
        } else if (phase == "kill-open-row") {
            typeIntoAnOpenRow(*script, parts);
        } else if (phase == "kill-open-note") {
            typeIntoAnOpenNote(*script, parts);
        } else if (phase == "kill-open-note-after-full-disk") {
            typeIntoAnOpenNoteWhileTheDiskIsFull(*script, parts);
        } else if (phase == "kill-structural") {
            editThenOutdent(*script, parts);
        } else if (phase == "show-recovered") {
            showRecovered(*script, parts);
            quitByKeys(*script, parts);
        } else if (phase == "show-recovered-type") {
            showRecovered(*script, parts);
            typeAfterRecovery(*script, parts);
            quitByKeys(*script, parts);
        } else if (phase == "customize") {
            customizeToolbar(*script, parts);
            quitByKeys(*script, parts);
        } else if (phase == "toolbar") {
            script->then("the toolbar's set", [&parts] { printToolbar(parts); });
            quitByKeys(*script, parts);
        } else if (phase == "about") {
            readAboutVersion(*script, parts);
            quitByKeys(*script, parts);
        }
        script->start();
    });
}

const bool s_programChildRegistered = TestEnvironment::registerChild("program", &programChild)
    && TestEnvironment::registerChild("writer", &writerChild);

// ---- the test's side ---------------------------------------------------------------------------

class ProgramEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_programChildRegistered);
        ASSERT_TRUE(m_home.isValid());
    }

    QString documentsFolder() const { return m_home.path() + u"/data/Lintavo/AppDocuments"_s; }
    QString recoveryFolder() const { return m_home.path() + u"/data/Lintavo/Recovery"_s; }
    // The names of the files in the folder and the folders below it.
    static QStringList filesUnder(const QString &folder)
    {
        QStringList names;
        for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            names << it.nextFileInfo().fileName();
        return names;
    }

    QProcessEnvironment environment(const char *phase, const QProcessEnvironment &extra) const
    {
        QProcessEnvironment environment = childEnvironment(m_home.path(), phase);
        environment.insert(extra);
        return environment;
    }

    void start(QProcess &program, const char *phase, const QProcessEnvironment &extra = {})
    {
        program.setProcessEnvironment(environment(phase, extra));
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start(QCoreApplication::applicationFilePath(), {TestEnvironment::childArgument("program")});
        ASSERT_TRUE(program.waitForStarted());
    }

    // Runs a phase to its end; the program's standard output.
    QString run(const char *phase) { return runChild("program", environment(phase, {})); }

    // The rows of the one document file, read from its XML as "title" lines indented by level,
    // with " [x]" for a checked row.
    QStringList rowsOnDisk() const
    {
        const QStringList names = QDir(documentsFolder()).entryList(QDir::Files);
        QStringList documents;
        for (const QString &name : names) {
            if (name.size() == 36 && !name.contains(u'.'))
                documents << name;
        }
        if (documents.size() != 1)
            return {u"documents: "_s + documents.join(u',')};
        QFile file(documentsFolder() + u'/' + documents.first());
        if (!file.open(QIODevice::ReadOnly))
            return {u"unreadable"_s};
        return rowsOfXml(file.readAll());
    }

    static QStringList rowsOfXml(const QByteArray &xml);

    QTemporaryDir m_home;
};

// What the program printed until its scenario said "typed" (it typed and now waits), it ended, or
// the deadline passed.
QByteArray outputUntilTyped(QProcess &program, const QDeadlineTimer &deadline)
{
    QByteArray output;
    while (!output.contains("typed") && !deadline.hasExpired() && program.state() == QProcess::Running) {
        program.waitForReadyRead(200);
        output += program.readAllStandardOutput();
    }
    return output;
}

}  // namespace

// Each ChildItem element of the document (not of its base copy) is a row: its own title and
// completionState elements, indented by the ChildItem elements around it.
QStringList ProgramEndToEndTest::rowsOfXml(const QByteArray &xml)
{
    QStringList rows;
    QList<qsizetype> open;  // the index in rows of each ChildItem being read
    QXmlStreamReader reader(xml);
    int depth = 0;
    QList<int> rowDepths;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            const QStringView name = reader.name();
            if (name == u"BaseVersion")  // the copy kept for merges follows the document
                break;
            if (name == u"ChildItem") {
                open << rows.size();
                rowDepths << depth;
                rows << QString(2 * (open.size() - 1), u' ');
            } else if (!open.isEmpty() && depth == rowDepths.last() + 1) {
                if (name == u"title")
                    rows[open.last()] += reader.readElementText();
                else if (name == u"completionState" && reader.readElementText() == u"3")
                    rows[open.last()] += u" [x]"_s;
                if (reader.isEndElement())
                    --depth;
            }
        } else if (reader.isEndElement()) {
            if (reader.name() == u"ChildItem") {
                open.removeLast();
                rowDepths.removeLast();
            }
            --depth;
        }
    }
    return rows;
}

TEST_F(ProgramEndToEndTest, ANewUserWritesAnOutlineQuitsAndFindsItAgain)
{
    run("first");
    EXPECT_EQ(rowsOnDisk(), (QStringList{u"Milk [x]"_s, u"  Bread [x]"_s}));

    const QString shown = run("relaunch");
    EXPECT_TRUE(shown.contains(u"rows: Milk [x]|  Bread [x]"_s)) << shown.toStdString();
}

// The user's documents were written by an earlier run. A save is not read back by the scans that
// follow it (the open document is not reloaded, so its undo history stays), while what another
// program writes is merged and shown.
TEST_F(ProgramEndToEndTest, ASaveIsNotReadBackWhileAnotherProgramsChangeIsShown)
{
    run("first");
    const QString shown = run("echo");
    EXPECT_TRUE(shown.contains(u"the undo after the scan is shown\n"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"after the other program: Milk|  Butter\n"_s)) << shown.toStdString();
    EXPECT_EQ(rowsOnDisk(), (QStringList{u"Milk"_s, u"  Butter"_s}));
}

// A row of another computer arrives while the user types in another row: nothing of either is lost,
// on screen, on disk, or after a restart.
TEST_F(ProgramEndToEndTest, AnotherComputersRowsArriveWhileARowIsTypedAndBothAreKept)
{
    run("first");
    const QString shown = run("merge-while-typing");
    EXPECT_TRUE(shown.contains(u"while typing: Milk and honey|, selected 0\n"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"rows: Milk and honey! [x]|  Butter [x]\n"_s)) << shown.toStdString();
    EXPECT_EQ(rowsOnDisk(), (QStringList{u"Milk and honey! [x]"_s, u"  Butter [x]"_s}));
    EXPECT_TRUE(run("relaunch-any").contains(u"rows: Milk and honey! [x]|  Butter [x]\n"_s));
}

TEST_F(ProgramEndToEndTest, AKilledProgramKeepsWhatTheAutosaveWrote)
{
    // The autosave runs every second instead of every 30: what matters is that it is the autosave.
    QProcessEnvironment autosave;
    autosave.insert(u"LINTAVO_AUTOSAVE_INTERVAL_MS"_s, u"1000"_s);
    QProcess program;
    start(program, "killed", autosave);
    QDeadlineTimer deadline(90000);
    const QByteArray output = outputUntilTyped(program, deadline);
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    // The autosave runs on its own timer; nothing asks the program to save.
    const QStringList expected{u"Milk [x]"_s, u"  Bread [x]"_s};
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowsOnDisk() == expected; }, int(deadline.remainingTime())));
    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    program.waitForFinished();
    ASSERT_EQ(rowsOnDisk(), expected);

    const QString shown = run("relaunch");
    EXPECT_TRUE(shown.contains(u"rows: Milk [x]|  Bread [x]"_s)) << shown.toStdString();
}

// With the autosave at its 30 s: what was typed is on disk moments after the typing stops, so
// a kill two seconds after the last key keeps it.
TEST_F(ProgramEndToEndTest, AProgramKilledTwoSecondsAfterTheLastKeyKeepsWhatWasTyped)
{
    QProcess program;
    start(program, "killed");
    QDeadlineTimer deadline(90000);
    const QByteArray output = outputUntilTyped(program, deadline);
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    // The time the scenario gives the program, not a wait for something to happen.
    QTest::qWait(2000);
    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    program.waitForFinished();
    EXPECT_EQ(rowsOnDisk(), (QStringList{u"Milk [x]"_s, u"  Bread [x]"_s}));
}

// Killed a second after the last key: with the row still open, with a note still open, and after
// an ended edit and a structural command. The save after a pause and the autosave are put off, so
// that only the recovery journal can keep what was typed; the next start shows it, says so, and
// its quit writes it to the documents folder.
TEST_F(ProgramEndToEndTest, AProgramKilledASecondAfterAKeyKeepsTheOpenRowTheOpenNoteAndTheLastCommand)
{
    run("first");
    QProcessEnvironment noWholeSaves;
    noWholeSaves.insert(u"LINTAVO_QUIET_SAVE_INTERVAL_MS"_s, u"600000"_s);
    noWholeSaves.insert(u"LINTAVO_AUTOSAVE_INTERVAL_MS"_s, u"600000"_s);
    struct Case
    {
        const char *phase;
        QString rows;
        QString note;
        const char *next = "show-recovered";
    };
    const Case cases[] = {
        {"kill-open-row", u"Milk and honey [x]|  Bread [x]"_s, {}},
        {"kill-open-note", u"Milk and honey [x]|  Bread [x]"_s, u"from the farm"_s},
        // As shown before the kill; the next start then takes keys at once.
        {"kill-structural", {}, u"from the farm"_s, "show-recovered-type"},
    };
    for (const Case &test : cases) {
        QProcess program;
        start(program, test.phase, noWholeSaves);
        QDeadlineTimer deadline(90000);
        const QByteArray output = outputUntilTyped(program, deadline);
        ASSERT_EQ(program.state(), QProcess::Running) << test.phase << program.readAllStandardError().toStdString();
        const QString rows = test.rows.isEmpty() ? QString::fromUtf8(output).section(u"shown: "_s, 1).section(u'\n', 0, 0)
                                                 : test.rows;
        QTest::qWait(1000);
        ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
        program.waitForFinished();
        // What kept it lies beside the documents folder, never in it: other computers read that.
        EXPECT_EQ(filesUnder(recoveryFolder()).size(), 1) << test.phase;
        EXPECT_TRUE(filesUnder(documentsFolder()).filter(u"journal"_s).isEmpty()) << test.phase;

        const QString shown = run(test.next);
        EXPECT_TRUE(shown.contains(u"rows: "_s + rows + u'\n')) << test.phase << shown.toStdString();
        EXPECT_TRUE(shown.contains(u"note: "_s + test.note + u'\n')) << test.phase << shown.toStdString();
        EXPECT_TRUE(shown.contains(u"recovered: Unsaved changes of “Groceries” were recovered.\n"_s))
            << test.phase << shown.toStdString();
        const QString typedAfter = shown.section(u"typed after: "_s, 1).section(u'\n', 0, 0);
        EXPECT_EQ(typedAfter.contains(u"Jam"_s), test.next != std::string_view("show-recovered")) << shown.toStdString();
        EXPECT_EQ(rowsOnDisk().join(u'|'), typedAfter.isEmpty() ? rows : typedAfter) << test.phase;
        // The quit's whole-file save holds it all: nothing is left to recover.
        EXPECT_EQ(filesUnder(recoveryFolder()), QStringList{}) << test.phase;
    }
}

// A journal write that fails for a moment (no room on the disk) is shown, and once there is room
// the journal is written whole again: a kill a second after the last key keeps the open note.
TEST_F(ProgramEndToEndTest, AJournalWriteThatFailedForAMomentStillKeepsTheOpenNoteFromAKill)
{
    run("first");
    QProcessEnvironment noWholeSaves;
    noWholeSaves.insert(u"LINTAVO_QUIET_SAVE_INTERVAL_MS"_s, u"600000"_s);
    noWholeSaves.insert(u"LINTAVO_AUTOSAVE_INTERVAL_MS"_s, u"600000"_s);
    QProcess program;
    start(program, "kill-open-note-after-full-disk", noWholeSaves);
    QDeadlineTimer deadline(90000);
    const QByteArray output = outputUntilTyped(program, deadline);
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(output.contains("while full: Crash protection is off")) << output.toStdString();
    QTest::qWait(1000);
    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    program.waitForFinished();

    const QString shown = run("show-recovered");
    EXPECT_TRUE(shown.contains(u"note: from the farm\n"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"recovered: Unsaved changes of “Groceries” were recovered.\n"_s)) << shown.toStdString();
}

TEST_F(ProgramEndToEndTest, TheAboutWindowShowsTheBuildsVersion)
{
    const QString shown = run("about");
    const QString commit = LintavoBuild::gitCommitIdentifier().section(u'-', 1);
    const QString expected = u"Version: "_s + QStringLiteral(LINTAVO_PROJECT_VERSION)
        + (commit.isEmpty() ? QString() : u" ("_s + commit + u')');
    EXPECT_EQ(shown.trimmed(), u"about: "_s + expected);
}

TEST_F(ProgramEndToEndTest, ACustomizedToolbarComesBackAtTheNextStart)
{
    const QString customized = run("customize");
    EXPECT_TRUE(customized.contains(u"toolbar: addFolder separator addRow "_s)) << customized.toStdString();
    const QString line = customized.section(u"toolbar: "_s, 1).section(u'\n', 0, 0);
    const QString restarted = run("toolbar");
    EXPECT_TRUE(restarted.contains(u"toolbar: "_s + line + u'\n')) << restarted.toStdString();
}
