/*
 * Exercises the base sync service: how it stores its enabled flag, what it answers by default,
 * what it tells its delegate, and when its timer starts passes. Most services here are built
 * without a timer, so a pass begins only when the test asks for one. In the delegate and timer
 * tests the service and the delegate write to one journal, whose lines are then compared or
 * counted. Delegate events are posted to the main thread and arrive only while `settle` runs its
 * queue, so a test must settle before it reads them.
 */
#include "SyncTestSupport.h"

#include "foundation/system/KSLog.h"
#include "platform/KSUserDefaults.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QString kID = QStringLiteral("iCloud");

class KSSyncServiceTest : public ::testing::Test
{
protected:
    // A timer armed after `delay`, with `unit` standing for one second of the period.
    KSSyncService::Setup timed(int delay, int unit)
    {
        // The delay left empty by `withoutTimer` means no timer; filling it in is what turns the
        // timer on. With a unit of 20, a period of 1000 lasts 1000 x 20 ms = 20 s.
        KSSyncService::Setup setup = withoutTimer(&defaults);
        setup.timerDelay = std::chrono::milliseconds(delay);
        setup.periodUnit = std::chrono::milliseconds(unit);
        return setup;
    }

    // Declared before `defaults`, whose initialiser asks it for a path. Members are destroyed in
    // reverse order, so the folder also outlives the settings.
    QTemporaryDir folder;
    KSUserDefaults defaults{folder.filePath("defaults.ini")};
    Journal journal;
};

}  // namespace

TEST_F(KSSyncServiceTest, TheEnabledFlagIsStoredUnderTheServiceIDAndWrittenOnlyWhenItChanges)
{
    struct Case
    {
        const char *name;
        // Empty means that the key is absent, which is not the same as a stored NO.
        std::optional<bool> stored;
        QString id;
        std::function<void(KSSyncService &, KSUserDefaults &)> action;
        bool enabled;
        std::optional<bool> storedAfter;
    };
    const auto nothing = [](KSSyncService &, KSUserDefaults &) {};
    const Case cases[] = {
        {"nothing stored: the default", std::nullopt, kID, nothing, true, std::nullopt},
        {"a stored NO applies when the ID is set", false, kID, nothing, false, false},
        {"the current value writes nothing", std::nullopt, kID,
         [](KSSyncService &service, KSUserDefaults &) { service.setEnabled(true); }, true, std::nullopt},
        {"a change is written at once", std::nullopt, kID,
         [](KSSyncService &service, KSUserDefaults &) { service.setEnabled(false); }, false, false},
        {"without an ID only the field changes", std::nullopt, QString(),
         [](KSSyncService &service, KSUserDefaults &) { service.setEnabled(false); }, false, std::nullopt},
        {"the same ID again reads nothing", false, kID,
         [](KSSyncService &service, KSUserDefaults &store) {
             // The store is changed behind the service's back. The service read NO when the ID was
             // first set, so a second read would turn it to YES; the expected NO shows that there
             // was none.
             store.setBool(true, kID);
             service.setServiceID(kID);
         },
         false, true},
    };
    for (const Case &c : cases) {
        QTemporaryDir caseFolder;
        KSUserDefaults store(caseFolder.filePath("defaults.ini"));
        // This has to come before `setServiceID`, because that call is when the service reads the
        // flag.
        if (c.stored)
            store.setBool(*c.stored, kID);
        KSSyncService service(withoutTimer(&store));
        service.setServiceID(c.id);
        c.action(service, store);

        EXPECT_EQ(service.enabled(), c.enabled) << c.name;
        // What the file holds, read by a second store over it.
        const KSUserDefaults reread(store.filePath());
        // `boolForKey` alone can't tell a missing key from a stored NO, so presence is checked
        // first. `store` is still alive here, so a value found in the file didn't wait for its
        // destructor.
        const QVariant written = reread.objectForKey(kID);
        EXPECT_EQ(written.isValid() ? std::optional<bool>(reread.boolForKey(kID)) : std::nullopt, c.storedAfter)
            << c.name;
    }
}

