#include "KSOutlineRows.h"

#include "foundation/core/KSTypes.h"
#include "platform/KSReleaseQueue.h"

#include <algorithm>

namespace {

// A chunk is made with this many rows, splits past twice as many, and takes in its neighbour when
// the two hold no more than this together: every two neighbours hold more than a chunk's worth.
constexpr qsizetype kChunkRows = 512;
constexpr qsizetype kLargestChunk = 2 * kChunkRows;
// Changes kept for the lists that follow this one; one that falls further behind starts over.
constexpr qsizetype kKeptChanges = 64;

quint64 nextSerial()
{
    static quint64 serial = 0;
    return ++serial;
}

}  // namespace

struct KSOutlineRows::Chunk
{
    using Block = std::vector<Row>;
    // Shared with the chunks of other lists that took these rows whole (the outline table's):
    // whichever changes them first copies them.
    std::shared_ptr<Block> block = std::make_shared<Block>();
    qsizetype index = 0;  // its place among the chunks, while they are numbered
    qsizetype first = 0;  // the row it begins with, while they are numbered

    const Block &rows() const { return *block; }
    Block &writableRows()
    {
        if (block.use_count() > 1)
            block = std::make_shared<Block>(*block);
        return *block;
    }
    qsizetype size() const { return qsizetype(block->size()); }
};

KSOutlineRows::KSOutlineRows(Index index)
    : m_indexOnDemand(index == Index::OnDemand)
    , m_indexed(!m_indexOnDemand)
    , m_serial(nextSerial())
    , m_oldestSerial(m_serial)
{
    m_squeezeIndex.setSingleShot(true);
    m_squeezeIndex.setInterval(1000);
    QObject::connect(&m_squeezeIndex, &QTimer::timeout, [this] { m_places.squeeze(); });
}

KSOutlineRows::~KSOutlineRows() = default;

void KSOutlineRows::renumber() const
{
    if (m_numbered)
        return;
    qsizetype first = 0;
    for (size_t index = 0; index < m_chunks.size(); ++index) {
        Chunk &chunk = *m_chunks[index];
        chunk.index = qsizetype(index);
        chunk.first = first;
        first += chunk.size();
    }
    m_numbered = true;
}

std::pair<qsizetype, qsizetype> KSOutlineRows::locate(qsizetype row) const
{
    renumber();
    const qsizetype count = qsizetype(m_chunks.size());
    const auto holds = [this, row](qsizetype index) {
        const Chunk &chunk = *m_chunks[size_t(index)];
        return row >= chunk.first && row < chunk.first + chunk.size();
    };
    if (row >= m_size)
        return {count - 1, row - m_chunks.back()->first};
    // Rows are mostly read in order: the chunk read last, or the next one.
    if (m_cursor < count && holds(m_cursor))
        return {m_cursor, row - m_chunks[size_t(m_cursor)]->first};
    if (m_cursor + 1 < count && holds(m_cursor + 1)) {
        ++m_cursor;
        return {m_cursor, row - m_chunks[size_t(m_cursor)]->first};
    }
    const auto after = std::upper_bound(m_chunks.begin(), m_chunks.end(), row,
                                        [](qsizetype value, const std::unique_ptr<Chunk> &chunk) {
                                            return value < chunk->first;
                                        });
    m_cursor = qsizetype(after - m_chunks.begin()) - 1;
    return {m_cursor, row - m_chunks[size_t(m_cursor)]->first};
}

const KSOutlineRows::Row &KSOutlineRows::at(qsizetype row) const
{
    Q_ASSERT(row >= 0 && row < m_size);
    const auto [chunk, offset] = locate(row);
    return m_chunks[size_t(chunk)]->rows()[size_t(offset)];
}

qsizetype KSOutlineRows::rowOf(const KSTreeItem *item) const
{
    if (!item)
        return KSNotFound;
    if (!m_indexed)
        makeIndex();
    const Place *place = m_places.find(item);
    if (!place)
        return KSNotFound;
    renumber();
    return place->chunk->first + place->offset;
}

bool KSOutlineRows::contains(const KSTreeItem *item) const
{
    if (!item)
        return false;
    if (!m_indexed)
        makeIndex();
    // Without renumbering the chunks, which a change undoes.
    return m_places.contains(item);
}

