/*
 * Runs the sync services one at a time and passes their events on to the observers. sync() queues
 * the services in the factory's order and startNext() gives the single slot, m_syncingServiceID,
 * to the head of the queue. The service reports back through syncStarted() and then syncEnded() or
 * syncFailed(), which free the slot and start the next one. Observers see this whole run as one
 * cycle, with one start and one end. m_mutex guards the queue, the slot, the cycle flag and the
 * observer list, and is released before services or observers are called.
 */
#include "KSSyncManager.h"

#include "KSSyncManagerDataSource.h"
#include "KSSyncManagerDelegate.h"
#include "KSSyncService.h"
#include "KSSyncServiceFactory.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSLog.h"
#include "foundation/system/Reachability.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

namespace {

// Service events reach the observers only on the main thread; the services post them there.
bool isMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    // Without an application object there is no main thread to compare with, so the answer is
    // false.
    return app && QThread::currentThread() == app->thread();
}

// Events from another thread or without a service ID are dropped without a log line.
bool acceptsEvent(const QString &serviceID)
{
    return isMainThread() && !serviceID.isEmpty();
}

// A missing service holds no documents.
void askHasDocs(KSSyncService *service, KSSyncManager::HasDocsCompletion completion)
{
    if (service)
        service->hasDocsWithCompletion(std::move(completion));
    else
        completion(false);
}

}  // namespace

KSSyncManager &KSSyncManager::instance()
{
    static KSSyncManager manager;
    return manager;
}

KSSyncManager::KSSyncManager() = default;

KSSyncManager::~KSSyncManager()
{
    // Removes the back references, so that no observer keeps a pointer to a destroyed manager.
    // m_factory is destroyed only after this body, so services() still works here.
    for (KSSyncManagerDelegate *observer : delegates())
        observer->m_observedManagers.removeAll(this);
    for (KSSyncService *service : services()) {
        service->setDelegate(nullptr);
        service->setDataSource(nullptr);
    }
}

void KSSyncManager::addDelegate(KSSyncManagerDelegate *observer)
{
    QMutexLocker locker(&m_mutex);
    // Null and repeated observers are ignored. The link is kept on both sides, so the two lists
    // must change together.
    if (observer && !m_delegates.contains(observer)) {
        m_delegates.append(observer);
        observer->m_observedManagers.append(this);
    }
}

void KSSyncManager::removeDelegate(KSSyncManagerDelegate *observer)
{
    QMutexLocker locker(&m_mutex);
    // removeAll() answers how many entries it removed; for an observer that was not registered the
    // back reference is left alone.
    if (observer && m_delegates.removeAll(observer))
        observer->m_observedManagers.removeAll(this);
}

QList<KSSyncManagerDelegate *> KSSyncManager::delegates() const
{
    QMutexLocker locker(&m_mutex);
    // A copy, so callers can walk it without the lock while the live list changes.
    return m_delegates;
}

bool KSSyncManager::askObservers(const std::function<bool(KSSyncManagerDelegate *)> &ask)
{
    // The lock is never held while an observer is called: it may remove itself or call back.
    for (KSSyncManagerDelegate *observer : delegates()) {
        // The live list is read again before each call, because an earlier observer may have
        // removed this one. An observer added during the round is not asked. The first refusal
        // ends the round.
        if (delegates().contains(observer) && !ask(observer))
            return false;
    }
    return true;
}

void KSSyncManager::setSyncServiceFactory(std::unique_ptr<KSSyncServiceFactory> factory)
{
    // Both pointers would own the same object and delete it twice, so the argument gives up its
    // claim. Two null factories also end here.
    if (factory.get() == m_factory.get()) {
        (void)factory.release();  // the factory we own already
        return;
    }
    // The old services are detached while their factory still exists; the assignment below
    // destroys it. services() reads m_factory, so the second loop reaches the new services.
    for (KSSyncService *service : services()) {
        service->setDelegate(nullptr);
        service->setDataSource(nullptr);
    }
    m_factory = std::move(factory);
    for (KSSyncService *service : services()) {
        service->setDelegate(this);
        service->setDataSource(m_dataSource);
    }
}

KSSyncServiceFactory *KSSyncManager::syncServiceFactory() const
{
    return m_factory.get();
}

void KSSyncManager::setDataSource(KSSyncManagerDataSource *dataSource)
{
    // Remembered as well as handed out, so that the services of a factory set later receive it
    // too.
    m_dataSource = dataSource;
    for (KSSyncService *service : services())
        service->setDataSource(dataSource);
}

KSSyncManagerDataSource *KSSyncManager::dataSource() const
{
    return m_dataSource;
}

