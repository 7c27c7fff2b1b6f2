#include "LNFileEditorOutlineViewModel.h"

#include "LNFileEditorOutlineViewModelDelegate.h"
#include "ViewableContentFormatter.h"

#include "editing/folders/LNFileManagerViewModel.h"
#include "editing/outline/KSOutlineViewModelDelegate.h"
#include "model/document/DMDocument.h"
#include "model/document/KSNumeration.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString kCompletionStateKey = u"completionState"_s;

// The document settings whose changes the user can undo in the editor.
bool isUndoableDocumentSetting(const QString &key)
{
    static const QStringList keys{u"numerationStyle"_s,  u"defaultFontStyle"_s, u"defaultColor"_s,
                                  u"hideCheckedEnements"_s, u"fontSize"_s,        u"showCheckBox"_s,
                                  u"hideUncheckedEnements"_s};
    return keys.contains(key);
}

} // namespace

LNFileEditorOutlineViewModel::LNFileEditorOutlineViewModel(QObject *parent) : KSOutlineViewModel(parent)
{
}

LNFileEditorOutlineViewModel::~LNFileEditorOutlineViewModel()
{
    if (const auto document = m_heardDocument.lock())
        document->removeListener(this);
}

LNFileEditorOutlineViewModelDelegate *LNFileEditorOutlineViewModel::delegate() const
{
    return dynamic_cast<LNFileEditorOutlineViewModelDelegate *>(KSOutlineViewModel::delegate());
}

// ---- the shown document ------------------------------------------------------------------------

void LNFileEditorOutlineViewModel::setTreeItem(const KSTreeItemPtr &root)
{
    if (root != taskTree()) {
        if (LNFileEditorOutlineViewModelDelegate *editorDelegate = delegate())
            editorDelegate->modelShouldCancelSelection(this);
    }
    KSOutlineViewModel::setTreeItem(root);
    const auto document = ownerDocument();
    if (const auto heard = m_heardDocument.lock(); heard != document) {
        if (heard)
            heard->removeListener(this);
        if (document)
            document->addListener(this);
        m_heardDocument = document;
    }
    // The first edit of a large outline would make the index of its tree's IDs; it is made as soon
    // as the events queued now (the first paint among them) are done.
    if (root) {
        QTimer::singleShot(0, this, [tree = std::weak_ptr<KSTreeItem>(root)] {
            if (const KSTreeItemPtr item = tree.lock())
                item->indexTreeIDs();
        });
    }
}

std::shared_ptr<DMDocument> LNFileEditorOutlineViewModel::ownerDocument() const
{
    const KSTreeItemPtr root = taskTree();
    return root ? std::dynamic_pointer_cast<DMDocument>(root->ownerObject()) : nullptr;
}

qint64 LNFileEditorOutlineViewModel::numerationStyle() const
{
    const auto document = ownerDocument();
    return document ? document->numerationStyle() : KSNumerationStyleNone;
}

KSUndoManager *LNFileEditorOutlineViewModel::undoManager() const
{
    const auto document = ownerDocument();
    return document ? document->undoManager() : nullptr;
}

const KSTreeItemClassInfo &LNFileEditorOutlineViewModel::itemClass() const
{
    return DMDocumentInnerObject::staticClassInfo();
}

const KSTreeItemClassInfo &LNFileEditorOutlineViewModel::folderClass() const
{
    return DMDocumentInnerObject::staticClassInfo();
}

KSTreeItemPtr LNFileEditorOutlineViewModel::defaultItem() const
{
    const KSTreeItemPtr item = KSOutlineViewModel::defaultItem();
    item->setIsGroup(true);
    if (const auto row = std::dynamic_pointer_cast<DMDocumentInnerObject>(item)) {
        row->setTitle(QString());
        if (const auto document = ownerDocument()) {
            row->setColor(document->defaultColor());
            row->setFontStyle(document->defaultFontStyle());
        }
    }
    return item;
}

// ---- display filter and numbering --------------------------------------------------------------

bool LNFileEditorOutlineViewModel::hideChecked() const
{
    LNFileEditorOutlineViewModelDelegate *editorDelegate = delegate();
    return editorDelegate && editorDelegate->outlineViewModelShouldHideChecked(this).value_or(false);
}

