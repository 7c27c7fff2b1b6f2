// The clipboard commands of KSOutlineViewModel: which rows are copied, what the pasteboard gets,
// and how a paste chooses between copied rows and plain text and where the pasted rows go.

#include "KSOutlineViewModel.h"

#include "KSOutlineViewModelDelegate.h"

#include "editing/pasteboard/OutlineItemsPasteboardForm.h"
#include "editing/pasteboard/Pasteboard.h"
#include "foundation/system/KSLog.h"
#include "model/tree/KSTreeItemWithTitle.h"
#include "model/tree/ChildPosition.h"

#include <QMimeData>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

KSTreeItemWithTitle *titled(const KSTreeItemPtr &item)
{
    return dynamic_cast<KSTreeItemWithTitle *>(item.get());
}

// A row the user has just made and not typed into: it is replaced by what is pasted into it.
bool isEmptyRow(const KSTreeItemPtr &item)
{
    const KSTreeItemWithTitle *row = titled(item);
    return row && item->parent() && row->title().isEmpty() && item->totalChildCount() == 0;
}

} // namespace

// ---- copy and cut ------------------------------------------------------------------------------

KSTreeItemList KSOutlineViewModel::itemsArrayForCopy(bool all) const
{
    KSTreeItemList copies;
    for (const CopiedItem &item : copiedItems(all))
        copies << item.copy;
    return copies;
}

QList<KSOutlineViewModel::CopiedItem> KSOutlineViewModel::copiedItems(bool all) const
{
    const KSTreeItemPtr root = taskTree();
    KSTreeItemList chosen = all ? KSTreeItemList() : rootSelectedItems();
    if (chosen.isEmpty() && !all) {
        const KSTreeItemPtr current = _currentSelectedItem();
        if (current && current != root)
            chosen = {current};
    }
    if (chosen.isEmpty())
        chosen = root->childItems();

    const auto display = [this](const KSTreeItemPtr &item) { return _shouldDisplayItem(*item); };
    QList<CopiedItem> copies;
    for (const KSTreeItemPtr &item : std::as_const(chosen)) {
        if (!display(item))
            continue;
        const KSTreeItemPtr copy = item->copy();
        if (!display(copy))
            continue;
        copy->deleteAllNotSatisfyingItems(display);
        copy->fixIDsDeep(true);
        copies.append({item, copy});
    }
    return copies;
}

KSTreeItemList KSOutlineViewModel::itemsArrayForCut() const
{
    KSTreeItemList copies;
    for (const KSTreeItemPtr &item : itemsToRemove(true)) {
        copies << item->copy();
        copies.last()->fixIDsDeep(true);
    }
    return copies;
}

namespace {

void writeToGeneralPasteboard(const QString &rowsType, const KSTreeItemList &items, const QString &text)
{
    auto *data = new QMimeData;
    data->setData(rowsType, OutlineItemsPasteboardForm::dataWithItems(items));
    Pasteboard::setString(*data, text);
    Pasteboard::setGeneralPasteboard(data);
}

} // namespace

void KSOutlineViewModel::copySelectedItems()
{
    writeToGeneralPasteboard(_pasteboardType(), itemsArrayForCopy(), selectedElementsDescription());
}

void KSOutlineViewModel::cutSelectedItems()
{
    const KSTreeItemList copies = itemsArrayForCut();
    if (copies.isEmpty())
        return;
    writeToGeneralPasteboard(_pasteboardType(), copies, selectedElementsDescription());
    removeSelectedRows(true);
}

QString KSOutlineViewModel::_pasteboardType() const
{
    return Pasteboard::outlineItemsPboardType();
}

// ---- reading the pasteboard --------------------------------------------------------------------

std::optional<OutlineItemsPasteboardForm::PastedItems>
KSOutlineViewModel::pasteboardRows(const QMimeData *pasteboard) const
{
    const QString type = _pasteboardType();
    if (!pasteboard || !pasteboard->hasFormat(type))
        return std::nullopt;
    // Rows in the editor, documents and folders in the documents list; nothing else.
    return OutlineItemsPasteboardForm::itemsWithData(pasteboard->data(type), [this](const KSTreeItemClassInfo &info) {
        return &info == &itemClass() || &info == &folderClass();
    });
}

