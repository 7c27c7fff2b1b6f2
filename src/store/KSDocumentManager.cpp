/*
 * Holds the live document tree and is the one object the rest of the program talks to. Loading,
 * saving and syncing are passed on to a loader, a saver and a sync adapter, while the documents
 * folder, creating and deleting nodes, and imports are handled here. Changes of the tree arrive in
 * treeEvent, which tells the journal, then the saver, then the views' listener. Work on files runs
 * on the file-processing thread and comes back through performOnMainThread, which drops the call
 * when the store is gone. An import therefore starts in one call and lands in the tree in a later
 * one.
 */
#include "KSDocumentManager.h"

#include "KSDocInfoArch.h"
#include "KSDocumentLoader.h"
#include "KSDocumentSaver.h"
#include "KSFilesTree.h"
#include "KSStoreSyncAdapter.h"
#include "KSStoreFiles.h"
#include "journal/KSRecoveryJournal.h"
#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSLog.h"
#include "foundation/system/KSOutsideFile.h"
#include "model/document/DMAppSettings.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentOPML.h"
#include "model/document/KSDocumentFactory.h"
#include "model/files/KSFileManager.h"
#include "model/threads/KSFileProcessingThread.h"
#include "model/threads/KSSyncThread.h"
#include "model/threads/ThreadPlus.h"
#include "sync/KSSyncManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;
using KSStoreFiles::kAppSettingsID;
using KSStoreFiles::asDocInfo;

namespace {

// The key under which a HeldTreeDidChange event reports a document's rows; treeEvent compares with
// it to notice rows that have just been loaded.
const QString kContextKey = u"context"_s;

// The last component without its extension ("/A/doc.lnd" gives "doc").
QString titleFromPath(const QString &path)
{
    // Only the last extension goes: "a.b.lnd" gives "a.b". A name that is nothing but an
    // extension, such as ".lnd", gives an empty title, which callers have to expect.
    return QFileInfo(path).completeBaseName();
}

// What the drop folder never takes in: the first-level "Inbox" (the system's) and the backups.
bool isLeftInDropFolder(const QString &relPath)
{
    // relPath starts with a slash, so empty parts are skipped: "/Inbox" is one component and is
    // left alone, while "/A/Inbox" is two and is let through.
    const QStringList components = relPath.split(u'/', Qt::SkipEmptyParts);
    // The backup test looks at the whole relative path, so it holds at any depth and for files as
    // well as folders.
    return (components.size() == 1 && components.first().compare(u"Inbox"_s, Qt::CaseInsensitive) == 0)
        || relPath.contains(u"BackupData"_s);
}

// Removes the folders that the removal of a file emptied, up to (not including) the root.
void removeEmptiedFolders(const QString &filePath, const QString &root)
{
    // startImport sets a root only for sources inside the drop folder. With an empty one the
    // prefix below would be "/", and the loop would climb through folders that have nothing to do
    // with an import.
    if (root.isEmpty())
        return;
    // The closing slash keeps the root itself out of the loop. With root "/D" and file
    // "/D/a/b/x.lnd" the loop tries "/D/a/b", then "/D/a", and ends at "/D", which does not start
    // with "/D/".
    const QString prefix = QDir::cleanPath(root) + u'/';
    for (QString folder = QFileInfo(filePath).path(); folder.startsWith(prefix);
         folder = QFileInfo(folder).path()) {
        // rmdir refuses a folder that still holds anything, so no separate test for emptiness is
        // needed. After the first refusal the parents cannot be empty either, and the climb stops.
        if (QFileInfo(folder).isSymLink() || !QDir().rmdir(folder))
            return;  // not empty: it holds something that was not imported
    }
}

}  // namespace

KSDocumentManager &KSDocumentManager::instance()
{
    // Lives as long as the process.
    static KSDocumentManager *store = new KSDocumentManager(Timing::forProgram());
    return *store;
}

// Starts from the default intervals and lets the environment replace each one on its own.
KSDocumentManager::Timing KSDocumentManager::Timing::forProgram()
{
    Timing timing;
    const auto takeFromEnvironment = [](const char *name, std::chrono::milliseconds &interval) {
        bool valid = false;
        // Text that is not a number, zero and negative values leave the default in place: "250"
        // sets 250 ms, "0" and "abc" change nothing.
        if (const int milliseconds = qEnvironmentVariableIntValue(name, &valid); valid && milliseconds > 0)
            interval = std::chrono::milliseconds(milliseconds);
    };
    takeFromEnvironment("LINTAVO_AUTOSAVE_INTERVAL_MS", timing.saveInterval);
    takeFromEnvironment("LINTAVO_QUIET_SAVE_INTERVAL_MS", timing.quietInterval);
    takeFromEnvironment("LINTAVO_RESCAN_INTERVAL_MS", timing.rescanInterval);
    return timing;
}

KSDocumentManager::KSDocumentManager()
    : KSDocumentManager(Timing{})
{
}

// m_self is a shared handle to the store. Blocks sent to other threads keep only a weak pointer to
// it, and this is how they find out later whether the store still exists.
KSDocumentManager::KSDocumentManager(Timing timing)
    : m_docInfoArch(std::make_shared<KSDocInfoArch>())
    , m_documentsFolder(std::make_shared<Folder>())
    , m_self(std::make_shared<KSDocumentManager *>(this))
    , m_loader(std::make_unique<KSDocumentLoader>(*this, timing.rescanInterval))
    , m_saver(std::make_unique<KSDocumentSaver>(*this, timing.saveInterval, timing.quietInterval))
    , m_sync(std::make_unique<KSStoreSyncAdapter>(*this))
{
    KSFilesTree::registerClass();
    // The nodes build their paths from this folder; the hook answers nothing once the store is
    // gone, and the next store installs its own.
    KSDocumentInfo::setDocumentsFolderSource([folder = std::weak_ptr<Folder>(m_documentsFolder)]() -> QString {
        const auto alive = folder.lock();
        if (!alive)
            return {};
        QMutexLocker locker(&alive->mutex);
        return alive->path;
    });
    documentsFolder();  // settles the folder before any thread asks for it

    // The archive and the sync manager get to know the store only here, once the loader, the saver
    // and the adapter that answer their calls have been built.
    m_docInfoArch->setDelegate(this);
    saveModifiedDocs();
    KSSyncManager &syncManager = KSSyncManager::instance();
    syncManager.addDelegate(this);
    syncManager.setDataSource(this);
}

