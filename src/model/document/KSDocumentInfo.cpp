/*
 * Gives a node of the documents tree its file facts, its part of the file's XML and, on demand,
 * its content. A scan makes nodes without rows through configureWithFileInfo(); later the file is
 * read into a copy by readContentInto(), and takeContentFrom() hands the rows to the node, whether
 * loadContent() or a background reading asked for them. The path is built from the documents
 * folder and the ID when first needed and then kept, so a document's new ID clears it. Sync marks
 * are kept in a registry by ID, so they move along with it. The source of the documents folder is
 * shared by all nodes, under a mutex.
 */
#include "KSDocumentInfo.h"

#include "model/xml/EZElement.h"
#include "model/xml/EZXMLWriter.h"
#include "model/archive/KSArch.h"
#include "KSDocumentFactory.h"
#include "model/files/KSFileLocker.h"
#include "model/files/KSFileManager.h"
#include "model/archive/KSSyncedItemsRegistry.h"
#include "model/xml/KSTreeItemXML.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSLog.h"

#include <QFileInfo>
#include <QMutex>

using namespace Qt::StringLiterals;

namespace {

// Held only while the source below is copied or replaced, not while it runs.
QMutex documentsFolderMutex;
KSDocumentInfo::DocumentsFolderSource documentsFolderSource;

} // namespace

const KSTreeItemClassInfo &KSDocumentInfo::staticClassInfo()
{
    // Initialised before rulesSet, and once only: the rules keep a pointer to this object, which
    // as a function static stays at the same address.
    static const auto info =
        KSTreeItemClassInfo::forClass<KSDocumentInfo, KSTreeItemWithTitle_EventsNotifier>(u"KSDocumentInfo"_s);
    // Every node and its subclasses write the node part around their item XML. Set here, because
    // the XML code asks an item for its class before it looks for the rules.
    static const bool rulesSet = [] {
        KSTreeItemXML::setRulesForClass(info, {nullptr, &KSDocumentInfo::loadNodePart, &info,
                                               &KSDocumentInfo::writeNodePart});
        return true;
    }();
    Q_UNUSED(rulesSet);
    return info;
}

// ---- node part of the file ----------------------------------------------------------------------

namespace {

// Reading goes by these names, so a new spelling would leave that part of existing files unread.
const QString versionNumberElement = u"VersionNumber"_s;
const QString extElement = u"Ext"_s;
const QString propertiesElement = u"Properties"_s;

} // namespace

void KSDocumentInfo::writeNodePart(const KSTreeItem &item, EZXMLSink &sink, bool recursive)
{
    const auto &node = static_cast<const KSDocumentInfo &>(item);
    sink.writeTextElement(versionNumberElement, QString::number(node.m_versionNumber));
    // A constant, not the node's own state; loadNodePart() passes over it.
    sink.writeTextElement(u"Modified"_s, u"1"_s);
    sink.writeTextElement(extElement, node.extension());
    sink.startElement(propertiesElement);
    // The item goes inside Properties, the element without which readFromFile() refuses a file.
    KSTreeItemXML::writeItem(item, sink, recursive);
    sink.endElement();
}

// What loadNodePart() reads, name for name.
bool KSDocumentInfo::readsRootChildNamed(const QString &name)
{
    // Properties matches in any case, as in loadNodePart() and readFromFile(); the other two names
    // must match exactly.
    return name == versionNumberElement || name == extElement
        || name.compare(propertiesElement, Qt::CaseInsensitive) == 0;
}

