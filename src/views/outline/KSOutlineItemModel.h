// The rows of an outline table: one flat list of item IDs in row order, as the outline's source
// lists its visible rows (rows indent themselves by their items' levels). The outline view keeps
// it in step with its data source:
// - sync(): the rows that differ from the source's, found from both ends, go as one removal and
//   come as one insertion; a change of a few rows costs those rows and one pass comparing items;
// - reload(): a reset, for a table that starts over;
// - refreshIDs(): dataChanged for rows whose text or height may have changed, one signal per run
//   of neighbouring rows;
// - renameID(): the item of a row took a new ID.
#pragma once

#include "model/tree/KSTreeItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>

#include <optional>
#include <vector>

class KSOutlineItemModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // The outline, answering from its data source.
    class Source
    {
    public:
        virtual ~Source() = default;
        // The rows to show, in order.
        virtual KSTreeItemList outlineModelRows() = 0;
        // The source's row of the ID; a negative number (or KSNotFound) for none. A quick guess of
        // where the table holds the ID.
        virtual qsizetype outlineModelRowOfID(const QString &id) = 0;
        // Changes whenever the source's rows may have; none where the source gives no guesses.
        // While it is the one the table last took its rows at, a guess of no row is the answer.
        virtual std::optional<quint64> outlineModelRowsGeneration() { return std::nullopt; }
    };

    // The role under which an index gives its item ID.
    static constexpr int ItemIDRole = Qt::UserRole + 1;

    // `source` is not owned and outlives the model.
    explicit KSOutlineItemModel(Source *source, QObject *parent = nullptr);
    ~KSOutlineItemModel() override;

    // Invalid for an ID without a row (and for the null ID).
    QModelIndex indexForID(const QString &id) const;
    static QString idForIndex(const QModelIndex &index);
    bool containsID(const QString &id) const { return indexForID(id).isValid(); }

    // Whether the rows are the source's, row for row: the source has not changed since they were
    // taken (false where the source cannot tell).
    bool isInStepWithSource() const;

    void reload();
    // True when rows came or went.
    bool sync();
    // IDs without a row are skipped; repeats count once.
    void refreshIDs(const QStringList &ids);
    // The same for rows; rows out of range are skipped.
    void refreshRows(QList<qsizetype> rows);
    // The row of oldID goes on under newID (refreshed); nothing when newID has a row already.
    void renameID(const QString &oldID, const QString &newID);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    int rowOfID(const QString &id) const;
    // Whether the row shows the item. The rows hold their items, so no new item can take the
    // address of one a row shows: comparing addresses touches no item, which keeps a sync of a
    // large outline to one pass over two arrays.
    bool rowShows(qsizetype row, const KSTreeItemPtr &item) const;

    Source *m_source;                        // Not owned.
    std::vector<QString> m_ids;              // the rows
    std::vector<KSTreeItemPtr> m_items;      // the items the rows were made for
    mutable QHash<QString, int> m_rowsByID;  // built when the source's guess misses, until a change
    mutable bool m_rowsByIDValid = false;
    std::optional<quint64> m_syncedGeneration;  // the source's, when the rows were last taken
};
