/*
 * Ties the folder tree to its rows, its window's delegate and its documents. A row's cell holds an
 * ID, and its questions and commands come back here, where the ID is looked up in the data source
 * and answered from, or applied to, the item found. PIN sheets and drags carry IDs as well, so an
 * item that has gone by then is skipped. An event filter on the table's viewport sees mouse events
 * first: it clicks the buttons of painted cells and holds back a press on an unselected row until
 * it turns into a selection or a drag.
 */
#include "LNFileManagerOutlineView.h"

#include "editing/pasteboard/LNFilesPasteboardStorage.h"
#include "editing/pasteboard/Pasteboard.h"
#include "model/document/DMDocument.h"
#include "views/folders/LNFileManagerOutlineViewDelegate.h"
#include "views/folders/LNFileCell.h"
#include "views/folders/LNFileRowView.h"
#include "views/outline/KSOutlineViewDelegate.h"
#include "views/outline/KSOutlineViewItemSource.h"
#include "views/outline/KSOutlineItemModel.h"
#include "views/table/KSTableView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <algorithm>

namespace {

// Equals LNFileCell::defaultHeight(). It serves both as the table's estimate and as the answer for
// a row's height, so the estimate is exact.
constexpr int RowHeight = 40;

}  // namespace

// The cell that a row's context menu belongs to: it keeps the row's ID for as long as the menu
// is open (the painting cell moves from row to row meanwhile), and its "Rename" edits the row
// in place instead of this hidden cell.
class LNFileManagerOutlineView::MenuCell : public LNFileCell
{
public:
    // The tree is the Qt parent and deletes this cell with itself, so the plain pointer back to it
    // stays valid.
    explicit MenuCell(LNFileManagerOutlineView *tree)
        : LNFileCell(tree)
        , m_tree(tree)
    {
        // A child widget would otherwise appear together with its parent, on top of the rows.
        hide();
    }

    void startEditingTitle() override
    {
        // The row is looked up by ID when "Rename" is chosen, not when the menu opens, because
        // rows can move in between. If the item has gone, nothing is edited.
        const qsizetype row = m_tree->dataSource() ? m_tree->dataSource()->outlineViewRowOfItem(ID()) : KSNotFound;
        if (isFound(row))
            m_tree->startCellEditing(KSIndexPath{row}, true);
    }

private:
    LNFileManagerOutlineView *m_tree;  // Not owned: the parent.
};

LNFileManagerOutlineView::LNFileManagerOutlineView(QWidget *parent)
    : KSOutlineView(parent)
    , m_filesPasteBoard(std::make_unique<LNFilesPasteboardStorage>())
{
    scrollBug_addObserver();
    tableView()->setGridStyleMask(KSTableView::SolidHorizontalGridLineMask);
    tableView()->setEstimatedRowHeight(RowHeight);
    // The rows are as wide as the pane, however narrow: a title cuts itself short and a date
    // takes a shorter form, and nothing hides behind a horizontal scroll bar.
    tableView()->setMinimumRowWidth(0);
    // The store asks back through topLevelItemIds and storedElement, so it needs this object
    // before the first drag.
    m_filesPasteBoard->setDataSource(this);
    // The table's mouse events arrive at its viewport, not at the table widget itself, so the
    // filter has to sit there.
    tableView()->viewport()->installEventFilter(this);
}

LNFileManagerOutlineView::~LNFileManagerOutlineView()
{
    // The filter and the store are detached while this object's members still exist. Events or
    // questions that come during the rest of the destruction then find no half-destroyed tree.
    tableView()->viewport()->removeEventFilter(this);
    m_filesPasteBoard->setDataSource(nullptr);
    // A sheet still open outlives the tree (its window owns it): it must not call back.
    if (m_passwordControl) {
        m_passwordControl->setDelegate(nullptr);
        m_passwordControl->disconnect(this);
    }
}

LNFileManagerOutlineViewDelegate *LNFileManagerOutlineView::fileManagerDelegate() const
{
    // Null when there is no delegate or when it is of another kind, so callers test the result
    // before using it.
    return dynamic_cast<LNFileManagerOutlineViewDelegate *>(delegate());
}

