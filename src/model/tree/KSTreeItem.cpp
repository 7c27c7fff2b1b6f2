#include "KSTreeItem.h"

#include "KSTreeSnapshot.h"

#include "model/xml/EZElement.h"
#include "model/xml/KSTreeItemDictionaryForm.h"
#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSLog.h"
#include "foundation/core/KSTypes.h"

#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <bit>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace {

const KSTreeItemPropertyKey &isExpandedKey()
{
    static const auto key = KSTreeItemPropertyKey::make<KSTreeItem, bool, &KSTreeItem::isExpanded,
                                                        &KSTreeItem::setIsExpanded>(u"isExpanded"_s);
    return key;
}

const KSTreeItemPropertyKey &isGroupKey()
{
    static const auto key =
        KSTreeItemPropertyKey::make<KSTreeItem, bool, &KSTreeItem::isGroup, &KSTreeItem::setIsGroup>(u"isGroup"_s);
    return key;
}

KSTreeItemPtr heldValue(const KSTreeItem &item, const KSTreeItemPropertyKey &key)
{
    return key.read(item).value<KSTreeItemPtr>();
}

// Tree values are the same when they are one object or deeply equal.
bool sameValue(const KSTreeItemPropertyKey &key, const QVariant &a, const QVariant &b)
{
    if (!key.isTreeItem())
        return a == b;
    const KSTreeItemPtr x = a.value<KSTreeItemPtr>(), y = b.value<KSTreeItemPtr>();
    return x == y || (x && y && x->isEqual(*y));
}


} // namespace

// ---- the tree's ID index -----------------------------------------------------------------------

class KSTreeItem::IDIndex
{
public:
    explicit IDIndex(KSTreeItem &root) : m_root(&root) {}

    KSTreeItem *root() const { return m_root; }
    // Nothing in the tree that a validation would repair: every item loaded, with an ID of its
    // own.
    bool isClean() const { return m_later.empty() && m_withoutID == 0 && m_notLoaded == 0; }
    // The item with the ID when exactly one item of the tree has it; *several tells the others.
    KSTreeItem *holder(const QString &id, bool *several) const
    {
        const Slot *slot = id.isEmpty() ? nullptr : find(id, KSIDHash()(id));
        *several = slot && m_later.count(id) != 0;
        return slot ? slot->item : nullptr;
    }

    void add(KSTreeItem &item)
    {
        if (item.m_needsReloading)
            ++m_notLoaded;
        enter(item);
    }
    void remove(KSTreeItem &item)
    {
        if (item.m_needsReloading)
            --m_notLoaded;
        leave(item, item.m_ID);
    }
    // The item holds its new ID already.
    void rekey(KSTreeItem &item, const QString &oldID)
    {
        leave(item, oldID);
        enter(item);
    }
    void reloadingChanged(bool needsReloading) { m_notLoaded += needsReloading ? 1 : -1; }

private:
    // Each slot keeps the hash of the ID it was entered under, so that a search looks at the
    // items themselves (memory spread over the whole tree) only where the hashes match, and an
    // item is found by its slot even after its ID has changed.
    struct Slot
    {
        size_t hash;
        KSTreeItem *item;  // none for an empty slot
    };
    // A slot that held an item and was emptied: the search for an ID goes on past it.
    static KSTreeItem *tombstone() { return reinterpret_cast<KSTreeItem *>(quintptr(1)); }

    // Calls visit with each slot along the search path of the hash up to the first empty one,
    // until visit answers true; answers that slot.
    template<typename Visit>
    Slot *probe(size_t hash, Visit visit) const
    {
        if (m_slots.empty())
            return nullptr;
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot &slot = const_cast<Slot &>(m_slots[i]);
            if (!slot.item)
                return nullptr;
            if (slot.item != tombstone() && slot.hash == hash && visit(slot))
                return &slot;
        }
    }
    Slot *find(const QString &id, size_t hash) const
    {
        return probe(hash, [&id](const Slot &slot) { return slot.item->m_ID == id; });
    }

    void enter(KSTreeItem &item)
    {
        if (item.m_ID.isEmpty()) {
            ++m_withoutID;
            return;
        }
        const size_t hash = KSIDHash()(item.m_ID);
        if (find(item.m_ID, hash)) {
            m_later.emplace(item.m_ID, &item);
            return;
        }
        if ((m_used + 1) * 2 > m_slots.size())
            rehash();
        place({hash, &item});
        ++m_count;
        ++m_used;
    }

    // id is the ID the item was entered under.
    void leave(KSTreeItem &item, const QString &id)
    {
        if (id.isEmpty()) {
            --m_withoutID;
            return;
        }
        if (Slot *slot = probe(KSIDHash()(id), [&item](const Slot &slot) { return slot.item == &item; })) {
            // Another holder of the ID, if any, takes its place.
            const auto later = m_later.find(id);
            if (later != m_later.end()) {
                slot->item = later->second;
                m_later.erase(later);
            } else {
                slot->item = tombstone();
                --m_count;
            }
            return;
        }
        const auto [first, last] = m_later.equal_range(id);
        for (auto it = first; it != last; ++it) {
            if (it->second == &item) {
                m_later.erase(it);
                return;
            }
        }
    }

    void place(const Slot &entry)
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = entry.hash & mask;
        while (m_slots[i].item && m_slots[i].item != tombstone())
            i = (i + 1) & mask;
        m_slots[i] = entry;
    }

    void rehash()
    {
        // At most a third full afterwards, so that the next rehash is a sixth of the slots away
        // even when removals left the count where it was.
        std::vector<Slot> old = std::exchange(m_slots, {});
        m_slots.assign(std::max<size_t>(16, std::bit_ceil(size_t(m_count + 1) * 3)), Slot{0, nullptr});
        for (const Slot &slot : old) {
            if (slot.item && slot.item != tombstone())
                place(slot);
        }
        m_used = m_count;
    }

    KSTreeItem *m_root;
    std::vector<Slot> m_slots;  // open addressing by ID; the first holder of each ID
    size_t m_count = 0;         // items in the slots
    size_t m_used = 0;          // slots that are not empty (items and tombstones)
    std::unordered_multimap<QString, KSTreeItem *, KSIDHash> m_later;  // the other holders of IDs
    qsizetype m_withoutID = 0;
    qsizetype m_notLoaded = 0;
};

void KSTreeItem::noteReloadingChange(bool needsReloading)
{
    m_treeIndex->reloadingChanged(needsReloading);
}

KSTreeItem::IDIndex &KSTreeItem::rootIndex()
{
    if (!m_treeIndex) {
        auto *index = new IDIndex(*this);
        moveSubtreeToIndex(index);
    }
    return *m_treeIndex;
}

void KSTreeItem::indexTreeIDs()
{
    rootItem()->rootIndex();
}

void KSTreeItem::moveSubtreeToIndex(IDIndex *index)
{
    // A subtree is in one index or in none, so one look at its root tells.
    if (m_treeIndex == index)
        return;
    if (m_treeIndex && m_treeIndex->root() == this) {
        dropOwnIndex();  // a root that joins another tree
        if (!index)
            return;
    }
    if (m_treeIndex)
        m_treeIndex->remove(*this);
    m_treeIndex = index;
    if (index)
        index->add(*this);
    // A merge rebuilds several child lists from the same items, one list at a time: a child still
    // listed here may already belong to another parent, whose index it keeps.
    for (const KSTreeItemPtr &child : m_childsCollection) {
        const KSTreeItemPtr childParent = child->m_parent.lock();
        if (!childParent || childParent.get() == this)
            child->moveSubtreeToIndex(index);
    }
}

void KSTreeItem::dropOwnIndex()
{
    IDIndex *index = m_treeIndex;
    const std::function<void(KSTreeItem &)> leave = [&](KSTreeItem &item) {
        item.m_treeIndex = nullptr;
        for (const KSTreeItemPtr &child : item.m_childsCollection) {
            if (child->m_treeIndex == index)
                leave(*child);
        }
    };
    leave(*this);
    delete index;
}

// ---- creation ----------------------------------------------------------------------------------

namespace {

std::atomic<quint64> s_nextSerial = 1;

}  // namespace

KSTreeItem::KSTreeItem(CreationKey)
    : m_serial(s_nextSerial++)
    , m_ID(newUUIDString())
{
    m_childsCollection.setDelegate(this);
}

