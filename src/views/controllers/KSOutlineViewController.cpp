/*
 * Carries out the outline commands on a model and view pair that is made on first use. Adds end
 * title editing or the search, pass the lock and time tests, and then queue steps that run at once
 * on an idle queue or later on a busy one. A step therefore looks up the controller and the group
 * again when it runs. A title split travels beside the add: the view holds the cut text and
 * m_pendingSplit remembers its source, until the add step uses the text or returnSplitText puts it
 * back. The can-methods answer whether a command is available, and several commands do not repeat
 * those tests themselves.
 */
#include "KSOutlineViewController.h"

#include "foundation/system/KSLog.h"
#include "model/tree/KSTreeItemWithTitle.h"
#include "views/controllers/KSOutlineViewAnimationQueue.h"
#include "views/controllers/KSOutlineViewControllerDataSource.h"
#include "views/controllers/KSOutlineViewControllerDelegate.h"
#include "views/outline/KSOutlineView.h"
#include "views/table/KSCellView.h"
#include "views/text/LNTextView.h"

#include <utility>

namespace {

constexpr qint64 AddRefusalWindow = 100;  // milliseconds between two accepted adds
constexpr int PasteScrollDelay = 300;
const QString PasteScrollKey = QStringLiteral("scroll after paste");

}  // namespace

// The creation time counts as the last add, so adds are refused during the first 100 ms of the
// controller's life. The model and view are not made here.
KSOutlineViewController::KSOutlineViewController(QObject *parent)
    : QObject(parent)
    , m_animationQueue(std::make_unique<KSOutlineViewAnimationQueue>())
    , m_lastAddedDate(KSScheduler::now())
{
}

KSOutlineViewController::~KSOutlineViewController()
{
    // Cancelled first, so that a scroll still waiting after a paste does not run during the
    // teardown.
    m_scheduler.cancelAll();
    // Neither may call back into a controller being destroyed.
    if (m_model) {
        m_model->setDelegate(nullptr);
        m_model->setDataSource(nullptr);
    }
    // m_view is a QPointer, so it is null here if the view was already destroyed elsewhere, for
    // example along with a parent widget, and it is not deleted twice.
    if (m_view) {
        m_view->setDelegate(nullptr);
        m_view->setDataSource(nullptr);
        delete m_view.data();
    }
    delete m_model;
}

void KSOutlineViewController::createModelAndView() const
{
    // The const answers may be the first use, but the factories and the delegate setters need a
    // non-const controller.
    auto *self = const_cast<KSOutlineViewController *>(this);
    // m_model is still null while modelClass runs, so an override that called model() or view()
    // would start this creation again without end. While viewClass runs, model() already works but
    // view() still answers null.
    m_model = self->modelClass();
    m_model->setParent(self);
    m_model->setDelegate(self);
    m_model->setDataSource(self);
    m_view = self->viewClass();
    m_view->setDelegate(self);
    m_view->setDataSource(self);
    // State set before the view existed is copied now, because the setters pass on only later
    // changes.
    m_view->setKeyboardEvent(m_keyboardState);
    m_view->setEditing(m_editing);
    m_view->setEditable(m_editable);
    m_view->setIsLoading(m_isLoading);
}

KSOutlineViewModel *KSOutlineViewController::modelClass()
{
    return new KSOutlineViewModel(static_cast<KSOutlineViewModelDelegate *>(this), nullptr);
}

KSOutlineView *KSOutlineViewController::viewClass()
{
    return new KSOutlineView;
}

KSOutlineViewModel *KSOutlineViewController::model() const
{
    if (!m_model)
        createModelAndView();
    return m_model;
}

KSOutlineView *KSOutlineViewController::view() const
{
    // The test is on m_model, because both objects are made together. A view destroyed elsewhere
    // is not made again, and null is the answer from then on.
    if (!m_model)
        createModelAndView();
    return m_view;
}

QWidget *KSOutlineViewController::mainView() const
{
    return view();
}

// ---- state ---------------------------------------------------------------------------------------

void KSOutlineViewController::setKeyboardState(qint32 state)
{
    m_keyboardState = state;
    view()->setKeyboardEvent(state);
}

void KSOutlineViewController::setEditing(bool editing)
{
    // Calls the view directly, not breakEditingCell() of the controller, so title editing ends
    // even in the searching state, and it ends while the old editing flag still holds.
    view()->breakEditingCell();
    m_editing = editing;
    view()->setEditing(editing);
}

void KSOutlineViewController::setEditable(bool editable)
{
    m_editable = editable;
    view()->setEditable(editable);
}

