// A frozen copy of a tree: what copyDeep(true) of its root copies (each item's class, persistent
// values, ID, needs-reloading, hidden and modified flags, and children), kept compactly in one
// pass over the tree, sharing the tree's strings. Making one makes no items, so it costs a small
// part of a deep copy and holds a small part of its memory; thaw() makes the items when they are
// needed. It never changes once made, so threads may share it.
//
// A tree snapshotted again and again (an outline at each save) need not be read whole each time:
// makeChanges() reads only the items that changed since the last snapshot (the items mark their
// changes themselves), and the snapshot is completed from the last one when it is first used, on
// whichever thread uses it (the file-processing thread, as the save writes it).
//
// For trees whose classes copy themselves with KSTreeItem::copyFrom() (outline rows and other
// plain items), not for document nodes, whose copies carry more.
#pragma once

#include "KSItemID.h"
#include "KSTreeItemClassInfo.h"

#include <QDeadlineTimer>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class KSTreeSnapshot
{
    // How much storage a snapshot takes: its items, value bytes and strings.
    struct Sizes
    {
        size_t records = 0;
        size_t bytes = 0;
        size_t strings = 0;
    };
    struct Record
    {
        const KSTreeItemClassInfo *itemClass;  // none for an item taken from the last snapshot
        KSItemID id;
        quint64 serial;       // the item's (KSTreeItem::serial())
        quint32 subtreeSize;  // the item and its descendants
        quint32 childCount;
        quint32 valuesAt;     // in m_bytes
        quint8 flags;
    };

public:
    // expectedItems, when the caller knows about how many items the tree has (rows just read),
    // spares counting them first. visit, when given, is called with each item of the tree (not of
    // its held trees) as the snapshot reads it, for work that would otherwise walk the tree again.
    using EachItem = std::function<void(const KSTreeItem &)>;
    static std::shared_ptr<const KSTreeSnapshot> make(const KSTreeItem &root, qsizetype expectedItems = 0,
                                                      const EachItem &visit = {});
    // A snapshot of the tree of `root` now, given `previous`, the last snapshot made of that tree
    // (by make() or by makeChanges()): only the items that changed since are read now, in a walk
    // from the root down the changed branches; the rest is copied from `previous` when the
    // snapshot is first used. The whole tree is read when `previous` is of another tree, is not
    // the last snapshot of this one, or could not be completed. The same snapshot again when
    // nothing changed.
    static std::shared_ptr<const KSTreeSnapshot> makeChanges(const KSTreeItem &root,
                                                             const std::shared_ptr<const KSTreeSnapshot> &previous);
    // Makes the snapshot that makeChanges() makes, in steps, so that a large one (an outline
    // whose every row changed) does not hold its thread up: each advance() reads rows until its
    // deadline, and the thread does other work in between. Its steps are on the tree's thread.
    // A change of any tree on that thread between two steps (its values, flags or children) makes
    // it start again, reading the tree whole: the rows read before the change have spent their
    // marks, and a snapshot of rows read at different times would hold an outline that never
    // was. The tree's last snapshot is no longer the last once the maker has started: a snapshot
    // made of the tree meanwhile must not be made from changes.
    class Maker
    {
    public:
        Maker(std::shared_ptr<const KSTreeItem> root, std::shared_ptr<const KSTreeSnapshot> previous);
        ~Maker();
        const KSTreeItem &root() const { return *m_root; }
        // Reads on until the snapshot is made (true) or the deadline is reached (false).
        bool advance(const QDeadlineTimer &deadline);
        // The snapshot, once advance() has said it is made.
        std::shared_ptr<const KSTreeSnapshot> take() { return std::move(m_snapshot); }

    private:
        struct Frame
        {
            const KSTreeItem *item;
            size_t record;   // in m_records
            qsizetype child; // the next one to read
            bool whole;      // the subtree is read whole, not only its changes
        };
        void start(std::shared_ptr<const KSTreeSnapshot> previous);
        void finish();
        // Room for the rest of the tree, once it is clear that many items are being read.
        void makeRoom();

        std::shared_ptr<const KSTreeItem> m_root;
        std::shared_ptr<KSTreeSnapshot> m_snapshot;
        std::vector<Frame> m_stack;
        Sizes m_expected;  // of the previous snapshot, once it had settled
        quint64 m_changesSeen = 0;
        int m_restarts = 0;
        bool m_made = false;
    };

    // Items whose values were read from the tree when it was made: all of them for make().
    qsizetype itemsRead() const { return m_itemsRead; }
    // Whether the snapshot holds its tree: false for one made from changes that its previous
    // snapshot could not complete (a change that left no mark); it then holds no items.
    bool isWhole() const;
    // Counts the snapshots made, of any tree: an item that left its tree and comes back after
    // a snapshot was made is not in its tree's last snapshot.
    static quint64 epoch() { return s_epoch.load(); }
    // Hands its storage on to the next snapshot to be made (see SpareStorage).
    ~KSTreeSnapshot();
    // Frees the storage kept for the next snapshot, for when no large one is coming.
    static void releaseSpareStorage();
    // Readies storage for a snapshot of this one's size, unless storage that fits is kept already:
    // on a thread other than the main one, ahead of the snapshot a save will make of the same tree.
    void prepareSpareStorage() const;

    // A new tree equal to copyDeep(true) of the root when the snapshot was made.
    KSTreeItemPtr thaw() const;
    // The items thaw() has made, of any snapshot: what reading a frozen tree back has cost.
    static quint64 itemsThawed();
    // Items in it.
    qsizetype count() const
    {
        complete();
        return qsizetype(m_records.size());
    }

    // Reading it without thawing it (for writers): an item of the snapshot.
    class Item
    {
    public:
        const KSTreeItemClassInfo &classInfo() const { return *record().itemClass; }
        QString ID() const { return record().id.toString(); }
        const KSItemID &idKey() const { return record().id; }
        qsizetype childCount() const { return record().childCount; }
        // The first child; the next sibling of a child.
        Item firstChild() const { return {m_snapshot, m_index + 1}; }
        Item nextSibling() const { return {m_snapshot, m_index + record().subtreeSize}; }
        // Calls back with each persistent key of the class in order, and the value copyFrom()
        // gives it: invalid for an absent one, a held tree as its own snapshot. Keys that
        // copyFrom() leaves alone are not called back for.
        template<typename Visit>
        void forEachValue(Visit visit) const;

    private:
        friend class KSTreeSnapshot;
        Item(const KSTreeSnapshot *snapshot, qsizetype index) : m_snapshot(snapshot), m_index(index) {}
        const Record &record() const;

        const KSTreeSnapshot *m_snapshot;
        qsizetype m_index;
    };
    Item root() const
    {
        complete();
        return {this, 0};
    }
    // Whether every key of every item was copied (copyFrom() leaves some keys of some classes
    // alone, which a copy then holds at its class's defaults).
    bool hasEveryValue() const
    {
        complete();
        return m_hasEveryValue;
    }
    // The classes of its items (not of its held trees), each once.
    const std::vector<const KSTreeItemClassInfo *> &classes() const
    {
        complete();
        return m_classes;
    }

    // One value of an item.
    struct Value
    {
        QVariant value;                                // an absent one is invalid
        std::shared_ptr<const KSTreeSnapshot> tree;    // for a held tree
    };

private:
    enum Flag : quint8 { NeedsReloading = 1, Hidden = 2, Modified = 4 };
    struct SpareStorage;
    static SpareStorage &spareStorage();
    // Takes the spare storage when it fits a snapshot of that many items.
    void takeSpareStorage(size_t items);
    static bool fits(const SpareStorage &spare, size_t items);

    // itemsInAll: the items of the whole snapshot, to size its storage once. tree: the serial of
    // the root, which the items note as the tree last recorded in.
    void add(const KSTreeItem &item, size_t itemsInAll, quint64 tree, const EachItem *visit = nullptr);
    // The changed branches below the item, as makeChanges() reads them.
    void addChanges(const KSTreeItem &item, quint64 tree);
    void addRecord(const KSTreeItem &item, quint64 tree);
    // Of the item's marks, as makeChanges() reads them.
    static bool isInLastSnapshot(const KSTreeItem &item, quint64 tree);
    static bool hasChanges(const KSTreeItem &item);
    // Whether makeChanges() would read the tree whole rather than from that previous snapshot.
    static bool readsWhole(const KSTreeItem &root, const std::shared_ptr<const KSTreeSnapshot> &previous);
    // A record for an unchanged item, taken from the previous snapshot when it is completed.
    void addUnchanged(const KSTreeItem &item);
    // A snapshot made from changes takes the rest from the previous one, once, on first use.
    void complete() const
    {
        // The snapshot stays the same to whoever reads it: completing it only adds what it lacks.
        std::call_once(m_completed, [this] {
            if (m_previous)
                const_cast<KSTreeSnapshot *>(this)->completeFromPrevious();
        });
    }
    void completeFromPrevious();
    // Its sizes once they no longer change (made whole, or completed), none before: about what
    // the next snapshot of the same tree takes. Any thread.
    Sizes settledSizes() const;
    void settle() { m_settled.store(true, std::memory_order_release); }
    // Appends the values of an item of another snapshot, at `position` there.
    void copyValues(const KSTreeSnapshot &from, qsizetype position, const KSTreeItemClassInfo &itemClass);
    void addValue(const QVariant &value, const KSTreeItem &item, const KSTreeItemPropertyKey &key);
    // Decodes the value at position, moving past it; false for a key that was not copied.
    bool readValue(qsizetype &position, Value *value) const;
    KSTreeItemPtr thawItem(qsizetype &index) const;

    std::vector<Record> m_records;  // pre-order
    std::vector<quint8> m_bytes;    // each item's values, one tag byte and a payload each
    std::vector<QString> m_strings;
    std::vector<QVariant> m_others;
    std::vector<std::shared_ptr<const KSTreeSnapshot>> m_trees;
    std::vector<const KSTreeItemClassInfo *> m_classes;
    bool m_hasEveryValue = true;
    bool m_holdsTrees = false;   // some value is a held tree (whose changes leave no mark here)
    quint64 m_rootSerial = 0;
    qsizetype m_itemsRead = 0;
    // Made from changes: the snapshot the rest comes from, until it has come (m_records holds the
    // items read, and one record without a class for each item taken from it).
    std::shared_ptr<const KSTreeSnapshot> m_previous;
    mutable std::once_flag m_completed;
    std::atomic_bool m_broken = false;   // the previous snapshot lacked an item it was to give
    std::atomic_bool m_settled = false;  // its storage no longer changes
    static std::atomic<quint64> s_epoch;
};

inline const KSTreeSnapshot::Record &KSTreeSnapshot::Item::record() const
{
    return m_snapshot->m_records[size_t(m_index)];
}

template<typename Visit>
void KSTreeSnapshot::Item::forEachValue(Visit visit) const
{
    qsizetype position = record().valuesAt;
    Value value;
    for (const KSTreeItemPropertyKey *key : classInfo().keys()) {
        if (m_snapshot->readValue(position, &value))
            visit(*key, value);
    }
}
