/*
 * Drives the Evernote sync service through sign-in, passes, timers, call-back URLs and sign-out,
 * with an account and a session that live in memory. The service reads documents from a tree the
 * tests build, sends its requests to the in-memory account, and reports to a delegate that writes
 * one line per call into a journal; log lines go to a second journal. A test arranges that state,
 * starts something, waits with settle for the asynchronous answer, then compares the journals, the
 * account's request list and the stored update count. The synced-items registry, the reachability
 * override, the log sink and the secret store are shared by the whole process, so the fixture sets
 * them up before a service exists and takes the last three back after it is gone.
 */
#include "sync/evernote/KSEvernoteService.h"

#include "evernote/KSMemoryEvernoteAccount.h"
#include "evernote/KSMemoryEvernoteSession.h"

#include "SyncTestSupport.h"

#include "sync/KSSyncServiceDataSource.h"
#include "sync/KSSynchronizedItems.h"
#include "sync/SyncServiceFactory.h"

#include "foundation/system/KSLog.h"
#include "foundation/system/Reachability.h"
#include "model/document/DMDocument.h"
#include "model/document/DMFolder.h"
#include "platform/KSMemorySecretStore.h"
#include "platform/KSRunLoop.h"
#include "services/KSServiceSettings.h"
#include "services/analytics/KSAWSAnalytics.h"
#include "services/analytics/KSAnalytics.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QFile>
#include <QSemaphore>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The call-back test spells this key out in its URLs ("en-" and the key form the accepted scheme),
// so the two have to change together.
const QString kConsumerKey = u"lintavo042"_s;
// The unlinking test searches the log for this text, so it has to stay a string that no ordinary
// log line contains.
const QString kConsumerSecret = u"0123456789abcdef"_s;
// One name serves three uses: the service's ID, the key of its entries in the synced-items
// registry, and the last word of the delegate's journal lines.
const QString kEvernoteService = u"Evernote"_s;

// The store's side: a tree of documents, there once the store's data is loaded.
class ServiceTreeDataSource : public KSSyncServiceDataSource
{
public:
    // Null stands for a store whose data is not loaded. Tests reset it to return to that state,
    // and addDocument creates it again when needed.
    std::shared_ptr<DMFolder> tree;

    QString documentsFolder() override { return {}; }
    std::function<bool(const QString &)> ftValidationBlock() override
    {
        return [](const QString &) { return true; };
    }
    bool canMergeConflictVersionsForItem(const QString &) override { return true; }
    // Off the main thread the tree is withheld, so code that asks for it there gets the same
    // answer as when no data is loaded.
    KSTreeItemPtr docsTreeToSyncWithEvernote() override { return KSRunLoop::isMainThread() ? tree : nullptr; }
};

// Usage events, one line each ("Sync | Action=Evernote linked").
class RecordingAnalytics : public KSMobileAnalytics, public KSMobileAnalyticsEventClient
{
public:
    // The list is borrowed: it has to outlive this object, which appends to it with each recorded
    // event.
    explicit RecordingAnalytics(QStringList *events) : m_events(events) {}
    // One object plays both roles, so events recorded through the client land in the same list.
    KSMobileAnalyticsEventClient *eventClient() override { return this; }
    void recordEvent(const KSMobileAnalyticsEvent &event) override
    {
        QStringList parts{event.eventType};
        // Each attribute becomes "key=value" after the event type, in the order in which the
        // attributes are iterated; a test that compares whole lines depends on that order once an
        // event has more than one attribute.
        for (auto [key, value] : event.attributes.asKeyValueRange())
            parts << key + u"="_s + value;
        *m_events << parts.join(u" | "_s);
    }
    void submitEvents() override {}

private:
    QStringList *m_events;
};

