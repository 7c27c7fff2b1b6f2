// Binds one outline view model to one outline view. The controller makes both, owns both, and is
// the delegate and data source of both: the model's updates and tree events go to the view, the
// view's questions are answered by the model, and the commands of the panes, menus and keys
// become model calls, ending title editing first and keeping the selection in view afterwards.
//
// Adding a row is the careful command: a second add within 0.1 s (on the monotonic clock) is
// refused, editing and the search end, a collapsed current group is opened when the model adds
// into groups, and the row is added through the animation queue, shown, put into title editing
// at once and reported to the delegate.
//
// Subclasses (the editor's controller, the folder tree's) choose their model and view through
// the factories modelClass and viewClass, and change behaviour through the virtual operations
// below; the ones meant to be overridden are marked "Hook". The model and the view are made on
// first use of model() or view(), both at once, because a constructor cannot reach a subclass's
// factories. Main thread only.
#pragma once

#include "editing/outline/KSOutlineViewCopyPasteProtocol.h"
#include "editing/outline/KSOutlineViewModel.h"
#include "editing/outline/KSOutlineViewModelDataSource.h"
#include "editing/outline/KSOutlineViewModelDelegate.h"
#include "editing/outline/KSUndoRedoProtocol.h"
#include "platform/KSScheduler.h"
#include "views/controllers/KSExpandCollapseWithSelectionProtocol.h"
#include "views/outline/KSOutlineViewItemSource.h"
#include "views/outline/KSOutlineViewDelegate.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class KSOutlineView;
class KSOutlineViewAnimationQueue;
class KSOutlineViewControllerDataSource;
class KSOutlineViewControllerDelegate;
class QWidget;