void KSDocumentInfo::loadNodePart(KSTreeItem &item, const EZElement &element)
{
    auto &node = static_cast<KSDocumentInfo &>(item);
    // Only the item part loads (the others are plain fields), and it loads on its own: its rows
    // come read already, loading once as loadItem() has it, and a second level of loading around
    // it would walk all of them up to it and down again.
    for (const EZElement *child : element.childElements()) {
        const QString value = child->value();
        if (child->name() == versionNumberElement) {
            bool ok = false;
            // Text that is not a number leaves the version the node already has.
            const qint64 version = value.toLongLong(&ok);
            if (ok)
                node.m_versionNumber = version;
        } else if (child->name() == extElement) {
            // The file's extension only fills a gap: one known from the path, or set before, wins.
            if (!value.isEmpty() && node.extension().isEmpty())
                node.setExtension(value);
        } else if (child->name().compare(propertiesElement, Qt::CaseInsensitive) == 0) {
            KSTreeItemXML::loadItem(item, *child);
        }
    }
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
        // Only the copying is locked. The source is called after the lock is gone, so one that
        // comes back into these functions does not deadlock on the mutex, which is not recursive.
        QMutexLocker locker(&documentsFolderMutex);
        source = documentsFolderSource;
    }
    return source ? source() : KSFileManager::documentsFolder();
}

namespace {

QString lastPathComponent(const QString &path)
{
    // Without a slash lastIndexOf() gives -1, so mid(0) returns the whole text; a path that ends
    // in a slash gives an empty name.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The name's extension: what follows its last dot, unless that dot begins the name.
qsizetype extensionDot(const QString &name)
{
    // "notes.tar.gz" gives 9, hence the extension "gz"; ".hidden" gives 0, which counts as no
    // extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? dot : -1;
}

QString withoutPathExtension(const QString &name)
{
    const qsizetype dot = extensionDot(name);
    // A name ending in a dot, such as "plan.", loses the dot here, while its extension is empty.
    return dot < 0 ? name : name.left(dot);
}

QString pathExtension(const QString &path)
{
    // The name is cut out first, so that a dot in a folder's name is not taken for the
    // extension's: "/a.b/plan" has none.
    const QString name = lastPathComponent(path);
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? QString() : name.mid(dot + 1);
}

} // namespace

bool KSDocumentInfo::isUsableAsFileName(const QString &id)
{
    // Each refused form would name something other than a file in the folder: a slash leads into
    // another folder, "." and ".." are the folder and its parent, and a null character ends the
    // name early wherever it is handled as a C string.
    return !id.isEmpty() && id != u"."_s && id != u".."_s && !id.contains(u'/') && !id.contains(QChar(0));
}

// ---- file facts ---------------------------------------------------------------------------------

QString KSDocumentInfo::path()
{
    // Asking for the path can change the node, since buildPath() gives a new ID to a document
    // whose own is unusable. An empty result is not remembered: the next call builds again.
    if (m_path.isEmpty())
        setPath(buildPath());
    return m_path;
}

void KSDocumentInfo::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    // Clearing the path keeps the last extension, which extension() falls back on while there is
    // no path.
    if (!path.isEmpty())
        m_extension = pathExtension(path);
}

QString KSDocumentInfo::extension() const
{
    // A path alone decides as long as there is one; what setExtension() stored shows only without
    // it.
    return m_path.isEmpty() ? m_extension : pathExtension(m_path);
}

void KSDocumentInfo::setExtension(const QString &extension)
{
    if (extension != m_extension)
        m_extension = extension;
}

bool KSDocumentInfo::needToSyncWithEvernote() const
{
    KSSyncedItemsRegistry *registry = KSSyncedItemsRegistry::shared();
    // Without a registry no node counts as marked.
    return registry && registry->hasItemForService(ID(), evernoteSyncTag());
}

void KSDocumentInfo::setNeedsEvernoteSync(bool need)
{
    KSSyncedItemsRegistry *registry = KSSyncedItemsRegistry::shared();
    // Marks are stored by ID, so a node that has none cannot carry one.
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
    // Every group stands for the documents folder itself, whatever its ID or its place in the
    // tree.
    if (isGroup())
        return folder;
    // An ID that came from elsewhere must never steer the path out of the documents folder: such
    // a document is treated like one without an ID and named afresh.
    if (!isUsableAsFileName(ID())) {
        // Kept for the log message, because the next call replaces the ID.
        const QString unusable = ID();
        fixIDsDeepWithProps(false, false);
        // A document that merely had no ID yet gets one without a warning.
        if (!unusable.isEmpty())
            KSLog::log(u"WARNING::Document \"%1\" got the new ID %2: its ID \"%3\" cannot be a file name"_s.arg(
                unusable, ID(), unusable));
    }
    // The new ID has to pass the same test; if it does not, the caller gets an empty path rather
    // than one outside the folder.
    if (!isUsableAsFileName(ID()))
        return {};
    return folder + u'/' + ID();
}