// Each test gets a new fixture, and with it fresh defaults, secrets, account and session. The
// registry of synced items belongs to the process instead, so tests that depend on an exact set of
// entries delete the service's entries before each case.
class KSEvernoteServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KSSecretStore::setShared(&secrets);
        KSSynchronizedItems::instance();  // the store's tags need the registry
        Reachability::overrideInternetAvailable(true);
        // The sink captures the fixture, so TearDown has to remove it before the journal it writes
        // to is destroyed.
        KSLog::setSink([this](const QString &line) { log.add(line); });
        // These three values have to be stored before a service is made, because that is when the
        // session receives its configuration from them.
        defaults.setObject(u"sandbox.example.net"_s, KSEvernoteSession::kHostKey);
        defaults.setObject(kConsumerKey, KSEvernoteSession::kConsumerKeyKey);
        defaults.setObject(kConsumerSecret, KSEvernoteSession::kConsumerSecretKey);
    }
    void TearDown() override
    {
        // The service goes first, while the log sink, the network override and the secret store
        // are still in place for whatever it does as it ends.
        service.reset();
        KSLog::setSink(nullptr);
        Reachability::overrideInternetAvailable(std::nullopt);
        KSSecretStore::setShared(nullptr);
    }

    // The service over the in-memory account (the program's own session when `own` is set), with
    // its first timer pass, made at creation, run before it has a delegate.
    KSEvernoteService &makeService(KSEvernoteService::Setup setup = {}, bool own = false)
    {
        if (!setup.sync.userDefaults)
            setup.sync.userDefaults = &defaults;
        // The delay is cleared whatever the caller passed, so that no later timer pass mixes with
        // the passes a test starts. The timing test needs a delay and therefore builds its service
        // itself.
        setup.sync.timerDelay = std::nullopt;
        // With `own` set and no session in the setup, the session stays null and the service falls
        // back on the program's.
        if (!own && !setup.session)
            setup.session = session;
        // On a second call the new service is built before the assignment destroys the old one, so
        // for a moment both exist.
        service = std::make_unique<KSEvernoteService>(setup);
        // The data source and the delegate are attached after this wait, so the pass made at
        // creation finds no documents and leaves no line in the journal.
        settle({}, 20);
        service->setDataSource(&source);
        service->setDelegate(&delegate);
        return *service;
    }

    // Signs in on the session directly, not through the service's link, so a test can start out
    // linked without linking lines in its journal. A failed ASSERT leaves just this helper; the
    // calling test runs on.
    void signIn()
    {
        session->authenticateWithWindow(nullptr, {});
        ASSERT_TRUE(settle([&] { return session->isAuthenticated(); }));
    }

    // An empty guid makes a document that has no note yet. The id doubles as the title, and the
    // registry is left alone: a document that should count as synced needs its entry added
    // separately.
    std::shared_ptr<DMDocument> addDocument(const QString &id, const QString &guid, bool needToSync = false)
    {
        if (!source.tree) {
            source.tree = KSTreeItem::create<DMFolder>();
            source.tree->setIsGroup(true);
        }
        auto document = KSTreeItem::create<DMDocument>();
        document->setID(id);
        document->setTitle(id);
        document->setEvernoteGUID(guid);
        source.tree->addChild(document);
        // Set last, so that the value asked for holds whatever the setters and the insertion above
        // did to the flag.
        document->setNeedsEvernoteSync(needToSync);
        return document;
    }

    // Documents with notes that the last pass synced, none changed since.
    void syncedDocuments()
    {
        // Tree and registry get the same two notes, G1 and G2, so neither side has something the
        // other lacks. The notes are not created in the account here.
        for (const QString &guid : {u"G1"_s, u"G2"_s}) {
            addDocument(u"DOC-"_s + guid, guid);
            KSSynchronizedItems::instance().addItemForService(guid, kEvernoteService);
        }
    }

    // Runs a pass that the manager asks for, to its end.
    void runPass()
    {
        // Counting the ends already in the journal lets a test run several passes without clearing
        // it: with one end present, the wait is over at the second. A failure counts as an end
        // too, so a refused pass does not run into the time limit.
        const qsizetype ends = journal.lines().count(u"syncEnded Evernote"_s) + journal.lines().count(u"syncFailed Evernote"_s);
        // A null sender marks a request by the manager; the timer passes itself.
        service->sync(nullptr);
        ASSERT_TRUE(settle([&] {
            return journal.lines().count(u"syncEnded Evernote"_s) + journal.lines().count(u"syncFailed Evernote"_s) > ends;
        }));
        settle({}, 20);  // the answer of the last request
    }

    // The optional keeps "no count stored" apart from a stored count of 0, which the integer alone
    // could not show.
    std::optional<qint64> storedUpdateCount() const
    {
        return defaults.objectForKey(KSEvernoteService::kUpdateCountKey).isValid()
                   ? std::optional<qint64>(defaults.integerForKey(KSEvernoteService::kUpdateCountKey))
                   : std::nullopt;
    }

    // The order of these members matters: the defaults need the folder's path, the session needs
    // the account and the secrets, and the delegate writes to the journal. The service comes last,
    // so it would be the first to be destroyed.
    QTemporaryDir folder;
    KSUserDefaults defaults{folder.filePath(u"defaults.ini"_s)};
    KSMemorySecretStore secrets;
    std::shared_ptr<KSMemoryEvernoteAccount> account = std::make_shared<KSMemoryEvernoteAccount>();
    std::shared_ptr<KSMemoryEvernoteSession> session = std::make_shared<KSMemoryEvernoteSession>(account, secrets);
    ServiceTreeDataSource source;
    Journal journal;
    RecordingServiceDelegate delegate{&journal};
    Journal log;
    std::unique_ptr<KSEvernoteService> service;
};

}  // namespace

