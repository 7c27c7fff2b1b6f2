// The controller between its model and its view: the model's updates and tree events reach the
// view, and the view's questions are answered by the model.
#include "KSOutlineViewController.h"

#include "views/controllers/KSOutlineViewControllerDataSource.h"
#include "views/controllers/KSOutlineViewControllerDelegate.h"
#include "views/outline/KSOutlineView.h"

// The will step is delivered by hand first, so the view has prepared before the model recomputes
// anything. The model is then asked to update without that event, which has already been
// delivered.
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

// The order matters: the pane first hears that the rows to edit may have appeared or gone, then
// the view reloads. The load is reported last, when the view already has the new rows and m_state
// holds its real value again.
void KSOutlineViewController::outlineViewModelDidUpdate(KSOutlineViewModel *)
{
    if (m_delegate)
        m_delegate->controllerCanDisplayEditingDidChange(this);
    // While a cell is being edited its keyboard state is kept up to the reload; otherwise it is
    // reset at once. After the reload it is reset in both cases.
    if (!view()->editingCellExist())
        setKeyboardState(0);
    // StateAdding is masked while the view reloads, so a question that comes back to this
    // controller meets StateNormal. Other states stay as they are: StateSearching is still
    // StateSearching during the reload. Putting the saved value back also drops a state set in the
    // meantime.
    const qint32 state = m_state;
    if (m_state == StateAdding)
        m_state = StateNormal;
    view()->reloadData();
    setKeyboardState(0);
    m_state = state;
    if (m_delegate)
        m_delegate->outlineControllerDidLoadData(this);
}

// Appended rows skip the full reload: there is no prepare step, and neither m_state nor the
// keyboard state is touched here.
void KSOutlineViewController::outlineViewModelDidAppendRows(KSOutlineViewModel *)
{
    view()->appendRowsFromSource();
}

void KSOutlineViewController::modelWillUpdateSilently(KSOutlineViewModel *,
                                                                                        const KSTreeItemPtr &item,
                                                                                        unsigned event)
{
    // Paired with modelDidUpdateSilently, which clears the view's will-update flag once the model
    // is done.
    view()->willUpdateSilently(item, event);
}

void KSOutlineViewController::modelDidUpdateSilently(KSOutlineViewModel *)
{
    view()->setWillUpdateOutlineViewData(false);
}

// An empty list returns early and leaves the present selection as it is; it does not mean "select
// nothing".
void KSOutlineViewController::modelShouldSelectRows(const QList<qsizetype> &rows)
{
    // The rows the model names are the selection, not rows to add to it: added, the rows an undo
    // brought back joined the row selected meanwhile, and the next Delete took both.
    if (rows.isEmpty())
        return;
    view()->clearSelection();
    view()->selectRowWithIndexes(rows);
}

// Selects the row that moved up into the deleted place, or the last row when that place is now
// past the end. With 5 rows left, position 2 selects row 2 and position 5 selects row 4. With no
// rows left, or no position found, nothing is selected.
void KSOutlineViewController::modelDidDeleteSelectedItems(KSOutlineViewModel *,
                                                                             qsizetype position)
{
    const qsizetype count = model()->totalItemsCount();
    if (count < 1 || !isFound(position))
        return;
    selectRowAndReport(position < count ? position : count - 1);
}

// The selection is made in the view and then reported by an explicit call, so the report comes
// after the view has the new row. The rows live in section 0.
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
    // Comes after clearSearch, so the view prepares against the rows as they stand once the search
    // has ended.
    view()->treeItemWillEvent(item, event);
}

void KSOutlineViewController::treeItemDidEvent(const KSTreeItemPtr &item, unsigned event)
{
    checkEditingAvailabilityAfterEvent(event);
    view()->treeItemDidEvent(item, event);
}

// The form for several items under one parent. It keeps the same order as the single one: end the
// search, then let the view prepare.
void KSOutlineViewController::treeItemsWillEvent(const KSTreeItemPtr &parent, unsigned event,
                                                 const KSTreeItemList &items)
{
    if (event == KSTreeItemEventTypeAdd || event == KSTreeItemEventTypeLevel)
        clearSearch();
    view()->treeItemsWillEvent(parent, event, items);
}

void KSOutlineViewController::treeItemsDidEvent(const KSTreeItemPtr &parent, unsigned event,
                                                const KSTreeItemList &items)
{
    checkEditingAvailabilityAfterEvent(event);
    view()->treeItemsDidEvent(parent, event, items);
}

// A count of one after an add means the outline has just stopped being empty. After a delete the
// question is whether anything is left to edit: if not, editing mode is switched off before the
// pane is told, so the pane finds it already off. Other events change nothing here.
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

void KSOutlineViewController::treeItemIdDidUpdate(const KSTreeItemPtr &item, const QString &oldID,
                                                  const QString &newID)
{
    view()->treeItemIdDidUpdate(item, oldID, newID);
}

// The values are ignored because the row is drawn again from the item itself. Keys other than the
// title cause no reload here.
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
    // The view holds the selection, so the model has to ask for it through here.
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

