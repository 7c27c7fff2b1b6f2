#include "KSTreeSnapshot.h"

#include "KSTreeItem.h"

#include <QMutex>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <unordered_map>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The tag byte in front of each value. Numbers keep the type the key's getter gave them, so that
// a value read back is the one that was read.
enum Tag : quint8 { NotCopied, Absent, False, True, LongLong, ULongLong, Double, String, Other, Tree };

void putNumber(std::vector<quint8> &bytes, quint64 number)
{
    while (number >= 0x80) {
        bytes.push_back(quint8(number | 0x80));
        number >>= 7;
    }
    bytes.push_back(quint8(number));
}

quint64 takeNumber(const std::vector<quint8> &bytes, qsizetype &position)
{
    quint64 number = 0;
    for (int shift = 0;; shift += 7) {
        const quint8 byte = bytes[size_t(position++)];
        number |= quint64(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return number;
    }
}

size_t itemsIn(const KSTreeItem &item)
{
    size_t items = 1;
    for (const KSTreeItemPtr &child : item.fastEnumerator())
        items += itemsIn(*child);
    return items;
}

// Room for what the remaining items are likely to need, projected from what the items so far
// took: a snapshot is mostly writing fresh memory, and growing by doubling would write every
// value again at each step and leave a third of the memory unused on average.
template<typename Vector>
void makeRoom(Vector &vector, size_t itemsDone, size_t itemsInAll)
{
    constexpr size_t kMargin = 64;
    if (vector.capacity() - vector.size() >= kMargin || itemsDone == 0)
        return;
    const size_t projected = vector.size() * itemsInAll / itemsDone + vector.size() / 8 + kMargin;
    vector.reserve(std::max(projected, vector.capacity() + vector.capacity() / 2));
}

// The fresh memory of a large reservation about to be written whole, faulted in at once: page by
// page, on a virtualised machine, the faults take about twice as long as the writing they make room for.
template<typename Vector>
void faultInRoom(const Vector &vector)
{
#if defined(MADV_POPULATE_WRITE)
    constexpr size_t kLeast = size_t(1) << 20;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const auto *data = reinterpret_cast<const char *>(vector.data());
    const uintptr_t from = (uintptr_t(data + vector.size() * sizeof(*vector.data())) + page - 1) & ~(page - 1);
    const uintptr_t to = uintptr_t(data + vector.capacity() * sizeof(*vector.data())) & ~(page - 1);
    if (to > from && to - from >= kLeast)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);  // else as they come
#else
    Q_UNUSED(vector)
#endif
}

// Room for a few items more than a snapshot of that many items took.
size_t withRoom(size_t size)
{
    return size + size / 64;
}

// Hands unused room back only where it is a good part of the whole: copying would cost as much
// as the snapshot took to make. What stays leaves room for a few items more, so that the next
// snapshot of a tree that grew a little still fits this one's storage (see SpareStorage).
template<typename Vector>
void trim(Vector &vector)
{
    if (vector.capacity() - vector.size() <= vector.size() / 4)
        return;
    Vector trimmed;
    trimmed.reserve(withRoom(vector.size()));
    trimmed.insert(trimmed.end(), std::make_move_iterator(vector.begin()), std::make_move_iterator(vector.end()));
    vector.swap(trimmed);
}

// Snapshots smaller than this neither take nor leave spare storage.
constexpr size_t kSpareMinimum = 4096;

}  // namespace

// The storage of the last large snapshot freed, emptied, kept for the next one: the saves of a
// document make snapshots of about the same size one after another. Otherwise most of the time a
// snapshot takes goes to the first touch of its fresh memory (page faults, which on virtualised
// machines cost far more than the copying), on the main thread at every save. It holds about 100
// bytes per item of the tree last saved.
struct KSTreeSnapshot::SpareStorage
{
    QMutex mutex;
    std::vector<Record> records;
    std::vector<quint8> bytes;
    std::vector<QString> strings;
};

KSTreeSnapshot::SpareStorage &KSTreeSnapshot::spareStorage()
{
    // Never destroyed: a snapshot may be freed on any thread while the process ends.
    static auto *spare = new SpareStorage;
    return *spare;
}

