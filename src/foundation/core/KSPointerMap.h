// A map from addresses to small values, for indexes of a million entries that are filled a slice
// at a time on the main thread (the rows of an outline, found from their items): one array of
// slots, each an address and its value, found by linear probing from a multiplicative hash of the
// address. An entry costs one slot and no allocation of its own, a lookup or an insertion usually
// one cache line, and a removal leaves no tombstone (the entries after it move back). The array
// grows by doubling at half full; reserve() gives the room at once where the number is known.
// The slots come zeroed from the system (calloc): room for a million entries is not written
// ahead, each page is filled when an entry first lands in it. An insertion's first look at a page
// of a large array is a write: a read first would map the system's shared zero page, and the write
// after it fault again, copy and have every processor of the process drop the old mapping. And
// the large array a map grows into is made shortly before it grows (7/16 full), its pages touched
// one every few insertions from then on: moving half a million entries into fresh memory would
// otherwise fault every page of it in one go (a tenth of a second on a virtual machine). Made that
// late, the array stays unused only for a map that stops growing just short of half full, and
// squeeze() gives it back once the filler knows the growth is over; a map reserved for its entries
// makes none before it has them all. Arrays of 2 MB and more are mapped
// for transparent huge pages: a page fault then brings in 2 MB rather than 4 KB, and a million
// entries' 48 MB cost a few dozen faults rather than twelve thousand (a fault costs several
// microseconds on a virtual machine, and more while other threads of the program run).
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

// Zeroed memory for the arrays, not written ahead: each page comes from the system when first
// touched. Blocks of 2 MB and more are mapped on 2 MB boundaries and marked for transparent huge
// pages (a hint: where they are off, small pages serve). Null when the system has no memory left.
namespace KSPointerMapMemory {
void *allocate(size_t bytes);
// `bytes` as the block was allocated with.
void free(void *block, size_t bytes);
}  // namespace KSPointerMapMemory

template<typename T>
class KSPointerMap
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                  "values are moved about as bytes, and all zero bytes are a value");

    // All zero bytes: empty.
    struct Slot
    {
        const void *key;
        T value;
    };
    struct Free
    {
        size_t bytes = 0;
        void operator()(Slot *array) const { KSPointerMapMemory::free(array, bytes); }
    };
    // An array made ahead of the map that takes it (empty: none), its pages touched from the
    // first on.
    struct Next
    {
        std::unique_ptr<Slot[], Free> array;
        size_t count = 0;
        size_t pages = 0;
        size_t touchedPages = 0;  // from the first
        size_t every = 1;         // insertions a page, while the map touches it
        size_t countdown = 0;
        explicit operator bool() const { return array != nullptr; }
        void reset() { *this = Next(); }
        // Touches the next page: the first slot that begins on it.
        void touchPage()
        {
            Slot *first = array.get();
            const quintptr pageStart = (quintptr(first) / kPageBytes + touchedPages) * kPageBytes;
            const size_t slot = pageStart <= quintptr(first) ? 0 : (pageStart - quintptr(first) + sizeof(Slot) - 1) / sizeof(Slot);
            if (slot < count)
                touchSlot(first[slot]);
            ++touchedPages;
        }
    };

