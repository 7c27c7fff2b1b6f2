#include "KSOutlineViewModel.h"

#include "KSOutlineViewModelDataSource.h"
#include "KSOutlineViewModelDelegate.h"

#include "foundation/system/KSLog.h"
#include "model/tree/KSTreeItemWithTitle_EventsNotifier.h"
#include "platform/KSReleaseQueue.h"
#include "platform/KSUndoManager.h"
#include "model/tree/ChildPosition.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QStringMatcher>
#include <QThreadPool>
#include <QPointer>
#include <QScopedValueRollback>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString kRootID = u"Root"_s;
const QString kTitleKey = u"title"_s;
const QString kIsGroupKey = u"isGroup"_s;

// Past this many changed items the rows are made again in one walk rather than item by item.
constexpr qsizetype kMostChangedItems = 4096;

const QString kResultsStepKey = u"search results step"_s;
const QString kRowsStepKey = u"rows step"_s;
const QString kSearchRowsStepKey = u"search rows ahead step"_s;
const QString kExpansionStepKey = u"expansion step"_s;
// A slice of rows taken in ends after this long, so that the window answers between slices.
constexpr qint64 kRowsStepMs = 8;
// And the walk of a slice of expand-all or collapse-all: the change of the items it met, and the
// rows they bring, take about twice as long again.
constexpr qint64 kExpansionStepMs = 6;

bool isNoRow(qsizetype row)
{
    return row < 0 || row == KSNotFound;
}

// One batch level for as long as it lives; the counter returns to its old value however the
// block is left.
class BatchLevel
{
public:
    explicit BatchLevel(qsizetype &counter) : m_counter(counter), m_saved(counter) { ++m_counter; }
    ~BatchLevel() { m_counter = m_saved; }
    BatchLevel(const BatchLevel &) = delete;
    BatchLevel &operator=(const BatchLevel &) = delete;

private:
    qsizetype &m_counter;
    qsizetype m_saved;
};

void setTitleIfTitled(const KSTreeItemPtr &item, const QString &title)
{
    if (const auto titled = std::dynamic_pointer_cast<KSTreeItemWithTitle>(item))
        titled->setTitle(title);
}

} // namespace

KSOutlineViewModel::KSOutlineViewModel(QObject *parent)
    : QObject(parent)
    , m_undoManager(new KSUndoManager(this))
{
    noteTreeChanged();
}

KSOutlineViewModel::KSOutlineViewModel(KSOutlineViewModelDelegate *delegate, QObject *parent)
    : KSOutlineViewModel(parent)
{
    m_delegate = delegate;
}

KSOutlineViewModel::~KSOutlineViewModel()
{
    cancelResultsRun();
    cancelRun(m_resultsAhead);
}

// ---- the tree ----------------------------------------------------------------------------------

KSTreeItemPtr KSOutlineViewModel::taskTree() const
{
    // Made here rather than in the constructor, where folderClass() would not reach a subclass.
    if (!m_taskTree) {
        KSTreeItemPtr root = folderClass().createObject();
        root->setID(kRootID);
        root->setIsExpanded(true);
        root->setIsGroup(true);
        root->setEventsNotifier(const_cast<KSOutlineViewModel *>(this));
        root->beginObservation();
        m_taskTree = root;
    }
    return m_taskTree;
}

void KSOutlineViewModel::setTreeItem(const KSTreeItemPtr &root)
{
    m_taskTree = root;
    const QScopedValueRollback showing(m_showingTree, true);
    dataUpdated();
}

KSUndoManager *KSOutlineViewModel::undoManager() const
{
    return m_undoManager;
}

const KSTreeItemClassInfo &KSOutlineViewModel::itemClass() const
{
    return KSTreeItemWithTitle_EventsNotifier::staticClassInfo();
}

const KSTreeItemClassInfo &KSOutlineViewModel::folderClass() const
{
    return KSTreeItemWithTitle_EventsNotifier::staticClassInfo();
}

KSTreeItemPtr KSOutlineViewModel::defaultItem() const
{
    KSTreeItemPtr item = itemClass().createObject();
    setTitleIfTitled(item, u"Default Item"_s);
    item->setIsGroup(false);
    return item;
}

KSTreeItemPtr KSOutlineViewModel::defaultFolder() const
{
    KSTreeItemPtr folder = folderClass().createObject();
    setTitleIfTitled(folder, u"Default Folder"_s);
    folder->setIsGroup(true);
    return folder;
}

// The texts of a run of rows, copied for a search in steps: the texts of row firstRow + r are
// texts[ends[r - 1]] up to texts[ends[r]]. Filled on the main thread, then only read, by workers
// too (the strings are shared, never written).
struct KSOutlineViewModel::TextSlice
{
    qsizetype firstRow = 0;
    QStringList texts;
    QList<qsizetype> ends;
};

// The rows' texts, copied from the rows as the tree stood in `generation`: the slices in row
// order, together the first `rows` rows.
struct KSOutlineViewModel::SearchTexts
{
    quint64 generation = 0;
    qsizetype rows = 0;
    std::vector<std::shared_ptr<const TextSlice>> slices;
};

struct KSOutlineViewModel::RowsWalk
{
    struct Frame
    {
        KSTreeItemPtr parent;
        qsizetype next;  // the child to look at next
        qsizetype level;  // its children's
    };
    std::vector<Frame> frames;
    bool opened = false;  // into collapsed items too, as a search shows them
    // Rows the walk does not stop before: those selected when it began.
    QSet<const KSTreeItem *> awaited;
    // Rows walked before they were wanted (a search's, while none was on), in order, entered in
    // their index as they came: the search takes them over whole as it begins, and the walk goes
    // on after them. Their texts, copied as they were walked, go to the search with them.
    std::unique_ptr<KSOutlineRows> ahead;
    std::shared_ptr<SearchTexts> texts;
};

// Expand-all, collapse-all, or the undo or redo of either, under way: a walk through the tree in
// the order rows show, into every item while items are still to change, that gives each item it
// meets the new expansion: every item (but the root when closing), or the items of a list that
// such a walk made, which it meets in the list's order.
struct KSOutlineViewModel::ExpansionWalk
{
    struct Frame
    {
        KSTreeItemPtr parent;
        qsizetype next;   // the child to look at next
        qsizetype level;  // its children's
        bool shown;       // its children are rows
    };
    KSTreeItemPtr root;
    bool expanded = true;
    bool all = true;
    KSTreeItemList items;
    qsizetype nextItem = 0;  // the item of the list to meet next
    std::shared_ptr<KSTreeItemList> changed;  // the items given their new expansion so far
    std::vector<Frame> frames;
    bool started = false;
    // Opening: rows the first step does not stop before (those selected, or to be selected).
    QSet<const KSTreeItem *> awaited;

    bool isMember(const KSTreeItem &item)
    {
        if (all)
            return true;
        if (nextItem < items.size() && items.at(nextItem).get() == &item) {
            ++nextItem;
            return true;
        }
        return false;
    }
    bool itemsLeft() const { return all || nextItem < items.size(); }
};

// One search in steps: its text, and what the workers and the model share of it.
struct KSOutlineViewModel::ResultsRun
{
    QString text;
    std::shared_ptr<SearchTexts> texts;  // the copy it compares, the model's while it is current
    std::atomic<bool> cancelled = false;
    // The rows that match, a list for each slice of texts given to a worker, in slice order.
    // Main thread only: each worker hands its list to the model.
    std::vector<QList<qsizetype>> found;
    qsizetype compared = 0;  // the slices whose lists are in
    // The model to hand the results to, cleared when it goes; the worker posts under the lock.
    QMutex lock;
    KSOutlineViewModel *model = nullptr;
};

// ---- rows and reloads --------------------------------------------------------------------------

void KSOutlineViewModel::dataUpdatedWithWillEvent(bool sendWillEvent)
{
    reportDataUpdated(sendWillEvent, RowsUpdate::Recompute);
}

void KSOutlineViewModel::rowValuesUpdated()
{
    reportDataUpdated(true, RowsUpdate::None);
}

void KSOutlineViewModel::reportDataUpdated(bool sendWillEvent, RowsUpdate update)
{
    // A recompute replaces the rows taken in so far; anything else needs them all.
    if (update != RowsUpdate::Recompute)
        finishTakingRowsIn();
    if ((sendWillEvent || !_canModelSendWillUpdate()) && m_delegate)
        m_delegate->outlineViewModelWillUpdate(this);
    if (update == RowsUpdate::Recompute)
        _calculateTasksArray();
    else if (update == RowsUpdate::WhereChanged)
        updateRows();
    updateSearchResultsArray();
    if (m_delegate)
        m_delegate->outlineViewModelDidUpdate(this);
}

