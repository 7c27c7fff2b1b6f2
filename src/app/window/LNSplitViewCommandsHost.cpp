/*
 * Carries out menu and toolbar commands by handing each to the object that does the work: the
 * split view, one of its two panes, the document store or the sync manager. Callers thus depend on
 * this host alone and need not know how the panes are nested. Nothing is cached here, so each
 * query reflects the state at the moment of the call. Most calls follow chains of pointers without
 * null checks, so both panes must be built before a command runs.
 */
#include "app/window/LNSplitViewCommandsHost.h"

#include "app/window/LNSplitView.h"
#include "editing/folders/LNFileManagerViewModel.h"
#include "model/document/DMAppSettings.h"
#include "model/document/DMDocument.h"
#include "store/KSDocumentManager.h"
#include "sync/KSSyncManager.h"
#include "views/controllers/LNEditorOutlineViewController.h"
#include "shell/export/LNSaveType.h"
#include "shell/lock/LNPasswordController.h"
#include "views/panes/LNEditorViewController.h"
#include "views/panes/LNFileManagerViewController.h"
#include "views/panes/LNManagerViewController.h"

#include <QMenu>  // the outline controller keeps its context menu in a QPointer

// The split view becomes the QObject parent and so owns this host, which is why a plain pointer
// back is enough. If the base class destructor deletes the host as a child, the LNSplitView part
// is already gone, so no cleanup in the host or its children may call through m_splitView.
LNSplitViewCommandsHost::LNSplitViewCommandsHost(LNSplitView *splitView)
    : QObject(splitView)
    , m_splitView(splitView)
{
}

// ---- the window ---------------------------------------------------------------------------------

std::shared_ptr<DMDocument> LNSplitViewCommandsHost::selectedDocument() const
{
    // The split view holds the document weakly; the shared pointer returned keeps it alive while
    // the caller uses it. Null when no document is open.
    return m_splitView->selectedDocument();
}

LNResponderState LNSplitViewCommandsHost::firstResponderView() const
{
    // Looks the focus up now instead of reading responderState(), which holds the pane last seen
    // with it.
    return m_splitView->firstResponderView();
}

bool LNSplitViewCommandsHost::isManagerViewControllerOpen() const
{
    // Decided by width, not by the stored hidden flag: a pane 19 pixels wide counts as closed, one
    // of 20 as open.
    return m_splitView->isManagerViewControllerOpen();
}

void LNSplitViewCommandsHost::showHideManager()
{
    m_splitView->showHideManager();
}

void LNSplitViewCommandsHost::showOpenDocumentDialog()
{
    m_splitView->showOpenDocumentDialog();
}

void LNSplitViewCommandsHost::printSelectedDocument()
{
    m_splitView->printSelectedDocument();
}

void LNSplitViewCommandsHost::showPreferences()
{
    m_splitView->showSystemPreferences();
}

void LNSplitViewCommandsHost::saveModifiedDocs()
{
    // The store is reached through the manager pane's model because a split view can be built over
    // a store of its own; the program's store could be a different one.
    m_splitView->managerViewController()->fileManagerController()->model()->store().saveModifiedDocs();
}

qint64 LNSplitViewCommandsHost::appSettingsFontSize() const
{
    const KSDocumentManager &store = m_splitView->managerViewController()->fileManagerController()->model()->store();
    // The cast yields null both when the store has no settings item and when the item is of
    // another type, so either case ends in the default below.
    const auto settings = std::dynamic_pointer_cast<DMAppSettings>(store.appSettings());
    constexpr qint64 defaultFontSize = 18;  // the settings item's own default
    // Only a missing item gives 18; a size held by the item is returned unchanged, so 24 stays 24.
    return settings ? settings->fontSize() : defaultFontSize;
}

bool LNSplitViewCommandsHost::isSyncAvailable() const
{
    return KSSyncManager::instance().isSyncAvailable();
}

void LNSplitViewCommandsHost::syncWithConnectionChecking()
{
    // Static, and independent of this split view: the sync manager is one shared instance.
    KSSyncManager::syncWithConnectionChecking();
}