void KSTreeSnapshot::releaseSpareStorage()
{
    SpareStorage &spare = spareStorage();
    std::vector<Record> records;
    std::vector<quint8> bytes;
    std::vector<QString> strings;
    QMutexLocker locker(&spare.mutex);
    records.swap(spare.records);
    bytes.swap(spare.bytes);
    strings.swap(spare.strings);
}

// Much larger storage would be trimmed again at once, which costs what it saves.
bool KSTreeSnapshot::fits(const SpareStorage &spare, size_t items)
{
    return spare.records.capacity() >= items && spare.records.capacity() <= 2 * items;
}

void KSTreeSnapshot::prepareSpareStorage() const
{
    const size_t items = size_t(count());
    if (items < kSpareMinimum)
        return;
    SpareStorage &spare = spareStorage();
    {
        QMutexLocker locker(&spare.mutex);
        if (fits(spare, items))
            return;
    }
    // Written once here, so that the snapshot that takes them finds them in memory.
    std::vector<Record> records(withRoom(items));
    std::vector<quint8> bytes(withRoom(m_bytes.size()));
    std::vector<QString> strings(withRoom(m_strings.size()));
    records.clear();
    bytes.clear();
    strings.clear();
    QMutexLocker locker(&spare.mutex);
    if (fits(spare, items))
        return;
    records.swap(spare.records);
    bytes.swap(spare.bytes);
    strings.swap(spare.strings);
}

void KSTreeSnapshot::takeSpareStorage(size_t items)
{
    if (items < kSpareMinimum)
        return;
    SpareStorage &spare = spareStorage();
    QMutexLocker locker(&spare.mutex);
    if (!fits(spare, items))
        return;
    m_records.swap(spare.records);
    m_bytes.swap(spare.bytes);
    m_strings.swap(spare.strings);
}

KSTreeSnapshot::~KSTreeSnapshot()
{
    if (m_records.capacity() < kSpareMinimum)
        return;
    m_records.clear();
    m_bytes.clear();
    m_strings.clear();
    SpareStorage &spare = spareStorage();
    QMutexLocker locker(&spare.mutex);
    m_records.swap(spare.records);
    m_bytes.swap(spare.bytes);
    m_strings.swap(spare.strings);
    // What was spare before is freed with the members, once the lock is released.
}

std::atomic<quint64> KSTreeSnapshot::s_epoch = 1;

std::shared_ptr<const KSTreeSnapshot> KSTreeSnapshot::make(const KSTreeItem &root, qsizetype expectedItems,
                                                          const EachItem &visit)
{
    auto snapshot = std::make_shared<KSTreeSnapshot>();
    const size_t items = expectedItems > 0 ? size_t(expectedItems) : itemsIn(root);
    snapshot->takeSpareStorage(items);
    if (snapshot->m_records.capacity() < items) {
        snapshot->m_records.reserve(withRoom(items));
        faultInRoom(snapshot->m_records);
    }
    snapshot->m_rootSerial = root.serial();
    snapshot->add(root, items, root.serial(), visit ? &visit : nullptr);
    trim(snapshot->m_records);
    trim(snapshot->m_bytes);
    trim(snapshot->m_strings);
    snapshot->settle();
    ++s_epoch;
    return snapshot;
}

bool KSTreeSnapshot::readsWhole(const KSTreeItem &root, const std::shared_ptr<const KSTreeSnapshot> &previous)
{
    // A held tree's changes leave no mark on its holder: such trees are read whole.
    return !previous || previous->m_rootSerial != root.serial() || root.m_snapshotTree != root.serial()
        || previous->m_broken || previous->m_holdsTrees;
}

bool KSTreeSnapshot::isInLastSnapshot(const KSTreeItem &item, quint64 tree)
{
    return item.m_snapshotTree == tree;
}

bool KSTreeSnapshot::hasChanges(const KSTreeItem &item)
{
    return item.m_changedSinceSnapshot || item.m_changeBelowSinceSnapshot;
}

void KSTreeSnapshot::addUnchanged(const KSTreeItem &item)
{
    m_records.push_back({nullptr, KSItemID(), item.serial(), 0, 0, 0, 0});
}

