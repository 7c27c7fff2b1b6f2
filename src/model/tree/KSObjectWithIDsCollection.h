// The ordered child list of a tree item together with an index from ID to member: a child is
// found by its ID in constant time while the list keeps the display order. Every change of the
// contents is bracketed by a will and a did call to the delegate, carrying a ModificationType.
#pragma once

#include "KSItemID.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class KSTreeItem;
class KSObjectWithIDsCollection;

// Told before and after every change of a collection. Both calls are optional: the defaults do
// nothing. The calls say only which kind of change happens; a delegate that needs more reads the
// collection.
class KSObjectWithIDsCollectionDelegate
{
public:
    virtual ~KSObjectWithIDsCollectionDelegate() = default;
    virtual void collectionWillChange(KSObjectWithIDsCollection *collection, int type);
    virtual void collectionDidChange(KSObjectWithIDsCollection *collection, int type);
};

class KSObjectWithIDsCollection
{
public:
    enum ModificationType {
        ObjectsAdded = 1,
        ObjectRemoved = 2,
        StorageReplaced = 3,
        ObjectsArrayRemoved = 4,
        AllObjectsRemoved = 6,
    };

    using Item = std::shared_ptr<KSTreeItem>;
    using ItemList = QList<Item>;

    KSObjectWithIDsCollection() = default;
    explicit KSObjectWithIDsCollection(qsizetype capacity);
    // Filled without delegate calls; a later member with an ID already entered takes the entry.
    explicit KSObjectWithIDsCollection(const ItemList &array);
    KSObjectWithIDsCollection(const KSObjectWithIDsCollection &) = delete;
    KSObjectWithIDsCollection &operator=(const KSObjectWithIDsCollection &) = delete;

    KSObjectWithIDsCollectionDelegate *delegate() const { return m_storage ? m_storage->delegate : nullptr; }
    void setDelegate(KSObjectWithIDsCollectionDelegate *delegate);

    qsizetype count() const { return array().size(); }
    bool isEmpty() const { return array().isEmpty(); }
    // By ID: true when some member carries the object's ID, whether or not it is that object.
    bool containsObject(const KSTreeItem &object) const;
    const Item &objectAtIndex(qsizetype index) const { return array().at(index); }
    Item lastObject() const { return array().isEmpty() ? Item() : array().last(); }
    Item objectByID(const QString &id) const { return id.isNull() ? Item() : objectByID(KSItemID(id)); }
    Item objectByID(const KSItemID &id) const;
    // First member equal to the object under the items' deep equality; KSNotFound when none.
    qsizetype indexOfObject(const KSTreeItem &object) const;
    // A snapshot: later changes of the collection do not show in it. Const, so that walking the
    // returned list does not copy it.
    const ItemList toArray() const { return array(); }
    // The live list, for readers that finish before the next change.
    const ItemList &toArrayUnsafe() const { return array(); }
    ItemList::const_iterator begin() const { return array().cbegin(); }
    ItemList::const_iterator end() const { return array().cend(); }

    void addObject(const Item &object);
    // index 0 to count(); callers clamp.
    void insertObjectAtIndex(const Item &object, qsizetype index);
    // One will/did pair per object.
    void addObjectsFromArray(const ItemList &objects);
    // Removes every member equal to the object (deep equality), then the index entry of its ID.
    void removeObject(const KSTreeItem &object);
    void removeObjectAtIndex(qsizetype index);
    void removeWithID(const QString &id);
    // Removal by ID: a copy of a member (same ID) removes the member. One will/did pair.
    void removeObjectsArray(const ItemList &objects);
    void removeAllObjects();
    // A type-6 pair when not empty, then the new contents inside one type-3 pair.
    void setItemsArrayStorage(const ItemList &objects);

    // The following make no delegate calls.
    void sortUsingComparator(const std::function<bool(const Item &, const Item &)> &lessThan);
    // False when from is out of range; the target is clamped to the end and names the position
    // before which the element lands in the list as it was.
    bool moveObject(qsizetype from, qsizetype to);
    // Re-keys the member indexed under oldID. Pass the member when known: while two members share
    // oldID, it picks the right one.
    void changeItemID(const KSItemID &oldID, const KSItemID &newID, const KSTreeItem *member = nullptr);
    // Gives back the room the list grew into beyond its members: a list filled one member at a
    // time holds up to twice what it needs.
    void squeeze();
    // Room for that many members in all, for a list whose size is known before it is filled.
    void reserve(qsizetype count);

private:
    void willChange(int type);
    void didChange(int type);
    // Small lists keep no index (most items have few children, and an index per item would take
    // more memory than the items): a member is found by a look along the list. The index is made
    // once the list grows past kIndexedFrom members or two members share an ID.
    static constexpr qsizetype kIndexedFrom = 16;
    void makeIndex();
    // The member carrying the ID, found along an unindexed list (where IDs are unique).
    Item memberWithID(const KSItemID &id) const;
    void enter(const Item &object);
    // Drops the index entry of id; when another member still carries id it takes the entry, so
    // a member is always reachable by its ID. leaving is the member being re-keyed, if any.
    void dropIndexEntry(const KSItemID &id, const KSTreeItem *leaving = nullptr);
    void removeEqualMembers(const KSTreeItem &object);

    // The members, their index and the delegate, made with the first member or the delegate: most
    // items have no children (and tree items need no delegate), so their collection takes a pointer.
    struct Storage
    {
        KSObjectWithIDsCollectionDelegate *delegate = nullptr;  // Not owned.
        ItemList array;
        QHash<KSItemID, Item> dictionary;  // only once indexed
        bool indexed = false;
        // Set once two members have shared an ID; until the collection is emptied, index repairs
        // scan the list. Trees seldom get there (validation renews duplicates).
        bool mayHoldDuplicateIDs = false;
    };
    const ItemList &array() const { return m_storage ? m_storage->array : s_noMembers; }
    // Made when missing.
    Storage &storage();
    static inline const ItemList s_noMembers;

    std::unique_ptr<Storage> m_storage;  // none while empty and without a delegate
};