std::shared_ptr<DMDocumentInfo> LNFileManagerOutlineView::itemWithID(const QString &id) const
{
    if (id.isEmpty() || !dataSource())
        return nullptr;
    // The cast also gives null for an item that is not a DMDocumentInfo. Callers treat that just
    // like an ID that was not found.
    return std::dynamic_pointer_cast<DMDocumentInfo>(dataSource()->outlineViewItemById(id));
}

std::shared_ptr<DMDocumentInfo> LNFileManagerOutlineView::cellItem(KSCellView *cell) const
{
    // Looked up afresh at each call, because one cell paints many rows in turn and its ID changes
    // with them.
    return cell ? itemWithID(cell->ID()) : nullptr;
}

bool LNFileManagerOutlineView::isSelectedItemID(const QString &id)
{
    // Selection is kept by model index, so the ID is turned into a row and the row into an index.
    // An ID without a row counts as not selected.
    const qsizetype row = dataSource() ? dataSource()->outlineViewRowOfItem(id) : KSNotFound;
    const QModelIndex index = isFound(row) ? indexOfRow(row) : QModelIndex();
    return index.isValid() && tableView()->selectionModel()->isSelected(index);
}

// ---- cells and appearance ------------------------------------------------------------------------

KSCellView *LNFileManagerOutlineView::defaultCellClass() const
{
    return new LNFileCell;
}

KSRowViewDesignSupported *LNFileManagerOutlineView::defaultRowView() const
{
    return new LNFileRowView;
}

void LNFileManagerOutlineView::configureCellView(KSCellView *cell)
{
    KSOutlineView::configureCellView(cell);
    // These setters also set the base's delegate and data source. A cell of another class keeps
    // what the base gave it.
    if (auto *fileCell = qobject_cast<LNFileCell *>(cell)) {
        fileCell->setFileCellDelegate(this);
        fileCell->setFileCellDataSource(this);
    }
}

void LNFileManagerOutlineView::configureCellForItem(KSCellView *cell, const KSTreeItemPtr &item)
{
    // One cell paints every row: each takes its own row's selection colours.
    if (auto *fileCell = qobject_cast<LNFileCell *>(cell))
        fileCell->setBackgroundStyle(item && isSelectedItemID(item->ID()));
}

int LNFileManagerOutlineView::tableViewHeightOfRow(qsizetype)
{
    return RowHeight;
}

void LNFileManagerOutlineView::setTableViewBackgroundColor(const QColor &color)
{
    KSOutlineView::setTableViewBackgroundColor(color);
    setBackColor(color);
}

// ---- reloading, selection and commands -----------------------------------------------------------

void LNFileManagerOutlineView::reloadData()
{
    LNFileManagerOutlineViewDelegate *delegate = fileManagerDelegate();
    // Read before the base reloads, so that rows laid out by the reload already follow the current
    // setting. Without a delegate, dates are off.
    m_showModificationDate = delegate && delegate->showsModificationDate();
    KSOutlineView::reloadData();
}

void LNFileManagerOutlineView::updateCellWithItem(const KSTreeItemPtr &)
{
    // The item is not looked at: the whole table is reloaded, with the same pair of calls, in the
    // same order, as after a PIN change.
    prepareForReloadData();
    reloadData();
}

bool LNFileManagerOutlineView::_shouldHandleSelectionChange() const
{
    // Extending the selection opens nothing.
    return countOfSelectedRows() < 2;
}

void LNFileManagerOutlineView::_showContextMenuForCellAtRowWithEvent(KSCellView *, qsizetype row,
                                                                    const QMouseEvent *event)
{
    const KSTreeItemPtr item = dataSource() ? dataSource()->outlineViewItemAtIndex(row) : nullptr;
    if (!item)
        return;
    // A row outside the selection becomes the selection, and the selection change reports it
    // before the menu opens; a row inside it keeps the selection, which the menu's Move to
    // Trash then deletes.
    if (!isSelectedItemID(item->ID()))
        selectRowAtIndexPath(KSIndexPath{row});
    // Made at the first context menu and then reused. Its delegate and data source stay the same
    // from row to row, so they are set once; the selection colours, active state and item are set
    // for each menu.
    if (!m_menuCell) {
        m_menuCell = new MenuCell(this);
        configureCellView(m_menuCell);
    }
    // Comes after the selection step above, so the cell sees the row as selected.
    configureCellForItem(m_menuCell, item);
    m_menuCell->setIsActive(isActive());
    m_menuCell->configureViewWithItem(dynamic_cast<const KSTreeItemWithTitle *>(item.get()));
    m_menuCell->showContextMenuWithEvent(event->globalPosition().toPoint());
}

