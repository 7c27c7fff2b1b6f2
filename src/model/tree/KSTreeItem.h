// The node of every tree of the program (outline rows, documents and folders, the settings item):
// an ID, an ordered child collection indexed by ID, a few flags, the class's persistent keys and
// three nesting counters (loading, observation, batched changes) that hold for whole subtrees.
//
// Ownership: items live in std::shared_ptr. An item owns its children and the tree items held as
// values of its persistent keys; parent, owner and notifier links are weak and read as none once
// the other side is gone, so an item kept by an undo record or a copy is always safe to touch.
// Creation is two-phase: make items with create<T>() (or a class info's createObject()), which
// constructs and then runs the virtual init(), where a class's defaultId and setDefaultValues
// apply. A subclass starts with KS_TREE_ITEM_CLASS, inherits the constructor, defines
// staticClassInfo() with its own persistent keys and is listed in KSTreeItemClassRegistry.
//
// Persistent values: each key has one setter (the class's typed setter, reached by name through
// setValueForKey()); it stores the value and, while the item observes itself, reports the change
// (will before, did after) to the item's eventsNotifier. Nothing else writes a persistent value.
// Adding a key (KSTreeItemWithTitle is the model): a typed member with a getter, a setter that
// stores through changeValue(key, member, value), a static key description made with
// KSTreeItemPropertyKey::make, and the key listed in the class's staticClassInfo().
//
// Reports: structural events, ID changes and property changes go to the eventsNotifier, which is
// the parent for a child, the holder for a held tree and the tree's owner for a root; every item
// relays its children's reports upwards unless it is loading or its notifications are off.
#pragma once

#include "KSItemID.h"
#include "KSObjectWithIDsCollection.h"
#include "KSTreeItemClassInfo.h"
#include "KSTreeItemEventsNotifier.h"
#include "foundation/collections/KSIndexPath.h"

#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <unordered_set>

class KSTreeSnapshot;

// A set of IDs for validating whole trees.
using KSIDSet = std::unordered_set<KSItemID, KSItemID::Hash>;

#define KS_TREE_ITEM_CLASS                                                                                   \
public:                                                                                                      \
    static const KSTreeItemClassInfo &staticClassInfo();                                                     \
    const KSTreeItemClassInfo &classInfo() const override { return staticClassInfo(); }                     \
                                                                                                             \
private:

class KSTreeItem : public std::enable_shared_from_this<KSTreeItem>,
                   public KSTreeItemEventsNotifier
{
protected:
    // Only create() can make one, so no item escapes its init().
    class CreationKey
    {
        friend class KSTreeItem;
        CreationKey() = default;
    };

public:
    explicit KSTreeItem(CreationKey);
    ~KSTreeItem() override;

    template<typename T = KSTreeItem>
    static std::shared_ptr<T> create()
    {
        std::shared_ptr<T> item = std::make_shared<T>(CreationKey());
        static_cast<KSTreeItem &>(*item).init();
        return item;
    }
    // A new item of this item's own class.
    KSTreeItemPtr createObject() const { return classInfo().createObject(); }
    // An item of that class made without an ID, for a reading that gives it the one its text holds
    // (or a fresh one where the text holds none): a reading of many rows spares making an ID for
    // each (random bits and a string) only to replace it at once.
    static KSTreeItemPtr createWithoutID(const KSTreeItemClassInfo &itemClass);

    static const KSTreeItemClassInfo &staticClassInfo();
    virtual const KSTreeItemClassInfo &classInfo() const;
    QString ksClassName() const { return classInfo().className(); }
    const QStringList &propertyKeysToSyncArray() const { return classInfo().propertyKeysToSyncArray(); }

    // ---- identity -------------------------------------------------------------------------------
    QString ID() const { return m_ID.toString(); }
    // The ID as held: for comparing and hashing IDs without making their text.
    const KSItemID &idKey() const { return m_ID; }
    // Unique among all items the process makes, for as long as it runs.
    quint64 serial() const { return m_serial; }
    // How many items the calling thread has made, with those a helper thread made for a reading on
    // it: the work it did building trees, which the tests count per turn of the main thread's event
    // loop (an outline read there would show at once).
    static quint64 itemsMadeOnThisThread();
    static void countItemsMadeForThisThread(quint64 count);
    // Reports will/did to the notifier (unless loading) and re-keys the parent's index.
    virtual void setID(const QString &newID);
    void setupIDs();
    // Every later holder (pre-order) of an ID already in seen gets a fresh one.
    void fixDuplicatedIDs(KSIDSet &seen);
    void validateIDs();
    void validate(bool deep);
    void fixIDsDeep(bool deep) { fixIDsDeepWithProps(deep, true); }
    virtual void fixIDsDeepWithProps(bool deep, bool withProps);
    bool isSameId(const KSTreeItem &other) const;
    // The IDs' plain string order: negative, 0 or positive.
    int compare(const KSTreeItem &other) const;

    // ---- persistent values ----------------------------------------------------------------------
    // Invalid (absent) for an absent value; logs "WARNING: valueForUndefinedKey:<key>" for a key
    // the class does not have.
    QVariant valueForKey(const QString &key) const;
    // Through the key's setter; a key the class lacks or a value of the wrong kind is refused
    // with a "WARNING::" line. Answers whether the value was taken.
    bool setValueForKey(const QVariant &value, const QString &key);
    std::optional<KSValueKind> valueKindForKey(const QString &key) const;
    virtual bool shouldCopyProperty(const QString &key) const;
    // Each child in order, then each present tree-typed value that is built: what the counters
    // travel through.
    void forEachChildWithProperties(const std::function<void(const KSTreeItemPtr &)> &callback) const;
    // A class may keep a held tree frozen (a KSTreeSnapshot) until its getter is first asked for
    // it. builtHeldTree answers the tree only when it is built (the counters pass a frozen one by:
    // it takes its holder's counters when it is built); frozenHeldTree answers the frozen copy
    // while the tree is not built, for writers that need no items.
    virtual KSTreeItemPtr builtHeldTree(const KSTreeItemPropertyKey &key) const;
    virtual std::shared_ptr<const KSTreeSnapshot> frozenHeldTree(const KSTreeItemPropertyKey &key) const;

    bool isGroup() const { return m_isGroup || !m_childCollection.isEmpty(); }
    void setIsGroup(bool isGroup);
    bool isExpanded() const { return m_isExpanded; }
    // Reports events 2 or 3 around the change; an unchanged value reports nothing.
    virtual void setIsExpanded(bool expanded);
    // Opens or closes this item or items below it as setIsExpanded would each, but reported once,
    // from this item, as one event about all the items that change: a report per item up its
    // chain of parents costs more than the change in a large tree. Items already so are left out.
    virtual void setIsExpandedOfItems(const KSTreeItemList &items, bool expanded);

    // ---- plain flags ----------------------------------------------------------------------------
    bool isHidden() const { return m_isHidden; }
    // The whole subtree takes the value; with deep false an unchanged value changes nothing.
    void setIsHidden(bool hidden) { setIsHiddenDeep(hidden, true); }
    void setIsHiddenDeep(bool hidden, bool deep);
    bool hasHiddenItems() const;
    bool modified() const { return m_modified; }
    virtual void setModified(bool modified)
    {
        if (modified != m_modified)
            noteChangeForSnapshot();
        m_modified = modified;
    }
    void setModifiedDeep(bool modified, bool deep);
    bool needsReloading() const { return m_needsReloading; }
    void setNeedsReloading(bool needsReloading)
    {
        if (needsReloading != m_needsReloading) {
            if (m_treeIndex)
                noteReloadingChange(needsReloading);
            noteChangeForSnapshot();
        }
        m_needsReloading = needsReloading;
    }
    void setNeedsReloadingDeep(bool needsReloading, bool deep);
    bool sendChangesNotifications() const { return m_sendChangesNotifications; }
    // On the item and every descendant (values of tree-typed keys keep theirs).
    void setSendChangesNotifications(bool send);
    const QStringList &childIdsArray() const;
    void setChildIdsArray(const QStringList &ids);
    const QList<KSTreeItemPropertyChangesObject> &itemsPropertyChangesArray() const;

    // ---- counters (each applies to the whole subtree, tree-typed values included) ---------------
    void beginLoading();
    void endLoading();
    bool isLoading() const { return m_loading > 0; }
    bool willBeLoadingAfterOneEndLoading() const { return m_loading > 1; }
    int loadingCounter() const { return m_loading; }
    void setIsLoading(int loading);

    void beginObservation();
    void endObservation();
    bool isObservable() const { return m_isObservable > 0; }
    int observationCounter() const { return m_isObservable; }
    void setIsObservable(int observable);
    // Of this item alone, for walks that reach every item of a subtree themselves.
    void setOwnObservation(int observable);
    void addKVOObservers() { m_kvoObserversEnabler = true; }
    void removeKVOObservers() { m_kvoObserversEnabler = false; }
    bool kvoObserversEnabler() const { return m_kvoObserversEnabler; }

    void beginMultipleChanges();
    // Children and values end first, then the item delivers its queue when its counter is 0.
    void endMultipleChanges();
    bool isMultipleChangesEnabled() const { return m_multipleChanges != 0; }
    qint64 multipleChangesCounter() const { return m_multipleChanges; }
    void setIsMultipleChangesEnabled(qint64 multipleChanges);

    // ---- copying and equality -------------------------------------------------------------------
    // Same class, ID and persistent values, copies of all children; detached and fully visible.
    KSTreeItemPtr copy() const;
    // A new item of this class filled by copyFrom().
    KSTreeItemPtr copyDeep(bool deep) const;
    virtual void copyFrom(const KSTreeItem &source, bool deep);
    bool isEqual(const KSTreeItem &other, bool withTreeItemProperties = true, bool idsComparison = true) const;
    bool isPropertyEqual(const KSTreeItemPropertyKey &key, bool withTreeItemProperties, const KSTreeItem &other) const;

    // ---- links ----------------------------------------------------------------------------------
    KSTreeItemPtr parent() const { return m_parent.lock(); }
    std::shared_ptr<KSTreeItemEventsNotifier> eventsNotifier() const
    {
        if (m_parentNotifies)
            return m_parent.lock();
        return m_extras ? m_extras->eventsNotifier.lock() : nullptr;
    }
    void setEventsNotifier(KSTreeItemEventsNotifier *notifier);
    // The field when set, else the parent's ownerObject.
    KSTreeItemPtr ownerObject() const;
    void setOwnerObject(const KSTreeItemPtr &owner);

    // ---- finding (positions are displayed ones unless named "total") ----------------------------
    KSTreeItemPtr itemByID(const QString &id) const;
    KSTreeItemPtr itemByID(const KSItemID &id) const;
    bool isParentForItem(const KSTreeItem *item) const;
    KSTreeItemPtr childWithId(const QString &id, bool deep = false) const;
    static KSTreeItemPtr itemFromArrayWithId(const KSTreeItemList &items, const QString &id);
    qsizetype indexOfChildWithID(const QString &id) const;

    qsizetype childCount() const;
    KSTreeItemPtr childAtIndex(qsizetype index) const;
    qsizetype indexOfChild(const KSTreeItem *child) const;
    KSIndexPath indexPath() const;
    KSIndexPath indexPathWithoutHiddenItems() const { return indexPath(); }
    KSTreeItemPtr itemByIndexPath(const KSIndexPath &path) const;
    int visibleChildCount(bool deep) const;
    KSTreeItemList visibleChildItems() const;

    KSTreeItemList childItems() const { return m_childCollection.toArray(); }
    const KSObjectWithIDsCollection &fastEnumerator() const { return m_childCollection; }
    KSTreeItemList saveEnumerator() const { return m_childCollection.toArray(); }
    // For when the children are all in (a reading is done): their list gives back the room it grew
    // into while they came one at a time.
    void squeezeChildren() { m_childCollection.squeeze(); }
    // Room for that many children, when a reading knows how many come.
    void reserveChildren(qsizetype count) { m_childCollection.reserve(count); }
    qsizetype totalChildCount() const { return m_childCollection.count(); }
    KSTreeItemPtr totalChildAtIndex(qsizetype index) const { return m_childCollection.objectAtIndex(index); }
    qsizetype totalIndexOfChild(const KSTreeItem &child) const { return m_childCollection.indexOfObject(child); }
    KSTreeItemPtr totalLastObject() const { return m_childCollection.lastObject(); }
    qsizetype maxChildLevel() const;
    void calculateChildIdsArray();
    void addChildID(const QString &id);

    qsizetype level() const;
    KSTreeItemPtr rootItem() const;
    // Makes the index of the IDs of the whole tree now, where it is still missing (the first
    // validation outside loading otherwise makes it, in the middle of the first edit). A caller
    // that knows about how many items the tree has (rows just read) gives the index room for
    // them at once, instead of the index growing step by step.
    void indexTreeIDs(qsizetype expectedItems = 0);
    // For the root of a tree just read, which nothing else holds yet: setIsObservable(observation)
    // and indexTreeIDs(expectedItems), and the tree's snapshot made, in one walk of the tree where
    // each would walk it (a million rows, whose memory is mostly out of the caches by then).
    std::shared_ptr<const KSTreeSnapshot> readyTreeRead(int observation, qsizetype expectedItems);
    KSTreeItemPtr mainItem() const { return rootItem(); }
    // Like rootItem, but goes on from a tree held as a value into the tree of its holder.
    KSTreeItemPtr topItem() const;
    // The nearest of this item (unless exceptCurrent), its parents and then its holders that
    // implements Interface.
    template<typename Interface>
    KSTreeItemPtr someOfTopItemsConformsToProtocol(bool exceptCurrent = false) const
    {
        return someOfTopItems([](const KSTreeItem &item) { return dynamic_cast<const Interface *>(&item) != nullptr; },
                              exceptCurrent);
    }
    bool allParentsExpanded() const;

    bool isAllItemsLoaded() const;
    KSTreeItemList itemsToLoad() const;
    KSTreeItemList modifiedItems() const;
    bool hasModifiedItems() const;
    QStringList modifiedItemsIDs() const;

    virtual bool shouldDisplayItem() const { return true; }
    using ShouldDisplay = std::function<bool(const KSTreeItem &)>;
    // The displayed siblings and children: by the items' own shouldDisplayItem, or by a display
    // test of the caller's (an outline model's, which also hides items in a search).
    KSTreeItemPtr previousItemForDisplay() const { return previousItemForDisplay(ShouldDisplay()); }
    KSTreeItemPtr previousItemForDisplay(const ShouldDisplay &shouldDisplay) const;
    KSTreeItemPtr lastItemForDisplay() const { return lastItemForDisplay(ShouldDisplay()); }
    KSTreeItemPtr lastItemForDisplay(const ShouldDisplay &shouldDisplay) const;
    virtual QString shortDescription() const;

    // ---- structure (children are addressed by raw position unless stated) -----------------------
    bool addChild(const KSTreeItemPtr &child) { return addChildAtIndex(child, totalChildCount()); }
    // Past the end appends. Refusals log a warning and answer false.
    virtual bool addChildAtIndex(const KSTreeItemPtr &child, qsizetype index);
    // Silent single additions inside one batch report; items[i] goes to raw position indexes[i].
    void insertChildren(const KSTreeItemList &items, const QList<qsizetype> &indexes);
    // Into the item at the path without its last index, at the last index.
    bool addItemAtIndexPath(const KSTreeItemPtr &item, const KSIndexPath &path);
    bool addItem(const KSTreeItemPtr &item) { return addItemCanAddToCollapsed(item, true); }
    // First child when this item may take it, else the next sibling of this item.
    bool addItemCanAddToCollapsed(const KSTreeItemPtr &item, bool canAddToCollapsed);
    bool canAddItem() const { return isGroup(); }
    bool canAddChild(const KSTreeItemPtr &child) const;

    // The member carrying the child's ID is the one detached.
    virtual bool deleteChild(const KSTreeItemPtr &child);
    // Displayed position.
    bool deleteChildAtIndex(qsizetype index);
    bool deleteFromParent();
    bool deleteItem(const KSTreeItemPtr &item);
    bool deleteItemWithID(const QString &id);
    void deleteAllChildren();
    // One batch report; removes the children found under the items' IDs, ignores the rest.
    void deleteChildren(const KSTreeItemList &items);
    void deleteChildrenByIDs(const QStringList &ids);
    void deleteChildrenOfParents(const KSTreeItemList &items, bool withDifferentParents);
    // Deletes the visible children the predicate rejects, and descends into those it keeps.
    void deleteAllNotSatisfyingItems(const std::function<bool(const KSTreeItemPtr &)> &predicate);

    bool moveChildToIndex(const QString &childID, qsizetype index);
    void sortChildren(const std::function<bool(const KSTreeItemPtr &, const KSTreeItemPtr &)> &lessThan);
    // Moves the rows at the paths (from this root) in front of the row at destination.
    bool moveItemsAtPathsToPath(const QList<KSIndexPath> &paths, const KSIndexPath &destination);
    // Without paths lying under another path of the list, without repeats, sorted.
    static QList<KSIndexPath> filterAndSortPaths(const QList<KSIndexPath> &paths);
    static void moveItemToItem(const KSTreeItemPtr &item, const KSTreeItemPtr &target);

    // Outdent: the item becomes the next sibling of its parent.
    virtual void moveUp();
    // Indent: the item becomes the last child of its previous displayed sibling, when that is a
    // group (expanded first when needed).
    virtual void moveDown() { moveDownUseShouldDisplayItemMethod(true); }
    virtual void moveDown(const ShouldDisplay &shouldDisplay);
    void moveDownUseShouldDisplayItemMethod(bool useShouldDisplayItem);
    qsizetype minLevel() const { return 1; }
    // The deepest level that indenting could give the item.
    qsizetype maxLevel() const { return maxLevelUseShouldDisplayItemMethod(true); }
    qsizetype maxLevel(const ShouldDisplay &shouldDisplay) const;
    qsizetype maxLevelUseShouldDisplayItemMethod(bool useShouldDisplayItem) const;
    void applyLevel(qsizetype level);

    // Replaces the child list; the same objects in the same order change nothing.
    virtual void setChildItems(const KSTreeItemList &items);

    static KSTreeItemList parentItemsFromItems(const KSTreeItemList &items);
    bool hasParentInArray(const KSTreeItemList &items) const;
    bool isItemParentOfItem(const KSTreeItem *item) const;

    // ---- expansion, search filter and flattening ------------------------------------------------
    virtual void expandAll();
    // Every item but a level-0 root.
    virtual void collapseAll();
    virtual bool canExpandAll() const;
    // Closed, with children to show (or a group that may open empty).
    bool canExpand() const;
    virtual bool canCollapseAll() const { return canCollapseAllExceptRoot(true); }
    bool canCollapseAllExceptRoot(bool exceptRoot) const;
    virtual bool canExpandCollapseEmptyGroup() const { return true; }
    // Hides every titled item that neither contains the text nor has a titled descendant that does.
    void setFilteredString(const QString &text);
    bool containElementsWithString(const QString &text) const;
    // True unless the item has a title that does not contain the text.
    virtual bool containString(const QString &) const { return true; }
    virtual bool isTitledItem() const { return false; }
    // The rows shown below (and with includeSelf, including) this item, in display order:
    // hidden items and items the predicate rejects are left out with their subtrees, collapsed
    // items without their children unless searching. With deep false, one level only.
    KSTreeItemList toArrayWithMainObject(bool includeSelf, bool search = false, const ShouldDisplay &shouldDisplay = {},
                                         bool deep = true) const;
    KSTreeItemList toArrayWithSearch(bool search = false, const ShouldDisplay &shouldDisplay = {}, bool deep = true) const
    {
        return toArrayWithMainObject(false, search, shouldDisplay, deep);
    }
    KSTreeItemList toArray() const { return toArrayWithSearch(); }
    // Every item of the subtree, hidden ones included, parents first.
    KSTreeItemList allElementsArrayWithRoot(bool includeSelf) const;
    KSTreeItemList allElementsArray() const { return allElementsArrayWithRoot(true); }
    qsizetype totalSubElementsCount() const;
    // How many items the tree this item is in holds, as the index of its IDs counts them, without
    // a walk; 0 where the tree keeps no such index yet. A size to make room for, not a count to
    // rely on.
    qsizetype treeSizeHint() const;
    // How many items of the tree below this item could be closed or opened: open or closed with
    // children, and open or closed groups without children (which may open and close where the
    // class allows it, canExpandCollapseEmptyGroup). Read from the index of the tree's IDs, where
    // this item is the root of an indexed tree: a cost that does not grow with the tree, for the
    // menus and the toolbar that ask after every change. None elsewhere.
    struct ExpansionCounts
    {
        qsizetype openWithChildren = 0;
        qsizetype closedWithChildren = 0;
        qsizetype openEmptyGroups = 0;
        qsizetype closedEmptyGroups = 0;
    };
    std::optional<ExpansionCounts> expansionCountsBelow() const;

    // An item below this one (at any depth) that `wanted` answers true for, in no particular order;
    // null when none does. The root of a tree indexed by ID reads the index rather than the tree:
    // its slots lie in order in memory, so each item can be fetched well before it is looked at,
    // where a walk waits for every item in turn.
    KSTreeItemPtr anyItemBelow(const std::function<bool(const KSTreeItem &)> &wanted) const;

    // ---- reporting ------------------------------------------------------------------------------
    void willEvent(unsigned event) { childWillEvent(shared_from_this(), event); }
    void didEvent(unsigned event) { childDidEvent(shared_from_this(), event); }
    void childWillEvent(const KSTreeItemPtr &item, unsigned event);
    void childDidEvent(const KSTreeItemPtr &item, unsigned event);
    bool shouldReport(const KSTreeItemPtr &item) const;

    // Relaying the reports of children and held values (every item is its children's notifier).
    // An item relays every report whole, so its typed reports are never called: a subclass that
    // acts on a report overrides this and calls it.
    void treeEvent(const KSTreeEvent &event) override;
    bool implementsEventsWithParent() const override { return true; }
    void childItemWillEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event) override;
    void childItemDidEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event) override;
    // Final: an item whose notifier is its parent reaches it through the parent link.
    std::weak_ptr<KSTreeItemEventsNotifier> notifierLink() final { return weak_from_this(); }

