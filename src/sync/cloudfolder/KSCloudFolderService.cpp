#include "KSCloudFolderService.h"

#include "sync/KSSyncLimits.h"
#include "sync/KSSyncServiceDataSource.h"
#include "sync/KSSyncServiceDelegate.h"
#include "sync/KSSyncServiceFactory.h"
#include "sync/KSSynchronizedItems.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSLog.h"
#include "model/document/KSDocumentInfo.h"
#include "model/files/KSFileManager.h"
#include "model/threads/ThreadPlus.h"
#include "platform/KSUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

using namespace Qt::StringLiterals;

const QString KSCloudFolderService::waitForUploadTag = u"WAIT_FOR_UPLOAD"_s;
const QString KSCloudFolderService::accountTokenKey = u"iCloudAccountToken"_s;

namespace {

QString fileName(const QUrl &url)
{
    return QFileInfo(url.toLocalFile()).fileName();
}

bool onMainThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

}  // namespace

KSCloudFolderService::KSCloudFolderService(Setup setup, KSCloudContainer::Clock clock)
    : KSSyncService(setup)
    , m_defaults(setup.userDefaults)
    , m_container(setup.userDefaults, std::move(clock))
    , m_presenterRegistry(std::make_unique<FilePresenterRegistry>())
{
    setServiceID(KSSyncServiceIDs::CloudFolder);
    // Stored only: the timer is armed when the base's first delay is over.
    KSSyncService::setSyncPeriod(30);
}

KSCloudFolderService::~KSCloudFolderService()
{
    stopPasses();
    // No presenter reports to the service once it is going.
    for (const FilePresenterPtr &presenter : std::as_const(m_filePresenters))
        presenter->setDelegate(nullptr);
    m_presenterRegistry.reset();
}

KSCloudFolderService &KSCloudFolderService::instance()
{
    // Never destroyed: its passes and presenters may run until the process ends.
    static KSCloudFolderService *const service = new KSCloudFolderService();
    return *service;
}

KSSynchronizedItems &KSCloudFolderService::registry() const
{
    return m_registry ? *m_registry : KSSynchronizedItems::instance();
}

// ---- the sync-service interface --------------------------------------------------------------------

void KSCloudFolderService::setSyncPeriod(quint64 seconds)
{
    KSSyncService::setSyncPeriod(seconds);
    armTimer();
}

void KSCloudFolderService::sync(QObject *sender)
{
    loadCloudDocumentsList(sender);
}

void KSCloudFolderService::setEnabled(bool enabled)
{
    if (enabled == this->enabled())
        return;
    KSSyncService::setEnabled(enabled);
    // Switched on without a cloud folder, the pass must not report a failure either, which would
    // free the sync slot of whichever service holds it.
    if (enabled)
        loadCloudDocumentsList(&m_ownRequests);
    else
        resetAccountToken();
}

bool KSCloudFolderService::isAvailable() const
{
    return !cloudFolderDocumentsURL(onMainThread()).isEmpty();
}

void KSCloudFolderService::hasDocsWithCompletion(HasDocsCompletion completion)
{
    if (!completion)
        return;
    if (!enabled() || !isAvailable()) {
        completion(false);
        return;
    }
    {
        QMutexLocker locker(&m_mutex);
        m_hasDocsBlock = std::move(completion);
    }
    loadCloudDocumentsList(nullptr);
}

void KSCloudFolderService::setContainerIdentifier(const QString &identifier)
{
    QMutexLocker locker(&m_mutex);
    m_containerIdentifier = identifier;
}

QString KSCloudFolderService::containerIdentifier() const
{
    QMutexLocker locker(&m_mutex);
    return m_containerIdentifier;
}

// ---- file presenters -------------------------------------------------------------------------------

void KSCloudFolderService::fpItemDidChange(const QUrl &url)
{
    if (url.isEmpty())
        return;
    KSLog::log(u"SYNC::Item changed in cloud, start syncing: %1"_s.arg(fileName(url)));
    // Not a request of the manager: a pass that cannot run must not report a failure, which
    // would free the sync slot of whichever service holds it.
    loadCloudDocumentsList(&m_ownRequests);
}