std::shared_ptr<const KSTreeSnapshot> KSTreeSnapshot::makeChanges(const KSTreeItem &root,
                                                                  const std::shared_ptr<const KSTreeSnapshot> &previous)
{
    if (readsWhole(root, previous))
        return make(root);
    if (!hasChanges(root))
        return previous;
    auto snapshot = std::make_shared<KSTreeSnapshot>();
    snapshot->m_rootSerial = root.serial();
    snapshot->m_previous = previous;
    snapshot->m_holdsTrees = previous->m_holdsTrees;
    snapshot->addChanges(root, root.serial());
    ++s_epoch;
    return snapshot;
}

void KSTreeSnapshot::addChanges(const KSTreeItem &item, quint64 tree)
{
    // Not in the last snapshot (new, from elsewhere, or back after a snapshot): read whole.
    if (!isInLastSnapshot(item, tree)) {
        add(item, 0, tree);
        return;
    }
    if (!hasChanges(item)) {
        addUnchanged(item);
        return;
    }
    addRecord(item, tree);
    for (const KSTreeItemPtr &child : item.fastEnumerator())
        addChanges(*child, tree);
}

// ---- in steps ------------------------------------------------------------------------------------

KSTreeSnapshot::Maker::Maker(std::shared_ptr<const KSTreeItem> root, std::shared_ptr<const KSTreeSnapshot> previous)
    : m_root(std::move(root))
    , m_expected(previous ? previous->settledSizes() : Sizes{})
{
    start(std::move(previous));
}

KSTreeSnapshot::Maker::~Maker() = default;

void KSTreeSnapshot::Maker::start(std::shared_ptr<const KSTreeSnapshot> previous)
{
    m_stack.clear();
    m_changesSeen = KSTreeItem::changesOnThisThread();
    const KSTreeItem &root = *m_root;
    if (previous && !readsWhole(root, previous) && !hasChanges(root)) {
        m_snapshot = std::const_pointer_cast<KSTreeSnapshot>(std::move(previous));
        m_made = true;
        return;
    }
    m_made = false;
    m_snapshot = std::make_shared<KSTreeSnapshot>();
    m_snapshot->m_rootSerial = root.serial();
    const bool whole = !previous || readsWhole(root, previous);
    // The previous snapshot may be being completed on another thread: only what never changes
    // once it is made is read of it here.
    if (!whole) {
        m_snapshot->m_holdsTrees = previous->m_holdsTrees;
        m_snapshot->m_previous = std::move(previous);
    }
    m_snapshot->addRecord(root, root.serial());
    m_stack.push_back({&root, 0, 0, whole});
}

bool KSTreeSnapshot::Maker::advance(const QDeadlineTimer &deadline)
{
    if (m_made)
        return true;
    // A change since the last step: what was read may no longer be the tree, and the marks of
    // the rows read are spent, so the tree is read again, whole.
    if (KSTreeItem::changesOnThisThread() != m_changesSeen) {
        start(nullptr);
        ++m_restarts;
    }
    // A tree that keeps changing between steps is read in one go after a few attempts.
    constexpr int kRestartsInSteps = 2;
    const bool inSteps = m_restarts <= kRestartsInSteps;
    KSTreeSnapshot &snapshot = *m_snapshot;
    const quint64 tree = m_root->serial();
    constexpr int kItemsBetweenClockReads = 256;
    int untilClock = kItemsBetweenClockReads;
    while (!m_stack.empty()) {
        if (--untilClock == 0) {
            untilClock = kItemsBetweenClockReads;
            makeRoom();
            if (inSteps && deadline.hasExpired()) {
                m_changesSeen = KSTreeItem::changesOnThisThread();
                return false;
            }
        }
        Frame &frame = m_stack.back();
        if (frame.child == frame.item->totalChildCount()) {
            if (frame.whole)
                snapshot.m_records[frame.record].subtreeSize = quint32(snapshot.m_records.size() - frame.record);
            m_stack.pop_back();
            continue;
        }
        const KSTreeItem &child = *frame.item->fastEnumerator().objectAtIndex(frame.child++);
        const bool whole = frame.whole || !isInLastSnapshot(child, tree);
        if (!whole && !hasChanges(child)) {
            snapshot.addUnchanged(child);
            continue;
        }
        const size_t record = snapshot.m_records.size();
        snapshot.addRecord(child, tree);
        m_stack.push_back({&child, record, 0, whole});
    }
    finish();
    return true;
}