bool LNFileEditorOutlineViewModel::hideUnchecked() const
{
    LNFileEditorOutlineViewModelDelegate *editorDelegate = delegate();
    return editorDelegate && editorDelegate->outlineViewModelShouldHideUnchecked(this).value_or(false);
}

bool LNFileEditorOutlineViewModel::_shouldDisplayItem(const KSTreeItem &item) const
{
    const auto *row = dynamic_cast<const DMDocumentInnerObject *>(&item);
    if (!row)
        return true;
    if (hideChecked() && row->completionState() == DMCompletionStateChecked)
        return false;
    // An unchecked parent stays while some row below it is checked.
    return !(hideUnchecked() && !row->hasCheckedSubItems());
}

bool LNFileEditorOutlineViewModel::_shouldUpdateAnimated() const
{
    // Rows that come and go with the filter cannot be animated one by one.
    return KSOutlineViewModel::_shouldUpdateAnimated() && !isFiltering();
}

bool LNFileEditorOutlineViewModel::_registersSelectionUndoForKey(const QString &key) const
{
    if (key == DMDocumentInnerObject::colorKey().name || key == DMDocumentInnerObject::fontStyleKey().name)
        return false;
    return KSOutlineViewModel::_registersSelectionUndoForKey(key);
}

bool LNFileEditorOutlineViewModel::_isItemSearchResult(const KSTreeItem &item) const
{
    if (KSOutlineViewModel::_isItemSearchResult(item))
        return true;
    const auto *row = dynamic_cast<const DMDocumentInnerObject *>(&item);
    return row && !row->notes().isEmpty() && row->notes().contains(filteredString(), Qt::CaseInsensitive);
}

void LNFileEditorOutlineViewModel::_searchTexts(const KSTreeItem &item, QStringList &texts) const
{
    // One cast for both texts: this runs for every row of a large outline.
    const auto *row = dynamic_cast<const DMDocumentInnerObject *>(&item);
    if (!row) {
        KSOutlineViewModel::_searchTexts(item, texts);
        return;
    }
    texts << row->title();
    if (QString notes = row->notes(); !notes.isEmpty())
        texts << std::move(notes);
}

void LNFileEditorOutlineViewModel::_calculateTasksArray()
{
    KSOutlineViewModel::_calculateTasksArray();
    m_cachingNumberingStringByIdDictionary = QHash<QString, QString>();
    const KSNumerationStyle style = numerationStyle();
    const KSTreeItemPtr root = taskTree();
    // Without a filter a row's number is found from its own position when it is asked for (the
    // rows shown, mostly); with one, the positions among the shown rows take one walk of all.
    if (style == KSNumerationStyleNone || !root || !isFiltering())
        return;
    m_cachingNumberingStringByIdDictionary.reserve(totalItemsCount() + 1);
    const QHash<QString, KSIndexPath> paths = KSNumeration::indexPathsOfShownItems(
        *root, [this](const KSTreeItem &item) { return _shouldDisplayItem(item); });
    for (const KSTreeItemPtr &row : allVisibleElementsArray()) {
        m_cachingNumberingStringByIdDictionary.insert(
            row->ID(), KSNumeration::numberForPath(paths.value(row->ID()), style));
    }
}

bool LNFileEditorOutlineViewModel::_canUpdateRowsInPlace() const
{
    // Whether a row shows depends on its checks and its children's: a change can show or hide rows
    // anywhere above it.
    return KSOutlineViewModel::_canUpdateRowsInPlace() && !isFiltering();
}

void LNFileEditorOutlineViewModel::_rowsDidChangeInPlace()
{
    // The rows after a change number anew.
    m_cachingNumberingStringByIdDictionary.clear();
}

