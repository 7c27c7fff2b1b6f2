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
    m_array.reserve(capacity);
}

KSObjectWithIDsCollection::KSObjectWithIDsCollection(const ItemList &array)
{
    m_array.reserve(array.size());
    for (const Item &object : array) {
        enter(object);
        m_array.append(object);
    }
}

void KSObjectWithIDsCollection::makeIndex()
{
    if (m_indexed)
        return;
    // Until now the IDs were unique, so each member is its ID's entry.
    m_dictionary.reserve(m_array.size());
    for (const Item &member : std::as_const(m_array))
        m_dictionary.insert(member->idKey(), member);
    m_indexed = true;
}

KSObjectWithIDsCollection::Item KSObjectWithIDsCollection::memberWithID(const KSItemID &id) const
{
    for (const Item &member : m_array) {
        if (member->idKey() == id)
            return member;
    }
    return {};
}

bool KSObjectWithIDsCollection::containsObject(const KSTreeItem &object) const
{
    return m_indexed ? m_dictionary.contains(object.idKey()) : memberWithID(object.idKey()) != nullptr;
}

KSObjectWithIDsCollection::Item KSObjectWithIDsCollection::objectByID(const KSItemID &id) const
{
    if (id.isNull())
        return {};
    return m_indexed ? m_dictionary.value(id) : memberWithID(id);
}

qsizetype KSObjectWithIDsCollection::indexOfObject(const KSTreeItem &object) const
{
    for (qsizetype i = 0; i < m_array.size(); ++i) {
        if (m_array.at(i)->isEqual(object))
            return i;
    }
    return KSNotFound;
}

void KSObjectWithIDsCollection::addObject(const Item &object)
{
    willChange(ObjectsAdded);
    enter(object);
    m_array.append(object);
    didChange(ObjectsAdded);
}

void KSObjectWithIDsCollection::insertObjectAtIndex(const Item &object, qsizetype index)
{
    willChange(ObjectsAdded);
    enter(object);
    m_array.insert(index, object);
    didChange(ObjectsAdded);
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
    // Only members carrying the object's ID can equal it; the indexed one leaves exactly when it
    // equals the object, and a member that stays keeps its entry.
    const Item indexed = m_indexed ? m_dictionary.value(id) : memberWithID(id);
    const bool indexedLeaves = indexed && indexed->isEqual(object);
    if (!m_mayHoldDuplicateIDs) {
        // The indexed member is the only one with this ID: no scan of the list for equals.
        if (indexedLeaves) {
            if (const qsizetype position = m_array.indexOf(indexed); position >= 0)
                m_array.removeAt(position);
            m_dictionary.remove(id);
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
    const Item object = m_array.at(index);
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
    if (!m_mayHoldDuplicateIDs) {
        // Each ID names one member and only that member equals it, so one pass over the list
        // removes them all: deleting a large selection stays linear.
        std::unordered_set<const KSTreeItem *> leaving;
        for (const Item &object : objects) {
            if (const Item member = m_indexed ? m_dictionary.take(object->idKey()) : memberWithID(object->idKey()))
                leaving.insert(member.get());
        }
        if (!leaving.empty())
            m_array.removeIf([&leaving](const Item &member) { return leaving.count(member.get()) != 0; });
    } else {
        for (const Item &object : objects) {
            const KSItemID &id = object->idKey();
            if (const Item member = m_dictionary.value(id))
                removeEqualMembers(*member);
            dropIndexEntry(id);
        }
    }
    didChange(ObjectsArrayRemoved);
}

void KSObjectWithIDsCollection::removeAllObjects()
{
    willChange(AllObjectsRemoved);
    const ItemList released = std::exchange(m_array, {}); // released after the did call
    m_dictionary = {};
    m_indexed = false;
    m_mayHoldDuplicateIDs = false;
    didChange(AllObjectsRemoved);
}

void KSObjectWithIDsCollection::setItemsArrayStorage(const ItemList &objects)
{
    if (!m_array.isEmpty())
        removeAllObjects();
    willChange(StorageReplaced);
    for (const Item &object : objects) {
        enter(object);
        m_array.append(object);
    }
    didChange(StorageReplaced);
}

void KSObjectWithIDsCollection::sortUsingComparator(const std::function<bool(const Item &, const Item &)> &lessThan)
{
    std::stable_sort(m_array.begin(), m_array.end(), lessThan);
}

bool KSObjectWithIDsCollection::moveObject(qsizetype from, qsizetype to)
{
    return MutableArrayPlus::moveObject(m_array, from, to);
}

void KSObjectWithIDsCollection::changeItemID(const KSItemID &oldID, const KSItemID &newID,
                                             const KSTreeItem *member)
{
    if (!m_indexed) {
        // A member about to carry the new ID itself is found under it without an index, unless
        // another member carries that ID already; a member re-keyed under an ID it does not
        // carry needs the index.
        if (!memberWithID(oldID))
            return;
        if (member && !memberWithID(newID))
            return;
        makeIndex();
    }
    Item object = m_dictionary.value(oldID);
    if (!object)
        return;
    if (member && object.get() != member) {
        // The index held another member under the shared ID; re-key the one that changes.
        const auto it = std::find_if(m_array.cbegin(), m_array.cend(),
                                     [member](const Item &candidate) { return candidate.get() == member; });
        if (it == m_array.cend())
            return;
        object = *it;
    } else {
        dropIndexEntry(oldID, object.get());
    }
    if (m_dictionary.contains(newID))
        m_mayHoldDuplicateIDs = true;
    m_dictionary.insert(newID, object);
}

void KSObjectWithIDsCollection::willChange(int type)
{
    if (m_delegate)
        m_delegate->collectionWillChange(this, type);
}

void KSObjectWithIDsCollection::didChange(int type)
{
    if (m_delegate)
        m_delegate->collectionDidChange(this, type);
}

void KSObjectWithIDsCollection::enter(const Item &object)
{
    // Called before the object joins the list.
    if (!m_indexed && (m_array.size() + 1 >= kIndexedFrom || memberWithID(object->idKey())))
        makeIndex();
    if (!m_indexed)
        return;
    // The same object entered twice also sits twice in the list: removals must look for both.
    Item &entry = m_dictionary[object->idKey()];
    if (entry)
        m_mayHoldDuplicateIDs = true;
    entry = object;
}

void KSObjectWithIDsCollection::dropIndexEntry(const KSItemID &id, const KSTreeItem *leaving)
{
    if (!m_indexed)
        return;  // unindexed lists hold no duplicates: the entry goes with its member
    m_dictionary.remove(id);
    if (!m_mayHoldDuplicateIDs)
        return;
    // Another member that carries the same ID takes the entry (the latest in the list).
    for (auto it = m_array.crbegin(); it != m_array.crend(); ++it) {
        if (it->get() != leaving && (*it)->idKey() == id) {
            m_dictionary.insert(id, *it);
            return;
        }
    }
}

void KSObjectWithIDsCollection::removeEqualMembers(const KSTreeItem &object)
{
    m_array.removeIf([&object](const Item &member) { return member->isEqual(object); });
}