TEST_F(KSEvernoteServiceTest, ItIsTheEvernoteServiceOfTheSettingsAndAvailableOnlyWhenEnabledAndLinked)
{
    KSEvernoteService &evernote = makeService();
    EXPECT_EQ(evernote.serviceID(), kEvernoteService);
    EXPECT_EQ(evernote.syncPeriod(), 900u);
    EXPECT_TRUE(evernote.enabled());
    // The test never configures the session itself; the values come from the defaults of SetUp by
    // way of the service.
    const KSEvernoteSession::Settings settings = session->settings();
    EXPECT_EQ(settings.host, u"sandbox.example.net"_s);
    EXPECT_EQ(settings.consumerKey, kConsumerKey);
    EXPECT_EQ(settings.consumerSecret, kConsumerSecret);
    EXPECT_TRUE(log.lines().contains(u"SYNC::Evernote shared session configured successfully"_s));

    EXPECT_FALSE(evernote.isLinked());
    EXPECT_FALSE(evernote.isAvailable());
    signIn();
    EXPECT_TRUE(evernote.isLinked());
    EXPECT_TRUE(evernote.isAvailable());
    // The account is still linked here, so the switch alone makes the service unavailable.
    evernote.setEnabled(false);
    EXPECT_FALSE(evernote.isAvailable());
}

TEST_F(KSEvernoteServiceTest, LocalChangesAreChangedDocumentsDocumentsWithoutANoteAndDocumentsOfSyncedNotesThatAreGone)
{
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        bool changes;
    };
    const auto downloading = [](const std::shared_ptr<DMDocument> &document) { document->setIsDownloading(true); };
    const Case cases[] = {
        {"no tree", [] {}, false},
        {"every document in step", [&] { syncedDocuments(); }, false},
        {"a changed document",
         [&] {
             // Adding DOC-G3 without a registry entry does not blur the case: the loading case
             // below has the same kind of document and expects no change.
             syncedDocuments();
             addDocument(u"DOC-G3"_s, u"G3"_s, true);
         },
         true},
        {"a document without a note",
         [&] {
             syncedDocuments();
             addDocument(u"DOC-NEW"_s, {});
         },
         true},
        {"a document that is loading is not looked at",
         [&] {
             // Both documents would count as changes if they were not loading, one for its missing
             // note and the other for its flag.
             syncedDocuments();
             downloading(addDocument(u"DOC-NEW"_s, {}));
             downloading(addDocument(u"DOC-G3"_s, u"G3"_s, true));
         },
         false},
        {"a document that stopped syncing is not looked at",
         [&] {
             // The document carries the sync flag, yet the marker in place of its guid outweighs
             // it.
             syncedDocuments();
             addDocument(u"DOC-GONE"_s, KSEvernoteService::kNoteRemovedMarker, true);
         },
         false},
        {"the document of a synced note is gone",
         [&] {
             // The registry now holds G1, G2 and G9 while the tree holds G1 and G2, so G9 is a
             // note whose document was deleted.
             syncedDocuments();
             KSSynchronizedItems::instance().addItemForService(u"G9"_s, kEvernoteService);
         },
         true},
        {"a loading document keeps its note's entry",
         [&] {
             // The same entry as in the case above, but here a document still carries G9. Loading
             // keeps it from being examined for changes, not from being counted as present;
             // otherwise its note would pass for one whose document is gone.
             syncedDocuments();
             downloading(addDocument(u"DOC-G9"_s, u"G9"_s, true));
             KSSynchronizedItems::instance().addItemForService(u"G9"_s, kEvernoteService);
         },
         false},
    };
    makeService();
    for (const Case &c : cases) {
        // The cases share the tree and the registry, so both are emptied before each; a G9 left
        // over would turn later cases into changes.
        source.tree.reset();
        KSSynchronizedItems::instance().deleteAllItemsForService(kEvernoteService);
        c.arrange();
        EXPECT_EQ(service->hasLocalChanges(), c.changes) << c.name;
    }

    // Only the main thread may look at the documents.
    addDocument(u"DOC-NEW"_s, {});
    // Proves that there is a change to find, so the false expected below can come from the thread
    // alone.
    ASSERT_TRUE(service->hasLocalChanges());
    // Starts as true, so that the expectation fails if the block never runs.
    std::atomic_bool offMain = true;
    // The block writes to a local variable that is read right after, so the call has to wait until
    // the block has run.
    ThreadPlus::performOnThread(KSSyncThread::instance().thread(),
                                [&] { offMain = service->hasLocalChanges(); }, true);
    EXPECT_FALSE(offMain);
}

