#include "KSOutlineItemModel.h"

#include "foundation/core/KSTypes.h"

#include <algorithm>

KSOutlineItemModel::KSOutlineItemModel(Source *source, QObject *parent)
    : QAbstractListModel(parent)
    , m_source(source)
{
}

KSOutlineItemModel::~KSOutlineItemModel() = default;

bool KSOutlineItemModel::isInStepWithSource() const
{
    const KSOutlineRows *list = m_source->outlineModelRowList();
    // Serials are unique across lists: another list at the same address never matches.
    return list && list == m_syncedList && list->serial() == m_syncedSerial;
}

QModelIndex KSOutlineItemModel::indexForID(const QString &id) const
{
    if (id.isEmpty() || m_rows.isEmpty())
        return {};
    const KSTreeItemPtr item = m_source->outlineModelItemWithID(id);
    return item ? indexForItem(item.get()) : QModelIndex();
}

QModelIndex KSOutlineItemModel::indexForItem(const KSTreeItem *item) const
{
    // In step, a row of the table is the same row of the source's list; not while the signals of
    // a sync run, before its last change is made.
    const bool sameRows = m_stepsLeft == 0 && isInStepWithSource();
    const qsizetype row = sameRows ? m_syncedList->rowOf(item) : m_rows.rowOf(item);
    return isFound(row) ? createIndex(int(row), 0) : QModelIndex();
}

QString KSOutlineItemModel::idForIndex(const QModelIndex &index)
{
    const auto *model = qobject_cast<const KSOutlineItemModel *>(index.model());
    if (!model || index.row() < 0 || index.row() >= model->m_rows.size())
        return QString();
    const KSTreeItemPtr &item = model->m_rows.item(index.row());
    return item ? item->ID() : QString();
}

void KSOutlineItemModel::reload()
{
    beginResetModel();
    const KSOutlineRows *list = m_source->outlineModelRowList();
    expectSteps(list, 1);
    if (list) {
        m_rows.replace(0, m_rows.size(), *list, 0, list->size());
    } else {
        const KSTreeItemList items = m_source->outlineModelRows();
        KSOutlineRows::RowList rows;
        rows.reserve(items.size());
        for (const KSTreeItemPtr &item : items)
            rows << KSOutlineRows::Row{item};
        m_rows.replace(0, m_rows.size(), std::move(rows));
    }
    stepMade();
    endResetModel();
}

bool KSOutlineItemModel::sync()
{
    // Asked again from the signals of a sync under way, which brings the rows in step itself.
    if (m_stepsLeft > 0)
        return false;
    const KSOutlineRows *list = m_source->outlineModelRowList();
    if (list && list == m_syncedList) {
        if (const std::optional<bool> changed = followChanges(*list))
            return *changed;
    }
    // Compared whole: the rows that differ between the two ends.
    const KSTreeItemList items = list ? KSTreeItemList() : m_source->outlineModelRows();
    const RowAt rowAt = list ? RowAt([list](qsizetype row) { return list->item(row); })
                             : RowAt([&items](qsizetype row) { return items.at(row); });
    const Span span = differingPart(0, m_rows.size(), 0, list ? list->size() : items.size(), rowAt);
    expectSteps(list, (span.removed > 0 ? 1 : 0) + (span.added > 0 ? 1 : 0));
    removeSpan(span);
    if (list)
        insertSpan(span, *list);
    else
        insertSpan(span, rowAt);
    return span.removed > 0 || span.added > 0;
}

void KSOutlineItemModel::expectSteps(const KSOutlineRows *list, int steps)
{
    m_syncedList = list;
    m_syncedSerial = list ? list->serial() : 0;
    m_stepsLeft = steps;
}

void KSOutlineItemModel::stepMade()
{
    if (m_stepsLeft > 0)
        --m_stepsLeft;
}