protected:
    // Asked by copyFrom() for each tree-typed key it copies, before it copies the source's tree:
    // true when the class has taken the source's value itself (a frozen copy, say).
    virtual bool copyHeldTreeFrom(const KSTreeItem &, const KSTreeItemPropertyKey &) { return false; }

    // Second phase of creation: defaultId, then setDefaultValues. Overrides call the base first.
    virtual void init();
    virtual QString defaultId() const { return {}; }
    virtual void setDefaultValues() {}

    // The one store of a persistent value: the change is reported before and after while the
    // item observes itself, and a tree-typed value is linked to this item as its holder. A text
    // loses the characters that its file could not hold, with a warning, so that what the item
    // shows is what a save keeps.
    template<typename T>
    void changeValue(const KSTreeItemPropertyKey &key, T &field, const T &newValue);

    // Attaching and detaching a child; every add and remove goes through them.
    void configureItemBeforeAdding(const KSTreeItemPtr &child);
    void configureItemBeforeRemoving(const KSTreeItemPtr &child);
    virtual void setParent(const KSTreeItemPtr &parent);
    const KSObjectWithIDsCollection &childCollection() const { return m_childCollection; }

    // Hooks around every change of the child collection, for subclasses.
    virtual void childrenWillChange(int) {}
    virtual void childrenModified(int) {}

    // Called once the item has passed on a report of its tree (of its children or held values)
    // or sent a report of its own property changes: an item with listeners of its own (a
    // document) tells them here. Nothing by default.
    virtual void reported(const KSTreeEvent &event) { Q_UNUSED(event) }