void KSDocumentInfo::rebuildPathDeep(bool deep)
{
    // Replaces a path that is already there, which path() would not do; needed when the documents
    // folder changes, as the kept paths still point to the old one.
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
    if (!newID.isEmpty() && newID != ID()) {
        KSSyncedItemsRegistry *registry = KSSyncedItemsRegistry::shared();
        // The mark moves while ID() still gives the old value; once the base class has the new ID,
        // the old entry could no longer be found through it.
        if (registry && registry->hasItemForService(ID(), evernoteSyncTag())) {
            registry->deleteItemForService(ID(), evernoteSyncTag());
            registry->addItemForService(newID, evernoteSyncTag());
        }
        // A document's path ends in its ID, so it is dropped here and path() builds the new one
        // when asked. A group's path does not depend on the ID and stays.
        if (!isGroup())
            m_path.clear();
    }
    KSTreeItemWithTitle_EventsNotifier::setID(newID);
}

void KSDocumentInfo::setModified(bool modified)
{
    KSTreeItemWithTitle_EventsNotifier::setModified(modified);
    // Values set while loading are not edits and must not mark the document for syncing, which is
    // why the loading code here works between beginLoading() and endLoading(). Setting modified to
    // false leaves an existing mark alone.
    if (modified && !isLoading() && !needToSyncWithEvernote())
        setNeedsEvernoteSync(true);
}

void KSDocumentInfo::copyFrom(const KSTreeItem &source, bool deep)
{
    const auto *node = dynamic_cast<const KSDocumentInfo *>(&source);
    // A source of another class is refused whole, before even the base part is copied.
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
    m_fileStamp = node->m_fileStamp;
    endLoading();
}

bool KSDocumentInfo::addChildAtIndex(const KSTreeItemPtr &child, qsizetype index)
{
    if (!child)
        return false;
    beginMultipleChanges();
    // Held in a variable so that the changes are closed whether or not the child was added.
    const bool added = KSTreeItemWithTitle_EventsNotifier::addChildAtIndex(child, index);
    endMultipleChanges();
    return added;
}

QString KSDocumentInfo::relativePath() const
{
    const QString path = KSTreeItemWithTitle_EventsNotifier::relativePath();
    if (path.isEmpty())
        return {};
    const QString ext = extension();
    // A base path "Work/Plan" with the extension "txt" becomes "Work/Plan.txt"; a group keeps the
    // base path as it is.
    return !isGroup() && !ext.isEmpty() ? path + u'.' + ext : path;
}

// ---- other forms -------------------------------------------------------------------------------

namespace {

const QString pathKey = u"path"_s;
const QString modificationDateKey = u"modificationDate"_s;
const QString sizeKey = u"size"_s;
const QString versionNumberKey = u"versionNumber"_s;

} // namespace

bool KSDocumentInfo::mergeWithTo(const KSTreeItem *version, KSTreeItem *target, int option) const
{
    // This node is the common base, the version is one changed side, and the target is the other
    // side, which also receives the result. All three must be nodes.
    const auto *other = dynamic_cast<const KSDocumentInfo *>(version);
    auto *local = dynamic_cast<KSDocumentInfo *>(target);
    if (!other || !local)
        return false;
    // The stored paths: building one here could give the base or the version a new ID.
    QString mergedPath = local->m_path;
    // Paths that cannot be reconciled end the merge before the target has been touched.
    if (!KSTreeItemMerge::mergeComparableField(m_path, other->m_path, &mergedPath))
        return false;
    local->setPath(mergedPath);
    // Size and date are facts of the file, not of the document: they differ on all three sides
    // whenever both sides changed the document, which is just when its rows must be merged. The
    // version's are the file's as read.
    qint64 mergedSize = qint64(local->m_size);
    if (!KSTreeItemMerge::mergeLongField(qint64(m_size), qint64(other->m_size), &mergedSize))
        mergedSize = qint64(other->m_size);
    local->m_size = quint64(mergedSize);
    if (!KSTreeItemMerge::mergeDateField(m_modificationDate, other->m_modificationDate, &local->m_modificationDate))
        local->m_modificationDate = other->m_modificationDate;
    // The highest of the three, so that the number never falls: base 3, version 5 and target 4
    // give 5.
    local->m_versionNumber = std::max({m_versionNumber, other->m_versionNumber, local->m_versionNumber});
    // Comes last, so when this part returns false the file facts above are already in the target.
    return KSTreeItemMerge::mergeWithTo(*this, version, target, option);
}

