// The rows of an outline table: one flat list of items in row order, as the outline's source
// lists its visible rows (rows indent themselves by their items' levels), each row named by its
// item's ID. The outline view keeps it in step with its source:
// - sync(): where the source keeps its rows as a KSOutlineRows, the ranges that changed since the
//   last sync go as removals (all of them first) and come as insertions, costing those rows only
//   (the rows that come share the source list's chunks rather than copy them);
//   otherwise the rows that differ, found from both ends, go and come as one range;
// - reload(): a reset, for a table that starts over;
// - refreshIDs(): dataChanged for rows whose text or height may have changed, one signal per run
//   of neighbouring rows;
// - renameID(): the item of a row took a new ID.
// A row is found from its item (and so from its ID, through the source) in constant time: while
// the table's rows are the source's list's, through that list's own index; otherwise (out of step,
// or while the signals of a sync run before its last change is made) through the table's own,
// which is made the first time it is needed and is not kept while nothing asks for it (a million
// entries entered again at every change of a search's rows cost more than the rest of the change).
#pragma once

#include "editing/outline/KSOutlineRows.h"

#include <QAbstractListModel>
#include <QStringList>

#include <functional>
#include <optional>

class KSOutlineItemModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // The outline, answering from its data source.
    class Source
    {
    public:
        virtual ~Source() = default;
        // The rows to show, in order, as one list.
        virtual KSTreeItemList outlineModelRows() = 0;
        // The rows to show when they are a list that tells its changes; none otherwise.
        virtual const KSOutlineRows *outlineModelRowList() { return nullptr; }
        // The item of a row to show with that ID; none for an ID without one.
        virtual KSTreeItemPtr outlineModelItemWithID(const QString &id) = 0;
    };

    // The role under which an index gives its item ID.
    static constexpr int ItemIDRole = Qt::UserRole + 1;

    // `source` is not owned and outlives the model.
    explicit KSOutlineItemModel(Source *source, QObject *parent = nullptr);
    ~KSOutlineItemModel() override;

    // Invalid for an ID without a row (and for the null ID).
    QModelIndex indexForID(const QString &id) const;
    // Invalid for an item without a row.
    QModelIndex indexForItem(const KSTreeItem *item) const;
    static QString idForIndex(const QModelIndex &index);
    bool containsID(const QString &id) const { return indexForID(id).isValid(); }

    // Whether the rows are the source's, row for row: its list has not changed since they were
    // taken (false where the source keeps no such list). True from the start of a sync that takes
    // them, its signals included.
    bool isInStepWithSource() const;
    // Changes whenever the rows do.
    quint64 rowsSerial() const { return m_rows.serial(); }
    // How many rows the table has compared with the source's or entered in its own index: what its
    // syncs and lookups have cost.
    quint64 visitedRows() const { return m_rows.visitedRows() + m_comparedRows; }

    void reload();
    // True when rows came or went. Follows the changes the source's rows recorded since the last
    // sync; compares every row where they are not known.
    bool sync();
    // IDs without a row are skipped; repeats count once.
    void refreshIDs(const QStringList &ids);
    // The same for rows; rows out of range are skipped.
    void refreshRows(QList<qsizetype> rows);
    // The row of the item that took the new ID is painted again.
    void renameID(const QString &oldID, const QString &newID);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    using RowAt = std::function<KSTreeItemPtr(qsizetype)>;
    // Rows [tableFirst, tableFirst + removed) of the table, to become the source's rows
    // [first, first + added).
    struct Span
    {
        qsizetype tableFirst;
        qsizetype removed;
        qsizetype first;
        qsizetype added;
    };

    // Follows the list's changes since the last sync: whether rows came or went; none when the
    // changes are not known any more.
    std::optional<bool> followChanges(const KSOutlineRows &list);
    // A sync takes the rows of `list` as it is now, in `steps` removals and insertions: until the
    // last is made, the table's rows are not yet the list's.
    void expectSteps(const KSOutlineRows *list, int steps);
    // One of them was made: the rows changed, their signal is still to come.
    void stepMade();
    // The table's rows [tableFirst, tableFirst + tableCount) against the source's [first,
    // first + count), read by `rowAt`, without the rows the same at either end.
    Span differingPart(qsizetype tableFirst, qsizetype tableCount, qsizetype first, qsizetype count,
                       const RowAt &rowAt);
    // The span's rows of the table go, announced as a removal.
    void removeSpan(const Span &span);
    // The span's rows of the source, read by `rowAt`, or from its list, come, announced as an
    // insertion.
    void insertSpan(const Span &span, const RowAt &rowAt);
    void insertSpan(const Span &span, const KSOutlineRows &list);

    Source *m_source;                           // Not owned.
    KSOutlineRows m_rows{KSOutlineRows::Index::OnDemand};  // the items the rows were made for
    const KSOutlineRows *m_syncedList = nullptr;  // the source's, when the rows were last taken
    quint64 m_syncedSerial = 0;                 // its serial then
    int m_stepsLeft = 0;                        // changes of the sync under way not yet made
    quint64 m_comparedRows = 0;
};