void LNFileManagerOutlineView::deleteAction()
{
    // Works on the selection and knows nothing of a clicked row, so whoever calls it must have the
    // right rows selected already.
    if (LNFileManagerOutlineViewDelegate *delegate = fileManagerDelegate())
        delegate->deleteSelectedDocuments();
}

// ---- title editing -------------------------------------------------------------------------------

void LNFileManagerOutlineView::setFileEditingCell(KSCellView *cell)
{
    // The editing cell and the document ID change together. Passing nullptr clears both: the cast
    // then gives null and cell->ID() is not reached.
    setEditingCell(cell);
    m_documentIDForPasswordAction = qobject_cast<LNFileCell *>(cell) ? cell->ID() : QString();
}

void LNFileManagerOutlineView::tableCellViewDidStartEditing(KSCellView *cell)
{
    KSOutlineView::tableCellViewDidStartEditing(cell);
    setFileEditingCell(cell);
}

void LNFileManagerOutlineView::cellViewDidEndEditing(KSCellView *cell, const QString &newTitle)
{
    // Fetched before the base ends the edit, and the shared pointer keeps the item alive through
    // it. For example, a typed title of three spaces becomes the item's default title; without an
    // item the text goes to the base unchanged.
    const std::shared_ptr<DMDocumentInfo> item = cellItem(cell);
    // Titles lose their outer spaces when set: one of spaces only is empty too.
    const QString title = newTitle.trimmed().isEmpty() && item ? item->defaultTitle() : newTitle;
    KSOutlineView::cellViewDidEndEditing(cell, title);
    if (item)
        item->setTitle(title);
    // Last, because it forgets the cell that the calls above still use.
    setFileEditingCell(nullptr);
}

bool LNFileManagerOutlineView::tableViewCellShouldExpandAll(KSCellView *cell)
{
    return KSOutlineView::tableViewCellShouldExpandAll(cell);
}

// ---- the rows' questions -------------------------------------------------------------------------

bool LNFileManagerOutlineView::fileCellHavePassword(LNFileCell *cell)
{
    const auto item = cellItem(cell);
    return item && item->isSecure();
}

qint64 LNFileManagerOutlineView::markColorCell(LNFileCell *cell)
{
    const auto item = cellItem(cell);
    // The item counts colours from 1 with 0 for none, the colour control from 0 with -1 for none.
    // So 3 becomes 2, and 0 becomes -1, the same answer as for a missing item.
    return item ? item->markColor() - 1 : -1;
}

bool LNFileManagerOutlineView::fileCellISUnlocked(LNFileCell *cell)
{
    const auto item = cellItem(cell);
    return item && item->isUnLocked();
}

bool LNFileManagerOutlineView::fileCellISFolder(LNFileCell *cell)
{
    const auto item = cellItem(cell);
    return item && item->isGroup();
}

bool LNFileManagerOutlineView::fileCellCanSetPassword(LNFileCell *cell)
{
    const auto item = cellItem(cell);
    // Unlike the other questions, this one answers true for a missing item. The command that would
    // follow finds no document and opens no sheet.
    return !item || !item->isGroup();
}

bool LNFileManagerOutlineView::fileCellISDownloading(LNFileCell *cell)
{
    const auto item = cellItem(cell);
    return item && item->isDownloading();
}

// ---- the rows' commands --------------------------------------------------------------------------

void LNFileManagerOutlineView::fileCellMarkColorChanged(LNFileCell *cell, qint64 index)
{
    // Stored without a shift: the delegate call already counts 1 to 7 with 0 for none, whereas
    // markColorCell answers one lower.
    if (const auto item = cellItem(cell))
        item->setMarkColor(index);
}

bool LNFileManagerOutlineView::fileCellExpandCollapse(LNFileCell *cell)
{
    const auto item = cellItem(cell);
    if (!item || !item->isGroup())
        return false;
    if (shouldExpandAll())
        return true;  // every folder shows open during a search
    const QString id = item->ID();
    if (isItemExpandedInTable(id))
        collapseItemWithID(id);
    else
        expandItemWithID(id);
    // Asked again rather than assumed, so the icon follows what the table really did.
    return isItemExpandedInTable(id);
}