bool KSOutlineViewModel::bufferContainTreeItem() const
{
    const QMimeData *pasteboard = Pasteboard::generalPasteboard();
    return Pasteboard::hasItems(pasteboard) && pasteboard->hasFormat(_pasteboardType());
}

bool KSOutlineViewModel::canPaste() const
{
    return !Pasteboard::string(Pasteboard::generalPasteboard()).isEmpty()
        || bufferContainTreeItem();
}

bool KSOutlineViewModel::shouldPasteLikeString() const
{
    const QMimeData *pasteboard = Pasteboard::generalPasteboard();
    return !pasteboardRows(pasteboard) && !hasPasteBoardMultilineText(pasteboard);
}

QStringList KSOutlineViewModel::stringsArrayFromString(const QString &text)
{
    if (text.isEmpty())
        return {};
    QString normalized = text;
    normalized.replace(u"\r\n"_s, u"\n"_s);
    QStringList lines = normalized.split(u'\n');
    const QStringList paragraphs = normalized.split(QChar(0x2029));
    if (paragraphs.size() > lines.size())
        lines = paragraphs;
    const QStringList returns = normalized.split(u'\r');
    if (returns.size() >= lines.size())
        lines = returns;
    return lines;
}

QStringList KSOutlineViewModel::stringsArrayFromPasteBoard(const QMimeData *pasteboard)
{
    return stringsArrayFromString(Pasteboard::string(pasteboard));
}

QStringList KSOutlineViewModel::stringsArrayFromBuffer() const
{
    return stringsArrayFromPasteBoard(Pasteboard::generalPasteboard());
}

bool KSOutlineViewModel::hasPasteBoardMultilineText(const QMimeData *pasteboard)
{
    return stringsArrayFromPasteBoard(pasteboard).size() > 1;
}

// ---- paste -------------------------------------------------------------------------------------

void KSOutlineViewModel::paste()
{
    pasteToItem(_itemForPaste(), false);
}

void KSOutlineViewModel::pasteIntoTitle()
{
    if (!shouldPasteLikeString())
        pasteToItem(_itemForPaste(), true);
}

void KSOutlineViewModel::pasteToItem(const KSTreeItemPtr &target,
                                                                  bool needDeleteCurrentIfItIsEmpty)
{
    const QMimeData *pasteboard = Pasteboard::generalPasteboard();
    if (!Pasteboard::hasItems(pasteboard)) {
        pasteStringNeedDeleteCurrentIfItIsEmpty(QString(), needDeleteCurrentIfItIsEmpty);
        return;
    }
    std::optional<OutlineItemsPasteboardForm::PastedItems> rows = pasteboardRows(pasteboard);
    if (!rows) {
        // Refused rows leave the text, which every copy of rows carries too.
        pasteStringNeedDeleteCurrentIfItIsEmpty(Pasteboard::string(pasteboard),
                                                needDeleteCurrentIfItIsEmpty);
    } else if (rows->isSingleDictionary) {
        // The older one-row form goes where a new row would.
        const KSTreeItemPtr item = rows->items.first();
        item->fixIDsDeep(true);
        if (addTreeItem(item))
            selectItemsWithIDsArray({item->ID()});
    } else {
        pasteItemsAfter(rows->items, target, needDeleteCurrentIfItIsEmpty);
    }
}

void KSOutlineViewModel::pasteItems(const KSTreeItemList &items,
                                                                      bool needDeleteCurrentIfItIsEmpty)
{
    Q_UNUSED(needDeleteCurrentIfItIsEmpty) // a list of rows handed over never replaces a row
    pasteItemsAfter(items, _itemForPaste(), false);
}

void KSOutlineViewModel::pasteItemsAfter(const KSTreeItemList &items,
                                                                          const KSTreeItemPtr &target,
                                                                          bool needDeleteCurrentIfItIsEmpty)
{
    KSTreeItemList pasted;
    for (const KSTreeItemPtr &item : items) {
        if (!item)
            continue;
        // Never the copied IDs: the same rows may be pasted again and again.
        item->fixIDsDeep(true);
        pasted << item;
    }
    if (!target || pasted.isEmpty())
        return;
    // The place is found when the rows go in, as the answer may come after the user was asked.
    const QPointer<KSOutlineViewModel> model(this);
    _tryToPasteItemsArray(pasted, [model, pasted, target, needDeleteCurrentIfItIsEmpty](bool agreed) {
        if (model && agreed)
            model->insertPastedItems(pasted, target, needDeleteCurrentIfItIsEmpty);
    });
}