void KSOutlineRows::setExpandable(qsizetype row, bool expandable)
{
    Q_ASSERT(row >= 0 && row < m_size);
    const auto [index, offset] = locate(row);
    Chunk &chunk = *m_chunks[size_t(index)];
    if (chunk.rows()[size_t(offset)].expandable == expandable)
        return;
    chunk.writableRows()[size_t(offset)].expandable = expandable;
    m_expandableRows += expandable ? 1 : -1;
}

KSTreeItemList KSOutlineRows::items() const
{
    KSTreeItemList items;
    items.reserve(m_size);
    for (const std::unique_ptr<Chunk> &chunk : m_chunks) {
        for (const Row &row : chunk->rows())
            items << row.item;
    }
    return items;
}

void KSOutlineRows::reserve(qsizetype rows)
{
    if (m_indexed)
        m_places.reserve(rows);
}

void KSOutlineRows::makeIndex() const
{
    m_indexed = true;
    m_places.reserve(m_size);
    for (const std::unique_ptr<Chunk> &chunk : m_chunks)
        enter(chunk.get(), 0);
}

void KSOutlineRows::enter(Chunk *chunk, qsizetype from, qsizetype to) const
{
    if (!m_indexed)
        return;
    const Chunk::Block &rows = chunk->rows();
    if (to < 0)
        to = qsizetype(rows.size());
    for (qsizetype row = from; row < to; ++row)
        m_places.insert(rows[size_t(row)].item.get(), Place{chunk, row});
    m_visitedRows += quint64(to - from);
}

qsizetype KSOutlineRows::countExpandable(const Row *begin, const Row *end)
{
    return std::count_if(begin, end, [](const Row &row) { return row.expandable; });
}

void KSOutlineRows::assign(RowList rows)
{
    // Only the rows between those that stay at either end change.
    // A row that stays takes the new row's flag.
    const qsizetype common = qMin(m_size, rows.size());
    const auto keeps = [this, &rows](qsizetype row, qsizetype newRow) {
        const Row &now = at(row);
        const Row &then = rows.at(newRow);
        if (now.item != then.item || now.level != then.level)
            return false;
        setExpandable(row, then.expandable);
        return true;
    };
    qsizetype before = 0;
    while (before < common && keeps(before, before))
        ++before;
    qsizetype after = 0;
    while (after < common - before && keeps(m_size - 1 - after, rows.size() - 1 - after))
        ++after;
    m_visitedRows += quint64(before + after);
    Row *data = rows.data();
    replace(before, m_size - before - after, data + before, data + rows.size() - after);
}

void KSOutlineRows::replace(qsizetype first, qsizetype removed, RowList rows)
{
    Row *data = rows.data();
    replace(first, removed, data, data + rows.size());
}

void KSOutlineRows::replace(qsizetype first, qsizetype removed, Row *begin, Row *end)
{
    Q_ASSERT(first >= 0 && removed >= 0 && first + removed <= m_size);
    const qsizetype added = qsizetype(end - begin);
    if (removed == 0 && added == 0)
        return;
    const Spot spot = removeRows(first, removed, added);
    m_expandableRows += countExpandable(begin, end);

    // The new rows go where the first was: into its chunk when they fit, else into chunks of
    // their own between its two halves.
    Chunk *target = m_chunks[size_t(spot.chunk)].get();
    std::vector<std::unique_ptr<Chunk>> made;
    if (target->size() + added <= kLargestChunk) {
        Chunk::Block &rows = target->writableRows();
        rows.insert(rows.begin() + spot.offset, std::make_move_iterator(begin), std::make_move_iterator(end));
        // The new rows, and those after them, which moved down in the chunk.
        enter(target, spot.offset);
    } else {
        for (Row *from = begin; from < end; from += qMin(kChunkRows, qsizetype(end - from))) {
            auto chunk = std::make_unique<Chunk>();
            chunk->block->assign(std::make_move_iterator(from),
                                 std::make_move_iterator(from + qMin(kChunkRows, qsizetype(end - from))));
            made.push_back(std::move(chunk));
        }
    }
    finishChange(spot, std::move(made), first, removed, added);
}