void LNFileManagerOutlineView::fileCellLock(LNFileCell *cell)
{
    // Only the unlocked state is dropped; the PIN itself is left as it is.
    if (const auto item = cellItem(cell))
        item->setIsUnLocked(false);
}

void LNFileManagerOutlineView::fileCellShouldChangePassword(LNFileCell *cell)
{
    showPasswordControl(LNPasswordControlTypeChange, cell);
}

void LNFileManagerOutlineView::fileCellSetPassword(LNFileCell *cell)
{
    showPasswordControl(LNPasswordControlTypeSet, cell);
}

void LNFileManagerOutlineView::fileCellResetPassword(LNFileCell *cell)
{
    showPasswordControl(LNPasswordControlTypeReset, cell);
}

void LNFileManagerOutlineView::fileCellMoveToTrash(LNFileCell *)
{
    // The cell can be ignored because opening the context menu has already made its row part of
    // the selection. With three rows selected, the command covers all three.
    deleteAction();
}

void LNFileManagerOutlineView::fileCellShare(LNFileCell *cell, KSSharingService *service)
{
    LNFileManagerOutlineViewDelegate *delegate = fileManagerDelegate();
    // The cast lets only a DMDocument through, so the command does nothing on any other item. The
    // service is passed on within this call, as it is valid no longer than that.
    const auto document = std::dynamic_pointer_cast<DMDocument>(cellItem(cell));
    if (delegate && document)
        delegate->shareDocument(this, document->ID(), service);
}

void LNFileManagerOutlineView::fileCellDuplicate(LNFileCell *cell)
{
    if (LNFileManagerOutlineViewDelegate *delegate = fileManagerDelegate())
        delegate->duplicateDocument(cell->ID());
}

void LNFileManagerOutlineView::fileCellAddNewItemGroup(LNFileCell *, bool group)
{
    if (LNFileManagerOutlineViewDelegate *delegate = fileManagerDelegate())
        delegate->fileManagerOutlineViewAddNewItemGroup(group);
}

// ---- PIN sheets ----------------------------------------------------------------------------------

void LNFileManagerOutlineView::showPasswordControl(LNPasswordControlType type, LNFileCell *cell)
{
    // Keeps the cell as the editing cell while the sheet is open; didEndSheet releases it.
    setFileEditingCell(cell);
    showPasswordControl(type, cell->ID());
}

void LNFileManagerOutlineView::showPasswordControl(LNPasswordControlType type,
                                                   const QString &id)
{
    const std::shared_ptr<DMDocumentInfo> document = itemWithID(id);
    if (!document || document->isGroup())
        return;
    // One sheet at a time: an earlier one must not set its PIN on the new document.
    if (m_passwordControl) {
        // Both links are cut before the cancel, so the old sheet's ending reaches neither
        // passwordEntered nor didEndSheet and cannot clear the state of the new one.
        m_passwordControl->setDelegate(nullptr);
        m_passwordControl->disconnect(this);
        m_passwordControl->cancelAction();
    }
    // Set after the old sheet is gone. The ID is kept, not the item, and passwordEntered looks the
    // document up again.
    m_documentIDForPasswordAction = id;
    m_passwordControl = LNPasswordController::passwordControlWithType(type, this, document->password());
    m_passwordControl->setDelegate(this);
    // Fires when the sheet is accepted and when it is cancelled, and clears the document ID. A PIN
    // must therefore be reported before the dialog finishes, or passwordEntered finds no document.
    connect(m_passwordControl.data(), &QDialog::finished, this, &LNFileManagerOutlineView::didEndSheet);
    m_passwordControl->beginSheetForWindow(window());
}

void LNFileManagerOutlineView::passwordEntered(LNPasswordController *controller,
                                               const QString &password)
{
    // A sheet that has since been replaced must not write to the document of the current one.
    if (controller != m_passwordControl)
        return;
    const std::shared_ptr<DMDocumentInfo> document = itemWithID(m_documentIDForPasswordAction);
    if (!document)
        return;
    // The PIN may be empty; the unlocked state is then left as it was.
    document->setPassword(password);
    // Whoever just chose the PIN is not locked out by it.
    if (!password.isEmpty())
        document->setIsUnLocked(true);
    // The rows take their lock state when they are configured, so they are reloaded to show the
    // change.
    prepareForReloadData();
    reloadData();
}