// Storage a vector outgrows is copied whole into fresh memory: at a million items a tenth of a
// second in one step. Once a snapshot has read this many items it is taken to be about as large
// as the last one, and given the room at once; a few changed rows of a large tree grow theirs
// as they go and take nothing they do not use.
void KSTreeSnapshot::Maker::makeRoom()
{
    constexpr size_t kItemsBeforeRoom = 16384;
    KSTreeSnapshot &snapshot = *m_snapshot;
    if (snapshot.m_records.size() < kItemsBeforeRoom || snapshot.m_records.capacity() >= m_expected.records)
        return;
    snapshot.m_records.reserve(withRoom(m_expected.records));
    snapshot.m_bytes.reserve(withRoom(m_expected.bytes));
    snapshot.m_strings.reserve(withRoom(m_expected.strings));
}

void KSTreeSnapshot::Maker::finish()
{
    // Not trimmed: that too would copy the whole snapshot in one step. Room it leaves unused was
    // never written, and its storage goes on to the next snapshot.
    if (!m_snapshot->m_previous)
        m_snapshot->settle();
    ++s_epoch;
    m_made = true;
}

// ---- in one pass ----------------------------------------------------------------------------------

void KSTreeSnapshot::add(const KSTreeItem &item, size_t itemsInAll, quint64 tree, const EachItem *visit)
{
    const size_t index = m_records.size();
    if (itemsInAll > 0) {
        makeRoom(m_bytes, index, itemsInAll);
        makeRoom(m_strings, index, itemsInAll);
    }
    if (visit)
        (*visit)(item);
    addRecord(item, tree);
    // The children's memory is asked for at once rather than one child after the other: a large
    // tree is spread over far more memory than the caches hold.
    for (const KSTreeItemPtr &child : item.fastEnumerator())
        __builtin_prefetch(child.get());
    for (const KSTreeItemPtr &child : item.fastEnumerator())
        add(*child, itemsInAll, tree, visit);
    m_records[index].subtreeSize = quint32(m_records.size() - index);
}

void KSTreeSnapshot::addRecord(const KSTreeItem &item, quint64 tree)
{
    const KSTreeItemClassInfo *itemClass = &item.classInfo();
    if (m_records.empty() || m_records.back().itemClass != itemClass) {
        if (std::find(m_classes.cbegin(), m_classes.cend(), itemClass) == m_classes.cend())
            m_classes.push_back(itemClass);
    }
    const quint8 flags = (item.needsReloading() ? NeedsReloading : 0) | (item.isHidden() ? Hidden : 0)
        | (item.modified() ? Modified : 0);
    m_records.push_back({itemClass, item.idKey(), item.serial(), 1, quint32(item.totalChildCount()),
                         quint32(m_bytes.size()), flags});
    ++m_itemsRead;
    // As copyFrom() reads the source: the keys it is asked to copy, through their getters.
    for (const KSTreeItemPropertyKey *key : itemClass->keys()) {
        if (item.shouldCopyProperty(key->name)) {
            addValue(key->read(item), item, *key);
        } else {
            m_bytes.push_back(NotCopied);
            m_hasEveryValue = false;
        }
    }
    // Recorded as it is now: the marks are spent.
    item.m_snapshotTree = tree;
    item.m_changedSinceSnapshot = false;
    item.m_changeBelowSinceSnapshot = false;
}

