/*
 * Carries the behaviour shared by the nodes of a document tree: identity, values read and written
 * by key, trees held as property values, upward links, and change marks for snapshots. The ID
 * repairs all end in setID(), which keeps the parent's collection, the tree index and the
 * listeners in step with the new ID. Value changes are reported in a will and a did step, both
 * silent while the item is loading. Links to parent, owner and notifier do not own their target,
 * and the less common ones sit in Extras, which is made on first need. Serial numbers are shared
 * by all threads, while the counts of items made and of changes are kept per thread.
 */
#include "KSTreeItem.h"
#include "KSTreeItemIDIndex.h"

#include "KSTreeSnapshot.h"

#include "model/xml/EZElement.h"
#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSLog.h"

#include <algorithm>
#include <atomic>

using namespace Qt::StringLiterals;

namespace {

const KSTreeItemPropertyKey &isExpandedKey()
{
    // One instance for the whole program: the observers below recognise the expansion key by its
    // address, so a second key made with the same name would not be treated as expansion.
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
    // A value of another type, or an empty one, comes out as a null pointer, so callers need only
    // test for null.
    return key.read(item).value<KSTreeItemPtr>();
}

// Tree values are the same when they are one object or deeply equal.
bool sameValue(const KSTreeItemPropertyKey &key, const QVariant &a, const QVariant &b)
{
    if (!key.isTreeItem())
        return a == b;
    const KSTreeItemPtr x = a.value<KSTreeItemPtr>(), y = b.value<KSTreeItemPtr>();
    // Two nulls count as the same and a null never equals a tree; the deep comparison runs only
    // for two distinct objects.
    return x == y || (x && y && x->isEqual(*y));
}


} // namespace

// ---- creation ----------------------------------------------------------------------------------

namespace {

// Atomic because items are constructed on several threads. Counting starts at 1, so the first
// serial handed out is 1 and not 0.
std::atomic<quint64> s_nextSerial = 1;
thread_local quint64 t_itemsMade = 0;
// The next item made on this thread gets no ID (createWithoutID()); the items it makes of its own
// get theirs.
thread_local bool t_nextWithoutID = false;

}  // namespace

// The exchange clears the flag as it reads it, so only the first item constructed after
// createWithoutID() sets it goes without an ID. Items constructed later, even inside the same
// createObject() call, get a UUID.
KSTreeItem::KSTreeItem(CreationKey)
    : m_serial(s_nextSerial++)
    , m_ID(std::exchange(t_nextWithoutID, false) ? KSItemID() : KSItemID::createUuid())
{
    ++t_itemsMade;
}

KSTreeItemPtr KSTreeItem::createWithoutID(const KSTreeItemClassInfo &itemClass)
{
    t_nextWithoutID = true;
    KSTreeItemPtr item = itemClass.createObject();
    // The constructor has normally cleared the flag already. Clearing it here covers a
    // createObject() that constructed no item, which would otherwise leave the next unrelated item
    // on this thread without an ID.
    t_nextWithoutID = false;
    return item;
}

quint64 KSTreeItem::itemsMadeOnThisThread()
{
    return t_itemsMade;
}

// Credits the calling thread with items it did not construct itself; serial numbers are not
// affected.
void KSTreeItem::countItemsMadeForThisThread(quint64 count)
{
    t_itemsMade += count;
}

KSTreeItem::~KSTreeItem()
{
    // An item must leave the index before its memory goes. The root takes the whole index down
    // with it, any other item removes just itself.
    if (m_treeIndex) {
        if (m_treeIndex->root() == this)
            dropOwnIndex();
        else
            m_treeIndex->remove(*this);
    }
}

