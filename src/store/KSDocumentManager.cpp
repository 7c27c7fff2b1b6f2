#include "KSDocumentManager.h"

#include "KSDocInfoArch.h"
#include "KSFilesTree.h"
#include "journal/KSJournalReplay.h"
#include "journal/KSRecoveryJournal.h"
#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSLog.h"
#include "foundation/system/KSOutsideFile.h"
#include "model/document/DMAppSettings.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentOPML.h"
#include "model/archive/KSBaseVersionsContainer.h"
#include "model/document/KSDocumentFactory.h"
#include "model/archive/KSDocumentInfoXML.h"
#include "model/files/KSFileLocker.h"
#include "model/files/KSFileManager.h"
#include "model/threads/KSFileProcessingThread.h"
#include "model/threads/KSSyncThread.h"
#include "model/merge/KSTreeItemMerge.h"
#include "model/threads/ThreadPlus.h"
#include "model/tree/KSTreeSnapshot.h"
#include "platform/KSRunLoop.h"
#include "sync/KSSyncManager.h"
#include "sync/KSSyncService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kAppSettingsID = u".app.settings"_s;
const QString kStructName = u"struct"_s;
const QString kContextKey = u"context"_s;

KSDocumentInfoPtr asDocInfo(const KSTreeItemPtr &item)
{
    return std::dynamic_pointer_cast<KSDocumentInfo>(item);
}

// The last component without its extension ("/A/doc.lnd" gives "doc").
QString titleFromPath(const QString &path)
{
    return QFileInfo(path).completeBaseName();
}

// What the drop folder never takes in: the first-level "Inbox" (the system's) and the backups.
bool isLeftInDropFolder(const QString &relPath)
{
    const QStringList components = relPath.split(u'/', Qt::SkipEmptyParts);
    return (components.size() == 1 && components.first().compare(u"Inbox"_s, Qt::CaseInsensitive) == 0)
        || relPath.contains(u"BackupData"_s);
}

