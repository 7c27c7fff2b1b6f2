// The row commands of the editor's outline model: check and uncheck, text style and colour,
// extract to a new outline, the style of new rows, and the editor's additions to pasting (rows of
// the previous major version, and the question before pasting rows the filter would hide).
// Every command that touches several rows runs as one batch of the base model and undoes as one
// step on the document's undo manager.

#include "LNFileEditorOutlineViewModel.h"

#include "LNFileEditorOutlineViewModelDelegate.h"

#include "editing/outline/KSOutlineViewModelDelegate.h"

#include "editing/pasteboard/Pasteboard.h"
#include "foundation/system/KSLog.h"
#include "model/document/DMDocument.h"
#include "model/xml/EZDocument.h"
#include "platform/KSUndoManager.h"

#include <QMimeData>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

using RowPtr = std::shared_ptr<DMDocumentInnerObject>;

// Up to this many rows, an undo of a command on rows that show finds them by their IDs rather than
// walking the whole tree.
constexpr qsizetype kRowsFoundByID = 256;

RowPtr rowOf(const KSTreeItemPtr &item)
{
    return std::dynamic_pointer_cast<DMDocumentInnerObject>(item);
}

QList<RowPtr> rowsOf(const KSTreeItemList &items)
{
    QList<RowPtr> rows;
    for (const KSTreeItemPtr &item : items) {
        if (RowPtr row = rowOf(item))
            rows << row;
    }
    return rows;
}

bool isChecked(const DMDocumentInnerObject &row)
{
    return row.completionState() == DMCompletionStateChecked;
}

// Calls visit for the row and every row below it.
template<typename Visit>
void forRowAndDescendants(const RowPtr &row, Visit visit)
{
    visit(*row);
    for (const KSTreeItemPtr &item : row->allElementsArrayWithRoot(false)) {
        if (RowPtr below = rowOf(item))
            visit(*below);
    }
}

} // namespace

// ---- exact undo of cascading commands ----------------------------------------------------------

struct LNFileEditorOutlineViewModel::RowsSnapshot
{
    struct Values
    {
        DMCompletionState completionState = DMCompletionStateUnchecked;
        LNFontStyleMask fontStyle = 0;
        qint64 color = 0;
    };
    bool styles = false; // style bits and colours; else check states
    QHash<QString, Values> values;
    // The root row of the document the values belong to, which need not be the one shown when
    // the step runs.
    std::weak_ptr<DMDocumentInnerObject> root;

    void take(const DMDocumentInnerObject &row)
    {
        values.insert(row.ID(), {row.storedCompletionState(), row.fontStyle(), row.color()});
    }
    // Only what a snapshot of this kind holds; the row is loading, so nothing is reported and a
    // check state does not spread to the row's children.
    void writeTo(DMDocumentInnerObject &row, const Values &stored) const
    {
        if (styles) {
            row.setFontStyle(stored.fontStyle);
            row.setColor(stored.color);
        } else {
            row.setCompletionState(stored.completionState);
        }
    }
};

void LNFileEditorOutlineViewModel::changeRowsWithExactUndo(const RowsSnapshot &snapshot,
                                                           const std::function<void()> &change)
{
    KSUndoManager *manager = undoManager();
    if (manager)
        manager->disableUndoRegistration();
    change();
    if (manager)
        manager->enableUndoRegistration();
    if (snapshot.values.isEmpty())
        return;
    RowsSnapshot rooted = snapshot;
    rooted.root = rowOf(taskTree());
    registerUndo([snapshot = std::move(rooted)](KSOutlineViewModel &model) {
        static_cast<LNFileEditorOutlineViewModel &>(model).restoreRowsSnapshot(snapshot);
    });
}