// Kept apart from the constructor because setID() may call shared_from_this(), which works only
// once a shared_ptr owns the item. With an empty defaultId() the ID given at construction stays.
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
    KSItemID newKey(newID);
    // Only two equal non-null IDs end the call early; setting null over null still runs through
    // and is reported.
    if (!newKey.isNull() && !m_ID.isNull() && newKey == m_ID)
        return;
    const bool report = !isLoading();
    const auto notifier = report ? eventsNotifier() : nullptr;
    const QString oldText = notifier ? m_ID.toString() : QString();
    if (notifier)
        notifier->treeEvent(KSTreeEvent::idWillUpdate(shared_from_this(), oldText, newID));
    // Must run while m_ID still holds the old value: a small collection has no index and finds its
    // member by comparing the IDs the members carry. The tree index is the other way round and is
    // re-keyed after the switch, with the old ID passed along.
    if (const KSTreeItemPtr parentItem = parent())
        parentItem->m_childCollection.changeItemID(m_ID, newKey, this);
    noteChangeForSnapshot();
    const KSItemID oldID = std::exchange(m_ID, std::move(newKey));
    if (m_treeIndex)
        m_treeIndex->rekey(*this, oldID);
    if (notifier)
        notifier->treeEvent(KSTreeEvent::idDidUpdate(shared_from_this(), oldText, newID));
}

// The deep flag governs the children only: with withProps set, held trees are renewed through all
// their levels even when deep is false.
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
        for (const KSTreeItemPtr &child : m_childCollection.toArray())
            child->fixIDsDeepWithProps(true, withProps);
    }
}

void KSTreeItem::setupIDs()
{
    // Only an empty ID is replaced, and only on this item; the recursion below decides for each
    // child separately.
    if (m_ID.isEmpty())
        fixIDsDeepWithProps(false, false);
    for (const KSTreeItemPtr &child : m_childCollection.toArray())
        child->setupIDs();
}

// Walks parent before children, so the first item met with an ID keeps it and later ones are
// renewed. With IDs A, B, A in walking order, the third item gets a new ID. The loop repeats until
// the new ID is one not seen before.
void KSTreeItem::fixDuplicatedIDs(KSIDSet &seen)
{
    // The empty ID is never entered, so it never counts as seen.
    if (!m_ID.isEmpty() && !seen.insert(m_ID).second) {
        do {
            fixIDsDeepWithProps(false, false);
        } while (!seen.insert(m_ID).second);
    }
    for (const KSTreeItemPtr &child : m_childCollection.toArray())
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
    // Empty IDs must be filled first, because the duplicate pass skips them.
    setupIDs();
    KSIDSet seen;
    seen.reserve(size_t(1 + subtreeSize()));
    fixDuplicatedIDs(seen);
}

bool KSTreeItem::hasValidIDs() const
{
    // A clean index answers without a walk. Without one, a partly loaded subtree counts as not
    // valid, since the IDs still to come cannot be checked.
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
    // Stops at the first empty or repeated ID, so after a false result the set holds only part of
    // the subtree's IDs.
    if (m_ID.isEmpty() || !seen.insert(m_ID).second)
        return false;
    return std::all_of(m_childCollection.begin(), m_childCollection.end(),
                       [&seen](const KSTreeItemPtr &child) { return child->collectUniqueIDs(seen); });
}

// Does not count the item itself, hence the 1 that callers add. With totals of 2 for this item, 3
// for its first child and 0 elsewhere the result is 5, and callers reserve room for 6.
qsizetype KSTreeItem::subtreeSize() const
{
    qsizetype size = totalChildCount();
    for (const KSTreeItemPtr &child : m_childCollection)
        size += child->subtreeSize();
    return size;
}

void KSTreeItem::validate(bool deep)
{
    if (isLoading())
        return;
    const KSTreeItemPtr root = rootItem();
    // Nothing anywhere in the tree to repair: the walks below would change nothing.
    if ((root->m_extras && root->m_extras->validationHeld > 0) || root->rootIndex().isClean())
        return;
    // Once the whole subtree is loaded, validating it from here leaves nothing for the
    // descendants to repair; only a partly loaded subtree needs them to validate their own.
    if (isAllItemsLoaded()) {
        // Goes straight to the repair, as the loaded check that validateIDs() makes has just been
        // passed.
        repairIDs();
        return;
    }
    validateIDs();
    if (deep) {
        for (const KSTreeItemPtr &child : m_childCollection.toArray())
            child->validate(true);
    }
}

bool KSTreeItem::isSameId(const KSTreeItem &other) const
{
    // Items without an ID match nothing, not even each other.
    return !m_ID.isNull() && !other.m_ID.isNull() && m_ID == other.m_ID;
}

