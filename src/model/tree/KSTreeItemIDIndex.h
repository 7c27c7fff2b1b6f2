// The index of one tree's IDs, owned by its root: finds an item by ID without walking the tree and
// tells whether a validation has anything to repair.
#pragma once

#include "KSTreeItem.h"
#include "foundation/core/KSTypes.h"

#include <algorithm>
#include <bit>
#include <unordered_map>

class KSTreeItem::IDIndex
{
public:
    // Room for that many items before the slots grow: each growth places every item again.
    IDIndex(KSTreeItem &root, size_t expectedItems)
        : m_root(&root)
    {
        if (expectedItems > 0)
            m_slots.assign(std::max<size_t>(16, std::bit_ceil(2 * expectedItems)), Slot{0});
    }

    KSTreeItem *root() const { return m_root; }
    // Every item entered: those found by ID, those whose ID another holds already, those without.
    size_t itemCount() const { return m_count + m_later.size() + m_withoutID; }
    // Nothing in the tree that a validation would repair: every item loaded, with an ID of its
    // own.
    bool isClean() const { return m_later.empty() && m_withoutID == 0 && m_notLoaded == 0; }
    // The item with the ID when exactly one item of the tree has it; *several tells the others.
    KSTreeItem *holder(const KSItemID &id, bool *several) const
    {
        const Slot *slot = id.isEmpty() ? nullptr : find(id, id.hash());
        *several = slot && m_later.count(id) != 0;
        return slot ? slot->item() : nullptr;
    }

    void add(KSTreeItem &item)
    {
        if (item.m_needsReloading)
            ++m_notLoaded;
        ++m_expansionStates[item.expansionState()];
        enter(item);
    }
    void remove(KSTreeItem &item)
    {
        if (item.m_needsReloading)
            --m_notLoaded;
        --m_expansionStates[item.expansionState()];
        leave(item, item.m_ID);
    }
    // The states of KSTreeItem::expansionState.
    enum ExpansionState { Neither, OpenWithChildren, ClosedWithChildren, OpenEmptyGroup, ClosedEmptyGroup, StateCount };
    void expansionStateChanged(int before, int after)
    {
        --m_expansionStates[before];
        ++m_expansionStates[after];
    }
    qsizetype itemsInState(int state) const { return m_expansionStates[state]; }
    // The item holds its new ID already.
    void rekey(KSTreeItem &item, const KSItemID &oldID)
    {
        leave(item, oldID);
        enter(item);
    }
    void reloadingChanged(bool needsReloading) { m_notLoaded += needsReloading ? 1 : -1; }

    // Whether every item of the tree is in the index (those without an ID are only counted).
    bool holdsEveryItem() const { return m_withoutID == 0; }
    // An item for which `wanted` answers true, the slots read in order; null when none does. What
    // a look at an item's state reads (its flags, its children) is fetched some slots ahead, so
    // that the items' memory comes in many at a time rather than one after the other.
    template<typename Wanted>
    KSTreeItem *findItem(Wanted wanted) const
    {
        constexpr size_t kAhead = 24;
        const auto holds = [](const Slot &slot) { return slot.bits && slot.bits != kTombstone; };
        const size_t count = m_slots.size();
        for (size_t i = 0; i < count; ++i) {
            if (i + kAhead < count && holds(m_slots[i + kAhead])) {
                const KSTreeItem *ahead = m_slots[i + kAhead].item();
                __builtin_prefetch(&ahead->m_isExpanded);
                __builtin_prefetch(&ahead->m_childCollection);
            }
            if (holds(m_slots[i]) && wanted(*m_slots[i].item()))
                return m_slots[i].item();
        }
        for (const auto &[id, item] : m_later) {
            if (wanted(*item))
                return item;
        }
        return nullptr;
    }

private:
    // Each slot keeps the item and the top 16 bits of the hash of the ID it was entered under,
    // in the top bits of the item's address, which user-space addresses leave clear (where one
    // does not, the slots keep addresses alone): a search looks at the items themselves (memory
    // spread over the whole tree) only where those bits match, in 8 bytes a slot.
    struct Slot
    {
        quintptr bits;  // the tag and the address; 0 for an empty slot
        KSTreeItem *item() const { return reinterpret_cast<KSTreeItem *>(bits & kAddressMask); }
    };
    static constexpr int kTagShift = 48;
    static constexpr quintptr kAddressMask = (quintptr(1) << kTagShift) - 1;
    static_assert(sizeof(quintptr) == 8, "the slots keep their tags in 64-bit addresses");
    quintptr tag(size_t hash) const { return m_tagged ? quintptr(hash) & ~kAddressMask : 0; }
    // A slot that held an item and was emptied: the search for an ID goes on past it.
    static constexpr quintptr kTombstone = 1;