void KSOutlineViewModel::_calculateTasksArray()
{
    finishChangingExpansion();
    m_rowSteps.cancel(kRowsStepKey);
    m_rowsWalk.reset();
    // The rows walked ahead serve the search that begins now, and no other rows.
    std::unique_ptr<RowsWalk> ahead = m_changingSearch && isSearch() && isSearchPrepared()
                                          ? std::exchange(m_searchRowsAhead, nullptr)
                                          : nullptr;
    // And so may the results found meanwhile for the text typed then.
    std::shared_ptr<ResultsRun> resultsAhead = ahead ? std::exchange(m_resultsAhead, nullptr) : nullptr;
    cancelPreparedSearch();
    const KSTreeItemPtr root = rowsRoot(isSearch());
    KSOutlineRows::RowList rows;
    std::unique_ptr<KSOutlineRows> walked;  // rows walked ahead, taken over whole
    // A search in steps has the texts of rows taken in steps copied by the walk that makes them.
    const bool copiesTexts = isSearch() && m_findsResultsInSteps;
    std::optional<TextSlice> texts;
    std::shared_ptr<SearchTexts> textsAhead;
    bool inSteps = false;
    if (root) {
        const qsizetype level = root->level();
        inSteps = m_takesRowsInSteps && (m_showingTree || m_changingSearch);
        if (inSteps) {
            // The first slice now, enough to paint; the rest in the turns that follow. It is
            // counted, not timed, so that what shows at once does not hang on the machine.
            std::unique_ptr<RowsWalk> walk = std::move(ahead);
            if (!walk) {
                walk = std::make_unique<RowsWalk>();
                walk->frames.push_back({root, 0, level + 1});
                walk->opened = isSearch();
            }
            if (walk->ahead && !walk->ahead->isEmpty())
                walked = std::move(walk->ahead);
            // The selection is kept by item across the reload: the rows selected go on being
            // selected only when they are in.
            for (const KSTreeItemPtr &item : selectedItemsArray()) {
                if (isShownInTree(*item, walk->opened) && !(walked && walked->contains(item.get())))
                    walk->awaited.insert(item.get());
            }
            // The texts of the rows walked ahead are the search's copy, while the rows come in
            // steps; those of rows walked from here on are copied after them.
            if (copiesTexts && walked)
                textsAhead = std::move(walk->texts);
            else if (copiesTexts)
                texts.emplace();
            // Rows walked ahead are enough to paint: more only for the rows selected.
            bool done = walk->frames.empty();
            if (!done && (!walked || !walk->awaited.isEmpty())) {
                if (!walked)
                    rows.reserve(m_rowsPerStep);
                done = walkRows(*walk, walked ? 0 : m_rowsPerStep, false, rows, texts ? &*texts : nullptr);
            }
            if (!done) {
                m_rowsWalk = std::move(walk);
                m_rowSteps.after(kRowsStepKey, 0, [this] { takeInRowsStep(); });
            }
        } else {
            rows.reserve(m_rows.size());
            appendRowsBelow(*root, level + 1, rows);
        }
    }
    if (ahead && ahead->ahead)
        ahead->ahead->clear();
    if (walked) {
        m_rows.assign(std::move(*walked));
        m_rows.replace(m_rows.size(), 0, std::move(rows));
    } else {
        m_rows.assign(std::move(rows));
    }
    // A search shows every item of the tree: room for them all, once.
    if (m_rowsWalk && m_rowsWalk->opened)
        m_rows.reserve(root->treeSizeHint());
    m_searchResultRows.clear();  // rows of the old rows
    // Whatever the tree did unreported is in the rows now; the answers kept for the menus are
    // found again. A search changes no item's expansion: the answer it kept stays.
    if (!m_changingSearch || m_rowsNeedRecompute)
        m_canCollapseAll.reset();
    m_changedItems.clear();
    m_rowsNeedRecompute = false;
    rebuildCaches();
    if (inSteps && copiesTexts) {
        // The rows are new, and so is the copy of their texts: a search under way starts over,
        // from the results found ahead where they are this text's.
        if (textsAhead) {
            dropSearchTexts();
            m_searchTexts = std::move(textsAhead);
            m_searchTexts->generation = m_treeGeneration;
            m_resultsAhead = std::move(resultsAhead);
        } else {
            startSearchTexts();
            if (texts)
                addTextSlice(std::move(*texts));
        }
        if (m_resultsRun)
            updateSearchResultsArray();
        cancelRun(m_resultsAhead);
    }
    cancelRun(resultsAhead);
}

KSTreeItemPtr KSOutlineViewModel::rowsRoot(bool search) const
{
    const KSTreeItemPtr root = taskTree();
    if (!root || root->isHidden() || !(root->isExpanded() || search))
        return nullptr;
    const bool shown = root->level() == 0 || _displaysEveryItem() || _shouldDisplayItem(*root);
    return shown ? root : nullptr;
}

void KSOutlineViewModel::appendRowsBelow(const KSTreeItem &item, qsizetype level, KSOutlineRows::RowList &rows) const
{
    // Asked once for the whole walk: the editor's answers go through its delegate.
    const bool everyItem = _displaysEveryItem();
    const bool search = isSearch();
    const auto walk = [&](const auto &self, const KSTreeItem &parent, qsizetype childLevel) -> void {
        for (const KSTreeItemPtr &child : parent.fastEnumerator()) {
            if (child->isHidden() || (!everyItem && !_shouldDisplayItem(*child)))
                continue;
            rows << rowFor(child, childLevel);
            if (search || child->isExpanded())
                self(self, *child, childLevel + 1);
        }
    };
    walk(walk, item, level);
}

bool KSOutlineViewModel::walkRows(RowsWalk &walk, qsizetype most, bool timed, KSOutlineRows::RowList &rows,
                                  TextSlice *texts) const
{
    // The same rows, in the same order, as appendRowsBelow makes.
    const bool everyItem = _displaysEveryItem();
    QElapsedTimer clock;
    clock.start();
    const qsizetype start = rows.size();
    while (!walk.frames.empty()) {
        RowsWalk::Frame &frame = walk.frames.back();
        if (frame.next >= frame.parent->totalChildCount()) {
            walk.frames.pop_back();
            continue;
        }
        // Read in place: a copy of each row's pointer is two more atomic counts on its item.
        const KSTreeItemPtr &child = frame.parent->fastEnumerator().objectAtIndex(frame.next++);
        const qsizetype level = frame.level;
        if (!child || child->isHidden() || (!everyItem && !_shouldDisplayItem(*child)))
            continue;
        rows << rowFor(child, level);
        if (texts)
            appendSearchTexts(*child, *texts);
        if (!walk.awaited.isEmpty())
            walk.awaited.remove(child.get());
        if ((walk.opened || child->isExpanded()) && child->totalChildCount() > 0)
            walk.frames.push_back({child, 0, level + 1});
        const qsizetype taken = rows.size() - start;
        const bool enough = taken >= most || (timed && taken % 256 == 0 && clock.elapsed() >= kRowsStepMs);
        if (enough && walk.awaited.isEmpty())
            break;
    }
    // A walk that stopped on its last row has nothing left but frames to close.
    while (!walk.frames.empty() && walk.frames.back().next >= walk.frames.back().parent->totalChildCount())
        walk.frames.pop_back();
    return walk.frames.empty();
}

void KSOutlineViewModel::takeInRowsStep()
{
    if (!m_rowsWalk)
        return;
    // A slice takes at most m_rowsPerStep rows: room for them at once, rather than as they come.
    KSOutlineRows::RowList rows;
    rows.reserve(m_rowsPerStep);
    std::optional<TextSlice> texts = textsForNextRows(m_rowsPerStep);
    if (walkRows(*m_rowsWalk, m_rowsPerStep, true, rows, texts ? &*texts : nullptr))
        m_rowsWalk.reset();
    else
        m_rowSteps.after(kRowsStepKey, 0, [this] { takeInRowsStep(); });
    ++m_rowStepsTaken;
    appendTakenRows(std::move(rows), texts ? &*texts : nullptr);
}

void KSOutlineViewModel::finishTakingRowsIn()
{
    finishChangingExpansion();
    if (!m_rowsWalk)
        return;
    m_rowSteps.cancel(kRowsStepKey);
    KSOutlineRows::RowList rows;
    std::optional<TextSlice> texts = textsForNextRows(0);
    walkRows(*m_rowsWalk, std::numeric_limits<qsizetype>::max(), false, rows, texts ? &*texts : nullptr);
    m_rowsWalk.reset();
    appendTakenRows(std::move(rows), texts ? &*texts : nullptr);
}

void KSOutlineViewModel::prepareSearch(const QString &text)
{
    if (!m_takesRowsInSteps || !m_findsResultsInSteps || _needHideItemsInSearch())
        return;
    if (isSearch()) {
        const bool compared = m_resultsAhead && m_resultsAhead->text == text && m_resultsAhead->texts == m_searchTexts;
        if (text.isEmpty() || text == m_filteredString || compared || !m_searchTexts
            || m_searchTexts->generation != m_treeGeneration)
            return;
        cancelRun(m_resultsAhead);
        m_resultsAhead = newResultsRun(text, m_searchTexts);
        compareNewSlices(m_resultsAhead);
        return;
    }
    if (!isSearchPrepared()) {
        cancelPreparedSearch();
        const KSTreeItemPtr root = rowsRoot(true);
        if (!root)
            return;
        m_searchRowsAhead = std::make_unique<RowsWalk>();
        m_searchRowsAhead->frames.push_back({root, 0, root->level() + 1});
        m_searchRowsAhead->opened = true;
        m_searchRowsAhead->texts = std::make_shared<SearchTexts>();
        // Its index grows as the rows come (rather than reserved for the whole tree at once): a
        // reserved million entries' room would have the first slices meet a fresh page each row.
        m_searchRowsAhead->ahead = std::make_unique<KSOutlineRows>();
        m_rowSteps.after(kSearchRowsStepKey, 0, [this] { walkSearchRowsStep(); });
    }
    // The text typed so far is compared with the texts walked so far, and with the others as they
    // come: its search, when the text is the same then, takes what was found.
    if (text.isEmpty() || (m_resultsAhead && m_resultsAhead->text == text))
        return;
    cancelRun(m_resultsAhead);
    m_resultsAhead = newResultsRun(text, m_searchRowsAhead->texts);
    compareNewSlices(m_resultsAhead);
}

