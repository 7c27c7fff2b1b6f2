// The outline model of the document open in the editor: its tree is the root row of one DMDocument
// and its rows are DMDocumentInnerObject items. On top of the base model it hides checked or
// unchecked rows on its delegate's word, numbers the rows in the document's style (cached per
// reload), searches notes too without hiding rows, registers every undo step on the document's own
// undo manager, and listens to the document it shows: the document tells it of the changes of its
// rows and settings, the documents list (followDocumentsList) of loads and sync passes. The row
// commands (check, style, colour, extract, the editor's additions to adding and pasting) are in
// LNFileEditorOutlineViewModelCommands.cpp.
//
// With no document shown it shows the base's own empty root, and has no owner document and no
// undo manager. Main thread only.
#pragma once

#include "editing/outline/KSOutlineViewModel.h"

#include "model/tree/KSKVOUndoHelperObject.h"

#include <QHash>

class DMDocument;
class DMDocumentInnerObject;
class LNFileEditorOutlineViewModelDelegate;
class LNFileManagerViewModel;

class LNFileEditorOutlineViewModel : public KSOutlineViewModel
{
    Q_OBJECT
public:
    explicit LNFileEditorOutlineViewModel(QObject *parent = nullptr);
    ~LNFileEditorOutlineViewModel() override;

    // The base's delegate when it is an editor delegate (set it with setDelegate).
    LNFileEditorOutlineViewModelDelegate *delegate() const;

    // ---- the shown document ---------------------------------------------------------------------
    // Tells the delegate to cancel its selection when the tree is another object than the shown
    // one, then shows it, and listens to its document from now on. None empties the editor.
    void setTreeItem(const KSTreeItemPtr &root) override;
    // The document whose root row is shown; none when no document is.
    std::shared_ptr<DMDocument> ownerDocument() const;
    // The document's numbering style; 0 without a document.
    qint64 numerationStyle() const;
    // The document's undo manager: every change of its rows and settings is undone there.
    KSUndoManager *undoManager() const override;

    const KSTreeItemClassInfo &itemClass() const override;
    const KSTreeItemClassInfo &folderClass() const override;
    // A group row with an empty title, in the document's default colour and style.
    KSTreeItemPtr defaultItem() const override;
    KSTreeItemPtr defaultFolder() const override { return defaultItem(); }

    // ---- display filter and numbering -----------------------------------------------------------
    bool hideChecked() const;
    bool hideUnchecked() const;
    // Whether the filter lets the row be shown (export and printing leave out what it hides).
    bool shouldDisplayItem(const KSTreeItem &item) const { return _shouldDisplayItem(item); }
    // The row's numbering text in the document's style, computed and cached on first request
    // until the rows change (while a filter hides rows: cached for every visible row at each
    // recomputation). "" for none.
    QString numerationStringForItem(const KSTreeItemPtr &item) const;

    // ---- selection flags (the controller keeps them in step with the view's selection) ---------
    // Only this model sets the flags, and it keeps the rows it set them on: each of these costs
    // the rows selected, not the outline.
    // The visible rows whose flag is set, ascending.
    QList<qsizetype> visibleSelectedItemIndexes() const;
    // Every row below the root, visible or not.
    void deselectAllItems();
    // Every row below the given one.
    void deselectITem(const KSTreeItemPtr &item);
    // Nothing for a position that is not a visible row.
    void selectVisibleItemAtIndex(qsizetype position);
    void selectItem(const KSTreeItemPtr &item);
    static QList<qsizetype> sortIndexes(const QList<qsizetype> &indexes);

    // ---- text of rows ---------------------------------------------------------------------------
    QString selectedElementsDescription() const override;
    QString allElementsDescription() const override;
    // The plain text of copied rows, numbered in the document's style as the screen numbers the
    // rows they were copied from, with check marks when the document shows check boxes.
    QString descriptionForItemsArray(const QList<CopiedItem> &items) const;

    // ---- row commands (LNFileEditorOutlineViewModelCommands.cpp) --------------------------------
    // Toggles one visible row: checked becomes unchecked, anything else checked. Not a batch.
    void checkUncheckItemWithId(const QString &id);
    // The top-most selected rows: all unchecked when all are checked, else all checked. The
    // delegate hears one report with no row ("completionState", 0 -> 0) at the end.
    void checkUncheckSelectedItems();
    bool canCheckSelected() const;
    void checkAll();
    void uncheckAll();
    bool canCheckAll() const;
    bool canUncheckAll() const;

    // Style bits and colours act on the selected rows, else on the current row, else on the
    // document's defaults for new rows. LNFontStyleClear (16) clears a row's bits and its direct
    // children's.
    quint64 fontStyleForSelectedItems() const;
    void enableFontStyleForSelectedItems(quint64 bits);
    void disableFontStyleForSelectedItems(quint64 bits);
    void clearFontStyle();
    bool canClearStyle() const;
    qint64 colorForSelectedItems() const;
    void setSelectionFontColor(qint64 color);

    bool canExtractToNewOutlineSelected() const;
    // Deletes the selected rows and hands copies of their whole subtrees, with new IDs, to the
    // delegate for a new outline.
    void extractToNewOutlineSelected();

    // The base's add, then the style of the new row from its parent; addItem also moves the
    // document's modification time.
    KSTreeItemPtr addItem() override;
    using KSOutlineViewModel::addItemWithOption;
    KSTreeItemPtr addItemWithOption(KSAddItemOption option) override;
    // A new row takes its parent's style and colour when all its siblings share them.
    void configureFontForNewItem(const KSTreeItemPtr &item);
    void removeSelected() override;