private:
    // Every change of the child collection goes through here, bracketed by the hooks (the
    // collection's own delegate calls would cost every item room for a delegate).
    template<typename Change>
    void changeChildren(KSObjectWithIDsCollection::ModificationType type, Change change)
    {
        childCollectionWillChange(type);
        changeExpansionState(change);
        childCollectionDidChange(type);
    }
    void childCollectionWillChange(int type);
    void childCollectionDidChange(int type);

    // The text without what XML cannot hold (the same text when it holds none), with a warning.
    QString writableText(const KSTreeItemPropertyKey &key, const QString &text) const;
    // What a snapshot of the tree needs in order to read only what changed since the tree's last
    // snapshot (KSTreeSnapshot::makeChanges): every change of the item's own part (its ID, values,
    // flags and list of children) marks it, and its ancestors as having a change below; the
    // snapshot that records the item clears the marks.
    friend class KSTreeSnapshot;
    void noteChangeForSnapshot();
    // Counts the changes of any tree made on the calling thread (values, flags, children).
    static quint64 changesOnThisThread();
    // The item joins a parent: one that left its tree before the last snapshot of any tree is not
    // in its tree's last snapshot any more, however unchanged it is.
    void noteAttachedForSnapshot();
    void noteDetachedForSnapshot();

    void observedValueWillChange(const KSTreeItemPropertyKey &key, const QVariant &oldValue);
    void observedValueDidChange(const KSTreeItemPropertyKey &key, const QVariant &oldValue, const QVariant &newValue);
    void linkHeldValue(const KSTreeItemPtr &oldValue, const KSTreeItemPtr &newValue);
    void leaveBatchLevel();
    // setupIDs, then fixDuplicatedIDs over the subtree.
    void repairIDs();
    qsizetype subtreeSize() const; // descendants, hidden ones included
    // Whether the subtree is loaded and its IDs are present and unique, so that validating it
    // would change nothing.
    bool hasValidIDs() const;
    bool collectUniqueIDs(KSIDSet &seen) const;
    KSTreeItemPtr descendantWithID(const KSItemID &id) const;
    KSTreeItemPtr someOfTopItems(bool (*conforms)(const KSTreeItem &), bool exceptCurrent) const;
    // The gate of every relayed structural report.
    bool admitEvent(const KSTreeItemPtr &item);
    void forwardEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event, bool did) const;
    // The notifier that reports go on to; none when it is this item itself.
    std::shared_ptr<KSTreeItemEventsNotifier> nextNotifier() const;
    void collectPreOrder(KSTreeItemList &into, bool (*matches)(const KSTreeItem &)) const;
    // What the item counts for in its tree's ExpansionCounts (0: nothing); the index keeps the
    // counts through every change of what it depends on, its expansion, group flag and children.
    int expansionState() const;
    template<typename Change>
    void changeExpansionState(Change change)
    {
        IDIndex *index = m_treeIndex;
        if (!index) {
            change();
            return;
        }
        const int before = expansionState();
        change();
        if (m_treeIndex == index)
            noteExpansionStateChange(before);
    }
    void noteExpansionStateChange(int before);
    void moveDownInto(const KSTreeItemPtr &newParent);
    qsizetype rawIndexOfChild(const KSTreeItem *child) const;
    void appendRows(KSTreeItemList &rows, bool includeSelf, bool search, const ShouldDisplay &shouldDisplay,
                    bool deep) const;

    // The IDs of a whole tree, owned by its root once a validation outside loading has needed it,
    // and kept up to date from then on: it tells a validation that would repair nothing, so that
    // adding to a large tree costs what is added.
    class IDIndex;
    IDIndex *m_treeIndex = nullptr;  // the index of the tree the item is in; owned by the root
    void noteReloadingChange(bool needsReloading);
    // The index of the tree whose root this item is, made when missing (with room for that many).
    IDIndex &rootIndex(qsizetype expectedItems = 0);
    // Moves the subtree's items from the index they are in to the given one (or to none).
    void moveSubtreeToIndex(IDIndex *index);
    void dropOwnIndex();

    // What few items have: a notifier other than the parent, the holder of a held tree, a list of
    // child IDs given from outside, the property changes queued in a batch and a root's hold on
    // validation. Made on first use, so that the rows of a large outline, which have none of them,
    // do not each carry room for them all.
    struct Extras
    {
        std::weak_ptr<KSTreeItemEventsNotifier> eventsNotifier;  // Not owned; unless m_parentNotifies.
        std::weak_ptr<KSTreeItem> ownerObject;  // Not owned: the holder of this tree.
        QStringList childIdsArray;
        QList<KSTreeItemPropertyChangesObject> itemsPropertyChanges;
        // Above 0 on a root while validations in its tree are known to find nothing (rows
        // moving within the tree).
        int validationHeld = 0;
    };
    Extras &extras();
    KSTreeItemPtr lockedOwnerObject() const { return m_extras ? m_extras->ownerObject.lock() : nullptr; }

    const quint64 m_serial;
    // The serial of the root of the tree whose snapshot last recorded the item (0: none did), and
    // the snapshot epoch in which the item left its parent (0: it did not). Mutable: snapshots,
    // which take a tree as it is, keep this bookkeeping of theirs.
    mutable quint64 m_snapshotTree = 0;
    quint64 m_detachedInEpoch = 0;
    int m_multipleChanges = 0;
    int m_loading = 0;
    int m_isObservable = 0;
    bool m_isGroup = false;
    bool m_kvoObserversEnabler = false;
    bool m_isExpanded = true;
    bool m_isHidden = false;
    bool m_modified = false;
    bool m_needsReloading = true;
    bool m_sendChangesNotifications = true;
    // Set once this item has held a tree: only a holder need look for the root of a reporting
    // item, which every event would otherwise walk to at each ancestor it passes.
    bool m_holdsTree = false;
    // The marks of noteChangeForSnapshot (kept beside the other flags, where they take no room).
    mutable bool m_changedSinceSnapshot = true;
    mutable bool m_changeBelowSinceSnapshot = false;
    // The notifier is the parent, as it is for nearly every item: the parent link serves as both.
    bool m_parentNotifies = false;
    std::unique_ptr<Extras> m_extras;
    KSItemID m_ID;
    std::weak_ptr<KSTreeItem> m_parent;                         // Not owned.
    KSObjectWithIDsCollection m_childCollection;                // Owns the children.
};

template<typename T>
void KSTreeItem::changeValue(const KSTreeItemPropertyKey &key, T &field, const T &newValue)
{
    if constexpr (std::is_same_v<T, QString>) {
        if (const QString writable = writableText(key, newValue); writable.size() != newValue.size()) {
            changeValue(key, field, writable);
            return;
        }
    }
    if (field == newValue)
        return;
    noteChangeForSnapshot();
    if (!m_kvoObserversEnabler) {
        T oldValue = std::exchange(field, newValue);
        if constexpr (KSIsSharedPtr<T>::value)
            linkHeldValue(oldValue, field);
        return;
    }
    // Reported as the key's getter answers, before and after the store.
    const QVariant oldVariant = key.read(*this);
    observedValueWillChange(key, oldVariant);
    T oldValue = std::exchange(field, newValue);
    if constexpr (KSIsSharedPtr<T>::value)
        linkHeldValue(oldValue, field);
    observedValueDidChange(key, oldVariant, key.read(*this));
}