void KSCloudFolderService::fpItemWillDeleted(const QUrl &)
{
}

// ---- paths -----------------------------------------------------------------------------------------

QUrl KSCloudFolderService::cloudFolderDocumentsURL(bool useCache) const
{
    if (useCache) {
        const QString folder = m_container.cloudFolder();
        QMutexLocker locker(&m_mutex);
        if (!m_cachedCloudURL.isEmpty() && m_cachedFolder == folder)
            return m_cachedCloudURL;
    }
    return lookUpDocumentsURL();
}

QUrl KSCloudFolderService::lookUpDocumentsURL() const
{
    using Problem = KSCloudContainer::FolderProblem;
    const QString folder = m_container.cloudFolder();
    KSSyncServiceDataSource *source = dataSource();
    Problem problem = KSCloudContainer::problemWithFolder(folder, source ? source->documentsFolder() : QString());
    const QString identifier = containerIdentifier();
    QString documents;
    if (problem == Problem::None && !identifier.isEmpty()) {
        const QString container = m_container.containerURL(identifier).toLocalFile();
        // The container of an account this computer synced with is gone: the folder is not the one
        // it was (a drive not mounted, say). A new container would take the empty folder for a new
        // account and fill it; the user decides, by choosing the folder again.
        if (!container.isEmpty() && !QFileInfo::exists(container) && !loadAccountToken().isEmpty())
            problem = Problem::DataGone;
        else if (!container.isEmpty())
            documents = QDir(container).filePath(u"Documents"_s);
    }
    if (!documents.isEmpty() && !KSFileManager::createFolderAtPath(documents))
        documents.clear();
    if (!documents.isEmpty() && KSCloudContainer::problemWithFolder(documents, {}) != Problem::None) {
        problem = Problem::NotWritable;
        documents.clear();
    }
    QMutexLocker locker(&m_mutex);
    m_folderProblem = problem;
    m_cachedFolder = folder;
    m_cachedCloudURL = documents.isEmpty() ? QUrl() : QUrl::fromLocalFile(documents);
    return m_cachedCloudURL;
}

KSCloudContainer::FolderProblem KSCloudFolderService::folderProblem() const
{
    QMutexLocker locker(&m_mutex);
    return m_folderProblem;
}