KSDocumentManager::~KSDocumentManager()
{
    m_journal.reset();
    // The archive is held by a shared pointer and may outlive the store, so it must not keep a
    // pointer to it.
    m_docInfoArch->setDelegate(nullptr);
    KSSyncManager &syncManager = KSSyncManager::instance();
    syncManager.removeDelegate(this);
    // Another store may have made itself the data source since; its registration is left as it is.
    if (syncManager.dataSource() == this)
        syncManager.setDataSource(nullptr);
}

void KSDocumentManager::setRawData(const KSDocumentInfoPtr &tree)
{
    if (tree == m_rawData)
        return;
    // Asked for while m_rawData is still the old tree, so that its pending changes are not lost
    // with it. Setting the same tree again returns above and asks for no save.
    saveModifiedDocs();
    m_rawData = tree;
    m_data = tree;
}

std::shared_ptr<KSDocumentFactory> KSDocumentManager::documentFactory() const
{
    // The lock covers only the copying of the pointer. The caller's copy keeps the factory alive
    // even when another thread sets a different one meanwhile.
    QMutexLocker locker(&m_factoryMutex);
    return m_documentFactory;
}

void KSDocumentManager::setDocumentFactory(std::shared_ptr<KSDocumentFactory> factory)
{
    QMutexLocker locker(&m_factoryMutex);
    m_documentFactory = std::move(factory);
}

std::function<bool(const QString &)> KSDocumentManager::ftValidationBlock()
{
    return m_ftValidationBlock;
}

void KSDocumentManager::setFtValidationBlock(std::function<bool(const QString &)> validation)
{
    m_ftValidationBlock = std::move(validation);
}

// Settles the folder on the first call that finds a library folder. Until then the path stays
// empty and the next call tries again, so callers must be ready for an empty result. It returns a
// copy made under the lock, because setDocumentsFolder changes the path from a worker thread.
QString KSDocumentManager::documentsFolder()
{
    QMutexLocker locker(&m_documentsFolder->mutex);
    QString &path = m_documentsFolder->path;
    if (path.isEmpty()) {
        const QString library = KSFileManager::libraryFolder();
        if (!library.isEmpty()) {
            path = QDir(library).filePath(u"AppDocuments"_s);
            if (!QFileInfo::exists(path))
                QDir().mkpath(path);
        }
    }
    return path;
}

void KSDocumentManager::setDocumentsFolder(const QString &path)
{
    // A path that is no folder, or one without read and write access, is ignored without a report;
    // the old folder stays in use.
    if (path.isEmpty() || !KSFileManager::isFolder(path) || !KSFileManager::hasRWAccess(path))
        return;
    // The pending changes are written to the folder they belong to: the pass goes to the
    // file-processing thread before the change does.
    saveModifiedDocs();
    // Behind the work queued for the folder on both workers.
    KSFileProcessingThread::instance().performBlock([self = std::weak_ptr(m_self), folder = m_documentsFolder, path] {
        ThreadPlus::performOnThread(
            KSSyncThread::instance().thread(),
            [self, folder, path] {
                // Compared and replaced under one lock, so that no reader of the path can come
                // between the two steps. The result travels on to the main thread.
                bool changed = false;
                {
                    QMutexLocker locker(&folder->mutex);
                    changed = !pathsAreEqual(folder->path, path);
                    if (changed)
                        folder->path = path;
                }
                if (changed)
                    KSLog::log(u"FILES::Documents folder changed to:\n\t%1"_s.arg(path));
                performOnMainThread(self, [changed](KSDocumentManager &store) {
                    // An empty result drops the model, so the scan that follows makes a new one.
                    // Otherwise the documents of the new folder would be merged into the tree of
                    // the old one.
                    if (changed)
                        store.m_loader->processLoadedDocs({});
                    // Runs even when the folder turned out to be the same; the call then amounts
                    // to a rescan.
                    store.scanDocumentsFolder();
                });
            },
            true);
    });
}

QString KSDocumentManager::settingsPath()
{
    return QDir(documentsFolder()).filePath(kAppSettingsID);
}

bool KSDocumentManager::isSettingsDoc(const KSDocumentInfoPtr &node)
{
    // Recognised by the end of the path alone, whatever folder the node lies in. A null node or
    // one without a path is not the settings document.
    if (!node)
        return false;
    const QString path = node->path();
    return !path.isEmpty() && path.endsWith(kAppSettingsID);
}

void KSDocumentManager::performOnMainThread(const std::weak_ptr<KSDocumentManager *> &self,
                                            std::function<void(KSDocumentManager &)> block)
{
    // The weak pointer is locked only when the block runs on the main thread, not when it is
    // queued. A store destroyed in between makes the block do nothing.
    ThreadPlus::performBlockOnMainThread([self, block = std::move(block)] {
        if (const auto alive = self.lock())
            block(**alive);
    });
}

// ---- the load cycle: the loader's -----------------------------------------------------------------

void KSDocumentManager::scanDocumentsFolder()
{
    m_loader->scanDocumentsFolder();
}

bool KSDocumentManager::isLoading() const
{
    return m_loader->isLoading();
}

bool KSDocumentManager::isScanTimerPending() const
{
    return m_loader->isScanTimerPending();
}

void KSDocumentManager::docsTreeCreated(const KSDocumentInfoPtr &tree)
{
    m_loader->docsTreeCreated(tree);
}

void KSDocumentManager::docsLoaded(const KSDocsLoadResult *result)
{
    m_loader->docsLoaded(result);
}

void KSDocumentManager::docsLoadSkipped()
{
    m_loader->docsLoadSkipped();
}

