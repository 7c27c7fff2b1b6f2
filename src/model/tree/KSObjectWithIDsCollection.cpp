#include "KSObjectWithIDsCollection.h"

#include "KSTreeItem.h"
#include "foundation/core/KSTypes.h"
#include "foundation/collections/MutableArrayPlus.h"

#include <algorithm>
#include <unordered_set>

void KSObjectWithIDsCollectionDelegate::collectionWillChange(KSObjectWithIDsCollection *, int)
{
}

void KSObjectWithIDsCollectionDelegate::collectionDidChange(KSObjectWithIDsCollection *, int)
{
}

KSObjectWithIDsCollection::KSObjectWithIDsCollection(qsizetype capacity)
{
    if (capacity > 0)
        storage().array.reserve(capacity);
}

KSObjectWithIDsCollection::KSObjectWithIDsCollection(const ItemList &array)
{
    Storage &s = storage();
    s.array.reserve(array.size());
    for (const Item &object : array) {
        enter(object);
        s.array.append(object);
    }
}

void KSObjectWithIDsCollection::makeIndex()
{
    Storage &s = storage();
    if (s.indexed)
        return;
    // Until now the IDs were unique, so each member is its ID's entry.
    s.dictionary.reserve(s.array.size());
    for (const Item &member : std::as_const(s.array))
        s.dictionary.insert(member->idKey(), member);
    s.indexed = true;
}

KSObjectWithIDsCollection::Storage &KSObjectWithIDsCollection::storage()
{
    if (!m_storage)
        m_storage = std::make_unique<Storage>();
    return *m_storage;
}

KSObjectWithIDsCollection::Item KSObjectWithIDsCollection::memberWithID(const KSItemID &id) const
{
    if (!m_storage)
        return {};
    const Storage &s = *m_storage;
    for (const Item &member : s.array) {
        if (member->idKey() == id)
            return member;
    }
    return {};
}

bool KSObjectWithIDsCollection::containsObject(const KSTreeItem &object) const
{
    if (!m_storage)
        return false;
    const Storage &s = *m_storage;
    return s.indexed ? s.dictionary.contains(object.idKey()) : memberWithID(object.idKey()) != nullptr;
}

KSObjectWithIDsCollection::Item KSObjectWithIDsCollection::objectByID(const KSItemID &id) const
{
    if (id.isNull() || !m_storage)
        return {};
    return m_storage->indexed ? m_storage->dictionary.value(id) : memberWithID(id);
}

qsizetype KSObjectWithIDsCollection::indexOfObject(const KSTreeItem &object) const
{
    const ItemList &members = array();
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (members.at(i)->isEqual(object))
            return i;
    }
    return KSNotFound;
}

void KSObjectWithIDsCollection::addObject(const Item &object)
{
    willChange(ObjectsAdded);
    enter(object);
    storage().array.append(object);
    didChange(ObjectsAdded);
}

void KSObjectWithIDsCollection::insertObjectAtIndex(const Item &object, qsizetype index)
{
    willChange(ObjectsAdded);
    enter(object);
    storage().array.insert(index, object);
    didChange(ObjectsAdded);
}

void KSObjectWithIDsCollection::squeeze()
{
    if (!m_storage)
        return;
    m_storage->array.squeeze();
    m_storage->dictionary.squeeze();
}

void KSObjectWithIDsCollection::reserve(qsizetype count)
{
    if (count > this->count())
        storage().array.reserve(count);
}

void KSObjectWithIDsCollection::addObjectsFromArray(const ItemList &objects)
{
    for (const Item &object : objects)
        addObject(object);
}

void KSObjectWithIDsCollection::removeObject(const KSTreeItem &object)
{
    // The caller may hand in a member that only this list keeps alive.
    const auto keepAlive = object.shared_from_this();
    const KSItemID &id = object.idKey();
    willChange(ObjectRemoved);
    Storage &s = storage();
    // Only members carrying the object's ID can equal it; the indexed one leaves exactly when it
    // equals the object, and a member that stays keeps its entry.
    const Item indexed = s.indexed ? s.dictionary.value(id) : memberWithID(id);
    const bool indexedLeaves = indexed && indexed->isEqual(object);
    if (!s.mayHoldDuplicateIDs) {
        // The indexed member is the only one with this ID: no scan of the list for equals.
        if (indexedLeaves) {
            if (const qsizetype position = s.array.indexOf(indexed); position >= 0)
                s.array.removeAt(position);
            s.dictionary.remove(id);
        }
    } else {
        removeEqualMembers(object);
        if (indexedLeaves)
            dropIndexEntry(id);
    }
    didChange(ObjectRemoved);
}

void KSObjectWithIDsCollection::removeObjectAtIndex(qsizetype index)
{
    const Item object = array().at(index);
    removeObject(*object);
}

void KSObjectWithIDsCollection::removeWithID(const QString &id)
{
    if (const Item object = objectByID(id))
        removeObject(*object);
}