void KSDocumentInfo::addDictionaryEntries(QVariantMap &dictionary) const
{
    // Only a path the node already has is written; none is built for the purpose, as that could
    // give it a new ID.
    if (!m_path.isEmpty())
        dictionary.insert(pathKey, m_path);
    if (m_modificationDate.isValid())
        dictionary.insert(modificationDateKey, m_modificationDate);
    // Signed, to match configureFromEntries(), which reads it back with toLongLong().
    dictionary.insert(sizeKey, qint64(m_size));
    dictionary.insert(versionNumberKey, m_versionNumber);
}

void KSDocumentInfo::configureFromEntries(const QVariantMap &dictionary)
{
    const QVariant storedPath = dictionary.value(pathKey);
    if (storedPath.typeId() == QMetaType::QString) {
        // A stored path counts only when it is the very one the node builds for itself, so a
        // dictionary cannot point it at another file. The ID must be in place by now, because
        // buildPath() works from it.
        if (storedPath.toString() == buildPath())
            setPath(storedPath.toString());
        else
            KSLog::log(u"WARNING::Ignored a path that is not the node's own in the documents folder"_s);
    }
    const QVariant date = dictionary.value(modificationDateKey);
    if (date.typeId() == QMetaType::QDateTime)
        m_modificationDate = date.toDateTime();
    bool ok = false;
    const qint64 size = dictionary.value(sizeKey).toLongLong(&ok);
    // A negative size would turn into a huge number in the unsigned field. A missing entry leaves
    // ok false and the size unchanged.
    if (ok && size >= 0)
        m_size = quint64(size);
    const qint64 version = dictionary.value(versionNumberKey).toLongLong(&ok);
    if (ok)
        m_versionNumber = version;
}

// ---- content ------------------------------------------------------------------------------------

void KSDocumentInfo::setContentCopyOf(const KSDocumentInfo &other)
{
    const QString contextKey = u"context"_s;
    const KSTreeItemPtr content = other.valueForKey(contextKey).value<KSTreeItemPtr>();
    // Putting the content in while loading keeps setModified() from marking the document for
    // syncing.
    beginLoading();
    // A deep copy, so that the two documents do not share rows; when the other has no content, an
    // empty pointer is set.
    setValueForKey(QVariant::fromValue(content ? content->copyDeep(true) : KSTreeItemPtr()), contextKey);
    endLoading();
}

void KSDocumentInfo::unloadContentDeep(bool deep)
{
    // Nothing is released at this level: the call only travels down to child nodes, and without
    // deep it does nothing.
    if (!deep)
        return;
    for (const KSTreeItemPtr &child : childItems()) {
        if (auto node = std::dynamic_pointer_cast<KSDocumentInfo>(child))
            node->unloadContentDeep(true);
    }
}

bool KSDocumentInfo::loadContent()
{
    if (isGroup())
        return false;
    if (isContentLoaded())
        return true;
    // The file is read into a shallow copy, so a failed read leaves this node as it was.
    const auto content = std::static_pointer_cast<KSDocumentInfo>(copyDeep(false));
    const QString file = path();
    // There is no return between lock and unlock, so a failed read gives the file back too. The
    // rows are taken in after the lock is released.
    KSFileLocker::instance().lockFile(file);
    const bool read = readContentInto(*content, file, observationCounter());
    KSFileLocker::instance().unlockFile(file);
    if (!read)
        return false;
    takeContentFrom(*content);
    return true;
}

