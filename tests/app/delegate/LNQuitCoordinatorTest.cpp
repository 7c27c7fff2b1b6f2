// The quit against a real sync manager with scripted services on the sync thread and a store that
// behaves as the program's does towards the manager: with unsaved changes it refuses the cycle,
// saves, and asks for the cycle itself from its save report while it still counts the save as
// pending. The half-second answer runs on the test clock.
#include "sync/SyncTestSupport.h"

#include "app/delegate/LNQuitCoordinator.h"
#include "platform/KSScheduler.h"
#include "sync/KSSyncManager.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace {

class FakeStore : public KSSyncManagerDelegate
{
public:
    explicit FakeStore(KSSyncManager &manager) : m_manager(manager) { manager.addDelegate(this); }
    ~FakeStore() override { m_manager.removeDelegate(this); }

    bool unsaved = false;
    bool savePending = false;

    std::optional<bool> shouldStartSyncing() override
    {
        if (savePending || !unsaved)
            return true;
        savePending = true;
        unsaved = false;
        return false;
    }
    // The save's report: the cycle is asked for while the save still counts as pending.
    void finishSave()
    {
        m_manager.sync();
        savePending = false;
    }

private:
    KSSyncManager &m_manager;
};

class QuitTest : public ::testing::Test
{
protected:
    QuitTest()
        : first("Evernote", &journal)
        , second("iCloud", &journal)
        , store(manager)
    {
    }

    void useServices(bool withServices)
    {
        QList<KSSyncService *> services;
        if (withServices)
            services = {&first, &second};
        manager.setSyncServiceFactory(std::make_unique<ScriptedFactory>(services));
    }

    std::unique_ptr<LNQuitCoordinator> makeCoordinator()
    {
        LNQuitCoordinator::Environment environment;
        environment.syncManager = &manager;
        environment.isStoreSavePending = [this] { return store.savePending; };
        environment.saveStoreNow = [this] {
            journal.add("save now");
            store.unsaved = false;
        };
        environment.stopEditing = [this] { journal.add("stop editing"); };
        environment.terminate = [this] { journal.add(QStringLiteral("terminate at %1").arg(clock.now())); };
        return std::make_unique<LNQuitCoordinator>(environment);
    }

    // A timer's pass of the second service takes the slot and holds it.
    void startHeldTimerCycle()
    {
        second.work = [this](const KSSyncService::PassPtr &pass) { held.hold(pass); };
        second.sync(&timerSender);
        ASSERT_TRUE(settle([&] { return held.isHeld() && manager.syncCycleStarted(); }));
    }
    void releaseHeldPass()
    {
        second.work = nullptr;
        held.release();
    }

    QStringList terminations() const { return journal.lines().filter(QStringLiteral("terminate")); }

    // Lets every cycle close, then checks that the answer comes exactly half a second later.
    void expectTerminationHalfASecondAfterTheEnd()
    {
        ASSERT_TRUE(settle([&] { return !manager.syncCycleStarted(); })) << journal.lines().join('\n').toStdString();
        settle({}, 50);
        EXPECT_TRUE(terminations().isEmpty()) << journal.lines().join('\n').toStdString();
        clock.advance(LNQuitCoordinator::kTerminateDelayMilliseconds - 1);
        EXPECT_TRUE(terminations().isEmpty());
        clock.advance(1);
        EXPECT_EQ(terminations(), QStringList{"terminate at 500"}) << journal.lines().join('\n').toStdString();
    }

    KSManualClock clock;
    Journal journal;
    ScriptedService first;
    ScriptedService second;
    KSSyncManager manager;
    FakeStore store;
    HeldPass held;
    QObject timerSender;
};

}  // namespace

TEST_F(QuitTest, NothingUnsavedWhileATimerPassRunsQuitsAfterThatCycleExtendedByTheQueuedServices)
{
    useServices(true);
    startHeldTimerCycle();
    auto quit = makeCoordinator();

    quit->requestQuit();
    EXPECT_TRUE(quit->shouldTerminate());
    EXPECT_EQ(manager.syncQueue(), (QStringList{"Evernote", "iCloud"}));
    settle({}, 50);
    EXPECT_TRUE(terminations().isEmpty()) << "the running pass holds the slot";

    releaseHeldPass();
    expectTerminationHalfASecondAfterTheEnd();
    const QStringList work = journal.lines().filter(QStringLiteral("work "));
    EXPECT_EQ(work, (QStringList{"work iCloud", "work Evernote", "work iCloud"}));
    EXPECT_EQ(journal.lines().first(), "sync iCloud") << "the timer's pass came first";
    EXPECT_TRUE(journal.lines().contains("stop editing"));
}

