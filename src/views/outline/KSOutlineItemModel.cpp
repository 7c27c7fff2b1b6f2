#include "KSOutlineItemModel.h"

#include "foundation/core/KSTypes.h"

#include <algorithm>

KSOutlineItemModel::KSOutlineItemModel(Source *source, QObject *parent)
    : QAbstractListModel(parent)
    , m_source(source)
{
}

KSOutlineItemModel::~KSOutlineItemModel() = default;

int KSOutlineItemModel::rowOfID(const QString &id) const
{
    if (id.isEmpty() || m_ids.empty())
        return -1;
    const auto holds = [this, &id](qsizetype row) { return row >= 0 && size_t(row) < m_ids.size() && m_ids[size_t(row)] == id; };
    // In step with the source the guess is right; one change behind, the rows after the change are
    // off by the rows it added or removed.
    const qsizetype guess = m_source->outlineModelRowOfID(id);
    if (holds(guess))
        return int(guess);
    if (!isFound(guess)) {
        // In step with the source, its answer of no row is the answer.
        if (isInStepWithSource())
            return -1;
    } else {
        // Only a row the source has can be shifted; the source's rows are asked for only then,
        // as they are copied when the table closes groups of its own.
        const qsizetype sourceRows = m_source->outlineModelRows().size();
        const qsizetype shifted = guess < sourceRows ? guess + qsizetype(m_ids.size()) - sourceRows : -1;
        if (holds(shifted))
            return int(shifted);
    }
    if (!m_rowsByIDValid) {
        m_rowsByID.clear();
        m_rowsByID.reserve(qsizetype(m_ids.size()));
        for (size_t row = 0; row < m_ids.size(); ++row)
            m_rowsByID.insert(m_ids[row], int(row));
        m_rowsByIDValid = true;
    }
    return m_rowsByID.value(id, -1);
}

bool KSOutlineItemModel::isInStepWithSource() const
{
    return m_syncedGeneration && m_source->outlineModelRowsGeneration() == m_syncedGeneration;
}

QModelIndex KSOutlineItemModel::indexForID(const QString &id) const
{
    const int row = rowOfID(id);
    return row < 0 ? QModelIndex() : createIndex(row, 0);
}

QString KSOutlineItemModel::idForIndex(const QModelIndex &index)
{
    const auto *model = qobject_cast<const KSOutlineItemModel *>(index.model());
    if (!model || index.row() < 0 || size_t(index.row()) >= model->m_ids.size())
        return QString();
    return model->m_ids[size_t(index.row())];
}

bool KSOutlineItemModel::rowShows(qsizetype row, const KSTreeItemPtr &item) const
{
    return item && m_items[size_t(row)] == item;
}

void KSOutlineItemModel::reload()
{
    beginResetModel();
    m_syncedGeneration = m_source->outlineModelRowsGeneration();
    const KSTreeItemList rows = m_source->outlineModelRows();
    m_ids.clear();
    m_items.clear();
    m_ids.reserve(size_t(rows.size()));
    m_items.reserve(size_t(rows.size()));
    for (const KSTreeItemPtr &item : rows) {
        m_ids.push_back(item ? item->ID() : QString());
        m_items.push_back(item);
    }
    m_rowsByIDValid = false;
    endResetModel();
}

bool KSOutlineItemModel::sync()
{
    m_syncedGeneration = m_source->outlineModelRowsGeneration();
    const KSTreeItemList rows = m_source->outlineModelRows();
    const qsizetype oldCount = qsizetype(m_ids.size());
    const qsizetype newCount = rows.size();
    const qsizetype common = qMin(oldCount, newCount);
    qsizetype before = 0;  // rows equal at the start
    while (before < common && rowShows(before, rows.at(before)))
        ++before;
    qsizetype after = 0;  // and at the end, apart from those
    while (after < common - before && rowShows(oldCount - 1 - after, rows.at(newCount - 1 - after)))
        ++after;
    const qsizetype removed = oldCount - before - after;
    const qsizetype added = newCount - before - after;
    if (removed == 0 && added == 0)
        return false;
    m_rowsByIDValid = false;
    if (removed > 0) {
        beginRemoveRows(QModelIndex(), int(before), int(before + removed - 1));
        m_ids.erase(m_ids.begin() + before, m_ids.begin() + before + removed);
        m_items.erase(m_items.begin() + before, m_items.begin() + before + removed);
        endRemoveRows();
    }
    if (added > 0) {
        beginInsertRows(QModelIndex(), int(before), int(before + added - 1));
        std::vector<QString> ids;
        std::vector<KSTreeItemPtr> items;
        ids.reserve(size_t(added));
        items.reserve(size_t(added));
        for (qsizetype row = before; row < before + added; ++row) {
            const KSTreeItemPtr &item = rows.at(row);
            ids.push_back(item ? item->ID() : QString());
            items.push_back(item);
        }
        m_ids.insert(m_ids.begin() + before, std::make_move_iterator(ids.begin()), std::make_move_iterator(ids.end()));
        m_items.insert(m_items.begin() + before, std::make_move_iterator(items.begin()),
                       std::make_move_iterator(items.end()));
        endInsertRows();
    }
    return true;
}

void KSOutlineItemModel::refreshIDs(const QStringList &ids)
{
    QList<qsizetype> rows;
    rows.reserve(ids.size());
    for (const QString &id : ids) {
        const int row = rowOfID(id);
        if (row >= 0)
            rows << row;
    }
    refreshRows(rows);
}

void KSOutlineItemModel::refreshRows(QList<qsizetype> rows)
{
    rows.removeIf([this](qsizetype row) { return row < 0 || size_t(row) >= m_ids.size(); });
    if (!std::is_sorted(rows.begin(), rows.end()))
        std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Runs of neighbouring rows, each one signal.
    qsizetype start = 0;
    while (start < rows.size()) {
        qsizetype end = start + 1;
        while (end < rows.size() && rows[end] == rows[end - 1] + 1)
            ++end;
        emit dataChanged(index(int(rows[start])), index(int(rows[end - 1])));
        start = end;
    }
}

void KSOutlineItemModel::renameID(const QString &oldID, const QString &newID)
{
    const int row = rowOfID(oldID);
    if (row < 0 || newID.isEmpty() || rowOfID(newID) >= 0)
        return;
    m_ids[size_t(row)] = newID;
    m_rowsByIDValid = false;
    emit dataChanged(index(row), index(row));
}

int KSOutlineItemModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant KSOutlineItemModel::data(const QModelIndex &index, int role) const
{
    if (role != ItemIDRole || !index.isValid() || size_t(index.row()) >= m_ids.size())
        return {};
    return m_ids[size_t(index.row())];
}

Qt::ItemFlags KSOutlineItemModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled
           | Qt::ItemNeverHasChildren;
}