void LNFileEditorOutlineViewModel::restoreRowsSnapshot(const RowsSnapshot &snapshot)
{
    const RowPtr root = snapshot.root.lock();
    if (!root)
        return;
    RowsSnapshot current;
    current.styles = snapshot.styles;
    current.root = root;
    // The rows write their values while loading, so that nothing is reported and a check state
    // does not spread to their children.
    const auto restore = [&](DMDocumentInnerObject &row, const RowsSnapshot::Values &stored) {
        current.take(row);
        snapshot.writeTo(row, stored);
        row.setModified(true);
    };
    // The rows of a command on a few rows that all show are found by their IDs; those whose parent
    // is not among them load with everything below them.
    QList<std::pair<RowPtr, RowsSnapshot::Values>> shown;
    const bool allShown = snapshot.values.size() <= kRowsFoundByID && root == taskTree() && [&] {
        for (auto stored = snapshot.values.cbegin(); stored != snapshot.values.cend(); ++stored) {
            RowPtr row = rowOf(stored.key() == root->ID() ? root : itemById(stored.key()));
            if (!row)
                return false;
            shown.append({std::move(row), *stored});
        }
        return true;
    }();
    if (allShown) {
        QList<RowPtr> tops;
        for (const auto &[row, stored] : shown) {
            const KSTreeItemPtr parent = row->parent();
            if (row == root || !parent || !snapshot.values.contains(parent->ID()))
                tops << row;
        }
        for (const RowPtr &top : std::as_const(tops))
            top->beginLoading();
        for (const auto &[row, stored] : shown)
            restore(*row, stored);
        for (const RowPtr &top : std::as_const(tops))
            top->endLoading();
    } else {
        // One walk over the tree, whatever the size of the snapshot.
        root->beginLoading();
        forRowAndDescendants(root, [&](DMDocumentInnerObject &row) {
            const auto stored = snapshot.values.constFind(row.ID());
            if (stored != snapshot.values.constEnd())
                restore(row, *stored);
        });
        root->endLoading();
    }
    // Loading marks nothing; the root row marks its document, so that the next save keeps this.
    root->setModified(true);
    registerUndo([current](KSOutlineViewModel &model) {
        static_cast<LNFileEditorOutlineViewModel &>(model).restoreRowsSnapshot(current);
    });
    if (isMultipleUpdates() != 0 || root != taskTree())
        return;
    // Which rows show changes only under a filter; else the rows stay and show their values anew.
    if (isFiltering())
        dataUpdated();
    else
        rowValuesUpdated();
}

// ---- check and uncheck -------------------------------------------------------------------------

void LNFileEditorOutlineViewModel::checkUncheckItemWithId(const QString &id)
{
    const RowPtr row = rowOf(itemById(id));
    if (!row)
        return;
    const DMCompletionState state = isChecked(*row) ? DMCompletionStateUnchecked : DMCompletionStateChecked;
    RowsSnapshot snapshot;
    forRowAndDescendants(row, [&](const DMDocumentInnerObject &below) { snapshot.take(below); });
    // A filter may hide the row and move the selection on: undo selects the rows again.
    registerUndoForSelection();
    changeRowsWithExactUndo(snapshot, [&] { row->setCompletionState(state); });
}

void LNFileEditorOutlineViewModel::checkUncheckSelectedItems()
{
    const QList<RowPtr> rows = rowsOf(parentSelectedItemsArray());
    const bool allChecked = std::all_of(rows.cbegin(), rows.cend(), [](const RowPtr &row) { return isChecked(*row); });
    const DMCompletionState state = allChecked ? DMCompletionStateUnchecked : DMCompletionStateChecked;
    RowsSnapshot snapshot;
    for (const RowPtr &row : rows)
        forRowAndDescendants(row, [&](const DMDocumentInnerObject &below) { snapshot.take(below); });
    multipleUpdatesWithBlock(
        [&] {
            changeRowsWithExactUndo(snapshot, [&] {
                for (const RowPtr &row : rows)
                    row->setCompletionState(state);
            });
        },
        {},
        [this] {
            const KSTreeItemPtr root = taskTree();
            if (root && root->isLoading())
                return;
            // One report for all the rows, which refreshes the check boxes; its undo step restores
            // the selection, so it comes while the rows still show.
            KSOutlineViewModel::treeItemPropertyDidChange(
                nullptr, DMDocumentInnerObject::completionStateKey().name, QVariant(DMCompletionStateUnchecked),
                QVariant(DMCompletionStateUnchecked));
            // While a filter is on, the rows just checked or unchecked go away or show up now.
            if (isFiltering())
                showRowsOfNewCheckStates(true);
        });
}

bool LNFileEditorOutlineViewModel::canCheckSelected() const
{
    const QList<RowPtr> rows = rowsOf(parentSelectedItemsArray());
    return std::any_of(rows.cbegin(), rows.cend(), [](const RowPtr &row) { return !isChecked(*row); });
}