KSTreeItem::~KSTreeItem()
{
    if (m_treeIndex) {
        if (m_treeIndex->root() == this)
            dropOwnIndex();
        else
            m_treeIndex->remove(*this);
    }
    // The children outlive us only where someone else holds them; their parent link has expired.
    m_childsCollection.setDelegate(nullptr);
}

void KSTreeItem::init()
{
    const QString id = defaultId();
    if (!id.isEmpty())
        setID(id);
    setDefaultValues();
}

const KSTreeItemClassInfo &KSTreeItem::staticClassInfo()
{
    static const KSTreeItemClassInfo info(u"KSTreeItem"_s, nullptr, {&isExpandedKey(), &isGroupKey()},
                                          []() -> KSTreeItemPtr { return create<KSTreeItem>(); });
    return info;
}

const KSTreeItemClassInfo &KSTreeItem::classInfo() const
{
    return staticClassInfo();
}

// ---- identity ----------------------------------------------------------------------------------

void KSTreeItem::setID(const QString &newID)
{
    if (!newID.isNull() && !m_ID.isNull() && newID == m_ID)
        return;
    const QString oldID = m_ID;
    const bool report = !isLoading();
    const auto notifier = report ? eventsNotifier() : nullptr;
    if (notifier)
        notifier->treeItemIdWillUpdateFromNewID(shared_from_this(), oldID, newID);
    if (const KSTreeItemPtr parentItem = parent())
        parentItem->m_childsCollection.changeIDForItemWithIDToID(oldID, newID, this);
    noteChangeForSnapshot();
    m_ID = newID;
    if (m_treeIndex)
        m_treeIndex->rekey(*this, oldID);
    if (notifier)
        notifier->treeItemIdDidUpdateFromNewID(shared_from_this(), oldID, newID);
}

void KSTreeItem::fixIDsDeepWithProps(bool deep, bool withProps)
{
    setID(newUUIDString());
    if (withProps) {
        for (const KSTreeItemPropertyKey *key : classInfo().treeItemKeys()) {
            if (const KSTreeItemPtr value = heldValue(*this, *key))
                value->fixIDsDeepWithProps(true, withProps);
        }
    }
    if (deep) {
        for (const KSTreeItemPtr &child : m_childsCollection.toArray())
            child->fixIDsDeepWithProps(true, withProps);
    }
}

void KSTreeItem::setupIDs()
{
    if (m_ID.isEmpty())
        fixIDsDeepWithProps(false, false);
    for (const KSTreeItemPtr &child : m_childsCollection.toArray())
        child->setupIDs();
}

void KSTreeItem::fixDuplicatedIDs(KSIDSet &seen)
{
    // The empty ID is never entered, so it never counts as seen.
    if (!m_ID.isEmpty() && !seen.insert(m_ID).second) {
        do {
            fixIDsDeepWithProps(false, false);
        } while (!seen.insert(m_ID).second);
    }
    for (const KSTreeItemPtr &child : m_childsCollection.toArray())
        child->fixDuplicatedIDs(seen);
}

void KSTreeItem::validateIDs()
{
    if (!isAllItemsLoaded()) {
        KSLog::log(u"WARNING::Try to validate IDs but not all child IDs loaded yet"_s);
        return;
    }
    repairIDs();
}

void KSTreeItem::repairIDs()
{
    setupIDs();
    KSIDSet seen;
    seen.reserve(size_t(1 + subtreeSize()));
    fixDuplicatedIDs(seen);
}

bool KSTreeItem::hasValidIDs() const
{
    if (m_treeIndex && m_treeIndex->isClean())
        return true;
    if (!isAllItemsLoaded())
        return false;
    KSIDSet seen;
    seen.reserve(size_t(1 + subtreeSize()));
    return collectUniqueIDs(seen);
}

bool KSTreeItem::collectUniqueIDs(KSIDSet &seen) const
{
    if (m_ID.isEmpty() || !seen.insert(m_ID).second)
        return false;
    return std::all_of(m_childsCollection.begin(), m_childsCollection.end(),
                       [&seen](const KSTreeItemPtr &child) { return child->collectUniqueIDs(seen); });
}

qsizetype KSTreeItem::subtreeSize() const
{
    qsizetype size = totalChildsCount();
    for (const KSTreeItemPtr &child : m_childsCollection)
        size += child->subtreeSize();
    return size;
}

void KSTreeItem::validate(bool deep)
{
    if (isLoading())
        return;
    const KSTreeItemPtr root = rootItem();
    // Nothing anywhere in the tree to repair: the walks below would change nothing.
    if (root->m_validationHeld > 0 || root->rootIndex().isClean())
        return;
    // Once the whole subtree is loaded, validating it from here leaves nothing for the
    // descendants to repair; only a partly loaded subtree needs them to validate their own.
    if (isAllItemsLoaded()) {
        repairIDs();
        return;
    }
    validateIDs();
    if (deep) {
        for (const KSTreeItemPtr &child : m_childsCollection.toArray())
            child->validate(true);
    }
}

bool KSTreeItem::isSameId(const KSTreeItem &other) const
{
    return !m_ID.isNull() && !other.m_ID.isNull() && m_ID == other.m_ID;
}

int KSTreeItem::compare(const KSTreeItem &other) const
{
    return QString::compare(m_ID, other.m_ID);
}

// ---- persistent values -------------------------------------------------------------------------

QVariant KSTreeItem::valueForKey(const QString &key) const
{
    if (const KSTreeItemPropertyKey *property = classInfo().keyNamed(key))
        return property->read(*this);
    KSLog::log(u"WARNING: valueForUndefinedKey:%1"_s.arg(key));
    return {};
}

bool KSTreeItem::setValueForKey(const QVariant &value, const QString &key)
{
    const KSTreeItemPropertyKey *property = classInfo().keyNamed(key);
    if (!property) {
        KSLog::log(u"WARNING::setValue:forUndefinedKey:%1"_s.arg(key));
        return false;
    }
    if (!property->accepts(value)) {
        KSLog::log(u"WARNING::Refused a value of type %1 for the key %2 of %3"_s.arg(
            QString::fromLatin1(value.typeName() ? value.typeName() : "none"), key, ksClassName()));
        return false;
    }
    property->write(*this, value);
    return true;
}

std::optional<KSValueKind> KSTreeItem::valueKindForKey(const QString &key) const
{
    if (const KSTreeItemPropertyKey *property = classInfo().keyNamed(key))
        return property->kind;
    return std::nullopt;
}

bool KSTreeItem::shouldCopyProperty(const QString &) const
{
    return true;
}

void KSTreeItem::forInAllChildsListWithProperties(const std::function<void(const KSTreeItemPtr &)> &callback) const
{
    for (const KSTreeItemPtr &child : m_childsCollection.toArray())
        callback(child);
    for (const KSTreeItemPropertyKey *key : classInfo().treeItemKeys()) {
        if (const KSTreeItemPtr value = builtHeldTree(*key))
            callback(value);
    }
}

KSTreeItemPtr KSTreeItem::builtHeldTree(const KSTreeItemPropertyKey &key) const
{
    return heldValue(*this, key);
}

std::shared_ptr<const KSTreeSnapshot> KSTreeItem::frozenHeldTree(const KSTreeItemPropertyKey &) const
{
    return nullptr;
}

void KSTreeItem::setIsGroup(bool isGroup)
{
    changeValue(isGroupKey(), m_isGroup, isGroup);
}

void KSTreeItem::setIsExpanded(bool expanded)
{
    if (expanded == m_isExpanded)
        return;
    const unsigned event = expanded ? KSTreeItemEventTypeExpand : KSTreeItemEventTypeCollapse;
    willEvent(event);
    changeValue(isExpandedKey(), m_isExpanded, expanded);
    didEvent(event);
}

QString KSTreeItem::writableText(const KSTreeItemPropertyKey &key, const QString &text) const
{
    qsizetype removed = 0;
    QString writable = EZElement::writableText(text, &removed);
    if (removed > 0) {
        KSLog::log(u"WARNING::Removed %1 character(s) that a file cannot hold from the %2 of item %3"_s.arg(removed).arg(
            key.name, ID()));
    }
    return writable;
}

void KSTreeItem::observedValueWillChange(const KSTreeItemPropertyKey &key, const QVariant &oldValue)
{
    // Expansion travels as events 2 and 3, not as a property change.
    if (isLoading() || !m_sendChangesNotifications || &key == &isExpandedKey())
        return;
    const auto notifier = eventsNotifier();
    if (!notifier)
        return;
    if (key.isTreeItem())
        notifier->treeItemHeldTreeWillChange(shared_from_this(), key.name, oldValue);
    else
        notifier->treeItemPropertyWillChange(shared_from_this(), key.name, oldValue);
}

