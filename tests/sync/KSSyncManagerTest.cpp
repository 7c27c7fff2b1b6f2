#include "sync/KSSyncManager.h"
#include "sync/KSSyncManagerDataSource.h"
#include "sync/KSSyncManagerDelegate.h"
#include "sync/KSSyncService.h"
#include "sync/KSSyncServiceFactory.h"
#include "sync/SyncServiceFactory.h"

#include "SyncTestSupport.h"

#include "foundation/system/KSLog.h"
#include "foundation/system/Reachability.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Writes every call it gets as one line of text into a shared journal.
class RecordingService : public KSSyncService
{
public:
    RecordingService(const QString &id, QStringList *journal)
        : KSSyncService(Setup{.timerDelay = std::nullopt})
        , m_journal(journal)
    {
        setServiceID(id);
    }

    // Runs no pass and reports nothing back, so the slot stays taken until the test itself tells
    // the manager of an end. The manager calls with a null sender, which is written as "(asked)".
    void sync(QObject *sender) override
    {
        *m_journal << QStringLiteral("sync %1%2").arg(serviceID(), sender ? "" : " (asked)");
    }
    // The base class still keeps the pointer, so dataSource() answers as it does for a real
    // service.
    void setDataSource(KSSyncServiceDataSource *dataSource) override
    {
        KSSyncService::setDataSource(dataSource);
        *m_journal << QStringLiteral("dataSource %1 %2").arg(serviceID(), dataSource ? "set" : "cleared");
    }

private:
    QStringList *m_journal;
};

class TestFactory : public KSSyncServiceFactory
{
public:
    TestFactory(const QStringList &order, QStringList *journal) : m_order(order)
    {
        for (const QString &id : order)
            m_services.push_back(std::make_unique<RecordingService>(id, journal));
    }

    // QMap sorts by key, so the map itself would give AWS, Evernote, iCloud. The order in which
    // services run has to come from syncOrder().
    QMap<QString, KSSyncService *> syncServices() override
    {
        QMap<QString, KSSyncService *> services;
        for (const auto &service : m_services)
            services.insert(service->serviceID(), service.get());
        return services;
    }
    QStringList syncOrder() const override { return m_order; }

private:
    QStringList m_order;
    // The factory owns its services, so the pointers given out by syncServices() are good only as
    // long as the factory lives.
    std::vector<std::unique_ptr<RecordingService>> m_services;
};

class RecordingObserver : public KSSyncManagerDelegate
{
public:
    RecordingObserver(QString name, QStringList *journal) : m_name(std::move(name)), m_journal(journal) {}

    std::optional<bool> shouldStartSyncing() override
    {
        record("shouldStartSyncing");
        return allowSyncing;
    }
    void syncStarted() override { record("syncStarted"); }
    void syncEnded() override { record("syncEnded"); }
    void syncFailed() override { record("syncFailed"); }
    void syncServiceLinked(const QString &serviceID) override { record("linked " + serviceID); }
    void changesInDocumentFolder() override { record("changesInDocumentFolder"); }
    std::optional<bool> fileSyncedService(const QString &path, const QString &serviceID) override
    {
        record("fileSynced " + path + " " + serviceID);
        return fileSyncedAnswer;
    }
    std::optional<bool> shouldRemoveFileService(const QString &path, const QString &) override
    {
        record("shouldRemove " + path);
        return removeAnswer;
    }

    // Each answer has three states: yes, no, and nullopt for an observer that leaves the question
    // open.
    std::optional<bool> allowSyncing = true;
    std::optional<bool> fileSyncedAnswer = true;
    std::optional<bool> removeAnswer = true;

private:
    void record(const QString &call) { *m_journal << m_name + ": " + call; }

    QString m_name;
    QStringList *m_journal;
};

// An observer that answers none of the questions.
class SilentObserver : public KSSyncManagerDelegate
{
};

class KSSyncManagerTest : public ::testing::Test
{
protected:
    void install(const QStringList &order)
    {
        manager.setSyncServiceFactory(std::make_unique<TestFactory>(order, &journal));
        // Drops what the services wrote while the factory was being installed, such as data source
        // lines, so that tests see only what follows.
        journal.clear();
    }

