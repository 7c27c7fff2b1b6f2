#include "KSSyncManager.h"

#include "KSSyncManagerDataSource.h"
#include "KSSyncManagerDelegate.h"
#include "KSSyncService.h"
#include "KSSyncServiceFactory.h"

#include "foundation/system/KSLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

namespace {

// Service events reach the observers only on the main thread; the services post them there.
bool isMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool acceptsEvent(const QString &serviceID)
{
    return isMainThread() && !serviceID.isEmpty();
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
    for (KSSyncService *service : services()) {
        service->setDelegate(nullptr);
        service->setDataSource(nullptr);
    }
}

void KSSyncManager::addDelegate(KSSyncManagerDelegate *observer)
{
    QMutexLocker locker(&m_mutex);
    if (observer && !m_delegates.contains(observer))
        m_delegates.append(observer);
}

void KSSyncManager::removeDelegate(KSSyncManagerDelegate *observer)
{
    QMutexLocker locker(&m_mutex);
    m_delegates.removeAll(observer);
}

QList<KSSyncManagerDelegate *> KSSyncManager::delegates() const
{
    QMutexLocker locker(&m_mutex);
    return m_delegates;
}

template<typename Tell>
void KSSyncManager::tellObservers(Tell tell)
{
    // The lock is never held while an observer is called: it may remove itself or call back.
    for (KSSyncManagerDelegate *observer : delegates()) {
        if (delegates().contains(observer))
            tell(observer);
    }
}

void KSSyncManager::setSyncServiceFactory(std::unique_ptr<KSSyncServiceFactory> factory)
{
    if (factory.get() == m_factory.get()) {
        (void)factory.release();  // the factory we own already
        return;
    }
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
    return services().value(serviceID);
}

bool KSSyncManager::observersAllowSyncing()
{
    for (KSSyncManagerDelegate *observer : delegates()) {
        if (observer->shouldStartSyncing() == false)
            return false;
    }
    return true;
}

void KSSyncManager::sync()
{
    if (!observersAllowSyncing())
        return;
    if (services().isEmpty()) {
        tellObservers([](KSSyncManagerDelegate *observer) { observer->syncFailed(); });
        return;
    }
    for (const QString &serviceID : m_factory->syncOrder())
        addServiceToSyncQueue(serviceID);
    startSyncNextService();
}

void KSSyncManager::addServiceToSyncQueue(const QString &serviceID)
{
    if (serviceID.isEmpty())
        return;
    {
        QMutexLocker locker(&m_mutex);
        if (!m_syncQueue.contains(serviceID))
            m_syncQueue.append(serviceID);
    }
    KSLog::log(QStringLiteral("SYNC::Service %1 added to sync queue").arg(serviceID));
}

bool KSSyncManager::startSyncNextService()
{
    QString serviceID;
    {
        QMutexLocker locker(&m_mutex);
        if (!m_syncingServiceID.isEmpty() || m_syncQueue.isEmpty())
            return false;
        serviceID = m_syncQueue.takeFirst();
    }
    KSSyncService *service = serviceByID(serviceID);
    if (!service)
        return false;
    // A "no" drops the head for this cycle; the store's sync() after its save queues it again.
    if (!observersAllowSyncing())
        return false;
    {
        QMutexLocker locker(&m_mutex);
        m_syncingServiceID = service->serviceID();
    }
    service->sync(nullptr);
    return true;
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
        m_syncingServiceID = serviceID;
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
        m_syncingServiceID.clear();
    }
    if (startSyncNextService())
        return;
    // The cycle closes with the end that the last service reported, however earlier ones fared.
    {
        QMutexLocker locker(&m_mutex);
        m_syncCycleStarted = false;
    }
    if (failed)
        tellObservers([](KSSyncManagerDelegate *observer) { observer->syncFailed(); });
    else
        tellObservers([](KSSyncManagerDelegate *observer) { observer->syncEnded(); });
}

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
    tellObservers([](KSSyncManagerDelegate *observer) { observer->changesInDocumentFolder(); });
}

bool KSSyncManager::shouldStartSync(const QString &serviceID)
{
    if (serviceID.isEmpty())
        return false;
    {
        QMutexLocker locker(&m_mutex);
        if (m_syncingServiceID.isEmpty() || m_syncingServiceID == serviceID) {
            m_syncingServiceID = serviceID;
            return true;
        }
    }
    addServiceToSyncQueue(serviceID);
    return false;
}

std::optional<bool> KSSyncManager::fileWillBeRemovedService(const QString &path, const QString &serviceID)
{
    for (KSSyncManagerDelegate *observer : delegates()) {
        if (observer->shouldRemoveFileService(path, serviceID) == false)
            return false;
    }
    return true;
}

std::optional<bool> KSSyncManager::fileSyncedService(const QString &path, const QString &serviceID)
{
    KSLog::log(QStringLiteral("SYNC::File synced with %1 server: %2").arg(serviceID, QFileInfo(path).fileName()));
    bool allAgreed = true;
    for (KSSyncManagerDelegate *observer : delegates()) {
        if (observer->fileSyncedService(path, serviceID) == false)
            allAgreed = false;
    }
    return allAgreed;
}
