#include "KSOutlineItemModel.h"

#include <QSet>

#include <algorithm>
#include <map>

struct KSOutlineItemModel::Node
{
    QString id;
    Node *parent = nullptr;  // Not owned; null for the root.
    int row = 0;             // the position in the parent's children
    std::vector<std::unique_ptr<Node>> children;
    bool loaded = false;
    bool expandable = false;
    int height = -1;  // -1 until asked
};

KSOutlineItemModel::KSOutlineItemModel(Source *source, QObject *parent)
    : QAbstractItemModel(parent)
    , m_source(source)
    , m_root(std::make_unique<Node>())
{
    m_root->loaded = true;
    m_root->expandable = true;
}

KSOutlineItemModel::~KSOutlineItemModel() = default;

KSOutlineItemModel::Node *KSOutlineItemModel::nodeForIndex(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : m_root.get();
}

KSOutlineItemModel::Node *KSOutlineItemModel::nodeForID(const QString &id) const
{
    return id.isNull() ? m_root.get() : m_nodes.value(id);
}

QModelIndex KSOutlineItemModel::indexForNode(const Node *node) const
{
    if (!node || node == m_root.get())
        return {};
    return createIndex(node->row, 0, const_cast<Node *>(node));
}

QModelIndex KSOutlineItemModel::indexForID(const QString &id) const
{
    return id.isNull() ? QModelIndex() : indexForNode(m_nodes.value(id));
}

QString KSOutlineItemModel::idForIndex(const QModelIndex &index)
{
    return index.isValid() ? static_cast<const Node *>(index.internalPointer())->id : QString();
}

bool KSOutlineItemModel::childrenLoaded(const QString &id) const
{
    const Node *node = nodeForID(id);
    return node && node->loaded;
}

int KSOutlineItemModel::loadedChildCount(const QString &id) const
{
    const Node *node = nodeForID(id);
    return node ? int(node->children.size()) : 0;
}

std::unique_ptr<KSOutlineItemModel::Node> KSOutlineItemModel::makeNode(const QString &id, Node *parent, int row)
{
    auto node = std::make_unique<Node>();
    node->id = id;
    node->parent = parent;
    node->row = row;
    node->expandable = m_source->outlineModelIsItemExpandable(id);
    m_nodes.insert(id, node.get());
    return node;
}

void KSOutlineItemModel::fillChildren(Node *node, bool deep)
{
    const QString parentID = node == m_root.get() ? QString() : node->id;
    const qsizetype count = m_source->outlineModelNumberOfChildren(parentID);
    node->children.reserve(size_t(qMax<qsizetype>(count, 0)));
    for (qsizetype position = 0; position < count; ++position) {
        const QString id = m_source->outlineModelChildID(position, parentID);
        // A child the source cannot name, or names twice, would break the ID hash.
        if (id.isEmpty() || m_nodes.contains(id))
            continue;
        node->children.push_back(makeNode(id, node, int(node->children.size())));
    }
    node->loaded = true;
    if (!deep)
        return;
    for (const auto &child : node->children) {
        if (child->expandable && m_source->outlineModelShouldLoadChildren(child->id))
            fillChildren(child.get(), true);
    }
}

void KSOutlineItemModel::forgetSubtree(const Node *node)
{
    for (const auto &child : node->children) {
        m_nodes.remove(child->id);
        forgetSubtree(child.get());
    }
}

void KSOutlineItemModel::renumberChildren(Node *node, size_t from)
{
    for (size_t i = from; i < node->children.size(); ++i)
        node->children[i]->row = int(i);
}

void KSOutlineItemModel::reload()
{
    beginResetModel();
    m_nodes.clear();
    m_root->children.clear();
    fillChildren(m_root.get(), true);
    endResetModel();
}

void KSOutlineItemModel::loadChildren(const QString &id)
{
    Node *node = nodeForID(id);
    if (!node || node == m_root.get() || node->loaded)
        return;
    node->expandable = m_source->outlineModelIsItemExpandable(id);
    // Named first, so that the insertion announces exactly the rows it adds.
    const qsizetype count = m_source->outlineModelNumberOfChildren(id);
    if (count <= 0) {
        node->loaded = true;
        return;
    }
    QStringList ids;
    for (qsizetype position = 0; position < count; ++position) {
        const QString childID = m_source->outlineModelChildID(position, id);
        if (!childID.isEmpty() && !m_nodes.contains(childID) && !ids.contains(childID))
            ids << childID;
    }
    node->loaded = true;
    if (ids.isEmpty())
        return;
    beginInsertRows(indexForNode(node), 0, int(ids.size()) - 1);
    for (const QString &childID : ids)
        node->children.push_back(makeNode(childID, node, int(node->children.size())));
    endInsertRows();
}

void KSOutlineItemModel::unloadChildren(const QString &id)
{
    Node *node = nodeForID(id);
    if (!node || node == m_root.get() || !node->loaded)
        return;
    if (!node->children.empty()) {
        beginRemoveRows(indexForNode(node), 0, int(node->children.size()) - 1);
        forgetSubtree(node);
        node->children.clear();
        node->loaded = false;
        endRemoveRows();
    }
    node->loaded = false;
}