// ---- the panes ----------------------------------------------------------------------------------

LNBaseOutlineView *LNSplitViewCommandsHost::editorPane() const
{
    return m_splitView->editorViewController();
}

LNBaseOutlineView *LNSplitViewCommandsHost::managerPane() const
{
    return m_splitView->managerViewController();
}

LNEditorOutlineViewController *LNSplitViewCommandsHost::outlineController() const
{
    // Const covers the host's own members only; the controller returned can still be changed by
    // the caller.
    return m_splitView->editorViewController()->editorOutlineViewController();
}

bool LNSplitViewCommandsHost::editorIgnoreEvents() const
{
    return m_splitView->editorViewController()->ignoreEvents();
}

void LNSplitViewCommandsHost::editorGoToNewLine()
{
    m_splitView->editorViewController()->goToNewLine();
}

void LNSplitViewCommandsHost::editorSplitRow()
{
    m_splitView->editorViewController()->splitRow();
}

void LNSplitViewCommandsHost::editorExtractToNewOutlineSelected()
{
    m_splitView->editorViewController()->extractToNewOutlineSelected();
}

void LNSplitViewCommandsHost::editorEditNote()
{
    m_splitView->editorViewController()->editNote();
}

void LNSplitViewCommandsHost::editorAddNoteForSelectedItem()
{
    m_splitView->editorViewController()->addNoteForSelectedItem();
}

bool LNSplitViewCommandsHost::editorDoesSelectedItemHasNote() const
{
    return m_splitView->editorViewController()->doesSelectedItemHasNote();
}

void LNSplitViewCommandsHost::editorSaveWithType(int type)
{
    // The interface passes the type as a plain int, which is turned back into LNSaveType here
    // without a range check, so callers must pass one of its values.
    m_splitView->editorViewController()->saveWithType(LNSaveType(type));
}

bool LNSplitViewCommandsHost::editorCanBack() const
{
    return m_splitView->editorViewController()->canBack();
}

bool LNSplitViewCommandsHost::editorCanForward() const
{
    return m_splitView->editorViewController()->canForward();
}

void LNSplitViewCommandsHost::editorBack()
{
    m_splitView->editorViewController()->back();
}

void LNSplitViewCommandsHost::editorForward()
{
    m_splitView->editorViewController()->forward();
}

void LNSplitViewCommandsHost::editor_setNumerationStyle(qint64 style)
{
    // Goes through the split view, unlike the neighbouring editor commands that call the pane
    // directly.
    m_splitView->editor_setNumerationStyle(style);
}

void LNSplitViewCommandsHost::managerCheckOpenItemOnSelected()
{
    m_splitView->managerViewController()->checkOpenItemOnSelected();
}

void LNSplitViewCommandsHost::managerSetWasAddedNewItem(bool added)
{
    m_splitView->managerViewController()->setWasAddedNewItem(added);
}

void LNSplitViewCommandsHost::manager_addDocument()
{
    m_splitView->manager_addDocument();
}

void LNSplitViewCommandsHost::manager_addFolder()
{
    m_splitView->manager_addFolder();
}

void LNSplitViewCommandsHost::managerDuplicateSelected()
{
    m_splitView->managerViewController()->duplicateSelected();
}

bool LNSplitViewCommandsHost::managerCanDuplicate() const
{
    return m_splitView->managerViewController()->canDuplicate();
}

void LNSplitViewCommandsHost::showManagerPasswordControl(int type, const QString &documentID)
{
    // As with the save type, the int must hold an LNPasswordControlType value. The document is
    // named by ID, so it need not be the one open in the editor.
    m_splitView->managerViewController()->showPasswordControl(LNPasswordControlType(type),
                                                                                     documentID);
}

bool LNSplitViewCommandsHost::managerIsSearchEmpty() const
{
    return m_splitView->managerViewController()->isSearchEmpty();
}

void LNSplitViewCommandsHost::mailDocument(const QString &documentID)
{
    m_splitView->managerViewController()->sendDocumentByIDToMail(documentID);
}