public:
    KSPointerMap() = default;
    KSPointerMap(const KSPointerMap &) = delete;
    KSPointerMap &operator=(const KSPointerMap &) = delete;

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // The entries it holds before it grows.
    qsizetype capacity() const { return qsizetype(m_slotCount / 2); }
    // The bytes of its arrays, the one made ahead included (whether or not their pages are in).
    size_t heldBytes() const { return (m_slotCount + m_next.count) * sizeof(Slot); }
    // Whether it holds the array it will grow into, made ahead.
    bool holdsArrayAhead() const { return bool(m_next); }

    // Room for that many entries; never less than it has.
    void reserve(qsizetype entries)
    {
        const size_t wanted = slotsFor(qMax(entries, m_size));
        if (wanted > m_slotCount)
            rehash(wanted);
        m_reserved = qMax(m_reserved, entries);
    }
    void swap(KSPointerMap &other) noexcept
    {
        std::swap(m_slots, other.m_slots);
        std::swap(m_untouchedPages, other.m_untouchedPages);
        std::swap(m_next, other.m_next);
        std::swap(m_slotCount, other.m_slotCount);
        std::swap(m_size, other.m_size);
        std::swap(m_reserved, other.m_reserved);
        std::swap(m_shift, other.m_shift);
    }
    // Gives back the array made ahead for growth that has not come: for when the entries are all
    // in. A map that grows on makes it again.
    void squeeze() { m_next.reset(); }
    // Every entry goes, and the room with them.
    void clear()
    {
        m_slots.reset();
        m_untouchedPages.reset();
        m_next.reset();
        m_slotCount = 0;
        m_size = 0;
        m_reserved = 0;
    }

    const T *find(const void *key) const
    {
        if (!key || m_slotCount == 0)
            return nullptr;
        const size_t mask = m_slotCount - 1;
        for (size_t i = home(key); m_slots[i].key; i = (i + 1) & mask) {
            if (m_slots[i].key == key)
                return &m_slots[i].value;
        }
        return nullptr;
    }
    T *find(const void *key) { return const_cast<T *>(std::as_const(*this).find(key)); }
    bool contains(const void *key) const { return find(key) != nullptr; }

    // Adds the entry, or gives the key its new value. A null key is never entered.
    void insert(const void *key, const T &value)
    {
        Q_ASSERT(key);
        if (size_t(m_size + 1) * 2 > m_slotCount)
            rehash(qMax<size_t>(m_slotCount * 2, kLeastSlots));
        else
            prepareNext();
        const size_t mask = m_slotCount - 1;
        size_t i = home(key);
        touchForWrite(i);
        for (; m_slots[i].key; i = (i + 1) & mask) {
            if (m_slots[i].key == key) {
                m_slots[i].value = value;
                return;
            }
        }
        m_slots[i] = Slot{key, value};
        ++m_size;
    }

    bool remove(const void *key)
    {
        if (!key || m_slotCount == 0)
            return false;
        const size_t mask = m_slotCount - 1;
        size_t hole = home(key);
        for (; m_slots[hole].key != key; hole = (hole + 1) & mask) {
            if (!m_slots[hole].key)
                return false;
        }
        // The entries after the hole that would not be found past it move into it, until an
        // empty slot ends the run.
        for (size_t next = (hole + 1) & mask; m_slots[next].key; next = (next + 1) & mask) {
            const size_t wanted = home(m_slots[next].key);
            // Whether `wanted` lies cyclically in (hole, next]: then the entry stays.
            const bool stays = hole <= next ? (wanted > hole && wanted <= next) : (wanted > hole || wanted <= next);
            if (!stays) {
                m_slots[hole] = m_slots[next];
                hole = next;
            }
        }
        m_slots[hole].key = nullptr;
        --m_size;
        return true;
    }