// Removes the folders that the removal of a file emptied, up to (not including) the root.
void removeEmptiedFolders(const QString &filePath, const QString &root)
{
    if (root.isEmpty())
        return;
    const QString prefix = QDir::cleanPath(root) + u'/';
    for (QString folder = QFileInfo(filePath).path(); folder.startsWith(prefix);
         folder = QFileInfo(folder).path()) {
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

KSDocumentManager::Timing KSDocumentManager::Timing::forProgram()
{
    Timing timing;
    const auto takeFromEnvironment = [](const char *name, std::chrono::milliseconds &interval) {
        bool valid = false;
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

KSDocumentManager::KSDocumentManager(Timing timing)
    : m_docInfoArch(std::make_shared<KSDocInfoArch>())
    , m_documentsFolder(std::make_shared<Folder>())
    , m_self(std::make_shared<KSDocumentManager *>(this))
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

    m_savingTimer.setSingleShot(true);
    m_savingTimer.setInterval(timing.saveInterval);
    QObject::connect(&m_savingTimer, &QTimer::timeout, [this] { autosave(); });
    m_copyStepTimer.setSingleShot(true);
    m_copyStepTimer.setInterval(0);
    QObject::connect(&m_copyStepTimer, &QTimer::timeout, [this] { copyStepForAutosave(); });
    m_scanTimer.setSingleShot(true);
    m_scanTimer.setInterval(timing.rescanInterval);
    QObject::connect(&m_scanTimer, &QTimer::timeout, [this] { scanDocumentsFolder(); });
    m_quietInterval = timing.quietInterval;
    m_saveInterval = timing.saveInterval;

    m_docInfoArch->setDelegate(this);
    saveModifiedDocs();
    KSSyncManager &syncManager = KSSyncManager::instance();
    syncManager.addDelegate(this);
    syncManager.setDataSource(this);
}

KSDocumentManager::~KSDocumentManager()
{
    m_journal.reset();
    m_docInfoArch->setDelegate(nullptr);
    KSSyncManager &syncManager = KSSyncManager::instance();
    syncManager.removeDelegate(this);
    if (syncManager.dataSource() == this)
        syncManager.setDataSource(nullptr);
}

void KSDocumentManager::setRawData(const KSDocumentInfoPtr &tree)
{
    if (tree == m_rawData)
        return;
    saveModifiedDocs();
    m_rawData = tree;
    m_data = tree;
}

std::shared_ptr<KSDocumentFactory> KSDocumentManager::documentFactory() const
{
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
    if (path.isEmpty() || !KSFileManager::isFolder(path) || !KSFileManager::hasRWAccess(path))
        return;
    // The pending changes are written to the folder they belong to: the pass goes to the
    // file-processing thread before the change does.
    saveModifiedDocs();
    // Behind the work queued for the folder on both workers.
    KSFileProcessingThread::instance().performBlock([self = std::weak_ptr(m_self), folder = m_documentsFolder, path] {
        ThreadPlus::performBlockWaitUntilDone(
            KSSyncThread::instance().thread(),
            [self, folder, path] {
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
                    if (changed)
                        store.processLoadedDocs({});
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
    if (!node)
        return false;
    const QString path = node->path();
    return !path.isEmpty() && path.endsWith(kAppSettingsID);
}

bool KSDocumentManager::cloudFolderEnabled() const
{
    const KSSyncService *cloudFolder = KSSyncManager::instance().serviceByID(u"iCloud"_s);
    return cloudFolder && cloudFolder->enabled();
}

void KSDocumentManager::performOnMainThread(const std::weak_ptr<KSDocumentManager *> &self,
                                            std::function<void(KSDocumentManager &)> block)
{
    ThreadPlus::performBlockOnMainThread([self, block = std::move(block)] {
        if (const auto alive = self.lock())
            block(**alive);
    });
}

void KSDocumentManager::armTimer(QTimer &timer)
{
    if (!timer.isActive())
        timer.start();
}

// ---- the load cycle ------------------------------------------------------------------------------

void KSDocumentManager::scanDocumentsFolder()
{
    emit reloadingStarted();
    const QString folder = documentsFolder();
    // Without a model, and with no other load under way that could bring one before this load
    // runs, what to read depends on nothing the main thread holds (no document's content): the
    // load marks it itself instead of waiting for the main thread, which at start makes the window.
    KSDocInfoArch::DocsMarker marker;
    if (!m_rawData && m_loadsUnderWay == 0) {
        m_docsKeptUnread.clear();
        marker = &clearReadMarks;
    }
    // The archive answers every scan of a folder, and none of no folder.
    if (!folder.isEmpty())
        ++m_loadsUnderWay;
    m_docInfoArch->findAndLoadDocsInFolder(folder, m_ftValidationBlock, false, cloudFolderEnabled(), std::move(marker));
}

void KSDocumentManager::docsTreeCreated(const KSDocumentInfoPtr &tree)
{
    if (!tree)
        return;
    m_docsKeptUnread.clear();
    m_structListings.clear();
    clearReadMarks(tree);
    if (m_rawData)
        markDocsToLoadIn(tree, m_rawData);
}

void KSDocumentManager::clearReadMarks(const KSDocumentInfoPtr &tree)
{
    // A settings file that could not be read keeps its mark, so that the unread defaults are never
    // taken for the user's settings.
    KSTreeItemList unreadSettings;
    for (const KSTreeItemPtr &child : tree->childItems()) {
        if (child->needsReloading() && isSettingsDoc(asDocInfo(child)))
            unreadSettings << child;
    }
    tree->setNeedsReloadingDeep(false, true);
    for (const KSTreeItemPtr &settings : std::as_const(unreadSettings))
        settings->setNeedsReloading(true);
}

void KSDocumentManager::markDocsToLoadIn(const KSTreeItemPtr &node, const KSTreeItemPtr &model)
{
    const KSDocumentInfoPtr newNode = asDocInfo(node);
    const KSDocumentInfoPtr modelNode = asDocInfo(model);
    if (!newNode || !modelNode)
        return;
    bool reload = false;
    if (!modelNode->isGroup() && modelNode->isContentLoaded()) {
        const QString path = modelNode->path();
        reload = !path.isEmpty() && QFileInfo::exists(path);
        // What the store wrote itself (or read last) holds nothing new for the model: reading it
        // again would only cost the time of a load, and a merge that reloads the editor. A clean
        // load takes everything from the files. So does a document that "struct" lists otherwise
        // than the model shows it (renamed on another computer, say): its file tells which of the
        // two holds the document as it is.
        const std::optional<KSFileStamp> stamp = modelNode->fileStamp();
        if (reload && stamp && !m_loadCleanSandboxData && stamp == KSFileStamp::ofPath(path)
            && newNode->isEqual(*modelNode, false)) {
            reload = false;
            m_docsKeptUnread.insert(modelNode->ID());
        }
        // Taken before the file is read over it.
        if (reload)
            m_structListings.insert(modelNode->ID(), newNode->copyDeep(false));
    }
    newNode->setNeedsReloading(reload);
    // Looked up from the root, so a document moved to another folder is still found.
    const KSTreeItemPtr newRoot = newNode->rootItem();
    for (const KSTreeItemPtr &child : modelNode->childItems())
        markDocsToLoadIn(newRoot->itemByID(child->ID()), child);
}

void KSDocumentManager::docsLoaded(const KSDocsLoadResult *result)
{
    // While the autosave copies the rows in steps, what a load read waits for the copy's end:
    // taking it in copies the open documents' rows, which would finish the copy in one go.
    if (result && m_copyingForAutosave)
        m_loadsDuringCopy << *result;
    else if (result)
        processLoadedDocs(*result);
    m_loadsUnderWay = std::max(0, m_loadsUnderWay - 1);
    emit reloadingEnded();
    importITFS();
    armTimer(m_scanTimer);
    if (std::exchange(m_saveAfterLoad, false))
        saveModifiedDocs();
}

void KSDocumentManager::docsLoadSkipped()
{
    m_loadsUnderWay = std::max(0, m_loadsUnderWay - 1);
    // Another thread held "struct": try again at the next rescan instead of never.
    armTimer(m_scanTimer);
}

void KSDocumentManager::processLoadedDocs(const KSDocsLoadResult &result)
{
    if (result.docsToLoad && m_rawData && m_loadCleanSandboxData && needToSave()) {
        // The files were read before the model's unsaved changes were written: taking them as
        // the model would drop those changes. They are written first and the folder read again.
        saveModifiedDocs();
        scanDocumentsFolder();
        return;
    }
    processLoadedSettings(result);
    const KSDocumentInfoPtr &tree = result.docsToLoad;
    const KSDocumentInfoPtr &base = result.baseDocs;

    QStringList newIDs;
    for (const KSDocumentInfoPtr &doc : result.loadedDocs) {
        if (!doc || doc->ID().isEmpty())
            continue;
        const QString path = doc->path();
        if (path.isEmpty() || !(path.endsWith(kAppSettingsID) || path.endsWith(kStructName)))
            newIDs << doc->ID();
    }

    if (!tree || !m_rawData || m_loadCleanSandboxData) {
        m_loadCleanSandboxData = false;
        if (m_rawData)
            m_rawData->setEventsNotifier(nullptr);
        if (tree) {
            tree->setEventsNotifier(this);
            tree->beginObservation();
        }
        emit dataWillLoad(newIDs);
        setRawData(tree);
        m_baseData = base;
        writeStructWhereItListsOtherwise(m_rawData);
        recoverFromJournals();
        finishModelUpdate(newIDs, true);
        return;
    }

    const KSDocumentInfoPtr model = m_rawData;
    // A document kept unread counts as one whose reading failed: it keeps what the model and the
    // base hold. Its file holds what the model took in already, so its rows are never compared
    // (at a million rows that took seconds of the main thread at every scan).
    const QSet<QString> keptUnread = std::exchange(m_docsKeptUnread, {});
    for (const QString &id : keptUnread) {
        for (const KSDocumentInfoPtr &read : {tree, base}) {
            const KSDocumentInfoPtr node = read ? asDocInfo(read->itemByID(id)) : nullptr;
            if (node && !node->isContentLoaded())
                node->setNeedsReloading(true);
        }
    }
    replaceNotLoadedItemsWithOldItems(tree, model);
    replaceNotLoadedItemsWithOldItems(base, m_baseData);

    const bool diskChanged = hasChangesLastLoaded(tree, m_baseData, keptUnread);
    const bool modelDiffers = diskChanged && hasChangesLastLoaded(tree, model, keptUnread);
    // The model's changes are reported as one, but a batch takes in every row of the open
    // documents (a tenth of a second each way at a million rows): none for a scan that changes
    // nothing, which is the scan of almost every minute.
    const bool batch = modelDiffers || model->ID() != tree->ID() || versionsDiffer(model, tree);
    if (batch)
        model->beginMultipleChanges();
    model->setID(tree->ID());

    bool threeWay = false;
    bool baseDiffers = false;
    if (!diskChanged) {
        // Nothing changed on disk since the last load: the model stays as it is.
    } else if (!modelDiffers) {
        m_baseData = base;
    } else {
        threeWay = true;
        emit dataWillLoad(newIDs);
        baseDiffers = !m_baseData || !m_baseData->isEqual(*tree, false);
        const QStringList modifiedIDs = model->modifiedItemsIDs();
        const QStringList evernoteIDs = docIDsNeedToSyncWithEN(model);
        if (m_baseData) {
            lendUnchangedContentToBase(tree, model, m_baseData);
            shareBaseContentOfUnreadDocs(tree, m_baseData, keptUnread);
        }
        model->beginLoading();
        KSTreeItemMerge::configureTreeItemWithVersionUsingBase(*model, *tree,
                                                               m_baseData ? m_baseData.get() : model.get());
        model->endLoading();
        m_baseData = base;
        markNeedToSyncWithEvernote(model, evernoteIDs);
        // The items modified before the merge are modified after it, and so is every document
        // that now differs from its file: where both sides changed a row, the merge kept this
        // side's value, which the file does not hold yet.
        model->setModifiedDeep(false, true);
        for (const QString &id : modifiedIDs) {
            if (const KSTreeItemPtr item = model->itemByID(id))
                item->setModified(true);
        }
        for (const KSDocumentInfoPtr &read : tree->allDocuments()) {
            if (keptUnread.contains(read->ID()))
                continue;
            const KSDocumentInfoPtr merged = read->isContentLoaded() ? asDocInfo(model->itemByID(read->ID())) : nullptr;
            if (merged && merged->isContentLoaded() && !merged->isEqual(*read)) {
                merged->setModified(true);
                // Its journal records this side's changes against a file that is no longer there.
                if (m_journal)
                    m_journal->requireWholeSave(merged->ID());
            }
        }
    }
    const bool versionsChanged = updateItemsVersionsWithVersions(model, tree);
    if (batch)
        model->endMultipleChanges();
    writeStructWhereItListsOtherwise(model);

    if (versionsChanged)
        finishModelUpdate(newIDs, true);
    else if (threeWay)
        finishModelUpdate(newIDs, baseDiffers);
}

void KSDocumentManager::writeStructWhereItListsOtherwise(const KSDocumentInfoPtr &model)
{
    // "struct" is what the next start shows before any document is read: one that lists a document
    // otherwise than the model now holds it (the file of another computer's rename came before
    // its "struct") is written again, or the rename would be undone by a restart here, and then by
    // the next save of the document everywhere.
    const QHash<QString, KSTreeItemPtr> listings = std::exchange(m_structListings, {});
    if (!model || model->modified())
        return;
    for (auto it = listings.cbegin(); it != listings.cend(); ++it) {
        const KSTreeItemPtr node = model->itemByID(it.key());
        if (node && !node->isEqual(*it.value(), false)) {
            model->setModified(true);
            return;
        }
    }
}

void KSDocumentManager::finishModelUpdate(const QStringList &newIDs, bool treeChanged)
{
    // A document that the load took out of the model (another computer deleted it) takes its
    // journal along, as it takes its unsaved changes.
    if (m_journal) {
        for (const QString &id : m_journal->documentIDs()) {
            if (!asDocInfo(docByID(id)))
                m_journal->forget(id);
        }
    }
    KSLog::log(u"LOAD::Model updated from sandbox"_s);
    emit dataDidLoad(newIDs);
    if (treeChanged)
        emit docsTreeChanged();
}

void KSDocumentManager::processLoadedSettings(const KSDocsLoadResult &result)
{
    const KSDocumentInfoPtr &tree = result.docsToLoad;
    const KSDocumentInfoPtr &base = result.baseDocs;
    if (!tree || !base)
        return;
    const auto takeSettings = [](const KSDocumentInfoPtr &from) -> KSDocumentInfoPtr {
        for (const KSTreeItemPtr &child : from->childItems()) {
            const KSDocumentInfoPtr node = asDocInfo(child);
            if (isSettingsDoc(node)) {
                // Taking the settings out is no change of the tree (which may still be modified
                // for a "struct" to be written).
                const bool modified = from->modified();
                from->deleteChild(child);
                from->setModified(modified);
                return node;
            }
        }
        return {};
    };
    const KSDocumentInfoPtr settings = takeSettings(tree);
    takeSettings(base);

    if (!settings && m_appSettings) {
        // The file is gone (or never was): the settings the user has are written back.
        m_appSettings->setModified(true);
        return;
    }
    if (!m_appSettings) {
        if (settings && settings->needsReloading()) {
            // There is nothing to keep instead: the file is read now, waiting for the thread
            // that holds it, so that unread defaults are never saved over the user's settings.
            const QString path = settings->path();
            KSFileLocker::instance().lockFile(path);
            KSDocInfoArch().load(settings, false, false);
            KSFileLocker::instance().unlockFile(path);
        }
        m_appSettings = settings;
        if (!m_appSettings) {
            if (const auto factory = documentFactory()) {
                m_appSettings = factory->createAppSettings();
                m_appSettings->setPath(settingsPath());
                m_appSettings->setID(kAppSettingsID);
                m_appSettings->setModified(true);
                KSLog::log(u"MODEL::Default app settings were created"_s);
            }
        }
        if (m_appSettings) {
            m_appSettings->setEventsNotifier(this);
            m_appSettings->beginObservation();
            docChanged(m_appSettings);
        }
        return;
    }
    if (settings->needsReloading())
        return;  // the file could not be read: the settings item stays as it is
    m_appSettings->setID(settings->ID());
    const bool modified = m_appSettings->modified();
    const bool differs = !m_appSettings->isEqual(*settings, true, false);
    // With the item itself as base, every value in which the file differs is taken over.
    KSTreeItemMerge::mergeWithTo(*m_appSettings, settings.get(), m_appSettings.get());
    m_appSettings->setModified(modified);
    m_appSettings->setEventsNotifier(this);
    if (differs)
        docChanged(m_appSettings);
}

bool KSDocumentManager::hasChangesLastLoaded(const KSDocumentInfoPtr &tree, const KSDocumentInfoPtr &lastLoaded,
                                              const QSet<QString> &keptUnread)
{
    if (!tree || !lastLoaded)
        return false;
    if (!lastLoaded->isEqual(*tree, false))
        return true;
    // A document read in this load is compared by its rows, never by its version number alone: a
    // sync pass raises the open document's version when it stamps a file it sent, and a file it
    // then brings in with the other computer's rows can carry that same number.
    for (const KSDocumentInfoPtr &doc : lastLoaded->allDocuments()) {
        const KSDocumentInfoPtr read = asDocInfo(tree->itemByID(doc->ID()));
        if (!read)
            return true;
        if (!read->isContentLoaded() || keptUnread.contains(doc->ID()))
            continue;
        if (!doc->isContentLoaded() || !read->isEqual(*doc))
            return true;
    }
    return false;
}

void KSDocumentManager::lendUnchangedContentToBase(const KSDocumentInfoPtr &tree, const KSDocumentInfoPtr &model,
                                                   const KSDocumentInfoPtr &base)
{
    // An open document whose base copy was never read has no base rows: the merge would keep the
    // model's rows as they are and drop every row another writer added to the file. While the user
    // has changed nothing since the last load or save, the model's rows are that base.
    for (const KSDocumentInfoPtr &read : tree->allDocuments()) {
        if (!read->isContentLoaded())
            continue;
        const KSDocumentInfoPtr open = asDocInfo(model->itemByID(read->ID()));
        const KSDocumentInfoPtr last = asDocInfo(base->itemByID(read->ID()));
        if (!open || !last || last->isContentLoaded() || !open->isContentLoaded() || open->modified())
            continue;
        last->copyFrom(*open, false);
        last->setModified(false);
    }
}

void KSDocumentManager::shareBaseContentOfUnreadDocs(const KSDocumentInfoPtr &tree, const KSDocumentInfoPtr &base,
                                                     const QSet<QString> &keptUnread)
{
    // The file of a document kept unread holds nothing the model lacks: the version of the merge
    // holds the base's rows, the very copy, which the merge takes for unchanged without reading
    // them (the open document keeps its own rows, as it would if they were compared).
    for (const QString &id : keptUnread) {
        const KSDocumentInfoPtr read = asDocInfo(tree->itemByID(id));
        const KSDocumentInfoPtr last = asDocInfo(base->itemByID(id));
        if (read && last && last->isContentLoaded())
            read->setContentCopyOf(*last);
    }
}

void KSDocumentManager::replaceNotLoadedItemsWithOldItems(const KSTreeItemPtr &node, const KSTreeItemPtr &old)
{
    if (!node || !old)
        return;
    node->beginLoading();
    // A document whose reading failed keeps what the model (or the base) had.
    if (!node->isGroup() && node->needsReloading())
        node->copyFrom(*old, false);
    const KSTreeItemPtr oldRoot = old->rootItem();
    for (const KSTreeItemPtr &child : node->childItems())
        replaceNotLoadedItemsWithOldItems(child, oldRoot->itemByID(child->ID()));
    node->endLoading();
}

bool KSDocumentManager::versionsDiffer(const KSDocumentInfoPtr &model, const KSDocumentInfoPtr &versions)
{
    for (const KSTreeItemPtr &item : versions->allElementsArray()) {
        const KSDocumentInfoPtr version = asDocInfo(item);
        const KSDocumentInfoPtr node = version ? asDocInfo(model->itemByID(version->ID())) : nullptr;
        if (node
            && (node->versionNumber() != version->versionNumber() || node->isDownloading() != version->isDownloading()
                || node->modificationDate() != version->modificationDate()
                || (version->fileStamp() && node->fileStamp() != version->fileStamp())))
            return true;
    }
    return false;
}

bool KSDocumentManager::updateItemsVersionsWithVersions(const KSDocumentInfoPtr &model,
                                                        const KSDocumentInfoPtr &versions)
{
    if (!model || !versions)
        return false;
    bool downloadingChanged = false;
    for (const KSTreeItemPtr &item : versions->allElementsArray()) {
        const KSDocumentInfoPtr version = asDocInfo(item);
        const KSDocumentInfoPtr node = version ? asDocInfo(model->itemByID(version->ID())) : nullptr;
        if (!node)
            continue;
        if (node->isDownloading() != version->isDownloading())
            downloadingChanged = true;
        node->setVersionNumber(version->versionNumber());
        node->setIsDownloading(version->isDownloading());
        node->setModificationDate(version->modificationDate());
        // Only a file read now tells which state of it the model has taken in.
        if (version->fileStamp())
            node->setFileStamp(version->fileStamp());
    }
    return downloadingChanged;
}

QStringList KSDocumentManager::docIDsNeedToSyncWithEN(const KSDocumentInfoPtr &tree)
{
    QStringList ids;
    if (!tree)
        return ids;
    for (const KSDocumentInfoPtr &doc : tree->allDocuments()) {
        if (!doc->ID().isEmpty() && doc->needToSyncWithEvernote())
            ids << doc->ID();
    }
    return ids;
}

void KSDocumentManager::markNeedToSyncWithEvernote(const KSDocumentInfoPtr &tree, const QStringList &ids)
{
    if (!tree)
        return;
    for (const KSTreeItemPtr &item : tree->allElementsArray()) {
        const KSDocumentInfoPtr node = asDocInfo(item);
        if (node && !node->ID().isEmpty() && node->needToSyncWithEvernote() != ids.contains(node->ID()))
            node->setNeedToSyncWithEvernote(ids.contains(node->ID()));
    }
}

void KSDocumentManager::docContentLoaded(const KSDocumentInfoPtr &doc)
{
    if (!doc || !doc->isContentLoaded() || !m_baseData)
        return;
    // A scan under way marked what to read before the document had content: its tree holds none
    // of it, which a merge would take for rows deleted on disk. It keeps the document's content
    // as it keeps that of a document it leaves unread (a file changed since the reading has
    // another stamp now, and the next scan reads it).
    if (m_loadsUnderWay > 0)
        m_docsKeptUnread.insert(doc->ID());
    const KSDocumentInfoPtr base = asDocInfo(m_baseData->itemByID(doc->ID()));
    if (!base || base->isContentLoaded())
        return;
    // Kept frozen (compact, sharing the model's strings) until a merge needs it.
    base->setContentCopyOf(*doc);
    // The document's first save makes a snapshot of the same size: its storage is readied on the
    // file thread meanwhile, not faulted in on the main thread when the save starts.
    for (const KSTreeItemPropertyKey *key : base->classInfo().treeItemKeys()) {
        if (std::shared_ptr<const KSTreeSnapshot> frozen = base->frozenHeldTree(*key))
            KSFileProcessingThread::instance().performBlock([frozen] { frozen->prepareSpareStorage(); });
    }
    base->setVersionNumber(doc->versionNumber());
    KSLog::log(u"BASE_DATA::Setup loaded content to base data: %1"_s.arg(base->ID()));
    KSLog::log(u"LOAD_EXT::Updated base tree with content of loaded doc: %1"_s.arg(doc->ID()));
}

// ---- the recovery journal --------------------------------------------------------------------------

void KSDocumentManager::enableRecoveryJournal(const QString &folder)
{
    if (folder.isEmpty() || m_journal)
        return;
    m_journal = std::make_unique<KSRecoveryJournal>(folder);
    KSArch::setReplaceObserver(m_journal->replaceObserver());
}

int KSDocumentManager::addRecoveryObserver(std::function<void()> observer)
{
    const int id = m_nextObserverID++;
    m_recoveryObservers.insert(id, std::move(observer));
    return id;
}

void KSDocumentManager::removeRecoveryObserver(int id)
{
    m_recoveryObservers.remove(id);
}

void KSDocumentManager::recoverFromJournals()
{
    if (!m_journal || m_journalRecovered || !m_rawData)
        return;
    m_journalRecovered = true;
    const QHash<QString, QList<KSJournalRecord>> journals = m_journal->journalsOnDisk();
    QList<Recovery> recovered;
    for (auto it = journals.cbegin(); it != journals.cend(); ++it) {
        const QString &id = it.key();
        const QList<KSJournalRecord> &records = it.value();
        if (!KSJournalReplay::recordsChanges(records))
            continue;
        const QString title = KSJournalReplay::titleOf(records);
        const auto doc = std::dynamic_pointer_cast<DMDocument>(docByID(id));
        // Replayed into the document as changes of this run: journaled again, saved by the next
        // pass (its first write in this run is never put off).
        if (doc && doc->loadContent() && doc->context()) {
            const KSJournalReplay::Outcome outcome =
                KSJournalReplay::replay(doc.get(), *doc->context(), records, doc->fileStamp());
            KSLog::log(u"JOURNAL::Recovered %1 changes of \"%2\" (%3 left out, %4 already saved, file %5)"_s
                           .arg(outcome.operations)
                           .arg(doc->title())
                           .arg(outcome.skipped)
                           .arg(outcome.generationsHeld)
                           .arg(outcome.exact ? u"as journaled"_s : u"changed since"_s));
            if (doc->modified())
                recovered << Recovery{doc->title(), {}};
            continue;
        }
        // The document is gone (another computer deleted it, or it was never saved) or cannot be
        // read: the rows typed into it are kept in an outline of their own.
        const QString newTitle = QCoreApplication::translate("KSDocumentManager", "%1 (recovered)")
                                     .arg(title.isEmpty() ? QCoreApplication::translate("KSDocumentManager", "Outline")
                                                          : title);
        recoverIntoNewOutline(newTitle, records);
        recovered << Recovery{title, newTitle};
    }
    // The replayed changes are on disk in this run's journals before the old ones go.
    m_journal->recordNow();
    for (auto it = journals.cbegin(); it != journals.cend(); ++it) {
        if (!m_journal->hasFile(it.key()))
            m_journal->discard(it.key());
    }
    if (recovered.isEmpty())
        return;
    m_recoveries << recovered;
    const QList<std::function<void()>> observers = m_recoveryObservers.values();
    for (const std::function<void()> &observer : observers)
        observer();
}

void KSDocumentManager::recoverIntoNewOutline(const QString &title, const QList<KSJournalRecord> &records)
{
    const auto factory = documentFactory();
    const auto doc = std::dynamic_pointer_cast<DMDocument>(factory ? factory->createDocument() : nullptr);
    if (!doc || !m_rawData) {
        KSLog::log(u"ERROR::Recovered rows have no outline to go to: %1"_s.arg(title));
        return;
    }
    if (const auto settings = std::dynamic_pointer_cast<DMAppSettings>(m_appSettings))
        doc->configureWithDefaultParams(*settings);
    doc->setTitle(title);
    doc->setModified(true);
    doc->setNeedsReloading(false);
    if (!m_rawData->addChild(doc) || !doc->context())
        return;
    const KSJournalReplay::Outcome outcome = KSJournalReplay::recover(*doc->context(), records);
    KSLog::log(u"JOURNAL::Recovered %1 rows into the new outline \"%2\""_s.arg(outcome.operations).arg(title));
}

// ---- the save cycle ------------------------------------------------------------------------------

void KSDocumentManager::saveModifiedDocs()
{
    startPass({});
}

void KSDocumentManager::startPass(const QSet<QString> &deferred)
{
    // A copy in steps under way is finished by this pass's copy (see DMDocument).
    m_copyingForAutosave = false;
    m_copyStepTimer.stop();
    QList<KSDocumentInfoPtr> roots;
    if (m_rawData)
        roots << m_rawData;
    if (m_appSettings)
        roots << m_appSettings;
    // The documents this pass writes; those left for later count as unmodified for its copy.
    Pass pass;
    QList<KSDocumentInfoPtr> written;
    QList<KSDocumentInfoPtr> held;
    if (m_rawData) {
        for (const KSDocumentInfoPtr &doc : m_rawData->allDocuments()) {
            if (doc->isGroup() || !doc->modified())
                continue;
            if (deferred.contains(doc->ID())) {
                held << doc;
                doc->setModified(false);
                continue;
            }
            pass.ids << doc->ID();
            pass.titles << doc->title();
            if (doc->isContentLoaded())
                written << doc;
        }
    }
    if (m_journal)
        m_journal->saveStarting(written);
    m_passes << pass;
    // A pass with nothing to write reports back before startSaving returns.
    ++m_savesUnderWay;
    m_docInfoArch->startSaving(roots, true);
    for (const KSDocumentInfoPtr &doc : std::as_const(held))
        doc->setModified(true);
    // As a load that comes in during the pass is.
    for (const KSDocsLoadResult &load : std::exchange(m_loadsDuringCopy, {}))
        processLoadedDocs(load);
}

void KSDocumentManager::autosave()
{
    autosaveOfKind(PassKind::Autosave);
}

void KSDocumentManager::autosaveOfKind(PassKind kind)
{
    // One pass at a time: a pass made while another is under way would carry the file's stamp
    // from before that one's write, take it for another writer's change and merge the file back.
    if (m_savesUnderWay > 0) {
        if (!m_saveWhenPassEnds || kind == PassKind::Autosave)
            m_kindWhenPassEnds = kind;
        m_saveWhenPassEnds = true;
        return;
    }
    if (m_copyingForAutosave)
        return;
    m_autosaveDeferred = deferredDocuments(kind);
    m_copyingForAutosave = true;
    copyStepForAutosave();
}

QSet<QString> KSDocumentManager::deferredDocuments(PassKind kind) const
{
    QSet<QString> deferred;
    if (kind == PassKind::Forced || !m_journal || !m_rawData)
        return deferred;
    const qint64 now = KSScheduler::now();
    for (const KSDocumentInfoPtr &doc : m_rawData->allDocuments()) {
        if (doc->isGroup() || !doc->modified() || !doc->isContentLoaded() || !m_journal->covers(*doc))
            continue;
        auto cost = m_writeCosts.find(doc->ID());
        if (cost == m_writeCosts.end()) {
            // Not written in this run yet: as dear as its file is large, from now on.
            cost = m_writeCosts.insert(doc->ID(), {qint64(doc->size()) * 1000 / kAssumedWriteBytesPerSecond, now});
        }
        const qint64 since = now - cost->endedAt;
        // The file-processing thread writes at most a tenth of the time; a document that is
        // dear to write is written at most once per autosave period, by the autosave.
        const bool dear = cost->milliseconds >= kCheapWrite.count();
        if (since < 9 * cost->milliseconds || (dear && kind == PassKind::AfterPause && since < m_saveInterval.count()))
            deferred.insert(doc->ID());
    }
    return deferred;
}

void KSDocumentManager::copyStepForAutosave()
{
    // A step takes half a frame of the display: the window keeps painting and taking keys.
    constexpr std::chrono::milliseconds kStep{8};
    if (!m_copyingForAutosave)
        return;
    const QDeadlineTimer deadline(kStep);
    if (m_rawData) {
        for (const KSDocumentInfoPtr &doc : m_rawData->allDocuments()) {
            if (doc->modified() && doc->isContentLoaded() && !m_autosaveDeferred.contains(doc->ID())
                && !doc->prepareContentCopy(deadline)) {
                m_copyStepTimer.start();
                return;
            }
        }
    }
    // A step that used its time leaves the pass's start to a turn of its own.
    if (deadline.hasExpired()) {
        m_copyStepTimer.start();
        return;
    }
    startPass(std::exchange(m_autosaveDeferred, {}));
}

void KSDocumentManager::noteModelChanged()
{
    // One clock read per report, which is all a report costs here: the save is asked for once and
    // looks at the time of the last activity when it is due.
    m_lastActivity = KSScheduler::now();
    if (!m_scheduler.isPending(u"quiet"_s))
        m_scheduler.after(u"quiet"_s, int(m_quietInterval.count()), [this] { quietSaveDue(); });
}

void KSDocumentManager::noteTypingActivity()
{
    m_lastActivity = KSScheduler::now();
    if (m_journal)
        m_journal->noteTyping();
}

QStringList KSDocumentManager::documentsBeingSaved() const
{
    QStringList titles;
    for (const Pass &pass : m_passes)
        titles << pass.titles;
    return titles;
}

void KSDocumentManager::quietSaveDue()
{
    const qint64 quietFor = KSScheduler::now() - m_lastActivity;
    if (quietFor < m_quietInterval.count()) {
        m_scheduler.after(u"quiet"_s, int(m_quietInterval.count() - quietFor), [this] { quietSaveDue(); });
        return;
    }
    // One pass at a time: a pass under way is followed by one more once it has reported, which
    // takes whatever changed meanwhile.
    autosaveOfKind(PassKind::AfterPause);
}

bool KSDocumentManager::needToSave() const
{
    return (m_rawData && m_rawData->hasModifiedItems()) || (m_appSettings && m_appSettings->hasModifiedItems());
}

void KSDocumentManager::docsSaved(const KSDocsSaveResult *result)
{
    m_savesUnderWay = std::max(0, m_savesUnderWay - 1);
    // A pass with nothing to write reports within its own start, after the passes before it.
    const Pass pass = m_passes.isEmpty() ? Pass() : result ? m_passes.takeFirst() : m_passes.takeLast();
    processSavedDocs(result);
    updateSaveFailure(result);
    if (result) {
        QHash<QString, KSFileStamp> landed;
        const qint64 now = KSScheduler::now();
        for (const KSDocumentInfoPtr &saved : result->savedDocs) {
            if (saved->isGroup())
                continue;
            if (const std::optional<KSFileStamp> stamp = saved->fileStamp())
                landed.insert(saved->ID(), *stamp);
            if (const auto took = result->writeNanoseconds.constFind(saved->ID()); took != result->writeNanoseconds.cend()) {
                m_writeCosts.insert(saved->ID(), {*took / 1000000, now});
                ++m_writeStatistics.documents;
                m_writeStatistics.bytes += qint64(saved->size());
                m_writeStatistics.nanoseconds += *took;
            }
        }
        QStringList notSaved;
        for (const QString &id : pass.ids) {
            if (!landed.contains(id))
                notSaved << id;
        }
        if (m_journal)
            m_journal->saveEnded(landed, notSaved);
    }
    if (result && !result->changedOnDisk.isEmpty()) {
        // A sync waiting for this save waits for the one after the merge.
        m_saveAfterLoad = true;
        scanDocumentsFolder();
    } else if (m_shouldSyncAfterSave) {
        // The flag is still set while the sync manager asks shouldStartSyncing, so this request
        // passes.
        KSSyncManager::instance().sync();
        m_shouldSyncAfterSave = false;
    }
    emit documentsSaved();
    armTimer(m_savingTimer);
    if (m_saveWhenPassEnds && !isSaving()) {
        m_saveWhenPassEnds = false;
        autosaveOfKind(std::exchange(m_kindWhenPassEnds, PassKind::AfterPause));
    }
}

QString KSDocumentManager::reasonOfWriteError(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC:
        return QCoreApplication::translate("KSDocumentManager", "the disk is full");
    case EDQUOT:
        return QCoreApplication::translate("KSDocumentManager", "the disk quota is used up");
    case EROFS:
        return QCoreApplication::translate("KSDocumentManager", "the disk is read-only");
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("KSDocumentManager", "the folder may not be written to");
    case EIO:
        return QCoreApplication::translate("KSDocumentManager", "the disk reported an error");
    default:
        return QString::fromLocal8Bit(std::strerror(errorNumber));
    }
}

void KSDocumentManager::updateSaveFailure(const KSDocsSaveResult *result)
{
    // A pass with nothing to write tells nothing of the disk.
    if (!result)
        return;
    std::optional<SaveFailure> failure;
    if (result->writeErrorNumber != 0)
        failure = SaveFailure{result->writeErrorNumber, reasonOfWriteError(result->writeErrorNumber), documentsFolder()};
    const bool changed = failure.has_value() != m_saveFailure.has_value()
        || (failure && failure->errorNumber != m_saveFailure->errorNumber);
    if (failure && changed) {
        KSLog::log(u"ERROR::Documents cannot be saved in %1: %2; they are kept and saved again later"_s.arg(
            failure->folder, failure->reason));
    } else if (!failure && changed) {
        KSLog::log(u"SAVE::Documents saved again in %1"_s.arg(documentsFolder()));
    }
    m_saveFailure = std::move(failure);
    if (!changed)
        return;
    // A copy: an observer may remove itself.
    const QList<SaveFailureObserver> observers = m_saveFailureObservers.values();
    for (const SaveFailureObserver &observer : observers)
        observer(m_saveFailure);
}

int KSDocumentManager::addSaveFailureObserver(SaveFailureObserver observer)
{
    const int id = m_nextObserverID++;
    m_saveFailureObservers.insert(id, std::move(observer));
    return id;
}

void KSDocumentManager::removeSaveFailureObserver(int id)
{
    m_saveFailureObservers.remove(id);
}

void KSDocumentManager::processSavedDocs(const KSDocsSaveResult *result)
{
    if (!result)
        return;
    const auto modelItem = [this](const QString &id) {
        KSTreeItemPtr item = m_rawData ? m_rawData->itemByID(id) : nullptr;
        return item || !m_appSettings ? item : m_appSettings->itemByID(id);
    };
    // What is still modified in a copy was not written: the model's item is marked again, so
    // the next pass retries it (the settings too, also before there is a model).
    for (const KSDocumentInfoPtr &copy : result->docsToSave) {
        for (const KSTreeItemPtr &unsaved : copy->modifiedItems()) {
            if (const KSTreeItemPtr item = modelItem(unsaved->ID()))
                item->setModified(true);
        }
    }
    for (const KSDocumentInfoPtr &saved : result->savedDocs) {
        const KSDocumentInfoPtr node = asDocInfo(modelItem(saved->ID()));
        if (node) {
            node->setModificationDate(saved->modificationDate());
            node->setSize(saved->size());
            // A save that merged a newer file in wrote more than the model holds (and a greater
            // version): the next scan reads it.
            node->setFileStamp(saved->versionNumber() == node->versionNumber() ? saved->fileStamp() : std::nullopt);
        }
        if (!saved->isGroup() && saved->isContentLoaded() && !result->mergedWhileSaved.contains(saved->ID())) {
            takeSavedDocumentAsBase(saved, node);
            continue;
        }
        // The file as the save left it is the file as last seen on disk. A base still naming the
        // file before the save would make a newer file's size and date a conflict of all three,
        // which stops the merge of that file, and the next save would write over it.
        if (const KSDocumentInfoPtr base = m_baseData ? asDocInfo(m_baseData->itemByID(saved->ID())) : nullptr) {
            base->setModificationDate(saved->modificationDate());
            base->setSize(saved->size());
        }
    }
}

void KSDocumentManager::takeSavedDocumentAsBase(const KSDocumentInfoPtr &saved, const KSDocumentInfoPtr &node)
{
    // What the save wrote is what the model and the file both start from now, so the next merge
    // starts from it: a row saved and deleted here since is no row that only the other writer has
    // (which the merge would bring back), and a saved row that the other writer deleted goes here
    // too. (A save that merged a newer file in wrote rows the model has not taken in yet: there
    // the base stays, and the next scan merges that file.)
    if (!m_baseData)
        return;
    if (const KSDocumentInfoPtr base = asDocInfo(m_baseData->itemByID(saved->ID()))) {
        base->copyFrom(*saved, false);
        base->setModified(false);
        return;
    }
    // A document made since the last scan is not in the base yet: without a base the merge keeps
    // every row of both sides, deleted ones included, and takes the other writer's title of each
    // row they both have. It goes where the model has it.
    const KSTreeItemPtr parent = node ? node->parent() : nullptr;
    const KSTreeItemPtr baseParent = parent ? m_baseData->itemByID(parent->ID()) : nullptr;
    if (!baseParent || !baseParent->isGroup())
        return;
    const KSTreeItemPtr copy = saved->copyDeep(false);
    baseParent->beginLoading();
    copy->beginLoading();
    copy->setModified(false);
    copy->endLoading();
    baseParent->addChildAtIndex(copy, std::min(parent->indexOfChild(node.get()), baseParent->totalChildsCount()));
    baseParent->endLoading();
}

KSDocumentInfoPtr KSDocumentManager::createDocWithFileInfo(const KSFileInfoPtr &fileInfo)
{
    const auto factory = documentFactory();
    return fileInfo && factory ? factory->createDocWithFileInfo(fileInfo) : nullptr;
}

std::optional<bool> KSDocumentManager::resolveConflictBetweenLoadedAndSandbox(KSSerializationProtocol *object,
                                                                             const QString &path)
{
    const auto *xml = dynamic_cast<KSDocumentInfoXML *>(object);
    const KSDocumentInfoPtr saving = xml ? xml->node() : nullptr;
    if (!saving || path.isEmpty())
        return false;
    const QString name = QFileInfo(path).fileName();
    KSLog::log(u"FILES::Conflict detected during saving: %1"_s.arg(name));
    const QUrl url = QUrl::fromLocalFile(path);
    const KSDocumentInfoPtr version = loadDocumentOriginalNameBaseVersion(url, {}, false);
    if (!version)
        return true;
    const KSDocumentInfoPtr base = loadDocumentOriginalNameBaseVersion(url, {}, true);
    if (!base) {
        KSLog::log(u"WARNING::Unable to load base version, skip saving: %1"_s.arg(name));
        return false;
    }
    KSTreeItemMerge::configureTreeItemWithVersionUsingBase(*saving, *version, base.get(), KSMergeOptionTakeVersion);
    saving->setVersionNumber(std::max(saving->versionNumber(), version->versionNumber()));
    KSLog::log(u"FILES::Resolved conflict during saving: %1"_s.arg(name));
    return true;
}

// ---- documents and folders -----------------------------------------------------------------------

KSDocumentInfoPtr KSDocumentManager::docByPath(const QString &path) const
{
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
    return createNewDocWithTitleWithIDAtPath(isGroup, {}, {}, path);
}

KSDocumentInfoPtr KSDocumentManager::createNewDocWithTitleAtPath(bool isGroup, const QString &title,
                                                                 const KSIndexPath &path)
{
    return createNewDocWithTitleWithIDAtPath(isGroup, title, {}, path);
}

KSDocumentInfoPtr KSDocumentManager::createNewDocWithTitleWithIDAtPath(bool isGroup, const QString &title,
                                                                       const QString &id, const KSIndexPath &path)
{
    const auto factory = documentFactory();
    if (!m_rawData || path.isEmpty() || !factory)
        return {};
    const KSDocumentInfoPtr node = isGroup ? factory->createGroup() : factory->createDocument();
    if (!node)
        return {};
    node->setIsGroup(isGroup);
    node->setModified(true);
    node->setNeedsReloading(false);
    if (!id.isEmpty())
        node->setID(id);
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
    if (!path)
        return {};
    const QString title = titleFromPath(relPath);
    return createNewDocWithTitleAtPath(isGroup, title.isEmpty() ? QString() : title, *path);
}

KSTreeItemPtr KSDocumentManager::groupAtRelPath(const QString &relPath, KSIndexPath *indexPath) const
{
    if (!m_rawData)
        return {};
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
    const KSTreeItemPtr group = groupAtRelPath(relPath, nullptr);
    return group ? group->ID() : QString();
}

bool KSDocumentManager::deleteDocsWithIDs(const QStringList &ids)
{
    if (!m_rawData)
        return false;
    if (ids.isEmpty())
        return true;
    emit docsWillBeDeleted(ids);
    bool deleted = true;
    for (const QString &id : ids)
        deleted = deleteDocWithID(id) && deleted;
    return deleted;
}

bool KSDocumentManager::deleteDocWithID(const QString &id)
{
    if (id.isEmpty() || !m_rawData)
        return false;
    const KSDocumentInfoPtr node = asDocInfo(m_rawData->itemByID(id));
    if (!m_rawData->deleteItemWithID(id))
        return false;
    // What the journals held goes to the Trash with the documents (written first).
    if (m_journal && node) {
        for (const KSDocumentInfoPtr &doc : node->allDocuments())
            m_journal->forget(doc->ID());
    }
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

bool KSDocumentManager::startImport(const QString &title, KSDocImportRequest request)
{
    const auto factory = documentFactory();
    if (title.isEmpty() || !factory)
        return false;
    request.doc = factory->createDocument();
    if (!request.doc)
        return false;
    request.doc->setTitle(title);
    const QString dropFolder = KSFileManager::documentsFolder();
    if (!request.sourcePath.isEmpty() && request.sourcePath.startsWith(QDir::cleanPath(dropFolder) + u'/'))
        request.sourceFolder = dropFolder;
    const QString sourcePath = request.sourcePath;
    if (!m_docInfoArch->importDoc(request))
        return false;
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
    if (!insertImportedDoc(doc, request.groupID, request.idx)) {
        KSLog::log(u"WARNING::Imported document \"%1\" has no place in the tree"_s.arg(doc->ID()));
        m_importSources.remove(request.sourcePath);
        if (request.completion)
            request.completion({}, KSError(u"KSDocumentManager"_s, 1, QCoreApplication::translate(
                "KSDocumentManager", "“%1” could not be placed in the list.").arg(doc->title())));
        return;
    }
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
    if (!parent || !parent->isGroup())
        parent = m_rawData;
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
            return;
        }
        // A symbolic link is removed as a link.
        if (!QFile::remove(source) && (QFileInfo::exists(source) || QFileInfo(source).isSymLink())) {
            KSLog::log(u"ERROR::Unable to remove imported file \"%1\""_s.arg(name));
            return;
        }
        KSLog::log(u"FILES::Removed imported file \"%1\""_s.arg(name));
        removeEmptiedFolders(source, root);
        performOnMainThread(self, [source](KSDocumentManager &store) { store.m_importSources.remove(source); });
    });
}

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
    const QString file = url.isLocalFile() ? url.toLocalFile() : QString();
    KSError error = KSOutsideFile::check(file);
    if (!error && titleFromPath(file).isEmpty())
        error = KSError(QString::fromLatin1(KSOutsideFile::kErrorDomain), KSOutsideFile::ErrorNotAFile, {});
    if (error) {
        if (refusal)
            *refusal = error;
        return {};
    }
    return file;
}

bool KSDocumentManager::importDocAtURLToIndexPathDeleteSource(const QUrl &url, const KSIndexPath &path,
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
    request.sourcePath = deleteSource ? file : QString();
    request.completion = std::move(completion);
    return startImport(titleFromPath(file), std::move(request));
}

bool KSDocumentManager::importOPMLAtURLToIndexPath(const QUrl &url, const KSIndexPath &path,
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
        const KSOutsideFile::Contents contents = KSOutsideFile::read(file);
        DMDocumentOPML::OPMLContent content;
        if (!contents.error)
            content = DMDocumentOPML::contentWithOPMLData(contents.data);
        performOnMainThread(self, [file, place, readError = contents.error, content = std::move(content),
                                   completion = std::move(completion)](KSDocumentManager &store) {
            store.landOPMLImport(file, place, content, readError, completion);
        });
    });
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
    const auto doc = std::dynamic_pointer_cast<DMDocument>(factory ? factory->createDocument() : nullptr);
    if (!doc)
        return report({}, KSError(u"KSDocumentManager"_s, 2, {}));
    if (const auto settings = std::dynamic_pointer_cast<DMAppSettings>(m_appSettings))
        doc->configureWithDefaultParams(*settings);
    // Titled after the file until the outline's own title, when it has one, replaces it.
    doc->setTitle(titleFromPath(file));
    doc->setModified(true);
    doc->setNeedsReloading(false);
    if (!insertImportedDoc(doc, place.groupID, place.index))
        return report({}, KSError(u"KSDocumentManager"_s, 1, {}));
    DMDocumentOPML::applyContent(*doc, content);
    // An outline file carries no time of its own: the outline last changed when its file did.
    if (const QDateTime changed = QFileInfo(file).lastModified(); changed.isValid())
        doc->setLastModificationTime(changed.toMSecsSinceEpoch() / 1000.0);
    if (content.error)
        KSLog::log(u"WARNING::OPML file \"%1\" read in part: %2"_s.arg(QFileInfo(file).fileName(),
                                                                       content.error.localizedDescription));
    report(doc->ID(), content.error);
}

void KSDocumentManager::importITFS()
{
    const QString dropFolder = QDir::cleanPath(KSFileManager::documentsFolder());
    if (dropFolder.isEmpty() || QFileInfo(dropFolder).isSymLink())
        return;
    const KSFileInfoPtr info = KSFileManager::instance().fileInfoForPathWithExtRecursive(dropFolder, {u"lnd"_s}, 2);
    if (!info || info->childItems().isEmpty())
        return;
    importItemWithFileInfo(info, dropFolder);
}

void KSDocumentManager::importItemWithFileInfo(const KSFileInfoPtr &info, const QString &dropFolder)
{
    const QString path = QDir::cleanPath(info->path());
    if (path != dropFolder && !path.startsWith(dropFolder + u'/'))
        return;
    const QFileInfo file(path);
    if (file.isSymLink()) {
        KSLog::log(u"FILES::Symbolic link in the drop folder left alone: %1"_s.arg(file.fileName()));
        return;
    }
    const QString relPath = path.mid(dropFolder.size());
    if (isLeftInDropFolder(relPath))
        return;

    if (info->isFolder()) {
        if (path != dropFolder) {
            // A folder becomes a node when it is empty (and goes at once) or holds a file not
            // taken before; one left behind with what was not imported is not taken again.
            const bool empty = info->childItems().isEmpty();
            if (empty ? !QDir().rmdir(path) : !holdsNewDropFiles(info, dropFolder))
                return;
            if (!createNewDocAtRelPath(true, relPath) || empty)
                return;
        }
        QList<KSFileInfoPtr> entries = info->childItems();
        std::sort(entries.begin(), entries.end(),
                  [](const KSFileInfoPtr &a, const KSFileInfoPtr &b) { return a->path() < b->path(); });
        for (const KSFileInfoPtr &entry : std::as_const(entries))
            importItemWithFileInfo(entry, dropFolder);
        return;
    }

    if (m_importSources.contains(path))
        return;  // taken before and not gone yet
    m_importSources.insert(path);
    // Read on the file-processing thread like any file named from outside: a pipe or a device put
    // here is refused there, without waiting on it.
    KSDocImportRequest request;
    request.filePath = path;
    request.groupID = parentGroupIDFromRelPath(relPath);
    request.sourcePath = path;
    if (request.groupID.isEmpty() || !startImport(titleFromPath(relPath), std::move(request)))
        KSLog::log(u"FILES::Drop folder file not imported: %1"_s.arg(file.fileName()));
}

bool KSDocumentManager::holdsNewDropFiles(const KSFileInfoPtr &folder, const QString &dropFolder) const
{
    const QList<KSFileInfoPtr> files = folder->allFiles();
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
    if (supported.isEmpty() || copyFilesToDocumentsByPath(supported, path).isEmpty())
        return false;
    scanDocumentsFolder();
    return true;
}

bool KSDocumentManager::isSupportedFileFormat(const QString &path) const
{
    if (path.isEmpty())
        return false;
    return !m_ftValidationBlock || m_ftValidationBlock(path);
}

QStringList KSDocumentManager::copyFilesToDocumentsByPath(const QStringList &paths, const KSIndexPath &path)
{
    QString target = documentsFolder();
    if (paths.isEmpty() || target.isEmpty())
        return {};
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
        const QString copy = KSFileManager::availablePathFromPath(QDir(target).filePath(QFileInfo(source).fileName()));
        if (!QFile::copy(source, copy))
            continue;
        KSLog::log(u"FILES::Imported file to path:\n\t%1"_s.arg(copy));
        copied << copy;
    }
    return copied;
}

