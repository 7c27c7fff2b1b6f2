/*
 * Runs the outline of a document: it passes style, check, note, menu and sharing commands to the
 * editor's model and view, and settles what the document's lock and row filters allow. The
 * selection is kept as flags on the model's rows. A selection made in the table goes into those
 * flags first and is then written back to the table, with m_updatingSelection stopping the echo.
 * Changed rows gather in m_indexesToUpdate until a delayed job measures them. Adding rows while
 * unchecked ones are hidden first goes through an alert that lifts the filters.
 */
#include "LNEditorOutlineViewController.h"

#include "editing/editor/LNFileEditorOutlineViewModel.h"
#include "foundation/core/KSTypes.h"
#include "foundation/design/FontMostUsed.h"
#include "foundation/system/AlertBlocks.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "platform/KSSharingService.h"
#include "views/editor/LNEditorCell.h"
#include "views/editor/LNEditorOutlineView.h"
#include "shell/formatting/LNAddNoteMenuItem.h"
#include "shell/formatting/LNFontStyleViewControllerForMenu.h"
#include "views/table/KSTableView.h"

#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QWidgetAction>

#include <algorithm>

namespace {

// The selection changes of a click settle first; the rows are measured once after them.
constexpr int RowsHeightDelay = 100;
// The two delayed jobs have separate keys: this one measures just the rows gathered in
// m_indexesToUpdate, the other measures the whole view after a deselect.
const QString RowsHeightKey = QStringLiteral("rows height");
const QString ViewRowsHeightKey = QStringLiteral("view rows height");

// The row text colours are 1 and up; 0 is none.
qint64 storedColor(qint64 color)
{
    // For example, -1 and KSNotFound are both stored as 0, while 3 stays 3.
    return color < 0 || color == KSNotFound ? 0 : color;
}

}  // namespace

LNEditorOutlineViewController::LNEditorOutlineViewController(QObject *parent)
    : LNEditorOutlineViewControllerBase(parent)
    , m_sharingServicesSource(&KSSharingService::sharingServices)
{
}

LNEditorOutlineViewController::~LNEditorOutlineViewController()
{
    // The open menu holds the style controls' view and calls the controller: both go first.
    delete m_contextMenu.data();
    m_fontStyleController.reset();
}

// The unchecked cast relies on viewClass, which creates an LNEditorOutlineView. A subclass that
// returns another kind of view there would break every use of this method.
LNEditorOutlineView *LNEditorOutlineViewController::editorView() const
{
    return static_cast<LNEditorOutlineView *>(view());
}

// Null when no delegate is set, or when the one set does not implement the editor's interface, so
// the result has to be tested before use.
LNEditorOutlineViewControllerDelegate *LNEditorOutlineViewController::editorDelegate() const
{
    return dynamic_cast<LNEditorOutlineViewControllerDelegate *>(delegate());
}

LNEditorOutlineViewControllerDataSource *LNEditorOutlineViewController::editorDataSource() const
{
    return dynamic_cast<LNEditorOutlineViewControllerDataSource *>(dataSource());
}

KSOutlineView *LNEditorOutlineViewController::viewClass()
{
    return new LNEditorOutlineView;
}

// An outline without a document counts as locked.
bool LNEditorOutlineViewController::isControlUnlocked() const
{
    const auto document = editorModel()->ownerDocument();
    return document && document->isUnLocked();
}

bool LNEditorOutlineViewController::_shouldShowCheckBoxes() const
{
    LNEditorOutlineViewControllerDataSource *source = editorDataSource();
    return source && source->editorShowsCheckBoxes();
}

// ---- adding rows ---------------------------------------------------------------------------------

bool LNEditorOutlineViewController::addItem()
{
    return addUnlessUncheckedRowsHidden([this] { return KSOutlineViewController::addItem(); });
}

bool LNEditorOutlineViewController::addInnerItem()
{
    return addUnlessUncheckedRowsHidden([this] { return KSOutlineViewController::addInnerItem(); });
}

bool LNEditorOutlineViewController::addAuntItem()
{
    return addUnlessUncheckedRowsHidden([this] { return KSOutlineViewController::addAuntItem(); });
}