bool KSDocumentInfo::readContentInto(KSDocumentInfo &copy, const QString &filePath, int observation,
                                     const ReadControl &control)
{
    copy.setNeedsReloading(true);
    // The counter belongs to the thread, so both readings of it must happen on the same one. Their
    // difference is the number of items this file made: 1000 before and 1250 after give 250.
    const quint64 itemsBefore = KSTreeItem::itemsMadeOnThisThread();
    if (!readFromFile(copy, filePath, control)) {
        // Being told to stop is no failure of the file, so nothing is logged for it.
        if (control.shouldStop && control.shouldStop())
            return false;
        KSLog::log(u"LOAD::Unable to load doc content: %1"_s.arg(QFileInfo(filePath).fileName()));
        // A file that is gone gets the first message only; one that is there but unreadable gets
        // this warning as well.
        if (QFileInfo::exists(filePath))
            KSLog::log(u"WARNING::Document file %1 cannot be read: the document stays without content, the file as "
                       u"it is"_s.arg(filePath));
        return false;
    }
    // Done here, on the thread that reads, so that taking the content in is left as one short
    // step.
    copy.readyContentToTakeIn(observation, qsizetype(KSTreeItem::itemsMadeOnThisThread() - itemsBefore));
    return true;
}

void KSDocumentInfo::takeContentFrom(KSDocumentInfo &copy)
{
    // Taking the content in reports it as a change; the marks stay as they were.
    const bool wasModified = modified();
    const bool wasMarked = needToSyncWithEvernote();
    // Rows read from a file that has changed since are older than the file: they are taken in
    // as what the store read last (its next scan reads the file again and merges it), and a
    // version the node has from the newer file stays.
    const std::optional<KSFileStamp> read = copy.fileStamp();
    // A copy without a stamp counts as read from a changed file, as nothing shows which state of
    // the file it holds.
    const bool fileChanged = !read || KSFileStamp::ofPath(path()) != read;
    // With the node at version 7 and the copy at 5, a changed file leaves 7, while an unchanged
    // one sets 5.
    setVersionNumber(fileChanged ? std::max(versionNumber(), copy.versionNumber()) : copy.versionNumber());
    setFileStamp(read);
    adoptContentFrom(copy);
    // Must come before the sync mark is put back: setModified(true) can itself set that mark, and
    // the line after it then restores what was there.
    setModified(wasModified);
    setNeedsEvernoteSync(wasMarked);
    KSLog::log(u"LOAD::Loaded doc content: %1"_s.arg(ID()));
}

bool KSDocumentInfo::readFromFile(KSDocumentInfo &node, const QString &filePath, const ReadControl &control)
{
    KSArch::ReadControl reading{control.shouldStop, control.progress};
    const EZDocument document = KSArch::readObjectFile(filePath, &readsRootChildNamed, &node, reading);
    // A damaged file is not read at all: half a document must never replace the whole one.
    if (document.hasParseError() || !document.rootElement())
        return false;
    // A file without the item part holds no node, whatever else it holds.
    const QList<EZElement *> parts = document.rootElement()->childElements();
    // Uses the same comparison as loadNodePart(), so that a file accepted here has a part which
    // that method will load.
    const bool hasProperties = std::any_of(parts.cbegin(), parts.cend(), [](const EZElement *part) {
        return part->name().compare(propertiesElement, Qt::CaseInsensitive) == 0;
    });
    if (!hasProperties)
        return false;
    return KSTreeItemXML::loadSelf(node, document.rootElement());
}