void LNFileManagerOutlineView::didEndSheet()
{
    setFileEditingCell(nullptr);
}

// ---- the dragged-files store ---------------------------------------------------------------------

QStringList LNFileManagerOutlineView::topLevelItemIds(
    LNFilesPasteboardStorage *, const std::optional<QStringList> &ids)
{
    // No list means the current selection; a list that is given, even an empty one, is reduced to
    // its root items by the data source.
    if (!ids)
        return rootSelectedItemsIDS();
    return dataSource() ? dataSource()->outlineViewRootItemIDs(this, *ids) : QStringList();
}

KSTreeItemPtr LNFileManagerOutlineView::storedElement(LNFilesPasteboardStorage *, const QString &id)
{
    return itemWithID(id);
}

QStringList LNFileManagerOutlineView::rootSelectedItemsIDS()
{
    QStringList ids;
    if (dataSource()) {
        for (const KSTreeItemPtr &item : dataSource()->outlineView_RootSelectedItems(this)) {
            if (item)
                ids << item->ID();
        }
    }
    return ids;
}

// ---- drags ---------------------------------------------------------------------------------------

QStringList LNFileManagerOutlineView::movedIDsOfDrag(const QStringList &draggedIDs)
{
    // A row dragged without being selected moves alone.
    if (draggedIDs.size() == 1 && !isSelectedItemID(draggedIDs.first()))
        return draggedIDs;
    // The dragged row belongs to the selection, so the selection moves as a whole. With B and C
    // selected, dragging B moves both, while dragging the unselected A moves A and leaves them.
    return rootSelectedItemsIDS();
}

QMimeData *LNFileManagerOutlineView::mimeDataForDragOfItemIDs(const QStringList &draggedIDs)
{
    // One drag carries two forms of data: row IDs for a move inside the program and file URLs for
    // other programs.
    QMimeData *data = mimeDataForDraggedItemIDs(movedIDsOfDrag(draggedIDs));
    m_filesPasteBoard->setFilesIDS(draggedIDs);
    QList<QUrl> urls;
    for (const QString &path : m_filesPasteBoard->filePathsArray())
        urls << QUrl::fromLocalFile(path);
    // Left out when there are no files, so that a receiver asking for URLs is told there are none.
    if (!urls.isEmpty())
        data->setUrls(urls);
    return data;
}

void LNFileManagerOutlineView::startDragOfSelectedRows()
{
    // Rows inside another selected row travel with it.
    beginDragOfItemIDs(rootSelectedItemsIDS());
}