void LNFileEditorOutlineViewModel::checkAll()
{
    setAllChecked(true);
}

void LNFileEditorOutlineViewModel::uncheckAll()
{
    setAllChecked(false);
}

void LNFileEditorOutlineViewModel::setAllChecked(bool checked)
{
    multipleUpdatesWithBlock([this, checked] {
        const RowPtr root = rowOf(taskTree());
        if (!root)
            return;
        RowsSnapshot snapshot;
        forRowAndDescendants(root, [&](const DMDocumentInnerObject &row) { snapshot.take(row); });
        registerUndoForSelection();
        changeRowsWithExactUndo(snapshot, [&] { checked ? root->checkAll() : root->uncheckAll(); });
    });
}

bool LNFileEditorOutlineViewModel::canCheckAll() const
{
    const RowPtr root = rowOf(taskTree());
    return root && ownerDocument() && root->canCheckAll();
}

bool LNFileEditorOutlineViewModel::canUncheckAll() const
{
    const RowPtr root = rowOf(taskTree());
    return root && ownerDocument() && root->canUncheckAll();
}

// ---- text style and colour ---------------------------------------------------------------------

QList<RowPtr> LNFileEditorOutlineViewModel::styleRows() const
{
    QList<RowPtr> rows = rowsOf(selectedItemsArray());
    if (rows.isEmpty()) {
        const KSTreeItemPtr current = _currentSelectedItem();
        if (current && current->level() > 0) {
            if (RowPtr row = rowOf(current))
                rows << row;
        }
    }
    return rows;
}

namespace {

// The style bits and colours of the rows and of their direct children, which clearing reaches.
LNFileEditorOutlineViewModel::RowsSnapshot stylesOf(const QList<RowPtr> &rows)
{
    LNFileEditorOutlineViewModel::RowsSnapshot snapshot;
    snapshot.styles = true;
    for (const RowPtr &row : rows) {
        snapshot.take(*row);
        for (const RowPtr &child : rowsOf(row->childItems()))
            snapshot.take(*child);
    }
    return snapshot;
}

} // namespace

void LNFileEditorOutlineViewModel::changeStyle(bool exactUndo, const std::function<void()> &changeRows,
                                               const std::function<void(DMDocument &)> &changeDefaults)
{
    const QList<RowPtr> rows = styleRows();
    multipleUpdatesWithBlock(
        [&] {
            if (rows.isEmpty()) {
                // Defaults change through the documents list's report, which registers their undo.
                if (const auto document = ownerDocument())
                    changeDefaults(*document);
            } else if (exactUndo) {
                changeRowsWithExactUndo(stylesOf(rows), changeRows);
            } else {
                changeRows();
            }
        },
        {},
        [this] {
            if (LNFileEditorOutlineViewModelDelegate *editorDelegate = delegate())
                editorDelegate->modelFontStyleDidChange(this);
        });
}

void LNFileEditorOutlineViewModel::changeStyleOfRows(bool exactUndo,
                                                     const std::function<void(DMDocumentInnerObject &)> &changeRow,
                                                     const std::function<void(DMDocument &)> &changeDefaults)
{
    changeStyle(
        exactUndo,
        [&] {
            for (const RowPtr &row : styleRows())
                changeRow(*row);
        },
        changeDefaults);
}

void LNFileEditorOutlineViewModel::enableFontStyleForSelectedItems(quint64 bits)
{
    changeStyleOfRows(
        bits == LNFontStyleClear, [bits](DMDocumentInnerObject &row) { row.enableFontStyleDeep(bits, false); },
        [bits](DMDocument &document) {
            document.setDefaultFontStyle(bits == LNFontStyleClear ? 0 : document.defaultFontStyle() | bits);
        });
}

void LNFileEditorOutlineViewModel::disableFontStyleForSelectedItems(quint64 bits)
{
    changeStyleOfRows(
        false, [bits](DMDocumentInnerObject &row) { row.disableFontStyleDeep(bits, false); },
        [bits](DMDocument &document) { document.setDefaultFontStyle(document.defaultFontStyle() & ~bits); });
}