TEST_F(KSEvernoteServiceTest, APassChecksTheLocalDataTheLocalChangesAndTheAccountsUpdateCountFirst)
{
    struct Case
    {
        const char *name;
        bool loaded;
        bool localChange;
        std::optional<int> storedCount;  // relative to the account's: 0 the same, 1 another
        bool checkedFirst;               // the account's update count asked before the steps
        QString logged;
        bool countStored;
    };
    const QString check = u"getSyncState"_s;
    const Case cases[] = {
        {"data not loaded yet", false, false, std::nullopt, false, u"SYNC::Evernote sync skipped: Local data not loaded yet"_s,
         false},
        {"nothing changed", true, false, 0, true, u"SYNC::Evernote sync skipped: No changes detected"_s, false},
        {"a local change", true, true, 0, false, u"SYNC::Evernote sync, local changes detected"_s, true},
        {"a remote change", true, false, 1, true, u"SYNC::Evernote sync, remote changes detected"_s, true},
        {"no count kept yet", true, false, std::nullopt, true, u"SYNC::Evernote sync, remote changes detected"_s, true},
    };
    makeService();
    signIn();
    for (const Case &c : cases) {
        source.tree.reset();
        KSSynchronizedItems::instance().deleteAllItemsForService(kEvernoteService);
        if (c.loaded)
            syncedDocuments();
        if (c.localChange)
            addDocument(u"DOC-NEW"_s, {});
        // With the account at 12, an offset of 0 stores 12 and nothing has changed, while 1 stores
        // 13. That is higher than the account's count and still means a remote change: a
        // difference in either direction counts, not just growth.
        if (c.storedCount)
            defaults.setInteger(account->updateCount() + *c.storedCount, KSEvernoteService::kUpdateCountKey);
        else
            defaults.removeObjectForKey(KSEvernoteService::kUpdateCountKey);
        // A skipped pass has to leave the count as it was, so the earlier value is kept for the
        // comparison.
        const std::optional<qint64> countBefore = storedUpdateCount();
        account->clearRequests();
        journal.clear();
        log.clear();

        runPass();
        // The manager hears the same three lines from a skipped pass as from a full one, so the
        // requests and the log have to tell them apart below.
        EXPECT_EQ(journal.lines(),
                  (QStringList{u"shouldStartSync Evernote"_s, u"syncStarted Evernote"_s, u"syncEnded Evernote"_s}))
            << c.name;
        const QStringList requests = account->requests();
        // With a local change the steps run whatever the account says, so the question is not
        // asked beforehand.
        EXPECT_EQ(!requests.isEmpty() && requests.first() == check, c.checkedFirst) << c.name;
        // A pass that runs its steps asks for the count once more at its end.
        EXPECT_EQ(requests.size() > 1 && requests.last() == check, c.countStored) << c.name;
        EXPECT_TRUE(log.lines().contains(c.logged)) << c.name << '\n' << log.lines().join('\n').toStdString();
        // The account's count is read now and not before the pass, because the steps may
        // themselves change the account.
        EXPECT_EQ(storedUpdateCount(), c.countStored ? std::optional<qint64>(account->updateCount()) : countBefore)
            << c.name;
    }

    // The count kept at the end makes the next pass stop after one request.
    source.tree.reset();
    syncedDocuments();
    account->createNote({{}, {}, u"Made in Evernote"_s, u"<en-note/>"_s});
    account->clearRequests();
    runPass();
    EXPECT_EQ(account->requests().first(), check);
    EXPECT_EQ(account->requests().last(), check);
    account->clearRequests();
    log.clear();
    // The pass before kept the count it asked for at its end and nothing has changed since, so
    // this one finds equal counts and stops.
    runPass();
    EXPECT_EQ(account->requests(), QStringList{check});
    EXPECT_TRUE(log.lines().contains(u"SYNC::Evernote sync skipped: No changes detected"_s));
}

