// The base of every sync service (cloudFolder Documents, the account service, Evernote) and the
// interface through which the sync manager and the rest of the program drive one: its ID and
// enabled flag, availability, the request for a pass, sign-in and sign-out, the account
// operations and the question whether it holds documents. The base answers as a service that
// can do none of it.
//
// Every pass runs on the sync thread and keeps one discipline (startPass()):
//   1. A service that cannot run (canRunPass()) reports syncFailed() for a pass that the manager
//      asked for (sender null), so that the cycle goes on; a pass that its own timer started
//      reports nothing.
//   2. A pass while one runs does nothing: the running pass reports the end.
//   3. The pass asks the delegate for the sync slot and stops on "no"; the manager then starts the
//      service when its turn comes.
//   4. setIsSyncing(true) announces the start, and performPass() does the work.
//   5. The pass ends with setIsSyncing(false), which announces syncEnded(), once the last copy of
//      its Pass handle is gone, on whatever path the work took.
//
// Timer passes: a while after the service is made (5 s) it arms a repeating timer on the sync
// thread, one pass every syncPeriod() seconds; arming also runs a first pass at once.
//
// A subclass calls setServiceID() and setSyncPeriod() in its constructor body (so that the stored
// enabled flag reaches its own setEnabled()), and stopPasses() first in its destructor. A service
// is made and destroyed on the main thread.
#pragma once

#include "foundation/core/KSError.h"

#include <QMap>
#include <QMutex>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class KSSyncServiceDataSource;
class KSSyncServiceDelegate;
class KSUserDefaults;
class QObject;
class QUrl;
class QWidget;

class KSSyncService
{
public:
    struct Setup
    {
        KSUserDefaults *userDefaults = nullptr;  // Not owned; the standard settings when null.
        // From the making of the service to the arming of its timer; none arms no timer.
        std::optional<std::chrono::milliseconds> timerDelay = std::chrono::seconds(5);
        // The length of one second of syncPeriod() (tests shorten it).
        std::chrono::milliseconds periodUnit = std::chrono::seconds(1);
    };

    class Pass;
    using PassPtr = std::shared_ptr<Pass>;
    using HasDocsCompletion = std::function<void(bool hasDocs)>;
    using CredentialsCompletion = std::function<void(const KSError &error)>;  // a null error: success

    KSSyncService();
    explicit KSSyncService(Setup setup);
    virtual ~KSSyncService();

    KSSyncService(const KSSyncService &) = delete;
    KSSyncService &operator=(const KSSyncService &) = delete;

    QString serviceID() const;
    // A new, non-empty ID reads the enabled flag stored under it, through setEnabled().
    void setServiceID(const QString &serviceID);

    // Whether the user has the service switched on; kept in the settings under the service ID.
    bool enabled() const;
    virtual void setEnabled(bool enabled);
    // The flag before anything is stored.
    virtual bool defaultEnabledValue() const;

    // Whether the service takes a URL event. URL events may come from any local process: the base
    // refuses every URL, and a service accepts one only for a sign-in of its own under way.
    virtual bool handleOpenURL(const QUrl &url);

    // Runs a pass (the base only logs that a subclass should). sender is null when the sync
    // manager asks, else the timer or object that asked.
    virtual void sync(QObject *sender);

    // Not owned. Read by the sync thread, hence under the lock.
    KSSyncServiceDelegate *delegate() const;
    void setDelegate(KSSyncServiceDelegate *delegate);

    // Whether a pass could run now; the base: enabled().
    virtual bool isAvailable() const;
    // Sign-in, shown in window when the service needs one; sign-out.
    virtual void link(QWidget *window);
    virtual void unlink();
    virtual bool isLinked() const;

    // Whether the service's side holds documents. The answer may come on the sync thread.
    virtual void hasDocsWithCompletion(HasDocsCompletion completion);

    // The account operations ("email", "password", "name", "subscirbe", "new_password").
    virtual void linkAccount(const QVariantMap &credentials, CredentialsCompletion completion);
    virtual void signUp(const QVariantMap &credentials, CredentialsCompletion completion);
    virtual void restoreCredentials(const QVariantMap &credentials, CredentialsCompletion completion);
    virtual void changeCredentials(const QVariantMap &credentials, CredentialsCompletion completion);
    // The signed-in account ("accountId", "email"); empty when there is none.
    virtual QVariantMap credentials() const;

