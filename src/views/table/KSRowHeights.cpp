/*
 * Stores row heights in chunks with cached sums, and answers where a row begins and which row lies
 * at a position. Edits update the chunk sums and the list-wide totals at once, but just mark the
 * per-chunk first rows and tops as stale; number() rebuilds them at the next lookup. locate() and
 * rowAt() bisect these tables, and top() and rowAt() then walk a single chunk. Edits leave no
 * chunk empty, so the first rows ascend strictly.
 */
#include "KSRowHeights.h"

#include <algorithm>

namespace {

// A chunk is made with this many rows, splits past twice as many, and takes in its neighbour when
// the two hold no more than this together.
constexpr qsizetype kChunkRows = 512;
// The gap between the two limits keeps chunks from flapping: a pair joined at 512 rows takes in
// another 512 before an insertion breaks it up.
constexpr qsizetype kLargestChunk = 2 * kChunkRows;

}  // namespace

void KSRowHeights::recount(Chunk &chunk)
{
    chunk.known = 0;
    chunk.unknown = 0;
    for (const int height : chunk.heights) {
        if (height == KSRowHeights::Unknown)
            ++chunk.unknown;
        else
            chunk.known += height;
    }
}

// The tops include the estimate for unmeasured rows, so a new estimate makes them stale; measured
// heights stay.
void KSRowHeights::setEstimate(int estimate)
{
    if (std::exchange(m_estimate, estimate) != estimate)
        m_numbered = false;
}

// 1100 rows give chunks of 512, 512 and 76. Zero or a negative count leaves no chunks, and
// locate() needs at least one.
void KSRowHeights::reset(qsizetype count)
{
    m_chunks.clear();
    for (qsizetype first = 0; first < count; first += kChunkRows) {
        Chunk chunk;
        chunk.unknown = qMin(kChunkRows, count - first);
        chunk.heights.assign(size_t(chunk.unknown), Unknown);
        m_chunks.push_back(std::move(chunk));
    }
    m_count = qMax<qsizetype>(count, 0);
    m_known = 0;
    m_unknown = m_count;
    m_numbered = false;
}

void KSRowHeights::number() const
{
    if (m_numbered)
        return;
    m_firstRows.resize(m_chunks.size());
    m_tops.resize(m_chunks.size());
    qsizetype first = 0;
    qint64 top = 0;
    for (size_t chunk = 0; chunk < m_chunks.size(); ++chunk) {
        m_firstRows[chunk] = first;
        m_tops[chunk] = top;
        first += qsizetype(m_chunks[chunk].heights.size());
        top += sumOf(m_chunks[chunk]);
    }
    m_numbered = true;
}

// The row must not be negative. For count() the offset is the last chunk's length, which lets
// insert() append there.
std::pair<size_t, qsizetype> KSRowHeights::locate(qsizetype row) const
{
    number();
    if (row >= m_count)
        return {m_chunks.size() - 1, row - m_firstRows.back()};
    // This finds the first chunk that begins after the row, so the one before it holds the row:
    // with first rows 0, 512 and 1024, row 600 gives chunk 1 and offset 88.
    const auto after = std::upper_bound(m_firstRows.begin(), m_firstRows.end(), row);
    const size_t chunk = size_t(after - m_firstRows.begin()) - 1;
    return {chunk, row - m_firstRows[chunk]};
}

void KSRowHeights::insert(qsizetype at, qsizetype count)
{
    if (count <= 0)
        return;
    if (m_chunks.empty()) {
        reset(count);
        return;
    }
    const auto [chunk, offset] = locate(qBound<qsizetype>(0, at, m_count));
    m_count += count;
    m_unknown += count;
    m_numbered = false;
    Chunk &target = m_chunks[chunk];
    if (qsizetype(target.heights.size()) + count <= kLargestChunk) {
        target.heights.insert(target.heights.begin() + offset, size_t(count), Unknown);
        target.unknown += count;
        tidy(chunk);
        return;
    }
    // Chunks of their own between the target's two halves.
    std::vector<Chunk> made;
    for (qsizetype first = 0; first < count; first += kChunkRows) {
        Chunk piece;
        piece.unknown = qMin(kChunkRows, count - first);
        piece.heights.assign(size_t(piece.unknown), Unknown);
        made.push_back(std::move(piece));
    }
    // 3000 rows put at offset 100 of a 512-row chunk make five pieces of 512 and one of 440, then
    // this tail of 412, with 100 rows left in the target.
    Chunk tail;
    tail.heights.assign(target.heights.begin() + offset, target.heights.end());
    target.heights.erase(target.heights.begin() + offset, target.heights.end());
    recount(tail);
    recount(target);
    if (!tail.heights.empty())
        made.push_back(std::move(tail));
    m_chunks.insert(m_chunks.begin() + qsizetype(chunk) + 1, std::make_move_iterator(made.begin()),
                    std::make_move_iterator(made.end()));
    // Inserting at offset 0 moves the whole target into the tail. The chunk is reached by index
    // because the insertion above may have moved the vector's storage, leaving the reference
    // dangling.
    if (m_chunks[chunk].heights.empty())
        m_chunks.erase(m_chunks.begin() + qsizetype(chunk));
}