std::optional<bool> KSOutlineItemModel::followChanges(const KSOutlineRows &list)
{
    const std::optional<QList<KSOutlineRows::Change>> changes = list.changesSince(m_syncedSerial);
    if (!changes)
        return std::nullopt;
    // The changes gathered into ranges of the list as it is now, each with the number of rows the
    // table has in its place: rows between ranges are the table's, one for one.
    struct Range
    {
        qsizetype first;
        qsizetype count;
        qsizetype tableCount;
    };
    QList<Range> ranges;  // in order, apart
    for (const KSOutlineRows::Change &change : *changes) {
        const qsizetype changeEnd = change.first + change.removed;
        qsizetype first = change.first;
        qsizetype end = changeEnd;
        qsizetype mergedCount = 0;
        qsizetype mergedTableCount = 0;
        QList<Range> next;
        for (const Range &range : std::as_const(ranges)) {
            if (range.first + range.count < change.first) {
                next << range;
            } else if (range.first > changeEnd) {
                next << Range{range.first + change.added - change.removed, range.count, range.tableCount};
            } else {
                // Overlapping or touching: one range with the change.
                first = qMin(first, range.first);
                end = qMax(end, range.first + range.count);
                mergedCount += range.count;
                mergedTableCount += range.tableCount;
            }
        }
        next << Range{first, end - first - change.removed + change.added, end - first - mergedCount + mergedTableCount};
        std::sort(next.begin(), next.end(), [](const Range &a, const Range &b) { return a.first < b.first; });
        ranges = next;
    }
    // Every range's rows go before any range's rows come: a row that moved up, into a range before
    // the one it left, would otherwise be in the table twice for a moment, and its index would
    // lose it when the old row went.
    const auto rowAt = [&list](qsizetype row) { return list.item(row); };
    QList<Span> spans;
    qsizetype shift = 0;  // rows the ranges before this one added, less those they took away
    for (const Range &range : std::as_const(ranges)) {
        spans << differingPart(range.first - shift, range.tableCount, range.first, range.count, rowAt);
        shift += range.count - range.tableCount;
    }
    int steps = 0;
    for (const Span &span : std::as_const(spans))
        steps += (span.removed > 0 ? 1 : 0) + (span.added > 0 ? 1 : 0);
    expectSteps(&list, steps);
    for (qsizetype span = spans.size() - 1; span >= 0; --span)
        removeSpan(spans.at(span));
    bool changed = false;
    for (const Span &span : std::as_const(spans)) {
        insertSpan(span, list);
        changed |= span.removed > 0 || span.added > 0;
    }
    return changed;
}

KSOutlineItemModel::Span KSOutlineItemModel::differingPart(qsizetype tableFirst, qsizetype tableCount, qsizetype first,
                                                           qsizetype count, const RowAt &rowAt)
{
    // Rows the same at either end stay, selected and measured as they were.
    const qsizetype common = qMin(tableCount, count);
    qsizetype before = 0;
    while (before < common && m_rows.item(tableFirst + before) == rowAt(first + before))
        ++before;
    qsizetype after = 0;
    while (after < common - before
           && m_rows.item(tableFirst + tableCount - 1 - after) == rowAt(first + count - 1 - after))
        ++after;
    m_comparedRows += quint64(before + after);
    return Span{tableFirst + before, tableCount - before - after, first + before, count - before - after};
}

void KSOutlineItemModel::removeSpan(const Span &span)
{
    if (span.removed <= 0)
        return;
    beginRemoveRows(QModelIndex(), int(span.tableFirst), int(span.tableFirst + span.removed - 1));
    m_rows.replace(span.tableFirst, span.removed, {});
    stepMade();
    endRemoveRows();
}

void KSOutlineItemModel::insertSpan(const Span &span, const RowAt &rowAt)
{
    if (span.added <= 0)
        return;
    KSOutlineRows::RowList rows;
    rows.reserve(span.added);
    for (qsizetype row = span.first; row < span.first + span.added; ++row)
        rows << KSOutlineRows::Row{rowAt(row)};
    beginInsertRows(QModelIndex(), int(span.first), int(span.first + span.added - 1));
    m_rows.replace(span.first, 0, std::move(rows));
    stepMade();
    endInsertRows();
}

void KSOutlineItemModel::insertSpan(const Span &span, const KSOutlineRows &list)
{
    if (span.added <= 0)
        return;
    beginInsertRows(QModelIndex(), int(span.first), int(span.first + span.added - 1));
    m_rows.replace(span.first, 0, list, span.first, span.added);
    stepMade();
    endInsertRows();
}

void KSOutlineItemModel::refreshIDs(const QStringList &ids)
{
    QList<qsizetype> rows;
    rows.reserve(ids.size());
    for (const QString &id : ids) {
        const QModelIndex index = indexForID(id);
        if (index.isValid())
            rows << index.row();
    }
    refreshRows(rows);
}

void KSOutlineItemModel::refreshRows(QList<qsizetype> rows)
{
    rows.removeIf([this](qsizetype row) { return row < 0 || row >= m_rows.size(); });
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

void KSOutlineItemModel::renameID(const QString &, const QString &newID)
{
    // The rows hold their items, which carry the new ID already.
    refreshIDs({newID});
}

int KSOutlineItemModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant KSOutlineItemModel::data(const QModelIndex &index, int role) const
{
    if (role != ItemIDRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    return idForIndex(index);
}

Qt::ItemFlags KSOutlineItemModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled
           | Qt::ItemNeverHasChildren;
}