TEST_F(KSSyncServiceTest, TheStoredFlagReachesTheSubclassesSetEnabled)
{
    class WatchingService : public KSSyncService
    {
    public:
        explicit WatchingService(KSUserDefaults *defaults)
            : KSSyncService(withoutTimer(defaults))
        {
            // Called from this constructor's body, where the virtual call already reaches the
            // override below and `seen` is already built. From the base's constructor the override
            // would be missed.
            setServiceID(kID);
        }
        void setEnabled(bool enabled) override
        {
            seen << enabled;
            KSSyncService::setEnabled(enabled);
        }
        QList<bool> seen;
    };
    defaults.setBool(false, kID);
    WatchingService service(&defaults);
    EXPECT_EQ(service.seen, QList<bool>{false});
    EXPECT_FALSE(service.enabled());
}

TEST_F(KSSyncServiceTest, TheBaseAnswersAsAServiceThatCanDoNothing)
{
    QStringList log;
    // The sink refers to the local `log`, so it is taken out again at the end of the test.
    KSLog::setSink([&](const QString &line) { log << line; });
    KSSyncService service(withoutTimer(&defaults));
    service.setServiceID(kID);

    // URL events come from any local process: the base takes none.
    EXPECT_FALSE(service.handleOpenURL(QUrl("lintavo://anything?oauth_token=x")));
    EXPECT_FALSE(service.isLinked());
    EXPECT_TRUE(service.credentials().isEmpty());
    // Starts empty so that a completion that is never called differs from an answer of false.
    std::optional<bool> hasDocs;
    service.hasDocsWithCompletion([&](bool answer) { hasDocs = answer; });
    EXPECT_EQ(hasDocs, false);  // at once
    int completions = 0;
    // A success adds 1 and an error adds 100: four successes give 4, while three and one error
    // give 103.
    const auto noError = [&](const KSError &error) { completions += error.isNull() ? 1 : 100; };
    service.linkAccount({{"email", "a@b.cd"}, {"password", "x"}}, noError);
    service.signUp({}, noError);
    service.restoreCredentials({}, noError);
    service.changeCredentials({}, noError);
    EXPECT_EQ(completions, 4);
    service.setEnabled(false);
    EXPECT_FALSE(service.isAvailable());

    service.sync(nullptr);
    EXPECT_TRUE(log.contains("SYNC::!!!Sync method should be overloaded in subclass"));
    KSLog::setSink(nullptr);
}

TEST_F(KSSyncServiceTest, StartsEndsAndRefusalsReachTheDelegateOnTheMainThread)
{
    const QString asked = "sync iCloud (asked)";
    const QString byTimer = "sync iCloud";
    struct Case
    {
        const char *name;
        bool enabled;
        bool withDelegate;
        bool grantSlot;
        std::function<void(ScriptedService &)> action;
        QStringList heard;
    };
    // A pass counts as requested when its sender is null and as the timer's otherwise, so any
    // object will do.
    QObject timer;  // stands for the service's own timer
    // In the whole pass "work" precedes "syncStarted" because the sync thread writes it directly,
    // while the start is posted and waits for the main thread.
    const Case cases[] = {
        {"syncing announced once", true, true, true,
         [](ScriptedService &service) {
             service.setIsSyncing(true);
             service.setIsSyncing(true);
         },
         {"syncStarted iCloud"}},
        {"a start then an end", true, true, true,
         [](ScriptedService &service) {
             service.setIsSyncing(true);
             service.setIsSyncing(false);
         },
         {"syncStarted iCloud", "syncEnded iCloud"}},
        {"no delegate, nothing posted", true, false, true,
         [](ScriptedService &service) { service.setIsSyncing(true); },
         {}},
        {"a requested pass while disabled fails", false, true, true,
         [](ScriptedService &service) { service.sync(nullptr); },
         {asked, "syncFailed iCloud"}},
        {"a timer pass while disabled stays silent", false, true, true,
         [&](ScriptedService &service) { service.sync(&timer); },
         {byTimer}},
        {"a refused slot stops the pass", true, true, false,
         [](ScriptedService &service) { service.sync(nullptr); },
         {asked, "shouldStartSync iCloud"}},
        {"a pass while one runs does nothing", true, true, true,
         [](ScriptedService &service) {
             // The start is only posted, so the request's own line is written first. No slot
             // question follows, since a running pass turns the request away before the delegate
             // is asked.
             service.setIsSyncing(true);
             service.sync(nullptr);
         },
         {asked, "syncStarted iCloud"}},
        {"a whole pass", true, true, true,
         [](ScriptedService &service) { service.sync(nullptr); },
         {asked, "shouldStartSync iCloud", "work iCloud", "syncStarted iCloud", "syncEnded iCloud"}},
    };
    for (const Case &c : cases) {
        Journal heard;
        // Made before the service, so it outlives it.
        RecordingServiceDelegate delegate(&heard);
        delegate.grantSlot = c.grantSlot;
        ScriptedService service(kID, &heard, withoutTimer(&defaults));
        // The cases share `defaults`, where an earlier case may have left NO under the same ID, so
        // each one sets the flag itself.
        service.setEnabled(c.enabled);
        if (c.withDelegate)
            service.setDelegate(&delegate);
        c.action(service);
        // Without a condition this runs for the full 30 ms, which gives unwanted extra lines time
        // to turn up too.
        settle({}, 30);
        EXPECT_EQ(heard.lines(), c.heard) << c.name;
    }
}