void KSDocumentManager::docContentLoaded(const KSDocumentInfoPtr &doc)
{
    m_loader->docContentLoaded(doc);
}

// ---- the recovery journal --------------------------------------------------------------------------

void KSDocumentManager::enableRecoveryJournal(const QString &folder)
{
    // Takes effect once: later calls, even with another folder, change nothing. treeEvent passes
    // events to the journal only from here on, so changes made earlier are not in it.
    if (folder.isEmpty() || m_journal)
        return;
    m_journal = std::make_unique<KSRecoveryJournal>(folder);
    KSArch::setReplaceObserver(m_journal->replaceObserver());
}

const QList<KSDocumentManager::Recovery> &KSDocumentManager::recoveries() const
{
    return m_loader->recoveries();
}

std::optional<KSDocumentManager::RecoveryProgress> KSDocumentManager::recoveryProgress() const
{
    return m_loader->recoveryProgress();
}

QList<KSDocumentManager::SetAsideJournal> KSDocumentManager::setAsideJournals() const
{
    QList<SetAsideJournal> files;
    for (const KSRecoveryJournal::SetAside &file : m_loader->setAsideJournals())
        files.append({file.path, file.reason});
    return files;
}

const QStringList &KSDocumentManager::keptTypedRows() const
{
    return m_loader->keptTypedRows();
}

int KSDocumentManager::addRecoveryObserver(std::function<void()> observer)
{
    // Recovery observers and save-failure observers draw their IDs from this one counter, so an ID
    // is never in use in both lists. It must be given back to the remove method of the list it was
    // added to.
    const int id = m_nextObserverID++;
    m_loader->addRecoveryObserver(id, std::move(observer));
    return id;
}

void KSDocumentManager::removeRecoveryObserver(int id)
{
    m_loader->removeRecoveryObserver(id);
}

// ---- the save cycle: the saver's -------------------------------------------------------------------

void KSDocumentManager::saveModifiedDocs()
{
    m_saver->saveModifiedDocs();
}

void KSDocumentManager::autosave()
{
    m_saver->autosave();
}

bool KSDocumentManager::needToSave() const
{
    return m_saver->needToSave();
}

bool KSDocumentManager::isSaving() const
{
    return m_saver->isSaving();
}

bool KSDocumentManager::isSavingTimerPending() const
{
    return m_saver->isSavingTimerPending();
}

bool KSDocumentManager::shouldSyncAfterSave() const
{
    return m_saver->shouldSyncAfterSave();
}

void KSDocumentManager::noteTypingActivity()
{
    m_saver->noteTypingActivity();
}

QStringList KSDocumentManager::documentsBeingSaved() const
{
    return m_saver->documentsBeingSaved();
}

void KSDocumentManager::docsSaved(const KSDocsSaveResult *result)
{
    m_saver->docsSaved(result);
}

const KSDocumentManager::WriteStatistics &KSDocumentManager::writeStatistics() const
{
    return m_saver->writeStatistics();
}

void KSDocumentManager::setWriteCostForTesting(const QString &documentID, std::chrono::milliseconds cost)
{
    m_saver->setWriteCost(documentID, cost);
}

const std::optional<KSDocumentManager::SaveFailure> &KSDocumentManager::saveFailure() const
{
    return m_saver->saveFailure();
}

int KSDocumentManager::addSaveFailureObserver(SaveFailureObserver observer)
{
    const int id = m_nextObserverID++;
    m_saver->addSaveFailureObserver(id, std::move(observer));
    return id;
}

void KSDocumentManager::removeSaveFailureObserver(int id)
{
    m_saver->removeSaveFailureObserver(id);
}

QString KSDocumentManager::reasonOfWriteError(int errorNumber)
{
    return KSDocumentSaver::reasonOfWriteError(errorNumber);
}

// ---- the archive's other questions -----------------------------------------------------------------

KSDocumentInfoPtr KSDocumentManager::createDocWithFileInfo(const KSFileInfoPtr &fileInfo)
{
    // Gives null without file information or before a factory is set.
    const auto factory = documentFactory();
    return fileInfo && factory ? factory->createDocWithFileInfo(fileInfo) : nullptr;
}

std::optional<bool> KSDocumentManager::resolveConflictBetweenLoadedAndSandbox(KSSerializationProtocol *object,
                                                                             const QString &path)
{
    return m_sync->resolveConflictBetweenLoadedAndSandbox(object, path);
}

// ---- documents and folders -----------------------------------------------------------------------

KSDocumentInfoPtr KSDocumentManager::docByPath(const QString &path) const
{
    // This lookup and the two after it give null while there is no model and for an empty key, so
    // callers need no test of their own before the first load.
    return m_rawData && !path.isEmpty() ? m_rawData->docInfoByPath(path) : nullptr;
}

KSTreeItemPtr KSDocumentManager::docByID(const QString &id) const
{
    return m_rawData && !id.isEmpty() ? m_rawData->itemByID(id) : nullptr;
}

KSTreeItemPtr KSDocumentManager::docByIndexPath(const KSIndexPath &path) const
{
    return m_rawData && !path.isEmpty() ? m_rawData->itemByIndexPath(path) : nullptr;
}

bool KSDocumentManager::moveItemsAtPathsToPath(const QList<KSIndexPath> &paths, const KSIndexPath &destination)
{
    return m_rawData && m_rawData->moveItemsAtPathsToPath(paths, destination);
}

KSDocumentInfoPtr KSDocumentManager::createNewDocAtPath(bool isGroup, const KSIndexPath &path)
{
    return createDocWithIDAtPath(isGroup, {}, {}, path);
}

KSDocumentInfoPtr KSDocumentManager::createDocAtPath(bool isGroup, const QString &title,
                                                     const KSIndexPath &path)
{
    return createDocWithIDAtPath(isGroup, title, {}, path);
}