private:
    static constexpr size_t kLeastSlots = 16;
    // Arrays from this size on are touched for writing first (smaller ones come from the heap,
    // mostly on pages already in).
    static constexpr size_t kTouchedBytes = size_t(1) << 20;
    static constexpr quintptr kPageBytes = 4096;

    static size_t slotsFor(qsizetype entries) { return qMax(std::bit_ceil(size_t(entries) * 2), kLeastSlots); }

    size_t home(const void *key) const
    {
        // Fibonacci hashing: the product's top bits, which every bit of the address reaches.
        // Items are at least 16 bytes apart, so the lowest four bits carry nothing.
        const quint64 mixed = (quint64(quintptr(key)) >> 4) * 0x9E3779B97F4A7C15ull;
        return size_t(mixed >> m_shift);
    }

    static std::unique_ptr<Slot[], Free> makeSlots(size_t slotCount)
    {
        const size_t bytes = slotCount * sizeof(Slot);
        auto *made = static_cast<Slot *>(KSPointerMapMemory::allocate(bytes));
        if (!made)
            throw std::bad_alloc();
        return std::unique_ptr<Slot[], Free>(made, Free{bytes});
    }

    void rehash(size_t slotCount)
    {
        // The array made ahead serves when it has that size.
        const bool prepared = m_next && m_next.count == slotCount;
        const bool touched = prepared && m_next.touchedPages == m_next.pages;
        std::unique_ptr<Slot[], Free> old = prepared ? std::move(m_next.array) : makeSlots(slotCount);
        m_next.reset();
        old.swap(m_slots);
        const size_t oldCount = std::exchange(m_slotCount, slotCount);
        m_shift = 64 - std::countr_zero(slotCount);
        m_untouchedPages.reset();
        if (slotCount * sizeof(Slot) >= kTouchedBytes && !touched) {
            const size_t words = pageOf(slotCount - 1) / 64 + 1;
            m_untouchedPages.reset(new quint64[words]);
            std::fill_n(m_untouchedPages.get(), words, ~quint64(0));
        }
        const size_t mask = slotCount - 1;
        for (size_t from = 0; from < oldCount; ++from) {
            if (!old[from].key)
                continue;
            size_t i = home(old[from].key);
            touchForWrite(i);
            while (m_slots[i].key)
                i = (i + 1) & mask;
            m_slots[i] = old[from];
        }
    }

    // The page of the slot, counted from the array's first.
    size_t pageOf(size_t slot) const { return pageIn(m_slots.get(), slot); }
    static size_t pageIn(const Slot *array, size_t slot)
    {
        return size_t(quintptr(&array[slot]) / kPageBytes - quintptr(array) / kPageBytes);
    }

    // From 7/16 full on (and once it holds the entries reserved for), a large map makes the array it
    // will grow into and touches its pages, one every few insertions, so that they are all in when
    // it is half full.
    void prepareNext()
    {
        if (!m_next) {
            const size_t count = m_slotCount * 2;
            // Room reserved is room wanted: the map grows past it only when more entries come.
            if (size_t(m_size) * 16 < m_slotCount * 7 || count * sizeof(Slot) < kTouchedBytes || m_size < m_reserved)
                return;
            m_next.array = makeSlots(count);
            m_next.count = count;
            m_next.pages = pageIn(m_next.array.get(), count - 1) + 1;
            // The insertions left before half full, over the pages, with room to spare.
            m_next.every = qMax<size_t>(1, (m_slotCount / 2 - size_t(m_size)) / (m_next.pages * 2));
            m_next.countdown = 0;
        }
        if (m_next.touchedPages == m_next.pages || m_next.countdown-- > 0)
            return;
        m_next.countdown = m_next.every - 1;
        m_next.touchPage();
    }

    static void touchSlot(Slot &slot)
    {
        const void *expected = nullptr;
        std::atomic_ref<const void *>(slot.key).compare_exchange_strong(expected, nullptr, std::memory_order_relaxed);
    }

    // The first access to a page of a large array: a write that changes nothing (an atomic
    // compare-and-swap writes even when it fails).
    void touchForWrite(size_t slot)
    {
        if (!m_untouchedPages)
            return;
        const size_t page = pageOf(slot);
        quint64 &word = m_untouchedPages[page / 64];
        const quint64 bit = quint64(1) << (page % 64);
        if (!(word & bit))
            return;
        word &= ~bit;
        touchSlot(m_slots[slot]);
    }

    std::unique_ptr<Slot[], Free> m_slots;
    std::unique_ptr<quint64[]> m_untouchedPages;  // a bit per page not yet touched, for large arrays
    Next m_next;
    size_t m_slotCount = 0;
    qsizetype m_size = 0;
    qsizetype m_reserved = 0;  // the entries reserve() was asked to make room for
    int m_shift = 64;
};