// ---- sync manager --------------------------------------------------------------------------------

std::optional<bool> KSDocumentManager::shouldStartSyncing()
{
    // After a pass that could not write, a save would only fail again before each service of the
    // cycle: the cycle syncs what is on disk, and the changes wait for the next save.
    if (m_shouldSyncAfterSave || !needToSave() || m_saveFailure)
        return true;
    m_shouldSyncAfterSave = true;
    saveModifiedDocs();
    return false;
}

void KSDocumentManager::changesInDocumentFolder()
{
    if (KSRunLoop::isMainThread())
        scanDocumentsFolder();
}

bool KSDocumentManager::canMergeConflictVersionsForItem(const QString &fileName)
{
    return !fileName.isEmpty() && !fileName.endsWith(kAppSettingsID);
}

KSDocumentInfoPtr KSDocumentManager::loadDocumentOriginalNameBaseVersion(const QUrl &url, const QString &name,
                                                                         bool baseVersion)
{
    const QString path = url.toLocalFile();
    if (path.isEmpty())
        return {};
    if (name == kStructName || path.endsWith(kStructName))
        return KSFilesTree::loadStructFile(path, baseVersion);
    const KSFileInfoPtr fileInfo = KSFileManager::instance().fileInfoForPathValidated(path, {}, 0);
    const auto factory = documentFactory();
    if (!fileInfo || fileInfo->isFolder() || !factory)
        return {};
    const bool settings = name == kAppSettingsID || path.endsWith(kAppSettingsID);
    const KSDocumentInfoPtr node = settings ? factory->createAppSettings() : factory->createDocument();
    if (!node || !node->configureWithFileInfoFactory(*fileInfo, factory.get()) || node->isGroup())
        return {};
    KSDocInfoArch arch;
    return arch.load(node, baseVersion, false).contains(node) ? node : nullptr;
}