bool KSOutlineViewModel::isSearchPrepared() const
{
    // Any change the tree reports lets them go; one it did not report, or a batch under way, may
    // have changed the tree under them.
    return m_searchRowsAhead && !m_rowsNeedRecompute && m_isMultipleUpdates == 0;
}

bool KSOutlineViewModel::isPreparingSearch() const
{
    return m_rowSteps.isPending(kSearchRowsStepKey);
}

void KSOutlineViewModel::cancelPreparedSearch()
{
    m_rowSteps.cancel(kSearchRowsStepKey);
    cancelRun(m_resultsAhead);
    if (m_searchRowsAhead) {
        if (m_searchRowsAhead->ahead)
            m_searchRowsAhead->ahead->clear();
        if (m_searchRowsAhead->texts)
            KSReleaseQueue::release(std::move(m_searchRowsAhead->texts->slices));
    }
    m_searchRowsAhead.reset();
}

void KSOutlineViewModel::walkSearchRowsStep()
{
    if (!isSearchPrepared()) {
        cancelPreparedSearch();
        return;
    }
    RowsWalk &walk = *m_searchRowsAhead;
    KSOutlineRows::RowList rows;
    rows.reserve(m_rowsPerStep);
    TextSlice texts;
    texts.firstRow = walk.texts->rows;
    texts.ends.reserve(m_rowsPerStep);
    texts.texts.reserve(m_rowsPerStep * 3 / 2);
    if (!walkRows(walk, m_rowsPerStep, true, rows, &texts))
        m_rowSteps.after(kSearchRowsStepKey, 0, [this] { walkSearchRowsStep(); });
    if (!rows.isEmpty()) {
        walk.ahead->replace(walk.ahead->size(), 0, std::move(rows));
        appendTextSlice(*walk.texts, std::move(texts));
        compareNewSlices(m_resultsAhead);
    }
}

void KSOutlineViewModel::appendTakenRows(KSOutlineRows::RowList rows, TextSlice *texts)
{
    const qsizetype first = m_rows.size();
    const bool added = !rows.isEmpty();
    if (added) {
        // The tree is as it was, and so are the rows before the new ones: the answers kept for
        // the menus and the texts copied for the search still serve.
        m_rows.replace(first, 0, std::move(rows));
        m_cachedVisibleChildrenByParentID.clear();
    }
    if (isSearch() && !m_findsResultsInSteps) {
        appendSearchResults(first);
    } else if (isSearch()) {
        if (texts)
            addTextSlice(std::move(*texts));
        // Rows whose texts did not come with them are copied in steps; the results of the last
        // slice, or of none, are looked at after the table has the rows.
        if (m_resultsRun)
            m_resultsSteps.after(kResultsStepKey, 0, [this] { copySearchTexts(); });
    }
    if (added && m_delegate)
        m_delegate->outlineViewModelDidAppendRows(this);
}

// ---- expand-all and collapse-all in steps ---------------------------------------------------------

bool KSOutlineViewModel::canChangeExpansionInSteps() const
{
    // A search shows rows inside closed items too, and a filter hides rows by their children's
    // states: there the rows are made again at once.
    return m_takesRowsInSteps && _canUpdateRowsInPlace() && taskTree();
}

void KSOutlineViewModel::changeExpansionInSteps(bool expanded, const KSTreeItemList *items,
                                                const std::shared_ptr<KSTreeItemList> &changed)
{
    // Two in one batch: the first is done before the second begins.
    if (m_expansionAhead) {
        startChangingExpansion();
        finishChangingExpansion();
    }
    auto walk = std::make_unique<ExpansionWalk>();
    walk->root = taskTree();
    walk->expanded = expanded;
    walk->all = items == nullptr;
    if (items)
        walk->items = *items;
    walk->changed = changed;
    m_expansionAhead = std::move(walk);
    // It starts where the batch brings the rows up to date; outside one, now.
    if (m_isMultipleUpdates == 0)
        reportDataUpdated(true, RowsUpdate::WhereChanged);
}

void KSOutlineViewModel::startChangingExpansion()
{
    std::unique_ptr<ExpansionWalk> walk = std::move(m_expansionAhead);
    // What else the batch changed comes into the rows first: a closing walk takes rows out of them.
    if (!updateRowsInPlace())
        _calculateTasksArray();
    if (!walk->root || walk->root != taskTree())
        return;
    if (walk->expanded) {
        // The rows selected now, and those to be selected at the end of the batch, are in the
        // first step's rows, so that they stay selected.
        for (const KSTreeItemPtr &item : selectedItemsArray())
            walk->awaited.insert(item.get());
        if (m_itemsForSelectIds) {
            for (const QString &id : std::as_const(*m_itemsForSelectIds)) {
                if (const KSTreeItemPtr item = walk->root->itemByID(id))
                    walk->awaited.insert(item.get());
            }
        }
        walk->awaited.removeIf([this](const KSTreeItem *item) { return !isShownInTree(*item, true); });
    }
    if (changeExpansionSlice(*walk, true))
        return;
    m_expansionWalk = std::move(walk);
    m_rowSteps.after(kExpansionStepKey, 0, [this] { expansionStep(); });
}

void KSOutlineViewModel::expansionStep()
{
    // Held here while the step runs: the reports of its own change finish nothing.
    std::unique_ptr<ExpansionWalk> walk = std::move(m_expansionWalk);
    if (!walk)
        return;
    if (!changeExpansionSlice(*walk, true)) {
        m_expansionWalk = std::move(walk);
        m_rowSteps.after(kExpansionStepKey, 0, [this] { expansionStep(); });
        return;
    }
    // The rows are all there: what depends on them (the menus' answers) is asked again.
    if (walk->root == taskTree())
        rowValuesUpdated();
}

void KSOutlineViewModel::finishChangingExpansion()
{
    std::unique_ptr<ExpansionWalk> walk = std::move(m_expansionWalk);
    if (!walk)
        return;
    m_rowSteps.cancel(kExpansionStepKey);
    changeExpansionSlice(*walk, false);
}

bool KSOutlineViewModel::changeExpansionSlice(ExpansionWalk &walk, bool timed)
{
    const KSTreeItemPtr &root = walk.root;
    // The rows are this tree's only while it is shown (a tree shown since is made anew).
    const bool rowsOfWalk = root == taskTree();
    const bool everyItem = _displaysEveryItem();
    const bool first = !walk.started;
    KSTreeItemList changing;
    KSOutlineRows::RowList rows;  // opening: the rows met, in order
    KSTreeItemList closing;       // closing: the rows met that close
    bool rootCloses = false;
    if (first) {
        walk.started = true;
        // Expand-all opens the root too, and a list made by a walk may begin with it.
        const bool member = walk.all ? walk.expanded : walk.isMember(*root);
        const bool changes = member && root->isExpanded() != walk.expanded;
        if (changes)
            changing << root;
        rootCloses = changes && !walk.expanded;
        const bool open = changes ? walk.expanded : root->isExpanded();
        const bool shown = !root->isHidden() && (root->level() == 0 || everyItem || _shouldDisplayItem(*root));
        walk.frames.push_back({root, 0, root->level() + 1, shown && open});
    }
    QElapsedTimer clock;
    clock.start();
    qsizetype visited = 0;
    while (!walk.frames.empty()) {
        // Closing changes no rows past the last item of its list.
        if (!walk.expanded && !walk.itemsLeft()) {
            walk.frames.clear();
            break;
        }
        ExpansionWalk::Frame &frame = walk.frames.back();
        if (frame.next >= frame.parent->totalChildCount()) {
            walk.frames.pop_back();
            continue;
        }
        const KSTreeItemPtr &child = frame.parent->fastEnumerator().objectAtIndex(frame.next++);
        const qsizetype level = frame.level;
        const bool parentShown = frame.shown;
        if (!child)
            continue;
        const bool changes = walk.isMember(*child) && child->isExpanded() != walk.expanded;
        if (changes)
            changing << child;
        const bool open = changes ? walk.expanded : child->isExpanded();
        const bool shown = parentShown && !child->isHidden() && (everyItem || _shouldDisplayItem(*child));
        if (shown && walk.expanded)
            rows << KSOutlineRows::Row{child, level, false};
        else if (shown && changes)
            closing << child;
        // Into every item while items are still to change; past them, opening, into the rows
        // that show their children.
        if (child->totalChildCount() > 0 && (walk.itemsLeft() || (shown && open)))
            walk.frames.push_back({child, 0, level + 1, shown && open});
        if (!walk.awaited.isEmpty())
            walk.awaited.remove(child.get());
        ++visited;
        if (timed && walk.awaited.isEmpty()
            && (visited >= m_itemsPerExpansionStep || (visited % 256 == 0 && clock.elapsed() >= kExpansionStepMs)))
            break;
    }
    while (!walk.frames.empty() && walk.frames.back().next >= walk.frames.back().parent->totalChildCount())
        walk.frames.pop_back();
    const bool done = walk.frames.empty();
    // Items of the list the walk did not meet where the list had them (the tree changed since
    // the list was made without a step of undo) take their expansion at the end all the same,
    // and the rows are made again.
    bool recompute = false;
    if (done && !walk.all) {
        for (; walk.nextItem < walk.items.size(); ++walk.nextItem) {
            const KSTreeItemPtr &item = walk.items.at(walk.nextItem);
            if (item && item->isExpanded() != walk.expanded && item->rootItem() == root) {
                changing << item;
                recompute = true;
            }
        }
    }

    if (!changing.isEmpty()) {
        const QScopedValueRollback applying(m_applyingExpansion, true);
        root->setIsExpandedOfItems(changing, walk.expanded);
        walk.changed->append(changing);
    }
    if (!rowsOfWalk)
        return done;
    if (recompute) {
        dataUpdated();
        return done;
    }
    if (walk.expanded) {
        // Every item met is open now, and so could be opened no further.
        m_rowsWalked += quint64(rows.size());
        if (first) {
            m_rows.assign(std::move(rows));
            m_cachedVisibleChildrenByParentID.clear();
            m_searchResultRows.clear();
            _rowsDidChangeInPlace();
        } else {
            appendTakenRows(std::move(rows), nullptr);
        }
        return done;
    }
    // Closing: each row closed loses the rows below it, and the rows of the tree not walked yet
    // stay as they are, the rows of the tree as it stands.
    bool removed = false;
    if (rootCloses && !m_rows.isEmpty()) {
        m_rows.clear();
        removed = true;
    }
    for (const KSTreeItemPtr &item : std::as_const(closing)) {
        const qsizetype row = m_rows.rowOf(item.get());
        if (!isFound(row))
            continue;
        m_rows.setExpandable(row, canExpandItem(*item));
        const qsizetype level = m_rows.level(row);
        qsizetype end = row + 1;
        while (end < m_rows.size() && m_rows.level(end) > level)
            ++end;
        if (end > row + 1) {
            m_rows.replace(row + 1, end - row - 1, {});
            removed = true;
        }
    }
    if (removed) {
        m_cachedVisibleChildrenByParentID.clear();
        m_searchResultRows.clear();
        _rowsDidChangeInPlace();
    }
    if (!first && m_delegate)
        m_delegate->outlineViewModelDidAppendRows(this);
    return done;
}