// False does not mean that no row will come: when the alert is needed the method returns at once,
// and the row is added later if the user agrees. With no document, or one that shows its unchecked
// rows, add runs immediately and its own result is returned.
bool LNEditorOutlineViewController::addUnlessUncheckedRowsHidden(const std::function<bool()> &add)
{
    // A new row is unchecked: the filter would hide it at once. Hidden checked rows do not matter.
    const auto document = editorModel()->ownerDocument();
    if (!document || !document->hideUncheckedElements())
        return add();
    // The add function captures this as a bare pointer, and the answer may come after the
    // controller is gone. The guarded pointer is therefore tested before add runs.
    const QPointer<LNEditorOutlineViewController> self(this);
    showAlert_ShowAllRowsCompletionBlock([self, add](bool enabled) {
        if (self && enabled)
            add();
    });
    return false;
}

// The completion gets true after the filters are off and the rows are reloaded, and false on
// cancel. If the controller has gone by the time the user agrees, it is not called at all.
void LNEditorOutlineViewController::showAlert_ShowAllRowsCompletionBlock(const std::function<void(bool)> &completion)
{
    const QPointer<LNEditorOutlineViewController> self(this);
    AlertBlocks::showTitledAlert(
        view()->window(), tr("Enable \"Show All Rows\" mode"),
        tr("To add or paste rows, you need to enable \"Show All Rows\" mode"), QString(),
        AlertBlocks::AlertStyle::Informational, tr("Cancel"), {tr("Enable")},
        [self, completion](int) {
            if (!self)
                return;
            // Both filters are lifted, even when just one of them led to the question, because the
            // alert promises that all rows will show.
            if (const auto document = self->editorModel()->ownerDocument()) {
                document->setHideCheckedElements(false);
                document->setHideUncheckedElements(false);
            }
            // The pane answers the filter questions from the document: the rows show whole now.
            self->reloadData();
            // Called after the reload, so an add or paste waiting for the answer works on the full
            // list of rows.
            completion(true);
        },
        [completion] { completion(false); });
}

void LNEditorOutlineViewController::modelAsksToShowAllRows(
    LNFileEditorOutlineViewModel *, const std::function<void(bool)> &completion)
{
    showAlert_ShowAllRowsCompletionBlock(completion);
}

// Comes before the changes are taken, so the view can hold on to a title being edited while its
// rows are reloaded.
void LNEditorOutlineViewController::modelWillTakeChangesFromDisk(LNFileEditorOutlineViewModel *)
{
    view()->keepTitleEditingThroughReloads();
}

// ---- colour and style ----------------------------------------------------------------------------

void LNEditorOutlineViewController::setFontColor(qint64 color)
{
    editorModel()->setSelectionFontColor(storedColor(color));
}

void LNEditorOutlineViewController::setFontStyle(quint64 bits)
{
    editorModel()->enableFontStyleForSelectedItems(bits);
}

void LNEditorOutlineViewController::undoFontStyle(quint64 bits)
{
    editorModel()->disableFontStyleForSelectedItems(bits);
}

void LNEditorOutlineViewController::clearFontStyle()
{
    editorModel()->clearFontStyle();
}

qint64 LNEditorOutlineViewController::colorOfSelectedItems() const
{
    return editorModel()->colorForSelectedItems();
}

quint64 LNEditorOutlineViewController::fontStyleOfSelectedItems() const
{
    return editorModel()->fontStyleForSelectedItems();
}

bool LNEditorOutlineViewController::canClearStyle() const
{
    return editorModel()->canClearStyle();
}

// The open cell editor is closed before the selected rows change, as in the undo and colour
// callbacks below. setFontStyle does not close it by itself, so a caller that goes there directly
// leaves the editor open.
void LNEditorOutlineViewController::fontStyleViewControllerSetFontStyle(LNFontStyleMask style)
{
    view()->breakEditingCell();
    setFontStyle(style);
}

void LNEditorOutlineViewController::fontStyleViewControllerUndoFontStyle(LNFontStyleMask style)
{
    view()->breakEditingCell();
    undoFontStyle(style);
}

void LNEditorOutlineViewController::fontColorDidChange(qint64 color)
{
    view()->breakEditingCell();
    setFontColor(color);
}

void LNEditorOutlineViewController::resetFontStyleAndColor()
{
    clearFontStyle();
}