KSDocumentInfoPtr KSDocumentManager::createDocWithIDAtPath(bool isGroup, const QString &title,
                                                           const QString &id, const KSIndexPath &path)
{
    const auto factory = documentFactory();
    // Nothing can be created before the first load, without a factory, or at an empty index path,
    // which would name the root itself.
    if (!m_rawData || path.isEmpty() || !factory)
        return {};
    const KSDocumentInfoPtr node = isGroup ? factory->createGroup() : factory->createDocument();
    if (!node)
        return {};
    node->setIsGroup(isGroup);
    // Flags and ID are set before the node goes into the tree. It is marked modified because it
    // has no file yet, and as needing no reload because there is nothing to read for it.
    node->setModified(true);
    node->setNeedsReloading(false);
    if (!id.isEmpty())
        node->setID(id);
    // A node the tree does not accept is simply released here; nothing has been written for it
    // yet.
    if (!m_rawData->addItemAtIndexPath(node, path))
        return {};
    // Only now, so that the title arrives as a change of an item already in the tree.
    if (!title.isNull())
        node->setTitle(title);
    return node;
}

KSDocumentInfoPtr KSDocumentManager::createNewDocAtRelPath(bool isGroup, const QString &relPath)
{
    if (!m_rawData || relPath.isEmpty())
        return {};
    const std::optional<KSIndexPath> path = relPathToIndexPath(relPath);
    // The folder part must already exist as groups: for "/A/B" a group titled "A" has to be at the
    // top level. Missing parents are not created, so callers go from the top down.
    if (!path)
        return {};
    const QString title = titleFromPath(relPath);
    // An empty title is turned into a null one, because createDocWithIDAtPath skips only a null
    // title. The new node then keeps the title its factory gave it.
    return createDocAtPath(isGroup, title.isEmpty() ? QString() : title, *path);
}

// Walks from the root through groups by title, one path component at a time, and gives null at the
// first that has no match. The index path grows along the way and may be half filled after a
// failure, so it is of use only when a group is returned.
KSTreeItemPtr KSDocumentManager::groupAtRelPath(const QString &relPath, KSIndexPath *indexPath) const
{
    if (!m_rawData)
        return {};
    // Drops the last component, which names the item and not its folder: "/A/B/doc.lnd" leaves
    // "/A/B". "/doc.lnd" leaves nothing, and the loop then does not run and the root is the
    // answer.
    const QString folderPart = relPath.section(u'/', 0, -2);
    KSTreeItemPtr node = m_rawData;
    for (const QString &component : folderPart.split(u'/', Qt::SkipEmptyParts)) {
        const auto titled = std::dynamic_pointer_cast<KSTreeItemWithTitle>(node);
        const KSTreeItemPtr child = titled ? titled->childGroupWithTitle(component) : nullptr;
        if (!child || !child->isGroup())
            return {};
        const qsizetype index = node->indexOfChild(child.get());
        if (index == KSNotFound)
            return {};
        // With "A" second at the top level and "B" first in it, "/A/B/doc.lnd" gives 1, then 1-0.
        // relPathToIndexPath adds the final 0 and gets 1-0-0.
        if (indexPath)
            *indexPath = indexPath->indexPathByAddingIndex(index);
        node = child;
    }
    return node;
}

std::optional<KSIndexPath> KSDocumentManager::relPathToIndexPath(const QString &relPath) const
{
    KSIndexPath path;
    if (!groupAtRelPath(relPath, &path))
        return std::nullopt;
    // A new node goes first in its folder.
    return path.indexPathByAddingIndex(0);
}

QString KSDocumentManager::parentGroupIDFromRelPath(const QString &relPath) const
{
    // For an item at the first level this is the ID of the root. An empty string means that the
    // folder has no group in the tree.
    const KSTreeItemPtr group = groupAtRelPath(relPath, nullptr);
    return group ? group->ID() : QString();
}

bool KSDocumentManager::deleteDocsWithIDs(const QStringList &ids)
{
    if (!m_rawData)
        return false;
    // Nothing to delete counts as success, and no signal is sent for it.
    if (ids.isEmpty())
        return true;
    // Sent while the documents are still in the tree, so that listeners can look them up by ID one
    // last time.
    emit docsWillBeDeleted(ids);
    bool deleted = true;
    // The call stands before "&& deleted" on purpose. The other way round, the first failure would
    // cut the expression short and leave the remaining documents undeleted.
    for (const QString &id : ids)
        deleted = deleteDocWithID(id) && deleted;
    return deleted;
}

bool KSDocumentManager::deleteDocWithID(const QString &id)
{
    if (id.isEmpty() || !m_rawData)
        return false;
    // Fetched before the deletion, since the tree cannot find it by ID afterwards. The pointer
    // also keeps the node and what is below it for the steps that follow.
    const KSDocumentInfoPtr node = asDocInfo(m_rawData->itemByID(id));
    if (!m_rawData->deleteItemWithID(id))
        return false;
    // What the journals held goes to the Trash with the documents (written first).
    if (m_journal && node) {
        // Deleting a group takes its documents along, so the journal has to forget each of them
        // and not just the node named by the ID.
        for (const KSDocumentInfoPtr &doc : node->allDocuments())
            m_journal->forget(doc->ID());
    }
    // Comes only after the tree has let go of the node; a deletion that the tree refuses leaves
    // the files where they are.
    m_docInfoArch->deleteDocFiles(node);
    return true;
}

void KSDocumentManager::moveDocFilesToTrash(const KSDocumentInfoPtr &node)
{
    m_docInfoArch->deleteDocFiles(node);
}

// ---- import --------------------------------------------------------------------------------------

bool KSDocumentManager::importDocumentText(const QString &title, const QString &xml,
                                                                     const QString &groupID, qint64 index,
                                                                     const QString &sourcePath)
{
    if (xml.isEmpty())
        return false;
    KSDocImportRequest request;
    request.xml = xml;
    request.groupID = groupID;
    request.idx = index;
    request.sourcePath = sourcePath;
    return startImport(title, std::move(request));
}