KSOutlineRows::Row KSOutlineViewModel::rowFor(const KSTreeItemPtr &item, qsizetype level) const
{
    ++m_rowsWalked;
    return KSOutlineRows::Row{item, level, canExpandItem(*item)};
}

void KSOutlineViewModel::noteRowsChangedAt(const KSTreeItemPtr &item, bool structural)
{
    if (item)
        m_changedItems << ChangedItem{item, structural};
}

void KSOutlineViewModel::updateRows()
{
    if (m_expansionAhead) {
        startChangingExpansion();
        return;
    }
    if (!updateRowsInPlace())
        _calculateTasksArray();
}

bool KSOutlineViewModel::updateRowsInPlace()
{
    finishTakingRowsIn();
    if (m_rowsNeedRecompute || !_canUpdateRowsInPlace() || m_changedItems.size() > kMostChangedItems)
        return false;
    const KSTreeItemPtr root = taskTree();
    const QList<ChangedItem> changed = std::exchange(m_changedItems, {});
    if (changed.isEmpty())
        return true;
    // Each item once, structural when any of its changes was.
    QHash<const KSTreeItem *, bool> structural;
    KSTreeItemList items;
    for (const ChangedItem &change : changed) {
        if (change.item == root)
            return false;  // the rows below the root are all the rows
        const auto found = structural.find(change.item.get());
        if (found == structural.end()) {
            structural.insert(change.item.get(), change.structural);
            items << change.item;
        } else if (change.structural) {
            *found = true;
        }
    }

    // Out go the rows each item showed: a structural one's own row with those below it, an
    // opened, closed or reordered one's rows below it. From the lowest up, so that the rows still
    // to take out stay where they were.
    QList<std::pair<qsizetype, bool>> shown;
    for (const KSTreeItemPtr &item : std::as_const(items)) {
        const qsizetype row = m_rows.rowOf(item.get());
        if (isFound(row))
            shown.append({row, structural.value(item.get())});
    }
    std::sort(shown.begin(), shown.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &[row, withItself] : std::as_const(shown)) {
        const qsizetype level = m_rows.level(row);
        qsizetype end = row + 1;
        while (end < m_rows.size() && m_rows.level(end) > level)
            ++end;
        const qsizetype from = withItself ? row : row + 1;
        if (end > from)
            m_rows.replace(from, end - from, {});
    }

    // In go the rows each item shows now, where they belong; an item below another changed one
    // that shows comes with that one's rows. The last changed first: rows added one after another
    // then each find the next in place.
    for (qsizetype index = items.size() - 1; index >= 0; --index) {
        const KSTreeItemPtr &item = items.at(index);
        if (!isShownInTree(*item))
            continue;
        bool below = false;
        for (KSTreeItemPtr above = item->parent(); above && above != root && !below; above = above->parent())
            below = structural.contains(above.get());
        if (below)
            continue;
        KSOutlineRows::RowList rows;
        const qsizetype row = structural.value(item.get()) ? KSNotFound : m_rows.rowOf(item.get());
        if (isFound(row)) {
            // Its own row stays.
            m_rows.setExpandable(row, canExpandItem(*item));
            if (item->isExpanded())
                appendRowsBelow(*item, m_rows.level(row) + 1, rows);
            m_rows.replace(row + 1, 0, std::move(rows));
            continue;
        }
        if (m_rows.contains(item.get()))
            continue;
        const qsizetype at = rowToInsertBefore(*item);
        if (!isFound(at))
            return false;
        const qsizetype level = item->level();
        rows << rowFor(item, level);
        if (item->isExpanded())
            appendRowsBelow(*item, level + 1, rows);
        m_rows.replace(at, 0, std::move(rows));
    }
    m_cachedVisibleChildrenByParentID.clear();
    m_searchResultRows.clear();  // rows of the old rows
    noteTreeChanged();
    _rowsDidChangeInPlace();
    return true;
}

bool KSOutlineViewModel::isShownInTree(const KSTreeItem &item, bool opened) const
{
    const KSTreeItem *root = taskTree().get();
    const bool everyItem = _displaysEveryItem();
    for (const KSTreeItem *current = &item;;) {
        if (current->isHidden() || (!everyItem && !_shouldDisplayItem(*current)))
            return false;
        const KSTreeItemPtr parent = current->parent();
        if (!parent || !(opened || parent->isExpanded()))
            return false;
        if (parent.get() == root)
            return !root->isHidden();
        current = parent.get();
    }
}

qsizetype KSOutlineViewModel::rowToInsertBefore(const KSTreeItem &item) const
{
    const KSTreeItem *root = taskTree().get();
    for (const KSTreeItem *current = &item; current != root;) {
        const KSTreeItemPtr parent = current->parent();
        if (!parent)
            return KSNotFound;
        const qsizetype position = ChildPosition::positionOf(*parent, *current);
        if (!isFound(position))
            return KSNotFound;
        for (qsizetype next = position + 1; next < parent->totalChildCount(); ++next) {
            const qsizetype row = m_rows.rowOf(parent->totalChildAtIndex(next).get());
            if (isFound(row))
                return row;
        }
        current = parent.get();
    }
    return m_rows.size();
}

bool KSOutlineViewModel::canExpandItem(const KSTreeItem &item) const
{
    return item.canExpand();
}

void KSOutlineViewModel::refreshExpandable(const KSTreeItem *item)
{
    const qsizetype row = m_rows.rowOf(item);
    if (isFound(row))
        m_rows.setExpandable(row, canExpandItem(*item));
}

KSTreeItem::ShouldDisplay KSOutlineViewModel::displayTest() const
{
    return [this](const KSTreeItem &item) { return !item.isHidden() && _shouldDisplayItem(item); };
}

void KSOutlineViewModel::rebuildCaches()
{
    m_cachedVisibleChildrenByParentID.clear();
    noteTreeChanged();
}

void KSOutlineViewModel::noteTreeChanged()
{
    // Unique across models, so that an answer kept for one model is never taken for another's.
    static quint64 nextGeneration = 0;
    m_treeGeneration = ++nextGeneration;
    // Rows walked for a search are the tree's as it was.
    cancelPreparedSearch();
}

bool KSOutlineViewModel::keptAnswer(std::optional<KeptAnswer> &kept, const std::function<bool()> &answer) const
{
    if (!kept || kept->generation != m_treeGeneration)
        kept = KeptAnswer{m_treeGeneration, answer()};
    return kept->value;
}

// ---- addressing by row -------------------------------------------------------------------------

KSTreeItemPtr KSOutlineViewModel::itemAtIndex(qsizetype row) const
{
    if (isNoRow(row))
        return taskTree();
    if (isRow(row))
        return m_rows.item(row);
    KSLog::log(u"WARNING:Out of range"_s);
    return {};
}

