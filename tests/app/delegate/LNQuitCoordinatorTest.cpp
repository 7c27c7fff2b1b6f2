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
#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class FakeStore : public KSSyncManagerDelegate
{
public:
    explicit FakeStore(KSSyncManager &manager) : m_manager(manager) { manager.addDelegate(this); }
    ~FakeStore() override { m_manager.removeDelegate(this); }

    bool unsaved = false;
    bool savePending = false;
    // A save of its own (the autosave) is under way.
    bool saving = false;
    // Why writes fail now (the disk is full), and why the last save failed.
    std::optional<QString> diskFailure;
    std::optional<QString> failure;

    // After a save that failed, a cycle runs without another save first.
    std::optional<bool> shouldStartSyncing() override
    {
        if (savePending || !unsaved || failure)
            return true;
        savePending = true;
        return false;
    }
    void write()
    {
        failure = diskFailure;
        if (!failure)
            unsaved = false;
    }
    // The save's report: the cycle is asked for while the save still counts as pending.
    void finishSave()
    {
        write();
        m_manager.sync();
        savePending = false;
    }
    std::optional<QString> unsavedChangesFailure() const { return unsaved ? failure : std::nullopt; }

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
        environment.isStoreSavePending = [this] { return store.savePending || store.saving; };
        environment.hasUnsavedChanges = [this] { return store.unsaved; };
        environment.saveStoreNow = [this] {
            journal.add("save now");
            store.write();
        };
        environment.saveEverythingBeforeCycle = [] {};
        environment.stopEditing = [this] { journal.add("stop editing"); };
        environment.terminate = [this] { journal.add(QStringLiteral("terminate at %1").arg(clock.now())); };
        environment.unsavedChangesFailure = [this] { return store.unsavedChangesFailure(); };
        environment.askAboutUnsavedChanges = [this](const QString &reason) {
            journal.add(u"asked: "_s + reason);
            return answer();
        };
        environment.documentsBeingSaved = [this] { return store.savePending ? saving : QStringList(); };
        auto coordinator = std::make_unique<LNQuitCoordinator>(environment);
        // What later starts of the program are told: it is closing, or it goes on.
        QObject::connect(coordinator.get(), &LNQuitCoordinator::quitPendingChanged, [this](bool pending) {
            journal.add(pending ? u"closing"_s : u"not closing"_s);
        });
        return coordinator;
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
        const qint64 end = clock.now();
        clock.advance(LNQuitCoordinator::kTerminateDelayMilliseconds - 1);
        EXPECT_TRUE(terminations().isEmpty());
        clock.advance(1);
        EXPECT_EQ(terminations(), QStringList{QStringLiteral("terminate at %1").arg(end + 500)})
            << journal.lines().join('\n').toStdString();
    }

    KSManualClock clock;
    Journal journal;
    ScriptedService first;
    ScriptedService second;
    KSSyncManager manager;
    FakeStore store;
    HeldPass held;
    QObject timerSender;
    // What the user does when the quit asks about changes that could not be saved.
    std::function<LNQuitCoordinator::UnsavedChoice()> answer;
    // The titles of what the store's save writes while it is pending.
    QStringList saving{u"Groceries <b>"_s};
};

// The text of the window that says the quit is saving; empty while it does not show.
QString savingText(const LNQuitCoordinator &quit)
{
    const QWidget *notice = quit.savingNotice();
    const QLabel *label = notice ? notice->findChild<QLabel *>() : nullptr;
    return label ? label->text() : QString();
}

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