int KSTreeItem::compare(const KSTreeItem &other) const
{
    return m_ID.compare(other.m_ID);
}

// ---- persistent values -------------------------------------------------------------------------

QVariant KSTreeItem::valueForKey(const QString &key) const
{
    if (const KSTreeItemPropertyKey *property = classInfo().keyNamed(key))
        return property->read(*this);
    KSLog::log(u"WARNING: valueForUndefinedKey:%1"_s.arg(key));
    return {};
}

// False means the value was not written, because the key is unknown or its type was refused; both
// cases are logged. True means the value was handed to the property's setter, which may still find
// nothing to change.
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

void KSTreeItem::forEachChildWithProperties(const std::function<void(const KSTreeItemPtr &)> &callback) const
{
    // The copy holds the children alive and fixes the order, so a callback may change the
    // collection during the walk. Children come first, then the non-null held trees in key order.
    const KSTreeItemList children = m_childCollection.toArray();
    // Asked for at once: the walks of a counter through a large tree wait on memory, one item
    // after the other otherwise.
    for (const KSTreeItemPtr &child : children)
        __builtin_prefetch(child.get());
    for (const KSTreeItemPtr &child : children)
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
    changeExpansionState([&] { changeValue(isGroupKey(), m_isGroup, isGroup); });
}

void KSTreeItem::setIsExpanded(bool expanded)
{
    // Without a real change neither event is sent, so each expand or collapse event stands for a
    // switch of state.
    if (expanded == m_isExpanded)
        return;
    const unsigned event = expanded ? KSTreeItemEventTypeExpand : KSTreeItemEventTypeCollapse;
    willEvent(event);
    changeExpansionState([&] { changeValue(isExpandedKey(), m_isExpanded, expanded); });
    didEvent(event);
}

// Returns the text as a file can hold it. The log names the key and the item but not the text, and
// only when something was removed.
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
    const KSTreeItemPtr self = shared_from_this();
    const KSTreeEvent event = key.isTreeItem() ? KSTreeEvent::heldTreeWillChange(self, key.name, oldValue)
                                               : KSTreeEvent::propertyWillChange(self, key.name, oldValue);
    if (const auto notifier = eventsNotifier())
        notifier->treeEvent(event);
    reported(event);
}

void KSTreeItem::observedValueDidChange(const KSTreeItemPropertyKey &key, const QVariant &oldValue,
                                        const QVariant &newValue)
{
    if (isLoading() || !m_sendChangesNotifications || &key == &isExpandedKey())
        return;
    // The will step makes no such comparison, so listeners can get a will without a did. Replacing
    // a held tree by a deeply equal copy is one such case, and it does not mark the item as
    // modified here.
    if (sameValue(key, oldValue, newValue))
        return;
    setModified(true);
    const KSTreeItemPtr self = shared_from_this();
    const KSTreeEvent event = key.isTreeItem() ? KSTreeEvent::heldTreeDidChange(self, key.name, oldValue, newValue)
                                               : KSTreeEvent::propertyDidChange(self, key.name, oldValue, newValue);
    if (const auto notifier = eventsNotifier())
        notifier->treeEvent(event);
    reported(event);
}

void KSTreeItem::linkHeldValue(const KSTreeItemPtr &oldValue, const KSTreeItemPtr &newValue)
{
    // A tree that has meanwhile passed to another holder keeps that holder's links. An owner that
    // matches also proves that m_extras exists, which the reset below relies on.
    if (oldValue && oldValue->lockedOwnerObject().get() == this) {
        oldValue->setEventsNotifier(nullptr);
        oldValue->m_extras->ownerObject.reset();
    }
    if (newValue) {
        // A held tree reports to its holder and lives in the holder's counters, like a child,
        // but has no parent: its root stays its own root.
        newValue->setEventsNotifier(this);
        newValue->extras().ownerObject = weak_from_this();
        m_holdsTree = true;
        // Every item of a tree has its root's counters (each counter changes from an item through
        // its whole subtree): a tree whose root has the holder's has them throughout, and is not
        // walked. Rows read on another thread come ready so (DMDocument::readyContentToTakeIn).
        if (newValue->m_loading != m_loading)
            newValue->setIsLoading(m_loading);
        if (newValue->m_isObservable != m_isObservable)
            newValue->setIsObservable(m_isObservable);
        if (newValue->m_multipleChanges != m_multipleChanges)
            newValue->setIsMultipleChangesEnabled(m_multipleChanges);
    }
}