TEST_F(KSEvernoteServiceTest, APassThatCannotRunFailsWhenTheManagerAskedAndIsSilentForTheTimer)
{
    struct Case
    {
        const char *name;
        bool network;
        bool enabled;
        bool linked;
        bool requested;
        QStringList heard;
    };
    // These lines appear once a pass gets past the checks for network, switch and account, whether
    // or not it then finds something to do.
    const QStringList ran{u"shouldStartSync Evernote"_s, u"syncStarted Evernote"_s, u"syncEnded Evernote"_s};
    // The failure stands alone: a pass that cannot run does not ask for its slot first.
    const QStringList failed{u"syncFailed Evernote"_s};
    const Case cases[] = {
        {"network down, asked", false, true, true, true, failed},
        {"network down, timer", false, true, true, false, {}},
        {"disabled, asked", true, false, true, true, failed},
        {"disabled, timer", true, false, true, false, {}},
        {"not linked, asked", true, true, false, true, failed},
        {"not linked, timer", true, true, false, false, {}},
        {"able, asked", true, true, true, true, ran},
        {"able, timer", true, true, true, false, ran},
    };
    QObject timer;  // stands for the service's timer
    makeService();
    syncedDocuments();
    for (const Case &c : cases) {
        // The session carries over from case to case, so signing in or out happens just where the
        // case needs the other state.
        if (c.linked && !session->isAuthenticated())
            signIn();
        if (!c.linked)
            session->logout();
        service->setEnabled(c.enabled);
        Reachability::overrideInternetAvailable(c.network);
        account->clearRequests();
        journal.clear();

        service->sync(c.requested ? nullptr : &timer);
        // For a case that expects silence this condition holds at once (0 lines are enough), so
        // the wait after it is what gives an unwanted line time to appear.
        settle([&] { return journal.lines().size() >= c.heard.size(); });
        settle({}, 30);
        EXPECT_EQ(journal.lines(), c.heard) << c.name;
        // A pass that could not run must not have reached the account at all.
        if (c.heard != ran) {
            EXPECT_TRUE(account->requests().isEmpty()) << c.name;
        }
    }
}

TEST_F(KSEvernoteServiceTest, AFaultAtAnyRequestEndsThePassWhichTheNextPassRunsAgain)
{
    makeService();
    signIn();
    syncedDocuments();
    const QStringList ended{u"shouldStartSync Evernote"_s, u"syncStarted Evernote"_s, u"syncEnded Evernote"_s};
    for (const KSError &fault : {KSMemoryEvernoteAccount::rateLimitError(), KSMemoryEvernoteAccount::internalError()}) {
        int index = 0;
        // Moves the fault one request further each round, starting with the first request of a
        // pass, and stops at the first pass that completes without meeting it. The loop therefore
        // needs no fixed number of requests.
        for (;; ++index) {
            // Without a stored count the pass takes the account for changed and runs its steps, so
            // the fault can reach the requests after the check.
            defaults.removeObjectForKey(KSEvernoteService::kUpdateCountKey);
            account->clearRequests();
            account->failRequest(index, fault);
            journal.clear();
            log.clear();
            runPass();
            // The manager hears an end, never a failure, for a pass that started.
            EXPECT_EQ(journal.lines(), ended) << index;
            const QString failure = u"ERROR::Evernote sync failed with error: "_s + fault.localizedDescription;
            if (!log.lines().contains(failure))
                break;  // the fault came after the last request
            // Keeping a count here would let the next pass take the unfinished work for done and
            // skip it.
            EXPECT_FALSE(storedUpdateCount()) << index;
            account->clearRequests();

            // The next pass runs in full.
            runPass();
            EXPECT_EQ(storedUpdateCount(), account->updateCount()) << index;
        }
        // The index ends as the number of requests in a full pass, so more than 2 means at least
        // the check, one request of the steps and the closing question.
        EXPECT_GT(index, 2) << "the check, the steps' requests and the end";
        // The last fault was laid beyond the end of the pass and never met, so it has to be
        // removed before the next kind of error starts again at 0.
        account->clearFaults();
    }
}

TEST_F(KSEvernoteServiceTest, SigningOutDuringAPassFailsItOnTheNextWalkAndKeepsNoCount)
{
    makeService();
    syncedDocuments();
    // The request after which the user signs out: the check of a pass, or the first of its steps.
    for (const int signOutAt : {1, 2}) {
        // The case before signed out, so each round begins with a new sign-in.
        signIn();
        int requests = 0;
        // The counter matches once, so the service is unlinked a single time, in the middle of the
        // pass.
        account->setRequestObserver([&](const QString &) {
            if (++requests == signOutAt)
                service->unlink();
        });
        account->clearRequests();
        journal.clear();
        log.clear();
        runPass();
        ASSERT_TRUE(settle([&] { return journal.lines().contains(u"serviceUnlinked Evernote"_s); }));
        settle({}, 30);
        // Just the first two lines have a fixed order. The news of the sign-out and the end of the
        // pass may arrive either way round, so the total of 4 stands in for an exact list.
        EXPECT_EQ(journal.lines().mid(0, 2), (QStringList{u"shouldStartSync Evernote"_s, u"syncStarted Evernote"_s}));
        EXPECT_EQ(journal.lines().size(), 4) << signOutAt;
        // No request follows the sign-out: the pass stops after 1 or 2 requests, as the case says.
        EXPECT_EQ(account->requests().size(), signOutAt);
        EXPECT_TRUE(log.lines().contains(
            u"ERROR::Evernote sync failed with error: Logged out from Evernote account during sync"_s));
        EXPECT_FALSE(storedUpdateCount()) << signOutAt;
    }
}