void KSTreeItem::observedValueDidChange(const KSTreeItemPropertyKey &key, const QVariant &oldValue,
                                        const QVariant &newValue)
{
    if (isLoading() || !m_sendChangesNotifications || &key == &isExpandedKey())
        return;
    if (sameValue(key, oldValue, newValue))
        return;
    setModified(true);
    const auto notifier = eventsNotifier();
    if (!notifier)
        return;
    if (key.isTreeItem())
        notifier->treeItemHeldTreeDidChange(shared_from_this(), key.name, oldValue,
                                            newValue);
    else
        notifier->treeItemPropertyDidChange(shared_from_this(), key.name, oldValue,
                                            newValue);
}

void KSTreeItem::linkHeldValue(const KSTreeItemPtr &oldValue, const KSTreeItemPtr &newValue)
{
    if (oldValue && oldValue->m_ownerObject.lock().get() == this) {
        oldValue->setEventsNotifier(nullptr);
        oldValue->m_ownerObject.reset();
    }
    if (newValue) {
        // A held tree reports to its holder and lives in the holder's counters, like a child,
        // but has no parent: its root stays its own root.
        newValue->setEventsNotifier(this);
        newValue->m_ownerObject = weak_from_this();
        m_holdsTree = true;
        newValue->setIsLoading(m_loading);
        newValue->setIsObservable(m_isObservable);
        newValue->setIsMultipleChangesEnabled(m_multipleChanges);
    }
}

// ---- flags and counters ------------------------------------------------------------------------

void KSTreeItem::setModifiedDeep(bool modified, bool deep)
{
    setModified(modified);
    if (deep) {
        for (const KSTreeItemPtr &child : m_childsCollection)
            child->setModifiedDeep(modified, true);
    }
}

void KSTreeItem::setNeedsReloadingDeep(bool needsReloading, bool deep)
{
    setNeedsReloading(needsReloading);
    if (deep) {
        for (const KSTreeItemPtr &child : m_childsCollection)
            child->setNeedsReloadingDeep(needsReloading, true);
    }
}

void KSTreeItem::setIsHiddenDeep(bool hidden, bool deep)
{
    if (!deep && hidden == m_isHidden)
        return;
    if (hidden != m_isHidden)
        noteChangeForSnapshot();
    m_isHidden = hidden;
    for (const KSTreeItemPtr &child : m_childsCollection)
        child->setIsHidden(hidden);
}

bool KSTreeItem::hasHiddenItems() const
{
    return m_isHidden
        || std::any_of(m_childsCollection.begin(), m_childsCollection.end(),
                       [](const KSTreeItemPtr &child) { return child->hasHiddenItems(); });
}

void KSTreeItem::setSendChangesNotifications(bool send)
{
    m_sendChangesNotifications = send;
    for (const KSTreeItemPtr &child : m_childsCollection)
        child->setSendChangesNotifications(send);
}

void KSTreeItem::beginLoading()
{
    ++m_loading;
    forInAllChildsListWithProperties([](const KSTreeItemPtr &item) { item->beginLoading(); });
}

void KSTreeItem::endLoading()
{
    if (m_loading > 0)
        --m_loading;
    forInAllChildsListWithProperties([](const KSTreeItemPtr &item) { item->endLoading(); });
}

void KSTreeItem::setIsLoading(int loading)
{
    m_loading = loading;
    forInAllChildsListWithProperties([loading](const KSTreeItemPtr &item) { item->setIsLoading(loading); });
}

void KSTreeItem::beginObservation()
{
    if (m_isObservable == 0)
        addKVOObservers();
    ++m_isObservable;
    forInAllChildsListWithProperties([](const KSTreeItemPtr &item) { item->beginObservation(); });
}

void KSTreeItem::endObservation()
{
    const int before = m_isObservable;
    if (m_isObservable > 0)
        --m_isObservable;
    if (before <= 1)
        removeKVOObservers();
    forInAllChildsListWithProperties([](const KSTreeItemPtr &item) { item->endObservation(); });
}

void KSTreeItem::setIsObservable(int observable)
{
    if (observable != 0 && m_isObservable == 0)
        addKVOObservers();
    else if (observable == 0 && m_isObservable != 0)
        removeKVOObservers();
    m_isObservable = observable;
    forInAllChildsListWithProperties([observable](const KSTreeItemPtr &item) { item->setIsObservable(observable); });
}

void KSTreeItem::beginMultipleChanges()
{
    ++m_multipleChanges;
    forInAllChildsListWithProperties([](const KSTreeItemPtr &item) { item->beginMultipleChanges(); });
}

void KSTreeItem::endMultipleChanges()
{
    // An unmatched end would leave a negative counter, which holds every later report back.
    if (m_multipleChanges <= 0)
        KSLog::log(u"WARNING::endMultipleChanges without a matching beginMultipleChanges on %1"_s.arg(m_ID));
    leaveBatchLevel();
}

void KSTreeItem::leaveBatchLevel()
{
    forInAllChildsListWithProperties([](const KSTreeItemPtr &item) { item->leaveBatchLevel(); });
    if (m_multipleChanges > 0)
        --m_multipleChanges;
    if (m_multipleChanges != 0 || m_itemsPropertyChanges.isEmpty())
        return;
    const QList<KSTreeItemPropertyChangesObject> changes = std::exchange(m_itemsPropertyChanges, {});
    if (const auto notifier = eventsNotifier())
        notifier->treeItemPropertyValueDidChangeWithArray(shared_from_this(), changes);
}

void KSTreeItem::setIsMultipleChangesEnabled(qint64 multipleChanges)
{
    m_multipleChanges = multipleChanges;
    forInAllChildsListWithProperties(
        [multipleChanges](const KSTreeItemPtr &item) { item->setIsMultipleChangesEnabled(multipleChanges); });
}

// ---- copying and equality ----------------------------------------------------------------------

KSTreeItemPtr KSTreeItem::copy() const
{
    const KSTreeItemPtr item = createObject();
    item->beginLoading();
    for (const KSTreeItemPropertyKey *key : classInfo().keys()) {
        QVariant value = key->read(*this);
        if (!value.isValid())
            continue;
        if (key->isTreeItem())
            value = QVariant::fromValue(value.value<KSTreeItemPtr>()->copy());
        key->write(*item, value);
    }
    item->setID(m_ID);
    item->setNeedsReloading(false);
    for (const KSTreeItemPtr &child : m_childsCollection) {
        // A class may make default children in setDefaultValues; those take the source's content.
        if (const KSTreeItemPtr existing = item->childWithId(child->ID()))
            KSTreeItemDictionaryForm::configureWithItem(*existing, child.get());
        else
            item->addChild(child->copy());
    }
    item->m_childIdsArray = m_childIdsArray;
    item->endLoading();
    return item;
}

KSTreeItemPtr KSTreeItem::copyDeep(bool deep) const
{
    const KSTreeItemPtr item = createObject();
    item->copyFrom(*this, deep);
    return item;
}

void KSTreeItem::copyFrom(const KSTreeItem &source, bool deep)
{
    beginLoading();
    const bool sameClass = &source.classInfo() == &classInfo();
    for (const KSTreeItemPropertyKey *key : classInfo().keys()) {
        if (!source.shouldCopyProperty(key->name))
            continue;
        if (key->isTreeItem() && copyHeldTreeFrom(source, *key))
            continue;
        QVariant value = sameClass ? key->read(source) : source.valueForKey(key->name);
        if (key->isTreeItem() && value.isValid())
            value = QVariant::fromValue(value.value<KSTreeItemPtr>()->copyDeep(true));
        setValueForKey(value, key->name);
    }
    setID(source.m_ID);
    setNeedsReloading(source.m_needsReloading);
    m_isHidden = source.m_isHidden;
    if (deep) {
        KSTreeItemList children;
        children.reserve(source.totalChildsCount());
        for (const KSTreeItemPtr &child : source.m_childsCollection)
            children << child->copyDeep(true);
        setChildItems(children);
    }
    setModified(source.m_modified);
    endLoading();
}

