// A bridge between an outline model and an outline view, as the outline controller is: the
// model's updates and tree events go to the view, the view's questions are answered by the
// model, and what the view reports is written as lines ("select row 2", "end editing B",
// "can reorder [B,C] into A at 0", "reorder ...", "double-click edit? 1"), for the view's tests.
#pragma once

#include "editing/outline/KSOutlineViewModel.h"
#include "editing/outline/KSOutlineViewModelDataSource.h"
#include "editing/outline/KSOutlineViewModelDelegate.h"
#include "editing/outline/KSOutlineViewReorderHelperObject.h"
#include "views/outline/KSOutlineView.h"
#include "views/outline/KSOutlineViewItemSource.h"
#include "views/outline/KSOutlineViewDelegate.h"

#include <QStringList>

// The class takes both sides of the conversation. A change in the tree reaches it as the model's
// delegate and goes straight on to the view. While handling it, the view comes back through the
// same object, as its data source, to read rows from the model. Selection runs the other way: the
// view holds it, and the model asks for it here. All calls are direct, so the lines in the log
// stand in the order in which things happened.
class OutlineBridge : public KSOutlineViewItemSource,
                      public KSOutlineViewDelegate,
                      public KSOutlineViewModelDelegate,
                      public KSOutlineViewModelDataSource
{
public:
    // The model and the view are referred to, not owned, and both must outlive the bridge because
    // its destructor still calls them.
    KSOutlineViewModel &model;
    KSOutlineView &view;
    QStringList log;
    bool refusesReorder = false;
    std::optional<bool> canEditRows;  // no answer: every row may be edited
    bool logsQuestions = false;       // "ask children of A", ... for the tests that count them

    // The log and the switches have their initial values before this body runs, so a call back
    // during registration would find them ready.
    OutlineBridge(KSOutlineViewModel &model, KSOutlineView &view)
        : model(model)
        , view(view)
    {
        model.setDelegate(this);
        model.setDataSource(this);
        view.setDataSource(this);
        view.setDelegate(this);
    }
    // Takes the bridge out of all four roles, so that a model or view living on does not call a
    // destroyed object.
    ~OutlineBridge() override
    {
        model.setDelegate(nullptr);
        model.setDataSource(nullptr);
        view.setDataSource(nullptr);
        view.setDelegate(nullptr);
    }
    // Empties the log as it returns it, so each check sees just the lines written since the
    // previous take.
    QStringList take() { return std::exchange(log, {}); }

    // ---- the view's data source -----------------------------------------------------------------
    KSTreeItemPtr outlineViewItemById(const QString &id) override { return model.itemById(id); }
    KSTreeItemPtr outlineViewItemAtIndex(qsizetype row) override
    {
        // KSNotFound in place of a row means the root of the tree, which has no row of its own.
        return row == KSNotFound ? model.taskTree() : model.itemAtIndex(row);
    }
    qsizetype outlineViewRowOfItem(const QString &id) override
    {
        const KSTreeItemPtr item = model.itemById(id);
        // An ID the model does not know gives a null item, which is answered here and never passed
        // to indexOfItem.
        return item ? model.indexOfItem(item) : KSNotFound;
    }
    qsizetype outlineViewTotalItemsCount(KSOutlineView *) override { return model.totalItemsCount(); }
    QString outlineViewNumbering(const KSTreeItemPtr &) override { return QString(); }
    qsizetype outlineViewChildCount(KSOutlineView *, const QString &id) override
    {
        // A null ID stands for the root. The questions stay out of the log by default, since tests
        // compare whole logs.
        if (logsQuestions)
            log << QStringLiteral("ask children of %1").arg(id.isNull() ? QStringLiteral("root") : id);
        return model.childCountOfItem(id);
    }
    qsizetype indexAmongSiblings(KSOutlineView *, const QString &id) override
    {
        return model.indexInParent(id);
    }
    KSTreeItemList outlineView_allVisibleItemsArray(KSOutlineView *) override
    {
        return model.allVisibleElementsArray();
    }
    KSTreeItemPtr outlineViewChild(KSOutlineView *, qsizetype position, const QString &id) override
    {
        return model.visibleChildAt(position, id);
    }
    std::optional<bool> outlineViewCanEditingRow(KSOutlineView *, qsizetype row) override
    {
        // This tests whether an answer is set, not what it is: with false set, row 5 logs
        // "double-click edit? 5" and false is returned. Unset, nothing is logged and the view gets
        // no answer.
        if (canEditRows)
            log << QStringLiteral("double-click edit? %1").arg(row);
        return canEditRows;
    }
    bool outlineViewCanReorder(KSOutlineView *, const KSOutlineViewReorderHelperObject &reorder) override
    {
        // Written before the decision, so a refused question shows in the log too. With
        // refusesReorder set, the model is not asked.
        log << QStringLiteral("can reorder ") + describe(reorder);
        return !refusesReorder && model.canReorder(reorder);
    }
    void outlineViewReorder(KSOutlineView *, KSOutlineViewReorderHelperObject &reorder) override
    {
        // The model receives the helper object as non-const, so it is described first, as the view
        // handed it over.
        log << QStringLiteral("reorder ") + describe(reorder);
        model.reorderUsingHelperObject(reorder);
    }

    // ---- the view's delegate --------------------------------------------------------------------
    void didSelectRowAtIndexPath(const KSIndexPath &indexPath) override
    {
        log << QStringLiteral("select row %1").arg(indexPath.row());
    }
    void outlineViewPasteText(KSOutlineView *, qsizetype) override {}
    bool outlineViewShouldPasteText(KSOutlineView *, qsizetype) override
    {
        return model.shouldPasteLikeString();
    }
    bool outlineShouldBreakEditingAfterPaste(KSOutlineView *, qsizetype) override
    {
        return model.shouldBreakEditingAfterPaste();
    }
    void outlineViewDidEndEditing(KSOutlineView *, const QString &id) override
    {
        log << QStringLiteral("end editing ") + id;
    }

    // ---- the model's data source ----------------------------------------------------------------
    qsizetype outlineViewModelSelectedItemRowIndex(const KSOutlineViewModel *) override
    {
        return view.currentSelectedRowIndex();
    }
    QList<qsizetype> outlineViewModelSelectedItemsIndexSet(const KSOutlineViewModel *) override
    {
        // With rows 1 and 3 selected the model gets both here, while the single-row question above
        // is answered with 3.
        return view.currentSelectedRowsArray();
    }

    // ---- the model's delegate -------------------------------------------------------------------
    void outlineViewModelDidUpdate(KSOutlineViewModel *) override { view.reloadData(); }
    // Must come before the reload: the view notes its selection and ends title editing here, and
    // reloadData restores from that.
    void outlineViewModelWillUpdate(KSOutlineViewModel *) override { view.prepareForReloadData(); }
    void modelDidUpdateSilently(KSOutlineViewModel *) override {}
    void modelWillUpdateSilently(KSOutlineViewModel *, const KSTreeItemPtr &item,
                                 unsigned event) override
    {
        view.willUpdateSilently(item, event);
    }
    void modelShouldSelectRows(const QList<qsizetype> &rows) override
    {
        // selectRowWithIndexes adds to the selection; an empty list leaves the view untouched.
        if (!rows.isEmpty())
            view.selectRowWithIndexes(rows);
    }
    void treeItemsWillEvent(const KSTreeItemPtr &item, unsigned event, const KSTreeItemList &items) override
    {
        view.treeItemsWillEvent(item, event, items);
    }
    void treeItemsDidEvent(const KSTreeItemPtr &item, unsigned event, const KSTreeItemList &items) override
    {
        view.treeItemsDidEvent(item, event, items);
    }
    void treeItemWillEvent(const KSTreeItemPtr &item, unsigned event) override { view.treeItemWillEvent(item, event); }
    void treeItemDidEvent(const KSTreeItemPtr &item, unsigned event) override { view.treeItemDidEvent(item, event); }
    void treeItemIdDidUpdate(const KSTreeItemPtr &item, const QString &oldID, const QString &newID) override
    {
        view.treeItemIdDidUpdate(item, oldID, newID);
    }
    void treeItemPropertyDidChange(const KSTreeItemPtr &item, const QString &key,
                                   const QVariant &, const QVariant &) override
    {
        // Changes of other properties are dropped, and the null check guards the ID call.
        if (item && key == QStringLiteral("title"))
            view.reloadRowByItemID(item->ID());
    }

private:
    static QString describe(const KSOutlineViewReorderHelperObject &reorder)
    {
        // IDs C and H with a null target and index 1 give "[C,H] into root at 1".
        return QStringLiteral("[%1] into %2 at %3")
            .arg(reorder.reorderingItemsIDSArray.join(u','),
                 reorder.targetItemID.isNull() ? QStringLiteral("root") : reorder.targetItemID)
            .arg(reorder.targetIndex);
    }
};