void LNFileEditorOutlineViewModel::setSelectionFontColor(qint64 color)
{
    changeStyleOfRows(
        false, [color](DMDocumentInnerObject &row) { row.setFontColorDeep(color, false); },
        [color](DMDocument &document) { document.setDefaultColor(color); });
}

void LNFileEditorOutlineViewModel::clearFontStyle()
{
    // Two nested commands in one batch and one undo step; the delegate hears each and the whole.
    const auto clear = [this] {
        setSelectionFontColor(0);
        enableFontStyleForSelectedItems(LNFontStyleClear);
    };
    changeStyle(true, clear, [&](DMDocument &) { clear(); });
}

quint64 LNFileEditorOutlineViewModel::fontStyleForSelectedItems() const
{
    const QList<RowPtr> selected = rowsOf(selectedItemsArray());
    if (selected.isEmpty()) {
        const QList<RowPtr> current = styleRows();
        if (!current.isEmpty())
            return current.first()->fontStyle();
        const auto document = ownerDocument();
        return document ? document->defaultFontStyle() : 0;
    }
    LNFontStyleMask common = selected.first()->fontStyle();
    for (const RowPtr &row : selected)
        common &= row->fontStyle();
    return common & (LNFontStyleStrikethrough | LNFontStyleUnderline | LNFontStyleItalic | LNFontStyleBold
                     | LNFontStyleClear);
}

qint64 LNFileEditorOutlineViewModel::colorForSelectedItems() const
{
    const QList<RowPtr> selected = rowsOf(selectedItemsArray());
    if (selected.isEmpty()) {
        const QList<RowPtr> current = styleRows();
        if (!current.isEmpty())
            return current.first()->color();
        const auto document = ownerDocument();
        return document ? document->defaultColor() : 0;
    }
    const qint64 color = selected.first()->color();
    const bool shared =
        std::all_of(selected.cbegin(), selected.cend(), [color](const RowPtr &row) { return row->color() == color; });
    return shared ? color : 0;
}

bool LNFileEditorOutlineViewModel::canClearStyle() const
{
    const QList<RowPtr> selected = rowsOf(selectedItemsArray());
    return std::any_of(selected.cbegin(), selected.cend(),
                       [](const RowPtr &row) { return row->fontStyle() != 0 || row->color() != 0; });
}

// ---- extract -----------------------------------------------------------------------------------

bool LNFileEditorOutlineViewModel::canExtractToNewOutlineSelected() const
{
    return !selectedIndexesArray().isEmpty();
}

void LNFileEditorOutlineViewModel::extractToNewOutlineSelected()
{
    if (!canExtractToNewOutlineSelected())
        return;
    // Whole subtrees, as a cut takes them: rows a filter hides inside them must not be lost.
    const KSTreeItemList copies = itemsArrayForCut();
    removeSelected();
    if (LNFileEditorOutlineViewModelDelegate *editorDelegate = delegate())
        editorDelegate->modelCreateOutline(this, copies);
}

// ---- new and removed rows ----------------------------------------------------------------------

KSTreeItemPtr LNFileEditorOutlineViewModel::addItem()
{
    const KSTreeItemPtr item = KSOutlineViewModel::addItem();
    configureFontForNewItem(item);
    if (item) {
        if (const auto document = ownerDocument())
            document->updateLastModificationDate();
    }
    return item;
}

KSTreeItemPtr LNFileEditorOutlineViewModel::addItemWithOption(KSAddItemOption option)
{
    const KSTreeItemPtr item = KSOutlineViewModel::addItemWithOption(option);
    configureFontForNewItem(item);
    return item;
}

void LNFileEditorOutlineViewModel::configureFontForNewItem(const KSTreeItemPtr &item)
{
    const RowPtr row = rowOf(item);
    const RowPtr parent = row ? row->parentRow() : nullptr;
    // Under the root a new row keeps the document's defaults.
    if (!parent || parent->level() == 0)
        return;
    const LNFontStyleMask style = parent->fontStyle();
    const qint64 color = parent->color();
    for (const RowPtr &sibling : rowsOf(parent->childItems())) {
        if (sibling != row && (sibling->fontStyle() != style || sibling->color() != color))
            return;
    }
    row->setFontStyle(style);
    row->setColor(color);
}

void LNFileEditorOutlineViewModel::removeSelected()
{
    KSOutlineViewModel::removeSelected();
    if (const auto document = ownerDocument())
        document->updateLastModificationDate();
}

