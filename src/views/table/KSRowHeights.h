// The heights of a list's rows and where each row begins, at any number of rows: the heights live
// in chunks of a few hundred that know their sums, so that inserting or removing rows, changing a
// height, and finding the row at a position cost a chunk and one pass over the chunks (two
// thousand at a million rows), never a pass over the rows. A row never measured counts for an
// estimate.
#pragma once

#include <QtGlobal>

#include <vector>

class KSRowHeights
{
public:
    enum : int { Unknown = -1 };

    qsizetype count() const { return m_count; }
    // What a row not measured counts for.
    int estimate() const { return m_estimate; }
    void setEstimate(int estimate);

    // `count` rows, none measured.
    void reset(qsizetype count);
    // `count` rows not measured come in before the row `at` (or at the end).
    void insert(qsizetype at, qsizetype count);
    void remove(qsizetype at, qsizetype count);

    // The row's height as last measured, or Unknown.
    int height(qsizetype row) const;
    // The height the row counts for.
    int shownHeight(qsizetype row) const;
    // Whether the row counted for another height before.
    bool setHeight(qsizetype row, int height);

    // Where the row begins; for count(), the end of the last row.
    qint64 top(qsizetype row) const;
    qint64 total() const { return m_known + qint64(m_unknown) * m_estimate; }
    // The last row that begins at or above y, clamped to the rows; -1 without rows.
    qsizetype rowAt(qint64 y) const;

private:
    struct Chunk
    {
        std::vector<int> heights;
        qint64 known = 0;       // the sum of the measured heights
        qsizetype unknown = 0;  // the rows not measured
    };
    static void recount(Chunk &chunk);
    qint64 sumOf(const Chunk &chunk) const { return chunk.known + qint64(chunk.unknown) * m_estimate; }
    // The chunk that holds the row (for count(), the last one) and the row's place in it.
    std::pair<size_t, qsizetype> locate(qsizetype row) const;
    void number() const;
    // Splits the chunk when too long, and joins it with its next neighbour when both are short.
    void tidy(size_t chunk);

    std::vector<Chunk> m_chunks;
    mutable std::vector<qsizetype> m_firstRows;  // per chunk, while numbered
    mutable std::vector<qint64> m_tops;          // per chunk, while numbered
    mutable bool m_numbered = false;
    qsizetype m_count = 0;
    qint64 m_known = 0;
    qsizetype m_unknown = 0;
    int m_estimate = 30;
};