TEST_F(KSEvernoteServiceTest, ATimerPassRunsAtCreationAgainAfterTheDelayThenEveryPeriod)
{
    // The delegate hears each pass's request for the slot, with the time since the service was made.
    class TimingDelegate : public RecordingServiceDelegate
    {
    public:
        using RecordingServiceDelegate::RecordingServiceDelegate;
        bool shouldStartSync(const QString &id) override
        {
            // The lock guards the list of times, which passes append to and the test reads at the
            // end.
            QMutexLocker locker(&mutex);
            times << clock.elapsed();
            return RecordingServiceDelegate::shouldStartSync(id);
        }
        QMutex mutex;
        QElapsedTimer clock;
        QList<qint64> times;
    };
    // The sign-in comes before the service exists here, so the session has to be configured by
    // hand.
    session->configure(KSEvernoteSession::Settings::fromUserDefaults(defaults));
    signIn();
    TimingDelegate timing(&journal);
    KSEvernoteService::Setup setup;
    setup.sync.userDefaults = &defaults;
    setup.sync.timerDelay = std::chrono::milliseconds(300);
    setup.sync.periodUnit = std::chrono::milliseconds(3);  // 900 "seconds": 2.7 s
    setup.session = session;

    // The sync thread waits until the service has its delegate, so that the pass made at
    // creation reaches it.
    QSemaphore hold;
    // Occupies the sync thread until the release below. Without it the first pass could run before
    // setDelegate and go unrecorded, which would shift all the measured times by one.
    KSSyncThread::instance().performBlock([&] { hold.acquire(); });
    timing.clock.start();
    const auto timed = std::make_unique<KSEvernoteService>(setup);  // goes before the delegate
    timed->setDelegate(&timing);
    hold.release();

    ASSERT_TRUE(settle([&] { return journal.lines().count(u"syncEnded Evernote"_s) >= 3; }, 10000));
    // Declared after the service, so the lock is released before the service is destroyed, and a
    // pass waiting for it can go on.
    QMutexLocker locker(&timing.mutex);
    ASSERT_GE(timing.times.size(), 3);
    // The gap should be near 300 ms. If no pass ran at creation, the first recorded time would be
    // that of the delayed pass and this gap a whole period of about 2700 ms, above the upper limit
    // of 1800.
    const qint64 delay = timing.times[1] - timing.times[0];
    const qint64 period = timing.times[2] - timing.times[1];
    // Lower bounds with room for a pass that began late; a delay as long as a period would mean
    // that no pass ran at creation.
    EXPECT_GE(delay, 200);
    EXPECT_LT(delay, 1800) << "no pass at creation";
    EXPECT_GE(period, 2200);
    // Each was a timer pass of its own, skipped for want of local data.
    EXPECT_GE(log.lines().count(u"SYNC::Evernote sync skipped: Local data not loaded yet"_s), 3);
}