void LNEditorOutlineViewController::modelFontStyleDidChange(LNFileEditorOutlineViewModel *)
{
    editorView()->updateFontStyleForSelectedItems();
}

// ---- other commands ------------------------------------------------------------------------------

void LNEditorOutlineViewController::pasteItemsArray(const KSTreeItemList &items)
{
    model()->pasteItems(items, false);
}

// Search results are counted from 0. When there is no first result, the selection and the scroll
// position stay as they are.
void LNEditorOutlineViewController::selectFirstSearchingResult()
{
    const qsizetype row = model()->searchResultRow(0);
    if (!isFound(row))
        return;
    view()->selectRowAtIndexPath(KSIndexPath{row});
    view()->tableView()->scrollTo(view()->indexOfRow(row));
}

void LNEditorOutlineViewController::goToNewLine()
{
    editorView()->goToNewLine();
}

void LNEditorOutlineViewController::addNotesForSelectedItem()
{
    editorView()->addNotesForSelectedItem();
}

void LNEditorOutlineViewController::updateEditorControllerSettings()
{
    editorView()->updateEditorViewSettings();
}

bool LNEditorOutlineViewController::isNoteEditing() const
{
    return editorView()->isNotesEditing();
}

void LNEditorOutlineViewController::deselectAllAndBreakEditing()
{
    clearSelection();
    view()->breakEditingCell();
}

// The focus goes to the table inside the outline view, not to the outline view itself.
void LNEditorOutlineViewController::makeFirstResponder()
{
    view()->tableView()->setFocus(Qt::OtherFocusReason);
}

// ---- the selection mirrored into the rows' flags -------------------------------------------------

QList<qsizetype> LNEditorOutlineViewController::indexesToUpdate() const
{
    return m_indexesToUpdate;
}

// Keeps the list sorted and free of duplicates, because a row is often added twice: once as it
// loses the selection and again as it regains it. With [1, 2] waiting, adding [2, 5] gives [1, 2,
// 5].
void LNEditorOutlineViewController::addIndexesToUpdate(const QList<qsizetype> &rows)
{
    m_indexesToUpdate += rows;
    std::sort(m_indexesToUpdate.begin(), m_indexesToUpdate.end());
    m_indexesToUpdate.erase(std::unique(m_indexesToUpdate.begin(), m_indexesToUpdate.end()), m_indexesToUpdate.end());
}

// Replaces the selection rather than extending it: the old flags are cleared, the given rows are
// flagged, and the table is then made to match. An empty list deselects everything.
void LNEditorOutlineViewController::selectRowsAtIndexs(const QList<qsizetype> &rows)
{
    if (rows.isEmpty()) {
        deselectAllCells();
        return;
    }
    LNFileEditorOutlineViewModel *model = editorModel();
    // The old rows have to be noted before their flags are cleared, since they can no longer be
    // found afterwards. The new ones are added below, so rows that lose the selection and rows
    // that gain it are both measured.
    addIndexesToUpdate(model->visibleSelectedItemIndexes());
    model->deselectAllItems();
    for (const qsizetype row : LNFileEditorOutlineViewModel::sortIndexes(rows))
        model->selectVisibleItemAtIndex(row);
    addIndexesToUpdate(updateSelection());
    m_scheduler.after(RowsHeightKey, RowsHeightDelay, [this] { updateRowsHeight(); });
}