// Makes an empty titled document and hands it to the archive with the request. A true result means
// only that the import has begun: it ends in docImported or docImportFailed. On false the
// completion is not called.
bool KSDocumentManager::startImport(const QString &title, KSDocImportRequest request)
{
    const auto factory = documentFactory();
    if (title.isEmpty() || !factory)
        return false;
    request.doc = factory->createDocument();
    if (!request.doc)
        return false;
    request.doc->setTitle(title);
    // The folder is noted only for a source that lies in the drop folder. It is the limit up to
    // which removeEmptiedFolders may clear folders later; other sources have their file removed
    // and their folders left.
    const QString dropFolder = KSFileManager::documentsFolder();
    if (!request.sourcePath.isEmpty() && request.sourcePath.startsWith(QDir::cleanPath(dropFolder) + u'/'))
        request.sourceFolder = dropFolder;
    const QString sourcePath = request.sourcePath;
    if (!m_docInfoArch->importDoc(request))
        return false;
    // Noted only once the archive has taken the request. Until the source is gone,
    // importItemWithFileInfo skips the path, so that one file does not become two documents.
    if (!sourcePath.isEmpty())
        m_importSources.insert(sourcePath);
    return true;
}

void KSDocumentManager::docImported(const KSDocImportRequest &request)
{
    const KSDocumentInfoPtr &doc = request.doc;
    if (!doc)
        return;
    doc->setModified(true);
    doc->setNeedsReloading(false);
    doc->fixIDsDeep(false);  // also drops an Evernote link
    // IDs are settled before this point, so the tree, the signal and the completion all see the
    // same final ID.
    if (!insertImportedDoc(doc, request.groupID, request.idx)) {
        KSLog::log(u"WARNING::Imported document \"%1\" has no place in the tree"_s.arg(doc->ID()));
        // The source file was not touched, and without its mark a later pass over the drop folder
        // may try it again.
        m_importSources.remove(request.sourcePath);
        if (request.completion)
            request.completion({}, KSError(u"KSDocumentManager"_s, 1, QCoreApplication::translate(
                "KSDocumentManager", "“%1” could not be placed in the list.").arg(doc->title())));
        return;
    }
    // Empty when the source is to be kept; only then is no file removed.
    if (!request.sourcePath.isEmpty())
        removeImportSourceOnceSaved(request);
    emit documentImported(doc->ID());
    if (request.completion)
        request.completion(doc->ID(), {});
}

void KSDocumentManager::docImportFailed(const KSDocImportRequest &request, const KSError &error)
{
    // A source that failed stays where it is; a drop-folder file stays marked as taken, so that
    // it is not tried again at every load.
    KSLog::log(u"WARNING::Import not taken: %1"_s.arg(error.localizedDescription));
    if (request.completion)
        request.completion({}, error);
}

bool KSDocumentManager::insertImportedDoc(const KSDocumentInfoPtr &doc, const QString &groupID, qint64 index)
{
    KSTreeItemPtr parent = groupID.isEmpty() ? nullptr : docByID(groupID);
    // The group may have been deleted while the file was being read. The document then goes to the
    // top level instead of being lost.
    if (!parent || !parent->isGroup())
        parent = m_rawData;
    // A negative index adds the document at the end. Without a model there is no parent and the
    // result is false.
    return parent && (index >= 0 ? parent->addChildAtIndex(doc, index) : parent->addChild(doc));
}

void KSDocumentManager::removeImportSourceOnceSaved(const KSDocImportRequest &request)
{
    // The pass writes on the file-processing thread, which takes the removal after it: the source
    // goes only when the document's own file is there.
    saveModifiedDocs();
    // Only paths cross to the worker, never the live node.
    KSFileProcessingThread::instance().performBlock([self = std::weak_ptr(m_self), docPath = request.doc->path(),
                                                     source = request.sourcePath, root = request.sourceFolder] {
        const QString name = QFileInfo(source).fileName();
        if (docPath.isEmpty() || !QFileInfo::exists(docPath)) {
            KSLog::log(u"WARNING::Imported document not written, its source stays: %1"_s.arg(name));
            // The path stays in m_importSources here and after a failed removal below. The source
            // is still on disk, and a cleared mark would have it imported a second time.
            return;
        }
        // A symbolic link is removed as a link.
        if (!QFile::remove(source) && (QFileInfo::exists(source) || QFileInfo(source).isSymLink())) {
            // Reached only when the removal failed and something is still there; a source that had
            // already vanished counts as removed. QFileInfo::exists follows links, so a link whose
            // target is missing needs the separate isSymLink test.
            KSLog::log(u"ERROR::Unable to remove imported file \"%1\""_s.arg(name));
            return;
        }
        KSLog::log(u"FILES::Removed imported file \"%1\""_s.arg(name));
        removeEmptiedFolders(source, root);
        // The mark is cleared last and on the main thread, where the set is used. From then on a
        // new file under the same name can be imported.
        performOnMainThread(self, [source](KSDocumentManager &store) { store.m_importSources.remove(source); });
    });
}

// Keeps the group's ID instead of the index path, because rows may move while the file is being
// read. Path 2-1-4 gives the group at 2-1 and index 4; path 3 gives no group, meaning the top
// level, and index 3; an empty path gives -1, which adds at the end.
KSDocumentManager::ImportPlace KSDocumentManager::importPlaceOfIndexPath(const KSIndexPath &path) const
{
    ImportPlace place;
    if (path.length() >= 2) {
        if (const KSTreeItemPtr group = docByIndexPath(path.indexPathByRemovingLastIndex()))
            place.groupID = group->ID();
    }
    place.index = path.isEmpty() ? -1 : path.lastIndex();
    return place;
}

QString KSDocumentManager::checkedImportFile(const QUrl &url, KSError *refusal)
{
    // A URL that names no local file becomes an empty path. That is refused at the latest by the
    // title test below.
    const QString file = url.isLocalFile() ? url.toLocalFile() : QString();
    KSError error = KSOutsideFile::check(file);
    // A file whose name is only an extension is refused here, where the caller gets a reason;
    // startImport would turn it down without one.
    if (!error && titleFromPath(file).isEmpty())
        error = KSError(QString::fromLatin1(KSOutsideFile::kErrorDomain), KSOutsideFile::ErrorNotAFile, {});
    if (error) {
        if (refusal)
            *refusal = error;
        return {};
    }
    return file;
}