// The cloud folder left out a file that another computer had just written, and this computer's
// merged version of it with it: the quit waits until the file counts as written and runs one more
// cycle, which sends the merge, once however the files fare. A timer's cycle that ends during the
// wait answers nothing.
TEST_F(QuitTest, FilesStillArrivingAfterTheLastCycleGetOneMoreCycleOnceTheyAreWritten)
{
    useServices(true);
    second.downloading = true;
    first.downloading = true;
    first.available = false;  // the files of a service that cannot run hold nothing up
    auto quit = makeCoordinator();
    const auto asked = [this] { return journal.lines().count("sync iCloud (asked)"); };

    quit->requestQuit();
    ASSERT_TRUE(settle([&] { return !manager.syncCycleStarted() && journal.lines().contains("work iCloud"); }));
    settle({}, 50);
    clock.advance(LNQuitCoordinator::kArrivingFilesWaitMilliseconds - 1);
    second.sync(&timerSender);
    ASSERT_TRUE(settle([&] { return !manager.syncCycleStarted() && journal.lines().count("work iCloud") == 2; }));
    settle({}, 50);
    EXPECT_TRUE(terminations().isEmpty()) << "neither the quit's cycle nor a timer's during the wait answers";
    EXPECT_EQ(asked(), 1);

    // The files are still arriving after the second cycle too: the quit waits no more.
    clock.advance(1);
    ASSERT_TRUE(settle([&] { return asked() == 2; })) << journal.lines().join('\n').toStdString();
    expectTerminationHalfASecondAfterTheEnd();
    EXPECT_EQ(journal.lines().count("work iCloud"), 3);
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

// A disk that is full: the quit's save fails, and the quit asks before it ends the program.
// "Try Again" (the user made room first) saves and goes on with the quit.
TEST_F(QuitTest, ChangesThatCannotBeSavedAskAndTryAgainSavesThenQuits)
{
    useServices(false);
    store.unsaved = true;
    store.diskFailure = u"the disk is full"_s;
    answer = [this] {
        store.diskFailure.reset();
        return LNQuitCoordinator::UnsavedChoice::TryAgain;
    };
    auto quit = makeCoordinator();

    quit->requestQuit();
    EXPECT_TRUE(store.savePending);
    store.finishSave();
    expectTerminationHalfASecondAfterTheEnd();
    EXPECT_FALSE(store.unsaved);
    EXPECT_EQ(journal.lines().filter(u"asked: the disk is full"_s).size(), 1);
    EXPECT_EQ(journal.lines().filter(u"save now"_s).size(), 1) << "Try Again saved";
}

TEST_F(QuitTest, ChangesThatCannotBeSavedKeepTheProgramOnCancelAndQuitWhenTheUserSaysSo)
{
    useServices(false);
    store.unsaved = true;
    store.diskFailure = u"the disk is read-only"_s;
    answer = [] { return LNQuitCoordinator::UnsavedChoice::Cancel; };
    auto quit = makeCoordinator();

    quit->requestQuit();
    store.finishSave();
    ASSERT_TRUE(settle([&] { return journal.lines().contains(u"asked: the disk is read-only"_s); }));
    settle({}, 50);
    clock.advance(5000);
    EXPECT_TRUE(terminations().isEmpty());
    EXPECT_FALSE(quit->shouldTerminate());

    // The next quit tries the save once more, asks again, and is answered the other way.
    answer = [] { return LNQuitCoordinator::UnsavedChoice::QuitWithoutSaving; };
    quit->requestQuit();
    EXPECT_EQ(journal.lines().filter(u"save now"_s).size(), 1);
    ASSERT_TRUE(settle([&] { return journal.lines().filter(u"asked"_s).size() == 2; }));
    expectTerminationHalfASecondAfterTheEnd();
    EXPECT_TRUE(store.unsaved);
    EXPECT_EQ(journal.lines().filter(u"closing"_s), (QStringList{u"closing"_s, u"not closing"_s, u"closing"_s}));
}

// The autosave is under way when the quit is asked (a stalled disk holds it): the end of the quit's
// cycle waits for its report. When it tells that the changes could not be written, the quit asks;
// when it wrote them, the quit is answered.
TEST_F(QuitTest, ASaveUnderWayWhenTheCycleEndsIsWaitedForAndAskedAboutWhenItFails)
{
    useServices(false);
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "the save fails" : "the save writes");
        journal.clear();
        store.saving = true;
        answer = [] { return LNQuitCoordinator::UnsavedChoice::QuitWithoutSaving; };
        auto quit = makeCoordinator();

        quit->requestQuit();
        settle({}, 50);
        clock.advance(5000);
        EXPECT_TRUE(terminations().isEmpty()) << "the save has not reported";
        EXPECT_TRUE(journal.lines().filter(u"asked"_s).isEmpty());

        store.saving = false;
        if (fails) {
            store.unsaved = true;
            store.failure = u"the disk did not answer in time"_s;
        }
        quit->storeSaveReported();
        if (fails) {
            ASSERT_TRUE(settle([&] { return journal.lines().contains(u"asked: the disk did not answer in time"_s); }))
                << journal.lines().join('\n').toStdString();
        }
        expectTerminationHalfASecondAfterTheEnd();
        EXPECT_EQ(journal.lines().filter(u"asked"_s).size(), fails ? 1 : 0);
        store.unsaved = false;
        store.failure.reset();
    }
}

