// The base of the editor pane: the pane base with the open document, and the main window as its
// delegate and data source. Every operation of LNEditorViewControllerProtocol does nothing here;
// the editor pane overrides what it needs. Main thread only.
#pragma once

#include "views/panes/LNBaseOutlineView.h"
#include "views/panes/LNEditorViewControllerProtocols.h"

class LNBaseEditorViewController : public LNBaseOutlineView, public LNEditorViewControllerProtocol
{
    Q_OBJECT
public:
    // Takes ownership of the controller, as the pane base does.
    explicit LNBaseEditorViewController(KSOutlineViewController *controller, QWidget *parent = nullptr);
    ~LNBaseEditorViewController() override;

    void pasteItemsArray(const KSTreeItemList &items) override;
    void resetControlToDefaultState() override {}
    void updateContents() override {}
    void updateTitle() override {}
    void updateReadOnly() override {}
    void updateDocumentValue(const QString &key) override { Q_UNUSED(key) }

    // Not owned: the main window, which clears them before going away.
    LNEditorViewControllerDelegate *delegate() const override { return m_delegate; }
    void setDelegate(LNEditorViewControllerDelegate *delegate) override { m_delegate = delegate; }
    LNEditorViewControllerDataSource *dataSource() const override { return m_dataSource; }
    void setDataSource(LNEditorViewControllerDataSource *dataSource) override { m_dataSource = dataSource; }

    // Kept weakly: the store owns the document, and a document it drops reads as none here.
    std::shared_ptr<DMDocument> document() const override { return m_document.lock(); }

protected:
    void storeDocument(const std::shared_ptr<DMDocument> &document) { m_document = document; }

private:
    LNEditorViewControllerDelegate *m_delegate = nullptr;      // Not owned.
    LNEditorViewControllerDataSource *m_dataSource = nullptr;  // Not owned.
    std::weak_ptr<DMDocument> m_document;
};
