// The visible rows of an outline in order, each an item with its level: a list that stays quick
// at any length. The rows live in chunks of a few hundred, and an index from item to its place in
// a chunk is kept up to date by every change, for the rows it adds, takes away or moves within a
// chunk only. Replacing k rows costs k, the length of a chunk and one pass over the chunks (two
// thousand at a million rows), never a pass over the rows; a row is found from its item in
// constant time, and rows read in order cost constant time each.
//
// A list that another follows row for row (the outline table's, which answers through the list it
// follows while the two are in step) may have its index made on demand: it keeps none until a row
// is looked up by its item, keeps it up to date from then on, and drops it again when a change
// takes away most rows or brings most of them.
//
// A change that takes away many rows lets go of them over the next turns of the event loop
// (KSReleaseQueue): a million shared items freed at once stop the window. Rows that come in
// slices grow the index toward the larger array it makes ahead (KSPointerMap); a second after the
// last change, a list that stopped short of it gives that array back.
//
// An item has one row at most: a change that moves a row takes the old row out before it puts the
// new one in (the index has one place per item).
//
// Every change is also written down as a range (the first row, the rows it took away, the number
// of rows it put in their place) under a serial number, so that a list kept in step with this one
// (the outline table's) can follow it range by range. Serial numbers are unique across all lists.
//
// Main thread only; reading is not thread-safe either (it moves a cursor).
#pragma once

#include "foundation/core/KSPointerMap.h"
#include "model/tree/KSTreeItem.h"

#include <QList>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class KSOutlineRows
{
    struct Chunk;
    struct Place
    {
        Chunk *chunk;
        qsizetype offset;  // in the chunk
    };

public:
    struct Row
    {
        KSTreeItemPtr item;
        qsizetype level = 0;
        bool expandable = false;  // the item could be opened (KSTreeItem::canExpand)
    };
    using RowList = QList<Row>;

    // One change: `added` rows took the place of rows [first, first + removed).
    struct Change
    {
        quint64 serial;
        qsizetype first;
        qsizetype removed;
        qsizetype added;
    };

    enum class Index {
        Kept,      // made with the rows and kept up to date by every change
        OnDemand,  // made the first time a row is looked up by its item
    };

    explicit KSOutlineRows(Index index = Index::Kept);
    ~KSOutlineRows();
    KSOutlineRows(const KSOutlineRows &) = delete;
    KSOutlineRows &operator=(const KSOutlineRows &) = delete;

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // The row must exist.
    const KSTreeItemPtr &item(qsizetype row) const { return at(row).item; }
    qsizetype level(qsizetype row) const { return at(row).level; }
    // KSNotFound when the item is no row.
    qsizetype rowOf(const KSTreeItem *item) const;
    bool contains(const KSTreeItem *item) const;
    // Whether the index from items to rows is made (always, unless it is made on demand).
    bool isIndexed() const { return m_indexed; }
    // The rows whose items could be opened.
    qsizetype expandableRows() const { return m_expandableRows; }
    void setExpandable(qsizetype row, bool expandable);
    // Every row's item, in order.
    KSTreeItemList items() const;

    // The rows become these (the rows that stay where they were are kept, not entered again).
    void assign(RowList rows);
    // The rows become those of `rows`, taken over whole with their index, which cost nothing
    // more: `rows` is left empty.
    void assign(KSOutlineRows &&rows);
    // Every row goes (many of them over the next turns of the event loop).
    void clear() { replace(0, m_size, RowList()); }
    // rows[first, first + removed) become `rows`.
    void replace(qsizetype first, qsizetype removed, RowList rows);
    // rows[first, first + removed) become the rows [fromFirst, fromFirst + count) of `from`, whose
    // chunks they take whole are shared, not copied: either list copies a shared chunk before it
    // changes it. For a list that follows another (the outline table's), taking a million rows
    // costs the chunks that hold them.
    void replace(qsizetype first, qsizetype removed, const KSOutlineRows &from, qsizetype fromFirst, qsizetype count);
    // Room in the index for that many rows, where changes to come are known to bring about as
    // many: made once, rather than again each time the rows outgrow it.
    void reserve(qsizetype rows);

    // The serial of the last change; a new list has one of its own, with no change after it.
    quint64 serial() const { return m_serial; }
    // The changes after the one with that serial, in order; none when they are no longer known
    // (the serial is another list's, or older than the changes kept).
    std::optional<QList<Change>> changesSince(quint64 serial) const;

    // How many rows the list has entered in its index, or compared when given them whole, since it
    // was made: a measure of the work its changes took.
    quint64 visitedRows() const { return m_visitedRows; }
    // The bytes of the index's arrays.
    size_t indexBytes() const { return m_places.heldBytes(); }

private:
    const Row &at(qsizetype row) const;
    Row &at(qsizetype row) { return const_cast<Row &>(std::as_const(*this).at(row)); }
    // The chunk that holds the row (for row == size(), the last chunk), and the row's place in it.
    std::pair<qsizetype, qsizetype> locate(qsizetype row) const;
    void renumber() const;
    // Enters the chunk's rows from `from` on (their places changed), to its end or to `to`, while
    // the index is made.
    void enter(Chunk *chunk, qsizetype from, qsizetype to = -1) const;
    // Makes the index of every row.
    void makeIndex() const;
    static qsizetype countExpandable(const Row *begin, const Row *end);
    // rows[first, first + removed) become [begin, end), whose rows are moved in.
    void replace(qsizetype first, qsizetype removed, Row *begin, Row *end);
    // Where a change puts its rows: the chunk, by its place among the chunks, the place in it, and
    // the last chunk the change touched.
    struct Spot
    {
        qsizetype chunk;
        qsizetype offset;
        qsizetype last;
    };
    // The first step of a change: rows[first, first + removed) go, `added` rows are to come.
    Spot removeRows(qsizetype first, qsizetype removed, qsizetype added);
    // The last: chunks made for the new rows (none where they went into the spot's chunk) go
    // between the two halves of the spot's chunk, and the change is recorded.
    void finishChange(Spot spot, std::vector<std::unique_ptr<Chunk>> made, qsizetype first, qsizetype removed,
                      qsizetype added);
    // Takes out the empty chunks among [from, to], and joins neighbours there that fit in one.
    void tidyChunks(qsizetype from, qsizetype to);
    void record(qsizetype first, qsizetype removed, qsizetype added);

    std::vector<std::unique_ptr<Chunk>> m_chunks;
    mutable KSPointerMap<Place> m_places;
    const bool m_indexOnDemand;
    mutable bool m_indexed;
    qsizetype m_size = 0;
    mutable bool m_numbered = true;  // each chunk knows its place and its first row
    mutable qsizetype m_cursor = 0;  // the chunk found last
    quint64 m_serial;
    quint64 m_oldestSerial;  // the serial before the first change kept
    QList<Change> m_changes;
    qsizetype m_expandableRows = 0;
    mutable quint64 m_visitedRows = 0;
    QTimer m_squeezeIndex;  // gives back the index's array made ahead once the rows stop coming
};