void KSOutlineViewController::setIsLoading(bool loading)
{
    m_isLoading = loading;
    view()->setIsLoading(loading);
}

bool KSOutlineViewController::canDisplayEditing() const
{
    return model()->totalItemsCount() > 0;
}

bool KSOutlineViewController::isSearchFieldEditing() const
{
    return view()->isSearchFieldEditing();
}

bool KSOutlineViewController::isTitleEditing() const
{
    return view()->isTitleEditing();
}

qreal KSOutlineViewController::tableScrollOffset() const
{
    return view()->tableScrollOffset();
}

void KSOutlineViewController::setTableScrollOffset(qreal offset)
{
    view()->setTableScrollOffset(offset);
}

// ---- adding rows ---------------------------------------------------------------------------------

bool KSOutlineViewController::addItem()
{
    return addWithOption(KSAddItemOptionSibling);
}

bool KSOutlineViewController::addInnerItem()
{
    return addWithOption(KSAddItemOptionChild);
}

bool KSOutlineViewController::addAuntItem()
{
    return addWithOption(KSAddItemOptionAunt);
}

bool KSOutlineViewController::addWithOption(KSAddItemOption option)
{
    // Must come before StateAdding is stored below: breakEditingCell reads m_state to choose
    // between ending the search and ending title editing.
    breakEditingCell();
    // isAddRefused only looks, while checkLastAddedItemMoment also records the time. Running it
    // last means that an add refused for the lock or a missing tree does not start a new waiting
    // period.
    if (isAddRefused() || !checkLastAddedItemMoment())
        return false;
    m_state = StateAdding;
    // The block runs inside the queued step, so the model chooses the place for the row by the
    // state at that moment, not at the time of the command.
    return addChildWithAddingBlock([this, option]() -> KSTreeItemPtr {
        switch (option) {
        case KSAddItemOptionChild:
            return model()->addChildItem();
        case KSAddItemOptionAunt:
            return model()->addAuntItem();
        case KSAddItemOptionSibling:
            break;
        }
        return model()->addItem();
    });
}

bool KSOutlineViewController::addGroup()
{
    // Leaves m_state and m_lastAddedDate alone, so a group neither waits for the 100 ms window nor
    // delays the next row.
    return addChildWithAddingBlock([this] { return model()->addGroup(); });
}

bool KSOutlineViewController::isAddRefused() const
{
    // A locked outline takes no rows, whichever key or command asks for one.
    return !model()->taskTree() || isLocked() || KSScheduler::now() - m_lastAddedDate < AddRefusalWindow;
}

bool KSOutlineViewController::checkLastAddedItemMoment()
{
    // With the last add at 5000, a call at 5060 is refused (60 < 100) and leaves the date at 5000.
    // A call at 5100 is accepted (100 is not below 100) and moves the date to 5100, so the next
    // add can pass from 5200.
    if (KSScheduler::now() - m_lastAddedDate < AddRefusalWindow)
        return false;
    m_lastAddedDate = KSScheduler::now();
    return true;
}

bool KSOutlineViewController::canAddItemWithOption(KSAddItemOption option) const
{
    return model()->canAddItemWithOption(option);
}

bool KSOutlineViewController::splitRow()
{
    KSOutlineView *view = this->view();
    KSCellView *cell = view->editingCell();
    // Nothing is cut unless the add can happen: a refused split keeps the title whole.
    if (!cell || isAddRefused())
        return addItem();
    view->splitRow();
    // Read after the cut, so the title view now holds only the head. With "Buy milk" split before
    // the "m", head is "Buy " and tail is "milk". This must be stored before addItem, which on an
    // idle queue runs the whole add step before it returns.
    m_pendingSplit = PendingSplit{cell->ID(), cell->titleView()->text(), view->splitRowString()};
    const bool added = addItem();
    // An add that answers false (a subclass may hold it back) or whose step never ran keeps no
    // cut text for a later add.
    if (!added)
        returnSplitText();
    return added;
}