qsizetype KSOutlineViewModel::rowOfID(const QString &id) const
{
    if (id.isEmpty() || m_rows.isEmpty())
        return KSNotFound;
    // The tree keeps its own index of IDs up to date (made here the first time it is needed).
    const KSTreeItemPtr root = taskTree();
    if (!root)
        return KSNotFound;
    root->indexTreeIDs();
    const KSTreeItemPtr item = root->itemByID(id);
    return item ? m_rows.rowOf(item.get()) : KSNotFound;
}

qsizetype KSOutlineViewModel::indexOfItem(const KSTreeItem *item) const
{
    // The very object: a copy carrying a row's ID, or an item of another tree, is no row.
    return m_rows.rowOf(item);
}

KSTreeItemPtr KSOutlineViewModel::itemById(const QString &id) const
{
    const qsizetype row = rowOfID(id);
    return row == KSNotFound ? KSTreeItemPtr() : m_rows.item(row);
}

QList<qsizetype> KSOutlineViewModel::indexesArrayWithIDSArray(const QStringList &ids) const
{
    QList<qsizetype> rows;
    for (const QString &id : ids) {
        const qsizetype row = rowOfID(id);
        if (row != KSNotFound)
            rows << row;
    }
    return rows;
}

KSTreeItemList KSOutlineViewModel::rootItemsOf(const QStringList &ids) const
{
    KSTreeItemList items;
    for (const QString &id : ids) {
        if (KSTreeItemPtr item = itemById(id))
            items << item;
    }
    return KSTreeItem::parentItemsFromItems(items);
}

// ---- addressing by parent ----------------------------------------------------------------------

KSTreeItemList KSOutlineViewModel::visibleChildren(const QString &parentID) const
{
    const KSTreeItemPtr root = taskTree();
    const bool isRoot = parentID.isEmpty() || parentID == root->ID();
    const QString key = isRoot ? root->ID() : parentID;
    const auto cached = m_cachedVisibleChildrenByParentID.constFind(key);
    if (cached != m_cachedVisibleChildrenByParentID.constEnd())
        return *cached;

    // The parent is the root or a row; anything else (hidden, inside a collapsed parent, unknown)
    // shows no children. Its children that are rows are the rows one level below it, in order.
    const KSTreeItemPtr parent = isRoot ? root : itemById(parentID);
    if (!parent || parent->totalChildCount() == 0 || (!parent->isExpanded() && !isSearch()))
        return {};
    KSTreeItemList children;
    for (const KSTreeItemPtr &child : parent->fastEnumerator()) {
        if (m_rows.contains(child.get()))
            children << child;
    }
    m_cachedVisibleChildrenByParentID.insert(key, children);
    return children;
}

qsizetype KSOutlineViewModel::indexInParent(const QString &id) const
{
    const KSTreeItemPtr item = itemById(id);
    const KSTreeItemPtr parent = item ? item->parent() : nullptr;
    if (!parent)
        return KSNotFound;
    const qsizetype position = visibleChildren(parent->ID()).indexOf(item);
    return position < 0 ? KSNotFound : position;
}

qsizetype KSOutlineViewModel::childCountOfItem(const QString &parentID) const
{
    return visibleChildren(parentID).size();
}

KSTreeItemPtr KSOutlineViewModel::visibleChildAt(qsizetype position,
                                                                             const QString &parentID) const
{
    return visibleChildren(parentID).value(position);
}

// ---- selection ---------------------------------------------------------------------------------