bool KSTreeItem::isEqual(const KSTreeItem &other, bool withTreeItemProperties, bool idsComparison) const
{
    if (this == &other)
        return true;
    if (&classInfo() != &other.classInfo())
        return false;
    if (idsComparison && !isSameId(other))
        return false;
    for (const KSTreeItemPropertyKey *key : classInfo().keys()) {
        if (!isPropertyEqual(*key, withTreeItemProperties, other))
            return false;
    }
    if (childsCount() != other.childsCount() || totalChildsCount() != other.totalChildsCount())
        return false;
    for (qsizetype i = 0; i < totalChildsCount(); ++i) {
        if (!totalChildAtIndex(i)->isEqual(*other.totalChildAtIndex(i), withTreeItemProperties, idsComparison))
            return false;
    }
    return true;
}

bool KSTreeItem::isPropertyEqual(const KSTreeItemPropertyKey &key, bool withTreeItemProperties,
                                 const KSTreeItem &other) const
{
    // Without tree values, a tree-typed key compares equal whether its trees are there or not:
    // nothing of them needs to be read (or built).
    if (key.isTreeItem() && !withTreeItemProperties)
        return true;
    const QVariant a = key.read(*this);
    const QVariant b = key.read(other);
    if (!a.isValid() && !b.isValid())
        return true;
    if (!a.isValid() || !b.isValid())
        return key.isTreeItem() && !withTreeItemProperties;
    if (key.isTreeItem())
        return !withTreeItemProperties || a.value<KSTreeItemPtr>()->isEqual(*b.value<KSTreeItemPtr>());
    return a == b;
}

// ---- links -------------------------------------------------------------------------------------

void KSTreeItem::setEventsNotifier(KSTreeItemEventsNotifier *notifier)
{
    m_eventsNotifier = notifier ? notifier->notifierLink() : std::weak_ptr<KSTreeItemEventsNotifier>();
}

void KSTreeItem::setParent(const KSTreeItemPtr &parent)
{
    m_parent = parent;
}

KSTreeItemPtr KSTreeItem::ownerObject() const
{
    if (KSTreeItemPtr owner = m_ownerObject.lock())
        return owner;
    if (const KSTreeItemPtr parentItem = parent())
        return parentItem->ownerObject();
    return {};
}

// ---- finding -----------------------------------------------------------------------------------

KSTreeItemPtr KSTreeItem::itemByID(const QString &id) const
{
    if (id.isEmpty())
        return {};
    if (m_treeIndex) {
        // The one holder of the ID in the tree, when it lies in this subtree; with several
        // holders the walk below finds the first.
        bool several = false;
        KSTreeItem *holder = m_treeIndex->holder(id, &several);
        if (!holder)
            return {};
        if (!several) {
            for (KSTreeItemPtr item = holder->shared_from_this(); item; item = item->parent()) {
                if (item.get() == this)
                    return holder->shared_from_this();
            }
            return {};
        }
    }
    if (m_ID == id)
        return std::const_pointer_cast<KSTreeItem>(shared_from_this());
    for (const KSTreeItemPtr &child : m_childsCollection) {
        if (KSTreeItemPtr found = child->itemByID(id))
            return found;
    }
    return {};
}

bool KSTreeItem::isParentForItem(const KSTreeItem *item) const
{
    if (!item || item == this)
        return false;
    return itemByID(item->ID()) != nullptr;
}

KSTreeItemPtr KSTreeItem::childWithId(const QString &id, bool deep) const
{
    if (!deep)
        return m_childsCollection.objectByID(id);
    for (const KSTreeItemPtr &child : m_childsCollection) {
        if (child->ID() == id)
            return child;
        if (KSTreeItemPtr found = child->childWithId(id, true))
            return found;
    }
    return {};
}

KSTreeItemPtr KSTreeItem::itemFromArrayWithId(const KSTreeItemList &items, const QString &id)
{
    const auto it = std::find_if(items.cbegin(), items.cend(),
                                 [&id](const KSTreeItemPtr &item) { return item->ID() == id; });
    return it == items.cend() ? KSTreeItemPtr() : *it;
}

qsizetype KSTreeItem::indexOfChildWithID(const QString &id) const
{
    if (id.isEmpty())
        return KSNotFound;
    for (const KSTreeItemPtr &child : m_childsCollection) {
        if (stringsAreEqual(child->ID(), id, true))
            return indexOfChild(child.get());
    }
    return KSNotFound;
}

qsizetype KSTreeItem::childsCount() const
{
    return std::count_if(m_childsCollection.begin(), m_childsCollection.end(),
                         [](const KSTreeItemPtr &child) { return !child->isHidden(); });
}

KSTreeItemPtr KSTreeItem::childAtIndex(qsizetype index) const
{
    if (index < 0)
        return {};
    for (const KSTreeItemPtr &child : m_childsCollection) {
        if (child->isHidden())
            continue;
        if (index-- == 0)
            return child;
    }
    return {};
}

qsizetype KSTreeItem::indexOfChild(const KSTreeItem *child) const
{
    if (!child || child->isHidden())
        return KSNotFound;
    qsizetype position = 0;
    for (const KSTreeItemPtr &candidate : m_childsCollection) {
        if (candidate.get() == child)
            return position;
        if (!candidate->isHidden())
            ++position;
    }
    return KSNotFound;
}

KSIndexPath KSTreeItem::indexPath() const
{
    QList<qsizetype> indexes;
    const KSTreeItem *item = this;
    for (KSTreeItemPtr parentItem = parent(); parentItem; parentItem = parentItem->parent()) {
        indexes.prepend(parentItem->indexOfChild(item));
        item = parentItem.get();
    }
    return KSIndexPath(indexes);
}

KSTreeItemPtr KSTreeItem::itemByIndexPath(const KSIndexPath &path) const
{
    KSTreeItemPtr item = std::const_pointer_cast<KSTreeItem>(shared_from_this());
    for (qsizetype index : path.indexes()) {
        item = item->childAtIndex(index);
        if (!item)
            return {};
    }
    return item;
}

int KSTreeItem::visibleChildsCount(bool deep) const
{
    int count = 0;
    for (const KSTreeItemPtr &child : m_childsCollection) {
        if (child->isHidden())
            continue;
        ++count;
        if (deep && child->isGroup() && child->isExpanded())
            count += child->visibleChildsCount(true);
    }
    return count;
}

KSTreeItemList KSTreeItem::visibleChildItems() const
{
    KSTreeItemList items;
    for (const KSTreeItemPtr &child : m_childsCollection) {
        if (!child->isHidden())
            items << child;
    }
    return items;
}

qsizetype KSTreeItem::maxChildsLevel() const
{
    qsizetype deepest = 0;
    for (const KSTreeItemPtr &child : m_childsCollection)
        deepest = std::max(deepest, child->isGroup() ? 1 + child->maxChildsLevel() : 1);
    return deepest;
}

void KSTreeItem::calculateChildIdsArray()
{
    m_childIdsArray.clear();
    m_childIdsArray.reserve(totalChildsCount());
    for (const KSTreeItemPtr &child : m_childsCollection)
        m_childIdsArray << child->ID();
}

void KSTreeItem::addChildID(const QString &id)
{
    if (!m_childIdsArray.contains(id))
        m_childIdsArray << id;
}

qsizetype KSTreeItem::level() const
{
    qsizetype level = 0;
    for (KSTreeItemPtr parentItem = parent(); parentItem; parentItem = parentItem->parent())
        ++level;
    return level;
}

KSTreeItemPtr KSTreeItem::rootItem() const
{
    KSTreeItemPtr item = std::const_pointer_cast<KSTreeItem>(shared_from_this());
    while (KSTreeItemPtr parentItem = item->parent())
        item = parentItem;
    return item;
}

KSTreeItemPtr KSTreeItem::topItem() const
{
    if (const KSTreeItemPtr parentItem = parent())
        return parentItem->topItem();
    if (const KSTreeItemPtr owner = m_ownerObject.lock())
        return owner->topItem();
    return std::const_pointer_cast<KSTreeItem>(shared_from_this());
}

KSTreeItemPtr KSTreeItem::someOfTopItems(bool (*conforms)(const KSTreeItem &), bool exceptCurrent) const
{
    if (!exceptCurrent && conforms(*this))
        return std::const_pointer_cast<KSTreeItem>(shared_from_this());
    if (const KSTreeItemPtr parentItem = parent())
        return parentItem->someOfTopItems(conforms, false);
    if (const KSTreeItemPtr owner = m_ownerObject.lock())
        return owner->someOfTopItems(conforms, false);
    return {};
}

