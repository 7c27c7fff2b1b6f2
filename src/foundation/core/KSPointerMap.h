// A map from addresses to small values, for indexes of a million entries that are filled a slice
// at a time on the main thread (the rows of an outline, found from their items): one array of
// slots, each an address and its value, found by linear probing from a multiplicative hash of the
// address. An entry costs one slot and no allocation of its own, a lookup or an insertion usually
// one cache line, and a removal leaves no tombstone (the entries after it move back). The array
// grows by doubling at half full; reserve() gives the room at once where the number is known.
#pragma once

#include <QtGlobal>

#include <bit>
#include <type_traits>
#include <vector>

template<typename T>
class KSPointerMap
{
    static_assert(std::is_trivially_copyable_v<T>, "values are moved about as bytes");

public:
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // The entries it holds before it grows.
    qsizetype capacity() const { return qsizetype(m_slots.size() / 2); }

    // Room for that many entries; never less than it has.
    void reserve(qsizetype entries)
    {
        const size_t wanted = std::bit_ceil(size_t(qMax(entries, m_size)) * 2);
        if (wanted > m_slots.size())
            rehash(qMax<size_t>(wanted, kLeastSlots));
    }
    // Every entry goes, and the room with them.
    void clear()
    {
        std::vector<Slot>().swap(m_slots);
        m_size = 0;
    }

    const T *find(const void *key) const
    {
        if (!key || m_slots.empty())
            return nullptr;
        const size_t mask = m_slots.size() - 1;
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
        if (size_t(m_size + 1) * 2 > m_slots.size())
            rehash(qMax<size_t>(m_slots.size() * 2, kLeastSlots));
        const size_t mask = m_slots.size() - 1;
        size_t i = home(key);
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
        if (!key || m_slots.empty())
            return false;
        const size_t mask = m_slots.size() - 1;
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
    struct Slot
    {
        const void *key = nullptr;
        T value{};
    };
    static constexpr size_t kLeastSlots = 16;

    size_t home(const void *key) const
    {
        // Fibonacci hashing: the product's top bits, which every bit of the address reaches.
        // Items are at least 16 bytes apart, so the lowest four bits carry nothing.
        const quint64 mixed = (quint64(quintptr(key)) >> 4) * 0x9E3779B97F4A7C15ull;
        return size_t(mixed >> m_shift);
    }

    void rehash(size_t slotCount)
    {
        std::vector<Slot> old(slotCount);
        old.swap(m_slots);
        m_shift = 64 - std::countr_zero(slotCount);
        const size_t mask = slotCount - 1;
        for (const Slot &slot : old) {
            if (!slot.key)
                continue;
            size_t i = home(slot.key);
            while (m_slots[i].key)
                i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    qsizetype m_size = 0;
    int m_shift = 64;
};
