/*
 * Ties a tree item to its file in the documents folder. The path is made from the folder and the
 * ID on first demand and kept until the ID changes, which also moves the item's sync mark in the
 * shared registry to the new ID. A modification outside loading sets that mark. The lookups walk
 * the tree depth first, skipping children of other types, and compare paths. The source of the
 * documents folder is shared by the whole process and guarded by a mutex.
 */
#include "KSDocumentInfo.h"

#include "KSFileManager.h"
#include "KSSyncedItemsRegistry.h"

#include "foundation/KSFunctions.h"

#include <QFileInfo>
#include <QMutex>

using namespace Qt::StringLiterals;

namespace {

QMutex documentsFolderMutex;
KSDocumentInfo::DocumentsFolderSource documentsFolderSource;

} // namespace

const KSTreeItemClassInfo &KSDocumentInfo::staticClassInfo()
{
    static const auto info =
        KSTreeItemClassInfo::forClass<KSDocumentInfo, KSTreeItemWithTitle_EventsNotifier>(u"KSDocumentInfo"_s);
    return info;
}

QString KSDocumentInfo::evernoteSyncTag()
{
    return u"SYNC_WITH_EVERNOTE"_s;
}

void KSDocumentInfo::setDocumentsFolderSource(DocumentsFolderSource source)
{
    QMutexLocker locker(&documentsFolderMutex);
    documentsFolderSource = std::move(source);
}

QString KSDocumentInfo::documentsFolder()
{
    DocumentsFolderSource source;
    {
        // Copied under the lock but called after its release, so a slow source blocks no other
        // thread and one that calls setDocumentsFolderSource() does not deadlock.
        QMutexLocker locker(&documentsFolderMutex);
        source = documentsFolderSource;
    }
    return source ? source() : KSFileManager::documentsFolder();
}

bool KSDocumentInfo::isUsableAsFileName(const QString &id)
{
    // The ID becomes the last part of a path: "a/b" would point into a subfolder and ".." to the
    // parent folder. Dots matter only as the whole name, so "a..b" passes.
    return !id.isEmpty() && id != u"."_s && id != u".."_s && !id.contains(u'/') && !id.contains(QChar(0));
}

// ---- file facts ---------------------------------------------------------------------------------

QString KSDocumentInfo::path()
{
    // Asking for the path can change the item, since buildPath() renews an unusable ID. An empty
    // result is not kept as an answer: the next call tries again.
    if (m_path.isEmpty())
        setPath(buildPath());
    return m_path;
}

void KSDocumentInfo::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    // An emptied path leaves the last extension in place for extension() to fall back on. Only the
    // part after the last dot counts: "a.tar.gz" gives "gz".
    if (!path.isEmpty())
        m_extension = QFileInfo(path).suffix();
}

QString KSDocumentInfo::extension() const
{
    // A known path wins over the stored value: with the path "/docs/a.xml", setExtension("txt")
    // does not change what this returns.
    return m_path.isEmpty() ? m_extension : QFileInfo(m_path).suffix();
}

void KSDocumentInfo::setExtension(const QString &extension)
{
    if (extension != m_extension)
        m_extension = extension;
}

bool KSDocumentInfo::needToSyncWithEvernote() const
{
    KSSyncedItemsRegistry *registry = KSSyncedItemsRegistry::shared();
    return registry && registry->hasItemForService(ID(), evernoteSyncTag());
}

void KSDocumentInfo::setNeedToSyncWithEvernote(bool need)
{
    KSSyncedItemsRegistry *registry = KSSyncedItemsRegistry::shared();
    // The registry is keyed by ID, so without a registry or an ID the request is dropped silently.
    if (!registry || ID().isEmpty())
        return;
    if (need)
        registry->addItemForService(ID(), evernoteSyncTag());
    else
        registry->deleteItemForService(ID(), evernoteSyncTag());
}

QString KSDocumentInfo::buildPath()
{
    const QString folder = documentsFolder();
    if (folder.isEmpty())
        return {};
    // A group has no file of its own and stands for the folder itself, so groups share one built
    // path.
    if (isGroup())
        return folder;
    // An ID that came from elsewhere must never steer the path out of the documents folder: such
    // a document is treated like one without an ID and named afresh.
    if (!isUsableAsFileName(ID()))
        fixIDsDeepWithProps(false, false);
    // Tested again because the fresh ID must pass the same rule; failing that, the document gets
    // no path at all.
    if (!isUsableAsFileName(ID()))
        return {};
    return folder + u'/' + ID();
}

void KSDocumentInfo::rebuildPathDeep(bool deep)
{
    // This also overwrites a path given through setPath(). Where none can be built the old one is
    // cleared, and path() tries again later.
    setPath(buildPath());
    if (!deep)
        return;
    for (const KSTreeItemPtr &child : childItems()) {
        if (auto node = std::dynamic_pointer_cast<KSDocumentInfo>(child))
            node->rebuildPathDeep(true);
    }
}

// ---- overrides ----------------------------------------------------------------------------------

void KSDocumentInfo::setID(const QString &newID)
{
    // Must run before the base call, while ID() still gives the old value: going from "A" to "B",
    // the mark is deleted under "A" and added under "B". An empty or unchanged ID moves nothing.
    if (!newID.isEmpty() && newID != ID()) {
        KSSyncedItemsRegistry *registry = KSSyncedItemsRegistry::shared();
        if (registry && registry->hasItemForService(ID(), evernoteSyncTag())) {
            registry->deleteItemForService(ID(), evernoteSyncTag());
            registry->addItemForService(newID, evernoteSyncTag());
        }
        // A document's path ends in its ID and would now name the old file, so the next path()
        // builds it again. A group's path does not contain the ID and stays.
        if (!isGroup())
            m_path.clear();
    }
    KSTreeItemWithTitle_EventsNotifier::setID(newID);
}