bool KSDocumentManager::importDocument(const QUrl &url, const KSIndexPath &path,
                                       bool deleteSource, ImportCompletion completion,
                                       KSError *refusal)
{
    const QString file = checkedImportFile(url, refusal);
    if (file.isEmpty())
        return false;
    const ImportPlace place = importPlaceOfIndexPath(path);
    KSDocImportRequest request;
    request.filePath = file;
    request.groupID = place.groupID;
    request.idx = place.index;
    // The source path doubles as the order to delete: left empty, the import never touches the
    // source.
    request.sourcePath = deleteSource ? file : QString();
    request.completion = std::move(completion);
    return startImport(titleFromPath(file), std::move(request));
}

bool KSDocumentManager::importOpml(const QUrl &url, const KSIndexPath &path,
                                   ImportCompletion completion, KSError *refusal)
{
    const QString file = checkedImportFile(url, refusal);
    if (file.isEmpty())
        return false;
    // Read and built on the file-processing thread, behind the document files asked for before,
    // so that the imports of one request land in the order they were asked for.
    KSFileProcessingThread::instance().performBlock([self = std::weak_ptr(m_self), file,
                                                     place = importPlaceOfIndexPath(path),
                                                     completion = std::move(completion)]() mutable {
        // The block carries only the file path and a place worked out when the import was asked
        // for. It touches no node of the live tree, which belongs to the main thread.
        const KSOutsideFile::Contents contents = KSOutsideFile::read(file);
        // Stays empty when the file could not be read; landOPMLImport looks at the read error
        // first and does not use it then.
        DMDocumentOPML::OPMLContent content;
        if (!contents.error)
            content = DMDocumentOPML::contentWithOPMLData(contents.data);
        performOnMainThread(self, [file, place, readError = contents.error, content = std::move(content),
                                   completion = std::move(completion)](KSDocumentManager &store) {
            store.landOPMLImport(file, place, content, readError, completion);
        });
    });
    // Says only that the work is queued. Later failures reach the caller through the completion,
    // not through refusal.
    return true;
}

void KSDocumentManager::landOPMLImport(const QString &file, const ImportPlace &place,
                                       const DMDocumentOPML::OPMLContent &content, const KSError &readError,
                                       const ImportCompletion &completion)
{
    const auto report = [&completion](const QString &id, const KSError &error) {
        if (completion)
            completion(id, error);
    };
    if (readError) {
        KSLog::log(u"WARNING::Import not taken: %1"_s.arg(readError.localizedDescription));
        return report({}, readError);
    }
    const auto factory = documentFactory();
    // Null both without a factory and when the factory makes documents of another type, since the
    // outline can be applied to a DMDocument only.
    const auto doc = std::dynamic_pointer_cast<DMDocument>(factory ? factory->createDocument() : nullptr);
    if (!doc)
        return report({}, KSError(u"KSDocumentManager"_s, 2, {}));
    // Before the settings are loaded, the document keeps the parameters its factory gave it.
    if (const auto settings = std::dynamic_pointer_cast<DMAppSettings>(m_appSettings))
        doc->configureWithDefaultParams(*settings);
    // Titled after the file until the outline's own title, when it has one, replaces it.
    doc->setTitle(titleFromPath(file));
    doc->setModified(true);
    doc->setNeedsReloading(false);
    // Placed before the outline is applied, so a document without a place costs no further work,
    // and the rows arrive as changes of an item already in the tree.
    if (!insertImportedDoc(doc, place.groupID, place.index))
        return report({}, KSError(u"KSDocumentManager"_s, 1, {}));
    DMDocumentOPML::applyContent(*doc, content);
    // An outline file carries no time of its own: the outline last changed when its file did.
    if (const QDateTime changed = QFileInfo(file).lastModified(); changed.isValid())
        doc->setLastModificationTime(changed.toMSecsSinceEpoch() / 1000.0);
    // An outline read in part is kept. The completion then gets both the document's ID and the
    // error, so an error alone does not mean that nothing was imported.
    if (content.error)
        KSLog::log(u"WARNING::OPML file \"%1\" read in part: %2"_s.arg(QFileInfo(file).fileName(),
                                                                       content.error.localizedDescription));
    report(doc->ID(), content.error);
}

void KSDocumentManager::importITFS()
{
    const QString dropFolder = QDir::cleanPath(KSFileManager::documentsFolder());
    // A drop folder that is itself a link is not followed, just as links inside it are left alone.
    if (dropFolder.isEmpty() || QFileInfo(dropFolder).isSymLink())
        return;
    const KSFileInfoPtr info = KSFileManager::instance().fileInfoForPath(dropFolder, {u"lnd"_s}, 2);
    if (!info || info->childItems().isEmpty())
        return;
    importItemWithFileInfo(info, dropFolder);
}

