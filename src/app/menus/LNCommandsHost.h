// What the menu commands and the toolbar need of the main window controller: the open document,
// the editor's outline controller, the two panes and the pane operations that the commands run.
// The main window controller (LNSplitView) implements it; each operation is the pane's or the
// window's own, passed through.
#pragma once

#include "app/window/LNResponderState.h"

#include <QString>

#include <memory>

class DMDocument;
class LNBaseOutlineView;
class LNEditorOutlineViewController;

class LNCommandsHost
{
public:
    virtual ~LNCommandsHost() = default;

    // ---- the window -----------------------------------------------------------------------------
    // The editor's open document; null when none is open.
    virtual std::shared_ptr<DMDocument> selectedDocument() const = 0;
    // The pane that holds the keyboard focus now.
    virtual LNResponderState firstResponderView() const = 0;
    virtual bool isManagerViewControllerOpen() const = 0;
    virtual void showHideManager() = 0;
    virtual void showOpenDocumentDialog() = 0;
    virtual void printSelectedDocument() = 0;
    virtual void showPreferences() = 0;
    // The store: saving the modified documents now, and the size of new documents.
    virtual void saveModifiedDocs() = 0;
    virtual qint64 appSettingsFontSize() const = 0;
    // The sync manager.
    virtual bool isSyncAvailable() const = 0;
    virtual void syncWithConnectionChecking() = 0;

    // A document is open and has no PIN or is unlocked.
    bool isUnlockedDocumentOpen() const;

    // ---- the panes ------------------------------------------------------------------------------
    // Never null while the window lives.
    virtual LNBaseOutlineView *editorPane() const = 0;
    virtual LNBaseOutlineView *managerPane() const = 0;
    // The editor pane's outline controller.
    virtual LNEditorOutlineViewController *outlineController() const = 0;

    // The editor pane.
    virtual bool editorIgnoreEvents() const = 0;
    virtual void editorGoToNewLine() = 0;
    virtual void editorSplitRow() = 0;
    virtual void editorExtractToNewOutlineSelected() = 0;
    virtual void editorEditNote() = 0;
    virtual void editorAddNoteForSelectedItem() = 0;
    virtual bool editorDoesSelectedItemHasNote() const = 0;
    // Export: the type is chosen in the save panel for type 4.
    virtual void editorSaveWithType(int type) = 0;
    virtual bool editorCanBack() const = 0;
    virtual bool editorCanForward() const = 0;
    virtual void editorBack() = 0;
    virtual void editorForward() = 0;
    virtual void editor_setNumerationStyle(qint64 style) = 0;

    // The manager pane.
    virtual void managerCheckOpenItemOnSelected() = 0;
    virtual void managerSetWasAddedNewItem(bool added) = 0;
    virtual void manager_addDocument() = 0;
    virtual void manager_addFolder() = 0;
    virtual void managerDuplicateSelected() = 0;
    virtual bool managerCanDuplicate() const = 0;
    // type: 0 set, 1 change, 2 reset.
    virtual void showManagerPasswordControl(int type, const QString &documentID) = 0;
    virtual bool managerIsSearchEmpty() const = 0;
    virtual void mailDocument(const QString &documentID) = 0;
};