void KSOutlineViewController::returnSplitText()
{
    // Taking the split out empties m_pendingSplit, so a second call, such as the one in splitRow
    // after a failed add step, cannot append the tail twice.
    const std::optional<PendingSplit> split = std::exchange(m_pendingSplit, std::nullopt);
    // Cleared even when no split is pending, because runAddStep titles a new row with whatever the
    // view still holds.
    view()->setSplitRowString(QString());
    if (!split || split->tail.isEmpty())
        return;
    // Still being edited: the text goes back into the title being typed.
    KSCellView *cell = view()->editingCell();
    if (cell && cell->ID() == split->itemID) {
        LNTextView *title = cell->titleView();
        title->setText(title->text() + split->tail);
        title->moveCursor(QTextCursor::End);
        return;
    }
    // The shortened title was stored on the row: it gets its end back. A view that stores no
    // title left the row's title whole.
    const KSTreeItemPtr item = model()->taskTree() ? model()->taskTree()->itemByID(split->itemID) : nullptr;
    auto *titled = dynamic_cast<KSTreeItemWithTitle *>(item.get());
    // Only a title that still equals the head gets the tail. A stored "Buy " becomes "Buy milk"
    // again, while a title that was never shortened, or has changed since, is left as it is.
    if (titled && titled->title() == split->head)
        titled->setTitle(split->head + split->tail);
}

bool KSOutlineViewController::addChildWithAddingBlock(std::function<KSTreeItemPtr()> block)
{
    // Done before the current row is read below, so the row and its group are those of the outline
    // without the search.
    clearSearch();
    // Stays 1 while the add step waits in a busy queue; runAddStep sets it back to 0 whether or
    // not a row was made.
    setKeyboardState(1);
    if (model()->shouldAddItemIntoTheGroup()) {
        // currentRowItem answers the root when no row is current, so the root is excluded here and
        // only a real collapsed group gets an expansion step. That step is queued before the add
        // step, so the group is open when the row goes in.
        const KSTreeItemPtr current = currentRowItem();
        if (current && current != model()->taskTree() && current->isGroup() && !current->isExpanded()) {
            // Looked up again when the step runs: the item may be gone by then.
            const QString id = current->ID();
            QPointer<KSOutlineViewController> self(this);
            m_animationQueue->addAnimationWithBlock([self, id] {
                if (!self || !self->model()->taskTree())
                    return;
                if (const KSTreeItemPtr group = self->model()->taskTree()->itemByID(id))
                    group->setIsExpanded(true);
            });
        }
    }
    QPointer<KSOutlineViewController> self(this);
    // The block may hold a plain pointer to the controller, as those in addWithOption and addGroup
    // do, so it must run only after self is found alive.
    m_animationQueue->addAnimationWithBlock([self, block = std::move(block)] {
        if (self)
            self->runAddStep(block);
    });
    return true;
}

void KSOutlineViewController::runAddStep(const std::function<KSTreeItemPtr()> &block)
{
    // An empty block counts as one that added nothing.
    const KSTreeItemPtr item = block ? block() : nullptr;
    KSOutlineView *view = this->view();
    if (!item) {
        // Nothing was added (the documents list without a document): no editing, no report, and
        // the text of a split goes back where it came from.
        returnSplitText();
        setKeyboardState(0);
        return;
    }
    const QString splitText = view->splitRowString();
    // From here the text belongs to the new row. The record is dropped so that a later
    // returnSplitText cannot also give it back to the old one.
    m_pendingSplit.reset();
    if (!splitText.isEmpty()) {
        view->setSplitRowString(QString());
        // An item without a title passes through untitled; the cast gives null for it.
        if (auto *titled = dynamic_cast<KSTreeItemWithTitle *>(item.get()))
            titled->setTitle(splitText);
    }
    const qsizetype row = model()->indexOfItem(item);
    setKeyboardState(0);
    // An item without a row, because the model does not show it, stays in the tree but is neither
    // edited nor reported to the delegate.
    if (!isFound(row))
        return;
    view->startCellEditing(KSIndexPath{row}, true);
    if (m_delegate)
        m_delegate->outlineItemAdded(this, item);
}

KSTreeItemPtr KSOutlineViewController::currentRowItem() const
{
    const qsizetype row = view()->currentSelectedRowIndex();
    return isFound(row) ? model()->itemAtIndex(row) : model()->taskTree();
}

// ---- deleting ------------------------------------------------------------------------------------

void KSOutlineViewController::deleteSelected()
{
    // Set before the removal, because the model's changes can reach the view during the call
    // below.
    view()->setWillDelete(true);
    model()->removeSelected();
}

bool KSOutlineViewController::canDeleteSelection(bool fromKeyboard) const
{
    if (fromKeyboard && view()->editingCell())
        return false;
    return !isLocked() && hasSelectedItem();
}

bool KSOutlineViewController::hasSelectedItem() const
{
    // Either is enough: a current row counts even when the view reports no selected rows.
    return view()->countOfSelectedRows() > 0 || view()->currentSelectedRowIndex() != KSNotFound;
}

