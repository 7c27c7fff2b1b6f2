// The controller between its model and its view: the model's updates and tree events reach the
// view, and the view's questions are answered by the model.
#include "KSOutlineViewController.h"

#include "views/controllers/KSOutlineViewControllerDataSource.h"
#include "views/controllers/KSOutlineViewControllerDelegate.h"
#include "views/outline/KSNSOutlineView.h"

void KSOutlineViewController::reloadData()
{
    outlineViewModelWillUpdate(model());
    model()->dataUpdatedWithWillEvent(false);
}

// ---- the model's delegate ------------------------------------------------------------------------

void KSOutlineViewController::outlineViewModelWillUpdate(KSOutlineViewModel *)
{
    view()->prepareForReloadData();
}

void KSOutlineViewController::outlineViewModelDidUpdate(KSOutlineViewModel *)
{
    if (m_delegate)
        m_delegate->controllerCanDisplayEditingDidChange(this);
    if (!view()->editingCellExist())
        setKeyboardState(0);
    const qint32 state = m_state;
    if (m_state == StateAdding)
        m_state = StateNormal;
    view()->reloadData();
    setKeyboardState(0);
    m_state = state;
    if (m_delegate)
        m_delegate->outlineViewControlerDidLoadSomeData(this);
}

void KSOutlineViewController::modelWillUpdateSilently(KSOutlineViewModel *,
                                                                                        const KSTreeItemPtr &item,
                                                                                        unsigned event)
{
    view()->willUpdateSilently(item, event);
}

void KSOutlineViewController::modelDidUpdateSilently(KSOutlineViewModel *)
{
    view()->setWillUpdateOutlineViewData(false);
}

void KSOutlineViewController::modelShouldSelectRows(const QList<qsizetype> &rows)
{
    if (!rows.isEmpty())
        view()->selectRowWithIndexes(rows);
}

void KSOutlineViewController::modelDidDeleteSelectedItems(KSOutlineViewModel *,
                                                                             qsizetype position)
{
    const qsizetype count = model()->totalItemsCount();
    if (count < 1 || !isFound(position))
        return;
    selectRowAndReport(position < count ? position : count - 1);
}

void KSOutlineViewController::selectRowAndReport(qsizetype row)
{
    const KSIndexPath path = KSIndexPath::indexPathForRowInSection(row, 0);
    view()->selectRowAtIndexPath(path);
    didSelectRowAtIndexPath(path);
}

void KSOutlineViewController::outlineViewModelDidFinishLoading(KSOutlineViewModel *)
{
    view()->hideRefreshControl();
}

// ---- the tree's events ---------------------------------------------------------------------------

void KSOutlineViewController::treeItemWillEvent(const KSTreeItemPtr &item, unsigned event)
{
    // Re-enters the model (the search ends and the rows are recomputed): nothing of the model's
    // is held across it.
    if (event == KSTreeItemEventTypeAdd || event == KSTreeItemEventTypeLevel)
        clearSearch();
    view()->treeItemWillEvent(item, event);
}

void KSOutlineViewController::treeItemDidEvent(const KSTreeItemPtr &item, unsigned event)
{
    checkEditingAvailabilityAfterEvent(event);
    view()->treeItemDidEvent(item, event);
}

void KSOutlineViewController::treeItemWillEventForItemsArray(const KSTreeItemPtr &parent, unsigned event,
                                                             const KSTreeItemList &items)
{
    if (event == KSTreeItemEventTypeAdd || event == KSTreeItemEventTypeLevel)
        clearSearch();
    view()->treeItemWillEventForItemsArray(parent, event, items);
}

void KSOutlineViewController::treeItemDidEventForItemsArray(const KSTreeItemPtr &parent, unsigned event,
                                                            const KSTreeItemList &items)
{
    checkEditingAvailabilityAfterEvent(event);
    view()->treeItemDidEventForItemsArray(parent, event, items);
}

void KSOutlineViewController::checkEditingAvailabilityAfterEvent(unsigned event)
{
    if (event == KSTreeItemEventTypeAdd) {
        if (model()->totalItemsCount() == 1 && m_delegate)
            m_delegate->controllerCanDisplayEditingDidChange(this);
    } else if (event == KSTreeItemEventTypeDelete) {
        if (!canDisplayEditing()) {
            setEditing(false);
            if (m_delegate)
                m_delegate->controllerCanDisplayEditingDidChange(this);
        }
    }
}

void KSOutlineViewController::treeItemIdDidUpdateFromNewID(const KSTreeItemPtr &item, const QString &oldID,
                                                           const QString &newID)
{
    view()->treeItemIdDidUpdateFromNewID(item, oldID, newID);
}

void KSOutlineViewController::treeItemPropertyDidChange(const KSTreeItemPtr &item,
                                                        const QString &key,
                                                        const QVariant &,
                                                        const QVariant &)
{
    if (item && key == QLatin1String("title"))
        view()->reloadRowByItemID(item->ID());
}

// ---- the model's data source ---------------------------------------------------------------------

qsizetype KSOutlineViewController::outlineViewModelSelectedItemRowIndex(const KSOutlineViewModel *)
{
    return view()->currentSelectedRowIndex();
}