    // Declared before the manager and so destroyed after it: the services that the manager's
    // factory owns write here through a plain pointer.
    QStringList journal;
    KSSyncManager manager;
};

const QStringList kProgramOrder{QStringLiteral("Evernote"), QStringLiteral("iCloud"), QStringLiteral("AWS")};

}  // namespace

TEST_F(KSSyncManagerTest, ACycleRunsTheServicesInTheFactorysOrderOneAtATime)
{
    install(kProgramOrder);
    RecordingObserver store(QStringLiteral("store"), &journal);
    manager.addDelegate(&store);
    manager.addDelegate(&store);  // an observer stands in the list once

    manager.sync();
    // The head leaves the queue and takes the slot as soon as it is asked, before it has reported
    // a start.
    EXPECT_EQ(manager.syncingServiceID(), "Evernote");
    EXPECT_EQ(manager.syncQueue(), (QStringList{"iCloud", "AWS"}));
    manager.syncStarted(QStringLiteral("Evernote"));
    EXPECT_TRUE(manager.syncCycleStarted());
    // With services still queued, this end is not passed on to observers. The manager asks them
    // for leave again and starts iCloud, whose own start is not told either, as the cycle is
    // already running.
    manager.syncEnded(QStringLiteral("Evernote"));
    manager.syncStarted(QStringLiteral("iCloud"));
    manager.syncEnded(QStringLiteral("iCloud"));
    manager.syncStarted(QStringLiteral("AWS"));
    manager.syncEnded(QStringLiteral("AWS"));

    EXPECT_EQ(journal, (QStringList{
                           "store: shouldStartSyncing",  // before queueing
                           "store: shouldStartSyncing",  // before each start
                           "sync Evernote (asked)",
                           "store: syncStarted",
                           "store: shouldStartSyncing",
                           "sync iCloud (asked)",
                           "store: shouldStartSyncing",
                           "sync AWS (asked)",
                           "store: syncEnded",
                       }));
    EXPECT_TRUE(manager.syncingServiceID().isEmpty());
    EXPECT_FALSE(manager.syncCycleStarted());
}

TEST_F(KSSyncManagerTest, SyncDuringACycleQueuesEachServiceOnceAndKeepsTheSlot)
{
    install(kProgramOrder);
    manager.sync();
    manager.syncStarted(QStringLiteral("Evernote"));
    manager.sync();
    manager.sync();
    EXPECT_EQ(manager.syncingServiceID(), "Evernote");
    // The first request took Evernote off the queue and left iCloud and AWS. The second adds only
    // what is missing, so Evernote goes to the back, and the third finds all three there and adds
    // nothing.
    EXPECT_EQ(manager.syncQueue(), (QStringList{"iCloud", "AWS", "Evernote"}));
    EXPECT_EQ(journal, (QStringList{"sync Evernote (asked)"}));
}

TEST_F(KSSyncManagerTest, AnObserversNoToTheCycleStopsItBeforeAnythingIsQueued)
{
    install(kProgramOrder);
    RecordingObserver first(QStringLiteral("first"), &journal);
    RecordingObserver second(QStringLiteral("second"), &journal);
    first.allowSyncing = false;
    manager.addDelegate(&first);
    manager.addDelegate(&second);

    manager.sync();
    // The first no settles it, so the second observer is not even asked.
    EXPECT_EQ(journal, (QStringList{"first: shouldStartSyncing"}));
    EXPECT_TRUE(manager.syncQueue().isEmpty());
    EXPECT_TRUE(manager.syncingServiceID().isEmpty());
}

TEST_F(KSSyncManagerTest, ANoBeforeTheNextServiceClosesTheCycleWithTheLastServicesEnd)
{
    install(kProgramOrder);
    RecordingObserver store(QStringLiteral("store"), &journal);
    manager.addDelegate(&store);
    manager.sync();
    manager.syncStarted(QStringLiteral("Evernote"));
    journal.clear();

    // Changes the answer in the middle of the cycle. The failure reported next makes the manager
    // ask before it starts iCloud, and on this no it closes the cycle with Evernote's own result,
    // syncFailed.
    store.allowSyncing = false;
    manager.syncFailed(QStringLiteral("Evernote"));
    EXPECT_EQ(journal, (QStringList{"store: shouldStartSyncing", "store: syncFailed"}));
    // The dropped head stays out; the services behind it wait for the next cycle.
    EXPECT_EQ(manager.syncQueue(), (QStringList{"AWS"}));
    EXPECT_FALSE(manager.syncCycleStarted());
}

