// The controller of the open document's outline: the editor model and the editor's outline view,
// with what goes through the view on top of the check and extract commands: the row context menu
// (notes, clipboard, extract, sharing, and the colour and style controls), the text colour and
// style commands, the mirror of the table's selection into the rows' selected flags with a
// deferred re-measuring of the rows, and the "Show All Rows" alert that comes before rows are
// added while unchecked rows are hidden.
//
// The editor pane makes it and is its delegate (LNEditorOutlineViewControllerDelegate) and data
// source (LNEditorOutlineViewControllerDataSource), set through the base's setters.
//
// The controller is its model's and its view's delegate and data source once, as every outline
// controller is (through KSOutlineViewController); the model and the view find their editor
// interfaces on it by cast. Main thread only.
#pragma once

#include "views/controllers/LNEditorOutlineViewControllerBase.h"
#include "views/editor/LNEditorOutlineViewDataSource.h"
#include "views/editor/LNEditorOutlineViewDelegate.h"
#include "shell/formatting/LNFontStyleViewController.h"

#include <QMenu>
#include <QPointer>

#include <functional>
#include <memory>

class KSSharingService;
class LNEditorOutlineView;
class LNFontStyleViewControllerForMenu;
class QAction;
class QMenu;

class LNEditorOutlineViewController : public LNEditorOutlineViewControllerBase,
                                      public LNEditorOutlineViewDelegate,
                                      public LNEditorOutlineViewDataSource,
                                      public LNFontStyleViewControllerDelegate
{
    Q_OBJECT
public:
    using SharingServicesSource = std::function<QList<std::shared_ptr<KSSharingService>>()>;

    explicit LNEditorOutlineViewController(QObject *parent = nullptr);
    ~LNEditorOutlineViewController() override;

    LNEditorOutlineView *editorView() const;
    LNEditorOutlineViewControllerDelegate *editorDelegate() const;
    LNEditorOutlineViewControllerDataSource *editorDataSource() const;

    // The colour and style controls of the last context menu; none before the first.
    LNFontStyleViewControllerForMenu *fontStyleController() const { return m_fontStyleController.get(); }
    // The context menu while it is open.
    QMenu *contextMenu() const { return m_contextMenu; }
    // Rows to measure again at the next deferred height update, ascending.
    QList<qsizetype> indexesToUpdate() const;

    // The services of the share menus: the platform's fixed list unless set (tests record).
    void setSharingServicesSource(SharingServicesSource source) { m_sharingServicesSource = std::move(source); }
    // A menu of the sharing services, each item sharing the selected rows through its service.
    QMenu *makeShareMenu(const QString &title, QWidget *parent);
    // The service an item of such a menu carries; none for another item.
    static std::shared_ptr<KSSharingService> sharingServiceOfAction(const QAction *action);

    // ---- commands -------------------------------------------------------------------------------
    // Held back while the document hides unchecked rows: the "Show All Rows" alert comes first,
    // the answer is false at once, and the add runs only when the user enables all rows.
    bool addItem() override;
    bool addInnerItem() override;
    bool addAuntItem() override;

    // A colour outside the text colours (the popover's KSNotFound for a circle clicked again, any
    // negative number) is stored as 0, no colour.
    void setFontColor(qint64 color);
    void setFontStyle(quint64 bits);
    void undoFontStyle(quint64 bits);
    void clearFontStyle();
    qint64 colorOfSelectedItems() const;
    quint64 fontStyleOfSelectedItems() const;
    bool canClearStyle() const;
    void pasteItemsArray(const KSTreeItemList &items);
    // Selects the first search result and scrolls it into view; nothing without results.
    void selectFirstSearchingResult();
    void goToNewLine() override;
    void addNotesForSelectedItem();
    void updateEditorControllerSettings();
    bool isNoteEditing() const;
    void deselectAllAndBreakEditing();
    void makeFirstResponder();

    // Asks whether to show all rows; "Enable" turns both hide filters off and reloads the rows
    // before completion(true); "Cancel" gives completion(false).
    void showAlert_ShowAllRowsCompletionBlock(const std::function<void(bool)> &completion);

    // ---- the selection mirrored into the rows' flags --------------------------------------------
    // The rows' selected flags become exactly the rows given, the table follows them, and the
    // rows whose selection changed are measured again 0.1 s later (a newer change postpones it).
    void selectRowsAtIndexs(const QList<qsizetype> &rows);
    // The table selects exactly the rows whose flag is set; answers them.
    QList<qsizetype> updateSelection();
    void updateRowsHeight();
    void deselectAllCells();

    // ---- context-menu actions -------------------------------------------------------------------
    void menu_addNotes(QAction *sender);
    void menu_cutAction();
    void menu_copyAction();
    void menu_pasteAction();
    void menu_deleteSelected();
    void menu_extractToNewOutlineSelected();
    void menu_sendByEmailItemPressed() {}
    // Share the selected rows through the service the item carries, with the document's title as
    // subject; nothing while the document is locked (the main menu's share items come here too).
    void shareMenuItemSelector(QAction *sender);
    void shareMainMenuItemSelector(QAction *sender) { shareMenuItemSelector(sender); }
    void emptyMethod() {}

    // ---- LNEditorOutlineViewDataSource -----------------------------------------------------------
    qint64 editorOutlineViewNumerationStyle() override;
    qint32 editorOutlineViewFontSize() override;
    bool editorOutlineViewNeedShowCheckBoxes() override;
    bool rowHeightFitsText() override;
    bool showsNotesOfSelectedRowOnly() override;
    qsizetype searchResultPosition(qsizetype position) override;
    qsizetype searchPositionForGlobalIndex(qsizetype row) override;
    qsizetype searchResultTotalCount() override;

    // ---- LNEditorOutlineViewDelegate ------------------------------------------------------------
    void editorViewToggleCheck(LNEditorOutlineView *view, const QString &id) override;
    void editorViewSelectRows(LNEditorOutlineView *view, const QList<qsizetype> &rows) override;
    void editorOutlineViewAddNewItem(LNEditorOutlineView *view) override;
    void editorOutlineViewNeedUpdateSelection() override;
    // The row context menu (see the class comment); nothing while the document is locked or for
    // an ID without a row item.
    void showRowMenu(KSOutlineView *view, QWidget *cell, const QMouseEvent *event,
                     const QString &id) override;

    // ---- the editor model's delegate ------------------------------------------------------------
    void fileEditorOutlineViewModelDidFinishSync(LNFileEditorOutlineViewModel *) override {}
    void modelWillTakeChangesFromDisk(LNFileEditorOutlineViewModel *) override;
    void modelShouldCancelSelection(LNFileEditorOutlineViewModel *) override {}
    void modelAsksToShowAllRows(
        LNFileEditorOutlineViewModel *model, const std::function<void(bool)> &completion) override;
    void modelFontStyleDidChange(LNFileEditorOutlineViewModel *model) override;
    // Selects exactly the rows.
    void modelShouldSelectRows(const QList<qsizetype> &rows) override;
    // Colour and style changes redraw the row; a check change redraws the check boxes, or, while
    // a filter hides rows, the model reloads the rows itself.
    void treeItemPropertyDidChange(const KSTreeItemPtr &item, const QString &key,
                                   const QVariant &oldValue,
                                   const QVariant &newValue) override;

    // ---- LNFontStyleViewControllerDelegate ------------------------------------------------------
    void fontStyleViewControllerSetFontStyle(LNFontStyleMask style) override;
    void fontStyleViewControllerUndoFontStyle(LNFontStyleMask style) override;
    void fontColorDidChange(qint64 color) override;
    void resetFontStyleAndColor() override;

    // ---- the outline view's data source ---------------------------------------------------------
    // The row's numbering in the document's style.
    QString outlineViewNumbering(const KSTreeItemPtr &item) override;
    // Only while the document is open and unlocked.
    std::optional<bool> outlineViewCanEditingRow(KSOutlineView *view, qsizetype row) override;

    // The document's lock; locked without a document.
    bool isControlUnlocked() const override;

protected:
    KSOutlineView *viewClass() override;
    bool _shouldShowCheckBoxes() const override;

private:
    // Runs add now, or after the alert when unchecked rows are hidden (answering false then).
    bool addUnlessUncheckedRowsHidden(const std::function<bool()> &add);
    void shareWithService(const std::shared_ptr<KSSharingService> &service);
    void addIndexesToUpdate(const QList<qsizetype> &rows);
    void addMenuAction(QMenu *menu, const QString &title, void (LNEditorOutlineViewController::*action)());

    QList<qsizetype> m_indexesToUpdate;  // ascending, without repeats
    std::unique_ptr<LNFontStyleViewControllerForMenu> m_fontStyleController;
    QPointer<QMenu> m_contextMenu;
    SharingServicesSource m_sharingServicesSource;
    bool m_updatingSelection = false;  // the table is being made to follow the flags
    KSScheduler m_scheduler{this};
};