// ---- links -------------------------------------------------------------------------------------

KSTreeItem::Extras &KSTreeItem::extras()
{
    if (!m_extras)
        m_extras = std::make_unique<Extras>();
    return *m_extras;
}

void KSTreeItem::setOwnerObject(const KSTreeItemPtr &owner)
{
    // Clearing an owner on an item without extras does nothing, so no Extras is allocated just to
    // store a null.
    if (owner || m_extras)
        extras().ownerObject = owner;
    if (owner)
        owner->m_holdsTree = true;
}

const QStringList &KSTreeItem::childIdsArray() const
{
    static const QStringList none;
    return m_extras ? m_extras->childIdsArray : none;
}

void KSTreeItem::setChildIdsArray(const QStringList &ids)
{
    if (!ids.isEmpty() || m_extras)
        extras().childIdsArray = ids;
}

const QList<KSTreeItemPropertyChangesObject> &KSTreeItem::itemsPropertyChangesArray() const
{
    static const QList<KSTreeItemPropertyChangesObject> none;
    return m_extras ? m_extras->itemsPropertyChanges : none;
}

void KSTreeItem::setEventsNotifier(KSTreeItemEventsNotifier *notifier)
{
    const KSTreeItemPtr parentItem = notifier ? m_parent.lock() : nullptr;
    // A notifier that is the parent is kept as a flag instead of a stored link, which spares most
    // children an Extras. The parent must be set before this call, or the flag cannot be
    // recognised and a link is stored.
    m_parentNotifies = parentItem && notifier == static_cast<KSTreeItemEventsNotifier *>(parentItem.get());
    if (m_parentNotifies || !notifier) {
        if (m_extras)
            m_extras->eventsNotifier.reset();
        return;
    }
    extras().eventsNotifier = notifier->notifierLink();
}

void KSTreeItem::setParent(const KSTreeItemPtr &parent)
{
    // A notifier that was the parent stays the notifier when the parent changes, as any other
    // notifier would, until it is set again.
    if (m_parentNotifies && m_parent.lock() != parent) {
        // Must come before m_parent is overwritten, as the flag alone means whatever the parent
        // currently is.
        extras().eventsNotifier = m_parent;
        m_parentNotifies = false;
    }
    m_parent = parent;
}

// The nearest owner going upward wins: an item deep inside a held tree answers with the holder of
// that tree.
KSTreeItemPtr KSTreeItem::ownerObject() const
{
    if (KSTreeItemPtr owner = lockedOwnerObject())
        return owner;
    if (const KSTreeItemPtr parentItem = parent())
        return parentItem->ownerObject();
    return {};
}

// ---- changes since the last snapshot -----------------------------------------------------------

namespace {
thread_local quint64 t_changes = 0;
}  // namespace

quint64 KSTreeItem::changesOnThisThread()
{
    return t_changes;
}

// The early stop relies on a marked item having only marked ancestors. Code that clears the marks
// must not clear an ancestor and leave a descendant marked, or later changes below would stop
// there and never reach the ancestor.
void KSTreeItem::noteChangeForSnapshot()
{
    ++t_changes;
    m_changedSinceSnapshot = true;
    // Marked up to the first ancestor marked already: its own ancestors are marked too.
    for (KSTreeItemPtr item = parent(); item && !item->m_changeBelowSinceSnapshot; item = item->parent())
        item->m_changeBelowSinceSnapshot = true;
}

// Keeps m_snapshotTree only when the item returns within the epoch in which it left. Detached in
// epoch 5 and attached again in 5, it stays; attached again in 6, it is reset to 0. A zero
// m_detachedInEpoch means no detachment is pending.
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

void KSTreeItem::childCollectionDidChange(int type)
{
    // Counted before childrenModified() runs, so code called from there already sees the new
    // count.
    ++t_changes;
    childrenModified(type);
}