class KSOutlineViewController : public QObject,
                                public KSOutlineViewModelDelegate,
                                public KSOutlineViewModelDataSource,
                                public KSOutlineViewItemSource,
                                public KSOutlineViewDelegate,
                                public KSOutlineViewCopyPasteProtocol,
                                public KSUndoRedoProtocol,
                                public KSExpandCollapseWithSelectionProtocol
{
    Q_OBJECT
public:
    // What the controller is doing: stored for subclasses and panes, read by no command here.
    enum State : qint32 { StateNormal = 0, StateSearching = 1, StateAdding = 2 };

    explicit KSOutlineViewController(QObject *parent = nullptr);
    // Deletes the view (which leaves whatever pane holds it) and the model.
    ~KSOutlineViewController() override;

    // Owned; made on first use (see above). The view has no parent until a pane takes it into a
    // layout; it stays the controller's all the same.
    KSOutlineViewModel *model() const;
    KSOutlineView *view() const;
    QWidget *mainView() const;

    // Not owned: the owning pane, which clears them before going away.
    KSOutlineViewControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(KSOutlineViewControllerDelegate *delegate) { m_delegate = delegate; }
    KSOutlineViewControllerDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(KSOutlineViewControllerDataSource *dataSource) { m_dataSource = dataSource; }

    KSOutlineViewAnimationQueue *animationQueue() const { return m_animationQueue.get(); }

    // ---- state (each change is copied to the view) ----------------------------------------------
    qint32 state() const { return m_state; }
    void setState(qint32 state) { m_state = state; }
    // 1 from the start of an add until its row is shown, else 0; the view's keyboardEvent.
    qint32 keyboardState() const { return m_keyboardState; }
    void setKeyboardState(qint32 state);
    bool isEditing() const { return m_editing; }
    // Ends title editing first. Hook: the folder tree's controller also clears the keyboard state.
    virtual void setEditing(bool editing);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool loading);
    // Monotonic milliseconds (KSScheduler::now) of the last accepted add; the creation time at
    // first.
    qint64 lastAddedDate() const { return m_lastAddedDate; }

    // ---- read-only answers ----------------------------------------------------------------------
    // The model has at least one row.
    bool canDisplayEditing() const;
    bool isSearchFieldEditing() const;
    bool isTitleEditing() const;
    bool isSomeTextFieldEditing() const { return isSearchFieldEditing() || isTitleEditing(); }
    qreal tableScrollOffset() const;
    void setTableScrollOffset(qreal offset);

    // ---- adding rows ----------------------------------------------------------------------------
    // A row after the current row, the current row's last child, a row after the current row's
    // parent. Each ends title editing, and answers false without adding when there is no tree,
    // the outline is locked, or the previous accepted add was less than 0.1 s ago. Hooks: the editor's controller holds the
    // add back while the document hides unchecked rows.
    virtual bool addItem();
    virtual bool addInnerItem();
    virtual bool addAuntItem();
    // The model's group, without the tests of the adds above.
    virtual bool addGroup();
    void enterButtonSelector() { addItem(); }
    // Cuts the edited title at the caret and adds a row after it titled with the cut text. A split
    // that cannot add leaves the title whole; one whose add makes no row gives the cut text back
    // to the row it came from. Answers whether a row was added (or is queued).
    bool splitRow();
    // False within 0.1 s of the last accepted add (or of the creation); otherwise the add is
    // accepted now, and true.
    bool checkLastAddedItemMoment();
    bool canAddItem() const { return !isLocked(); }
    bool canAddInnerItem() const { return !isLocked(); }
    bool canAddItemWithOption(KSAddItemOption option) const;

    // ---- deleting -------------------------------------------------------------------------------
    // Hook: the folder tree's controller asks for confirmation first.
    virtual void deleteSelected();
    bool canDeleteSelected() const { return canDeleteSelection(false); }
    // From the keyboard nothing is deleted while a title is edited: the key edits the text.
    bool canDeleteSelection(bool fromKeyboard) const;
    bool hasSelectedItem() const;

    // ---- moving and the current row -------------------------------------------------------------
    // Moves the top-most selected rows; up scrolls to the first of them, down to the last.
    void moveSelection(KSOutlineMoveDirection direction);
    // Hook: the folder tree refuses moves while it is filtered.
    virtual bool canMoveItemInDirection(KSOutlineMoveDirection direction) const;
    // The current row is below the top level: select its parent.
    bool canMoveSelectionUp() const;
    void moveSelectionUp();
    void selectOutlineItemWithID(const QString &id);
    // Selects exactly the rows of those IDs that have rows; nothing changes when none has.
    void selectOutlinesWithIDS(const QStringList &ids);
    // The IDs of the selected rows in row order; none when nothing is selected.
    std::optional<QStringList> selectedOutlinesIDS() const;
    void selectAllItems();
    void clearSelection();
    void selectFirstItem();
    void selectLastItem();
    void scrollToTop();

    // ---- expanding and collapsing ---------------------------------------------------------------
    void expandAll() override;
    void collapseAll() override;
    bool canExpandAll() const override;
    bool canCollapseAll() const override;
    bool canExpandCollapseEmptyGroup() const override;
    // The current row's group (nothing for the root).
    void expandSelected() override;
    void collapseSelected() override;
    bool canExpandSelected() const override;
    bool canCollapseSelected() const override;

    // ---- clipboard and undo ---------------------------------------------------------------------
    void copySelectedItems() override;
    void cutSelectedItems() override;
    void pasteIntoTitle() override;
    // Pastes, then brings the selected row into view 0.3 s later.
    void paste() override;
    bool canCopy() const override;
    bool canCut() const override;
    bool canPaste() const override;
    void undo() override;
    void redo() override;
    bool canUndo() const override;
    bool canRedo() const override;

    // ---- editing and searching ------------------------------------------------------------------
    // The panes' begin/end editing command: ends a search being typed, else ends or starts the
    // title editing of the current row (nothing while locked).
    void beginEndEditing();
    // Ends the search in the searching state, else the title editing.
    void breakEditingCell();
    void clearSearch();
    void startSearch();
    // Hook: the data source's answer; false when there is none.
    virtual bool isLocked() const;
    // Hook: whether the content may be shown and edited; the editor answers its document's lock.
    virtual bool isControlUnlocked() const { return true; }
    QString allElementsDescription() const;
    QString selectedElementsDescription() const;
    QRectF outlineRect(const KSIndexPath &indexPath) const;
    void viewWillAppear(bool animated);
    void viewDidAppear(bool animated);
    // Hooks that do nothing here; the editor's controller passes goToNewLine to its view.
    virtual void goToNewLine() {}
    virtual void selectionUp() {}
    virtual void selectionDown() {}
    virtual void selectionShiftUp() {}
    virtual void selectionShiftDown() {}
    virtual void outlineControllerDidRotate() {}

    // The model recomputes its rows and the view reloads once.
    void reloadData();

    // ---- the model's delegate -------------------------------------------------------------------
    void outlineViewModelWillUpdate(KSOutlineViewModel *model) override;
    // Reloads the view (with the adding state set aside) and tells the delegate.
    void outlineViewModelDidUpdate(KSOutlineViewModel *model) override;
    // The table takes the new rows in; what it shows, selects and edits stays.
    void outlineViewModelDidAppendRows(KSOutlineViewModel *model) override;
    void modelWillUpdateSilently(KSOutlineViewModel *model,
                                 const KSTreeItemPtr &item,
                                 unsigned event) override;
    void modelDidUpdateSilently(KSOutlineViewModel *model) override;
    // Hook: adds the rows to the view's selection; the editor's controller selects exactly them.
    void modelShouldSelectRows(const QList<qsizetype> &rows) override;
    // Selects the row that takes the place of the first deleted one (the new last row when the
    // deleted rows were the last), and reports it as selected.
    void modelDidDeleteSelectedItems(KSOutlineViewModel *model, qsizetype position) override;
    // Sent by no model here.
    void outlineViewModelNeedLockInterface() { setIsLoading(true); }
    void outlineViewModelCanUnlockInterface() { setIsLoading(false); }
    void outlineViewModelDidFinishLoading(KSOutlineViewModel *model);

    // ---- the tree's events, as the model passes them on -----------------------------------------
    // An added row or a level change ends the search first, so that it shows among all rows.
    void treeItemWillEvent(const KSTreeItemPtr &item, unsigned event) override;
    void treeItemDidEvent(const KSTreeItemPtr &item, unsigned event) override;
    void treeItemsWillEvent(const KSTreeItemPtr &parent, unsigned event,
                            const KSTreeItemList &items) override;
    void treeItemsDidEvent(const KSTreeItemPtr &parent, unsigned event,
                           const KSTreeItemList &items) override;
    void treeItemIdDidUpdate(const KSTreeItemPtr &item, const QString &oldID, const QString &newID) override;
    // A "title" change refreshes the row in place.
    void treeItemPropertyDidChange(const KSTreeItemPtr &item, const QString &key,
                                   const QVariant &oldValue,
                                   const QVariant &newValue) override;

    // ---- the model's data source ----------------------------------------------------------------
    qsizetype outlineViewModelSelectedItemRowIndex(const KSOutlineViewModel *model) override;
    QList<qsizetype> outlineViewModelSelectedItemsIndexSet(const KSOutlineViewModel *model) override;

    // ---- the view's data source (answered by the model) -----------------------------------------
    KSTreeItemPtr outlineViewItemById(const QString &id) override;
    KSTreeItemPtr outlineViewItemAtIndex(qsizetype row) override;
    qsizetype outlineViewRowOfItem(const QString &id) override;
    const KSOutlineRows *outlineViewRows() override;
    qsizetype outlineViewTotalItemsCount(KSOutlineView *view) override;
    QList<qsizetype> rowsOfItems(const QStringList &ids);
    qsizetype outlineViewChildCount(KSOutlineView *view, const QString &id) override;
    qsizetype indexAmongSiblings(KSOutlineView *view, const QString &id) override;
    KSTreeItemList outlineView_allVisibleItemsArray(KSOutlineView *view) override;
    KSTreeItemPtr outlineViewChild(KSOutlineView *view, qsizetype position,
                                   const QString &id) override;
    bool outlineViewCanReorder(KSOutlineView *view,
                               const KSOutlineViewReorderHelperObject &reorder) override;
    void outlineViewReorder(KSOutlineView *view, KSOutlineViewReorderHelperObject &reorder) override;
    qsizetype levelAfterReorder(KSOutlineView *view, qsizetype from, qsizetype to);
    // Hooks: "" here (the editor gives the numbering); isControlUnlocked.
    QString outlineViewNumbering(const KSTreeItemPtr &item) override;
    bool outlineViewIsUnlocked(KSOutlineView *view) override;
    // The pane's answer, else 0.
    qreal outlineViewDefaultBottomOffset(KSOutlineView *view);

    // ---- the view's delegate --------------------------------------------------------------------
    // Hook: nothing here; the folder tree opens what is selected.
    void didSelectRowAtIndexPath(const KSIndexPath &indexPath) override;
    void outlineViewPasteText(KSOutlineView *view, qsizetype row) override;
    bool outlineViewShouldPasteText(KSOutlineView *view, qsizetype row) override;
    bool outlineShouldBreakEditingAfterPaste(KSOutlineView *view, qsizetype row) override;
    void outlineViewDeleteRow(KSOutlineView *view, qsizetype row) override;
    // Reports the view's delegate interface leaves out (no view here sends them), answered for
    // the views that will.
    void moveItems(KSOutlineView *view, const QStringList &ids, qsizetype row);
    void outlineViewWantAddItem(KSOutlineView *view) { Q_UNUSED(view) addItem(); }
    void outlineViewMoveRow(KSOutlineView *view, qsizetype from, qsizetype to);
    void outlineviewBeginEndSearch(KSOutlineView *view, bool begin);
    void outlineViewTitleUpdated(KSOutlineView *view, const KSTreeItemPtr &item);
    void outlineViewSelectionDidChange(KSOutlineView *view);
    void searchStringDidUpdate(const QString &text);
    void outlineViewDidReloadData(KSOutlineView *) {}
    void didDeselectRowAtIndexPath(const KSIndexPath &) {}

