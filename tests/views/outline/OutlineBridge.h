// A bridge between an outline model and an outline view, as the outline controller is: the
// model's updates and tree events go to the view, the view's questions are answered by the
// model, and what the view reports is written as lines ("select row 2", "end editing B",
// "can reorder [B,C] into A at 0", "reorder ...", "double-click edit? 1"), for the view's tests.
#pragma once

#include "editing/outline/KSOutlineViewModel.h"
#include "editing/outline/KSOutlineViewModelDataSource.h"
#include "editing/outline/KSOutlineViewModelDelegate.h"
#include "editing/outline/KSOutlineViewReorderHelperObject.h"
#include "views/outline/KSNSOutlineView.h"
#include "views/outline/KSNSOutlineViewDataSource.h"
#include "views/outline/KSOutlineViewDelegate.h"

#include <QStringList>

class OutlineBridge : public KSNSOutlineViewDataSource,
                      public KSOutlineViewDelegate,
                      public KSOutlineViewModelDelegate,
                      public KSOutlineViewModelDataSource
{
public:
    KSOutlineViewModel &model;
    KSNSOutlineView &view;
    QStringList log;
    bool refusesReorder = false;
    std::optional<bool> canEditRows;  // no answer: every row may be edited
    bool logsQuestions = false;       // "ask children of A", ... for the tests that count them

    OutlineBridge(KSOutlineViewModel &model, KSNSOutlineView &view)
        : model(model)
        , view(view)
    {
        model.setDelegate(this);
        model.setDataSource(this);
        view.setDataSource(this);
        view.setDelegate(this);
    }
    ~OutlineBridge() override
    {
        model.setDelegate(nullptr);
        model.setDataSource(nullptr);
        view.setDataSource(nullptr);
        view.setDelegate(nullptr);
    }
    QStringList take() { return std::exchange(log, {}); }

    // ---- the view's data source -----------------------------------------------------------------
    KSTreeItemPtr outlineViewItemById(const QString &id) override { return model.itemById(id); }
    KSTreeItemPtr outlineViewItemAtIndex(qsizetype row) override
    {
        return row == KSNotFound ? model.taskTree() : model.itemAtIndex(row);
    }
    qsizetype outlineViewIndexOfItemByID(const QString &id) override
    {
        const KSTreeItemPtr item = model.itemById(id);
        return item ? model.indexOfItem(item) : KSNotFound;
    }
    qsizetype outlineViewTotalItemsCount(KSNSOutlineView *) override { return model.totalItemsCount(); }
    QString outlineViewNumerationStringForItem(const KSTreeItemPtr &) override { return QString(); }
    qsizetype outlineViewNumberOfChildrenOfItemByID(KSNSOutlineView *, const QString &id) override
    {
        if (logsQuestions)
            log << QStringLiteral("ask children of %1").arg(id.isNull() ? QStringLiteral("root") : id);
        return model.numberOfChildsForItemWithID(id);
    }
    qsizetype indexAmongSiblings(KSNSOutlineView *, const QString &id) override
    {
        return model.indexOfChildInParentItemByID(id);
    }
    KSTreeItemList outlineView_allVisibleItemsArray(KSNSOutlineView *) override
    {
        return model.allVisibleElementsArray();
    }
    KSTreeItemPtr outlineViewChildAtIndexForItemByID(KSNSOutlineView *, qsizetype position, const QString &id) override
    {
        return model.visibleChildAt(position, id);
    }
    std::optional<bool> outlineViewCanEditingRow(KSNSOutlineView *, qsizetype row) override
    {
        if (canEditRows)
            log << QStringLiteral("double-click edit? %1").arg(row);
        return canEditRows;
    }
    bool outlineViewCanReorderUsingHelperObject(KSNSOutlineView *, const KSOutlineViewReorderHelperObject &reorder) override
    {
        log << QStringLiteral("can reorder ") + describe(reorder);
        return !refusesReorder && model.canReorderUsingHelperObject(reorder);
    }
    void outlineViewReorderUsingHelperObject(KSNSOutlineView *, KSOutlineViewReorderHelperObject &reorder) override
    {
        log << QStringLiteral("reorder ") + describe(reorder);
        model.reorderUsingHelperObject(reorder);
    }

    // ---- the view's delegate --------------------------------------------------------------------
    void didSelectRowAtIndexPath(const KSIndexPath &indexPath) override
    {
        log << QStringLiteral("select row %1").arg(indexPath.row());
    }
    void outlineViewPasteTextToItemAtIndex(KSNSOutlineView *, qsizetype) override {}
    bool outlineViewShouldPasteTextToItemAtIndex(KSNSOutlineView *, qsizetype) override
    {
        return model.shouldPasteLikeString();
    }
    bool outlineShouldBreakEditingAfterPaste(KSNSOutlineView *, qsizetype) override
    {
        return model.shouldBreakEditingAfterPaste();
    }
    void outlineViewDidEndEditingItemWithID(KSNSOutlineView *, const QString &id) override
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
        return view.currentSelectedRowsArray();
    }

    // ---- the model's delegate -------------------------------------------------------------------
    void outlineViewModelDidUpdate(KSOutlineViewModel *) override { view.reloadData(); }
    void outlineViewModelWillUpdate(KSOutlineViewModel *) override { view.prepareForReloadData(); }
    void modelDidUpdateSilently(KSOutlineViewModel *) override {}
    void modelWillUpdateSilently(KSOutlineViewModel *, const KSTreeItemPtr &item,
                                 unsigned event) override
    {
        view.willUpdateSilently(item, event);
    }
    void modelShouldSelectRows(const QList<qsizetype> &rows) override
    {
        if (!rows.isEmpty())
            view.selectRowWithIndexes(rows);
    }
    void treeItemWillEventForItemsArray(const KSTreeItemPtr &item, unsigned event, const KSTreeItemList &items) override
    {
        view.treeItemWillEventForItemsArray(item, event, items);
    }
    void treeItemDidEventForItemsArray(const KSTreeItemPtr &item, unsigned event, const KSTreeItemList &items) override
    {
        view.treeItemDidEventForItemsArray(item, event, items);
    }
    void treeItemWillEvent(const KSTreeItemPtr &item, unsigned event) override { view.treeItemWillEvent(item, event); }
    void treeItemDidEvent(const KSTreeItemPtr &item, unsigned event) override { view.treeItemDidEvent(item, event); }
    void treeItemIdDidUpdateFromNewID(const KSTreeItemPtr &item, const QString &oldID, const QString &newID) override
    {
        view.treeItemIdDidUpdateFromNewID(item, oldID, newID);
    }
    void treeItemPropertyDidChange(const KSTreeItemPtr &item, const QString &key,
                                   const QVariant &, const QVariant &) override
    {
        if (item && key == QStringLiteral("title"))
            view.reloadRowByItemID(item->ID());
    }

private:
    static QString describe(const KSOutlineViewReorderHelperObject &reorder)
    {
        return QStringLiteral("[%1] into %2 at %3")
            .arg(reorder.reorderingItemsIDSArray.join(u','),
                 reorder.targetItemID.isNull() ? QStringLiteral("root") : reorder.targetItemID)
            .arg(reorder.targetIndex);
    }
};