void KSOutlineViewModel::_tryToPasteItemsArray(const KSTreeItemList &items, const std::function<void(bool)> &block)
{
    Q_UNUSED(items)
    block(true);
}

void KSOutlineViewModel::insertPastedItems(const KSTreeItemList &items, KSTreeItemPtr target, bool replaceEmptyTarget)
{
    const KSTreeItemPtr root = taskTree();
    // A target that left the outline while the user was asked: where a paste would go now.
    if (target != root && !root->isParentForItem(target.get()))
        target = _itemForPaste();
    KSTreeItemPtr parent = target->parent();
    qsizetype position = 0;
    if (!parent) {
        parent = target; // the root of an empty outline
    } else {
        // By raw position, so that rows a search hides never shift the place away from the target.
        position = ChildPosition::positionOf(*parent, *target) + 1;
        if (replaceEmptyTarget && isEmptyRow(target)) {
            removeItem(target);
            --position;
        }
    }
    QList<KSUndoRedoHelperObject> records;
    for (const KSTreeItemPtr &item : items)
        records << KSUndoRedoHelperObject{item, parent, quint64(position + records.size())};
    // One insertion and one undo step; the model selects the inserted rows on its report.
    addItemsArrayWithHelperObjects(records);
    parent->validate(true);
}

void KSOutlineViewModel::pasteStringNeedDeleteCurrentIfItIsEmpty(const QString &text,
                                                                  bool needDeleteCurrentIfItIsEmpty)
{
    if (text.isEmpty()) {
        KSLog::log(u"WARNING::Nothing to paste"_s);
        return;
    }
    const QStringList lines = stringsArrayFromString(text);
    if (lines.size() > 1) {
        if (m_delegate && m_delegate->outlineViewModelTryPasteMultilineText(this) == false)
            return;
        pasteLines(lines, needDeleteCurrentIfItIsEmpty);
        return;
    }
    const KSTreeItemPtr target = _itemForPaste();
    const KSTreeItemPtr item = addItem();
    if (!item)
        return;
    if (KSTreeItemWithTitle *row = titled(item))
        row->setTitle(text);
    if (m_delegate)
        m_delegate->outlineViewModelDidAddItem(item);
    if (target && target != taskTree())
        _configurePastedLineItem(item, target);
    selectItemsWithIDsArray({item->ID()});
}

void KSOutlineViewModel::pasteLines(const QStringList &lines, bool needDeleteCurrentIfItIsEmpty)
{
    QStringList pastedIDs;
    multipleUpdatesWithBlock([&] {
        const KSTreeItemPtr target = _itemForPaste();
        qsizetype first = 0;
        if (needDeleteCurrentIfItIsEmpty && isEmptyRow(target)) {
            titled(target)->setTitle(lines.first());
            pastedIDs << target->ID();
            first = 1;
        }
        // Every new row is placed relative to the same current item (the selection waits for
        // the end of the batch): appended to a group or to the top level, the lines go in
        // order; inserted right after a row, from the last line to the first.
        const KSTreeItemPtr current = _currentSelectedItem();
        const bool appends = current == taskTree() || (_shouldAddItemIntoTheGroup() && current && current->isGroup());
        QStringList added;
        for (qsizetype step = 0; step < lines.size() - first; ++step) {
            const QString &line = lines.at(appends ? first + step : lines.size() - 1 - step);
            if (line.isEmpty())
                continue;
            const KSTreeItemPtr item = addItem();
            if (!item)
                continue;
            if (needDeleteCurrentIfItIsEmpty)
                _configurePastedLineItem(item, target);
            if (KSTreeItemWithTitle *row = titled(item))
                row->setTitle(line);
            added << item->ID();
        }
        if (!appends)
            std::reverse(added.begin(), added.end());
        pastedIDs << added;
    });
    selectItemsWithIDsArray(pastedIDs);
}