void KSRowHeights::remove(qsizetype at, qsizetype count)
{
    at = qMax<qsizetype>(at, 0);
    count = qMin(count, m_count - at);
    if (count <= 0)
        return;
    const auto [first, offset] = locate(at);
    qsizetype left = count;
    size_t chunk = first;
    for (qsizetype from = offset; left > 0; ++chunk, from = 0) {
        Chunk &target = m_chunks[chunk];
        const qsizetype taken = qMin(left, qsizetype(target.heights.size()) - from);
        for (qsizetype row = from; row < from + taken; ++row) {
            const int height = target.heights[size_t(row)];
            if (height == Unknown) {
                --target.unknown;
                --m_unknown;
            } else {
                target.known -= height;
                m_known -= height;
            }
        }
        target.heights.erase(target.heights.begin() + from, target.heights.begin() + from + taken);
        left -= taken;
    }
    m_count -= count;
    m_numbered = false;
    // Here chunk is one past the last chunk touched. An empty chunk would share its first row with
    // its successor and upset the bisection.
    const auto emptied = std::remove_if(m_chunks.begin() + qsizetype(first), m_chunks.begin() + qsizetype(chunk),
                                        [](const Chunk &piece) { return piece.heights.empty(); });
    m_chunks.erase(emptied, m_chunks.begin() + qsizetype(chunk));
    // The cut can leave neighbours short enough to join on either side. If the first call joins
    // two chunks, the index first already names the one after them.
    if (first > 0)
        tidy(first - 1);
    if (first < m_chunks.size())
        tidy(first);
}

int KSRowHeights::height(qsizetype row) const
{
    const auto [chunk, offset] = locate(row);
    return m_chunks[chunk].heights[size_t(offset)];
}

int KSRowHeights::shownHeight(qsizetype row) const
{
    const int stored = height(row);
    return stored == Unknown ? m_estimate : stored;
}

bool KSRowHeights::setHeight(qsizetype row, int height)
{
    const auto [chunk, offset] = locate(row);
    Chunk &target = m_chunks[chunk];
    const int before = std::exchange(target.heights[size_t(offset)], height);
    if (before == height)
        return false;
    for (const auto &[value, sign] : {std::pair{before, -1}, std::pair{height, 1}}) {
        if (value == Unknown) {
            target.unknown += sign;
            m_unknown += sign;
        } else {
            target.known += sign * value;
            m_known += sign * value;
        }
    }
    m_numbered = false;
    // What counts is the height the row stood for, not the stored value: with an estimate of 30, a
    // first measurement of 30 returns false, since no row moves.
    return (before == Unknown ? m_estimate : before) != (height == Unknown ? m_estimate : height);
}

qint64 KSRowHeights::top(qsizetype row) const
{
    if (row >= m_count)
        return total();
    // This has to come before m_tops is read, because locate() renews the tables.
    const auto [chunk, offset] = locate(row);
    qint64 top = m_tops[chunk];
    const std::vector<int> &heights = m_chunks[chunk].heights;
    for (qsizetype before = 0; before < offset; ++before)
        top += heights[size_t(before)] == Unknown ? m_estimate : heights[size_t(before)];
    return top;
}

qsizetype KSRowHeights::rowAt(qint64 y) const
{
    if (m_count == 0)
        return -1;
    number();
    const auto after = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    const size_t chunk = after == m_tops.begin() ? 0 : size_t(after - m_tops.begin()) - 1;
    qint64 top = m_tops[chunk];
    const std::vector<int> &heights = m_chunks[chunk].heights;
    for (size_t row = 0; row < heights.size(); ++row) {
        top += heights[row] == Unknown ? m_estimate : heights[row];
        // The test is strict, so a row ends just before its bottom: with rows of 30, y 29 is row 0
        // and y 30 is row 1. Rows of height 0 are passed over.
        if (top > y)
            return m_firstRows[chunk] + qsizetype(row);
    }
    // Reached when y is at or past the total height; the last row answers.
    return m_firstRows[chunk] + qsizetype(heights.size()) - 1;
}

void KSRowHeights::tidy(size_t chunk)
{
    Chunk &target = m_chunks[chunk];
    if (qsizetype(target.heights.size()) > kLargestChunk) {
        std::vector<Chunk> pieces;
        for (size_t from = kChunkRows; from < target.heights.size(); from += kChunkRows) {
            Chunk piece;
            piece.heights.assign(target.heights.begin() + qsizetype(from),
                                 target.heights.begin() + qsizetype(qMin(from + kChunkRows, target.heights.size())));
            recount(piece);
            pieces.push_back(std::move(piece));
        }
        target.heights.resize(kChunkRows);
        recount(target);
        m_chunks.insert(m_chunks.begin() + qsizetype(chunk) + 1, std::make_move_iterator(pieces.begin()),
                        std::make_move_iterator(pieces.end()));
        m_numbered = false;
        return;
    }
    // Joining changes no list-wide total, so the chunk sums are just added. Chunks of 200 and 300
    // rows join; two of 300 stay apart.
    if (chunk + 1 < m_chunks.size()
        && qsizetype(target.heights.size() + m_chunks[chunk + 1].heights.size()) <= kChunkRows) {
        Chunk &next = m_chunks[chunk + 1];
        target.heights.insert(target.heights.end(), next.heights.begin(), next.heights.end());
        target.known += next.known;
        target.unknown += next.unknown;
        m_chunks.erase(m_chunks.begin() + qsizetype(chunk) + 1);
        m_numbered = false;
    }
}