void KSObjectWithIDsCollection::removeObjectsArray(const ItemList &objects)
{
    willChange(ObjectsArrayRemoved);
    Storage &s = storage();
    if (!s.mayHoldDuplicateIDs) {
        // Each ID names one member and only that member equals it, so one pass over the list
        // removes them all: deleting a large selection stays linear.
        std::unordered_set<const KSTreeItem *> leaving;
        for (const Item &object : objects) {
            if (const Item member = s.indexed ? s.dictionary.take(object->idKey()) : memberWithID(object->idKey()))
                leaving.insert(member.get());
        }
        if (!leaving.empty())
            s.array.removeIf([&leaving](const Item &member) { return leaving.count(member.get()) != 0; });
    } else {
        for (const Item &object : objects) {
            const KSItemID &id = object->idKey();
            if (const Item member = s.dictionary.value(id))
                removeEqualMembers(*member);
            dropIndexEntry(id);
        }
    }
    didChange(ObjectsArrayRemoved);
}

void KSObjectWithIDsCollection::removeAllObjects()
{
    willChange(AllObjectsRemoved);
    // Released after the did call; a delegate stays.
    std::unique_ptr<Storage> released = std::move(m_storage);
    if (released && released->delegate)
        storage().delegate = released->delegate;
    didChange(AllObjectsRemoved);
}

void KSObjectWithIDsCollection::setItemsArrayStorage(const ItemList &objects)
{
    if (!isEmpty())
        removeAllObjects();
    willChange(StorageReplaced);
    for (const Item &object : objects) {
        enter(object);
        storage().array.append(object);
    }
    didChange(StorageReplaced);
}

void KSObjectWithIDsCollection::sortUsingComparator(const std::function<bool(const Item &, const Item &)> &lessThan)
{
    if (!m_storage)
        return;
    Storage &s = *m_storage;
    std::stable_sort(s.array.begin(), s.array.end(), lessThan);
}

bool KSObjectWithIDsCollection::moveObject(qsizetype from, qsizetype to)
{
    if (!m_storage) {
        ItemList none;  // answers as an empty list does
        return MutableArrayPlus::moveObject(none, from, to);
    }
    return MutableArrayPlus::moveObject(m_storage->array, from, to);
}

void KSObjectWithIDsCollection::changeItemID(const KSItemID &oldID, const KSItemID &newID,
                                             const KSTreeItem *member)
{
    if (!m_storage)
        return;
    Storage &s = *m_storage;
    if (!s.indexed) {
        // A member about to carry the new ID itself is found under it without an index, unless
        // another member carries that ID already; a member re-keyed under an ID it does not
        // carry needs the index.
        if (!memberWithID(oldID))
            return;
        if (member && !memberWithID(newID))
            return;
        makeIndex();
    }
    Item object = s.dictionary.value(oldID);
    if (!object)
        return;
    if (member && object.get() != member) {
        // The index held another member under the shared ID; re-key the one that changes.
        const auto it = std::find_if(s.array.cbegin(), s.array.cend(),
                                     [member](const Item &candidate) { return candidate.get() == member; });
        if (it == s.array.cend())
            return;
        object = *it;
    } else {
        dropIndexEntry(oldID, object.get());
    }
    if (s.dictionary.contains(newID))
        s.mayHoldDuplicateIDs = true;
    s.dictionary.insert(newID, object);
}

void KSObjectWithIDsCollection::setDelegate(KSObjectWithIDsCollectionDelegate *delegate)
{
    if (delegate || m_storage)
        storage().delegate = delegate;
}

void KSObjectWithIDsCollection::willChange(int type)
{
    if (KSObjectWithIDsCollectionDelegate *listener = delegate())
        listener->collectionWillChange(this, type);
}

void KSObjectWithIDsCollection::didChange(int type)
{
    if (KSObjectWithIDsCollectionDelegate *listener = delegate())
        listener->collectionDidChange(this, type);
}

void KSObjectWithIDsCollection::enter(const Item &object)
{
    Storage &s = storage();
    // Called before the object joins the list.
    if (!s.indexed && (s.array.size() + 1 >= kIndexedFrom || memberWithID(object->idKey())))
        makeIndex();
    if (!s.indexed)
        return;
    // The same object entered twice also sits twice in the list: removals must look for both.
    Item &entry = s.dictionary[object->idKey()];
    if (entry)
        s.mayHoldDuplicateIDs = true;
    entry = object;
}

void KSObjectWithIDsCollection::dropIndexEntry(const KSItemID &id, const KSTreeItem *leaving)
{
    if (!m_storage)
        return;
    Storage &s = *m_storage;
    if (!s.indexed)
        return;  // unindexed lists hold no duplicates: the entry goes with its member
    s.dictionary.remove(id);
    if (!s.mayHoldDuplicateIDs)
        return;
    // Another member that carries the same ID takes the entry (the latest in the list).
    for (auto it = s.array.crbegin(); it != s.array.crend(); ++it) {
        if (it->get() != leaving && (*it)->idKey() == id) {
            s.dictionary.insert(id, *it);
            return;
        }
    }
}

void KSObjectWithIDsCollection::removeEqualMembers(const KSTreeItem &object)
{
    if (!m_storage)
        return;
    Storage &s = *m_storage;
    s.array.removeIf([&object](const Item &member) { return member->isEqual(object); });
}