QMap<QString, KSSyncService *> KSSyncManager::services() const
{
    return m_factory ? m_factory->syncServices() : QMap<QString, KSSyncService *>();
}

KSSyncService *KSSyncManager::serviceByID(const QString &serviceID) const
{
    if (serviceID.isEmpty())
        return nullptr;
    // An unknown ID gives a null pointer, which callers have to check.
    return services().value(serviceID);
}

void KSSyncManager::setCloudFolderContainerIdentifier(const QString &identifier)
{
    if (KSSyncService *cloudFolder = serviceByID(KSSyncServiceIDs::CloudFolder))
        cloudFolder->setContainerIdentifier(identifier);
}

QString KSSyncManager::cloudFolderContainerIdentifier() const
{
    const KSSyncService *cloudFolder = serviceByID(KSSyncServiceIDs::CloudFolder);
    return cloudFolder ? cloudFolder->containerIdentifier() : QString();
}

bool KSSyncManager::isSyncAvailable() const
{
    const QMap<QString, KSSyncService *> all = services();
    return std::any_of(all.cbegin(), all.cend(),
                       [](const KSSyncService *service) { return service->enabled() && service->isAvailable(); });
}

bool KSSyncManager::isDownloadingFiles() const
{
    const QMap<QString, KSSyncService *> all = services();
    return std::any_of(all.cbegin(), all.cend(), [](const KSSyncService *service) {
        return service->isDownloadingFiles() && service->enabled() && service->isAvailable();
    });
}

QMap<QString, qint64> KSSyncManager::filesTooLarge() const
{
    QMap<QString, qint64> files;
    for (const KSSyncService *service : services()) {
        const QMap<QString, qint64> found = service->filesTooLarge();
        // A file reported by several services keeps its largest size: 300 from one and 400 from
        // another give 400. A file not yet listed counts as 0.
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            files.insert(it.key(), std::max(files.value(it.key()), it.value()));
    }
    return files;
}

bool KSSyncManager::handleOpenURL(const QUrl &url)
{
    bool accepted = false;
    for (KSSyncService *service : services())
        accepted = service->handleOpenURL(url) || accepted;
    return accepted;
}

void KSSyncManager::hasDocsWithCompletion(HasDocsCompletion completion)
{
    if (!completion)
        return;
    // Looked up now and captured as a plain pointer, so the service must still exist when the
    // cloud folder answers. It is asked only if that answer is no.
    KSSyncService *aws = serviceByID(KSSyncServiceIDs::AWS);
    askHasDocs(serviceByID(KSSyncServiceIDs::CloudFolder), [aws, completion](bool hasDocs) {
        if (hasDocs)
            completion(true);
        else
            askHasDocs(aws, completion);
    });
}

void KSSyncManager::hasDocsInService(const QString &serviceID, HasDocsCompletion completion)
{
    // Without a completion nobody would receive the answer, so the service is not asked at all.
    if (completion)
        askHasDocs(instance().serviceByID(serviceID), std::move(completion));
}

void KSSyncManager::syncWithConnectionChecking()
{
    // The cloud folder needs no connection of this program's own: a sync client or a network
    // share carries it.
    const KSSyncService *cloudFolder = instance().serviceByID(KSSyncServiceIDs::CloudFolder);
    if (Reachability::internetAvailable() || (cloudFolder && cloudFolder->enabled() && cloudFolder->isAvailable()))
        instance().sync();
    else
        showAlertWithTitle(QCoreApplication::translate("KSSyncManager", "No internet connection."));
}

bool KSSyncManager::observersAllowSyncing()
{
    // An observer objects only with an answer equal to false; with no observers, syncing is
    // allowed.
    return askObservers([](KSSyncManagerDelegate *observer) { return observer->shouldStartSyncing() != false; });
}

void KSSyncManager::sync()
{
    // An objection ends the request quietly, without a syncFailed() to the observers.
    if (!observersAllowSyncing())
        return;
    if (services().isEmpty()) {
        tellObservers([](KSSyncManagerDelegate *observer) { observer->syncFailed(); });
        return;
    }
    // m_factory cannot be null here: without a factory services() is empty and the method has
    // returned above.
    for (const QString &serviceID : m_factory->syncOrder())
        addServiceToSyncQueue(serviceID);
    const NextStart start = startNext();
    // Started, SlotHeld and Objected need no report from here. With the slot held, the queued
    // services get their turn from finishPass().
    if (start != NextStart::NoService && start != NextStart::QueueEmpty)
        return;
    // Nothing runs and nothing will report an end (the head named no service, or the order none):
    // the request has failed, and whoever waits for the end of the cycle (the quit) must hear it.
    // A running cycle closes by itself.
    if (!syncCycleStarted())
        tellObservers([](KSSyncManagerDelegate *observer) { observer->syncFailed(); });
}