bool KSDocumentInfo::configureWithFileInfo(const KSFileInfo &fileInfo, KSDocumentFactory *factory)
{
    // The setters below run as loading, so facts from a scan do not mark the node for syncing.
    beginLoading();
    setIsGroup(fileInfo.isFolder());
    setSize(fileInfo.size());
    setModificationDate(fileInfo.modificationDate());
    const QString fileName = lastPathComponent(fileInfo.path());
    // The ID has to be set before the path: a changed ID clears a document's path, so in the other
    // order the scanned path would be lost.
    if (!fileInfo.isFolder() && isUsableAsFileName(fileName))
        setID(fileName);
    setPath(fileInfo.path());
    // The title drops the extension while the ID keeps it: "/docs/plan.txt" gives the ID
    // "plan.txt" and the title "plan".
    setTitle(fileInfo.path().isEmpty() ? u""_s : withoutPathExtension(fileName));
    const QList<KSFileInfoPtr> entries = fileInfo.childItems();
    if (!entries.isEmpty()) {
        KSTreeItemList children;
        for (const KSFileInfoPtr &entry : entries) {
            KSDocumentInfoPtr child;
            // A factory chooses the class for each entry and comes back to this method for it;
            // without one the whole subtree is made of plain KSDocumentInfo nodes.
            if (factory) {
                child = factory->createDocWithFileInfo(entry);
            } else if (entry) {
                child = create<KSDocumentInfo>();
                child->configureWithFileInfo(*entry, nullptr);
            }
            // A factory may have no node for an entry, as the base factory does, and such an entry
            // is left out.
            if (child)
                children << child;
        }
        setChildItems(children);
    }
    endLoading();
    // A scanned node starts out unmodified, with its content still to be read from the file.
    setModified(false);
    setNeedsReloading(true);
    return true;
}

// ---- lookups ------------------------------------------------------------------------------------

QList<KSDocumentInfoPtr> KSDocumentInfo::allDocuments()
{
    QList<KSDocumentInfoPtr> documents;
    // shared_from_this() needs the node to be held by a shared pointer already. A document comes
    // before whatever is found below it.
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
        // Documents without an ID are left out and equal IDs fall together, so the set can be
        // smaller than the list.
        if (!document->ID().isEmpty())
            ids.insert(document->ID());
    }
    return ids;
}

KSDocumentInfoPtr KSDocumentInfo::docInfoByPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    // Compares through path(), so a search may build and keep the paths of the nodes it passes.
    if (this->path() == path)
        return std::static_pointer_cast<KSDocumentInfo>(shared_from_this());
    // The search goes down through groups only; a document's own children are not walked.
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
    // Both sides get the leading slash, so "Work/Plan.txt" and "/Work/Plan.txt" find the same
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

bool KSDocumentInfo::addItemAtRelativePath(const KSDocumentInfoPtr &node, const QString &relativePath)
{
    if (!node || relativePath.isEmpty())
        return false;
    // Empty parts are skipped: "/Work//Plan.txt" gives "Work" and "Plan.txt", of which only "Work"
    // is looked up as a folder.
    QStringList folders = relativePath.split(u'/', Qt::SkipEmptyParts);
    if (!folders.isEmpty())
        folders.removeLast(); // the node's own name
    KSTreeItemPtr folder = shared_from_this();
    for (const QString &name : std::as_const(folders)) {
        KSTreeItemPtr next = static_cast<KSTreeItemWithTitle &>(*folder).childWithTitle(name);
        // Missing folders are made on the way down, each one added to its parent before the walk
        // enters it.
        if (!next) {
            auto group = create<KSDocumentInfo>();
            group->setIsGroup(true);
            group->setTitle(name);
            folder->addChild(group);
            next = group;
        } else if (!next->isGroup()) {
            // A document already has the title the folder would need. No folder has been made by
            // then, since a new one is empty and nothing can be met inside it.
            return false;
        }
        folder = next;
    }
    return folder->addChild(node);
}

bool KSDocumentInfo::refersToSameVersion(KSDocumentInfo &other)
{
    if (isGroup() != other.isGroup())
        return false;
    const QString mine = path();
    const QString theirs = other.path();
    // Two nodes without a path are not taken for the same document, although their paths are
    // equal.
    if (mine.isEmpty() || theirs.isEmpty() || mine != theirs)
        return false;
    if (m_isDownloading != other.m_isDownloading)
        return false;
    // Two unknown dates prove nothing, so both must be valid. Size and version number play no part
    // in the answer.
    return m_modificationDate.isValid() && other.m_modificationDate.isValid()
        && datesAreEqual(m_modificationDate, other.m_modificationDate);
}