bool KSOutlineItemModel::insertChild(const QString &parentID, qsizetype position, const QString &childID)
{
    Node *parent = nodeForID(parentID);
    if (!parent || childID.isEmpty() || m_nodes.contains(childID))
        return false;
    if (!parent->loaded) {
        // The table has never seen its children: only whether it has any may have changed.
        parent->expandable = m_source->outlineModelIsItemExpandable(parentID);
        parent->height = -1;
        const QModelIndex index = indexForNode(parent);
        emit dataChanged(index, index);
        return false;
    }
    const int row = int(qBound<qsizetype>(0, position, qsizetype(parent->children.size())));
    beginInsertRows(indexForNode(parent), row, row);
    parent->children.insert(parent->children.begin() + row, makeNode(childID, parent, row));
    renumberChildren(parent, size_t(row) + 1);
    endInsertRows();
    return true;
}

void KSOutlineItemModel::removeChildren(const QString &parentID, QList<qsizetype> positions)
{
    Node *parent = nodeForID(parentID);
    if (!parent)
        return;
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    const qsizetype count = qsizetype(parent->children.size());
    positions.removeIf([count](qsizetype position) { return position < 0 || position >= count; });
    // From the last run to the first, so that the earlier positions stay valid.
    qsizetype end = positions.size();
    while (end > 0) {
        qsizetype start = end - 1;
        while (start > 0 && positions[start - 1] == positions[start] - 1)
            --start;
        const int first = int(positions[start]);
        const int last = int(positions[end - 1]);
        beginRemoveRows(indexForNode(parent), first, last);
        for (int row = first; row <= last; ++row) {
            m_nodes.remove(parent->children[size_t(row)]->id);
            forgetSubtree(parent->children[size_t(row)].get());
        }
        parent->children.erase(parent->children.begin() + first, parent->children.begin() + last + 1);
        renumberChildren(parent, size_t(first));
        endRemoveRows();
        end = start;
    }
}

void KSOutlineItemModel::refreshIDs(const QStringList &ids)
{
    // Runs of neighbouring rows under one parent, each one signal.
    std::map<Node *, QList<int>> rowsByParent;
    QSet<const Node *> seen;
    for (const QString &id : ids) {
        Node *node = m_nodes.value(id);
        if (!node || seen.contains(node))
            continue;
        seen.insert(node);
        node->height = -1;
        node->expandable = m_source->outlineModelIsItemExpandable(id);
        rowsByParent[node->parent].append(node->row);
    }
    for (auto &[parent, rows] : rowsByParent) {
        std::sort(rows.begin(), rows.end());
        const QModelIndex parentIndex = indexForNode(parent);
        qsizetype start = 0;
        while (start < rows.size()) {
            qsizetype end = start + 1;
            while (end < rows.size() && rows[end] == rows[end - 1] + 1)
                ++end;
            emit dataChanged(index(rows[start], 0, parentIndex), index(rows[end - 1], 0, parentIndex));
            start = end;
        }
    }
}

void KSOutlineItemModel::renameID(const QString &oldID, const QString &newID)
{
    Node *node = m_nodes.value(oldID);
    if (!node || newID.isEmpty() || m_nodes.contains(newID))
        return;
    m_nodes.remove(oldID);
    node->id = newID;
    m_nodes.insert(newID, node);
    refreshIDs({newID});
}

void KSOutlineItemModel::invalidateHeights()
{
    for (Node *node : std::as_const(m_nodes))
        node->height = -1;
}

int KSOutlineItemModel::heightForIndex(const QModelIndex &index) const
{
    Node *node = index.isValid() ? nodeForIndex(index) : nullptr;
    if (!node)
        return 0;
    if (node->height < 0)
        node->height = m_source->outlineModelHeightOfItem(node->id);
    return node->height;
}

QModelIndex KSOutlineItemModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node *node = nodeForIndex(parent);
    if (column != 0 || row < 0 || !node || size_t(row) >= node->children.size())
        return {};
    return createIndex(row, 0, node->children[size_t(row)].get());
}

QModelIndex KSOutlineItemModel::parent(const QModelIndex &child) const
{
    const Node *node = child.isValid() ? nodeForIndex(child) : nullptr;
    return node ? indexForNode(node->parent) : QModelIndex();
}

int KSOutlineItemModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    const Node *node = nodeForIndex(parent);
    return node ? int(node->children.size()) : 0;
}

int KSOutlineItemModel::columnCount(const QModelIndex &parent) const
{
    return parent.column() > 0 ? 0 : 1;
}

bool KSOutlineItemModel::hasChildren(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return false;
    const Node *node = nodeForIndex(parent);
    if (!node)
        return false;
    return !node->children.empty() || (!node->loaded && node->expandable);
}

QVariant KSOutlineItemModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != ItemIDRole)
        return {};
    return nodeForIndex(index)->id;
}

Qt::ItemFlags KSOutlineItemModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    // Spares the table its lookups of expanded rows for every row that is no group.
    const Node *node = nodeForIndex(index);
    if (!node->expandable && node->children.empty())
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}