TEST_F(KSEvernoteServiceTest, LinkingTellsTheDelegateAndAsksForAPassOnlyWhenSignedIn)
{
    QStringList events;
    KSAWSAnalytics::setClientFactory(
        [&](const QString &, const QString &) { return std::make_unique<RecordingAnalytics>(&events); });
    // Declared after the event list and so destroyed before it, which drops the client that writes
    // to the list. As a destructor it also runs when an ASSERT leaves the test early.
    struct AnalyticsOff
    {
        ~AnalyticsOff()
        {
            KSAWSAnalytics::instance().setAnalytics(nullptr);
            KSAWSAnalytics::setClientFactory(nullptr);
        }
    } analyticsOff;
    KSUserDefaults::standardUserDefaults().setObject(u"eu-west-1:00000000-0000-4000-8000-000000000000"_s,
                                                     QString::fromLatin1(KSServiceSettings::kAnalyticsIdentityPoolIdentifierKey));
    KSAnalytics::instance().setTrackingID(u"0123456789abcdef0123456789abcdef"_s);

    using SignIn = KSMemoryEvernoteSession::SignIn;
    struct Case
    {
        const char *name;
        std::optional<SignIn> signIn;  // none: the program's own session
        QStringList heard;
        QString logged;
        bool linked;
    };
    const QString started = u"serviceStartLinking Evernote"_s;
    const Case cases[] = {
        {"success", SignIn::Success,
         {started, u"serviceLinked Evernote"_s, u"shouldStartSync Evernote"_s, u"syncStarted Evernote"_s,
          u"syncEnded Evernote"_s},
         {}, true},
        {"cancel", SignIn::Cancel, {started, u"serviceLinkingCanceled Evernote"_s}, {}, false},
        {"refused", SignIn::Fail, {started, u"serviceLinkFailed Evernote"_s},
         u"ERROR::Unable to link to Evernote: The Evernote service refused the sign-in"_s, false},
        {"the program's session", std::nullopt, {started, u"serviceLinkFailed Evernote"_s},
         u"ERROR::Unable to link to Evernote: This version of Lintavo cannot connect to Evernote."_s, false},
    };
    QWidget window;
    for (const Case &c : cases) {
        // The authorization is kept in the secret store, which the cases share, so without this
        // the next session would start out signed in and linking would do nothing.
        session->logout();  // of the case before
        session = std::make_shared<KSMemoryEvernoteSession>(account, secrets);
        session->setSignIn(c.signIn.value_or(SignIn::Success));
        makeService({}, !c.signIn);
        syncedDocuments();
        journal.clear();
        log.clear();
        events.clear();

        service->link(&window);
        // Linking is under way as soon as link returns, since the session's answer comes later.
        EXPECT_TRUE(service->isLinking()) << c.name;
        service->link(&window);  // a second request while one runs does nothing
        // Both conditions are needed: the expected lines may be there before the service has
        // finished linking.
        ASSERT_TRUE(settle([&] { return journal.lines().size() >= c.heard.size() && !service->isLinking(); }))
            << c.name;
        settle({}, 50);
        // The pass asked for after a sign-in may ask for its slot before the delegate hears of
        // the link.
        QStringList heard = journal.lines();
        EXPECT_EQ(heard.value(0), started) << c.name;
        QStringList expected = c.heard;
        heard.sort();
        expected.sort();
        EXPECT_EQ(heard, expected) << c.name;
        EXPECT_FALSE(service->isLinking()) << c.name;
        EXPECT_EQ(service->isLinked(), c.linked) << c.name;
        if (c.signIn) {
            // The list holds the window once although link was called twice, which shows that the
            // second call started no sign-in.
            EXPECT_EQ(session->signInWindows(), QList<QWidget *>{&window}) << c.name;
        }
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(log.lines().contains(c.logged)) << c.name << '\n' << log.lines().join('\n').toStdString();
        }
        // The usage event is recorded once, for a sign-in that succeeded; a cancelled or refused
        // one leaves none.
        EXPECT_EQ(events, c.linked ? QStringList{u"Sync | Action=Evernote linked"_s} : QStringList()) << c.name;

        // Linked already: nothing more.
        journal.clear();
        if (c.linked) {
            service->link(&window);
            settle({}, 30);
            EXPECT_TRUE(journal.lines().isEmpty()) << c.name;
        }
    }
}

TEST_F(KSEvernoteServiceTest, WithoutANetworkLinkingTellsTheUserAndStartsNothing)
{
    makeService();
    Reachability::overrideInternetAvailable(false);
    QWidget window;
    service->link(&window);
    settle({}, 30);
    EXPECT_FALSE(service->isLinking());
    // Not even the line for the start of linking appears, as the network is checked before the
    // delegate is told.
    EXPECT_TRUE(journal.lines().isEmpty());
    EXPECT_TRUE(session->signInWindows().isEmpty());
    // The message has to leave the event loop free, because the test goes on while the box is open
    // and finds it by class among the top-level widgets.
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::any_of(windows.cbegin(), windows.cend(),
                            [](QWidget *widget) { return widget->inherits("QMessageBox"); }));
}

TEST_F(KSEvernoteServiceTest, UnlinkingForgetsTheAuthorizationAndTheUpdateCountAndKeepsTheLinks)
{
    makeService();
    const auto document = addDocument(u"DOC-G1"_s, u"G1"_s);
    // A distinctive value, compared again after unlinking to show that the document's sync state
    // was left alone.
    document->setUpdatedInEvernote(77);
    KSSynchronizedItems::instance().addItemForService(u"G1"_s, kEvernoteService);
    account->createNote({u"G1"_s, {}, u"DOC-G1"_s, u"<en-note/>"_s});  // the pass after linking finds it
    service->link(nullptr);
    // Waits for the count and not just for the link: the pass that follows linking has to finish,
    // so that unlinking has a count to forget.
    ASSERT_TRUE(settle([&] { return storedUpdateCount().has_value(); }));

    // The authorization lives in the secret store: a session of the next launch is signed in,
    // and nothing of it is in the settings file or the log.
    auto nextLaunch = std::make_shared<KSMemoryEvernoteSession>(account, secrets);
    nextLaunch->configure(session->settings());
    EXPECT_TRUE(nextLaunch->isAuthenticated());
    // Writes the settings to disk, so that the raw file read below holds what has been set so far.
    defaults.synchronize();
    QFile settingsFile(defaults.filePath());
    ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settingsFile.readAll().contains("S=s1"));

    journal.clear();
    service->unlink();
    ASSERT_TRUE(settle([&] { return journal.lines().contains(u"serviceUnlinked Evernote"_s); }));
    EXPECT_FALSE(service->isLinked());
    EXPECT_FALSE(storedUpdateCount());
    // A new session is needed again: the one above has already taken up the authorization and
    // could not show what the store holds now.
    nextLaunch = std::make_shared<KSMemoryEvernoteSession>(account, secrets);
    nextLaunch->configure(session->settings());
    EXPECT_FALSE(nextLaunch->isAuthenticated());
    // Linking the same account again finds the same notes.
    EXPECT_EQ(document->evernoteGUID(), u"G1"_s);
    EXPECT_EQ(document->updatedInEvernote(), 77);
    EXPECT_TRUE(KSSynchronizedItems::instance().hasItemForService(u"G1"_s, kEvernoteService));

    // The log is not cleared in this test, so the search covers making the service, linking, the
    // pass and unlinking.
    for (const QString &line : log.lines()) {
        EXPECT_FALSE(line.contains(kConsumerSecret)) << line.toStdString();
        EXPECT_FALSE(line.contains(u"S=s1"_s)) << line.toStdString();
    }
}