void KSOutlineRows::replace(qsizetype first, qsizetype removed, const KSOutlineRows &from, qsizetype fromFirst,
                            qsizetype count)
{
    Q_ASSERT(&from != this && fromFirst >= 0 && count >= 0 && fromFirst + count <= from.m_size);
    // Too few rows for a chunk of their own are copied, into the chunk they go to.
    if (count <= kChunkRows) {
        RowList rows;
        rows.reserve(count);
        for (qsizetype row = fromFirst; row < fromFirst + count; ++row)
            rows << from.at(row);
        replace(first, removed, std::move(rows));
        return;
    }
    const Spot spot = removeRows(first, removed, count);
    std::vector<std::unique_ptr<Chunk>> made;
    auto [index, offset] = from.locate(fromFirst);
    for (qsizetype left = count; left > 0; ++index, offset = 0) {
        const Chunk &source = *from.m_chunks[size_t(index)];
        const qsizetype taken = qMin(left, source.size() - offset);
        auto chunk = std::make_unique<Chunk>();
        if (taken == source.size())
            chunk->block = source.block;
        else
            chunk->block->assign(source.rows().begin() + offset, source.rows().begin() + offset + taken);
        m_expandableRows += countExpandable(chunk->rows().data(), chunk->rows().data() + taken);
        made.push_back(std::move(chunk));
        left -= taken;
    }
    finishChange(spot, std::move(made), first, removed, count);
}

void KSOutlineRows::assign(KSOutlineRows &&rows)
{
    Q_ASSERT(&rows != this);
    const qsizetype removed = m_size;
    const qsizetype added = rows.m_size;
    // The chunks keep their places in memory, and so the index's entries stay right.
    std::vector<std::unique_ptr<Chunk>> old = std::exchange(m_chunks, std::move(rows.m_chunks));
    m_places.swap(rows.m_places);
    m_indexed = rows.m_indexed;
    m_size = added;
    m_expandableRows = rows.m_expandableRows;
    m_numbered = false;
    m_cursor = 0;
    KSReleaseQueue::release(std::move(old));

    rows.m_chunks.clear();
    rows.m_places.clear();  // this list's old index
    rows.m_indexed = !rows.m_indexOnDemand;
    rows.m_size = 0;
    rows.m_expandableRows = 0;
    rows.m_cursor = 0;
    if (added > 0)
        rows.record(0, added, 0);
    if (removed > 0 || added > 0)
        record(0, removed, added);
}

KSOutlineRows::Spot KSOutlineRows::removeRows(qsizetype first, qsizetype removed, qsizetype added)
{
    if (m_chunks.empty())
        m_chunks.push_back(std::make_unique<Chunk>());
    const auto [at, offset] = locate(first);

    // The rows taken away, chunk after chunk; chunks that empty stay until the end. When most
    // rows go, the index is made again from those that stay rather than emptied entry by entry.
    // An index made on demand goes when most rows go or most rows are new, until it is asked for
    // again. When many rows go, whole chunks of them are let go over the next turns.
    const bool indexAnew = removed > kLargestChunk && removed > m_size - removed;
    if (m_indexOnDemand && m_indexed && (indexAnew || (added > kLargestChunk && added > m_size - removed))) {
        m_places.clear();
        m_indexed = false;
    }
    const bool releaseLater = removed > kLargestChunk;
    std::vector<std::shared_ptr<Chunk::Block>> released;
    qsizetype left = removed;
    qsizetype last = at;  // the last chunk the change touched
    for (qsizetype index = at, from = offset; left > 0; ++index, from = 0) {
        Chunk &chunk = *m_chunks[size_t(index)];
        const qsizetype taken = qMin(left, chunk.size() - from);
        const Row *rows = chunk.rows().data();
        if (!indexAnew && m_indexed) {
            for (qsizetype row = from; row < from + taken; ++row)
                m_places.remove(rows[row].item.get());
        }
        if (!indexAnew)
            m_expandableRows -= countExpandable(rows + from, rows + from + taken);
        if (taken < chunk.size()) {
            Chunk::Block &kept = chunk.writableRows();
            kept.erase(kept.begin() + from, kept.begin() + from + taken);
            // The rows after them moved up in the chunk.
            if (!indexAnew)
                enter(&chunk, from);
        } else if (releaseLater) {
            released.push_back(std::exchange(chunk.block, std::make_shared<Chunk::Block>()));
        } else {
            chunk.block = std::make_shared<Chunk::Block>();
        }
        left -= taken;
        last = index;
    }
    m_size -= removed;
    if (indexAnew) {
        // Counted among the fewer rows that stay: the rows that go are not read again.
        m_expandableRows = 0;
        for (const std::unique_ptr<Chunk> &chunk : m_chunks)
            m_expandableRows += countExpandable(chunk->rows().data(), chunk->rows().data() + chunk->size());
    }
    if (!released.empty())
        KSReleaseQueue::release(std::move(released));
    if (indexAnew && m_indexed) {
        m_places.clear();  // one block, freed at once
        m_places.reserve(m_size + added);
        for (const std::unique_ptr<Chunk> &chunk : m_chunks)
            enter(chunk.get(), 0);
    }
    return Spot{at, offset, last};
}