TEST_F(KSSyncManagerTest, TheCycleEndsAsItsLastServiceEnded)
{
    struct Case
    {
        QStringList ends;  // "ok" or "failed", per service in order
        QString heard;
    };
    const Case cases[] = {
        {{"ok", "ok", "failed"}, "syncFailed"},
        {{"failed", "ok", "ok"}, "syncEnded"},
        {{"failed", "failed", "failed"}, "syncFailed"},  // unavailable services: no start
    };
    for (const Case &c : cases) {
        // These two hide the fixture's members, so each case begins with an empty journal and a
        // new manager.
        QStringList journal;
        KSSyncManager manager;
        manager.setSyncServiceFactory(std::make_unique<TestFactory>(kProgramOrder, &journal));
        RecordingObserver observer(QStringLiteral("o"), &journal);
        // An open answer counts as consent, otherwise no service would be asked to run.
        observer.allowSyncing = std::nullopt;  // does not answer
        manager.addDelegate(&observer);
        manager.sync();
        for (int i = 0; i < kProgramOrder.size(); ++i) {
            if (c.ends[i] == "ok") {
                manager.syncStarted(kProgramOrder[i]);
                manager.syncEnded(kProgramOrder[i]);
            } else {
                // A failure comes without a start before it, as from a service that cannot run at
                // all.
                manager.syncFailed(kProgramOrder[i]);
            }
        }
        const QStringList heard = journal.filter(QRegularExpression("o: sync(Started|Ended|Failed)"));
        // Observers hear syncStarted once, at the first service that really starts. For failed,
        // ok, ok that is iCloud, and for three failures there is none, so syncFailed stands alone.
        const bool anyStarted = c.ends.contains("ok");
        const QStringList expected = anyStarted ? QStringList{"o: syncStarted", "o: " + c.heard}
                                                : QStringList{"o: " + c.heard};
        EXPECT_EQ(heard, expected) << c.ends.join(',').toStdString();
    }
}

TEST_F(KSSyncManagerTest, WithoutServicesACycleFailsAtOnce)
{
    RecordingObserver observer(QStringLiteral("o"), &journal);
    manager.addDelegate(&observer);
    manager.sync();
    // The observer is asked before the manager finds that it has nothing to run. The failure still
    // reaches it, so whoever waits for the end of the cycle is not left waiting.
    EXPECT_EQ(journal, (QStringList{"o: shouldStartSyncing", "o: syncFailed"}));
    EXPECT_EQ(manager.serviceByID(QStringLiteral("iCloud")), nullptr);
}

TEST_F(KSSyncManagerTest, ATimerPassWaitsForTheSlotInTheQueue)
{
    install(kProgramOrder);
    // An empty ID is refused even while the slot is free.
    EXPECT_FALSE(manager.shouldStartSync(QString()));
    // Asking takes the free slot as well as answering, which is why AWS is refused two lines
    // further down.
    EXPECT_TRUE(manager.shouldStartSync(QStringLiteral("iCloud")));
    EXPECT_TRUE(manager.shouldStartSync(QStringLiteral("iCloud")));  // its own slot again
    EXPECT_FALSE(manager.shouldStartSync(QStringLiteral("AWS")));
    // The refused pass is not lost: its ID is queued and gets its turn when iCloud ends.
    EXPECT_EQ(manager.syncQueue(), (QStringList{"AWS"}));

    manager.syncStarted(QStringLiteral("iCloud"));
    manager.syncEnded(QStringLiteral("iCloud"));
    EXPECT_EQ(manager.syncingServiceID(), "AWS");
    EXPECT_EQ(journal, (QStringList{"sync AWS (asked)"}));
    // The manager gave AWS the slot before calling its sync(). The pass that begins there asks
    // once more and must be let in, or it would wait for itself.
    EXPECT_TRUE(manager.shouldStartSync(QStringLiteral("AWS")));
}

