// The tree of folders and documents in the manager pane: the generic outline view with
// LNFileCell rows, 40 pixels high, in LNFileRowView backgrounds with grid lines between them.
//
//   - Rows are moved by dragging inside the tree, between rows or onto a folder (first into it),
//     never while the list is filtered. A drag shows the dragged rows under the pointer and
//     carries the top-most dragged rows' IDs under the reorder type and, as local file URLs,
//     copies of the dragged documents and folders (LNFilesPasteboardStorage), so that another
//     program receives them as files.
//   - A press on a row that is not selected selects it on its release; when the pointer moves
//     far enough first, that row alone is dragged and the selection stays as it was.
//   - Local files dropped between rows are handed to the file importer, in the order in which
//     they were dragged, as a copy (their source stays where it is); a drop onto a row, a drag that carries the program's own
//     LintavoPboardType, and any drag from another outline carrying row IDs but no files are
//     refused. Only drags that this tree's own table started take the reorder path.
//   - It answers the rows' questions, carries out their commands on the items, passes the
//     document commands to its delegate (LNFileManagerOutlineViewDelegate, set through the base's
//     setDelegate), and shows the PIN sheets window-modal over its window.
//
// Items are looked up by ID through the data source; an ID that names no item changes nothing.
// Main thread only.
#pragma once

#include "editing/pasteboard/LNFilesPasteboardStorageDataSource.h"
#include "views/folders/LNFileCellDataSource.h"
#include "views/folders/LNFileCellDelegate.h"
#include "shell/lock/LNPasswordController.h"
#include "views/outline/KSOutlineView.h"

#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>

class DMDocumentInfo;
class LNFileManagerOutlineViewDelegate;
class LNFilesPasteboardStorage;
class LNFileCell;