void KSTreeSnapshot::completeFromPrevious()
{
    const std::shared_ptr<const KSTreeSnapshot> previous = std::exchange(m_previous, nullptr);
    previous->complete();
    // The records read when the snapshot was made hold the changed items, each followed by its
    // children; an item taken from the previous snapshot comes with its whole subtree there.
    KSTreeSnapshot changed;
    changed.m_records.swap(m_records);
    changed.m_bytes.swap(m_bytes);
    changed.m_strings.swap(m_strings);
    changed.m_others.swap(m_others);
    changed.m_trees.swap(m_trees);
    const std::vector<Record> &changes = changed.m_records;

    std::unordered_map<quint64, quint32> previousItems;
    previousItems.reserve(previous->m_records.size());
    for (size_t i = 0; i < previous->m_records.size(); ++i)
        previousItems.emplace(previous->m_records[i].serial, quint32(i));
    const size_t expected = previous->m_records.size() + changes.size();
    takeSpareStorage(expected);
    m_records.reserve(withRoom(expected));
    m_hasEveryValue = m_hasEveryValue && previous->m_hasEveryValue;
    for (const KSTreeItemClassInfo *itemClass : previous->m_classes) {
        if (std::find(m_classes.cbegin(), m_classes.cend(), itemClass) == m_classes.cend())
            m_classes.push_back(itemClass);
    }

    bool whole = true;
    size_t next = 0;  // in changes
    const std::function<void()> takeNext = [&] {
        const Record &change = changes[next++];
        if (!change.itemClass) {
            const auto found = previousItems.find(change.serial);
            if (found == previousItems.end()) {
                whole = false;
                return;
            }
            const size_t first = found->second;
            const size_t end = first + previous->m_records[first].subtreeSize;
            for (size_t i = first; i < end; ++i) {
                Record record = previous->m_records[i];
                record.valuesAt = quint32(m_bytes.size());
                copyValues(*previous, previous->m_records[i].valuesAt, *record.itemClass);
                m_records.push_back(std::move(record));
            }
            return;
        }
        const size_t index = m_records.size();
        Record record = change;
        record.valuesAt = quint32(m_bytes.size());
        copyValues(changed, change.valuesAt, *change.itemClass);
        m_records.push_back(std::move(record));
        for (quint32 child = 0; child < change.childCount && whole; ++child)
            takeNext();
        m_records[index].subtreeSize = quint32(m_records.size() - index);
    };
    if (!changes.empty())
        takeNext();
    if (!whole || next != changes.size()) {
        m_broken = true;
        m_records.clear();
        m_classes.clear();
    }
    trim(m_records);
    trim(m_bytes);
    trim(m_strings);
    settle();
}

KSTreeSnapshot::Sizes KSTreeSnapshot::settledSizes() const
{
    if (!m_settled.load(std::memory_order_acquire))
        return {};
    return {m_records.size(), m_bytes.size(), m_strings.size()};
}

void KSTreeSnapshot::copyValues(const KSTreeSnapshot &from, qsizetype position, const KSTreeItemClassInfo &itemClass)
{
    for (qsizetype key = 0; key < qsizetype(itemClass.keys().size()); ++key) {
        const quint8 tag = from.m_bytes[size_t(position++)];
        m_bytes.push_back(tag);
        switch (Tag(tag)) {
        case NotCopied:
        case Absent:
        case False:
        case True:
            break;
        case LongLong:
        case ULongLong:
            putNumber(m_bytes, takeNumber(from.m_bytes, position));
            break;
        case Double:
            m_bytes.insert(m_bytes.end(), from.m_bytes.begin() + position,
                           from.m_bytes.begin() + position + qsizetype(sizeof(double)));
            position += qsizetype(sizeof(double));
            break;
        case String:
            putNumber(m_bytes, m_strings.size());
            m_strings.push_back(from.m_strings[size_t(takeNumber(from.m_bytes, position))]);
            break;
        case Other:
            putNumber(m_bytes, m_others.size());
            m_others.push_back(from.m_others[size_t(takeNumber(from.m_bytes, position))]);
            break;
        case Tree:
            putNumber(m_bytes, m_trees.size());
            m_trees.push_back(from.m_trees[size_t(takeNumber(from.m_bytes, position))]);
            break;
        }
    }
}

bool KSTreeSnapshot::isWhole() const
{
    complete();
    return !m_broken;
}