std::optional<bool> KSDocumentManager::shouldRemoveFileService(const QString &path, const QString &)
{
    return path.isEmpty() || !(path.endsWith(kAppSettingsID) || path.endsWith(kStructName));
}

std::optional<bool> KSDocumentManager::fileSyncedService(const QString &path, const QString &serviceID)
{
    if (serviceID != u"iCloud"_s || path.isEmpty() || !QFileInfo::exists(path))
        return true;
    KSBaseVersionsContainer::instance().updateVersionFor(path);
    bool modified = false;
    KSDocInfoArch().fileVersionNumber(path, &modified);
    if (!modified)
        return true;
    KSLog::log(u"SYNC::File was modified after stat uploading, so save changes, update base version (to uploaded), "
               u"and then continue syncing: %1"_s.arg(QFileInfo(path).fileName()));
    performOnMainThread(m_self, [path](KSDocumentManager &store) {
        if (const KSDocumentInfoPtr node = store.docByPath(path))
            node->setModified(true);
        KSSyncManager::instance().sync();
    });
    return false;
}

// ---- sync data source ----------------------------------------------------------------------------

void KSDocumentManager::updateItemModificationDate(const QVariantMap &info)
{
    const QString path = info.value(u"path"_s).toString();
    const QDateTime date = info.value(u"date"_s).toDateTime();
    if (path.isEmpty() || !date.isValid())
        return;
    if (const KSDocumentInfoPtr node = docByPath(path)) {
        node->setModificationDate(date);
        KSLog::log(u"SYNC_EXT::Updated in loaded doc \"%1\" modification date"_s.arg(node->ID()));
    }
}