TEST_F(KSSyncManagerTest, AQueuedIDWithoutAServiceIsDroppedAndClosesTheCycle)
{
    install({QStringLiteral("iCloud")});
    manager.addServiceToSyncQueue(QStringLiteral("Gone"));
    manager.addServiceToSyncQueue(QStringLiteral("iCloud"));
    // Takes "Gone" off the queue, finds no service for it and stops. It does not try the next ID,
    // so iCloud stays queued.
    EXPECT_FALSE(manager.startSyncNextService());
    EXPECT_EQ(manager.syncQueue(), (QStringList{"iCloud"}));
}

TEST_F(KSSyncManagerTest, EventsFromOtherThreadsOrWithoutAnIDAreIgnored)
{
    install(kProgramOrder);
    RecordingObserver observer(QStringLiteral("o"), &journal);
    manager.addDelegate(&observer);
    manager.sync();
    journal.clear();

    // The calls name the very service that holds the slot, so nothing but the thread speaks
    // against them. An accepted syncEnded would have passed the slot on to iCloud.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        manager.syncStarted(QStringLiteral("Evernote"));
        manager.serviceLinked(QStringLiteral("Evernote"));
        manager.syncEnded(QStringLiteral("Evernote"));
        manager.changesInDocumentFolder(QStringLiteral("Evernote"));
    }));
    worker->start();
    // Once the worker has finished, all four calls have been made and the journal can be read
    // without a race.
    worker->wait();
    manager.syncEnded(QString());
    manager.serviceLinked(QString());

    EXPECT_TRUE(journal.isEmpty()) << journal.join('\n').toStdString();
    EXPECT_EQ(manager.syncingServiceID(), "Evernote");
    EXPECT_FALSE(manager.syncCycleStarted());

    // The same calls from the manager's own thread do get through, which shows that the thread
    // made the difference above.
    manager.serviceLinked(QStringLiteral("Evernote"));
    manager.changesInDocumentFolder(QStringLiteral("Evernote"));
    EXPECT_EQ(journal, (QStringList{"o: linked Evernote", "o: changesInDocumentFolder"}));
}

TEST_F(KSSyncManagerTest, AnObserverMayRemoveItselfWhileBeingTold)
{
    struct LeavingObserver : KSSyncManagerDelegate
    {
        KSSyncManager *manager = nullptr;
        KSSyncManagerDelegate *alsoRemove = nullptr;
        int calls = 0;
        void syncFailed() override
        {
            ++calls;
            manager->removeDelegate(this);
            // Removes an observer that stands further back in the list and has not been told yet.
            // It must then be passed over, since a removed observer may already be gone.
            manager->removeDelegate(alsoRemove);
        }
    };
    LeavingObserver leaving, removed;
    leaving.manager = &manager;
    leaving.alsoRemove = &removed;
    RecordingObserver staying(QStringLiteral("staying"), &journal);
    manager.addDelegate(&leaving);
    manager.addDelegate(&removed);
    manager.addDelegate(&staying);

    manager.sync();  // no services: fails at once
    EXPECT_EQ(leaving.calls, 1);
    EXPECT_EQ(removed.calls, 0);
    // The observer behind the two removed ones is still told, although the list shrank while the
    // manager was going through it.
    EXPECT_TRUE(journal.contains("staying: syncFailed"));
    EXPECT_EQ(manager.delegates(), (QList<KSSyncManagerDelegate *>{&staying}));
}

TEST_F(KSSyncManagerTest, FileSyncedAsksEveryObserverAndLogsTheFileName)
{
    QStringList logLines;
    KSLog::setSink([&](const QString &line) { logLines << line; });
    RecordingObserver first(QStringLiteral("first"), &journal);
    RecordingObserver second(QStringLiteral("second"), &journal);
    SilentObserver silent;
    first.fileSyncedAnswer = false;
    manager.addDelegate(&silent);
    manager.addDelegate(&first);
    manager.addDelegate(&second);

    // One no is enough to make the answer false, but the question doubles as the news that the
    // file was synced, so the second observer hears it all the same.
    EXPECT_EQ(manager.fileSyncedService(QStringLiteral("/docs/A1"), QStringLiteral("iCloud")), false);
    EXPECT_EQ(journal, (QStringList{"first: fileSynced /docs/A1 iCloud", "second: fileSynced /docs/A1 iCloud"}));
    // Only the last part of the path is logged: "/docs/A1" becomes "A1".
    EXPECT_TRUE(logLines.contains("SYNC::File synced with iCloud server: A1"));

    first.fileSyncedAnswer = true;
    EXPECT_EQ(manager.fileSyncedService(QStringLiteral("/docs/A1"), QStringLiteral("iCloud")), true);
    manager.removeDelegate(&first);
    manager.removeDelegate(&second);
    // Only the silent observer is left, and no answer counts as yes.
    EXPECT_EQ(manager.fileSyncedService(QStringLiteral("/docs/A1"), QStringLiteral("iCloud")), true);
    // The sink refers to the local logLines, so it has to go before this function returns.
    KSLog::setSink(nullptr);
}