QString LNFileEditorOutlineViewModel::numerationStringForItem(const KSTreeItemPtr &item) const
{
    const KSNumerationStyle style = numerationStyle();
    if (!item || style == KSNumerationStyleNone)
        return u""_s;
    const auto cached = m_cachingNumberingStringByIdDictionary.constFind(item->ID());
    if (cached != m_cachingNumberingStringByIdDictionary.constEnd())
        return *cached;
    QString text;
    const auto document = ownerDocument();
    if (document && (document->hideCheckedElements() || document->hideUncheckedElements())) {
        // Positions among the displayed siblings at every level, as the visible rows are numbered:
        // a parent after a hidden sibling must not number its rows from its raw position.
        QList<qsizetype> indexes;
        // The parent is not declared in the loop's condition: g++ 12 destroys such a variable
        // before the step expression runs, which would then read a dead pointer.
        for (KSTreeItemPtr row = item, parent = item->parent(); parent; row = parent, parent = row->parent()) {
            qsizetype position = 0;
            for (const KSTreeItemPtr &sibling : parent->fastEnumerator()) {
                if (sibling == row)
                    break;
                if (_shouldDisplayItem(*sibling))
                    ++position;
            }
            indexes.prepend(position);
        }
        text = KSNumeration::numberForPath(KSIndexPath(indexes), style);
    } else {
        text = KSNumeration::numberingString(*item, style);
    }
    m_cachingNumberingStringByIdDictionary.insert(item->ID(), text);
    return text;
}

// ---- selection flags ---------------------------------------------------------------------------