void KSOutlineRows::finishChange(Spot spot, std::vector<std::unique_ptr<Chunk>> made, qsizetype first,
                                 qsizetype removed, qsizetype added)
{
    if (!made.empty()) {
        for (const std::unique_ptr<Chunk> &chunk : made)
            enter(chunk.get(), 0);
        // The rows after the spot go after the new chunks, in a chunk of their own.
        Chunk *target = m_chunks[size_t(spot.chunk)].get();
        if (spot.offset < target->size()) {
            auto tail = std::make_unique<Chunk>();
            Chunk::Block &rows = target->writableRows();
            tail->block->assign(std::make_move_iterator(rows.begin() + spot.offset),
                                std::make_move_iterator(rows.end()));
            rows.erase(rows.begin() + spot.offset, rows.end());
            enter(tail.get(), 0);
            made.push_back(std::move(tail));
        }
        spot.last += qsizetype(made.size());
        m_chunks.insert(m_chunks.begin() + spot.chunk + 1, std::make_move_iterator(made.begin()),
                        std::make_move_iterator(made.end()));
    }
    m_size += added;
    m_numbered = false;
    m_cursor = 0;
    tidyChunks(qMax<qsizetype>(spot.chunk - 1, 0), qMin(spot.last + 1, qsizetype(m_chunks.size()) - 1));
    record(first, removed, added);
}

void KSOutlineRows::tidyChunks(qsizetype from, qsizetype to)
{
    const auto end = m_chunks.begin() + to + 1;
    const auto kept = std::remove_if(m_chunks.begin() + from, end,
                                     [](const std::unique_ptr<Chunk> &chunk) { return chunk->size() == 0; });
    to -= qsizetype(end - kept);
    m_chunks.erase(kept, end);
    if (m_chunks.empty()) {
        m_chunks.push_back(std::make_unique<Chunk>());
        return;
    }
    for (qsizetype index = to; index >= from; --index) {
        if (index + 1 >= qsizetype(m_chunks.size()))
            continue;
        Chunk *into = m_chunks[size_t(index)].get();
        Chunk &next = *m_chunks[size_t(index + 1)];
        if (into->size() + next.size() > kChunkRows)
            continue;
        const qsizetype start = into->size();
        Chunk::Block &rows = into->writableRows();
        if (next.block.use_count() > 1)
            rows.insert(rows.end(), next.rows().begin(), next.rows().end());
        else
            rows.insert(rows.end(), std::make_move_iterator(next.block->begin()), std::make_move_iterator(next.block->end()));
        enter(into, start);
        m_chunks.erase(m_chunks.begin() + index + 1);
    }
}

void KSOutlineRows::record(qsizetype first, qsizetype removed, qsizetype added)
{
    m_serial = nextSerial();
    m_changes << Change{m_serial, first, removed, added};
    if (m_changes.size() > kKeptChanges)
        m_oldestSerial = m_changes.takeFirst().serial;
    // Slices come a turn of the event loop apart: a second without one ends the growth.
    if (m_places.holdsArrayAhead())
        m_squeezeIndex.start();
}

std::optional<QList<KSOutlineRows::Change>> KSOutlineRows::changesSince(quint64 serial) const
{
    if (serial == m_serial)
        return QList<Change>();
    if (serial == m_oldestSerial)
        return m_changes;
    // Serials are unique across lists: one of this list's own tells where it stands.
    for (qsizetype change = 0; change < m_changes.size(); ++change) {
        if (m_changes.at(change).serial == serial)
            return m_changes.mid(change + 1);
    }
    return std::nullopt;
}
