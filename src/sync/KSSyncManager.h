// The one object between the program and its sync services: it owns the service factory, runs
// sync cycles in which the services take turns in the factory's order, grants the sync slot so
// that one service runs a pass at a time, and passes every service event on to its observers on
// the main thread. It is the delegate of every service and hands its data source down to them.
#pragma once

#include "KSSyncServiceDelegate.h"

#include <QMap>
#include <QMutex>
#include <QStringList>

#include <functional>
#include <memory>

class KSSyncManagerDataSource;
class KSSyncManagerDelegate;
class KSSyncService;
class KSSyncServiceFactory;
class QUrl;

class KSSyncManager : public KSSyncServiceDelegate
{
public:
    using HasDocsCompletion = std::function<void(bool hasDocs)>;

    // Made on first use, on the main thread.
    static KSSyncManager &instance();
    // A cycle of the program's manager when the internet can be reached or the cloud folder can
    // be used; otherwise the alert "No internet connection." and nothing starts. The sync control
    // and its shortcut call it.
    static void syncWithConnectionChecking();
    // Asks the program's manager's service of that ID whether it holds documents; an unknown ID
    // answers false at once. The answer may come on the sync thread.
    static void hasDocsInService(const QString &serviceID, HasDocsCompletion completion);

    KSSyncManager();
    ~KSSyncManager() override;

    // Observers, in the order they were added; not owned. An observer removes itself before it is
    // destroyed, and may do so while it is being told of an event.
    void addDelegate(KSSyncManagerDelegate *observer);
    void removeDelegate(KSSyncManagerDelegate *observer);
    QList<KSSyncManagerDelegate *> delegates() const;

    // The services of the old factory lose their delegate and data source; those of the new one
    // get the manager and its data source.
    void setSyncServiceFactory(std::unique_ptr<KSSyncServiceFactory> factory);
    KSSyncServiceFactory *syncServiceFactory() const;
    // Not owned; passed on at once to every current service.
    void setDataSource(KSSyncManagerDataSource *dataSource);
    KSSyncManagerDataSource *dataSource() const;

    QMap<QString, KSSyncService *> services() const;
    KSSyncService *serviceByID(const QString &serviceID) const;

    // Passed to the cloud folder service ("iCloud"), when there is one (read back from it).
    void setCloudFolderContainerIdentifier(const QString &identifier);
    QString cloudFolderContainerIdentifier() const;

    // True as soon as one service is both enabled and available.
    bool isSyncAvailable() const;
    // Whether a service that can run holds files that its last pass left out because they were
    // still arriving; its next pass takes them.
    bool isDownloadingFiles() const;
    // The files that the services leave out of the sync for their size: file name -> bytes (the
    // largest size a service found). The sync status names them.
    QMap<QString, qint64> filesTooLarge() const;
    // Offers the URL to every service, also after one took it; true when one did.
    bool handleOpenURL(const QUrl &url);
    // Whether the cloud folder service ("iCloud") holds documents, else whether the "AWS" service does; false
    // without them. The answer may come on the sync thread: callers hop to the main thread.
    void hasDocsWithCompletion(HasDocsCompletion completion);

    // Asks for a sync cycle: every service of the sync order joins the queue (once) and the head
    // starts when the slot is free. An observer's "no" to shouldStartSyncing() stops it.
    void sync() override;
    void addServiceToSyncQueue(const QString &serviceID);
    // Starts the head of the queue when no service holds the slot.
    bool startSyncNextService();

    QString syncingServiceID() const;
    QStringList syncQueue() const;
    bool syncCycleStarted() const;

    // Service events. All but shouldStartSync() and the two file questions act only on the main
    // thread and only with a non-empty ID.
    void syncStarted(const QString &serviceID) override;
    void syncEnded(const QString &serviceID) override;
    void syncFailed(const QString &serviceID) override;
    void serviceStartLinking(const QString &serviceID) override;
    void serviceLinkingCanceled(const QString &serviceID) override;
    void serviceLinked(const QString &serviceID) override;
    void serviceLinkFailed(const QString &serviceID) override;
    void serviceUnlinked(const QString &serviceID) override;
    void changesInDocumentFolder(const QString &serviceID) override;
    void filesTooLargeChanged(const QString &serviceID) override;
    // The slot request of a pass (sync thread): granted when the slot is free or already this
    // service's; otherwise the service joins the queue and is started when its turn comes.
    bool shouldStartSync(const QString &serviceID) override;
    // False as soon as one observer says no; true when none objects.
    std::optional<bool> fileWillBeRemovedService(const QString &path, const QString &serviceID) override;
    // True when no observer that answers said no; every such observer is asked.
    std::optional<bool> fileSyncedService(const QString &path, const QString &serviceID) override;

private:
    enum class NextStart { Started, SlotHeld, QueueEmpty, NoService, Objected };
    NextStart startNext();

    bool observersAllowSyncing();
    // Calls `ask` for each observer still in the list when its turn comes (an observer may
    // remove others while it is told); stops at the first false and then returns false.
    bool askObservers(const std::function<bool(KSSyncManagerDelegate *)> &ask);
    template<typename Tell>
    void tellObservers(Tell tell)
    {
        askObservers([&](KSSyncManagerDelegate *observer) {
            tell(observer);
            return true;
        });
    }
    // Frees the slot and starts the next service; closes the cycle when none starts.
    void finishPass(bool failed);

    mutable QMutex m_mutex;  // guards the slot, the queue, the cycle flag and the observer list
    QList<KSSyncManagerDelegate *> m_delegates;             // Not owned.
    std::unique_ptr<KSSyncServiceFactory> m_factory;        // Owned.
    KSSyncManagerDataSource *m_dataSource = nullptr;        // Not owned.
    QString m_syncingServiceID;
    QStringList m_syncQueue;
    bool m_syncCycleStarted = false;
};
