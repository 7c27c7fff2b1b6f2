// Steps of the end-to-end tests that sync: the outlines in the manager, the alerts, and the cloud
// folder switched on from the preferences as a person does it.
#pragma once

#include "ProgramDriver.h"

#include "app/preferences/LNPreferencesWindowController.h"
#include "model/document/DMDocument.h"
#include "sync/cloudfolder/KSCloudFolderChooser.h"
#include "views/folders/LNFileManagerOutlineView.h"
#include "views/outline/KSOutlineItemModel.h"
#include "views/table/KSTableView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>

namespace ProgramDriver {

// Goes through the manager's rows in order and returns the first document whose title matches
// exactly, so with duplicate titles the upper row wins. Rows that are not documents fail the cast
// and are skipped. Null means no such outline, which steps use to wait for one to appear or go.
inline std::shared_ptr<DMDocument> documentTitled(LNProgramParts &parts, const QString &title)
{
    KSOutlineViewModel *model = managerModel(parts);
    for (qsizetype row = 0; row < model->totalItemsCount(); ++row) {
        auto document = std::dynamic_pointer_cast<DMDocument>(model->itemAtIndex(row));
        if (document && document->title() == title)
            return document;
    }
    return nullptr;
}

// An open popup menu counts as a dialog here, so a step waiting on this does not start while a
// menu is still up.
inline bool noDialog()
{
    return !QApplication::activeModalWidget() && !QApplication::activePopupWidget();
}

// Hidden windows are passed over, so this is null both before the preferences are shown and after
// they are closed.
inline LNPreferencesWindowController *preferences()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<LNPreferencesWindowController *>(window); found && found->isVisible())
            return found;
    }
    return nullptr;
}

// Looks only at the active modal widget; a part of the message is enough to match.
inline QMessageBox *alertSaying(const QString &text)
{
    auto *alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    return alert && alert->text().contains(text) ? alert : nullptr;
}

// The title must equal the button's whole text; with no match nothing is clicked. The alert must
// not be null, so wait for alertSaying first.
inline void clickButton(QMessageBox *alert, const QString &title)
{
    for (QAbstractButton *button : alert->buttons()) {
        if (button->text() == title)
            QTest::mouseClick(button, Qt::LeftButton);
    }
}

// A click on the outline's row in the manager: it selects the outline and opens it.
inline void clickOutline(LNProgramParts &parts, const QString &title)
{
    LNFileManagerOutlineView *tree = parts.controller.managerViewController()->fileManagerController()->view();
    auto *rows = static_cast<KSOutlineItemModel *>(tree->tableView()->model());
    const std::shared_ptr<DMDocument> document = documentTitled(parts, title);
    const QRect row = document ? tree->tableView()->visualRect(rows->indexForID(document->ID())) : QRect();
    // visualRect answers in viewport coordinates, so the click goes to the viewport and not to the
    // table itself.
    QTest::mouseClick(tree->tableView()->viewport(), Qt::LeftButton, {}, row.center());
}

inline bool isOpen(LNProgramParts &parts, const QString &title)
{
    const std::shared_ptr<DMDocument> open = parts.controller.selectedDocument();
    return open && open->title() == title && !editingIn(parts.controller.managerViewController());
}

// Preferences, the cloud folder in the sync choice, the folder in the chooser, then the
// confirmation; the window closes.
inline void switchOnTheCloudFolder(Script &script, LNProgramParts &parts, const QString &folder)
{
    // These calls only queue steps that run later, so the folder is captured by value while parts
    // must outlive the script.
    script.then("Preferences from the menu", noDialog,
                [&parts] { menuItem(parts.window.menuBar(), u"Preferences..."_s)->trigger(); });
    // Typing C picks the entry by its first letter; the last step checks that this was index 1.
    script.then("the cloud folder is the sync choice", [] { return preferences() != nullptr; },
                [] { QTest::keyClicks(preferences()->syncTypePopupButton(), u"C"_s); });
    script.then(
        "the cloud folder is chosen",
        [] {
            QFileDialog *dialog = preferences()->cloudFolderChooser()->fileDialog();
            return dialog && dialog->isVisible();
        },
        [folder] {
            QFileDialog *dialog = preferences()->cloudFolderChooser()->fileDialog();
            dialog->setDirectory(folder);
            // accept is protected in QFileDialog but public in QDialog; being virtual, it still
            // runs the file dialog's own version.
            static_cast<QDialog *>(dialog)->accept();
        });
    script.then("the sync is confirmed",
                [] { return alertSaying(u"sync your data with the cloud folder"_s) != nullptr; },
                [] { clickButton(alertSaying(u"sync your data"_s), u"Sync with Cloud Folder"_s); });
    script.then(
        "the preferences close",
        [] { return noDialog() && preferences() && preferences()->syncTypePopupButton()->currentIndex() == 1; },
        [&parts] {
            preferences()->close();
            // syncUntil presses Sync only while the main window is the active one.
            parts.window.activateWindow();
        });
}

}  // namespace ProgramDriver