TEST_F(KSSyncManagerTest, FileRemovalStopsAtTheFirstNo)
{
    SilentObserver silent;
    manager.addDelegate(&silent);
    // Without an answer from any observer the removal is allowed.
    EXPECT_EQ(manager.fileWillBeRemovedService(QStringLiteral("/docs/A1"), QStringLiteral("AWS")), true);

    RecordingObserver first(QStringLiteral("first"), &journal);
    RecordingObserver second(QStringLiteral("second"), &journal);
    first.removeAnswer = false;
    manager.addDelegate(&first);
    manager.addDelegate(&second);
    EXPECT_EQ(manager.fileWillBeRemovedService(QStringLiteral("/docs/A1"), QStringLiteral("AWS")), false);
    // Unlike fileSyncedService, this question stops at the first no, so the second observer's yes
    // is never asked for.
    EXPECT_EQ(journal, (QStringList{"first: shouldRemove /docs/A1"}));
}

TEST_F(KSSyncManagerTest, TheDataSourceAndDelegateFollowTheInstalledFactory)
{
    struct DataSource : KSSyncManagerDataSource
    {
        QString documentsFolder() override { return {}; }
        std::function<bool(const QString &)> ftValidationBlock() override { return {}; }
        bool canMergeConflictVersionsForItem(const QString &) override { return true; }
    } dataSource;

    manager.setDataSource(&dataSource);  // no factory yet: nobody to hand it to
    auto factory = std::make_unique<TestFactory>(QStringList{"iCloud"}, &journal);
    // Ownership moves into the manager on the next line. The plain pointer is kept to compare with
    // and to offer the same factory again.
    TestFactory *installed = factory.get();
    manager.setSyncServiceFactory(std::move(factory));
    KSSyncService *service = manager.serviceByID(QStringLiteral("iCloud"));
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->delegate(), &manager);
    EXPECT_EQ(service->dataSource(), &dataSource);

    // Wraps a factory that the manager already owns in a second owner. The manager has to
    // recognise it, or it would delete the factory that it goes on using.
    manager.setSyncServiceFactory(std::unique_ptr<KSSyncServiceFactory>(installed));  // the same one: no change
    EXPECT_EQ(manager.syncServiceFactory(), installed);
    // A single "set" line shows that the services were neither cleared nor given the source a
    // second time.
    EXPECT_EQ(journal, (QStringList{"dataSource iCloud set"}));
}

// ---- the seam the rest of the program uses -------------------------------------------------------

namespace {

struct ScriptedManager
{
    explicit ScriptedManager(const QStringList &ids)
    {
        for (const QString &id : ids)
            services.push_back(std::make_unique<ScriptedService>(id, &journal));
        QList<KSSyncService *> list;
        for (const auto &service : services)
            list << service.get();
        manager.setSyncServiceFactory(std::make_unique<ScriptedFactory>(list));
    }
    // The id must be one of those given to the constructor. The cast holds because the constructor
    // puts nothing but ScriptedService objects into the factory.
    ScriptedService &service(const QString &id) { return *static_cast<ScriptedService *>(manager.serviceByID(id)); }

    Journal journal;
    std::vector<std::unique_ptr<ScriptedService>> services;
    // Stands last so that it is destroyed first, while the services it points to, and the journal
    // they write to, still exist.
    KSSyncManager manager;
};

}  // namespace