    // The previous major version's rows first, then the base's paste.
    void pasteToItem(const KSTreeItemPtr &target,
                     bool needDeleteCurrentIfItIsEmpty) override;
    // Rows under LN1OutlineItemsPboardType with new IDs; none when there are none, or when the
    // text is damaged, beyond the parser's limits or not of that form (no partial tree).
    KSTreeItemList itemsForPasteFromLN1() const;
    // While unchecked rows are hidden, the delegate is asked first.
    void pasteStringNeedDeleteCurrentIfItIsEmpty(const QString &text, bool needDeleteCurrentIfItIsEmpty) override;

    // ---- undo of document settings --------------------------------------------------------------
    // Writes the old value back; the document reports the change, which registers the redo.
    void undoWithHelperObject(const KSKVOUndoHelperObject &helper);

    // ---- news of the documents list about documents -------------------------------------------
    // Hears the list's news from now on: loads (a load of the shown document reloads it, one that
    // took it out empties the editor) and the ends of sync passes.
    void followDocumentsList(const LNFileManagerViewModel &list);
    void modelUpdateFinished();
    void modelUpdateFailed();
    void modelWillUpdateForItemsWithIDs(const QStringList &ids);
    void modelDidUpdateForItemsWithIDs(const QStringList &ids);
    void outlinesArrayDidUpdate(const QStringList &ids);
    // Registers the undo of a document setting when item is the shown document.
    void documentPropertyDidChange(const KSTreeItemPtr &item, const QString &key,
                                   const QVariant &oldValue,
                                   const QVariant &newValue);

    // ---- the tree's reports: the shown document's, or the base's own empty root's ---------------
    // Of the document's own reports only its settings' changes are news here (for their undo);
    // its rows' reports get the outline model's handling.
    void treeEvent(const KSTreeEvent &event) override;
    // With checked or unchecked rows hidden, a check change outside a batch reloads the rows, so
    // that a row shows up or goes away at once.
    void treeItemPropertyWillChange(const KSTreeItemPtr &item, const QString &key,
                                    const QVariant &oldValue) override;
    void treeItemPropertyDidChange(const KSTreeItemPtr &item, const QString &key,
                                   const QVariant &oldValue, const QVariant &newValue) override;

    // Stored values of rows by ID, taken before a command whose changes cascade where no per-row
    // report is registered (check states set inside loading brackets, style bits cleared on
    // children), so that its undo writes back exactly what was stored.
    struct RowsSnapshot;

protected:
    bool _shouldAddItemIntoTheGroup() const override { return false; }
    bool _needHideItemsInSearch() const override { return false; }
    bool _shouldUpdateAnimated() const override;
    bool _registersSelectionUndoForKey(const QString &key) const override;
    bool _shouldDisplayItem(const KSTreeItem &item) const override;
    bool _displaysEveryItem() const override { return !isFiltering(); }
    bool _isItemSearchResult(const KSTreeItem &item) const override;
    void _searchTexts(const KSTreeItem &item, QStringList &texts) const override;
    void _calculateTasksArray() override;
    bool _canUpdateRowsInPlace() const override;
    void _rowsDidChangeInPlace() override;
    void _tryToPasteItemsArray(const KSTreeItemList &items, const std::function<void(bool)> &block) override;
    void _configurePastedLineItem(const KSTreeItemPtr &newItem, const KSTreeItemPtr &parent) override;
    const KSTreeItemClassInfo &_placeholderClass() const override;
    bool _canDescendIntoItemAtPath(const KSTreeItem &item) const override;

private:
    bool isFiltering() const { return hideChecked() || hideUnchecked(); }
    // While a filter is on: the rows are recomputed and reloaded after check states changed, and
    // a selection whose rows all went away moves on to the next row.
    void showRowsOfNewCheckStates(bool sendWillEvent);
    // The numbering text of every copied row by the copy's ID: one walk of the outline and of each
    // copy, however many rows are copied.
    QHash<QString, QString> numbersOfCopiedRows(const QList<CopiedItem> &items) const;
    // Asks the delegate whether rows the filter would hide may be pasted; yes without a delegate.
    void askToShowAll(const std::function<void(bool)> &block);
    // The rows style and colour commands act on: the selected rows, else the current row.
    QList<std::shared_ptr<DMDocumentInnerObject>> styleRows() const;
    void setAllChecked(bool checked);
    // One batch whose end tells the delegate that styles changed: changeRows when there are style
    // rows, else changeDefaults on the document. With exactUndo, the rows' styles and colours (and
    // their direct children's) are restored by one undo step.
    void changeStyle(bool exactUndo, const std::function<void()> &changeRows,
                     const std::function<void(DMDocument &)> &changeDefaults);
    void changeStyleOfRows(bool exactUndo, const std::function<void(DMDocumentInnerObject &)> &changeRow,
                           const std::function<void(DMDocument &)> &changeDefaults);
    // Runs change with per-row undo registration off, then registers the restore of snapshot.
    void changeRowsWithExactUndo(const RowsSnapshot &snapshot, const std::function<void()> &change);
    // The inverse: writes the values back silently, marks the document modified, reloads the rows
    // and registers its own inverse.
    void restoreRowsSnapshot(const RowsSnapshot &snapshot);

    // Row ID -> numbering text. Replaced at each recomputation of the rows.
    mutable QHash<QString, QString> m_cachingNumberingStringByIdDictionary;
    // The rows whose flag this model set and has not cleared since (some may be gone or cleared
    // by others meanwhile); not owned.
    QList<std::weak_ptr<DMDocumentInnerObject>> m_selectedRows;
    // The document this model listens to: the owner of the shown rows. Not owned.
    std::weak_ptr<DMDocument> m_heardDocument;
};