// ---- paste -------------------------------------------------------------------------------------

void LNFileEditorOutlineViewModel::pasteToItem(const KSTreeItemPtr &target,
                                               bool needDeleteCurrentIfItIsEmpty)
{
    const KSTreeItemList previousVersionRows = itemsForPasteFromLN1();
    if (previousVersionRows.isEmpty())
        KSOutlineViewModel::pasteToItem(target, needDeleteCurrentIfItIsEmpty);
    else
        pasteItemsAfter(previousVersionRows, target, needDeleteCurrentIfItIsEmpty);
}

KSTreeItemList LNFileEditorOutlineViewModel::itemsForPasteFromLN1() const
{
    const QMimeData *pasteboard = Pasteboard::generalPasteboard();
    const QString type = Pasteboard::ln1OutlineItemsPboardType();
    if (!pasteboard || !pasteboard->hasFormat(type))
        return {};
    EZDocument parsed = EZDocument::documentWithXMLString(QString::fromUtf8(pasteboard->data(type)));
    // A damaged text would give the rows read before the fault: nothing of it is pasted.
    if (parsed.hasParseError() || !parsed.rootElement()
        || parsed.rootElement()->name().compare(u"ChildItems"_s, Qt::CaseInsensitive) != 0) {
        KSLog::log(u"WARNING::Rows of the previous version were not pasted"_s);
        return {};
    }
    // The rows sit in "ChildItems" as in a row of that version, so they are read as the children
    // of a temporary row.
    EZElement holder(u"ChildItem"_s);
    holder.addChild(parsed.takeRootElement());
    auto temporary = KSTreeItem::create<DMDocumentInnerObject>();
    temporary->setNeedsReloading(false);
    temporary->setIsGroup(true);
    if (!temporary->loadSelfFromLN1(&holder))
        return {};
    const KSTreeItemList rows = temporary->childItems();
    for (const KSTreeItemPtr &row : rows)
        row->fixIDsDeep(true);
    temporary->deleteAllChildren();
    return rows;
}

void LNFileEditorOutlineViewModel::askToShowAll(const std::function<void(bool)> &block)
{
    if (LNFileEditorOutlineViewModelDelegate *editorDelegate = delegate())
        editorDelegate->modelAsksToShowAllRows(this, block);
    else
        block(true);
}

void LNFileEditorOutlineViewModel::pasteStringNeedDeleteCurrentIfItIsEmpty(const QString &text,
                                                                           bool needDeleteCurrentIfItIsEmpty)
{
    const auto document = ownerDocument();
    if (text.isEmpty() || !document || !document->hideUncheckedElements()) {
        KSOutlineViewModel::pasteStringNeedDeleteCurrentIfItIsEmpty(text, needDeleteCurrentIfItIsEmpty);
        return;
    }
    // New rows are unchecked: the filter would hide them at once.
    const QPointer<LNFileEditorOutlineViewModel> model(this);
    askToShowAll([model, text, needDeleteCurrentIfItIsEmpty](bool agreed) {
        if (model && agreed)
            model->KSOutlineViewModel::pasteStringNeedDeleteCurrentIfItIsEmpty(text, needDeleteCurrentIfItIsEmpty);
    });
}

void LNFileEditorOutlineViewModel::_tryToPasteItemsArray(const KSTreeItemList &items,
                                                         const std::function<void(bool)> &block)
{
    const auto document = ownerDocument();
    if (document) {
        for (const RowPtr &row : rowsOf(items)) {
            const bool hiddenAsChecked = document->hideCheckedElements() && row->hasCheckedSubItems();
            const bool hiddenAsUnchecked = document->hideUncheckedElements() && row->canCheckAllExceptRoot(false);
            if (hiddenAsChecked || hiddenAsUnchecked) {
                askToShowAll(block);
                return;
            }
        }
    }
    block(true);
}

void LNFileEditorOutlineViewModel::_configurePastedLineItem(const KSTreeItemPtr &newItem,
                                                                           const KSTreeItemPtr &parent)
{
    const RowPtr row = rowOf(newItem);
    const RowPtr target = rowOf(parent);
    if (!row || !target)
        return;
    row->setColor(target->color());
    row->setFontStyle(target->fontStyle());
}