TEST_F(KSEvernoteServiceTest, OnlyTheCallBackOfItsOwnSignInIsTaken)
{
    // `taken` is the answer of handleOpenURL, and `offered` tells whether the URL got as far as
    // the session. A URL the session refuses is offered but not taken.
    struct Case
    {
        const char *name;
        QString url;
        bool linking;
        bool sessionTakes;
        bool taken;
        bool offered;
    };
    // The scheme has to match as a whole: one digit more or less in the key makes it foreign, so a
    // comparison by prefix would not do.
    const Case cases[] = {
        {"its call-back", u"en-lintavo042://response?oauth_verifier=v"_s, true, true, true, true},
        {"scheme in capitals", u"EN-LINTAVO042://response"_s, true, true, true, true},
        {"refused by the session", u"en-lintavo042://response"_s, true, false, false, true},
        {"no sign-in under way", u"en-lintavo042://response"_s, false, true, false, false},
        {"another scheme", u"lintavo://response"_s, true, true, false, false},
        {"a longer key", u"en-lintavo0421://response"_s, true, true, false, false},
        {"a shorter key", u"en-lintavo04://response"_s, true, true, false, false},
        {"no key", u"en-://response"_s, true, true, false, false},
    };
    for (const Case &c : cases) {
        // A new session per case starts with an empty list of offered URLs, so 0 or 1 can be
        // expected exactly.
        session = std::make_shared<KSMemoryEvernoteSession>(account, secrets);
        // A cancelled sign-in leaves no authorization in the shared secrets, so the next case can
        // start linking again.
        session->setSignIn(KSMemoryEvernoteSession::SignIn::Cancel);
        session->setTakesURLs(c.sessionTakes);
        KSEvernoteService::Setup setup;
        setup.session = session;
        makeService(setup);
        if (c.linking)
            service->link(nullptr);  // its answer waits for the main thread's next turn
        EXPECT_EQ(service->handleOpenURL(QUrl(c.url)), c.taken) << c.name;
        EXPECT_EQ(session->offeredURLs().size(), c.offered ? 1 : 0) << c.name;
    }

    // Without a consumer key no URL is the call-back.
    defaults.removeObjectForKey(KSEvernoteSession::kConsumerKeyKey);
    session = std::make_shared<KSMemoryEvernoteSession>(account, secrets);
    KSEvernoteService::Setup setup;
    setup.session = session;
    makeService(setup);
    service->link(nullptr);
    // Put together with an empty key, the expected scheme would be "en-", which this URL matches
    // exactly; the missing key has to be noticed on its own.
    EXPECT_FALSE(service->handleOpenURL(QUrl(u"en-://response"_s)));
}

TEST_F(KSEvernoteServiceTest, TheProgramsFactoryRunsTheProgramsEvernoteServiceFirst)
{
    SyncServiceFactory factory;
    const KSSyncServiceFactory::Services services = factory.syncServices();
    ASSERT_TRUE(services.contains(kEvernoteService));
    // The factory hands out the shared instance and makes no second service, so the program and
    // the factory work with the same object.
    EXPECT_EQ(services[kEvernoteService], &KSEvernoteService::instance());
    // Asking again gives the same services, so a caller may do so at any time without getting a
    // new set.
    EXPECT_EQ(factory.syncServices(), services);
    EXPECT_EQ(factory.syncOrder().first(), kEvernoteService);
    // The program's service has no network client: it never links.
    EXPECT_FALSE(KSEvernoteService::instance().isLinked());
}