void KSSyncManager::addServiceToSyncQueue(const QString &serviceID)
{
    if (serviceID.isEmpty())
        return;
    {
        QMutexLocker locker(&m_mutex);
        // Each ID waits at most once. The running service has already left the queue, so a request
        // during its pass queues it for another one.
        if (!m_syncQueue.contains(serviceID))
            m_syncQueue.append(serviceID);
    }
    KSLog::log(QStringLiteral("SYNC::Service %1 added to sync queue").arg(serviceID));
}

bool KSSyncManager::startSyncNextService()
{
    // finishPass() needs only to know whether a service runs now; sync() uses startNext() to tell
    // the other outcomes apart.
    return startNext() == NextStart::Started;
}

KSSyncManager::NextStart KSSyncManager::startNext()
{
    QString serviceID;
    {
        QMutexLocker locker(&m_mutex);
        // The slot check and the removal of the head share one lock, so two threads cannot take
        // the same entry. A held slot leaves the queue untouched.
        if (!m_syncingServiceID.isEmpty())
            return NextStart::SlotHeld;
        if (m_syncQueue.isEmpty())
            return NextStart::QueueEmpty;
        // The head is gone from the queue from here on, even when no service matches it or an
        // observer objects.
        serviceID = m_syncQueue.takeFirst();
    }
    KSSyncService *service = serviceByID(serviceID);
    if (!service)
        return NextStart::NoService;
    // A "no" drops the head for this cycle; the store's sync() after its save queues it again.
    if (!observersAllowSyncing())
        return NextStart::Objected;
    {
        QMutexLocker locker(&m_mutex);
        // The slot is taken before the service runs: a shouldStartSync() for the same ID is then
        // granted, and one for another ID is queued.
        m_syncingServiceID = service->serviceID();
    }
    service->sync(nullptr);
    return NextStart::Started;
}

QString KSSyncManager::syncingServiceID() const
{
    QMutexLocker locker(&m_mutex);
    return m_syncingServiceID;
}

QStringList KSSyncManager::syncQueue() const
{
    QMutexLocker locker(&m_mutex);
    return m_syncQueue;
}

bool KSSyncManager::syncCycleStarted() const
{
    QMutexLocker locker(&m_mutex);
    return m_syncCycleStarted;
}

void KSSyncManager::syncStarted(const QString &serviceID)
{
    if (!acceptsEvent(serviceID))
        return;
    KSLog::log(QStringLiteral("SYNC::"));
    KSLog::log(QStringLiteral("SYNC::---------------"));
    KSLog::log(QStringLiteral("SYNC::Started %1 sync").arg(serviceID));
    bool cycleWasRunning;
    {
        QMutexLocker locker(&m_mutex);
        // Set again here, so that a service that began its pass without startNext() also holds the
        // slot.
        m_syncingServiceID = serviceID;
        // The flag is read and set under one lock. When two services run in turn, only the first
        // finds it false, so observers hear a single start.
        cycleWasRunning = m_syncCycleStarted;
        m_syncCycleStarted = true;
    }
    if (!cycleWasRunning)
        tellObservers([](KSSyncManagerDelegate *observer) { observer->syncStarted(); });
}

void KSSyncManager::syncEnded(const QString &serviceID)
{
    if (!acceptsEvent(serviceID))
        return;
    KSLog::log(QStringLiteral("SYNC::Stopped %1 sync").arg(serviceID));
    KSLog::log(QStringLiteral("SYNC::---------------"));
    KSLog::log(QStringLiteral("SYNC::"));
    finishPass(false);
}

void KSSyncManager::syncFailed(const QString &serviceID)
{
    if (!acceptsEvent(serviceID))
        return;
    KSLog::log(QStringLiteral("SYNC::Sync failed: %1").arg(serviceID));
    finishPass(true);
}

void KSSyncManager::finishPass(bool failed)
{
    {
        QMutexLocker locker(&m_mutex);
        // The slot has to be free before the next start; otherwise startNext() would answer
        // SlotHeld and the queue would stand still.
        m_syncingServiceID.clear();
    }
    // Another service is running, so the cycle stays open and the observers hear nothing yet.
    if (startSyncNextService())
        return;
    // The cycle closes with the end that the last service reported, however earlier ones fared.
    {
        QMutexLocker locker(&m_mutex);
        // Cleared before the observers are told, so that one asking syncCycleStarted() sees the
        // cycle closed, and a sync it starts opens a new cycle with its own start. If the first
        // service failed and the last one ended well, observers get syncEnded().
        m_syncCycleStarted = false;
    }
    if (failed)
        tellObservers([](KSSyncManagerDelegate *observer) { observer->syncFailed(); });
    else
        tellObservers([](KSSyncManagerDelegate *observer) { observer->syncEnded(); });
}