// Writes the model's flags into the table's selection and returns the flagged rows. The flags are
// not changed here, so it can be called whenever the table has fallen out of step.
QList<qsizetype> LNEditorOutlineViewController::updateSelection()
{
    LNEditorOutlineView *view = editorView();
    // The model knows its flagged rows: this costs the rows selected, not the outline.
    const QList<qsizetype> rows = editorModel()->visibleSelectedItemIndexes();
    QItemSelection selection;
    // Neighbouring rows as one range each: a selection of every row is one range.
    QModelIndex first;
    QModelIndex last;
    // No row can follow -2 directly, so the first row, even row 0, starts a range of its own.
    qsizetype lastRow = -2;
    for (const qsizetype row : rows) {
        const QModelIndex index = view->indexOfRow(row);
        if (!index.isValid())
            continue;
        // A range grows only while the rows are neighbours both in the outline and in the table.
        // Rows 2, 3, 4 and 7 give two ranges, 2 to 4 and 7 alone.
        if (row == lastRow + 1 && last.isValid() && index.row() == last.row() + 1) {
            last = index;
        } else {
            if (first.isValid())
                selection.select(first, last);
            first = last = index;
        }
        lastRow = row;
    }
    // The loop stores a range when the next one starts, so the last range is still open here. With
    // no rows selected nothing is stored, and the select call below clears the table.
    if (first.isValid())
        selection.select(first, last);
    // The table's own report of this change would only mirror the flags back.
    const bool updating = std::exchange(m_updatingSelection, true);
    view->tableView()->selectionModel()->select(selection,
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Still under the flag, so a report caused by moving the current row is ignored too. The
    // earlier value of the flag is then put back, which keeps a nested call from lifting the guard
    // of the outer one.
    view->moveCurrentRowIntoSelection();
    m_updatingSelection = updating;
    return rows;
}

// The list is emptied before the view is called, so rows noted during that call are kept for the
// next run.
void LNEditorOutlineViewController::updateRowsHeight()
{
    LNEditorOutlineView *view = editorView();
    view->noteRowHeightsChanged(std::exchange(m_indexesToUpdate, {}));
    view->scrollOutlineToFirstSelectedItem();
}

// Unlike the selecting path, this one measures the whole view later and leaves m_indexesToUpdate
// alone. The job needs the view only, so it guards the view and not the controller.
void LNEditorOutlineViewController::deselectAllCells()
{
    editorModel()->deselectAllItems();
    updateSelection();
    const QPointer<LNEditorOutlineView> view = editorView();
    m_scheduler.after(ViewRowsHeightKey, RowsHeightDelay, [view] {
        if (view)
            view->updateRowsHeight();
    });
}

// An empty list clears the selection here, whereas the base class ignores it.
void LNEditorOutlineViewController::modelShouldSelectRows(const QList<qsizetype> &rows)
{
    selectRowsAtIndexs(rows);
}

// ---- the rows' property changes ------------------------------------------------------------------

void LNEditorOutlineViewController::treeItemPropertyDidChange(const KSTreeItemPtr &item,
                                                              const QString &key,
                                                              const QVariant &oldValue,
                                                              const QVariant &newValue)
{
    // Colour and style alter how the row looks, so the row is reloaded by its id. The title is
    // left to the base class, called at the end.
    if (item && (key == DMDocumentInnerObject::colorKey().name || key == DMDocumentInnerObject::fontStyleKey().name))
        view()->reloadRowByItemID(item->ID());
    // While a filter hides rows, the model reloads them itself after a check change.
    const LNFileEditorOutlineViewModel *model = editorModel();
    if (key == DMDocumentInnerObject::completionStateKey().name && !model->hideChecked() && !model->hideUnchecked())
        editorView()->updateCheckBoxes();
    LNEditorOutlineViewControllerBase::treeItemPropertyDidChange(item, key, oldValue,
                                                                                                    newValue);
}

// ---- the context menu ----------------------------------------------------------------------------

void LNEditorOutlineViewController::addMenuAction(QMenu *menu, const QString &title,
                                                  void (LNEditorOutlineViewController::*action)())
{
    QAction *item = menu->addAction(title);
    connect(item, &QAction::triggered, this, action);
}

// Builds a new menu for each request. A locked outline gets none, and the event is required
// because its position places the menu.
void LNEditorOutlineViewController::showRowMenu(KSOutlineView *, QWidget *cell,
                                                                         const QMouseEvent *event, const QString &id)
{
    if (!isControlUnlocked() || !event)
        return;
    const auto *editorCell = qobject_cast<LNEditorCell *>(cell);
    // The cell's own id wins over the one passed in, which is used only when the widget is not an
    // editor cell.
    const QString rowID = editorCell ? editorCell->ID() : id;
    const bool editingNote = editorCell && editorCell->isEditingNotes();
    // During note editing the item is left null on purpose: the menu still opens, but the cast
    // below fails and no note entry is added. Outside note editing, an id without an item opens no
    // menu.
    const KSTreeItemPtr item = editingNote ? nullptr : model()->itemById(rowID);
    if (!editingNote && !item)
        return;
    auto *menu = new QMenu(tr("Contextual Menu"), view());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFont(FontMostUsed::helveticaNeueOfSize(14));
    if (const auto row = std::dynamic_pointer_cast<DMDocumentInnerObject>(item)) {
        auto *note = new LNAddNoteMenuItem(row->notes().isEmpty() ? tr("Add Note") : tr("Edit Note"), menu);
        note->setID(rowID);
        connect(note, &QAction::triggered, this, [this, note] { menu_addNotes(note); });
        menu->addAction(note);
    }
    menu->addSeparator();
    addMenuAction(menu, tr("Cut"), &LNEditorOutlineViewController::menu_cutAction);
    addMenuAction(menu, tr("Copy"), &LNEditorOutlineViewController::menu_copyAction);
    addMenuAction(menu, tr("Paste"), &LNEditorOutlineViewController::menu_pasteAction);
    // Relies on Paste being the action added last, so it must stay directly after that line.
    menu->actions().last()->setEnabled(model()->canPaste());
    addMenuAction(menu, tr("Delete"), &LNEditorOutlineViewController::menu_deleteSelected);
    addMenuAction(menu, tr("Extract to new outline"), &LNEditorOutlineViewController::menu_extractToNewOutlineSelected);

    menu->addSeparator();
    QMenu *share = makeShareMenu(tr("Share"), menu);
    menu->addMenu(share);
    connect(share->menuAction(), &QAction::triggered, this, &LNEditorOutlineViewController::menu_sendByEmailItemPressed);

    menu->addSeparator();
    m_fontStyleController = std::make_unique<LNFontStyleViewControllerForMenu>();
    // The current style and colour are set before the delegate, so filling in the controls cannot
    // come back here as a choice made by the user.
    m_fontStyleController->setFontStyle(LNFontStyleMask(editorModel()->fontStyleForSelectedItems()));
    m_fontStyleController->setColorIndex(editorModel()->colorForSelectedItems());
    m_fontStyleController->setDelegate(this);
    QWidgetAction *styles = m_fontStyleController->makeMenuAction(menu);
    styles->setText(tr("MarcColor"));
    connect(styles, &QAction::triggered, this, &LNEditorOutlineViewController::emptyMethod);
    menu->addAction(styles);

    // At most one context menu is kept: the one before is deleted before the new one takes its
    // place.
    delete m_contextMenu.data();
    m_contextMenu = menu;
    // popup returns at once, which is why the menu lives on the heap and deletes itself when it
    // closes.
    menu->popup(event->globalPosition().toPoint());
}

void LNEditorOutlineViewController::menu_addNotes(QAction *sender)
{
    if (const auto *item = qobject_cast<LNAddNoteMenuItem *>(sender))
        editorView()->addNoteByID(item->ID());
}

// An open cell editor is closed before the rows are cut. The focus then goes to the table, so the
// keyboard works on the rows again.
void LNEditorOutlineViewController::menu_cutAction()
{
    breakEditingCell();
    cutSelectedItems();
    makeFirstResponder();
}

void LNEditorOutlineViewController::menu_copyAction()
{
    copySelectedItems();
    makeFirstResponder();
}

void LNEditorOutlineViewController::menu_pasteAction()
{
    paste();
}

void LNEditorOutlineViewController::menu_deleteSelected()
{
    deleteSelected();
    makeFirstResponder();
}

void LNEditorOutlineViewController::menu_extractToNewOutlineSelected()
{
    extractToNewOutlineSelected();
}

// ---- sharing -------------------------------------------------------------------------------------

QMenu *LNEditorOutlineViewController::makeShareMenu(const QString &title, QWidget *parent)
{
    auto *menu = new QMenu(title, parent);
    const QList<std::shared_ptr<KSSharingService>> services =
        m_sharingServicesSource ? m_sharingServicesSource() : QList<std::shared_ptr<KSSharingService>>();
    for (const std::shared_ptr<KSSharingService> &service : services) {
        QAction *item = menu->addAction(service->title());
        // The action carries the shared pointer, which keeps the service alive as long as the
        // action and lets sharingServiceOfAction find it again.
        item->setData(QVariant::fromValue(service));
        connect(item, &QAction::triggered, this, [this, item] { shareMenuItemSelector(item); });
    }
    return menu;
}

// Gives null for a null action and for one whose data holds no service; shareWithService then does
// nothing.
std::shared_ptr<KSSharingService> LNEditorOutlineViewController::sharingServiceOfAction(const QAction *action)
{
    return action ? action->data().value<std::shared_ptr<KSSharingService>>() : nullptr;
}

void LNEditorOutlineViewController::shareMenuItemSelector(QAction *sender)
{
    shareWithService(sharingServiceOfAction(sender));
}

void LNEditorOutlineViewController::shareWithService(const std::shared_ptr<KSSharingService> &service)
{
    // The main menu's share items reach here without the context menu's lock check.
    if (!service || !isControlUnlocked())
        return;
    const auto document = editorModel()->ownerDocument();
    // The subject is set before the service runs. Without a document it is an empty string, and
    // the description of the selected rows is still shared as a single item.
    service->setSubject(document ? document->title() : QString());
    service->performWithItems({model()->selectedElementsDescription()});
}

// ---- LNEditorOutlineViewDataSource ----------------------------------------------------------------

qint64 LNEditorOutlineViewController::editorOutlineViewNumerationStyle()
{
    return editorModel()->numerationStyle();
}

// The size is 0 when no editor data source is set.
qint32 LNEditorOutlineViewController::editorOutlineViewFontSize()
{
    LNEditorOutlineViewControllerDataSource *source = editorDataSource();
    return source ? source->editorOutlineViewControllerFontSize() : 0;
}

bool LNEditorOutlineViewController::editorOutlineViewNeedShowCheckBoxes()
{
    return _shouldShowCheckBoxes();
}

bool LNEditorOutlineViewController::rowHeightFitsText()
{
    LNEditorOutlineViewControllerDataSource *source = editorDataSource();
    return source && source->editorRowHeightFitsText();
}

bool LNEditorOutlineViewController::showsNotesOfSelectedRowOnly()
{
    LNEditorOutlineViewControllerDataSource *source = editorDataSource();
    return source && source->editorShowsNotesOfSelectedRowOnly();
}

qsizetype LNEditorOutlineViewController::searchResultPosition(qsizetype position)
{
    return model()->searchResultRow(position);
}

qsizetype LNEditorOutlineViewController::searchPositionForGlobalIndex(qsizetype row)
{
    return model()->searchResultIndexInGlobalListAtIndex(row);
}

qsizetype LNEditorOutlineViewController::searchResultTotalCount()
{
    return model()->searchResultsCount();
}

// Gives a definite answer for each row: the lock applies to the whole document, so the row number
// does not matter.
std::optional<bool> LNEditorOutlineViewController::outlineViewCanEditingRow(KSOutlineView *, qsizetype)
{
    return isControlUnlocked();
}

// ---- LNEditorOutlineViewDelegate -----------------------------------------------------------------

void LNEditorOutlineViewController::editorViewToggleCheck(LNEditorOutlineView *, const QString &id)
{
    editorModel()->checkUncheckItemWithId(id);
}

// Entry point for selections made in the table. Reports raised while updateSelection writes to the
// table are dropped, or the two would keep calling each other. The toolbar is updated last, when
// the flags already hold the new selection.
void LNEditorOutlineViewController::editorViewSelectRows(LNEditorOutlineView *, const QList<qsizetype> &rows)
{
    if (m_updatingSelection)
        return;
    selectRowsAtIndexs(rows);
    if (LNEditorOutlineViewControllerDelegate *delegate = editorDelegate())
        delegate->editorNeedsToolBarUpdate();
}

// Goes through the overridden addItem, so a request from the view also meets the question about
// hidden unchecked rows.
void LNEditorOutlineViewController::editorOutlineViewAddNewItem(LNEditorOutlineView *)
{
    addItem();
}

void LNEditorOutlineViewController::editorOutlineViewNeedUpdateSelection()
{
    updateSelection();
}

// ---- the outline view's data source --------------------------------------------------------------

QString LNEditorOutlineViewController::outlineViewNumbering(const KSTreeItemPtr &item)
{
    // Replaces the empty string of the base class with the number the model works out for the
    // item.
    return editorModel()->numerationStringForItem(item);
}