protected:
    // ---- hooks of the subclasses ----------------------------------------------------------------
    // Factories, called once each: a new model with the controller as delegate, and a new view
    // without parent. The controller then sets itself as the model's data source and as the
    // view's delegate and data source.
    virtual KSOutlineViewModel *modelClass();
    virtual KSOutlineView *viewClass();
    // Whether multi-line text pasted into a title becomes rows (the model's pasteIntoTitle).
    virtual bool _needEnterItemsListFromMultilineText() const { return false; }

    // The add path of the commands above: ends the search, opens a collapsed current group when
    // the model adds into groups, then queues a step that runs block (which makes the new item),
    // titles the row with a split's text, edits it and reports it. Always true.
    bool addChildWithAddingBlock(std::function<KSTreeItemPtr()> block);

private:
    // The text a split cut off, and where it came from, until the add step uses or returns it.
    struct PendingSplit
    {
        QString itemID;
        QString head;
        QString tail;
    };

    void createModelAndView() const;
    // The common tests of addItem, addInnerItem and addAuntItem, then the add.
    bool addWithOption(KSAddItemOption option);
    bool isAddRefused() const;
    // The add step: see addChildWithAddingBlock.
    void runAddStep(const std::function<KSTreeItemPtr()> &block);
    void returnSplitText();
    void willExpandAllItems();
    void willCollapseAllItems();
    // The current row's item; the root when no row is current.
    KSTreeItemPtr currentRowItem() const;
    // The current row's group that may be expanded or collapsed: none while searching, for the
    // root, for a row that is no group, and for an empty group the tree does not let open.
    KSTreeItemPtr currentGroupForExpansion() const;
    void checkEditingAvailabilityAfterEvent(unsigned event);
    void selectRowAndReport(qsizetype row);

    // Made together on first use; mutable because the const answers may be the first use.
    mutable KSOutlineViewModel *m_model = nullptr;      // Owned (a child object).
    mutable QPointer<KSOutlineView> m_view;             // Owned; deleted with the controller.
    KSOutlineViewControllerDelegate *m_delegate = nullptr;      // Not owned.
    KSOutlineViewControllerDataSource *m_dataSource = nullptr;  // Not owned.
    std::unique_ptr<KSOutlineViewAnimationQueue> m_animationQueue;

    qint32 m_state = StateNormal;
    qint32 m_keyboardState = 0;
    bool m_editing = false;
    bool m_editable = false;
    bool m_isLoading = false;
    qint64 m_lastAddedDate = 0;
    std::optional<PendingSplit> m_pendingSplit;

    KSScheduler m_scheduler{this};
};