bool KSDocumentManager::saveDocumentWithBase(const KSDocumentInfoPtr &node, const KSDocumentInfoPtr &base)
{
    const QString path = node ? node->path() : QString();
    if (path.isEmpty())
        return false;
    if (path.endsWith(kStructName))
        return KSFilesTree::saveStructFile(node, base, path);
    return KSDocInfoArch().save(node, base, false).contains(node);
}

qint64 KSDocumentManager::itemVersionNumberIsModified(const QString &path, bool *isModified)
{
    return KSDocInfoArch().fileVersionNumber(path, isModified);
}

bool KSDocumentManager::incrementFileVersion(const QString &path, qint64 *version,
                                                                             bool update)
{
    qint64 next = version ? *version : -1;
    if (!KSDocInfoArch().incrementVersionNumberToVersion(path, &next))
        return false;
    if (version)
        *version = next;
    if (update) {
        const QVariantMap info{{u"path"_s, path}, {u"version"_s, next}};
        performOnMainThread(m_self, [info](KSDocumentManager &store) { store.incrementVersionOfLoadedDoc(info); });
    }
    return true;
}

void KSDocumentManager::incrementVersionOfLoadedDoc(const QVariantMap &info)
{
    const QString path = info.value(u"path"_s).toString();
    if (!KSRunLoop::isMainThread() || path.isEmpty() || !info.contains(u"version"_s))
        return;
    KSDocumentInfoPtr node;
    if (path.endsWith(kStructName))
        node = m_rawData;
    else if (path.endsWith(kAppSettingsID))
        node = m_appSettings;
    else
        node = docByPath(path);
    if (!node)
        return;
    const qint64 version = info.value(u"version"_s).toLongLong();
    const qint64 old = node->versionNumber();
    node->setVersionNumber(version >= 0 ? version : old + 1);
    KSLog::log(u"SYNC_EXT::Loaded doc %1 version incremented from: %2 to: %3"_s.arg(QFileInfo(path).fileName())
                   .arg(old)
                   .arg(node->versionNumber()));
}