bool KSTreeItem::allParentsExpanded() const
{
    for (KSTreeItemPtr parentItem = parent(); parentItem; parentItem = parentItem->parent()) {
        if (!parentItem->isExpanded())
            return false;
    }
    return true;
}

bool KSTreeItem::isAllItemsLoaded() const
{
    if (m_needsReloading)
        return false;
    return std::all_of(m_childsCollection.begin(), m_childsCollection.end(),
                       [](const KSTreeItemPtr &child) { return child->isAllItemsLoaded(); });
}

void KSTreeItem::collectPreOrder(KSTreeItemList &into, bool (*matches)(const KSTreeItem &)) const
{
    if (matches(*this))
        into << std::const_pointer_cast<KSTreeItem>(shared_from_this());
    for (const KSTreeItemPtr &child : m_childsCollection)
        child->collectPreOrder(into, matches);
}

KSTreeItemList KSTreeItem::itemsToLoad() const
{
    KSTreeItemList items;
    collectPreOrder(items, [](const KSTreeItem &item) { return item.needsReloading(); });
    return items;
}

KSTreeItemList KSTreeItem::modifiedItems() const
{
    KSTreeItemList items;
    collectPreOrder(items, [](const KSTreeItem &item) { return item.modified(); });
    return items;
}

bool KSTreeItem::hasModifiedItems() const
{
    return m_modified
        || std::any_of(m_childsCollection.begin(), m_childsCollection.end(),
                       [](const KSTreeItemPtr &child) { return child->hasModifiedItems(); });
}

QStringList KSTreeItem::modifiedItemsIDs() const
{
    QStringList ids;
    for (const KSTreeItemPtr &item : modifiedItems()) {
        if (!item->ID().isNull())
            ids << item->ID();
    }
    return ids;
}

namespace {

bool displays(const KSTreeItem &item, const KSTreeItem::ShouldDisplay &shouldDisplay)
{
    return shouldDisplay ? shouldDisplay(item) : item.shouldDisplayItem();
}

} // namespace

KSTreeItemPtr KSTreeItem::previousItemForDisplay(const ShouldDisplay &shouldDisplay) const
{
    const KSTreeItemPtr parentItem = parent();
    if (!parentItem)
        return {};
    const KSTreeItemList &siblings = parentItem->m_childsCollection.toArrayUnsafe();
    const auto self = std::find_if(siblings.cbegin(), siblings.cend(),
                                   [this](const KSTreeItemPtr &sibling) { return sibling.get() == this; });
    for (auto it = std::make_reverse_iterator(self); it != siblings.crend(); ++it) {
        if (displays(**it, shouldDisplay))
            return *it;
    }
    return {};
}

KSTreeItemPtr KSTreeItem::lastItemForDisplay(const ShouldDisplay &shouldDisplay) const
{
    const KSTreeItemList &children = m_childsCollection.toArrayUnsafe();
    const auto it = std::find_if(children.crbegin(), children.crend(),
                                 [&](const KSTreeItemPtr &child) { return displays(*child, shouldDisplay); });
    return it == children.crend() ? KSTreeItemPtr() : *it;
}

QString KSTreeItem::shortDescription() const
{
    return u"ID = %1, level = %2"_s.arg(m_ID).arg(level(), 3);
}

// ---- structure ---------------------------------------------------------------------------------

void KSTreeItem::configureItemBeforeAdding(const KSTreeItemPtr &child)
{
    child->noteAttachedForSnapshot();
    child->setParent(nullptr);
    child->setParent(shared_from_this());
    child->setIsLoading(m_loading);
    child->setIsObservable(m_isObservable);
    child->setIsMultipleChangesEnabled(m_multipleChanges);
    child->setEventsNotifier(this);
    child->moveSubtreeToIndex(m_treeIndex);
}

void KSTreeItem::configureItemBeforeRemoving(const KSTreeItemPtr &child)
{
    child->noteDetachedForSnapshot();
    child->setEventsNotifier(nullptr);
    child->setParent(nullptr);
    child->setIsLoading(0);
    child->moveSubtreeToIndex(nullptr);
}

bool KSTreeItem::addChildAtIndex(const KSTreeItemPtr &child, qsizetype index)
{
    if (!isGroup()) {
        KSLog::log(u"WARNING::Try to add child into item instead of group"_s);
        return false;
    }
    if (!child)
        return false;
    if (m_childsCollection.containsObject(*child)) {
        KSLog::log(u"WARNING::NewChild is already child of this item"_s);
        return false;
    }
    if (child.get() == this || child->isItemParentOfItem(this)) {
        KSLog::log(u"WARNING::NewChild is parent of self"_s);
        return false;
    }
    childWillEvent(child, KSTreeItemEventTypeAdd);
    m_childsCollection.insertObjectAtIndex(child, std::clamp<qsizetype>(index, 0, totalChildsCount()));
    configureItemBeforeAdding(child);
    validate(true);
    childDidEvent(child, KSTreeItemEventTypeAdd);
    return true;
}

bool KSTreeItem::deleteChild(const KSTreeItemPtr &child)
{
    // Act on the member itself: a copy that carries its ID must not be detached in its place, and
    // another item that merely shares the ID deletes nothing.
    const KSTreeItemPtr member = child ? m_childsCollection.objectByID(child->ID()) : nullptr;
    if (!member || (member != child && !member->isEqual(*child)))
        return false;
    childWillEvent(member, KSTreeItemEventTypeDelete);
    KSLog::log(u"TREEITEM::Deleted from model %1 \"%2\""_s.arg(member->isGroup() ? u"Group"_s : u"Item"_s,
                                                                member->shortDescription()));
    configureItemBeforeRemoving(member);
    m_childsCollection.removeObject(*member);
    childDidEvent(member, KSTreeItemEventTypeDelete);
    return true;
}

void KSTreeItem::setChildItems(const KSTreeItemList &items)
{
    if (items == m_childsCollection.toArrayUnsafe())
        return;
    willEvent(KSTreeItemEventTypeReplace);
    const KSTreeItemList previous = m_childsCollection.toArray();
    m_childsCollection.removeAllObjects();
    if (!items.isEmpty())
        m_childsCollection.addObjectsFromArray(items);
    std::unordered_set<const KSTreeItem *> kept;
    for (const KSTreeItemPtr &child : m_childsCollection.toArray()) {
        configureItemBeforeAdding(child);
        kept.insert(child.get());
    }
    // A child that left the list is detached unless another parent has taken it already (the
    // merge rebuilds several lists from the same items), so none claims a parent that lost it.
    for (const KSTreeItemPtr &child : previous) {
        if (!kept.count(child.get()) && child->m_parent.lock().get() == this)
            configureItemBeforeRemoving(child);
    }
    validate(true);
    didEvent(KSTreeItemEventTypeReplace);
}

void KSTreeItem::addChildsArrayAtIndexesArray(const KSTreeItemList &items, const QList<qsizetype> &indexes)
{
    const KSTreeItemPtr self = shared_from_this();
    if (const auto notifier = eventsNotifier())
        notifier->treeItemWillEventForItemsArray(self, KSTreeItemEventTypeAdd, items);
    beginLoading();
    // In ascending order every item lands at its given position of the resulting list.
    QList<std::pair<qsizetype, KSTreeItemPtr>> pairs;
    for (qsizetype i = 0; i < std::min(items.size(), indexes.size()); ++i)
        pairs.append({indexes.at(i), items.at(i)});
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    for (const auto &[index, item] : pairs)
        addChildAtIndex(item, index);
    endLoading();
    validate(true);
    setModified(true);
    if (const auto notifier = eventsNotifier())
        notifier->treeItemDidEventForItemsArray(self, KSTreeItemEventTypeAdd, items);
}

bool KSTreeItem::addItemAtIndexPath(const KSTreeItemPtr &item, const KSIndexPath &path)
{
    if (!item || path.isEmpty())
        return false;
    const KSTreeItemPtr target = itemByIndexPath(path.indexPathByRemovingLastIndex());
    if (!target || !target->isGroup())
        return false;
    target->addChildAtIndex(item, path.lastIndex());
    return true;
}

bool KSTreeItem::addItemCanAddToCollapsed(const KSTreeItemPtr &item, bool canAddToCollapsed)
{
    if (canAddItem() && (canAddToCollapsed || isExpanded())) {
        addChildAtIndex(item, 0);
        return true;
    }
    const KSTreeItemPtr parentItem = parent();
    if (!parentItem || !parentItem->canAddItem())
        return false;
    if (item && item->parent() != parentItem)
        parentItem->addChildAtIndex(item, parentItem->rawIndexOfChild(this) + 1);
    return true;
}