void KSTreeSnapshot::addValue(const QVariant &value, const KSTreeItem &, const KSTreeItemPropertyKey &key)
{
    if (!value.isValid()) {
        m_bytes.push_back(Absent);
        return;
    }
    if (key.isTreeItem()) {
        if (const KSTreeItemPtr tree = value.value<KSTreeItemPtr>()) {
            m_bytes.push_back(Tree);
            putNumber(m_bytes, m_trees.size());
            m_trees.push_back(make(*tree));
            m_holdsTrees = true;
            return;
        }
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        m_bytes.push_back(value.toBool() ? True : False);
        return;
    case QMetaType::LongLong: {
        const qint64 number = value.toLongLong();
        m_bytes.push_back(LongLong);
        putNumber(m_bytes, (quint64(number) << 1) ^ quint64(number >> 63));
        return;
    }
    case QMetaType::ULongLong:
        m_bytes.push_back(ULongLong);
        putNumber(m_bytes, value.toULongLong());
        return;
    case QMetaType::Double: {
        const double number = value.toDouble();
        m_bytes.push_back(Double);
        quint8 raw[sizeof number];
        std::memcpy(raw, &number, sizeof number);
        m_bytes.insert(m_bytes.end(), raw, raw + sizeof raw);
        return;
    }
    case QMetaType::QString:
        m_bytes.push_back(String);
        putNumber(m_bytes, m_strings.size());
        m_strings.push_back(value.toString());
        return;
    default:
        m_bytes.push_back(Other);
        putNumber(m_bytes, m_others.size());
        m_others.push_back(value);
        return;
    }
}

bool KSTreeSnapshot::readValue(qsizetype &position, Value *value) const
{
    value->tree.reset();
    switch (Tag(m_bytes[size_t(position++)])) {
    case NotCopied:
        return false;
    case Absent:
        value->value = QVariant();
        return true;
    case False:
    case True:
        value->value = QVariant(m_bytes[size_t(position - 1)] == True);
        return true;
    case LongLong: {
        const quint64 zigzag = takeNumber(m_bytes, position);
        value->value = QVariant(qlonglong(qint64(zigzag >> 1) ^ -qint64(zigzag & 1)));
        return true;
    }
    case ULongLong:
        value->value = QVariant(qulonglong(takeNumber(m_bytes, position)));
        return true;
    case Double: {
        double number;
        std::memcpy(&number, &m_bytes[size_t(position)], sizeof number);
        position += qsizetype(sizeof number);
        value->value = QVariant(number);
        return true;
    }
    case String:
        value->value = QVariant(m_strings[size_t(takeNumber(m_bytes, position))]);
        return true;
    case Other:
        value->value = m_others[size_t(takeNumber(m_bytes, position))];
        return true;
    case Tree:
        value->tree = m_trees[size_t(takeNumber(m_bytes, position))];
        value->value = QVariant();
        return true;
    }
    return false;
}

namespace {
std::atomic<quint64> s_itemsThawed = 0;
}

quint64 KSTreeSnapshot::itemsThawed()
{
    return s_itemsThawed.load();
}

KSTreeItemPtr KSTreeSnapshot::thaw() const
{
    complete();
    if (m_records.empty())
        return nullptr;
    s_itemsThawed += m_records.size();
    qsizetype index = 0;
    return thawItem(index);
}

// As copyDeep(true) makes the copy: a new item of the class filled by copyFrom().
KSTreeItemPtr KSTreeSnapshot::thawItem(qsizetype &index) const
{
    const Record &record = m_records[size_t(index++)];
    const KSTreeItemPtr item = record.itemClass->createObject();
    item->beginLoading();
    qsizetype position = record.valuesAt;
    Value value;
    for (const KSTreeItemPropertyKey *key : record.itemClass->keys()) {
        if (!readValue(position, &value))
            continue;
        item->setValueForKey(value.tree ? QVariant::fromValue(value.tree->thaw()) : value.value, key->name);
    }
    item->setID(record.id.toString());
    item->setNeedsReloading(record.flags & NeedsReloading);
    item->setIsHiddenDeep(record.flags & Hidden, false);
    KSTreeItemList children;
    children.reserve(record.childCount);
    for (quint32 i = 0; i < record.childCount; ++i)
        children << thawItem(index);
    item->setChildItems(children);
    item->setModified(record.flags & Modified);
    item->endLoading();
    return item;
}