TEST(KSSyncManagerSeamTest, SyncIsAvailableWhenOneServiceIsBothEnabledAndAvailable)
{
    struct Case
    {
        // In the second case A is enabled but not available, and B is available but not enabled.
        // Both have to hold for the same service, so the answer is false.
        QList<std::pair<bool, bool>> services;  // (enabled, available) of "A", "B"
        bool expected;
    };
    const Case cases[] = {
        {{}, false},
        {{{true, false}, {false, true}}, false},
        {{{false, false}, {true, true}}, true},
        {{{true, true}, {true, true}}, true},
    };
    for (const Case &c : cases) {
        QStringList ids;
        for (int i = 0; i < c.services.size(); ++i)
            ids << QString(QChar('A' + i));
        ScriptedManager scripted(ids);
        for (int i = 0; i < c.services.size(); ++i) {
            scripted.service(ids[i]).setEnabled(c.services[i].first);
            scripted.service(ids[i]).available = c.services[i].second;
        }
        EXPECT_EQ(scripted.manager.isSyncAvailable(), c.expected) << c.services.size();
    }
    KSSyncManager withoutFactory;
    EXPECT_FALSE(withoutFactory.isSyncAvailable());
}

TEST(KSSyncManagerSeamTest, AURLIsOfferedToEveryServiceAlsoAfterOneTookIt)
{
    ScriptedManager scripted({"AWS", "Evernote", "iCloud"});
    const QUrl url("lintavo://callback?x=1");
    EXPECT_FALSE(scripted.manager.handleOpenURL(url));
    // All three were asked and none took the URL, so the answer above is false.
    EXPECT_EQ(scripted.journal.lines().filter("url ").size(), 3);

    scripted.journal.clear();
    scripted.service("AWS").acceptsURLs = true;  // the first one asked
    EXPECT_TRUE(scripted.manager.handleOpenURL(url));
    // AWS took the URL, which makes the answer true, yet the other two are still offered it.
    EXPECT_EQ(scripted.journal.lines(), (QStringList{"url AWS lintavo://callback?x=1", "url Evernote lintavo://callback?x=1",
                                                     "url iCloud lintavo://callback?x=1"}));
}

TEST(KSSyncManagerSeamTest, HasDocsAsksCloudFolderThenTheAccountServiceOnlyOnNo)
{
    struct Case
    {
        bool cloudFolder;
        bool aws;
        bool expected;
        QStringList asked;
    };
    const Case cases[] = {
        {true, false, true, {"hasDocs iCloud"}},
        {false, true, true, {"hasDocs iCloud", "hasDocs AWS"}},
        {false, false, false, {"hasDocs iCloud", "hasDocs AWS"}},
    };
    for (const Case &c : cases) {
        ScriptedManager scripted({"iCloud", "AWS", "Evernote"});
        scripted.service("iCloud").hasDocs = c.cloudFolder;
        scripted.service("AWS").hasDocs = c.aws;
        // Starts empty, so that a completion that was never called cannot pass for a no. It is
        // read right after the call, so here the answer has to come before hasDocsWithCompletion
        // returns.
        std::optional<bool> answer;
        scripted.manager.hasDocsWithCompletion([&](bool hasDocs) { answer = hasDocs; });
        EXPECT_EQ(answer, c.expected);
        // Evernote is in the factory too but is never asked. A yes from iCloud also spares the
        // question to AWS.
        EXPECT_EQ(scripted.journal.lines(), c.asked);
    }

    KSSyncManager withoutServices;
    std::optional<bool> answer;
    withoutServices.hasDocsWithCompletion([&](bool hasDocs) { answer = hasDocs; });
    // Without services the completion is still called, with no.
    EXPECT_EQ(answer, false);
    withoutServices.hasDocsWithCompletion(nullptr);  // nothing to call
}