bool KSDocumentManager::moveFileToTrash(const QString &path)
{
    return !path.isEmpty() && KSDocInfoArch::deleteFile(path);
}

QStringList KSDocumentManager::usedSandboxFiles()
{
    if (!KSRunLoop::isMainThread() || !m_rawData)
        return {};
    QStringList names{kStructName, kAppSettingsID};
    for (const KSDocumentInfoPtr &doc : m_rawData->allDocuments()) {
        const QString path = doc->path();
        if (doc != m_rawData && !doc->isGroup() && !path.isEmpty())
            names << QFileInfo(path).fileName();
    }
    return names;
}

bool KSDocumentManager::hasLocalData()
{
    return m_rawData && (m_rawData->totalChildsCount() > 0 || m_rawData->versionNumber() >= 0);
}

bool KSDocumentManager::backupData()
{
    if (!KSRunLoop::isMainThread() || !m_rawData)
        return false;
    const QString folder = QDir(KSFileManager::documentsFolder()).filePath(u"BackupData"_s);
    const QFileInfo info(folder);
    // A link is removed as a link; the folder with what is in it (links inside as links).
    if (info.isSymLink() || info.isFile())
        QFile::remove(folder);
    else if (info.isDir())
        QDir(folder).removeRecursively();
    if (!KSFileManager::createFolderAtPath(folder)) {
        KSLog::log(u"ERROR::Unable to create backup folder \"%1\""_s.arg(folder));
        return false;
    }
    // The file-processing thread writes the pass before it copies, so the backup holds it.
    saveModifiedDocs();
    m_docInfoArch->mapDocFilesToFolder(m_rawData, folder);
    return true;
}

