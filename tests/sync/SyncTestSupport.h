// Fakes for the sync engine's tests: a journal that any thread may write, a service whose answers
// and pass work the test scripts, and a wait that lets the sync thread and the main thread's
// queue run until a condition holds.
#pragma once

#include "sync/KSSyncManager.h"
#include "sync/KSSyncManagerDelegate.h"
#include "sync/KSSyncService.h"
#include "sync/KSSyncServiceDelegate.h"
#include "sync/KSSyncServiceFactory.h"

#include "model/threads/KSSyncThread.h"
#include "model/threads/ThreadPlus.h"
#include "platform/KSUserDefaults.h"
#include "support/Journal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <functional>

// Lets the sync thread finish what it was sent and the main thread deliver what was posted to it,
// until `done` holds or the time is up (without `done`: for the whole time); returns whether it
// holds.
inline bool settle(const std::function<bool()> &done = {}, int milliseconds = 5000)
{
    const QDeadlineTimer deadline(milliseconds);
    do {
        ThreadPlus::performOnThread(KSSyncThread::instance().thread(), [] {}, true);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done && done())
            return true;
    } while (!deadline.hasExpired());
    return false;
}

inline KSSyncService::Setup withoutTimer(KSUserDefaults *defaults = nullptr)
{
    KSSyncService::Setup setup;
    setup.userDefaults = defaults;
    setup.timerDelay = std::nullopt;
    return setup;
}

// Settings of one's own, so that a flag stored by one test's service never reaches another's.
struct ScratchDefaults
{
    QTemporaryDir folder;
    KSUserDefaults defaults{folder.filePath(QStringLiteral("defaults.ini"))};

    KSSyncService::Setup setupWithout(KSSyncService::Setup setup)
    {
        if (!setup.userDefaults)
            setup.userDefaults = &defaults;
        return setup;
    }
};

// A service whose availability, answers and pass work the test sets. Its passes keep the base's
// discipline on the sync thread; the journal gets "sync <ID>" (or "sync <ID> (asked)") for each
// request and "work <ID>" for each pass that reached its work.
class ScriptedService : private ScratchDefaults, public KSSyncService
{
public:
    // Without settings in the setup, the service keeps its flag in settings of its own.
    ScriptedService(const QString &id, Journal *journal, Setup setup = withoutTimer())
        : KSSyncService(setupWithout(setup))
        , m_journal(journal)
    {
        setServiceID(id);
    }
    ~ScriptedService() override { stopPasses(); }

    std::atomic_bool available = true;
    // Files that its last pass left out, still arriving.
    std::atomic_bool downloading = false;
    bool hasDocs = false;
    bool acceptsURLs = false;
    // The pass's work; by default it ends at once.
    std::function<void(const PassPtr &)> work;
    QString containerID;

    void sync(QObject *sender) override
    {
        m_journal->add(QStringLiteral("sync %1%2").arg(serviceID(), sender ? "" : " (asked)"));
        startPass(sender);
    }
    bool isAvailable() const override { return available; }
    bool isDownloadingFiles() const override { return downloading; }
    bool handleOpenURL(const QUrl &url) override
    {
        m_journal->add(QStringLiteral("url %1 %2").arg(serviceID(), url.toString()));
        return acceptsURLs;
    }
    void hasDocsWithCompletion(HasDocsCompletion completion) override
    {
        m_journal->add(QStringLiteral("hasDocs %1").arg(serviceID()));
        completion(hasDocs);
    }
    void setContainerIdentifier(const QString &identifier) override { containerID = identifier; }
    QString containerIdentifier() const override { return containerID; }

    using KSSyncService::armTimer;

protected:
    void performPass(const PassPtr &pass) override
    {
        m_journal->add(QStringLiteral("work %1").arg(serviceID()));
        if (work)
            work(pass);
    }

private:
    Journal *m_journal;
};

// The manager's side of the protocol, written down; the slot is granted unless the test says no.
class RecordingServiceDelegate : public KSSyncServiceDelegate
{
public:
    explicit RecordingServiceDelegate(Journal *journal) : m_journal(journal) {}

    std::atomic_bool grantSlot = true;
    // The answer to an upload report (none: the question goes unanswered); it is written down as
    // "fileSynced <file name> <ID>".
    std::optional<bool> fileSyncedAnswer;

    void syncStarted(const QString &id) override { record("syncStarted", id); }
    void syncEnded(const QString &id) override { record("syncEnded", id); }
    void syncFailed(const QString &id) override { record("syncFailed", id); }
    void serviceStartLinking(const QString &id) override { record("serviceStartLinking", id); }
    void serviceLinkingCanceled(const QString &id) override { record("serviceLinkingCanceled", id); }
    void serviceLinked(const QString &id) override { record("serviceLinked", id); }
    void serviceLinkFailed(const QString &id) override { record("serviceLinkFailed", id); }
    void serviceUnlinked(const QString &id) override { record("serviceUnlinked", id); }
    void changesInDocumentFolder(const QString &id) override { record("changesInDocumentFolder", id); }
    void filesTooLargeChanged(const QString &id) override { record("filesTooLargeChanged", id); }
    // Asked on the sync thread.
    bool shouldStartSync(const QString &id) override
    {
        m_journal->add("shouldStartSync " + id);
        return grantSlot;
    }
    std::optional<bool> fileSyncedService(const QString &path, const QString &id) override
    {
        m_journal->add(QStringLiteral("fileSynced %1 %2").arg(QFileInfo(path).fileName(), id));
        return fileSyncedAnswer;
    }

private:
    // Every event but the slot request and the file questions must arrive on the main thread.
    void record(const char *event, const QString &id)
    {
        const bool onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        m_journal->add(QStringLiteral("%1 %2%3").arg(event, id, onMain ? "" : " (off the main thread)"));
    }

    Journal *m_journal;
};

// Work that keeps its pass until the test lets it go.
struct HeldPass
{
    QMutex mutex;
    KSSyncService::PassPtr pass;

    void hold(const KSSyncService::PassPtr &held)
    {
        QMutexLocker locker(&mutex);
        pass = held;
    }
    bool isHeld()
    {
        QMutexLocker locker(&mutex);
        return bool(pass);
    }
    void release()
    {
        KSSyncService::PassPtr released;
        QMutexLocker locker(&mutex);
        std::swap(released, pass);
    }
};

// A factory of services that the test owns, in the order given.
// The ends of the program's sync manager's cycles, as an observer hears them.
struct CycleEnds : KSSyncManagerDelegate
{
    CycleEnds() { KSSyncManager::instance().addDelegate(this); }
    ~CycleEnds() override { KSSyncManager::instance().removeDelegate(this); }
    void syncEnded() override { ++ends; }
    void syncFailed() override { ++ends; }
    int ends = 0;
};

class ScriptedFactory : public KSSyncServiceFactory
{
public:
    explicit ScriptedFactory(const QList<KSSyncService *> &services)
    {
        Services byID;
        for (KSSyncService *service : services) {
            byID.insert(service->serviceID(), service);
            m_order << service->serviceID();
        }
        setServices(byID);
    }
    QStringList syncOrder() const override { return m_order; }

private:
    QStringList m_order;
};