QList<qsizetype> KSOutlineViewModel::selectedIndexesArray() const
{
    if (!m_dataSource)
        return {};
    QList<qsizetype> rows = m_dataSource->outlineViewModelSelectedItemsIndexSet(this);
    rows.removeIf([this](qsizetype row) { return !isRow(row); });
    // Views mostly give them in order; sorting a selection of every row again costs as much as
    // the rest of a validation.
    if (!std::is_sorted(rows.begin(), rows.end()))
        std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

KSTreeItemList KSOutlineViewModel::itemsOfRows(const QList<qsizetype> &rows) const
{
    KSTreeItemList items;
    items.reserve(rows.size());
    for (qsizetype row : rows) {
        if (isRow(row))
            items << m_rows.item(row);
    }
    return items;
}

KSTreeItemList KSOutlineViewModel::selectedItemsArray() const
{
    return itemsOfRows(selectedIndexesArray());
}

KSTreeItemList KSOutlineViewModel::rootSelectedItems() const
{
    return itemsOfTopRows(selectedIndexesArray());
}

KSTreeItemList KSOutlineViewModel::itemsOfTopRows(const QList<qsizetype> &sortedRows) const
{
    // Rows not yet brought up to date may not lie below the rows they did.
    if (!rowsAreCurrent())
        return KSTreeItem::parentItemsFromItems(itemsOfRows(sortedRows));
    // The rows below a row follow it, deeper than it: a row lies below the last row taken while
    // every row from that one up to it is deeper. Each row is looked at once at most, and one
    // selected row costs nothing of the rows below it.
    KSTreeItemList items;
    qsizetype top = KSNotFound;  // the last row taken
    qsizetype topLevel = 0;
    qsizetype below = 0;         // the rows after top and before this one lie below top
    for (const qsizetype row : sortedRows) {
        if (!isRow(row))
            continue;
        if (isFound(top)) {
            while (below <= row && m_rows.level(below) > topLevel)
                ++below;
            if (below > row)
                continue;
        }
        items << m_rows.item(row);
        top = row;
        topLevel = m_rows.level(row);
        below = row + 1;
    }
    return items;
}

KSTreeItemPtr KSOutlineViewModel::_currentSelectedItem() const
{
    const KSTreeItemList selected = rootSelectedItems();
    if (!selected.isEmpty())
        return selected.last();
    return itemAtIndex(m_dataSource ? m_dataSource->outlineViewModelSelectedItemRowIndex(this) : KSNotFound);
}

KSTreeItemPtr KSOutlineViewModel::_itemForPaste() const
{
    const KSTreeItemPtr current = _currentSelectedItem();
    const KSTreeItemPtr root = taskTree();
    if (current != root)
        return current;
    const KSTreeItemPtr last = root->lastItemForDisplay(displayTest());
    return last ? last : root;
}

KSTreeItemList KSOutlineViewModel::sortedTopMostItemsOfRows(
    bool invertSort, const QList<qsizetype> &rows) const
{
    QList<qsizetype> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    KSTreeItemList items = itemsOfTopRows(sorted);
    if (invertSort)
        std::reverse(items.begin(), items.end());
    return items;
}

qsizetype KSOutlineViewModel::minimumLevelOfSelectedItems() const
{
    qsizetype lowest = KSNotFound;
    for (const KSTreeItemPtr &item : selectedItemsArray())
        lowest = std::min(lowest, item->level());
    return lowest;
}

qsizetype KSOutlineViewModel::indexOfLastSelectedItemWithLowestLevel() const
{
    qsizetype lowest = KSNotFound;
    qsizetype found = KSNotFound;
    // The levels the rows were brought up to date with, while they are current.
    const bool levelsCurrent = rowsAreCurrent();
    for (qsizetype row : selectedIndexesArray()) {
        const qsizetype level = levelsCurrent ? m_rows.level(row) : m_rows.item(row)->level();
        if (level <= lowest) {
            lowest = level;
            found = row;
        }
    }
    return found;
}

// ---- batches -----------------------------------------------------------------------------------

void KSOutlineViewModel::multipleUpdatesWithBlock(const std::function<void()> &block,
                                                  const std::function<void()> &willUpdate,
                                                  const std::function<void()> &didUpdate)
{
    finishTakingRowsIn();
    if (willUpdate)
        willUpdate();
    {
        BatchLevel level(m_isMultipleUpdates);
        if (block)
            block();
    }
    if (didUpdate)
        didUpdate();
}

void KSOutlineViewModel::multipleUpdatesWithBlock(const std::function<void()> &block)
{
    multipleUpdatesWithBlock(
        block, [this] { standardWillUpdate(); }, [this] { standardDidUpdate(); });
}

void KSOutlineViewModel::standardWillUpdate()
{
    const KSTreeItemPtr root = taskTree();
    if (m_isMultipleUpdates == 0 && !root->isLoading() && m_delegate)
        m_delegate->outlineViewModelWillUpdate(this);
}

void KSOutlineViewModel::standardDidUpdate()
{
    const KSTreeItemPtr root = taskTree();
    if (m_isMultipleUpdates != 0 || root->isLoading())
        return;
    // The rows change where the batch changed the tree; the view hears of it as of a reload.
    reportDataUpdated(false, RowsUpdate::WhereChanged);
    if (isSearch())
        configureTreeWithFilteredString();
    if (m_itemsForSelectIds) {
        const QStringList ids = *std::exchange(m_itemsForSelectIds, std::nullopt);
        selectItemsWithIDsArray(ids);
    }
}

// ---- selection by ID ---------------------------------------------------------------------------

void KSOutlineViewModel::selectItemsWithIDsArray(const QStringList &ids)
{
    if (m_isMultipleUpdates != 0) {
        m_itemsForSelectIds = ids;
        return;
    }
    QList<qsizetype> rows;
    for (const QString &id : ids) {
        const qsizetype row = rowOfID(id);
        if (row == KSNotFound)
            KSLog::log(u"WARNING::Tring to select unknown item."_s);
        else
            rows << row;
    }
    if (m_delegate)
        m_delegate->modelShouldSelectRows(rows);
}

void KSOutlineViewModel::registerUndoForSelection()
{
    KSUndoManager *manager = undoManager();
    if (!manager)
        return;
    // Undoing or redoing a step records its inverse, which runs in reverse order and so ends on
    // the first selection recorded; any later one would be overwritten, and each costs the rows
    // selected (undoing a paste of N rows would record N selections of N rows).
    const quint64 group = manager->openGroupSerial();
    if (isUndoingOrRedoing() && group != 0 && group == m_selectionRecordedInGroup)
        return;
    const QStringList ids = idsOf(selectedItemsArray());
    registerUndo([ids](KSOutlineViewModel &model) { model.restoreSelectionForParentItemsWithIDs(ids); });
    m_selectionRecordedInGroup = manager->openGroupSerial();
}

void KSOutlineViewModel::registerUndo(std::function<void(KSOutlineViewModel &)> action)
{
    KSUndoManager *manager = undoManager();
    if (!manager)
        return;
    const QPointer<KSOutlineViewModel> model(this);
    manager->registerUndoWithTarget(this, [model, action = std::move(action)] {
        if (model)
            action(*model);
    });
}

bool KSOutlineViewModel::isUndoingOrRedoing() const
{
    const KSUndoManager *manager = undoManager();
    return manager && (manager->isUndoing() || manager->isRedoing());
}

// ---- undo and redo -----------------------------------------------------------------------------

void KSOutlineViewModel::undo()
{
    if (KSUndoManager *manager = undoManager())
        multipleUpdatesWithBlock([manager] { manager->undo(); });
}

void KSOutlineViewModel::redo()
{
    if (KSUndoManager *manager = undoManager())
        multipleUpdatesWithBlock([manager] { manager->redo(); });
}

bool KSOutlineViewModel::canUndo() const
{
    const KSUndoManager *manager = undoManager();
    return manager && manager->canUndo();
}

bool KSOutlineViewModel::canRedo() const
{
    const KSUndoManager *manager = undoManager();
    return manager && manager->canRedo();
}

QStringList KSOutlineViewModel::idsOf(const KSTreeItemList &items)
{
    QStringList ids;
    ids.reserve(items.size());
    for (const KSTreeItemPtr &item : items)
        ids << item->ID();
    return ids;
}

KSUndoRedoHelperObject KSOutlineViewModel::recordForChild(const KSTreeItemPtr &child) const
{
    const KSTreeItemPtr parent = child ? child->parent() : nullptr;
    if (!parent)
        return {child, parent, 0};
    const qsizetype position = ChildPosition::positionOf(*parent, *child);
    return {child, parent, quint64(position < 0 ? KSNotFound : position)};
}

QList<KSUndoRedoHelperObject> KSOutlineViewModel::recordsForChildren(const KSTreeItemList &children) const
{
    QList<KSUndoRedoHelperObject> records;
    records.reserve(children.size());
    for (const KSTreeItemPtr &child : children)
        records << recordForChild(child);
    // From the highest position down: deleting in this order keeps every recorded position
    // valid for putting the children back in ascending order.
    std::stable_sort(records.begin(), records.end(),
                     [](const KSUndoRedoHelperObject &a, const KSUndoRedoHelperObject &b) { return a.index > b.index; });
    return records;
}

void KSOutlineViewModel::addItemWithHelperObject(KSUndoRedoHelperObject record)
{
    if (!record.child || !record.parentObject)
        return;
    registerUndoForSelection();
    registerUndo([record](KSOutlineViewModel &model) { model.removeItemWithHelperObject(record); });
    // A child still held elsewhere is taken out first, so that it never has two parents.
    if (record.child->parent())
        record.child->deleteFromParent();
    record.parentObject->addChildAtIndex(record.child, qsizetype(record.index));
}

void KSOutlineViewModel::removeItemWithHelperObject(KSUndoRedoHelperObject record)
{
    registerUndoForSelection();
    record = recordForChild(record.child);
    registerUndo([record](KSOutlineViewModel &model) { model.addItemWithHelperObject(record); });
    if (record.parentObject)
        record.child->deleteFromParent();
}

void KSOutlineViewModel::addItemsArrayWithHelperObjects(QList<KSUndoRedoHelperObject> records)
{
    if (records.isEmpty() || !records.first().parentObject)
        return;
    registerUndoForSelection();
    registerUndo([records](KSOutlineViewModel &model) { model.removeItemsArrayWithHelperObjects(records); });
    std::stable_sort(records.begin(), records.end(),
                     [](const KSUndoRedoHelperObject &a, const KSUndoRedoHelperObject &b) { return a.index < b.index; });
    KSTreeItemList children;
    QList<qsizetype> indexes;
    for (const KSUndoRedoHelperObject &record : std::as_const(records)) {
        if (record.child && !record.child->parent()) {
            children << record.child;
            indexes << qsizetype(record.index);
        }
    }
    records.first().parentObject->insertChildren(children, indexes);
}

void KSOutlineViewModel::removeItemsArrayWithHelperObjects(QList<KSUndoRedoHelperObject> records)
{
    registerUndoForSelection();
    const KSTreeItemPtr root = taskTree();
    KSTreeItemList parents;
    // Loading, so that the deletions report nothing one by one.
    root->beginLoading();
    for (KSUndoRedoHelperObject &record : records) {
        record = recordForChild(record.child);
        if (record.parentObject) {
            record.child->deleteFromParent();
            parents << record.parentObject;
        }
    }
    root->endLoading();
    // The deletions reported nothing: the rows are recomputed whole.
    m_rowsNeedRecompute = true;
    m_canCollapseAll.reset();
    // Loading marks nothing modified; without this the next save would keep the deleted rows.
    for (const KSTreeItemPtr &parent : std::as_const(parents))
        parent->setModified(true);
    selectItemsWithIDsArray({});
    registerUndo([records](KSOutlineViewModel &model) { model.addItemsArrayWithHelperObjects(records); });
}

void KSOutlineViewModel::applyOldValueWithHelperObject(const KSUndoRedoValueChangeHelperObject &record)
{
    if (record.object)
        record.object->setValueForKey(record.value, record.key);
}

void KSOutlineViewModel::expandItem(const KSTreeItemPtr &item)
{
    if (!item)
        return;
    registerUndoForSelection();
    registerUndo([item](KSOutlineViewModel &model) { model.collapseItem(item); });
    if (isUndoingOrRedoing())
        item->setIsExpanded(true);
}

void KSOutlineViewModel::collapseItem(const KSTreeItemPtr &item)
{
    if (!item)
        return;
    registerUndoForSelection();
    registerUndo([item](KSOutlineViewModel &model) { model.expandItem(item); });
    if (isUndoingOrRedoing())
        item->setIsExpanded(false);
}

void KSOutlineViewModel::setItemsExpanded(const KSTreeItemList &items, bool expanded)
{
    registerUndoForSelection();
    if (isUndoingOrRedoing() && canChangeExpansionInSteps()) {
        auto changed = std::make_shared<KSTreeItemList>();
        registerUndo([changed, expanded](KSOutlineViewModel &model) { model.setItemsExpanded(*changed, !expanded); });
        changeExpansionInSteps(expanded, &items, changed);
        return;
    }
    registerUndo([items, expanded](KSOutlineViewModel &model) { model.setItemsExpanded(items, !expanded); });
    if (!isUndoingOrRedoing())
        return;
    // Like expand-all itself, it changes rows inside collapsed parents too, and as one report.
    const QScopedValueRollback changingAll(m_isChangingAllExpansion, true);
    taskTree()->setIsExpandedOfItems(items, expanded);
}

// ---- search state ------------------------------------------------------------------------------

void KSOutlineViewModel::configureTreeWithFilteredString()
{
    if (_needHideItemsInSearch())
        taskTree()->setFilteredString(m_filteredString);
    updateSearchResultsArray();
}

void KSOutlineViewModel::updateSearchResultsArray()
{
    // A run under way for this text over this copy of the texts goes on: asked again as the
    // search begins, it would compare every text again.
    if (isSearch() && m_findsResultsInSteps && m_resultsRun && m_resultsRun->text == m_filteredString
        && m_searchTexts && m_resultsRun->texts == m_searchTexts && m_searchTexts->generation == m_treeGeneration)
        return;
    m_searchResultRows.clear();
    cancelResultsRun();
    if (!isSearch()) {
        dropSearchTexts();  // the search is over: the copies go
        return;
    }
    if (!m_findsResultsInSteps) {
        // The rows still to be taken in add theirs as they come.
        appendSearchResults(0);
        return;
    }
    // The texts copied for an earlier text serve while the tree is as it was; the copy under way
    // goes on.
    if (!m_searchTexts || m_searchTexts->generation != m_treeGeneration)
        startSearchTexts();
    // The texts compared while the field waited for this one serve as far as they went.
    if (m_resultsAhead && m_resultsAhead->texts == m_searchTexts && m_resultsAhead->text == m_filteredString)
        m_resultsRun = std::exchange(m_resultsAhead, nullptr);
    else
        m_resultsRun = newResultsRun(m_filteredString, m_searchTexts);
    compareNewSlices(m_resultsRun);
    // Copies what is missing, or finds the results complete, after the caller is done.
    m_resultsSteps.after(kResultsStepKey, 0, [this] { copySearchTexts(); });
}

void KSOutlineViewModel::appendSearchResults(qsizetype firstRow)
{
    for (qsizetype row = firstRow; row < m_rows.size(); ++row) {
        const KSTreeItemPtr &item = m_rows.item(row);
        if (_isItemSearchResult(*item))
            m_searchResultRows << row;
    }
}

void KSOutlineViewModel::setFindsResultsInSteps(bool inSteps)
{
    if (inSteps == m_findsResultsInSteps)
        return;
    m_findsResultsInSteps = inSteps;
    if (isFindingResults())
        updateSearchResultsArray();
}

void KSOutlineViewModel::cancelResultsRun()
{
    m_resultsSteps.cancel(kResultsStepKey);
    cancelRun(m_resultsRun);
}

std::shared_ptr<KSOutlineViewModel::ResultsRun> KSOutlineViewModel::newResultsRun(const QString &text,
                                                                                  std::shared_ptr<SearchTexts> texts)
{
    auto run = std::make_shared<ResultsRun>();
    run->text = text;
    run->texts = std::move(texts);
    run->model = this;
    return run;
}

void KSOutlineViewModel::cancelRun(std::shared_ptr<ResultsRun> &run)
{
    if (const std::shared_ptr<ResultsRun> cancelled = std::exchange(run, nullptr)) {
        cancelled->cancelled = true;
        const QMutexLocker locker(&cancelled->lock);
        cancelled->model = nullptr;
    }
}

// One step: the texts of the next slice of rows that has none, for a few milliseconds at most;
// the results once every row's texts are in and compared.
void KSOutlineViewModel::copySearchTexts()
{
    if (!m_resultsRun)
        return;
    SearchTexts &copy = *m_searchTexts;
    // The rows changed under the copy: what it holds may be gone or moved.
    if (copy.generation != m_treeGeneration) {
        updateSearchResultsArray();
        return;
    }
    if (copy.rows >= m_rows.size()) {
        finishResultsRunIfComplete();
        return;
    }
    ++m_resultStepsTaken;
    constexpr qint64 kStepNs = 8'000'000;
    QElapsedTimer clock;
    clock.start();
    TextSlice slice;
    slice.firstRow = copy.rows;
    const qsizetype end = std::min(m_rows.size(), copy.rows + m_resultRowsPerStep);
    slice.ends.reserve(end - copy.rows);
    for (qsizetype row = copy.rows; row < end; ++row) {
        appendSearchTexts(*m_rows.item(row), slice);
        if ((slice.ends.size() & 1023) == 0 && clock.nsecsElapsed() > kStepNs)
            break;
    }
    addTextSlice(std::move(slice));
    // Once the copy has every row so far, rows taken in from now on bring their texts with them.
    if (copy.rows < m_rows.size())
        m_resultsSteps.after(kResultsStepKey, 0, [this] { copySearchTexts(); });
}

void KSOutlineViewModel::startSearchTexts()
{
    dropSearchTexts();
    m_searchTexts = std::make_shared<SearchTexts>();
    m_searchTexts->generation = m_treeGeneration;
}

void KSOutlineViewModel::dropSearchTexts()
{
    // A million texts let go at once would stop the window: a slice per part, over the next turns.
    if (m_searchTexts)
        KSReleaseQueue::release(std::move(m_searchTexts->slices));
    m_searchTexts.reset();
}

void KSOutlineViewModel::appendSearchTexts(const KSTreeItem &item, TextSlice &slice) const
{
    _searchTexts(item, slice.texts);
    slice.ends << slice.texts.size();
}

std::optional<KSOutlineViewModel::TextSlice> KSOutlineViewModel::textsForNextRows(qsizetype expectedRows) const
{
    if (!isSearch() || !m_findsResultsInSteps || !m_searchTexts || m_searchTexts->generation != m_treeGeneration
        || m_searchTexts->rows != m_rows.size())
        return std::nullopt;
    TextSlice slice;
    slice.firstRow = m_rows.size();
    slice.ends.reserve(expectedRows);
    slice.texts.reserve(expectedRows * 3 / 2);  // a title each, a note for some
    return slice;
}

void KSOutlineViewModel::addTextSlice(TextSlice slice)
{
    appendTextSlice(*m_searchTexts, std::move(slice));
    for (const std::shared_ptr<ResultsRun> &run : {m_resultsRun, m_resultsAhead}) {
        if (run && run->texts == m_searchTexts)
            compareNewSlices(run);
    }
}

void KSOutlineViewModel::appendTextSlice(SearchTexts &copy, TextSlice slice)
{
    if (slice.ends.isEmpty())
        return;
    copy.rows += slice.ends.size();
    copy.slices.push_back(std::make_shared<const TextSlice>(std::move(slice)));
}

void KSOutlineViewModel::compareNewSlices(const std::shared_ptr<ResultsRun> &run)
{
    if (!run || !run->texts)
        return;
    const std::vector<std::shared_ptr<const TextSlice>> &slices = run->texts->slices;
    for (auto slice = run->found.size(); slice < slices.size(); ++slice) {
        run->found.emplace_back();
        QThreadPool::globalInstance()->start([run, slice, texts = slices[slice]] {
            const QStringMatcher matcher(run->text, Qt::CaseInsensitive);
            QList<qsizetype> found;
            qsizetype text = 0;
            for (qsizetype row = 0; row < texts->ends.size(); ++row) {
                if ((row & 4095) == 0 && run->cancelled)
                    return;
                for (const qsizetype rowEnd = texts->ends.at(row); text < rowEnd; ++text) {
                    if (matcher.indexIn(texts->texts.at(text)) >= 0) {
                        found << texts->firstRow + row;
                        text = rowEnd;
                        break;
                    }
                }
            }
            const QMutexLocker locker(&run->lock);
            if (KSOutlineViewModel *model = run->model)
                QMetaObject::invokeMethod(
                    model, [model, run, slice, found] { model->sliceCompared(run, qsizetype(slice), found); },
                    Qt::QueuedConnection);
        });
    }
}

void KSOutlineViewModel::sliceCompared(const std::shared_ptr<ResultsRun> &run, qsizetype slice,
                                       const QList<qsizetype> &rows)
{
    if (run != m_resultsRun && run != m_resultsAhead)
        return;  // an older search's
    run->found[size_t(slice)] = rows;
    ++run->compared;
    m_comparedRows += quint64(run->texts->slices[size_t(slice)]->ends.size());
    if (run == m_resultsRun)
        finishResultsRunIfComplete();
}

void KSOutlineViewModel::finishResultsRunIfComplete()
{
    const std::shared_ptr<ResultsRun> run = m_resultsRun;
    if (!run || run->texts != m_searchTexts || isTakingRowsIn() || m_searchTexts->rows != m_rows.size()
        || run->compared != qsizetype(m_searchTexts->slices.size()))
        return;
    // The rows changed since the texts were copied: the rows found may be others now.
    if (m_searchTexts->generation != m_treeGeneration) {
        updateSearchResultsArray();
        return;
    }
    m_resultsRun.reset();
    qsizetype count = 0;
    for (const QList<qsizetype> &rows : run->found)
        count += rows.size();
    m_searchResultRows.reserve(count);
    for (const QList<qsizetype> &rows : run->found)
        m_searchResultRows += rows;
    emit searchResultsUpdated();
}

bool KSOutlineViewModel::_isItemSearchResult(const KSTreeItem &item) const
{
    const auto *titled = dynamic_cast<const KSTreeItemWithTitle *>(&item);
    return titled && titled->title().contains(m_filteredString, Qt::CaseInsensitive);
}

void KSOutlineViewModel::_searchTexts(const KSTreeItem &item, QStringList &texts) const
{
    if (const auto *titled = dynamic_cast<const KSTreeItemWithTitle *>(&item))
        texts << titled->title();
}

bool KSOutlineViewModel::_shouldReorderIntoItem(const KSTreeItem &item) const
{
    return item.totalChildCount() > 0 && item.isExpanded();
}

// ---- the tree's reports ------------------------------------------------------------------------

bool KSOutlineViewModel::shouldConsiderEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &reporter,
                                             unsigned event) const
{
    if (!item || item->isLoading())
        return false;
    if (isSearch())
        return true;
    if (m_isChangingAllExpansion && isExpansionEvent(event))
        return true;
    // A child being added has no parent yet, a deleted one none any more: its parent is the one
    // that reports it.
    if ((event == KSTreeItemEventTypeAdd || event == KSTreeItemEventTypeDelete) && reporter && reporter != item)
        return reporter->isExpanded() && reporter->allParentsExpanded();
    return item->allParentsExpanded();
}