bool KSTreeItem::canAddChild(const KSTreeItemPtr &child) const
{
    return child && isGroup() && !m_childsCollection.containsObject(*child) && child.get() != this
        && !child->isItemParentOfItem(this);
}

bool KSTreeItem::deleteChildAtIndex(qsizetype index)
{
    const KSTreeItemPtr child = childAtIndex(index);
    return child && deleteChild(child);
}

bool KSTreeItem::deleteFromParent()
{
    const KSTreeItemPtr parentItem = parent();
    return parentItem && parentItem->deleteChild(shared_from_this());
}

bool KSTreeItem::deleteItem(const KSTreeItemPtr &item)
{
    return item && item->parent() && item->deleteFromParent();
}

bool KSTreeItem::deleteItemWithID(const QString &id)
{
    const KSTreeItemPtr item = itemByID(id);
    return item && item->parent() && item->deleteFromParent();
}

void KSTreeItem::deleteAllChilds()
{
    for (const KSTreeItemPtr &child : m_childsCollection.toArray())
        deleteChild(child);
}

void KSTreeItem::deleteChildsArray(const KSTreeItemList &items)
{
    // Detach the members themselves: an item passed in may be a copy carrying a child's ID, and
    // IDs that are not children here are none of this item's business.
    KSTreeItemList members;
    std::unordered_set<const KSTreeItem *> found;
    for (const KSTreeItemPtr &item : items) {
        const KSTreeItemPtr member = item ? m_childsCollection.objectByID(item->ID()) : nullptr;
        if (member && found.insert(member.get()).second)
            members << member;
    }
    if (members.isEmpty())
        return;
    const KSTreeItemPtr self = shared_from_this();
    if (const auto notifier = eventsNotifier())
        notifier->treeItemWillEventForItemsArray(self, KSTreeItemEventTypeDelete, members);
    beginLoading();
    for (const KSTreeItemPtr &member : std::as_const(members))
        configureItemBeforeRemoving(member);
    m_childsCollection.removeObjectsArray(members);
    endLoading();
    validate(true);
    setModified(true);
    if (const auto notifier = eventsNotifier())
        notifier->treeItemDidEventForItemsArray(self, KSTreeItemEventTypeDelete, members);
}

void KSTreeItem::deleteChildsByIDSArray(const QStringList &ids)
{
    KSTreeItemList children;
    for (const QString &id : ids) {
        if (const KSTreeItemPtr child = m_childsCollection.objectByID(id))
            children << child;
    }
    deleteChildsArray(children);
}

void KSTreeItem::deleteChildsArrayWithDifferentParents(const KSTreeItemList &items, bool withDifferentParents)
{
    if (!withDifferentParents) {
        deleteChildsArray(items);
        return;
    }
    QList<std::pair<KSTreeItemPtr, KSTreeItemList>> groups;
    QHash<QString, qsizetype> groupByParentID;
    for (const KSTreeItemPtr &item : items) {
        const KSTreeItemPtr parentItem = item ? item->parent() : nullptr;
        if (!parentItem)
            continue;
        const auto group = groupByParentID.constFind(parentItem->ID());
        if (group == groupByParentID.constEnd()) {
            groupByParentID.insert(parentItem->ID(), groups.size());
            groups.append({parentItem, {item}});
        } else {
            groups[*group].second << item;
        }
    }
    for (const auto &[parentItem, children] : std::as_const(groups))
        parentItem->deleteChildsArray(children);
}

void KSTreeItem::deleteAllNotSatisfyingItems(const std::function<bool(const KSTreeItemPtr &)> &predicate)
{
    for (const KSTreeItemPtr &child : m_childsCollection.toArray()) {
        if (child->isHidden())
            continue;
        if (predicate(child))
            child->deleteAllNotSatisfyingItems(predicate);
        else
            deleteChild(child);
    }
}

bool KSTreeItem::moveChildToIndex(const QString &childID, qsizetype index)
{
    const KSTreeItemPtr item = itemByID(childID);
    if (!item || item->parent().get() != this || !m_childsCollection.containsObject(*item))
        return false;
    const qsizetype position = rawIndexOfChild(item.get());
    if (position == index)
        return true;
    willEvent(KSTreeItemEventTypeReorder);
    noteChangeForSnapshot();
    const bool moved = m_childsCollection.moveObjectFromIndexToIndex(position, index);
    didEvent(KSTreeItemEventTypeReorder);
    return moved;
}

void KSTreeItem::sortChildsUsingComparator(const std::function<bool(const KSTreeItemPtr &, const KSTreeItemPtr &)> &lessThan)
{
    if (!lessThan)
        return;
    willEvent(KSTreeItemEventTypeReorder);
    noteChangeForSnapshot();
    m_childsCollection.sortUsingComparator(lessThan);
    didEvent(KSTreeItemEventTypeReorder);
}

QList<KSIndexPath> KSTreeItem::filterAndSortPaths(const QList<KSIndexPath> &paths)
{
    QList<KSIndexPath> sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    // In this order the paths under a path follow it directly, so a path lies under another
    // path of the list exactly when it lies under the last one kept.
    QList<KSIndexPath> kept;
    for (const KSIndexPath &path : std::as_const(sorted)) {
        if (kept.isEmpty() || (path != kept.last() && !path.isChildOfPath(kept.last())))
            kept << path;
    }
    return kept;
}

bool KSTreeItem::moveItemsAtPathsToPath(const QList<KSIndexPath> &paths, const KSIndexPath &destination)
{
    if (paths.isEmpty() || destination.isEmpty() || !isGroup())
        return false;
    const QList<KSIndexPath> sorted = filterAndSortPaths(paths);
    KSTreeItemList items;
    for (const KSIndexPath &path : sorted) {
        const KSTreeItemPtr item = itemByIndexPath(path);
        if (item && item->parent())
            items << item;
    }
    if (items.isEmpty())
        return false;
    const KSTreeItemPtr target = destination.length() == 1
        ? shared_from_this()
        : itemByIndexPath(destination.indexPathByRemovingLastIndex());
    if (!target)
        return false;
    const KSTreeItemPtr anchor = target->childAtIndex(destination.lastIndex());
    // Rows moved within one tree keep its IDs. When they are valid now, validating the
    // destination after every insertion (a walk of its whole subtree) would find nothing, so for
    // several rows the tree is checked once before the moves and validated once after them.
    const KSTreeItemPtr root = rootItem();
    const bool holdValidation = items.size() > 1 && root->hasValidIDs();
    if (holdValidation)
        ++root->m_validationHeld;
    const auto releaseValidation = qScopeGuard([&] {
        if (holdValidation) {
            --root->m_validationHeld;
            root->validate(true);
        }
    });
    for (const KSTreeItemPtr &item : std::as_const(items)) {
        if (item == anchor)
            continue;
        const KSIndexPath formerPath = item->indexPath();
        if (!deleteItem(item))
            continue;
        // The destination counts displayed rows; insert by raw position so hidden rows do not
        // shift the landing place.
        const qsizetype position = anchor ? target->rawIndexOfChild(anchor.get()) : target->totalChildsCount();
        if (!target->addChildAtIndex(item, position)) {
            addItemAtIndexPath(item, formerPath);
            return false;
        }
    }
    return true;
}

void KSTreeItem::moveItemToItem(const KSTreeItemPtr &item, const KSTreeItemPtr &target)
{
    if (!item)
        return;
    item->deleteFromParent();
    if (target)
        target->addItemCanAddToCollapsed(item, false);
}

void KSTreeItem::moveUp()
{
    if (level() <= 1)
        return;
    const KSTreeItemPtr self = shared_from_this();
    const KSTreeItemPtr parentItem = parent();
    const KSTreeItemPtr grandparent = parentItem->parent();
    const qsizetype parentPosition = grandparent->rawIndexOfChild(parentItem.get());
    parentItem->deleteChild(self);
    grandparent->addChildAtIndex(self, parentPosition + 1);
}

void KSTreeItem::moveDownUseShouldDisplayItemMethod(bool useShouldDisplayItem)
{
    const KSTreeItemPtr parentItem = parent();
    if (!parentItem)
        return;
    const qsizetype position = parentItem->rawIndexOfChild(this);
    if (position == 0 || position == KSNotFound)
        return;
    moveDownInto(useShouldDisplayItem ? previousItemForDisplay() : parentItem->totalChildAtIndex(position - 1));
}