KSTreeItemPtr KSDocumentManager::docsTreeToSyncWithEvernote()
{
    return KSRunLoop::isMainThread() ? m_data : nullptr;
}

// ---- change reports ------------------------------------------------------------------------------

void KSDocumentManager::docChanged(const KSTreeItemPtr &item)
{
    if (!asDocInfo(item))
        return;
    if (item == m_appSettings) {
        emit appSettingsChanged();
        return;
    }
    m_data = m_rawData;
    emit dataChanged();
}

void KSDocumentManager::setTreeListener(KSTreeItemEventsNotifier *listener)
{
    m_treeListener = listener ? listener->notifierLink() : std::weak_ptr<KSTreeItemEventsNotifier>();
}

void KSDocumentManager::treeEvent(const KSTreeEvent &event)
{
    if (m_journal)
        m_journal->treeEvent(event);
    // The store hears a change before the views do, so a save is asked for whatever they make of it.
    switch (event.kind()) {
    case KSTreeEvent::DidEventForItems:
        noteModelChanged();
        // Folders opened or closed together count as each one's own report would.
        if (isExpansionEvent(event.type()))
            docChanged(event.item());
        break;
    case KSTreeEvent::DidEvent:
    case KSTreeEvent::PropertyDidChange:
        noteModelChanged();
        docChanged(event.item());
        break;
    case KSTreeEvent::IdDidUpdate:
    case KSTreeEvent::PropertyValuesDidChange:
    case KSTreeEvent::HeldTreeDidChange:
        noteModelChanged();
        break;
    default:
        break;
    }
    if (const auto listener = m_treeListener.lock())
        listener->treeEvent(event);
    if (event.kind() == KSTreeEvent::HeldTreeDidChange && event.key() == kContextKey) {
        // A document whose rows were not loaded has them now.
        const auto isPresent = [](const QVariant &value) { return value.isValid() && value.value<KSTreeItemPtr>(); };
        const KSDocumentInfoPtr doc = asDocInfo(event.item());
        if (doc && !isPresent(event.oldValue()) && isPresent(event.newValue()))
            docContentLoaded(doc);
    }
}