QPixmap LNFileManagerOutlineView::dragPixmapOfItemIDs(const QStringList &ids, QPoint *hotSpot)
{
    constexpr int MostRowsShown = 5;
    QWidget *viewport = tableView()->viewport();
    QList<QRect> rects;
    for (const QString &id : ids) {
        const qsizetype row = dataSource() ? dataSource()->outlineViewRowOfItem(id) : KSNotFound;
        // Cut to the visible part of the viewport. A row scrolled out of sight gives an empty
        // rectangle, is skipped, and does not count towards the five.
        const QRect rect = isFound(row) ? tableView()->visualRect(indexOfRow(row)) & viewport->rect() : QRect();
        if (!rect.isEmpty())
            rects << rect;
        if (rects.size() == MostRowsShown)
            break;
    }
    // The hot spot stays unset here, so the caller uses it only when the picture is not null.
    if (rects.isEmpty())
        return {};
    const qreal ratio = viewport->devicePixelRatioF();
    const int width = viewport->width();
    int height = 0;
    for (const QRect &rect : std::as_const(rects))
        height += rect.height();
    // Sized in device pixels but painted in logical ones. Two rows of 40 in a pane 300 wide, at a
    // ratio of 2, make a pixmap of 600 x 160 that is drawn on as 300 x 80.
    QPixmap pixmap(QSize(width, height) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setOpacity(0.8);
    int top = 0;
    for (const QRect &rect : std::as_const(rects)) {
        // The rows are stacked without gaps, even when other rows lie between them in the tree.
        painter.drawPixmap(0, top, viewport->grab(QRect(0, rect.top(), width, rect.height())));
        top += rect.height();
    }
    painter.setOpacity(1);
    painter.setPen(palette().color(QPalette::Highlight));
    // One less each way, because drawRect with a one-pixel pen puts its right and bottom lines at
    // x + width and y + height.
    painter.drawRect(QRect(0, 0, width - 1, height - 1));
    painter.end();
    // Held where the press took the first row.
    const QPoint pointer = m_lastPressPosition - QPoint(0, rects.first().top());
    *hotSpot = QPoint(std::clamp(pointer.x(), 0, width - 1), std::clamp(pointer.y(), 0, height - 1));
    // A press at y 95 on a first row whose top is at 80 gives a hot spot at y 15. The clamp keeps
    // it inside the picture when the pressed row is not among those drawn.
    return pixmap;
}

void LNFileManagerOutlineView::beginDragOfItemIDs(const QStringList &draggedIDs)
{
    if (draggedIDs.isEmpty())
        return;
    // Made with new and not deleted here, because Qt disposes of a QDrag itself after exec.
    auto *drag = new QDrag(tableView());
    QPoint hotSpot;
    const QPixmap pixmap = dragPixmapOfItemIDs(movedIDsOfDrag(draggedIDs), &hotSpot);
    drag->setMimeData(mimeDataForDragOfItemIDs(draggedIDs));
    if (!pixmap.isNull()) {
        drag->setPixmap(pixmap);
        drag->setHotSpot(hotSpot);
    }
    // Inside the program the rows move; another program may only copy the files.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    // exec returns only when the drag is over, dropped or cancelled, so the store keeps its list
    // for as long as a receiver may ask for it.
    m_filesPasteBoard->clearRootItemsList();
}

QStringList LNFileManagerOutlineView::droppedFilePaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        // Web addresses and other URLs that name no local file are passed over.
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

KSOutlineDrop::Target LNFileManagerOutlineView::ownRowsTarget(const KSOutlineDrop::Target &target) const
{
    // A target between rows, or one without a parent row, already names a place and is kept.
    if (target.childIndex >= 0 || target.parentID.isNull() || !dataSource())
        return target;
    // Onto a folder: into it, first, where a new document in it goes.
    const KSTreeItemPtr item = dataSource()->outlineViewItemById(target.parentID);
    // A drop on folder F, {F, -1}, becomes {F, 0}. A drop on a document stays as it was, and the
    // base decides about it.
    return item && item->isGroup() ? KSOutlineDrop::Target{target.parentID, 0} : target;
}

Qt::DropAction LNFileManagerOutlineView::validateDrop(const QMimeData *data, bool fromOwnTable,
                                                      const KSOutlineDrop::Target &target)
{
    if (!filteredString().isEmpty())
        return Qt::IgnoreAction;
    // The generic answer ends title editing, and asks the data source about the own rows.
    const Qt::DropAction generic =
        KSOutlineView::validateDrop(data, fromOwnTable, fromOwnTable ? ownRowsTarget(target) : target);
    // For own rows the base's answer is final, even a refusal. For foreign data a refusal only
    // means that the file import below is tried.
    if (fromOwnTable || generic != Qt::IgnoreAction)
        return generic;
    // Refused even when the data also holds file URLs; otherwise rows of the program's own would
    // go on to the import as plain files.
    if (data->hasFormat(Pasteboard::lintavoPboardType()))
        return Qt::IgnoreAction;
    // A copy: the program that the files come from must not remove them after the drop.
    if (m_fileImporter && target.childIndex >= 0 && !droppedFilePaths(data).isEmpty())
        return Qt::CopyAction;
    return Qt::IgnoreAction;
}

bool LNFileManagerOutlineView::acceptDrop(const QMimeData *data, bool fromOwnTable, const KSOutlineDrop::Target &target)
{
    clearSelection();
    // Row IDs of another outline never move rows here: they went through no check of ours.
    if (fromOwnTable)
        return KSOutlineView::acceptDrop(data, fromOwnTable, ownRowsTarget(target));
    if (!m_fileImporter)
        return false;
    // At the top level the path is the child index alone, such as {2}.
    KSIndexPath path{target.childIndex};
    if (!target.parentID.isNull()) {
        const KSTreeItemPtr parent = dataSource() ? dataSource()->outlineViewItemById(target.parentID) : nullptr;
        // The parent is looked up again at the drop and may have gone since the target was
        // checked.
        if (!parent)
            return false;
        // The child index is added to the parent's path: a parent at {1, 0} and child index 2 give
        // {1, 0, 2}.
        path = parent->indexPathWithoutHiddenItems().indexPathByAddingIndex(target.childIndex);
    }
    // Each file goes to the same place: the last first, so they end up in the dragged order.
    const QStringList paths = droppedFilePaths(data);
    // With files a and b dropped at place 3, b goes to 3 first, then a goes to 3 and pushes b to
    // 4.
    for (auto it = paths.crbegin(); it != paths.crend(); ++it)
        m_fileImporter(*it, path);
    return true;
}

// ---- presses -------------------------------------------------------------------------------------

bool LNFileManagerOutlineView::pressedOnCellButton(const QModelIndex &index, const QPoint &viewportPoint)
{
    // The painting cell is laid out for the pressed row, because it may have painted a different
    // one last and its buttons would be in that row's places.
    auto *cell = qobject_cast<LNFileCell *>(laidOutCellForRow(rowOfIndex(index)));
    // A live cell's buttons take their own clicks.
    if (!cell || cell->isVisible())
        return false;
    // From viewport to row to the cell's main view, which the button geometry refers to. A press
    // at (30, 95), with the row at (0, 80) and the view at (10, 0), becomes (20, 15).
    const QPoint point = viewportPoint - tableView()->visualRect(index).topLeft() - cell->mainView()->pos();
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(cell->folderButton()),
                                    static_cast<QAbstractButton *>(cell->lockButton())}) {
        // isHidden, not isVisible: inside a cell that is not on screen no button counts as
        // visible, while isHidden still tells whether the button itself was hidden.
        if (!button->isHidden() && button->geometry().contains(point)) {
            button->click();
            return true;
        }
    }
    return false;
}