void KSDocumentManager::importItemWithFileInfo(const KSFileInfoPtr &info, const QString &dropFolder)
{
    const QString path = QDir::cleanPath(info->path());
    // The comparison includes the slash, so with "/D" as drop folder "/D/x" is accepted and
    // "/D2/x" is not. Nothing outside the folder is imported or removed.
    if (path != dropFolder && !path.startsWith(dropFolder + u'/'))
        return;
    const QFileInfo file(path);
    if (file.isSymLink()) {
        KSLog::log(u"FILES::Symbolic link in the drop folder left alone: %1"_s.arg(file.fileName()));
        return;
    }
    // Keeps the leading slash: "/D/a/x.lnd" becomes "/a/x.lnd". For the drop folder itself the
    // result is empty.
    const QString relPath = path.mid(dropFolder.size());
    if (isLeftInDropFolder(relPath))
        return;

    if (info->isFolder()) {
        // The drop folder stands for the root of the tree and gets no node; only its entries are
        // visited.
        if (path != dropFolder) {
            // A folder becomes a node when it is empty (and goes at once) or holds a file not
            // taken before; one left behind with what was not imported is not taken again.
            const bool empty = info->childItems().isEmpty();
            // rmdir has the last word on emptiness: it fails when the folder holds something that
            // childItems does not list, and then no node is made. A folder with entries is entered
            // only when at least one file in it would be imported.
            if (empty ? !QDir().rmdir(path) : !holdsNewDropFiles(info, dropFolder))
                return;
            // The node must exist before the entries are visited, because they look up their group
            // by this folder's path. An empty folder is finished at this point.
            if (!createNewDocAtRelPath(true, relPath) || empty)
                return;
        }
        // Sorted by path, so the result does not depend on how the file system lists the folder.
        // Each new folder node goes first among its siblings, so "b", taken after "a", ends up
        // above it.
        QList<KSFileInfoPtr> entries = info->childItems();
        std::sort(entries.begin(), entries.end(),
                  [](const KSFileInfoPtr &a, const KSFileInfoPtr &b) { return a->path() < b->path(); });
        for (const KSFileInfoPtr &entry : std::as_const(entries))
            importItemWithFileInfo(entry, dropFolder);
        return;
    }

    if (m_importSources.contains(path))
        return;  // taken before and not gone yet
    // Marked before the import starts and left marked when it is refused below, so that a file
    // that cannot be taken is not tried again at each pass.
    m_importSources.insert(path);
    // Read on the file-processing thread like any file named from outside: a pipe or a device put
    // here is refused there, without waiting on it.
    KSDocImportRequest request;
    request.filePath = path;
    // The folders above were handled first and have their nodes by now. An empty ID means that
    // such a node is missing, and the file is then left where it is.
    request.groupID = parentGroupIDFromRelPath(relPath);
    request.sourcePath = path;
    if (request.groupID.isEmpty() || !startImport(titleFromPath(relPath), std::move(request)))
        KSLog::log(u"FILES::Drop folder file not imported: %1"_s.arg(file.fileName()));
}

bool KSDocumentManager::holdsNewDropFiles(const KSFileInfoPtr &folder, const QString &dropFolder) const
{
    const QList<KSFileInfoPtr> files = folder->allFiles();
    // Applies the same tests that importItemWithFileInfo applies to a file: not taken before, not
    // left out by name, not a link. If the two drift apart, folders get nodes with nothing in them
    // or files are passed over.
    return std::any_of(files.cbegin(), files.cend(), [&](const KSFileInfoPtr &file) {
        const QString path = QDir::cleanPath(file->path());
        return !m_importSources.contains(path) && !isLeftInDropFolder(path.mid(dropFolder.size()))
            && !QFileInfo(path).isSymLink();
    });
}

bool KSDocumentManager::handleOpenURL(const QUrl &url)
{
    if (!url.isValid() || url.path().isEmpty())
        return false;
    // Opening a file copies it into the documents folder and scans, instead of going through
    // startImport. A URL that is not local gives an empty path, which isSupportedFileFormat
    // rejects, so the result is false.
    return importDocumentsToPath({url.toLocalFile()}, {});
}

bool KSDocumentManager::importDocumentsToPath(const QStringList &paths, const KSIndexPath &path)
{
    if (paths.isEmpty())
        return true;
    QStringList supported;
    for (const QString &file : paths) {
        if (isSupportedFileFormat(file))
            supported << file;
    }
    // One copied file is enough for success; unsupported files and failed copies among several are
    // passed over.
    if (supported.isEmpty() || copyFilesToDocuments(supported, path).isEmpty())
        return false;
    // The copies become documents only through this scan; no node is created for them here.
    scanDocumentsFolder();
    return true;
}

bool KSDocumentManager::isSupportedFileFormat(const QString &path) const
{
    if (path.isEmpty())
        return false;
    // Without a validation function every path that is not empty is accepted.
    return !m_ftValidationBlock || m_ftValidationBlock(path);
}

QStringList KSDocumentManager::copyFilesToDocuments(const QStringList &paths, const KSIndexPath &path)
{
    QString target = documentsFolder();
    if (paths.isEmpty() || target.isEmpty())
        return {};
    // A path of two or more levels names a place inside a group: for 1-0 the folder of the item at
    // 1 is used. Without such a group, or when it has no path on disk, the copies go to the
    // documents folder itself.
    if (path.length() >= 2) {
        const KSDocumentInfoPtr group = asDocInfo(docByIndexPath(path.indexPathByRemovingLastIndex()));
        if (group && group->isGroup() && !group->path().isEmpty())
            target = group->path();
    }
    QStringList copied;
    for (const QString &source : paths) {
        if (const KSError refusal = KSOutsideFile::check(source)) {
            KSLog::log(u"WARNING::Import not taken: %1"_s.arg(refusal.localizedDescription));
            continue;
        }
        // QFile::copy does not replace an existing file, so a name already in use would make the
        // copy fail; hence the free name.
        const QString copy = KSFileManager::availablePathFromPath(QDir(target).filePath(QFileInfo(source).fileName()));
        if (!QFile::copy(source, copy))
            continue;
        KSLog::log(u"FILES::Imported file to path:\n\t%1"_s.arg(copy));
        // Only copies that succeeded are listed, so an empty result means that nothing arrived.
        copied << copy;
    }
    return copied;
}

// ---- sync manager and data source: the adapter's --------------------------------------------------

std::optional<bool> KSDocumentManager::shouldStartSyncing()
{
    return m_sync->shouldStartSyncing();
}

void KSDocumentManager::syncEnded()
{
    m_sync->cycleClosed();
}

void KSDocumentManager::syncFailed()
{
    // A failed cycle is closed in the same way as one that ended well.
    m_sync->cycleClosed();
}

void KSDocumentManager::saveEverythingBeforeNextCycle()
{
    m_saver->saveEverythingBeforeNextCycle();
}

void KSDocumentManager::changesInDocumentFolder()
{
    m_sync->changesInDocumentFolder();
}

