/*
 * Builds, searches and compares a file tree whose nodes share ownership of their children.
 * Children enter through addChild, which refuses null and repeats, so the recursive methods can
 * dereference each child without a check. The searches go depth first and hand out the nodes
 * themselves, not copies.
 */
#include "KSFileInfo.h"

#include "foundation/core/KSFunctions.h"

void KSFileInfo::setChildItems(const QList<KSFileInfoPtr> &childItems)
{
    m_childItems.clear();
    for (const KSFileInfoPtr &child : childItems)
        addChild(child);
}

void KSFileInfo::addChild(const KSFileInfoPtr &child)
{
    if (child && !m_childItems.contains(child))
        m_childItems.append(child);
}

void KSFileInfo::removeChildren(const QList<KSFileInfoPtr> &children)
{
    for (const KSFileInfoPtr &child : children)
        m_childItems.removeAll(child);
}

bool KSFileInfo::removeFileInfo(const KSFileInfoPtr &node)
{
    if (!node)
        return false;
    // Direct children are tried before any subtree. The search ends at the first holder, so a node
    // that also hangs under another parent stays there.
    if (m_childItems.removeAll(node) > 0)
        return true;
    for (const KSFileInfoPtr &child : std::as_const(m_childItems)) {
        if (child->removeFileInfo(node))
            return true;
    }
    return false;
}

KSFileInfoPtr KSFileInfo::fileInfoByPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    if (m_path == path)
        return shared_from_this();
    for (const KSFileInfoPtr &child : std::as_const(m_childItems)) {
        if (KSFileInfoPtr found = child->fileInfoByPath(path))
            return found;
    }
    return {};
}

QList<KSFileInfoPtr> KSFileInfo::allFiles()
{
    // An empty folder contributes nothing. A node with children counts as a folder even when it
    // was not marked as one, so it is not listed itself.
    if (!isFolder())
        return {shared_from_this()};
    QList<KSFileInfoPtr> files;
    for (const KSFileInfoPtr &child : std::as_const(m_childItems))
        files += child->allFiles();
    return files;
}

bool KSFileInfo::isEqualToFileInfo(const KSFileInfo *other) const
{
    if (!other)
        return false;
    // QString equality already counts a null path and an empty one alike.
    if (isFolder() != other->isFolder() || m_path != other->m_path || m_size != other->m_size
        || !datesAreEqual(m_modificationDate, other->m_modificationDate)
        || m_childItems.size() != other->m_childItems.size())
        return false;
    // The counts were found equal above, so index i is valid in both lists.
    for (qsizetype i = 0; i < m_childItems.size(); ++i) {
        if (!m_childItems.at(i)->isEqualToFileInfo(other->m_childItems.at(i).get()))
            return false;
    }
    return true;
}
