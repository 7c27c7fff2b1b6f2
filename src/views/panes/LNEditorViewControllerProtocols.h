// What the editor pane offers the main window, and what it asks of and tells the main window,
// which is its delegate, data source, toolbar delegate and call-back.
#pragma once

#include "model/tree/KSTreeItem.h"

#include <QString>

#include <memory>

class DMDocument;
class LNBaseEditorViewController;
class LNEditorViewController;

class LNEditorViewControllerDelegate;
class LNEditorViewControllerDataSource;

// The operations every editor pane answers.
class LNEditorViewControllerProtocol
{
public:
    virtual ~LNEditorViewControllerProtocol() = default;

    // Rows (copies) to paste into the open document after its current row.
    virtual void pasteItemsArray(const KSTreeItemList &items) = 0;
    virtual void resetControlToDefaultState() = 0;
    // Refreshes what the pane shows (named apart from QWidget::update, which repaints).
    virtual void updateContents() = 0;
    // The window title follows the open document.
    virtual void updateTitle() = 0;
    virtual void updateReadOnly() = 0;
    // A document setting changed (its key, e.g. "fontSize"): the rows are laid out again.
    virtual void updateDocumentValue(const QString &key) = 0;

    virtual LNEditorViewControllerDelegate *delegate() const = 0;
    virtual void setDelegate(LNEditorViewControllerDelegate *delegate) = 0;
    virtual LNEditorViewControllerDataSource *dataSource() const = 0;
    virtual void setDataSource(LNEditorViewControllerDataSource *dataSource) = 0;
    // The open document; none when no document is open. The store owns it.
    virtual std::shared_ptr<DMDocument> document() const = 0;
};

class LNEditorViewControllerDelegate
{
public:
    virtual ~LNEditorViewControllerDelegate() = default;

    // Rows were extracted from the open document (copies with new IDs): make a new document of
    // them and open it.
    virtual void editorPaneCreateOutline(LNBaseEditorViewController *pane,
                                         const KSTreeItemList &items) = 0;
    // The show/hide-manager button was pressed.
    virtual void editorViewController_showHideManager(LNBaseEditorViewController *pane) = 0;
    // Optional: the open document's own file is about to be copied for an export; a store with
    // unsaved changes starts its save now, and the copy follows that save. Nothing by default.
    virtual void editorPaneWillCopy(LNBaseEditorViewController *pane,
                                    const std::shared_ptr<DMDocument> &document)
    {
        Q_UNUSED(pane)
        Q_UNUSED(document)
    }
};

class LNEditorViewControllerDataSource
{
public:
    virtual ~LNEditorViewControllerDataSource() = default;

    // Optional: open the document with the ID (the history went back or forward). Nothing by
    // default.
    virtual void editorPaneProposesDocument(LNBaseEditorViewController *pane, const QString &id)
    {
        Q_UNUSED(pane)
        Q_UNUSED(id)
    }
};

// The main window's toolbar side of the editor pane.
class LNEditorToolBarItemsDelegate
{
public:
    virtual ~LNEditorToolBarItemsDelegate() = default;

    // Whether a document with the ID still exists (for the history of opened documents).
    virtual bool editorHasDocument(LNEditorViewController *pane, const QString &id) = 0;
    // A document was opened (none: the editor was emptied); the toolbar shows its settings.
    virtual void editorPaneDocumentDidChange(const std::shared_ptr<DMDocument> &document) = 0;
    // The selection changed: the toolbar's controls are to be validated again.
    virtual void editorNeedsToolBarUpdate() = 0;
};