TEST(KSSyncManagerSeamTest, HasDocsMayAnswerOnTheSyncThread)
{
    // The cloudFolder service answers from its pass: the account service is then asked there too, and
    // the completion runs on the sync thread.
    struct AnswersFromItsPass : ScriptedService
    {
        using ScriptedService::ScriptedService;
        // Moves the base class's whole answer to the sync thread. The call itself returns without
        // an answer, so the manager can ask AWS only from inside the completion.
        void hasDocsWithCompletion(HasDocsCompletion completion) override
        {
            KSSyncThread::instance().performBlock(
                [this, completion] { ScriptedService::hasDocsWithCompletion(completion); });
        }
    };
    Journal journal;
    AnswersFromItsPass cloudFolder(QStringLiteral("iCloud"), &journal);
    ScriptedService aws(QStringLiteral("AWS"), &journal);
    aws.hasDocs = true;
    KSSyncManager manager;
    manager.setSyncServiceFactory(std::make_unique<ScriptedFactory>(QList<KSSyncService *>{&cloudFolder, &aws}));

    // Atomic because the completion writes them on the sync thread while settle reads on this one.
    std::atomic<QThread *> answeredOn = nullptr;
    std::atomic_bool answer = false;
    manager.hasDocsWithCompletion([&](bool hasDocs) {
        // Stored before answeredOn, which is what settle waits for: once the thread is seen there,
        // the answer is in place.
        answer = hasDocs;
        answeredOn = QThread::currentThread();
    });
    ASSERT_TRUE(settle([&] { return answeredOn != nullptr; }));
    EXPECT_EQ(answeredOn, KSSyncThread::instance().thread());
    EXPECT_TRUE(answer);
    EXPECT_EQ(journal.lines(), (QStringList{"hasDocs iCloud", "hasDocs AWS"}));
}

TEST(KSSyncManagerSeamTest, HasDocsInAServiceThatDoesNotExistAnswersNoAtOnce)
{
    std::optional<bool> answer;
    // Called on the class and not on a manager of the test. An unknown ID must not swallow the
    // completion, or a caller waiting for it would wait forever.
    KSSyncManager::hasDocsInService(QStringLiteral("Dropbox"), [&](bool hasDocs) { answer = hasDocs; });
    EXPECT_EQ(answer, false);
}

TEST(KSSyncManagerSeamTest, TheContainerIdentifierReachesTheCloudFolderService)
{
    ScriptedManager scripted({"iCloud", "AWS"});
    scripted.manager.setCloudFolderContainerIdentifier(QStringLiteral("iCloud.lintavo.docs"));
    EXPECT_EQ(scripted.service("iCloud").containerID, "iCloud.lintavo.docs");
    EXPECT_EQ(scripted.service("AWS").containerID, "");
    EXPECT_EQ(scripted.manager.cloudFolderContainerIdentifier(), "iCloud.lintavo.docs");

    KSSyncManager withoutCloudFolder;
    withoutCloudFolder.setCloudFolderContainerIdentifier(QStringLiteral("iCloud.lintavo.docs"));
    // The identifier lives in the cloud folder service and the manager keeps no copy, so without
    // that service it reads back empty.
    EXPECT_EQ(withoutCloudFolder.cloudFolderContainerIdentifier(), QString());
}

TEST(KSSyncManagerSeamTest, WithoutAConnectionTheSyncCommandShowsTheAlertAndStartsNothing)
{
    ScriptedManager scripted({"iCloud"});
    // syncWithConnectionChecking is static and works on the program's one manager, so the test has
    // to put its factory there and take it out again at the end.
    KSSyncManager &program = KSSyncManager::instance();
    program.setSyncServiceFactory(std::make_unique<ScriptedFactory>(QList<KSSyncService *>{&scripted.service("iCloud")}));

    Reachability::overrideInternetAvailable(false);
    scripted.service("iCloud").available = false;
    KSSyncManager::syncWithConnectionChecking();
    QMessageBox *alert = nullptr;
    // The command returns while the alert is still open, so the box can be looked up among the
    // top-level windows and checked.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible())
            alert = box;
    }
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "No internet connection.");
    EXPECT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().value(0)->text(), "OK");
    alert->close();
    EXPECT_TRUE(scripted.journal.lines().isEmpty());
    EXPECT_TRUE(program.syncQueue().isEmpty());

    // The cloud folder needs no connection: a usable one starts the cycle offline.
    scripted.service("iCloud").available = true;
    KSSyncManager::syncWithConnectionChecking();
    // value(0) gives an empty string for an empty journal, so a missing call fails the comparison
    // without stopping the test.
    EXPECT_EQ(scripted.journal.lines().value(0), "sync iCloud (asked)");
    // The pass goes on after the command has returned. Its end is awaited so that the next part
    // begins with a free slot and no late lines get into the cleared journal.
    EXPECT_TRUE(settle([&] { return program.syncingServiceID().isEmpty() && !program.syncCycleStarted(); }));

    scripted.journal.clear();
    // The opposite case: with a connection the cycle starts even though the service is not
    // available, and the service is asked as usual.
    scripted.service("iCloud").available = false;
    Reachability::overrideInternetAvailable(true);
    KSSyncManager::syncWithConnectionChecking();
    EXPECT_EQ(scripted.journal.lines().value(0), "sync iCloud (asked)");

    // Lifts the override, which would otherwise hold for later tests in the same process.
    Reachability::overrideInternetAvailable(std::nullopt);
    // The program's manager outlives this test but the scripted service does not. The pass has to
    // be over, and the factory taken out, before the service is destroyed.
    EXPECT_TRUE(settle([&] { return program.syncingServiceID().isEmpty() && !program.syncCycleStarted(); }));
    program.setSyncServiceFactory(nullptr);
}