TEST_F(QuitTest, UnsavedChangesWithNoCycleRunningAreSavedThenACycleRunsAndItsEndAnswers)
{
    useServices(true);
    store.unsaved = true;
    auto quit = makeCoordinator();

    quit->requestQuit();
    EXPECT_TRUE(store.savePending);
    EXPECT_TRUE(manager.syncQueue().isEmpty()) << "the store holds the cycle back until it has saved";
    settle({}, 50);
    EXPECT_TRUE(terminations().isEmpty());
    EXPECT_FALSE(journal.lines().contains("work Evernote"));

    store.finishSave();
    expectTerminationHalfASecondAfterTheEnd();
    EXPECT_TRUE(journal.lines().contains("work Evernote"));
}

// Without services the cycle that the store asks for fails at once, inside its save report.
TEST_F(QuitTest, UnsavedChangesWithoutServicesQuitHalfASecondAfterTheSave)
{
    useServices(false);
    store.unsaved = true;
    auto quit = makeCoordinator();

    quit->requestQuit();
    settle({}, 50);
    EXPECT_TRUE(terminations().isEmpty()) << "the save has not reported yet";
    store.finishSave();
    expectTerminationHalfASecondAfterTheEnd();
}

TEST_F(QuitTest, UnsavedChangesWhileATimerCycleRunsWaitForTheCycleThatTheStoreAsksForAfterItsSave)
{
    useServices(true);
    startHeldTimerCycle();
    store.unsaved = true;
    auto quit = makeCoordinator();

    quit->requestQuit();
    EXPECT_TRUE(store.savePending);
    releaseHeldPass();
    ASSERT_TRUE(settle([&] { return !manager.syncCycleStarted(); }));
    settle({}, 50);
    clock.advance(1000);
    EXPECT_TRUE(terminations().isEmpty()) << "the end of the running cycle does not answer while the save is pending";

    // The save reports while time stands at 1000; the store's own cycle then runs to its end.
    journal.add("saved");
    store.finishSave();
    ASSERT_TRUE(settle([&] { return !manager.syncCycleStarted() && journal.lines().filter("work ").size() >= 3; }))
        << journal.lines().join('\n').toStdString();
    settle({}, 50);
    clock.advance(LNQuitCoordinator::kTerminateDelayMilliseconds - 1);
    EXPECT_TRUE(terminations().isEmpty());
    clock.advance(1);
    EXPECT_EQ(terminations(), QStringList{"terminate at 1500"}) << journal.lines().join('\n').toStdString();
    const QStringList afterSave = journal.lines().mid(journal.lines().indexOf("saved"));
    EXPECT_TRUE(afterSave.contains("work Evernote")) << "the quit's cycle ran after the save";
}

TEST_F(QuitTest, ASecondQuitWhileOneIsPendingDoesNothing)
{
    useServices(true);
    startHeldTimerCycle();
    auto quit = makeCoordinator();

    quit->requestQuit();
    quit->requestQuit();
    // A quit event of the platform is the same request.
    quit->interceptPlatformQuit(QCoreApplication::instance());
    QEvent quitEvent(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quitEvent);

    EXPECT_EQ(journal.lines().filter("stop editing").size(), 1);
    releaseHeldPass();
    expectTerminationHalfASecondAfterTheEnd();
    clock.advance(5000);
    EXPECT_EQ(terminations().size(), 1);
}

TEST_F(QuitTest, APlatformQuitEventBecomesAQuitRequest)
{
    useServices(false);
    auto quit = makeCoordinator();
    quit->interceptPlatformQuit(QCoreApplication::instance());

    QEvent quitEvent(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quitEvent);
    EXPECT_TRUE(quit->shouldTerminate());
    expectTerminationHalfASecondAfterTheEnd();
}

TEST_F(QuitTest, ALogoutSavesAtOnceAndAnswersWithoutWaiting)
{
    useServices(true);
    store.unsaved = true;
    auto quit = makeCoordinator();

    quit->commitDataRequest();
    EXPECT_EQ(journal.lines(), (QStringList{"stop editing", "save now"}));
    EXPECT_FALSE(store.unsaved);
    EXPECT_FALSE(quit->shouldTerminate());
    EXPECT_FALSE(manager.syncCycleStarted());
}