// ---- moving and the current row ------------------------------------------------------------------

void KSOutlineViewController::moveSelection(KSOutlineMoveDirection direction)
{
    // The move is skipped when the selection gives no items, but the scrolling below still happens
    // for up and down. Other directions do not scroll.
    if (!model()->topMostItemsOfRows(view()->currentSelectedRowsArray()).isEmpty())
        model()->moveSelectedItems(direction);
    if (direction == KSOutlineMoveDirectionUp)
        view()->scrollOutlineToFirstSelectedItem();
    else if (direction == KSOutlineMoveDirectionDown)
        view()->scrollOutlineToLastSelectedItem();
}

bool KSOutlineViewController::canMoveItemInDirection(KSOutlineMoveDirection direction) const
{
    return model()->canMoveSelected(direction);
}

bool KSOutlineViewController::canMoveSelectionUp() const
{
    const KSTreeItemPtr item = model()->_currentSelectedItem();
    const KSTreeItemPtr root = model()->taskTree();
    // Levels are compared relative to the root, whatever level the root has. With the root at 0, a
    // top-level row gives 1 and is refused, and a row at level 2 gives 2 and may go up to its
    // parent.
    return item && root && item->level() - root->level() > 1;
}

void KSOutlineViewController::moveSelectionUp()
{
    const KSTreeItemPtr item = model()->_currentSelectedItem();
    if (const KSTreeItemPtr parent = item ? item->parent() : nullptr)
        view()->selectRowWithItemID(parent->ID());
}

void KSOutlineViewController::selectOutlineItemWithID(const QString &id)
{
    const qsizetype row = outlineViewRowOfItem(id);
    if (isFound(row))
        view()->selectRowAtIndexPath(KSIndexPath{row});
}

void KSOutlineViewController::selectOutlinesWithIDS(const QStringList &ids)
{
    const QList<qsizetype> rows = model()->indexesArrayWithIDSArray(ids);
    if (rows.isEmpty())
        return;
    view()->clearSelection();
    view()->selectRowWithIndexes(rows);
}

std::optional<QStringList> KSOutlineViewController::selectedOutlinesIDS() const
{
    const QList<qsizetype> rows = view()->currentSelectedRowsArray();
    if (rows.isEmpty())
        return std::nullopt;
    QStringList ids;
    for (const qsizetype row : rows) {
        // A selected row without an item is skipped, so the list can be shorter than the
        // selection.
        if (const KSTreeItemPtr item = model()->itemAtIndex(row))
            ids << item->ID();
    }
    return ids;
}

void KSOutlineViewController::selectAllItems()
{
    view()->selectAllItems();
}

void KSOutlineViewController::clearSelection()
{
    view()->clearSelection();
}

void KSOutlineViewController::selectFirstItem()
{
    view()->selectFirstItem();
}

void KSOutlineViewController::selectLastItem()
{
    view()->selectLastItem();
}

void KSOutlineViewController::scrollToTop()
{
    view()->scrollToTop();
}

// ---- expanding and collapsing --------------------------------------------------------------------

void KSOutlineViewController::willExpandAllItems()
{
    // Editing ends and the view is told before the model changes its rows, so both still refer to
    // the rows as they were.
    breakEditingCell();
    view()->willExpandAllItems();
}

void KSOutlineViewController::willCollapseAllItems()
{
    breakEditingCell();
    view()->willCollapseAllItems();
}

void KSOutlineViewController::expandAll()
{
    willExpandAllItems();
    model()->expandAll();
}

void KSOutlineViewController::collapseAll()
{
    willCollapseAllItems();
    model()->collapseAll();
}

bool KSOutlineViewController::canExpandAll() const
{
    return model()->canExpandAll() && !view()->isSearching();
}

bool KSOutlineViewController::canCollapseAll() const
{
    return model()->canCollapseAll() && !view()->isSearching();
}

bool KSOutlineViewController::canExpandCollapseEmptyGroup() const
{
    return model()->canExpandCollapseEmptyGroup();
}

void KSOutlineViewController::expandSelected()
{
    const KSTreeItemPtr item = currentRowItem();
    // Only the root is excluded here. The tests for a group, an empty group and a running search
    // are in canExpandSelected, through currentGroupForExpansion.
    if (item && item != model()->taskTree())
        item->setIsExpanded(true);
}

void KSOutlineViewController::collapseSelected()
{
    const KSTreeItemPtr item = currentRowItem();
    if (item && item != model()->taskTree())
        item->setIsExpanded(false);
}