void KSTreeItem::moveDown(const ShouldDisplay &shouldDisplay)
{
    const KSTreeItemPtr parentItem = parent();
    const qsizetype position = parentItem ? parentItem->rawIndexOfChild(this) : 0;
    if (position != 0 && position != KSNotFound)
        moveDownInto(previousItemForDisplay(shouldDisplay));
}

void KSTreeItem::moveDownInto(const KSTreeItemPtr &newParent)
{
    const KSTreeItemPtr parentItem = parent();
    if (!parentItem || !newParent || !newParent->isGroup())
        return;
    const KSTreeItemPtr self = shared_from_this();
    if (!newParent->isExpanded())
        newParent->setIsExpanded(true);
    parentItem->deleteChild(self);
    // The raw end: with hidden children the displayed count would land in front of them.
    newParent->addChildAtIndex(self, newParent->totalChildsCount());
}

qsizetype KSTreeItem::maxLevelUseShouldDisplayItemMethod(bool useShouldDisplayItem) const
{
    if (useShouldDisplayItem)
        return maxLevel(ShouldDisplay());
    qsizetype deepest = level();
    const KSTreeItemPtr parentItem = parent();
    const qsizetype position = parentItem ? parentItem->rawIndexOfChild(this) : 0;
    if (position == 0 || position == KSNotFound)
        return deepest;
    for (KSTreeItemPtr candidate = parentItem->totalChildAtIndex(position - 1); candidate && candidate->isGroup();
         candidate = candidate->totalLastObject())
        ++deepest;
    return deepest;
}

qsizetype KSTreeItem::maxLevel(const ShouldDisplay &shouldDisplay) const
{
    qsizetype deepest = level();
    const KSTreeItemPtr parentItem = parent();
    const qsizetype position = parentItem ? parentItem->rawIndexOfChild(this) : 0;
    if (position == 0 || position == KSNotFound)
        return deepest;
    for (KSTreeItemPtr candidate = previousItemForDisplay(shouldDisplay); candidate && candidate->isGroup();
         candidate = candidate->lastItemForDisplay(shouldDisplay))
        ++deepest;
    return deepest;
}

void KSTreeItem::applyLevel(qsizetype target)
{
    const KSTreeItemPtr self = shared_from_this();
    qsizetype current = level();
    if (const auto notifier = eventsNotifier())
        notifier->treeItemWillEvent(self, KSTreeItemEventTypeLevel);
    if (target > current) {
        while (current < maxLevel() && current < target) {
            moveDown();
            ++current;
        }
    } else {
        while (minLevel() < current && current > target) {
            moveUp();
            --current;
        }
    }
    mainItem()->setModified(true);
    if (const auto notifier = eventsNotifier())
        notifier->treeItemDidEvent(self, KSTreeItemEventTypeLevel);
}

KSTreeItemList KSTreeItem::parentItemsFromItems(const KSTreeItemList &items)
{
    // Up from each item through a set of the selection: linear in the selection, which may hold
    // every row of a large outline.
    std::unordered_set<const KSTreeItem *> selected;
    for (const KSTreeItemPtr &item : items)
        selected.insert(item.get());
    KSTreeItemList topmost;
    for (const KSTreeItemPtr &item : items) {
        if (!item)
            continue;
        bool underAnother = false;
        for (KSTreeItemPtr ancestor = item->parent(); ancestor && !underAnother; ancestor = ancestor->parent())
            underAnother = selected.count(ancestor.get()) != 0;
        if (!underAnother)
            topmost << item;
    }
    return topmost;
}

bool KSTreeItem::hasParentInArray(const KSTreeItemList &items) const
{
    return std::any_of(items.cbegin(), items.cend(),
                       [this](const KSTreeItemPtr &item) { return item->isItemParentOfItem(this); });
}

bool KSTreeItem::isItemParentOfItem(const KSTreeItem *item) const
{
    if (!item)
        return false;
    for (KSTreeItemPtr ancestor = item->parent(); ancestor; ancestor = ancestor->parent()) {
        if (ancestor.get() == this)
            return true;
    }
    return false;
}

qsizetype KSTreeItem::rawIndexOfChild(const KSTreeItem *child) const
{
    const KSTreeItemList &children = m_childsCollection.toArrayUnsafe();
    const auto it = std::find_if(children.cbegin(), children.cend(),
                                 [child](const KSTreeItemPtr &candidate) { return candidate.get() == child; });
    return it == children.cend() ? KSNotFound : it - children.cbegin();
}

// ---- expansion, search filter and flattening ---------------------------------------------------

void KSTreeItem::expandAll()
{
    // Only the items that change, parents before their children: one walk of the tree.
    KSTreeItemList closed;
    collectPreOrder(closed, [](const KSTreeItem &item) { return !item.isExpanded(); });
    setIsExpandedOfItems(closed, true);
}

void KSTreeItem::collapseAll()
{
    // A root stays open.
    const auto open = [](const KSTreeItem &item) { return item.isExpanded(); };
    KSTreeItemList items;
    if (parent()) {
        collectPreOrder(items, open);
    } else {
        for (const KSTreeItemPtr &child : m_childsCollection)
            child->collectPreOrder(items, open);
    }
    setIsExpandedOfItems(items, false);
}

void KSTreeItem::setIsExpandedOfItems(const KSTreeItemList &items, bool expanded)
{
    // The list itself when every item changes (expand-all's and collapse-all's do), rather than a
    // copy of it.
    const auto changes = [expanded](const KSTreeItemPtr &item) { return item && item->m_isExpanded != expanded; };
    KSTreeItemList changing = items;
    if (!std::all_of(items.begin(), items.end(), changes)) {
        changing.clear();
        for (const KSTreeItemPtr &item : items) {
            if (changes(item))
                changing << item;
        }
    }
    if (changing.isEmpty())
        return;
    // This item relays the report as it would relay each item's own: its receivers above note
    // the change of the tree once.
    const KSTreeItemPtr self = shared_from_this();
    const unsigned event = expanded ? KSTreeItemEventTypeExpand : KSTreeItemEventTypeCollapse;
    treeItemWillEventForItemsArray(self, event, changing);
    for (const KSTreeItemPtr &item : std::as_const(changing)) {
        item->noteChangeForSnapshot();
        item->m_isExpanded = expanded;
        if (item->shouldSendCallBackForItem(item))
            item->setModified(true);
    }
    treeItemDidEventForItemsArray(self, event, changing);
}

bool KSTreeItem::canExpand() const
{
    return !m_isExpanded && (totalChildsCount() > 0 || (isGroup() && canExpandCollapseEmptyGroup()));
}

bool KSTreeItem::canExpandAll() const
{
    if (canExpand())
        return true;
    return std::any_of(m_childsCollection.begin(), m_childsCollection.end(),
                       [](const KSTreeItemPtr &child) { return child->canExpandAll(); });
}

bool KSTreeItem::canCollapseAllExceptRoot(bool exceptRoot) const
{
    if (!exceptRoot && m_isExpanded && (totalChildsCount() > 0 || (isGroup() && canExpandCollapseEmptyGroup())))
        return true;
    return std::any_of(m_childsCollection.begin(), m_childsCollection.end(),
                       [](const KSTreeItemPtr &child) { return child->canCollapseAllExceptRoot(false); });
}

void KSTreeItem::setFilteredString(const QString &text)
{
    setIsHiddenDeep(!containElementsWithString(text), false);
    for (const KSTreeItemPtr &child : m_childsCollection) {
        if (child->isTitledItem())
            child->setFilteredString(text);
    }
}

bool KSTreeItem::containElementsWithString(const QString &text) const
{
    return containString(text)
        || std::any_of(m_childsCollection.begin(), m_childsCollection.end(), [&text](const KSTreeItemPtr &child) {
               return child->isTitledItem() && child->containElementsWithString(text);
           });
}

KSTreeItemList KSTreeItem::toArrayWithMainObject(bool includeSelf, bool search, const ShouldDisplay &shouldDisplay,
                                                 bool deep) const
{
    KSTreeItemList rows;
    appendRows(rows, includeSelf, search, shouldDisplay, deep);
    return rows;
}