QList<qsizetype> LNFileEditorOutlineViewModel::visibleSelectedItemIndexes() const
{
    QList<qsizetype> rows;
    for (const std::weak_ptr<DMDocumentInnerObject> &weak : m_selectedRows) {
        const std::shared_ptr<DMDocumentInnerObject> row = weak.lock();
        if (!row || !row->selected())
            continue;
        const qsizetype index = indexOfItem(row.get());
        if (index != KSNotFound)
            rows << index;
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void LNFileEditorOutlineViewModel::deselectAllItems()
{
    for (const std::weak_ptr<DMDocumentInnerObject> &weak : std::as_const(m_selectedRows)) {
        if (const std::shared_ptr<DMDocumentInnerObject> row = weak.lock())
            row->setSelected(false);
    }
    m_selectedRows.clear();
}

void LNFileEditorOutlineViewModel::deselectITem(const KSTreeItemPtr &item)
{
    if (!item)
        return;
    for (const std::weak_ptr<DMDocumentInnerObject> &weak : std::as_const(m_selectedRows)) {
        const std::shared_ptr<DMDocumentInnerObject> row = weak.lock();
        if (row && item->isParentForItem(row.get()))
            row->setSelected(false);
    }
}

void LNFileEditorOutlineViewModel::selectVisibleItemAtIndex(qsizetype position)
{
    if (position >= 0 && position < totalItemsCount())
        selectItem(itemAtIndex(position));
}

void LNFileEditorOutlineViewModel::selectItem(const KSTreeItemPtr &item)
{
    if (const auto row = std::dynamic_pointer_cast<DMDocumentInnerObject>(item)) {
        if (!row->selected())
            m_selectedRows << row;
        row->setSelected(true);
    }
}

QList<qsizetype> LNFileEditorOutlineViewModel::sortIndexes(const QList<qsizetype> &indexes)
{
    QList<qsizetype> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// ---- text of rows ------------------------------------------------------------------------------

QString LNFileEditorOutlineViewModel::selectedElementsDescription() const
{
    return descriptionForItemsArray(copiedItems(false));
}

QString LNFileEditorOutlineViewModel::allElementsDescription() const
{
    return descriptionForItemsArray(copiedItems(true));
}

QString LNFileEditorOutlineViewModel::descriptionForItemsArray(const QList<CopiedItem> &items) const
{
    const auto document = ownerDocument();
    ViewableContentFormatter formatter;
    formatter.setShowCheckboxes(document && document->showCheckBox());
    KSTreeItemList copies;
    for (const CopiedItem &item : items)
        copies << item.copy;
    const QHash<QString, QString> numbers = numbersOfCopiedRows(items);
    const QString text = formatter.numberedContentFromItems(
        copies, [&numbers](const DMDocumentInnerObject &row) { return numbers.value(row.ID()); });
    return text.isNull() ? u""_s : text;
}

QHash<QString, QString> LNFileEditorOutlineViewModel::numbersOfCopiedRows(const QList<CopiedItem> &items) const
{
    QHash<QString, QString> numbers;
    const KSNumerationStyle style = numerationStyle();
    const KSTreeItemPtr root = taskTree();
    if (style == KSNumerationStyleNone || !root || items.isEmpty())
        return numbers;
    // The places the screen numbers by: among the rows the filter shows while it hides rows, else
    // among the rows that are not hidden (as a row's own index path counts).
    const bool filtering = isFiltering();
    const auto notHidden = [](const KSTreeItem &item) { return !item.isHidden(); };
    const QHash<QString, KSIndexPath> places = KSNumeration::indexPathsOfShownItems(
        *root, [this, filtering, notHidden](const KSTreeItem &item) {
            return filtering ? _shouldDisplayItem(item) : notHidden(item);
        });
    for (const CopiedItem &item : items) {
        const auto place = places.constFind(item.original->ID());
        if (place == places.constEnd())
            continue;
        numbers.insert(item.copy->ID(), KSNumeration::numberForPath(*place, style));
        // A copy holds only the rows shown below its row, so its own places continue the screen's.
        const QHash<QString, KSIndexPath> below =
            KSNumeration::indexPathsOfShownItems(*item.copy, notHidden);
        for (auto row = below.cbegin(); row != below.cend(); ++row) {
            const KSIndexPath path(place->indexes() + row.value().indexes());
            numbers.insert(row.key(), KSNumeration::numberForPath(path, style));
        }
    }
    return numbers;
}

// ---- undo of document settings -----------------------------------------------------------------

void LNFileEditorOutlineViewModel::undoWithHelperObject(const KSKVOUndoHelperObject &helper)
{
    if (const KSTreeItemPtr object = helper.object.lock())
        object->setValueForKey(helper.oldValue, helper.key);
}

// ---- news of the documents list ----------------------------------------------------------------

void LNFileEditorOutlineViewModel::followDocumentsList(const LNFileManagerViewModel &list)
{
    using List = LNFileManagerViewModel;
    using Editor = LNFileEditorOutlineViewModel;
    connect(&list, &List::documentsWillLoad, this, &Editor::modelWillUpdateForItemsWithIDs);
    connect(&list, &List::documentsDidLoad, this, [this, &list](const QStringList &ids) {
        modelDidUpdateForItemsWithIDs(ids);
        if (const KSTreeItemPtr shown = taskTree()) {
            if (list.hasDocumentWithRows(shown->ID()))
                outlinesArrayDidUpdate(ids);
            else
                setTreeItem(nullptr);
        }
    });
    connect(&list, &List::updateFinished, this, &Editor::modelUpdateFinished);
    connect(&list, &List::updateFailed, this, &Editor::modelUpdateFailed);
}

void LNFileEditorOutlineViewModel::modelUpdateFinished()
{
    if (LNFileEditorOutlineViewModelDelegate *editorDelegate = delegate())
        editorDelegate->fileEditorOutlineViewModelDidFinishSync(this);
}

void LNFileEditorOutlineViewModel::modelUpdateFailed()
{
    modelUpdateFinished();
}

void LNFileEditorOutlineViewModel::modelWillUpdateForItemsWithIDs(const QStringList &ids)
{
    const auto document = ownerDocument();
    if (!document)
        return;
    for (const QString &id : ids) {
        if (id != document->ID())
            continue;
        if (LNFileEditorOutlineViewModelDelegate *editorDelegate = delegate())
            editorDelegate->modelWillTakeChangesFromDisk(this);
        if (KSOutlineViewModel::delegate())
            KSOutlineViewModel::delegate()->outlineViewModelWillUpdate(this);
    }
}

void LNFileEditorOutlineViewModel::modelDidUpdateForItemsWithIDs(const QStringList &ids)
{
    const auto document = ownerDocument();
    if (!document)
        return;
    for (const QString &id : ids) {
        if (id != document->ID())
            continue;
        dataUpdated();
        if (LNFileEditorOutlineViewModelDelegate *editorDelegate = delegate())
            editorDelegate->fileEditorOutlineViewModelDidFinishSync(this);
    }
}

void LNFileEditorOutlineViewModel::outlinesArrayDidUpdate(const QStringList &ids)
{
    const auto document = ownerDocument();
    if (!document)
        return;
    for (const QString &id : ids) {
        if (id == document->ID())
            dataUpdated();
    }
}

void LNFileEditorOutlineViewModel::documentPropertyDidChange(
    const KSTreeItemPtr &item, const QString &key, const QVariant &oldValue, const QVariant &newValue)
{
    Q_UNUSED(newValue)
    // The documents list reports the settings of every document and of the settings item; only
    // the shown document's belong to this undo history.
    const auto document = ownerDocument();
    if (!item || item != document || !isUndoableDocumentSetting(key))
        return;
    const KSKVOUndoHelperObject helper{item, key, oldValue};
    registerUndo([helper](KSOutlineViewModel &model) {
        static_cast<LNFileEditorOutlineViewModel &>(model).undoWithHelperObject(helper);
    });
}

// ---- the tree's reports ------------------------------------------------------------------------

void LNFileEditorOutlineViewModel::treeEvent(const KSTreeEvent &event)
{
    if (!event.item() || event.item() != m_heardDocument.lock()) {
        KSOutlineViewModel::treeEvent(event);
        return;
    }
    if (event.kind() == KSTreeEvent::PropertyDidChange)
        documentPropertyDidChange(event.item(), event.key(), event.oldValue(), event.newValue());
    else if (event.kind() == KSTreeEvent::PropertyValuesDidChange)
        KSOutlineViewModel::treeEvent(event);  // each change, the document's among them, one by one
}

void LNFileEditorOutlineViewModel::treeItemPropertyWillChange(const KSTreeItemPtr &item,
                                                              const QString &key,
                                                              const QVariant &oldValue)
{
    KSOutlineViewModel::treeItemPropertyWillChange(item, key, oldValue);
    if (key == kCompletionStateKey && KSOutlineViewModel::_shouldUpdateAnimated() && isFiltering()
        && KSOutlineViewModel::delegate())
        KSOutlineViewModel::delegate()->outlineViewModelWillUpdate(this);
}

void LNFileEditorOutlineViewModel::treeItemPropertyDidChange(const KSTreeItemPtr &item,
                                                             const QString &key,
                                                             const QVariant &oldValue,
                                                             const QVariant &newValue)
{
    // A setting of the document changed in a batch of its own.
    if (item && item == m_heardDocument.lock()) {
        documentPropertyDidChange(item, key, oldValue, newValue);
        return;
    }
    KSOutlineViewModel::treeItemPropertyDidChange(item, key, oldValue, newValue);
    // A row just checked or unchecked shows up or goes away at once; inside a batch its end does it.
    if (key == kCompletionStateKey && KSOutlineViewModel::_shouldUpdateAnimated() && isFiltering())
        showRowsOfNewCheckStates(false);
}

void LNFileEditorOutlineViewModel::showRowsOfNewCheckStates(bool sendWillEvent)
{
    const QList<qsizetype> selected = selectedIndexesArray();
    const KSTreeItemPtr firstSelected = selected.isEmpty() ? nullptr : itemAtIndex(selected.first());
    dataUpdatedWithWillEvent(sendWillEvent);
    // The selected rows that still show keep the selection. When every one went away, it moves to
    // the row that now stands where the first of them stood (the last row when none follows), as
    // after a deletion, so that the next key acts on a row in view.
    const qsizetype count = totalItemsCount();
    if (!firstSelected || count == 0 || !selectedIndexesArray().isEmpty() || !KSOutlineViewModel::delegate())
        return;
    const qsizetype next = rowToInsertBefore(*firstSelected);
    if (isFound(next))
        KSOutlineViewModel::delegate()->modelDidDeleteSelectedItems(this, std::min(next, count - 1));
}

// ---- index paths -------------------------------------------------------------------------------

const KSTreeItemClassInfo &LNFileEditorOutlineViewModel::_placeholderClass() const
{
    return DMDocumentInnerObject::staticClassInfo();
}

bool LNFileEditorOutlineViewModel::_canDescendIntoItemAtPath(const KSTreeItem &) const
{
    return true;
}
