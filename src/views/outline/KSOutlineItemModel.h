// The outline table's Qt model: a shadow tree of the visible rows' item IDs, with the node of an
// index as its internal pointer and a hash from ID to node.
//
// It keeps what the table was told rather than asking its source live: the outline hears of a
// removal before the source changes and of an insertion after, and Qt's begin/end signals must
// match the rows the table has seen. So only the outline changes it, and only in these ways:
// - reload(): one reset, rebuilt from the source, loading the children of the rows the table
//   will show open;
// - loadChildren()/unloadChildren(): the children of one row, as one insertion or removal, when
//   the table opens or closes it; a row whose children are not loaded has no rows below it;
// - insertChild()/removeChildren(): one insertion or removal under one parent;
// - renameID(): the item of a row took a new ID;
// - refreshIDs(): dataChanged for rows whose text or height may have changed, one signal per run
//   of neighbouring siblings.
// Row heights are asked of the source once per row and kept until the row is refreshed.
#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QStringList>

#include <memory>
#include <vector>

class KSOutlineItemModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    // The outline, answering from its data source.
    class Source
    {
    public:
        virtual ~Source() = default;
        virtual qsizetype outlineModelNumberOfChildren(const QString &parentID) = 0;
        virtual QString outlineModelChildID(qsizetype position, const QString &parentID) = 0;
        virtual bool outlineModelIsItemExpandable(const QString &id) = 0;
        // Whether a reload loads the row's children: the table will show the row open.
        virtual bool outlineModelShouldLoadChildren(const QString &id) = 0;
        virtual int outlineModelHeightOfItem(const QString &id) = 0;
    };

    // The role under which an index gives its item ID.
    static constexpr int ItemIDRole = Qt::UserRole + 1;

    // `source` is not owned and outlives the model.
    explicit KSOutlineItemModel(Source *source, QObject *parent = nullptr);
    ~KSOutlineItemModel() override;

    // Invalid for an ID without a row (and for the root, the null ID).
    QModelIndex indexForID(const QString &id) const;
    static QString idForIndex(const QModelIndex &index);
    bool containsID(const QString &id) const { return m_nodes.contains(id); }
    bool childrenLoaded(const QString &id) const;
    // The number of rows loaded under a row (the root for a null ID).
    int loadedChildCount(const QString &id) const;

    void reload();
    void loadChildren(const QString &id);
    void unloadChildren(const QString &id);
    // Answers false, and only refreshes the parent's row, when the parent's children are not
    // loaded; a position past the loaded children is clamped.
    bool insertChild(const QString &parentID, qsizetype position, const QString &childID);
    // Positions under one parent, in any order; those that are not loaded are skipped.
    void removeChildren(const QString &parentID, QList<qsizetype> positions);
    // IDs without a row are skipped; repeats count once.
    void refreshIDs(const QStringList &ids);
    // The row of oldID goes on under newID (refreshed); nothing when newID has a row already.
    void renameID(const QString &oldID, const QString &newID);
    // Forgets every cached height, for a change that touches all rows (a new width).
    void invalidateHeights();
    int heightForIndex(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Node;

    Node *nodeForIndex(const QModelIndex &index) const;
    Node *nodeForID(const QString &id) const;
    QModelIndex indexForNode(const Node *node) const;
    std::unique_ptr<Node> makeNode(const QString &id, Node *parent, int row);
    // Adds the node's children from the source, and theirs where the source says so.
    void fillChildren(Node *node, bool deep);
    void forgetSubtree(const Node *node);
    static void renumberChildren(Node *node, size_t from);

    Source *m_source;            // Not owned.
    std::unique_ptr<Node> m_root;  // Owned, with every node below it.
    QHash<QString, Node *> m_nodes;  // Not owned: the nodes of m_root's tree by ID.
};