TEST(KSSyncManagerSeamTest, ARequestThatStartsNoServiceFailsSoThatTheQuitEnds)
{
    // The program's order names a service that this factory lacks: nothing can run the head.
    Journal journal;
    ScriptedService cloudFolder(QStringLiteral("iCloud"), &journal);
    struct OrderWithAGap : ScriptedFactory
    {
        using ScriptedFactory::ScriptedFactory;
        // Evernote comes first here, but the factory is given only the iCloud service.
        QStringList syncOrder() const override { return {"Evernote", "iCloud"}; }
    };
    KSSyncManager manager;
    manager.setSyncServiceFactory(std::make_unique<OrderWithAGap>(QList<KSSyncService *>{&cloudFolder}));
    QStringList heard;
    RecordingObserver quit(QStringLiteral("quit"), &heard);
    manager.addDelegate(&quit);

    manager.sync();
    // The request takes Evernote off the queue, finds no service for it and fails at once. The
    // observer hears this from within sync(), exactly once, without any service having run.
    EXPECT_EQ(heard.filter("quit: syncFailed").size(), 1);
    EXPECT_EQ(manager.syncQueue(), QStringList{"iCloud"});  // waits for the next request
}

TEST(KSSyncManagerSeamTest, AnObserverLeavesTheManagersItObservesWhenDestroyed)
{
    KSSyncManager manager;
    QStringList journal;
    {
        RecordingObserver passing(QStringLiteral("passing"), &journal);
        manager.addDelegate(&passing);
        ASSERT_EQ(manager.delegates().size(), 1);
    }
    // The observer's destructor has taken it out of the manager's list. Otherwise the next sync()
    // would call an object that no longer exists.
    EXPECT_TRUE(manager.delegates().isEmpty());
    manager.sync();  // tells nobody
    EXPECT_TRUE(journal.isEmpty());

    // A manager that goes first leaves nothing behind in the observer.
    RecordingObserver lasting(QStringLiteral("lasting"), &journal);
    {
        KSSyncManager shortLived;
        // At the end of this block the manager goes while the observer stays. The observer has to
        // forget it, or its own destructor would later turn to a manager that is gone.
        shortLived.addDelegate(&lasting);
    }
    KSSyncManager other;
    other.addDelegate(&lasting);
    other.removeDelegate(&lasting);
    EXPECT_TRUE(other.delegates().isEmpty());
}

TEST(KSSyncManagerSeamTest, TheProgramsFactoryRunsEvernoteThenCloudFolderThenTheAccountService)
{
    EXPECT_EQ(SyncServiceFactory().syncOrder(), (QStringList{"Evernote", "iCloud", "AWS"}));
    // The base factory's order has no Evernote; the program's factory puts it in front.
    EXPECT_EQ(KSSyncServiceFactory().syncOrder(), (QStringList{"iCloud", "AWS"}));

    // Services given to a factory are the ones it hands out from then on.
    Journal journal;
    ScriptedService cloudFolder(QStringLiteral("iCloud"), &journal);
    SyncServiceFactory factory;
    // cloudFolder is a local, declared before the factory and destroyed after it, so the factory
    // must use it through the plain pointer without deleting it.
    factory.setServices({{"iCloud", &cloudFolder}});
    EXPECT_EQ(factory.syncServices().value("iCloud"), &cloudFolder);
    EXPECT_EQ(factory.services(), (KSSyncServiceFactory::Services{{"iCloud", &cloudFolder}}));
}