TEST_F(KSSyncServiceTest, TheTimerRunsAFirstPassWhenArmedThenOneEveryPeriodOnTheSyncThread)
{
    QElapsedTimer sinceMade;
    sinceMade.start();
    RecordingServiceDelegate delegate(&journal);
    ScriptedService service(kID, &journal, timed(300, 20));
    service.setSyncPeriod(1000);  // 20 s here: only the first pass comes soon
    service.setDelegate(&delegate);
    // Written on the sync thread and read here, hence atomic.
    std::atomic_bool offTheSyncThread = false;
    std::atomic<qint64> firstPassAfter = -1;
    service.work = [&](const KSSyncService::PassPtr &) {
        offTheSyncThread = offTheSyncThread || QThread::currentThread() != KSSyncThread::instance().thread();
        // Only the first pass is timed; -1 stands for none yet.
        if (firstPassAfter < 0)
            firstPassAfter = sinceMade.elapsed();
    };
    const auto timerPasses = [&] { return journal.lines().count("work iCloud"); };

    ASSERT_TRUE(settle([&] { return timerPasses() == 1; }));
    EXPECT_GE(firstPassAfter, 300) << "armed before its delay";
    settle({}, 200);
    EXPECT_EQ(timerPasses(), 1);
    EXPECT_FALSE(journal.lines().contains("sync iCloud (asked)"));

    // A new period re-arms the timer: a first pass again, then the repeats.
    service.setSyncPeriod(1);
    // The count goes on from 1: the new first pass makes 2, so reaching 4 takes repeats as well.
    service.armTimer();
    EXPECT_TRUE(settle([&] { return timerPasses() >= 4; }));
    EXPECT_FALSE(offTheSyncThread);
}

TEST_F(KSSyncServiceTest, AServiceThatIsGoneHearsNothingMoreFromItsTimerOrItsPosts)
{
    RecordingServiceDelegate delegate(&journal);
    {
        ScriptedService service(kID, &journal, timed(0, 5));
        service.setSyncPeriod(1);
        service.setDelegate(&delegate);
        ASSERT_TRUE(settle([&] { return journal.lines().count("work iCloud") >= 2; }));
        // Leaving the scope now destroys the service while this event still waits in the main
        // thread's queue. The delegate lives on, so a late delivery would show in the journal.
        service.setIsSyncing(true);  // posted, not yet delivered
    }
    journal.clear();
    // At 5 ms a period, a timer left running would have room for about twenty passes.
    settle({}, 100);
    EXPECT_TRUE(journal.lines().isEmpty()) << journal.lines().join('\n').toStdString();
}