QList<qsizetype> KSOutlineViewController::outlineViewModelSelectedItemsIndexSet(const KSOutlineViewModel *)
{
    return view()->currentSelectedRowsArray();
}

// ---- the view's data source ----------------------------------------------------------------------

KSTreeItemPtr KSOutlineViewController::outlineViewItemById(const QString &id)
{
    return model()->itemById(id);
}

KSTreeItemPtr KSOutlineViewController::outlineViewItemAtIndex(qsizetype row)
{
    return row == KSNotFound ? model()->taskTree() : model()->itemAtIndex(row);
}

qsizetype KSOutlineViewController::outlineViewIndexOfItemByID(const QString &id)
{
    const KSTreeItemPtr item = model()->itemById(id);
    return item ? model()->indexOfItem(item) : KSNotFound;
}

const KSOutlineRows *KSOutlineViewController::outlineViewRows()
{
    return model() ? &model()->rows() : nullptr;
}

qsizetype KSOutlineViewController::outlineViewTotalItemsCount(KSNSOutlineView *)
{
    return model()->totalItemsCount();
}

QList<qsizetype> KSOutlineViewController::outlineViewIndexesArrayWithIDSArray(const QStringList &ids)
{
    return model()->indexesArrayWithIDSArray(ids);
}

qsizetype KSOutlineViewController::outlineViewNumberOfChildrenOfItemByID(KSNSOutlineView *, const QString &id)
{
    return model()->numberOfChildsForItemWithID(id);
}

qsizetype KSOutlineViewController::indexAmongSiblings(KSNSOutlineView *, const QString &id)
{
    return model()->indexOfChildInParentItemByID(id);
}

KSTreeItemList KSOutlineViewController::outlineView_allVisibleItemsArray(KSNSOutlineView *)
{
    return model()->allVisibleElementsArray();
}

KSTreeItemPtr KSOutlineViewController::outlineViewChildAtIndexForItemByID(KSNSOutlineView *, qsizetype position,
                                                                          const QString &id)
{
    return model()->visibleChildAt(position, id);
}

bool KSOutlineViewController::outlineViewCanReorderUsingHelperObject(KSNSOutlineView *,
                                                                     const KSOutlineViewReorderHelperObject &reorder)
{
    return model()->canReorderUsingHelperObject(reorder);
}

void KSOutlineViewController::outlineViewReorderUsingHelperObject(KSNSOutlineView *,
                                                                  KSOutlineViewReorderHelperObject &reorder)
{
    model()->reorderUsingHelperObject(reorder);
}

qsizetype KSOutlineViewController::levelAfterReorder(KSNSOutlineView *,
                                                                                     qsizetype from, qsizetype to)
{
    return model()->levelAfterMove(from, to);
}

QString KSOutlineViewController::outlineViewNumerationStringForItem(const KSTreeItemPtr &)
{
    return QString();
}

bool KSOutlineViewController::outlineView_IsUnlockedForDisplaying(KSNSOutlineView *)
{
    return isControlUnlocked();
}

qreal KSOutlineViewController::outlineViewDefaultBottomOffset(KSNSOutlineView *)
{
    return m_dataSource ? m_dataSource->outlineViewControlerDefaultBottomOffset(this) : 0;
}

// ---- the view's delegate -------------------------------------------------------------------------

void KSOutlineViewController::didSelectRowAtIndexPath(const KSIndexPath &)
{
}

void KSOutlineViewController::outlineViewPasteTextToItemAtIndex(KSNSOutlineView *, qsizetype)
{
    if (_needEnterItemsListFromMultilineText())
        model()->pasteIntoTitle();
}

bool KSOutlineViewController::outlineViewShouldPasteTextToItemAtIndex(KSNSOutlineView *, qsizetype)
{
    return model()->shouldPasteLikeString();
}

bool KSOutlineViewController::outlineShouldBreakEditingAfterPaste(KSNSOutlineView *, qsizetype)
{
    return model()->shouldBreakEditingAfterPaste();
}

void KSOutlineViewController::moveItems(KSNSOutlineView *, const QStringList &ids,
                                        qsizetype row)
{
    model()->moveElementsWithIDSToDestIndex(ids, row);
}

void KSOutlineViewController::outlineViewDeleteItemAtIndex(KSNSOutlineView *, qsizetype row)
{
    model()->removeItemAtIndex(row);
}

void KSOutlineViewController::outlineViewMoveElementFromIndexToIndex(KSNSOutlineView *, qsizetype from, qsizetype to)
{
    model()->moveElementAtIndexToIndex(from, to);
}

void KSOutlineViewController::outlineviewBeginEndSearch(KSNSOutlineView *, bool begin)
{
    m_state = begin ? StateSearching : StateNormal;
}

void KSOutlineViewController::outlineViewItemTitleDidUpdate(KSNSOutlineView *, const KSTreeItemPtr &)
{
    if (m_delegate)
        m_delegate->controllerDidFinishTitleEditing(this);
}

void KSOutlineViewController::outlineViewSelectionDidChange(KSNSOutlineView *)
{
    if (m_delegate)
        m_delegate->controllerNeedsControlButtonsUpdate(this);
}

void KSOutlineViewController::searchStringDidUpdate(const QString &text)
{
    model()->setFilteredString(text);
}
