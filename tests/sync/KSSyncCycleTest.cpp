// The manager and real service passes on the sync thread together: whatever a pass does, the
// slot comes free and the cycle reaches its end, which is what the quit waits for.

#include "SyncTestSupport.h"

#include "sync/KSSyncManager.h"
#include "sync/KSSyncManagerDelegate.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

class CycleObserver : public KSSyncManagerDelegate
{
public:
    explicit CycleObserver(Journal *journal) : m_journal(journal) {}

    void syncStarted() override { m_journal->add("observer: syncStarted"); }
    void syncEnded() override { m_journal->add("observer: syncEnded"); }
    void syncFailed() override { m_journal->add("observer: syncFailed"); }

private:
    Journal *m_journal;
};

// Leaves out what the services write to the same journal, such as "work AWS".
QStringList heardByObserver(const Journal &journal)
{
    return journal.lines().filter(QStringLiteral("observer: "));
}

}  // namespace

TEST(KSSyncCycleTest, WhereverAPassStopsTheSlotComesFreeAndTheCycleGoesOn)
{
    struct Case
    {
        const char *name;
        std::function<void(ScriptedService &)> script;  // of the middle service
        // The observer's last line. It follows how the last service, AWS, ended, so trouble in the
        // middle service does not turn it into a failure.
        QString end;
    };
    const Case cases[] = {
        {"cannot run", [](ScriptedService &service) { service.available = false; }, "observer: syncEnded"},
        {"the work returns early", [](ScriptedService &) {}, "observer: syncEnded"},
        {"the work drops a completion that never comes",
         [](ScriptedService &service) {
             service.work = [](const KSSyncService::PassPtr &pass) {
                 // The capture keeps the pass alive after the work has returned. The completion is
                 // then dropped on the sync thread without being called, so the release of the
                 // pass is what has to end the sync.
                 auto completion = std::make_shared<std::function<void()>>([pass] {});
                 KSSyncThread::instance().performBlock([completion]() mutable { completion.reset(); });
             };
         },
         "observer: syncEnded"},
        {"the work ends on another thread",
         [](ScriptedService &service) {
             service.work = [](const KSSyncService::PassPtr &pass) {
                 // The worker holds a copy of its own, so the pass lives on after the work returns
                 // and is normally let go on a pool thread. The lambda is mutable because reset()
                 // changes the captured copy.
                 QThreadPool::globalInstance()->start([held = pass]() mutable {
                     QThread::msleep(20);
                     held.reset();
                 });
             };
         },
         "observer: syncEnded"},
    };
    for (const Case &c : cases) {
        Journal journal;
        // Declared before the manager and so destroyed after it: the factory gets plain pointers
        // to these locals.
        ScriptedService first("Evernote", &journal), middle("iCloud", &journal), last("AWS", &journal);
        c.script(middle);
        KSSyncManager manager;
        manager.setSyncServiceFactory(std::make_unique<ScriptedFactory>(QList<KSSyncService *>{&first, &middle, &last}));
        CycleObserver observer(&journal);
        manager.addDelegate(&observer);

        manager.sync();
        // syncCycleStarted() is also false before the first service has started, so the condition
        // waits for both observer lines as well.
        ASSERT_TRUE(settle([&] { return !manager.syncCycleStarted() && heardByObserver(journal).size() == 2; }))
            << c.name << "\n" << journal.lines().join('\n').toStdString();
        EXPECT_EQ(heardByObserver(journal), (QStringList{"observer: syncStarted", c.end})) << c.name;
        EXPECT_TRUE(manager.syncingServiceID().isEmpty()) << c.name;
        EXPECT_TRUE(manager.syncQueue().isEmpty()) << c.name;
        // AWS stands behind the scripted service, so its work shows that the queue moved on past
        // the middle one.
        EXPECT_TRUE(journal.lines().contains("work AWS")) << c.name;
        EXPECT_FALSE(middle.isSyncing()) << c.name;
    }
}

TEST(KSSyncCycleTest, AllServicesUnableToRunCloseTheCycleWithOneFailure)
{
    Journal journal;
    ScriptedService first("Evernote", &journal), middle("iCloud", &journal), last("AWS", &journal);
    for (ScriptedService *service : {&first, &middle, &last})
        service->setEnabled(false);
    KSSyncManager manager;
    manager.setSyncServiceFactory(std::make_unique<ScriptedFactory>(QList<KSSyncService *>{&first, &middle, &last}));
    CycleObserver observer(&journal);
    manager.addDelegate(&observer);

    manager.sync();
    ASSERT_TRUE(settle([&] { return !heardByObserver(journal).isEmpty(); }));
    // Lets events run on for a while, so that a second syncFailed would be in the journal before
    // the check.
    settle({}, 100);
    // Three services failed, yet the observer hears one failure, and no syncStarted because none
    // of them started.
    EXPECT_EQ(heardByObserver(journal), QStringList{"observer: syncFailed"});
    EXPECT_TRUE(manager.syncingServiceID().isEmpty());
}

TEST(KSSyncCycleTest, ATimerPassHoldingTheSlotMakesTheCycleWaitAndAnObserverJoiningThenHearsItsEnd)
{
    Journal journal;
    ScriptedService first("Evernote", &journal), middle("iCloud", &journal), last("AWS", &journal);
    HeldPass held;
    // Keeps the pass alive beyond the work function, so iCloud holds the slot until
    // held.release().
    middle.work = [&](const KSSyncService::PassPtr &pass) { held.hold(pass); };
    KSSyncManager manager;
    manager.setSyncServiceFactory(std::make_unique<ScriptedFactory>(QList<KSSyncService *>{&first, &middle, &last}));

    // The cloudFolder timer fires while the manager is idle: the pass takes the slot and starts a cycle.
    QObject timer;
    // Begins at the service and not through manager.sync(), so nothing is queued when the pass
    // takes the slot.
    middle.sync(&timer);
    ASSERT_TRUE(settle([&] { return held.isHeld() && manager.syncCycleStarted(); }))
        << journal.lines().join('\n').toStdString();
    EXPECT_EQ(manager.syncingServiceID(), "iCloud");

    // The quit joins now: it finds the cycle running, asks for one, and waits for its end.
    CycleObserver quit(&journal);
    manager.addDelegate(&quit);
    EXPECT_TRUE(manager.syncCycleStarted());
    manager.sync();
    // The queue was empty, so the request adds all three in order, iCloud included although it
    // holds the slot at this moment.
    EXPECT_EQ(manager.syncQueue(), (QStringList{"Evernote", "iCloud", "AWS"}));
    settle({}, 100);
    EXPECT_FALSE(journal.lines().contains("work Evernote")) << "the slot is held";

    // Cleared before the release. The queue runs iCloud a second time, and with the old work that
    // pass would be held again and the cycle would not end.
    middle.work = nullptr;
    held.release();
    ASSERT_TRUE(settle([&] { return !heardByObserver(journal).isEmpty(); }))
        << journal.lines().join('\n').toStdString();
    // The observer joined after the start had been told, so it hears only the end.
    EXPECT_EQ(heardByObserver(journal), QStringList{"observer: syncEnded"});
    // The queued services ran in that same cycle, the held one again at its turn.
    const QStringList work = journal.lines().filter(QStringLiteral("work "));
    EXPECT_EQ(work, (QStringList{"work iCloud", "work Evernote", "work iCloud", "work AWS"}));
}