std::optional<bool> KSDocumentManager::shouldRemoveFileService(const QString &path, const QString &)
{
    return m_sync->shouldRemoveFileService(path);
}

std::optional<bool> KSDocumentManager::fileSyncedService(const QString &path, const QString &serviceID)
{
    return m_sync->fileSyncedService(path, serviceID);
}

bool KSDocumentManager::canMergeConflictVersionsForItem(const QString &fileName)
{
    return KSStoreSyncAdapter::canMergeConflictVersionsForItem(fileName);
}

void KSDocumentManager::updateItemModificationDate(const QVariantMap &info)
{
    m_sync->updateItemModificationDate(info);
}

void KSDocumentManager::fileDateChanged(const QString &path, const KSFileStamp &before, const KSFileStamp &after)
{
    m_sync->fileDateChanged(path, before, after);
}

void KSDocumentManager::fileWrittenWithVersion(const QString &path, const KSFileStamp &stamp, qint64 version)
{
    KSStoreSyncAdapter::fileWrittenWithVersion(path, stamp, version);
}

KSDocumentInfoPtr KSDocumentManager::loadDocumentFile(const QUrl &url, const QString &name,
                                                      bool baseVersion)
{
    return m_sync->loadDocumentFile(url, name, baseVersion);
}

bool KSDocumentManager::saveDocumentWithBase(const KSDocumentInfoPtr &node, const KSDocumentInfoPtr &base)
{
    return KSStoreSyncAdapter::saveDocumentWithBase(node, base);
}

qint64 KSDocumentManager::itemVersionNumberIsModified(const QString &path, bool *isModified)
{
    return m_sync->itemVersionNumberIsModified(path, isModified);
}

bool KSDocumentManager::incrementFileVersion(const QString &path, qint64 *version, bool update)
{
    return m_sync->incrementFileVersion(path, version, update);
}

std::optional<bool> KSDocumentManager::copyFileWithVersion(const QString &path, QIODevice &target, qint64 *version)
{
    // Uses an archive object made for this one call, not m_docInfoArch, so the store's own archive
    // and its delegate play no part in the copy.
    return KSDocInfoArch().copyWithVersion(path, target, version);
}

void KSDocumentManager::fileSentAsVersion(const QString &path, qint64 version)
{
    m_sync->fileSentAsVersion(path, version);
}

void KSDocumentManager::incrementVersionOfLoadedDoc(const QVariantMap &info)
{
    m_sync->incrementVersionOfLoadedDoc(info);
}

bool KSDocumentManager::moveFileToTrash(const QString &path)
{
    return KSStoreSyncAdapter::moveFileToTrash(path);
}

QStringList KSDocumentManager::usedSandboxFiles()
{
    return m_sync->usedSandboxFiles();
}

bool KSDocumentManager::hasLocalData()
{
    return m_sync->hasLocalData();
}

bool KSDocumentManager::backupData()
{
    return m_sync->backupData();
}

KSTreeItemPtr KSDocumentManager::docsTreeToSyncWithEvernote()
{
    return m_sync->docsTreeToSyncWithEvernote();
}

// ---- change reports ------------------------------------------------------------------------------

void KSDocumentManager::docChanged(const KSTreeItemPtr &item)
{
    // Items that are not documents or folders send no signal from here. Their changes have still
    // been counted for saving by treeEvent.
    if (!asDocInfo(item))
        return;
    // The settings item has a signal of its own; a change of it is not announced as a change of
    // the documents.
    if (item == m_appSettings) {
        emit appSettingsChanged();
        return;
    }
    m_data = m_rawData;
    emit dataChanged();
}

void KSDocumentManager::setTreeListener(KSTreeItemEventsNotifier *listener)
{
    // Kept as a weak link, so the store neither keeps the listener alive nor calls one that is
    // gone. Null removes the listener.
    m_treeListener = listener ? listener->notifierLink() : std::weak_ptr<KSTreeItemEventsNotifier>();
}

void KSDocumentManager::treeEvent(const KSTreeEvent &event)
{
    // The journal comes first, so that a change is handed to it before the saver or any view
    // reacts to it.
    if (m_journal)
        m_journal->treeEvent(event);
    // The store hears a change before the views do, so a save is asked for whatever they make of it.
    switch (event.kind()) {
    case KSTreeEvent::DidEventForItems:
        // One event here covers several items. Each such event counts as a change to save, but
        // dataChanged follows only when folders were opened or closed.
        m_saver->noteModelChanged();
        // Folders opened or closed together count as each one's own report would.
        if (isExpansionEvent(event.type()))
            docChanged(event.item());
        break;
    case KSTreeEvent::DidEvent:
    case KSTreeEvent::PropertyDidChange:
        m_saver->noteModelChanged();
        docChanged(event.item());
        break;
    case KSTreeEvent::IdDidUpdate:
    case KSTreeEvent::PropertyValuesDidChange:
    case KSTreeEvent::HeldTreeDidChange:
        // These changes have to be saved too, but they are not announced through dataChanged.
        m_saver->noteModelChanged();
        break;
    // Other kinds of event neither ask for a save nor send a signal; they are still passed to the
    // listener below.
    default:
        break;
    }
    // Locking holds the listener for the length of the call, even if its owner releases it
    // meanwhile.
    if (const auto listener = m_treeListener.lock())
        listener->treeEvent(event);
    if (event.kind() == KSTreeEvent::HeldTreeDidChange && event.key() == kContextKey) {
        // A document whose rows were not loaded has them now.
        const auto isPresent = [](const QVariant &value) { return value.isValid() && value.value<KSTreeItemPtr>(); };
        // Runs after the listener has been told. A valid QVariant can still hold a null pointer,
        // which is why isPresent tests both.
        const KSDocumentInfoPtr doc = asDocInfo(event.item());
        // Only the step from no rows to rows counts as a load. Replacing rows that were there, or
        // dropping them, does not reach the loader, which would otherwise take edited rows for
        // what was read from the file.
        if (doc && !isPresent(event.oldValue()) && isPresent(event.newValue()))
            docContentLoaded(doc);
    }
}