// KSNotFound stands for the root: it returns the whole tree, while other values are looked up as
// rows.
KSTreeItemPtr KSOutlineViewController::outlineViewItemAtIndex(qsizetype row)
{
    return row == KSNotFound ? model()->taskTree() : model()->itemAtIndex(row);
}

// An unknown id gives KSNotFound without asking the model for the row of a null item.
qsizetype KSOutlineViewController::outlineViewRowOfItem(const QString &id)
{
    const KSTreeItemPtr item = model()->itemById(id);
    return item ? model()->indexOfItem(item) : KSNotFound;
}

// Hands out a pointer to the model's own rows, not a copy, so it must not be kept past a change of
// the model. It is null while there is no model.
const KSOutlineRows *KSOutlineViewController::outlineViewRows()
{
    return model() ? &model()->rows() : nullptr;
}

qsizetype KSOutlineViewController::outlineViewTotalItemsCount(KSOutlineView *)
{
    return model()->totalItemsCount();
}

QList<qsizetype> KSOutlineViewController::rowsOfItems(const QStringList &ids)
{
    return model()->indexesArrayWithIDSArray(ids);
}

qsizetype KSOutlineViewController::outlineViewChildCount(KSOutlineView *, const QString &id)
{
    return model()->childCountOfItem(id);
}

qsizetype KSOutlineViewController::indexAmongSiblings(KSOutlineView *, const QString &id)
{
    return model()->indexInParent(id);
}

KSTreeItemList KSOutlineViewController::outlineView_allVisibleItemsArray(KSOutlineView *)
{
    return model()->allVisibleElementsArray();
}

KSTreeItemPtr KSOutlineViewController::outlineViewChild(KSOutlineView *, qsizetype position,
                                                        const QString &id)
{
    return model()->visibleChildAt(position, id);
}

bool KSOutlineViewController::outlineViewCanReorder(KSOutlineView *,
                                                    const KSOutlineViewReorderHelperObject &reorder)
{
    return model()->canReorder(reorder);
}

// The helper object is passed on by non-const reference, so what the model writes into it reaches
// the view.
void KSOutlineViewController::outlineViewReorder(KSOutlineView *,
                                                 KSOutlineViewReorderHelperObject &reorder)
{
    model()->reorderUsingHelperObject(reorder);
}

qsizetype KSOutlineViewController::levelAfterReorder(KSOutlineView *,
                                                                                     qsizetype from, qsizetype to)
{
    return model()->levelAfterMove(from, to);
}

QString KSOutlineViewController::outlineViewNumbering(const KSTreeItemPtr &)
{
    return QString();
}

bool KSOutlineViewController::outlineViewIsUnlocked(KSOutlineView *)
{
    return isControlUnlocked();
}

// Without a data source the offset is 0, the same answer the data source gives by default.
qreal KSOutlineViewController::outlineViewDefaultBottomOffset(KSOutlineView *)
{
    return m_dataSource ? m_dataSource->outlineControllerBottomOffset(this) : 0;
}

// ---- the view's delegate -------------------------------------------------------------------------

void KSOutlineViewController::didSelectRowAtIndexPath(const KSIndexPath &)
{
}

void KSOutlineViewController::outlineViewPasteText(KSOutlineView *, qsizetype)
{
    if (_needEnterItemsListFromMultilineText())
        model()->pasteIntoTitle();
}

bool KSOutlineViewController::outlineViewShouldPasteText(KSOutlineView *, qsizetype)
{
    return model()->shouldPasteLikeString();
}

bool KSOutlineViewController::outlineShouldBreakEditingAfterPaste(KSOutlineView *, qsizetype)
{
    return model()->shouldBreakEditingAfterPaste();
}

void KSOutlineViewController::moveItems(KSOutlineView *, const QStringList &ids,
                                        qsizetype row)
{
    model()->moveElements(ids, row);
}

void KSOutlineViewController::outlineViewDeleteRow(KSOutlineView *, qsizetype row)
{
    model()->removeItemAtIndex(row);
}

void KSOutlineViewController::outlineViewMoveRow(KSOutlineView *, qsizetype from, qsizetype to)
{
    model()->moveElement(from, to);
}

// The end of a search sets StateNormal whatever the state was before it began; the earlier state
// is not remembered.
void KSOutlineViewController::outlineviewBeginEndSearch(KSOutlineView *, bool begin)
{
    m_state = begin ? StateSearching : StateNormal;
}

void KSOutlineViewController::outlineViewTitleUpdated(KSOutlineView *, const KSTreeItemPtr &)
{
    if (m_delegate)
        m_delegate->controllerDidFinishTitleEditing(this);
}

void KSOutlineViewController::outlineViewSelectionDidChange(KSOutlineView *)
{
    if (m_delegate)
        m_delegate->controllerNeedsControlButtonsUpdate(this);
}

void KSOutlineViewController::searchStringDidUpdate(const QString &text)
{
    model()->setFilteredString(text);
}
