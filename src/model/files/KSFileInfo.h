// One node of a scanned file tree: a file or folder with its size, modification date and, for a
// folder, the entries found under it. Made by KSFileManager's scan; compared by the sync services.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

class KSFileInfo;
using KSFileInfoPtr = std::shared_ptr<KSFileInfo>;

class KSFileInfo : public std::enable_shared_from_this<KSFileInfo>
{
public:
    static KSFileInfoPtr fileInfo() { return std::make_shared<KSFileInfo>(); }

    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    quint64 size() const { return m_size; }
    void setSize(quint64 size) { m_size = size; }
    // Invalid when the file system gave no date.
    QDateTime modificationDate() const { return m_modificationDate; }
    void setModificationDate(const QDateTime &date) { m_modificationDate = date; }

    // Set by the scan for folders; a node with children counts as a folder too.
    bool isFolder() const { return m_isFolder || !m_childItems.isEmpty(); }
    void setIsFolder(bool isFolder) { m_isFolder = isFolder; }

    QList<KSFileInfoPtr> childItems() const { return m_childItems; }
    void setChildItems(const QList<KSFileInfoPtr> &childItems);
    // Appends the node unless it is null or already a child.
    void addChild(const KSFileInfoPtr &child);
    void removeChildren(const QList<KSFileInfoPtr> &children);
    // Removes the node from the children or from the first subtree that holds it (depth first).
    bool removeFileInfo(const KSFileInfoPtr &node);

    // This node or the first node of its subtree (depth first) whose path is exactly the given
    // one; null for an empty path. The node must be owned by a KSFileInfoPtr.
    KSFileInfoPtr fileInfoByPath(const QString &path);
    // Every file (not folder) node of the subtree, this one included, depth first.
    QList<KSFileInfoPtr> allFiles();

    // Same kind, path, size, date and pairwise equal children in the same order.
    bool isEqualToFileInfo(const KSFileInfo *other) const;

private:
    QString m_path;
    bool m_isFolder = false;
    quint64 m_size = 0;
    QDateTime m_modificationDate;
    QList<KSFileInfoPtr> m_childItems;  // Owned (shared with callers that asked for them).
};