void KSDocumentInfo::setModified(bool modified)
{
    KSTreeItemWithTitle_EventsNotifier::setModified(modified);
    // Without the loading test, merely reading a document could mark it for syncing. Setting
    // modified to false does not remove the mark.
    if (modified && !isLoading() && !needToSyncWithEvernote())
        setNeedToSyncWithEvernote(true);
}

void KSDocumentInfo::copyFrom(const KSTreeItem &source, bool deep)
{
    // A source of another type changes nothing, not even the fields the base class could copy.
    const auto *node = dynamic_cast<const KSDocumentInfo *>(&source);
    if (!node)
        return;
    // The base copy first: taking the source's ID would otherwise drop the path just copied.
    KSTreeItemWithTitle_EventsNotifier::copyFrom(source, deep);
    beginLoading();
    m_path = node->m_path;
    m_extension = node->m_extension;
    m_size = node->m_size;
    m_modificationDate = node->m_modificationDate;
    m_versionNumber = node->m_versionNumber;
    m_isDownloading = node->m_isDownloading;
    endLoading();
}

bool KSDocumentInfo::addChildAtIndex(const KSTreeItemPtr &child, qsizetype index)
{
    if (!child)
        return false;
    beginMultipleChanges();
    const bool added = KSTreeItemWithTitle_EventsNotifier::addChildAtIndex(child, index);
    // Reached for a refused child too, which keeps the begin and end calls paired.
    endMultipleChanges();
    return added;
}

QString KSDocumentInfo::relativePath() const
{
    const QString path = KSTreeItemWithTitle_EventsNotifier::relativePath();
    if (path.isEmpty())
        return {};
    const QString ext = extension();
    // For a document at "Notes/a" with the extension "xml" this gives "Notes/a.xml";
    // docInfoByRelPath() therefore needs the extension in its argument.
    return !isGroup() && !ext.isEmpty() ? path + u'.' + ext : path;
}

// ---- content ------------------------------------------------------------------------------------

void KSDocumentInfo::unloadContentDeep(bool deep)
{
    // This level holds nothing to drop; the call only travels down the tree, and without deep it
    // does nothing.
    if (!deep)
        return;
    for (const KSTreeItemPtr &child : childItems()) {
        if (auto node = std::dynamic_pointer_cast<KSDocumentInfo>(child))
            node->unloadContentDeep(true);
    }
}

// ---- lookups ------------------------------------------------------------------------------------

QList<KSDocumentInfoPtr> KSDocumentInfo::allDocuments()
{
    QList<KSDocumentInfoPtr> documents;
    // The node comes before its descendants. shared_from_this() requires that a shared_ptr already
    // owns the node.
    if (!isGroup())
        documents << std::static_pointer_cast<KSDocumentInfo>(shared_from_this());
    for (const KSTreeItemPtr &child : childItems()) {
        if (auto node = std::dynamic_pointer_cast<KSDocumentInfo>(child))
            documents << node->allDocuments();
    }
    return documents;
}

QSet<QString> KSDocumentInfo::allDocumentsIDs()
{
    QSet<QString> ids;
    for (const KSDocumentInfoPtr &document : allDocuments()) {
        // Documents without an ID are left out and equal IDs merge, so the set can be smaller than
        // the list.
        if (!document->ID().isEmpty())
            ids.insert(document->ID());
    }
    return ids;
}

KSDocumentInfoPtr KSDocumentInfo::docInfoByPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    // Calls path(), so a search may build paths and renew unusable IDs on its way. A group matches
    // the folder's path, ahead of its children.
    if (this->path() == path)
        return std::static_pointer_cast<KSDocumentInfo>(shared_from_this());
    // The search stops at a document, while docInfoByRelPath() goes on into a document's children.
    if (!isGroup())
        return {};
    for (const KSTreeItemPtr &child : childItems()) {
        if (auto node = std::dynamic_pointer_cast<KSDocumentInfo>(child)) {
            if (KSDocumentInfoPtr found = node->docInfoByPath(path))
                return found;
        }
    }
    return {};
}

KSDocumentInfoPtr KSDocumentInfo::docInfoByRelPath(const QString &relativePath)
{
    if (relativePath.isEmpty())
        return {};
    // Both sides get the same leading form, so "Notes/a.xml" and "/Notes/a.xml" find the same
    // node.
    if (pathWithLeadingSlash(this->relativePath()) == pathWithLeadingSlash(relativePath))
        return std::static_pointer_cast<KSDocumentInfo>(shared_from_this());
    for (const KSTreeItemPtr &child : childItems()) {
        if (auto node = std::dynamic_pointer_cast<KSDocumentInfo>(child)) {
            if (KSDocumentInfoPtr found = node->docInfoByRelPath(relativePath))
                return found;
        }
    }
    return {};
}

bool KSDocumentInfo::refersToSameVersion(KSDocumentInfo &other)
{
    if (isGroup() != other.isGroup())
        return false;
    const QString mine = path();
    const QString theirs = other.path();
    // Two empty paths are equal but name no file, so they do not count as a match.
    if (mine.isEmpty() || theirs.isEmpty() || mine != theirs)
        return false;
    if (m_isDownloading != other.m_isDownloading)
        return false;
    // Without a valid date on both sides the versions cannot be compared, and the answer is false.
    return m_modificationDate.isValid() && other.m_modificationDate.isValid()
        && datesAreEqual(m_modificationDate, other.m_modificationDate);
}