KSTreeItemPtr KSOutlineViewController::currentGroupForExpansion() const
{
    if (view()->isSearching())
        return nullptr;
    const KSTreeItemPtr item = currentRowItem();
    if (!item || item == model()->taskTree() || !item->isGroup())
        return nullptr;
    // An empty group counts only if the model lets empty groups open; otherwise both
    // canExpandSelected and canCollapseSelected answer false for it.
    if (item->childCount() == 0 && !canExpandCollapseEmptyGroup())
        return nullptr;
    return item;
}

bool KSOutlineViewController::canExpandSelected() const
{
    const KSTreeItemPtr group = currentGroupForExpansion();
    return group && !group->isExpanded();
}

bool KSOutlineViewController::canCollapseSelected() const
{
    const KSTreeItemPtr group = currentGroupForExpansion();
    return group && group->isExpanded();
}

// ---- clipboard and undo --------------------------------------------------------------------------

void KSOutlineViewController::copySelectedItems()
{
    model()->copySelectedItems();
}

void KSOutlineViewController::cutSelectedItems()
{
    model()->cutSelectedItems();
}

void KSOutlineViewController::pasteIntoTitle()
{
    model()->pasteIntoTitle();
}

void KSOutlineViewController::paste()
{
    model()->paste();
    // The scroll runs 300 ms later, when the view may be gone, so it is held by QPointer and
    // tested again.
    QPointer<KSOutlineView> view = this->view();
    m_scheduler.after(PasteScrollKey, PasteScrollDelay, [view] {
        if (view)
            view->scrollSelectedRowToVisibleRect();
    });
}

bool KSOutlineViewController::canCopy() const
{
    return model()->canCopy();
}

bool KSOutlineViewController::canCut() const
{
    // Cutting and pasting change the outline, so a lock refuses both; canCopy does not ask for the
    // lock.
    return model()->canCut() && !isLocked();
}

bool KSOutlineViewController::canPaste() const
{
    return model()->canPaste() && !isLocked();
}

void KSOutlineViewController::undo()
{
    if (model()->canUndo())
        model()->undo();
}

void KSOutlineViewController::redo()
{
    if (model()->canRedo())
        model()->redo();
}

bool KSOutlineViewController::canUndo() const
{
    return model()->canUndo();
}

bool KSOutlineViewController::canRedo() const
{
    return model()->canRedo();
}

// ---- editing and searching -----------------------------------------------------------------------

void KSOutlineViewController::beginEndEditing()
{
    KSOutlineView *view = this->view();
    // Comes before the lock test, so a search being typed can be ended in a locked outline too.
    if (view->isSearching() && view->isSearchFieldEditing()) {
        view->stopSearch();
        return;
    }
    if (isLocked())
        return;
    if (view->isTitleEditing()) {
        view->breakEditingCell();
        return;
    }
    // Reached only when no title is being edited, so the same command starts editing on one call
    // and ends it on the next.
    const qsizetype row = view->currentSelectedRowIndex();
    if (!isFound(row)) {
        KSLog::log(QStringLiteral("WARNING::Nothing to edit"));
        return;
    }
    view->startCellEditing(KSIndexPath{row}, false);
}

void KSOutlineViewController::breakEditingCell()
{
    // The stored state decides, not the view: after setState(StateSearching) this ends the search
    // and leaves title editing to the view's breakSearching.
    if (m_state == StateSearching)
        view()->breakSearching();
    else
        view()->breakEditingCell();
}

void KSOutlineViewController::clearSearch()
{
    view()->clearSearch();
    model()->clearSearch();
}

void KSOutlineViewController::startSearch()
{
    view()->startSearch();
}

bool KSOutlineViewController::isLocked() const
{
    // Without a data source the outline counts as unlocked. The cast is needed because the data
    // source takes a non-const controller.
    return m_dataSource && m_dataSource->isOutlineControllerLocked(const_cast<KSOutlineViewController *>(this));
}

QString KSOutlineViewController::allElementsDescription() const
{
    return model()->allElementsDescription();
}

QString KSOutlineViewController::selectedElementsDescription() const
{
    return model()->selectedElementsDescription();
}

QRectF KSOutlineViewController::outlineRect(const KSIndexPath &indexPath) const
{
    return view()->rectForRowAtIndexPath(indexPath);
}

void KSOutlineViewController::viewWillAppear(bool animated)
{
    view()->viewWillAppear(animated);
}

void KSOutlineViewController::viewDidAppear(bool animated)
{
    view()->updateAfterViewDidAppear();
    view()->viewDidAppear(animated);
}