void KSOutlineViewModel::treeEvent(const KSTreeEvent &event)
{
    // The walk of rows still to take in must not meet a tree changed under it.
    finishTakingRowsIn();
    switch (event.kind()) {
    case KSTreeEvent::ActionFailed:
    case KSTreeEvent::IdWillUpdate:
    case KSTreeEvent::HeldTreeWillChange:
        break;
    case KSTreeEvent::IdDidUpdate:
        rebuildCaches();
        break;
    case KSTreeEvent::HeldTreeDidChange:
        noteTreeChanged();
        if (event.item() && event.key() == kIsGroupKey) {
            refreshExpandable(event.item().get());
            m_canCollapseAll.reset();
        }
        break;
    default:
        KSTreeItemEventsNotifier::treeEvent(event);
        return;
    }
    if (m_delegate)
        m_delegate->treeEvent(event);
}

void KSOutlineViewModel::treeItemWillEvent(const KSTreeItemPtr &item, unsigned event)
{
    childItemWillEvent(item, item ? item->parent() : nullptr, event);
}

void KSOutlineViewModel::treeItemDidEvent(const KSTreeItemPtr &item, unsigned event)
{
    childItemDidEvent(item, item ? item->parent() : nullptr, event);
}

void KSOutlineViewModel::childItemWillEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent,
                                            unsigned event)
{
    finishTakingRowsIn();
    if (!shouldConsiderEvent(item, parent, event))
        return;
    // The did-event of a deletion may come without the parent (a notifier on the way forwards
    // only the item, which has none by then): the deleted row is noted now.
    if (event == KSTreeItemEventTypeDelete)
        noteRowsChangedAt(item, true);
    if (event == KSTreeItemEventTypeDelete && !isUndoingOrRedoing()) {
        const KSUndoRedoHelperObject record = recordForChild(item);
        registerUndoForSelection();
        registerUndo([record](KSOutlineViewModel &model) { model.addItemWithHelperObject(record); });
    }
    if (m_delegate) {
        if (_shouldUpdateAnimated())
            m_delegate->treeItemWillEvent(item, event);
        else
            m_delegate->modelWillUpdateSilently(this, item, event);
    }
    if (m_isMultipleUpdates == 0 && m_delegate)
        m_delegate->outlineViewModelWillUpdate(this);
}