// The linking events from here to serviceUnlinked() are only logged and passed on; they touch
// neither the queue nor the slot.
void KSSyncManager::serviceStartLinking(const QString &serviceID)
{
    if (!acceptsEvent(serviceID))
        return;
    KSLog::log(QStringLiteral("SYNC::Service %1 start linking").arg(serviceID));
    tellObservers([&](KSSyncManagerDelegate *observer) { observer->syncServiceStartLinking(serviceID); });
}

void KSSyncManager::serviceLinkingCanceled(const QString &serviceID)
{
    if (!acceptsEvent(serviceID))
        return;
    KSLog::log(QStringLiteral("SYNC::Service %1 linking canceled").arg(serviceID));
    tellObservers([&](KSSyncManagerDelegate *observer) { observer->syncServiceLinkingCanceled(serviceID); });
}

void KSSyncManager::serviceLinked(const QString &serviceID)
{
    if (!acceptsEvent(serviceID))
        return;
    KSLog::log(QStringLiteral("SYNC::Service %1 is linked").arg(serviceID));
    tellObservers([&](KSSyncManagerDelegate *observer) { observer->syncServiceLinked(serviceID); });
}

void KSSyncManager::serviceLinkFailed(const QString &serviceID)
{
    if (!acceptsEvent(serviceID))
        return;
    KSLog::log(QStringLiteral("SYNC::Service %1 link failed").arg(serviceID));
    tellObservers([&](KSSyncManagerDelegate *observer) { observer->syncServiceLinkFailed(serviceID); });
}

void KSSyncManager::serviceUnlinked(const QString &serviceID)
{
    if (!acceptsEvent(serviceID))
        return;
    KSLog::log(QStringLiteral("SYNC::Service %1 is unlinked").arg(serviceID));
    tellObservers([&](KSSyncManagerDelegate *observer) { observer->syncServiceUnlinked(serviceID); });
}

void KSSyncManager::changesInDocumentFolder(const QString &serviceID)
{
    if (!acceptsEvent(serviceID))
        return;
    KSLog::log(QStringLiteral("SYNC::Service %1 changed files in docs folder").arg(serviceID));
    // The observers are not told which service changed the files; its ID appears only in the log.
    tellObservers([](KSSyncManagerDelegate *observer) { observer->changesInDocumentFolder(); });
}

void KSSyncManager::filesTooLargeChanged(const QString &serviceID)
{
    // The call carries no list; observers can read the current one through filesTooLarge().
    if (acceptsEvent(serviceID))
        tellObservers([](KSSyncManagerDelegate *observer) { observer->syncFilesTooLargeChanged(); });
}

// Asks for the slot on behalf of a service. With the slot empty, A gets true and holds it, and
// asking again gives true; B then gets false and is queued until finishPass() reaches it. Unlike
// the events, this is not limited to the main thread.
bool KSSyncManager::shouldStartSync(const QString &serviceID)
{
    if (serviceID.isEmpty())
        return false;
    {
        QMutexLocker locker(&m_mutex);
        // The test and the claim happen under one lock, so two services asking at once cannot both
        // be granted.
        if (m_syncingServiceID.isEmpty() || m_syncingServiceID == serviceID) {
            m_syncingServiceID = serviceID;
            return true;
        }
    }
    // Called after the block above has released m_mutex, because this method locks it itself.
    addServiceToSyncQueue(serviceID);
    return false;
}

std::optional<bool> KSSyncManager::fileWillBeRemovedService(const QString &path, const QString &serviceID)
{
    // Asked before the removal, so one refusal settles it and the remaining observers are not
    // asked. The result always holds a value.
    return askObservers([&](KSSyncManagerDelegate *observer) {
        return observer->shouldRemoveFileService(path, serviceID) != false;
    });
}

std::optional<bool> KSSyncManager::fileSyncedService(const QString &path, const QString &serviceID)
{
    KSLog::log(QStringLiteral("SYNC::File synced with %1 server: %2").arg(serviceID, QFileInfo(path).fileName()));
    bool allAgreed = true;
    // The sync has already happened, so a false does not end the round as it would in
    // askObservers(); it only turns the combined answer to false.
    tellObservers([&](KSSyncManagerDelegate *observer) {
        if (observer->fileSyncedService(path, serviceID) == false)
            allAgreed = false;
    });
    return allAgreed;
}