void KSTreeItem::appendRows(KSTreeItemList &rows, bool includeSelf, bool search, const ShouldDisplay &shouldDisplay,
                            bool deep) const
{
    if (m_isHidden)
        return;
    // A root always passes the predicate.
    if (shouldDisplay && !shouldDisplay(*this) && level() != 0)
        return;
    if (includeSelf)
        rows << std::const_pointer_cast<KSTreeItem>(shared_from_this());
    if (!search && !m_isExpanded)
        return;
    for (const KSTreeItemPtr &child : m_childsCollection) {
        if (deep)
            child->appendRows(rows, true, search, shouldDisplay, true);
        else if (!child->isHidden() && (!shouldDisplay || shouldDisplay(*child)))
            rows << child;
    }
}

KSTreeItemList KSTreeItem::allElementsArrayWithRoot(bool includeSelf) const
{
    const auto everything = [](const KSTreeItem &) { return true; };
    KSTreeItemList items;
    if (includeSelf) {
        collectPreOrder(items, everything);
    } else {
        for (const KSTreeItemPtr &child : m_childsCollection)
            child->collectPreOrder(items, everything);
    }
    return items;
}

qsizetype KSTreeItem::totalSubElementsCount() const
{
    qsizetype count = 0;
    for (const KSTreeItemPtr &child : m_childsCollection) {
        if (!child->isHidden())
            count += 1 + child->totalSubElementsCount();
    }
    return count;
}

void KSTreeItem::collectionWillChange(KSObjectWithIDsCollection *, int type)
{
    noteChangeForSnapshot();
    childrenWillChange(type);
}

// ---- changes since the last snapshot -----------------------------------------------------------

void KSTreeItem::noteChangeForSnapshot()
{
    m_changedSinceSnapshot = true;
    // Marked up to the first ancestor marked already: its own ancestors are marked too.
    for (KSTreeItemPtr item = parent(); item && !item->m_changeBelowSinceSnapshot; item = item->parent())
        item->m_changeBelowSinceSnapshot = true;
}

void KSTreeItem::noteAttachedForSnapshot()
{
    if (m_detachedInEpoch != 0 && m_detachedInEpoch != KSTreeSnapshot::epoch())
        m_snapshotTree = 0;
    m_detachedInEpoch = 0;
}

void KSTreeItem::noteDetachedForSnapshot()
{
    m_detachedInEpoch = KSTreeSnapshot::epoch();
}

void KSTreeItem::collectionDidChange(KSObjectWithIDsCollection *, int type)
{
    itemChildsArrayWasModifiedWithType(type);
}

// ---- reporting ---------------------------------------------------------------------------------

bool KSTreeItem::shouldSendCallBackForItem(const KSTreeItemPtr &item) const
{
    return item && !isLoading() && m_sendChangesNotifications;
}

void KSTreeItem::childWillEvent(const KSTreeItemPtr &item, unsigned event)
{
    if (shouldSendCallBackForItem(item))
        forwardEvent(item, shared_from_this(), event, false);
}

void KSTreeItem::childDidEvent(const KSTreeItemPtr &item, unsigned event)
{
    if (!shouldSendCallBackForItem(item))
        return;
    setModified(true);
    forwardEvent(item, shared_from_this(), event, true);
}

std::shared_ptr<KSTreeItemEventsNotifier> KSTreeItem::nextNotifier() const
{
    // Never back to the item itself, which would loop.
    auto notifier = eventsNotifier();
    return notifier.get() == this ? nullptr : notifier;
}

void KSTreeItem::forwardEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event, bool did) const
{
    const auto notifier = nextNotifier();
    if (!notifier)
        return;
    if (notifier->implementsEventsWithParent()) {
        if (did)
            notifier->treeItemWithParentDidEvent(item, parent, event);
        else
            notifier->treeItemWithParentWillEvent(item, parent, event);
    } else {
        if (did)
            notifier->treeItemDidEvent(item, event);
        else
            notifier->treeItemWillEvent(item, event);
    }
}

bool KSTreeItem::admitEvent(const KSTreeItemPtr &item)
{
    if (!shouldSendCallBackForItem(item))
        return false;
    // The owner of the reporting item's tree (the holder of a held tree) marks itself.
    if (m_holdsTree && item->rootItem()->m_ownerObject.lock().get() == this)
        setModified(true);
    return true;
}

void KSTreeItem::treeItemWillEventForItemsArray(const KSTreeItemPtr &item, unsigned event, const KSTreeItemList &items)
{
    if (!admitEvent(item))
        return;
    if (const auto next = nextNotifier())
        next->treeItemWillEventForItemsArray(item, event, items);
}

void KSTreeItem::treeItemDidEventForItemsArray(const KSTreeItemPtr &item, unsigned event, const KSTreeItemList &items)
{
    if (!admitEvent(item))
        return;
    if (const auto next = nextNotifier())
        next->treeItemDidEventForItemsArray(item, event, items);
}

void KSTreeItem::treeItemWillEvent(const KSTreeItemPtr &item, unsigned event)
{
    if (!admitEvent(item))
        return;
    if (const auto next = nextNotifier())
        next->treeItemWillEvent(item, event);
}

void KSTreeItem::treeItemDidEvent(const KSTreeItemPtr &item, unsigned event)
{
    if (!admitEvent(item))
        return;
    if (const auto next = nextNotifier())
        next->treeItemDidEvent(item, event);
}

void KSTreeItem::treeItemWithParentWillEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event)
{
    if (admitEvent(item))
        forwardEvent(item, parent, event, false);
}

void KSTreeItem::treeItemWithParentDidEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event)
{
    if (admitEvent(item))
        forwardEvent(item, parent, event, true);
}

void KSTreeItem::treeItemActionFailedWithError(const KSTreeItemPtr &item, const KSError &error)
{
    if (!shouldSendCallBackForItem(item))
        return;
    if (const auto next = nextNotifier())
        next->treeItemActionFailedWithError(item, error);
}

void KSTreeItem::treeItemIdWillUpdateFromNewID(const KSTreeItemPtr &item, const QString &oldID, const QString &newID)
{
    if (!shouldSendCallBackForItem(item))
        return;
    if (const auto next = nextNotifier())
        next->treeItemIdWillUpdateFromNewID(item, oldID, newID);
}

void KSTreeItem::treeItemIdDidUpdateFromNewID(const KSTreeItemPtr &item, const QString &oldID, const QString &newID)
{
    if (!shouldSendCallBackForItem(item))
        return;
    if (const auto next = nextNotifier())
        next->treeItemIdDidUpdateFromNewID(item, oldID, newID);
}

void KSTreeItem::treeItemPropertyWillChange(const KSTreeItemPtr &item, const QString &key,
                                            const QVariant &oldValue)
{
    if (!shouldSendCallBackForItem(item))
        return;
    if (const auto next = nextNotifier())
        next->treeItemPropertyWillChange(item, key, oldValue);
}

void KSTreeItem::treeItemPropertyDidChange(const KSTreeItemPtr &item, const QString &key,
                                           const QVariant &oldValue,
                                           const QVariant &newValue)
{
    if (isLoading())
        return;
    // Inside a batch plain changes wait for its end (tree values are never held back).
    if (m_multipleChanges != 0 && newValue.metaType() != QMetaType::fromType<KSTreeItemPtr>()) {
        m_itemsPropertyChanges.append({item, oldValue, newValue, key});
        return;
    }
    if (!item || !m_sendChangesNotifications)
        return;
    if (item->ownerObject().get() == this)
        setModified(true);
    if (const auto next = nextNotifier())
        next->treeItemPropertyDidChange(item, key, oldValue, newValue);
}

void KSTreeItem::treeItemPropertyValueDidChangeWithArray(const KSTreeItemPtr &item,
                                                         const QList<KSTreeItemPropertyChangesObject> &changes)
{
    if (!shouldSendCallBackForItem(item))
        return;
    if (const auto next = nextNotifier())
        next->treeItemPropertyValueDidChangeWithArray(item, changes);
}

void KSTreeItem::treeItemHeldTreeWillChange(const KSTreeItemPtr &item, const QString &key,
                                            const QVariant &oldValue)
{
    if (!shouldSendCallBackForItem(item))
        return;
    if (const auto next = nextNotifier())
        next->treeItemHeldTreeWillChange(item, key, oldValue);
}

void KSTreeItem::treeItemHeldTreeDidChange(const KSTreeItemPtr &item,
                                           const QString &key,
                                           const QVariant &oldValue,
                                           const QVariant &newValue)
{
    // The holder has already linked the new value to itself (see linkHeldValue).
    if (!shouldSendCallBackForItem(item))
        return;
    if (const auto next = nextNotifier())
        next->treeItemHeldTreeDidChange(item, key, oldValue, newValue);
}