void KSOutlineViewModel::childItemDidEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent,
                                           unsigned event)
{
    noteTreeChanged();
    // Whether rows can be opened or items closed may change with any event, shown or not.
    if (event == KSTreeItemEventTypeAdd || event == KSTreeItemEventTypeDelete)
        refreshExpandable(parent.get());
    else if (isExpansionEvent(event))
        refreshExpandable(item.get());
    noteCollapsibleChange(item, parent, event);
    if (!shouldConsiderEvent(item, parent, event))
        return;
    // While undoing or redoing, the inverse action that makes the change registers its own
    // inverse; registering again here would grow every step at each round trip.
    if (!isUndoingOrRedoing()) {
        if (event == KSTreeItemEventTypeAdd) {
            const KSUndoRedoHelperObject record = recordForChild(item);
            registerUndoForSelection();
            registerUndo([record](KSOutlineViewModel &model) { model.removeItemWithHelperObject(record); });
        } else if (m_isChangingAllExpansion && isExpansionEvent(event)) {
            m_rowsChangingExpansion << item;
        } else if (event == KSTreeItemEventTypeExpand) {
            expandItem(item);
        } else if (event == KSTreeItemEventTypeCollapse) {
            collapseItem(item);
        }
    }
    const bool outsideBatch = m_isMultipleUpdates == 0;
    // Moves, sorts and replaced child lists change the rows too, and the view reloads them next.
    // Outside a search, the rows are then current for the reload below.
    const bool rowsCurrent = event <= KSTreeItemEventTypeReplace && outsideBatch && !isSearch();
    if (event <= KSTreeItemEventTypeReplace) {
        // The rows change at an added or deleted child, below an opened or closed item, and below
        // one whose children were reordered or replaced; inside a batch, at its end.
        noteRowsChangedAt(item, event <= KSTreeItemEventTypeDelete);
        if (outsideBatch) {
            updateRows();
            if (isSearch())
                configureTreeWithFilteredString();
        }
    }
    if (event == KSTreeItemEventTypeLevel && outsideBatch)
        dataUpdated();
    const bool animated = _shouldUpdateAnimated();
    if (!animated && m_delegate)
        m_delegate->modelDidUpdateSilently(this);
    if (animated) {
        if (m_delegate)
            m_delegate->treeItemDidEvent(item, event);
    } else if (outsideBatch) {
        reportDataUpdated(false, rowsCurrent ? RowsUpdate::None : RowsUpdate::Recompute);
    }
}

void KSOutlineViewModel::treeItemsWillEvent(const KSTreeItemPtr &item, unsigned event,
                                            const KSTreeItemList &items)
{
    finishTakingRowsIn();
    // A step of a change in steps: it brings the rows in step and records the change itself.
    if (m_applyingExpansion || !shouldConsiderEvent(item, nullptr, event))
        return;
    if (event == KSTreeItemEventTypeDelete) {
        if (!isUndoingOrRedoing()) {
            const QList<KSUndoRedoHelperObject> records = recordsForChildren(items);
            registerUndo([records](KSOutlineViewModel &model) { model.addItemsArrayWithHelperObjects(records); });
        }
        selectItemsWithIDsArray({});
    }
    if (!m_delegate)
        return;
    if (m_isMultipleUpdates == 0)
        m_delegate->treeItemsWillEvent(item, event, items);
    else if (isExpansionEvent(event))
        m_delegate->modelWillUpdateSilently(this, item, event);
}

void KSOutlineViewModel::treeItemsDidEvent(const KSTreeItemPtr &item, unsigned event,
                                           const KSTreeItemList &items)
{
    noteTreeChanged();
    if (event == KSTreeItemEventTypeAdd || event == KSTreeItemEventTypeDelete) {
        refreshExpandable(item.get());
        for (const KSTreeItemPtr &child : items)
            noteCollapsibleChange(child, item, event);
    } else {
        m_canCollapseAll.reset();
    }
    if (m_applyingExpansion || !shouldConsiderEvent(item, nullptr, event))
        return;
    if (event == KSTreeItemEventTypeAdd && !isUndoingOrRedoing()) {
        const QList<KSUndoRedoHelperObject> records = recordsForChildren(items);
        registerUndo([records](KSOutlineViewModel &model) { model.removeItemsArrayWithHelperObjects(records); });
    }
    if (event == KSTreeItemEventTypeAdd || event == KSTreeItemEventTypeDelete) {
        // The rows follow at once, inside a batch too.
        for (const KSTreeItemPtr &child : items)
            noteRowsChangedAt(child, true);
        updateRows();
    }
    if (isExpansionEvent(event)) {
        // Expand-all gathers the items to undo as one step; any other change of many items
        // registers its own.
        if (!isUndoingOrRedoing()) {
            if (m_isChangingAllExpansion && m_rowsChangingExpansion.isEmpty())
                m_rowsChangingExpansion = items;  // shared, not copied row by row
            else if (m_isChangingAllExpansion)
                m_rowsChangingExpansion << items;
            else
                setItemsExpanded(items, event == KSTreeItemEventTypeExpand);
        }
        // Rows open or close all over the outline: one walk of the rows it shows then costs
        // less than finding each change's place.
        m_rowsNeedRecompute = true;
        if (m_isMultipleUpdates == 0)
            updateRows();
        else if (m_delegate)
            m_delegate->modelDidUpdateSilently(this);
    }
    if (m_isMultipleUpdates == 0 && m_delegate)
        m_delegate->treeItemsDidEvent(item, event, items);
    // After the rows are recomputed, so that outside a batch the new rows can be selected.
    if (event == KSTreeItemEventTypeAdd)
        selectItemsWithIDsArray(idsOf(items));
}

void KSOutlineViewModel::treeItemPropertyWillChange(const KSTreeItemPtr &item, const QString &key,
                                                    const QVariant &oldValue)
{
    finishTakingRowsIn();
    if (m_isMultipleUpdates == 0 && m_delegate)
        m_delegate->treeItemPropertyWillChange(item, key, oldValue);
}

void KSOutlineViewModel::treeItemPropertyDidChange(const KSTreeItemPtr &item,
                                                   const QString &key,
                                                   const QVariant &oldValue,
                                                   const QVariant &newValue)
{
    noteTreeChanged();
    if (item && key == kIsGroupKey) {
        refreshExpandable(item.get());
        m_canCollapseAll.reset();
    }
    // A report with no row (a command's single report for many rows) registers a step that writes
    // nothing back, and the delegate still hears it.
    // A renamed row is filtered and marked like the others at once; inside a batch the rows wait
    // for its end, which filters again.
    if (item && key == kTitleKey && isSearch() && m_isMultipleUpdates == 0) {
        configureTreeWithFilteredString();
        dataUpdated();
    }
    const KSUndoRedoValueChangeHelperObject record{item, key, oldValue};
    if (_registersSelectionUndoForKey(key))
        registerUndoForSelection();
    // Also while undoing or redoing: undoing a change registers the redo that makes it again.
    registerUndo([record](KSOutlineViewModel &model) { model.applyOldValueWithHelperObject(record); });
    if (m_isMultipleUpdates == 0 && m_delegate)
        m_delegate->treeItemPropertyDidChange(item, key, oldValue, newValue);
}

void KSOutlineViewModel::treeItemPropertiesDidChange(const KSTreeItemPtr &,
                                                     const QList<KSTreeItemPropertyChangesObject> &changes)
{
    for (const KSTreeItemPropertyChangesObject &change : changes)
        treeItemPropertyDidChange(change.item, change.key, change.propertyValueOld,
                                  change.propertyValueNew);
}
