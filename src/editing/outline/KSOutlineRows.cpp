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
    std::vector<Row> rows;
    qsizetype index = 0;  // its place among the chunks, while they are numbered
    qsizetype first = 0;  // the row it begins with, while they are numbered
};

KSOutlineRows::KSOutlineRows(Index index)
    : m_indexOnDemand(index == Index::OnDemand)
    , m_indexed(!m_indexOnDemand)
    , m_serial(nextSerial())
    , m_oldestSerial(m_serial)
{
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
        first += qsizetype(chunk.rows.size());
    }
    m_numbered = true;
}

std::pair<qsizetype, qsizetype> KSOutlineRows::locate(qsizetype row) const
{
    renumber();
    const qsizetype count = qsizetype(m_chunks.size());
    const auto holds = [this, row](qsizetype index) {
        const Chunk &chunk = *m_chunks[size_t(index)];
        return row >= chunk.first && row < chunk.first + qsizetype(chunk.rows.size());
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
    return m_chunks[size_t(chunk)]->rows[size_t(offset)];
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
    Row &entry = at(row);
    if (entry.expandable == expandable)
        return;
    entry.expandable = expandable;
    m_expandableRows += expandable ? 1 : -1;
}

KSTreeItemList KSOutlineRows::items() const
{
    KSTreeItemList items;
    items.reserve(m_size);
    for (const std::unique_ptr<Chunk> &chunk : m_chunks) {
        for (const Row &row : chunk->rows)
            items << row.item;
    }
    return items;
}

void KSOutlineRows::appendItems(qsizetype first, qsizetype count, RowList &into) const
{
    Q_ASSERT(first >= 0 && count >= 0 && first + count <= m_size);
    if (count == 0)
        return;
    into.reserve(into.size() + count);
    auto [chunk, offset] = locate(first);
    for (qsizetype left = count; left > 0; ++chunk, offset = 0) {
        const std::vector<Row> &rows = m_chunks[size_t(chunk)]->rows;
        const qsizetype taken = qMin(left, qsizetype(rows.size()) - offset);
        for (qsizetype row = offset; row < offset + taken; ++row)
            into << Row{rows[size_t(row)].item};
        left -= taken;
    }
}

void KSOutlineRows::reserve(qsizetype rows)
{
    if (m_indexed)
        m_places.reserve(rows);
}

void KSOutlineRows::reserve(qsizetype rows, IndexRoom room)
{
    if (m_indexed)
        m_places.reserve(rows, std::move(room));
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
    if (to < 0)
        to = qsizetype(chunk->rows.size());
    for (qsizetype row = from; row < to; ++row)
        m_places.insert(chunk->rows[size_t(row)].item.get(), Place{chunk, row});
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
    std::vector<std::vector<Row>> released;
    qsizetype left = removed;
    qsizetype last = at;  // the last chunk the change touched
    for (qsizetype index = at, from = offset; left > 0; ++index, from = 0) {
        std::vector<Row> &chunkRows = m_chunks[size_t(index)]->rows;
        const qsizetype taken = qMin(left, qsizetype(chunkRows.size()) - from);
        if (!indexAnew && m_indexed) {
            for (qsizetype row = from; row < from + taken; ++row)
                m_places.remove(chunkRows[size_t(row)].item.get());
        }
        if (!indexAnew)
            m_expandableRows -= countExpandable(chunkRows.data() + from, chunkRows.data() + from + taken);
        if (releaseLater && taken == qsizetype(chunkRows.size())) {
            released.push_back(std::move(chunkRows));
            chunkRows.clear();
        } else {
            chunkRows.erase(chunkRows.begin() + from, chunkRows.begin() + from + taken);
        }
        // The rows after them moved up in the chunk.
        if (!indexAnew)
            enter(m_chunks[size_t(index)].get(), from);
        left -= taken;
        last = index;
    }
    m_size -= removed;
    if (indexAnew) {
        // Counted among the fewer rows that stay: the rows that go are not read again.
        m_expandableRows = 0;
        for (const std::unique_ptr<Chunk> &chunk : m_chunks)
            m_expandableRows += countExpandable(chunk->rows.data(), chunk->rows.data() + chunk->rows.size());
    }
    if (!released.empty())
        KSReleaseQueue::release(std::move(released));
    if (indexAnew && m_indexed) {
        m_places.clear();  // one block, freed at once
        m_places.reserve(m_size + added);
        for (const std::unique_ptr<Chunk> &chunk : m_chunks)
            enter(chunk.get(), 0);
    }
    m_expandableRows += countExpandable(begin, end);

    // The new rows go where the first was: into its chunk when they fit, else into chunks of
    // their own between its two halves.
    Chunk *target = m_chunks[size_t(at)].get();
    if (qsizetype(target->rows.size()) + added <= kLargestChunk) {
        target->rows.insert(target->rows.begin() + offset, std::make_move_iterator(begin),
                            std::make_move_iterator(end));
        // The new rows, and those after them, which moved down in the chunk.
        enter(target, offset);
    } else {
        std::vector<std::unique_ptr<Chunk>> made;
        for (Row *from = begin; from < end; from += qMin(kChunkRows, qsizetype(end - from))) {
            auto chunk = std::make_unique<Chunk>();
            chunk->rows.assign(std::make_move_iterator(from),
                               std::make_move_iterator(from + qMin(kChunkRows, qsizetype(end - from))));
            enter(chunk.get(), 0);
            made.push_back(std::move(chunk));
        }
        auto tail = std::make_unique<Chunk>();
        tail->rows.assign(std::make_move_iterator(target->rows.begin() + offset),
                          std::make_move_iterator(target->rows.end()));
        target->rows.erase(target->rows.begin() + offset, target->rows.end());
        enter(tail.get(), 0);
        made.push_back(std::move(tail));
        last += qsizetype(made.size());
        m_chunks.insert(m_chunks.begin() + at + 1, std::make_move_iterator(made.begin()),
                        std::make_move_iterator(made.end()));
    }
    m_size += added;
    m_numbered = false;
    m_cursor = 0;
    tidyChunks(qMax<qsizetype>(at - 1, 0), qMin(last + 1, qsizetype(m_chunks.size()) - 1));
    record(first, removed, added);
}

void KSOutlineRows::tidyChunks(qsizetype from, qsizetype to)
{
    const auto end = m_chunks.begin() + to + 1;
    const auto kept = std::remove_if(m_chunks.begin() + from, end,
                                     [](const std::unique_ptr<Chunk> &chunk) { return chunk->rows.empty(); });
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
        std::vector<Row> &next = m_chunks[size_t(index + 1)]->rows;
        if (qsizetype(into->rows.size() + next.size()) > kChunkRows)
            continue;
        const qsizetype start = qsizetype(into->rows.size());
        into->rows.insert(into->rows.end(), std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()));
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