    bool isSyncing() const;
    // A change announces syncStarted() or syncEnded() to the delegate, posted to the main thread.
    virtual void setIsSyncing(bool isSyncing);

    // Seconds between two timer passes; 0 arms no timer.
    quint64 syncPeriod() const;
    virtual void setSyncPeriod(quint64 seconds);

    bool isLinking() const;
    void setIsLinking(bool isLinking);

    // Not owned. Read by the sync thread, hence under the lock.
    KSSyncServiceDataSource *dataSource() const;
    virtual void setDataSource(KSSyncServiceDataSource *dataSource);

    // The cloud container that the service keeps in step with; only the cloudFolder service has one.
    virtual void setContainerIdentifier(const QString &identifier);
    virtual QString containerIdentifier() const;

    // Whether the service's last pass left out files that were still arriving (another program was
    // writing them); the next pass takes them. The base has none. Any thread.
    virtual bool isDownloadingFiles() const;

    // The files that the service's last pass left out of the sync for their size, on either side:
    // file name -> bytes (the larger side's). Empty once the service is switched off. Any thread.
    QMap<QString, qint64> filesTooLarge() const;

protected:
    // Runs steps 1 to 5 on the sync thread.
    void startPass(QObject *sender);
    // Step 1: whether the service can run a pass; the base: enabled and available.
    virtual bool canRunPass() const;
    // Step 4, on the sync thread. The pass lasts while a copy of `pass` is kept (by a completion
    // of asynchronous work, for instance).
    virtual void performPass(const PassPtr &pass);

    // (Re)arms the repeating timer on the sync thread with the current period and runs a first
    // timer pass at once.
    void armTimer();
    // No pass or timer of this service runs once it returns (it waits for a pass in progress), and
    // no event posted by it is delivered.
    void stopPasses();

    // What a pass leaves out for its size, once it has listed both sides (sync thread), or nothing
    // (any thread). A file is logged as it goes over the limit, once while it stays over, and the
    // delegate hears filesTooLargeChanged() of every change.
    void setFilesTooLarge(const QMap<QString, qint64> &files);

    // Posts the event with the service ID to the delegate on the main thread, without waiting;
    // nothing without a delegate.
    void postToDelegate(void (KSSyncServiceDelegate::*event)(const QString &serviceID));
    // Queues block on the sync thread behind what is queued there (never at once, also when called
    // there), so that a pass can wait for an answer asynchronously. It runs under the same guard as
    // a pass, and not at all once stopPasses() has run.
    void performLaterOnSyncThread(std::function<void()> block);
    // The same as a function that may outlive the service: a block handed to it after the service
    // has gone (by a server's late answer, say) never runs.
    using SyncThreadQueue = std::function<void(std::function<void()> block)>;
    SyncThreadQueue syncThreadQueue() const;

private:
    struct Anchor;

    void runPass(bool requested);
    KSUserDefaults &userDefaults() const;

    const Setup m_setup;
    QString m_serviceID;  // set up on the main thread before any pass
    std::atomic<quint64> m_syncPeriod = 0;
    std::atomic_bool m_isLinking = false;
    std::atomic_bool m_timerArmed = false;

    mutable QMutex m_mutex;           // the service's lock
    std::optional<bool> m_enabled;    // defaultEnabledValue() until set
    bool m_isSyncing = false;
    KSSyncServiceDelegate *m_delegate = nullptr;      // Not owned.
    KSSyncServiceDataSource *m_dataSource = nullptr;  // Not owned.
    QMap<QString, qint64> m_filesTooLarge;

    std::shared_ptr<Anchor> m_anchor;         // what work on other threads reaches the service by
    std::unique_ptr<QObject> m_mainContext;   // main thread: receives the posted events
};

// One pass from its start (step 4) to its end: when the last copy goes, the service's
// setIsSyncing(false) announces the end.
class KSSyncService::Pass
{
public:
    ~Pass();
    Pass(const Pass &) = delete;
    Pass &operator=(const Pass &) = delete;

    // Whether the sync manager asked for this pass.
    bool isRequested() const { return m_requested; }

private:
    friend class KSSyncService;
    Pass(std::shared_ptr<Anchor> anchor, bool requested);

    std::shared_ptr<Anchor> m_anchor;
    bool m_requested;
};