class LNFileManagerOutlineView : public KSOutlineView,
                                 public LNFileCellDelegate,
                                 public LNFileCellDataSource,
                                 public LNPasswordControllerDelegate,
                                 public LNFilesPasteboardStorageDataSource
{
    Q_OBJECT
public:
    // The cell that shows the row as it is drawn (see the base).
    using KSOutlineView::laidOutCellForRow;

    // Takes one dropped file for the tree position (a document file or an outline file; others
    // are skipped); the source file is never removed.
    using FileImporter = std::function<void(const QString &path, const KSIndexPath &target)>;

    explicit LNFileManagerOutlineView(QWidget *parent = nullptr);
    ~LNFileManagerOutlineView() override;

    // The base's delegate when it is the folder tree's.
    LNFileManagerOutlineViewDelegate *fileManagerDelegate() const;
    // Without an importer the tree takes no files.
    void setFileImporter(FileImporter importer) { m_fileImporter = std::move(importer); }

    bool showModificationDate() const { return m_showModificationDate; }
    QString documentIDForPasswordAction() const { return m_documentIDForPasswordAction; }
    // The open PIN sheet; it deletes itself when it ends.
    LNPasswordController *passwordControl() const { return m_passwordControl; }
    LNFilesPasteboardStorage *filesPasteBoard() const { return m_filesPasteBoard.get(); }

    void setTableViewBackgroundColor(const QColor &color) override;

    // ---- reloading, selection and commands ------------------------------------------------------
    // Takes showModificationDate from the delegate first.
    void reloadData() override;
    // A document was locked or unlocked.
    void updateCellWithItem(const KSTreeItemPtr &item);
    // The platform's Delete command: the delegate deletes the selected rows.
    Q_INVOKABLE void deleteAction();

    // ---- drags ----------------------------------------------------------------------------------
    // The contents of a drag of these rows: the IDs to move under the reorder type (the top-most
    // selected rows, or the one dragged row when it is not selected) and the dragged rows written
    // as files, as local file URLs.
    QMimeData *mimeDataForDragOfItemIDs(const QStringList &draggedIDs);
    // The top-most selected rows' IDs.
    QStringList rootSelectedItemsIDS();
    // The picture under the pointer while rows are dragged: the rows (the first few in view) as
    // they are drawn, held at the point where the last press took the first of them. Null when
    // none is in view.
    QPixmap dragPixmapOfItemIDs(const QStringList &ids, QPoint *hotSpot);

    // ---- title editing --------------------------------------------------------------------------
    void tableCellViewDidStartEditing(KSCellView *cell) override;
    // An empty title gives the item its default title.
    void cellViewDidEndEditing(KSCellView *cell, const QString &newTitle) override;
    bool tableViewCellShouldExpandAll(KSCellView *cell) override;

    // ---- LNFileCellDataSource ----------------------------------------------------------------
    bool fileCellHavePassword(LNFileCell *cell) override;
    qint64 markColorCell(LNFileCell *cell) override;
    bool fileCellISUnlocked(LNFileCell *cell) override;
    bool fileCellISFolder(LNFileCell *cell) override;
    bool fileCellCanSetPassword(LNFileCell *cell) override;
    bool fileCellISDownloading(LNFileCell *cell) override;
    bool fileCellShouldShowModificationDate() override { return m_showModificationDate; }

    // ---- LNFileCellDelegate ------------------------------------------------------------------
    void fileCellMarkColorChanged(LNFileCell *cell, qint64 index) override;
    bool fileCellExpandCollapse(LNFileCell *cell) override;
    void fileCellLock(LNFileCell *cell) override;
    void fileCellShouldChangePassword(LNFileCell *cell) override;
    void fileCellSetPassword(LNFileCell *cell) override;
    void fileCellResetPassword(LNFileCell *cell) override;
    void fileCellMoveToTrash(LNFileCell *cell) override;
    void fileCellShare(LNFileCell *cell, KSSharingService *service) override;
    void fileCellDuplicate(LNFileCell *cell) override;
    void fileCellAddNewItemGroup(LNFileCell *cell, bool group) override;

    // ---- PIN sheets -----------------------------------------------------------------------------
    void showPasswordControl(LNPasswordControlType type, LNFileCell *cell);
    // The sheet of the type for the document, window-modal over the tree's window; a sheet still
    // open is cancelled first. An ID that names no document opens nothing.
    void showPasswordControl(LNPasswordControlType type, const QString &id);
    // A new PIN leaves the document unlocked for this run; "" removes the PIN.
    void passwordEntered(LNPasswordController *controller, const QString &password) override;
    void didEndSheet();

    // ---- LNFilesPasteboardStorageDataSource ------------------------------------------------------
    QStringList topLevelItemIds(LNFilesPasteboardStorage *storage,
                                const std::optional<QStringList> &ids) override;
    KSTreeItemPtr storedElement(LNFilesPasteboardStorage *storage, const QString &id) override;

protected:
    KSCellView *defaultCellClass() const override;
    KSRowViewDesignSupported *defaultRowView() const override;
    void configureCellView(KSCellView *cell) override;
    void configureCellForItem(KSCellView *cell, const KSTreeItemPtr &item) override;
    int tableViewHeightOfRow(qsizetype row) override;
    bool _expandAllInSearchMode() const override { return true; }
    bool _shouldHandleSelectionChange() const override;
    void _showContextMenuForCellAtRowWithEvent(KSCellView *cell, qsizetype row,
                                               const QMouseEvent *event) override;
    Qt::DropAction validateDrop(const QMimeData *data, bool fromOwnTable, const KSOutlineDrop::Target &target) override;
    bool acceptDrop(const QMimeData *data, bool fromOwnTable, const KSOutlineDrop::Target &target) override;
    void startDragOfSelectedRows() override;
    // Presses on rows: the buttons of painted rows, and the deferred selection of a press.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class MenuCell;

    std::shared_ptr<DMDocumentInfo> itemWithID(const QString &id) const;
    std::shared_ptr<DMDocumentInfo> cellItem(KSCellView *cell) const;
    bool isSelectedItemID(const QString &id);
    // Editing cell and documentIDForPasswordAction together.
    void setFileEditingCell(KSCellView *cell);
    // The rows a drag of these rows moves: the top-most selected rows, or a dragged row that is
    // not selected alone.
    QStringList movedIDsOfDrag(const QStringList &draggedIDs);
    void beginDragOfItemIDs(const QStringList &draggedIDs);
    static QStringList droppedFilePaths(const QMimeData *data);
    bool handlePress(QMouseEvent *event);
    // Where the tree's own rows dropped there go: onto a folder means first into it.
    KSOutlineDrop::Target ownRowsTarget(const KSOutlineDrop::Target &target) const;
    bool pressedOnCellButton(const QModelIndex &index, const QPoint &viewportPoint);

    bool m_showModificationDate = false;
    QString m_documentIDForPasswordAction;
    QPointer<LNPasswordController> m_passwordControl;       // Owned by its window once shown.
    std::unique_ptr<LNFilesPasteboardStorage> m_filesPasteBoard;
    MenuCell *m_menuCell = nullptr;                           // Owned (a hidden child); made on first use.
    FileImporter m_fileImporter;
    // A press on a row that was not selected: selected on its release unless a drag starts.
    QString m_pressedID;
    QPoint m_pressPosition;
    QPoint m_lastPressPosition;  // of any press on the rows: where a drag holds its picture
    bool m_swallowsRelease = false;
};