QString KSCloudFolderService::fullCloudPathFromRelative(const QString &name) const
{
    if (!KSDocumentInfo::isUsableAsFileName(name))
        return {};
    const QString folder = cloudFolderDocumentsURL(true).toLocalFile();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

QString KSCloudFolderService::fullSandboxPathFromRelative(const QString &name) const
{
    if (!KSDocumentInfo::isUsableAsFileName(name))
        return {};
    KSSyncServiceDataSource *source = dataSource();
    const QString folder = source ? source->documentsFolder() : QString();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

bool KSCloudFolderService::isFileInRoot(const QUrl &url) const
{
    const QString path = url.toLocalFile();
    if (path.isEmpty())
        return false;
    QString cloudFolder;
    {
        QMutexLocker locker(&m_mutex);
        cloudFolder = m_cachedCloudURL.toLocalFile();
    }
    return cloudFolder == QDir::cleanPath(QFileInfo(path).path());
}

bool KSCloudFolderService::isDownloadingFiles() const
{
    QMutexLocker locker(&m_lockDownloadingFiles);
    return !m_downloadingFiles.isEmpty();
}

QList<QUrl> KSCloudFolderService::cloudItemsURLs() const
{
    QMutexLocker locker(&m_lockCloudItemsURLs);
    return m_cloudItemsURLs;
}

QList<QUrl> KSCloudFolderService::downloadingFiles() const
{
    QMutexLocker locker(&m_lockDownloadingFiles);
    return m_downloadingFiles;
}

// ---- the start of a pass ---------------------------------------------------------------------------

void KSCloudFolderService::loadCloudDocumentsList(QObject *sender)
{
    // The sender only tells a request of the manager (null) from others; it is never used.
    performLaterOnSyncThread([this, sender] {
        notifyAboutLoginStateChanges();
        notifyAboutFolderProblem();
        startPass(sender);
    });
}

bool KSCloudFolderService::canRunPass() const
{
    // Without a data source a requested pass reports its failure too: the manager holds the sync
    // slot until it hears the end of the pass it asked for.
    return enabled() && isAvailable() && dataSource();
}

void KSCloudFolderService::performPass(const PassPtr &pass)
{
    forceSync();
    // The query reads the cloud folder on the sync thread; its result arrives as a queued call,
    // so a pass waits for it as it would for the platform's query.
    const QString folder = cloudFolderDocumentsURL(false).toLocalFile();
    performLaterOnSyncThread([this, folder, pass = PassPtr(pass)]() mutable {
        queryDidFinishGathering(m_container.queryItemsInFolder(folder), endOfPassBlock(std::move(pass)));
    });
}

KSCloudFolderService::EndOfPass KSCloudFolderService::endOfPassBlock(PassPtr pass)
{
    auto holder = std::make_shared<PassPtr>(std::move(pass));
    return [this, holder] {
        holder->reset();  // the end of the pass: syncEnded
        if (m_sandboxContentChanged)
            postToDelegate(&KSSyncServiceDelegate::changesInDocumentFolder);
    };
}

void KSCloudFolderService::notifyAboutLoginStateChanges()
{
    const LoginState state{enabled(), isAvailable()};
    if (!m_prevSyncState) {
        m_prevSyncState = state;
        return;
    }
    const LoginState previous = *m_prevSyncState;
    if (state.enabled == previous.enabled && state.available == previous.available)
        return;
    m_prevSyncState = state;
    if (state.enabled && state.available)
        postToDelegate(&KSSyncServiceDelegate::serviceLinked);
    else if (previous.enabled && previous.available)
        postToDelegate(&KSSyncServiceDelegate::serviceUnlinked);
    else if (state.enabled)
        postToDelegate(&KSSyncServiceDelegate::serviceLinkFailed);
}

void KSCloudFolderService::notifyAboutFolderProblem()
{
    using Problem = KSCloudContainer::FolderProblem;
    const Problem problem = folderProblem();  // as the lookup of notifyAboutLoginStateChanges() found it
    const bool paused = enabled() && problem != Problem::None && problem != Problem::NotChosen;
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (!paused) {
        KSLog::log(u"SYNC::Cloud folder can be used again, passes resume"_s);
        return;
    }
    const QString message = KSCloudContainer::describeProblem(problem, m_container.cloudFolder());
    KSLog::log(u"SYNC::Cloud folder cannot be used, passes paused: %1"_s.arg(message));
    QMetaObject::invokeMethod(
        &m_ownRequests,
        [this, message] {
            PauseNotice notice;
            {
                QMutexLocker locker(&m_mutex);
                notice = m_pauseNotice;
            }
            if (notice) {
                notice(message);
                return;
            }
            showPlainAlert(
                QCoreApplication::translate("KSiCloudService", "Syncing with the cloud folder is paused"),
                message + u' '
                    + QCoreApplication::translate("KSiCloudService",
                                                  "Syncing resumes by itself once the folder can be used again."));
        },
        Qt::QueuedConnection);
}

void KSCloudFolderService::setPauseNotice(PauseNotice notice)
{
    QMutexLocker locker(&m_mutex);
    m_pauseNotice = std::move(notice);
}

// ---- the query and its result ----------------------------------------------------------------------

void KSCloudFolderService::queryDidFinishGathering(const Query &query, EndOfPass block)
{
    processQuery(query, std::move(block));
}

void KSCloudFolderService::processQuery(const Query &query, EndOfPass block)
{
    if (query && loadCloudItems(query) && startLoadingFiles()) {
        buildIDsLists();
        syncUsingData(needToChooseData(), std::move(block));
        return;
    }
    block();
}

std::function<bool(const QString &)> KSCloudFolderService::fileFilter() const
{
    KSSyncServiceDataSource *source = dataSource();
    std::function<bool(const QString &)> filter = source ? source->ftValidationBlock() : nullptr;
    // Without the store's filter nothing is known to be the store's, so nothing takes part.
    if (!filter)
        return [](const QString &) { return false; };
    return filter;
}

bool KSCloudFolderService::loadCloudItems(const Query &query)
{
    if (!query)
        return false;
    const auto filter = fileFilter();
    qsizetype listed = 0;
    {
        QMutexLocker locker(&m_lockCloudItemsURLs);
        m_cloudItemsURLs.clear();
        for (const QUrl &url : *query) {
            const QString path = url.toLocalFile();
            if (!path.isEmpty() && !KSFileManager::isFolder(path) && filter(path)
                && m_container.isUbiquitousItem(url).value_or(false))
                m_cloudItemsURLs << url;
        }
        listed = m_cloudItemsURLs.size();
    }
    HasDocsCompletion hasDocs;
    {
        QMutexLocker locker(&m_mutex);
        hasDocs = std::exchange(m_hasDocsBlock, nullptr);
    }
    if (!hasDocs)
        return true;
    ThreadPlus::performBlockOnMainThread([hasDocs, listed] { hasDocs(listed > 0); });
    return false;
}

// ---- downloads and upload confirmations ------------------------------------------------------------

bool KSCloudFolderService::startLoadingFiles()
{
    checkDownloadingFilesState();
    bool answer = true;
    QMutexLocker locker(&m_lockCloudItemsURLs);
    for (const QUrl &url : std::as_const(m_cloudItemsURLs)) {
        if (!notifyAboutUploaded(url))
            answer = false;
        if (!isFileDownloading(url) && downloadFileIfNotAvailable(url))
            addToDownloadingFiles(url);
    }
    return answer;
}

void KSCloudFolderService::checkDownloadingFilesState()
{
    // In the order startLoadingFiles takes them (the list, then the downloads): the other order
    // could deadlock with it.
    QMutexLocker listed(&m_lockCloudItemsURLs);
    QMutexLocker downloading(&m_lockDownloadingFiles);
    m_downloadingFiles.removeIf([this](const QUrl &url) { return isDownloadedLatestVersion(url); });
}

bool KSCloudFolderService::isDownloadedLatestVersion(const QUrl &url)
{
    if (url.toLocalFile().isEmpty())
        return true;
    // A pending file that is no longer listed was deleted before it came here: the pass takes the
    // deletion. Kept pending, it would stay out of every pass, and the registry would forget it, so
    // that the next start took the local file for a new one and sent it back.
    const QUrl listed = cloudItemByPath(url.toLocalFile());
    if (listed.isEmpty())
        return true;
    if (m_container.isUbiquitousItem(listed).value_or(false)) {
        if (const auto status = m_container.downloadingStatus(listed))
            return *status == KSCloudContainer::DownloadingStatus::Current;
    }
    return true;
}

QUrl KSCloudFolderService::cloudItemByPath(const QString &path)
{
    QMutexLocker locker(&m_lockCloudItemsURLs);
    for (const QUrl &url : std::as_const(m_cloudItemsURLs)) {
        if (url.toLocalFile() == path)
            return url;
    }
    return {};
}

bool KSCloudFolderService::downloadFileIfNotAvailable(const QUrl &url)
{
    const QString path = url.toLocalFile();
    if (path.isEmpty() || !m_container.isUbiquitousItem(url).value_or(false))
        return false;
    const auto status = m_container.downloadingStatus(url);
    if (!status || *status == KSCloudContainer::DownloadingStatus::Current)
        return false;
    m_container.startDownloadingUbiquitousItem(url);
    KSLog::log(u"SYNC::Start downloading: %1"_s.arg(path));
    return true;
}

bool KSCloudFolderService::isFileDownloading(const QUrl &url)
{
    QMutexLocker locker(&m_lockDownloadingFiles);
    return m_downloadingFiles.contains(url);
}

void KSCloudFolderService::addToDownloadingFiles(const QUrl &url)
{
    QMutexLocker locker(&m_lockDownloadingFiles);
    if (!m_downloadingFiles.contains(url))
        m_downloadingFiles << url;
}

void KSCloudFolderService::clearListOfDownloadingFiles()
{
    QMutexLocker locker(&m_lockDownloadingFiles);
    m_downloadingFiles.clear();
}

bool KSCloudFolderService::notifyAboutUploaded(const QUrl &url)
{
    const QString name = fileName(url);
    if (name.isEmpty() || !registry().hasItemForService(name, waitForUploadTag)
        || !m_container.isUploaded(url).value_or(false))
        return true;
    stopTrackingUploadedState(name);
    KSSyncServiceDelegate *delegate = this->delegate();
    if (!delegate)
        return true;
    // The store answers no when the local file changed again while it uploaded; it then starts a
    // new cycle itself, and this pass ends before the lists.
    return delegate->fileSyncedService(fullSandboxPathFromRelative(name), serviceID()).value_or(true);
}

void KSCloudFolderService::startTrackingUploadedState(const QString &name)
{
    if (!name.isEmpty())
        registry().addItemForService(name, waitForUploadTag);
}

void KSCloudFolderService::stopTrackingUploadedState(const QString &name)
{
    if (!name.isEmpty())
        registry().deleteItemForService(name, waitForUploadTag);
}

// ---- the lists and the syncing steps ---------------------------------------------------------------

void KSCloudFolderService::buildIDsLists()
{
    m_cloudIDs.clear();
    m_sandboxIDs.clear();

    const QHash<QString, QList<KSCloudContainer::Version>> conflicts =
        m_container.conflictsInFolder(cloudFolderDocumentsURL(true).toLocalFile());
    {
        QMutexLocker locker(&m_lockCloudItemsURLs);
        for (const QUrl &url : std::as_const(m_cloudItemsURLs)) {
            const QString name = fileName(url);
            if (!isFileInRoot(url) || name.isEmpty())
                continue;
            Entry entry{url.toLocalFile(), {}, conflicts.contains(name)};
            if (const auto version = m_container.currentVersionOfItem(url)) {
                entry.md = version->modificationDate;
                entry.size = version->size;
            }
            m_cloudIDs.insert(name, entry);
        }
    }

    KSSyncServiceDataSource *source = dataSource();
    const QString documents = source ? source->documentsFolder() : QString();
    const KSFileInfoPtr folder = documents.isEmpty()
        ? KSFileInfoPtr()
        : KSFileManager::instance().fileInfoForPathValidated(documents, fileFilter(), 1);
    const QList<KSFileInfoPtr> children = folder ? folder->childItems() : QList<KSFileInfoPtr>();
    for (const KSFileInfoPtr &child : children) {
        const QString name = QFileInfo(child->path()).fileName();
        if (!child->isFolder() && !child->path().isEmpty() && child->modificationDate().isValid() && !name.isEmpty())
            m_sandboxIDs.insert(name, Entry{child->path(), child->modificationDate(), false, qint64(child->size())});
    }
    removeOversizedFilesFromContents();
}

void KSCloudFolderService::removeOversizedFilesFromContents()
{
    // A file larger than a document may be, on either side, is left out on both: never copied,
    // read, merged or deleted, and never taken for deleted either. The sync status names it.
    const qint64 limit = KSSyncLimits::maxDocumentBytes();
    QMap<QString, qint64> oversized;
    for (const Entries *list : {&m_cloudIDs, &m_sandboxIDs}) {
        for (auto it = list->cbegin(); it != list->cend(); ++it) {
            if (it->size > limit)
                oversized.insert(it.key(), std::max(it->size, oversized.value(it.key())));
        }
    }
    for (auto it = oversized.cbegin(); it != oversized.cend(); ++it) {
        m_cloudIDs.remove(it.key());
        m_sandboxIDs.remove(it.key());
    }
    setFilesTooLarge(oversized);
}

void KSCloudFolderService::syncUsingData(int choice, EndOfPass block)
{
    switch (choice) {
    case UseLocalData:
        useLocalData(std::move(block));
        return;
    case UseServerData:
        useServerData(std::move(block));
        return;
    case AskWhatDataToUse:
        askWhichDataToUse(std::move(block));
        return;
    default:
        syncPreparedContent();
        block();
    }
}

void KSCloudFolderService::syncPreparedContent()
{
    // As the pass that last found each pair in step left them, for the whole pass: the registry
    // list is rebuilt on its way.
    const auto dates = registry().synchronizedItems(serviceID());
    m_inStepDates = dates ? *dates : QMap<QString, QDateTime>();
    storeSyncedItems();
    removeDownloadingFilesFromContents();
    mergeCloudDuplicates();
    removeSyncedFilesFromContents();
    lockAndRemoveLockedFilesFromContents();
    m_sandboxContentChanged = false;
    if (needToBeSynced())
        continueSync();
    registry().save();
    unlockLockedFiles();
}

void KSCloudFolderService::storeSyncedItems()
{
    m_syncedItemsIDs.clear();
    for (auto it = m_sandboxIDs.cbegin(); it != m_sandboxIDs.cend(); ++it) {
        if (m_cloudIDs.contains(it.key()))
            m_syncedItemsIDs.insert(it.key());
    }
}

void KSCloudFolderService::removeDownloadingFilesFromContents()
{
    QMutexLocker locker(&m_lockDownloadingFiles);
    for (const QUrl &url : std::as_const(m_downloadingFiles)) {
        if (!isFileInRoot(url))
            continue;
        const QString name = fileName(url);
        m_cloudIDs.remove(name);
        m_sandboxIDs.remove(name);
    }
}

bool KSCloudFolderService::inStep(const QString &name, const Entry &cloud, const Entry &local) const
{
    // Two missing dates count as equal. Equal dates are also the date that the pass which last
    // found the pair in step kept: a change here and another computer's change that the clock
    // happened to date alike (file times tick in steps of milliseconds) are never taken for a
    // pair in step. Without that date (a pair never synced here) only the bytes tell.
    if (cloud.md != local.md)
        return false;
    const QDateTime known = m_inStepDates.value(name);
    if (known.isValid())
        return known == cloud.md;
    return (cloud.size < 0 || local.size < 0 || cloud.size == local.size) && holdSameBytes(cloud.path, local.path);
}

void KSCloudFolderService::removeSyncedFilesFromContents()
{
    for (auto it = m_sandboxIDs.begin(); it != m_sandboxIDs.end();) {
        const auto cloud = m_cloudIDs.constFind(it.key());
        if (cloud != m_cloudIDs.cend() && !cloud->conflict && inStep(it.key(), *cloud, *it)) {
            m_cloudIDs.erase(cloud);
            it = m_sandboxIDs.erase(it);
        } else {
            ++it;
        }
    }
}

bool KSCloudFolderService::needToBeSynced() const
{
    return !m_cloudIDs.isEmpty() || !m_sandboxIDs.isEmpty();
}

QSet<QString> KSCloudFolderService::registeredNames() const
{
    QSet<QString> names;
    if (const auto list = registry().synchronizedItems(serviceID())) {
        for (auto it = list->cbegin(); it != list->cend(); ++it)
            names.insert(it.key());
    }
    return names;
}

void KSCloudFolderService::continueSync()
{
    copyNewItemsToSandbox();
    removeDeletedItemsFromSandbox();
    copyNewItemsToCloud();
    removeDeletedItemsFromCloud();
    updateSynchronizedItems();
    mergeFiles();
    recordCloudDates();
    updateFilePresenters();
    m_cloudIDs.clear();
    m_sandboxIDs.clear();
    KSLog::log(u"SYNC::iCloud sycn finished"_s);
}

void KSCloudFolderService::copyNewItemsToSandbox()
{
    if (m_cloudIDs.isEmpty())
        return;
    const QSet<QString> registered = registeredNames();
    for (auto it = m_cloudIDs.begin(); it != m_cloudIDs.end(); ++it) {
        const QString &name = it.key();
        if (m_sandboxIDs.contains(name) || registered.contains(name) || it->path.isEmpty())
            continue;
        // A file with conflict copies comes over once they are merged into it; one whose copies
        // cannot be merged yet waits.
        if (it->conflict && !resolveNewCloudFileConflict(*it))
            continue;
        if (copyItemToSandbox(name, it->path))
            m_sandboxIDs.insert(name, *it);
    }
}

void KSCloudFolderService::removeDeletedItemsFromSandbox()
{
    if (m_sandboxIDs.isEmpty())
        return;
    const QSet<QString> registered = registeredNames();
    for (auto it = m_sandboxIDs.cbegin(); it != m_sandboxIDs.cend(); ++it) {
        if (!m_cloudIDs.contains(it.key()) && registered.contains(it.key()))
            deleteItemFormSandbox(it->path);
    }
}

void KSCloudFolderService::copyNewItemsToCloud()
{
    if (m_sandboxIDs.isEmpty())
        return;
    const QSet<QString> registered = registeredNames();
    for (auto it = m_sandboxIDs.cbegin(); it != m_sandboxIDs.cend(); ++it) {
        const QString &name = it.key();
        if (m_cloudIDs.contains(name) || registered.contains(name) || it->path.isEmpty())
            continue;
        if (copyItemToCloud(name, it->path))
            m_cloudIDs.insert(name, *it);
    }
}

void KSCloudFolderService::removeDeletedItemsFromCloud()
{
    if (m_cloudIDs.isEmpty())
        return;
    const QSet<QString> registered = registeredNames();
    for (auto it = m_cloudIDs.begin(); it != m_cloudIDs.end();) {
        if (m_sandboxIDs.contains(it.key()) || !registered.contains(it.key()) || it->path.isEmpty()) {
            ++it;
        } else if (changedSinceLastPass(it.key(), *it)) {
            // Changed elsewhere since this computer last had it: the change is not thrown away
            // with the local deletion. Forgotten by the registry, it comes back as a new file.
            registry().deleteItemForService(it.key(), serviceID());
            KSLog::log(u"SYNC::File deleted here was changed in iCloud, kept: %1"_s.arg(it.key()));
            ++it;
        } else if (deleteItemFromCloud(it->path)) {
            it = m_cloudIDs.erase(it);
        } else {
            ++it;
        }
    }
}

bool KSCloudFolderService::changedSinceLastPass(const QString &name, const Entry &cloud) const
{
    if (cloud.conflict)
        return true;
    const QDateTime known = m_inStepDates.value(name);
    return known.isValid() && known != cloud.md;
}

bool KSCloudFolderService::localChangedSinceInStep(const QString &name, const Entry &local)
{
    // Every pass that leaves a pair in step dates the local file as the cloud file and keeps that
    // date: a local file still of that date holds what the cloud file held then, whatever its own
    // version elements say (a sent file is not rewritten for the version its copy carries).
    const QDateTime known = m_inStepDates.value(name);
    if (known.isValid())
        return local.md != known;
    // A pair without that date (never in step here): the file's own flag tells.
    bool modified = false;
    itemVersionNumberIsModified(QUrl::fromLocalFile(local.path), &modified);
    return modified;
}

void KSCloudFolderService::recordCloudDates()
{
    // Only a pair that the pass leaves in step (each copy dates its target as its source) takes
    // the date: one that it could not bring in step (a copy failed, the client wrote meanwhile, a
    // conflict copy waits) keeps the date of its last agreement, which tells the next pass that
    // both sides may have changed since.
    KSSynchronizedItems &items = registry();
    const QSet<QString> names = registeredNames();
    for (const QString &name : names) {
        const auto version = m_container.currentVersionOfItem(QUrl::fromLocalFile(fullCloudPathFromRelative(name)));
        const QString localPath = fullSandboxPathFromRelative(name);
        const KSFileInfoPtr local = localPath.isEmpty()
            ? KSFileInfoPtr()
            : KSFileManager::instance().fileInfoForPathValidated(localPath, {}, 0);
        if (version && local && !local->isFolder() && local->modificationDate() == version->modificationDate)
            items.addModificationDate(name, version->modificationDate, serviceID());
    }
    items.save();
}

void KSCloudFolderService::updateSynchronizedItems()
{
    KSSynchronizedItems &items = registry();
    items.deleteAllItemsForService(serviceID());
    // Each name keeps the date of its last agreement until the pass records the new one
    // (recordCloudDates()): a pass cut short in between leaves what tells which side changed since.
    const auto keep = [&](const QString &name) { items.addModificationDate(name, m_inStepDates.value(name), serviceID()); };
    for (auto it = m_sandboxIDs.cbegin(); it != m_sandboxIDs.cend(); ++it) {
        if (m_cloudIDs.contains(it.key()))
            keep(it.key());
    }
    for (const QString &name : std::as_const(m_syncedItemsIDs))
        keep(name);
    items.save();
}