    // Calls visit with each slot along the search path of the hash up to the first empty one,
    // until visit answers true; answers that slot.
    template<typename Visit>
    Slot *probe(size_t hash, Visit visit) const
    {
        if (m_slots.empty())
            return nullptr;
        const size_t mask = m_slots.size() - 1;
        const quintptr wanted = tag(hash);
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot &slot = const_cast<Slot &>(m_slots[i]);
            if (!slot.bits)
                return nullptr;
            if (slot.bits != kTombstone && (slot.bits & ~kAddressMask) == wanted && visit(slot))
                return &slot;
        }
    }
    Slot *find(const KSItemID &id, size_t hash) const
    {
        return probe(hash, [&id](const Slot &slot) { return slot.item()->m_ID == id; });
    }

    void enter(KSTreeItem &item)
    {
        if (item.m_ID.isEmpty()) {
            ++m_withoutID;
            return;
        }
        const size_t hash = item.m_ID.hash();
        if (find(item.m_ID, hash)) {
            m_later.emplace(item.m_ID, &item);
            return;
        }
        if (m_tagged && (quintptr(&item) & ~kAddressMask)) {
            m_tagged = false;  // addresses alone from now on
            rehash();
        }
        if ((m_used + 1) * 2 > m_slots.size())
            rehash();
        place(hash, &item);
        ++m_count;
        ++m_used;
    }

    // id is the ID the item was entered under.
    void leave(KSTreeItem &item, const KSItemID &id)
    {
        if (id.isEmpty()) {
            --m_withoutID;
            return;
        }
        const size_t hash = id.hash();
        if (Slot *slot = probe(hash, [&item](const Slot &slot) { return slot.item() == &item; })) {
            // Another holder of the ID, if any, takes its place.
            const auto later = m_later.find(id);
            if (later != m_later.end()) {
                slot->bits = tag(hash) | quintptr(later->second);
                m_later.erase(later);
            } else {
                slot->bits = kTombstone;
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

    void place(size_t hash, KSTreeItem *item)
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = hash & mask;
        while (m_slots[i].bits && m_slots[i].bits != kTombstone)
            i = (i + 1) & mask;
        m_slots[i].bits = tag(hash) | quintptr(item);
    }

    void rehash()
    {
        // At most a third full afterwards, so that the next rehash is a sixth of the slots away
        // even when removals left the count where it was.
        std::vector<Slot> old = std::exchange(m_slots, {});
        m_slots.assign(std::max<size_t>(16, std::bit_ceil(size_t(m_count + 1) * 3)), Slot{0});
        // Each item holds the ID it was entered under.
        for (const Slot &slot : old) {
            if (slot.bits && slot.bits != kTombstone)
                place(slot.item()->m_ID.hash(), slot.item());
        }
        m_used = m_count;
    }

    KSTreeItem *m_root;
    qsizetype m_expansionStates[StateCount] = {};  // items in each state
    std::vector<Slot> m_slots;  // open addressing by ID; the first holder of each ID
    size_t m_count = 0;         // items in the slots
    size_t m_used = 0;          // slots that are not empty (items and tombstones)
    std::unordered_multimap<KSItemID, KSTreeItem *, KSItemID::Hash> m_later;  // the other holders of IDs
    qsizetype m_withoutID = 0;
    qsizetype m_notLoaded = 0;
    bool m_tagged = true;
};