bool LNFileManagerOutlineView::handlePress(QMouseEvent *event)
{
    // Every new press drops what an earlier one left pending, so an old ID cannot be selected by a
    // later release.
    m_pressedID.clear();
    const QPoint point = event->position().toPoint();
    // Kept for presses passed on to the table too, since a drag of selected rows takes its hot
    // spot from it.
    m_lastPressPosition = point;
    const QModelIndex index = tableView()->indexAt(point);
    if (!index.isValid() || event->button() != Qt::LeftButton)
        return false;
    // Double clicks come through here as well, so a quick second click on a folder icon toggles
    // the folder again.
    if (pressedOnCellButton(index, point))
        return true;
    const QString id = KSOutlineItemModel::idForIndex(index);
    // Modified presses, double clicks and presses on selected rows go on to the table, which
    // handles extending the selection and dragging it. A press taken here never reaches the table,
    // so the focus has to be set by hand.
    if (event->type() != QEvent::MouseButtonPress || event->modifiers() != Qt::NoModifier || isSelectedItemID(id))
        return false;
    // Not selected yet: the release selects it, a drag takes it alone (see the move).
    tableView()->setFocus(Qt::MouseFocusReason);
    m_pressedID = id;
    m_pressPosition = point;
    return true;
}

bool LNFileManagerOutlineView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != tableView()->viewport())
        return KSOutlineView::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // When the press is kept from the table, its release must be kept too, or the table would
        // get a release without a press.
        m_swallowsRelease = handlePress(static_cast<QMouseEvent *>(event));
        return m_swallowsRelease;
    case QEvent::MouseMove: {
        if (m_pressedID.isEmpty())
            return false;
        const auto *move = static_cast<QMouseEvent *>(event);
        // With a start distance of 10, a move from (20, 20) to (24, 25) counts 9 and is held back,
        // so a small shake still ends as a click.
        if ((move->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
            return true;
        // The release that ends the drag is the press's too: it selects nothing.
        const QString id = std::exchange(m_pressedID, {});
        // Runs until the drop while events are still handled. The ID was cleared first, so a move
        // that arrives meanwhile cannot start a second drag.
        beginDragOfItemIDs({id});
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const QString id = std::exchange(m_pressedID, {});
        if (!id.isEmpty()) {
            // Looked up by ID at the release, because the rows may have changed since the press.
            const qsizetype row = dataSource() ? dataSource()->outlineViewRowOfItem(id) : KSNotFound;
            if (isFound(row))
                selectRowAtIndexPath(KSIndexPath{row});
        }
        // Also true after a press that clicked a cell's button. Resetting the flag lets a later
        // release that belongs to no swallowed press reach the table.
        return std::exchange(m_swallowsRelease, false);
    }
    default:
        return false;
    }
}