// Changes made while the autosave ran (the edit that the quit ended) are saved by one more cycle.
TEST_F(QuitTest, ChangesMadeWhileASaveRanAreSavedByOneMoreCycleOnceItHasReported)
{
    useServices(true);
    store.saving = true;
    auto quit = makeCoordinator();

    quit->requestQuit();
    ASSERT_TRUE(settle([&] { return !manager.syncCycleStarted() && journal.lines().contains("work iCloud"); }));
    store.saving = false;
    store.unsaved = true;
    quit->storeSaveReported();
    ASSERT_TRUE(settle([&] { return store.savePending; })) << "the next cycle saves first";
    store.finishSave();
    expectTerminationHalfASecondAfterTheEnd();
    EXPECT_FALSE(store.unsaved);
    EXPECT_EQ(journal.lines().count("work iCloud"), 2);
}

// A termination signal has nobody to ask and waits for no cycle: one last save, then the end.
TEST_F(QuitTest, ATerminationSignalSavesOnceAndQuitsAtOnceWithoutAsking)
{
    useServices(true);
    startHeldTimerCycle();
    store.unsaved = true;
    store.diskFailure = u"the disk is full"_s;
    auto quit = makeCoordinator();

    quit->terminateNow();
    // Later starts are told before the save holds the main thread.
    EXPECT_EQ(journal.lines().mid(journal.lines().indexOf(u"closing"_s)),
              (QStringList{u"closing"_s, u"stop editing"_s, u"save now"_s, u"terminate at 0"_s}));
    releaseHeldPass();
    settle({}, 50);
    clock.advance(5000);
    EXPECT_EQ(terminations().size(), 1);
    EXPECT_TRUE(journal.lines().filter(u"asked"_s).isEmpty());
}

// A save that takes a while shows, half a second after the quit was asked, what it saves (the
// title as plain text) until the program ends; a quicker one shows nothing.
TEST_F(QuitTest, ASaveStillUnderWayHalfASecondAfterTheQuitSaysWhatItSavesUntilTheProgramEnds)
{
    useServices(false);
    {
        store.unsaved = true;
        auto quit = makeCoordinator();
        quit->requestQuit();
        clock.advance(LNQuitCoordinator::kSavingNoticeDelayMilliseconds - 100);
        store.finishSave();
        clock.advance(200);
        EXPECT_EQ(quit->savingNotice(), nullptr);
    }
    store.unsaved = true;
    auto quit = makeCoordinator();
    quit->requestQuit();
    clock.advance(LNQuitCoordinator::kSavingNoticeDelayMilliseconds - 1);
    EXPECT_EQ(quit->savingNotice(), nullptr);
    clock.advance(1);
    ASSERT_NE(quit->savingNotice(), nullptr);
    const auto *label = quit->savingNotice()->findChild<QLabel *>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(savingText(*quit), u"Saving “Groceries <b>”…"_s);
    clock.advance(3000);  // a long save
    EXPECT_EQ(savingText(*quit), u"Saving “Groceries <b>”…"_s);
    store.finishSave();
    expectTerminationHalfASecondAfterTheEnd();
    EXPECT_NE(quit->savingNotice(), nullptr) << "it shows until the program ends";
}
