// A start that finds the library folder locked, against a running program in this process: the
// program's lock on a folder of the test and its socket. What the waiting window says, and how the
// wait ends: the program ends, cancels its quit and takes the requests, or the user cancels.
#include "app/delegate/LNInstanceLock.h"
#include "app/delegate/LNInstanceWait.h"
#include "app/delegate/LNSingleInstance.h"
#include "support/ReadableScreenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Steps run while the start waits, each once its condition holds; one that waits more than ten
// seconds fails the test and cancels the wait.
class Steps : public QObject
{
public:
    using Condition = std::function<bool()>;
    using Action = std::function<void()>;

    Steps &then(const char *name, Condition ready, Action act)
    {
        m_steps.push_back({name, std::move(ready), std::move(act)});
        return *this;
    }

    void start(LNInstanceWait &wait)
    {
        m_deadline = QDeadlineTimer(10000);
        connect(&m_timer, &QTimer::timeout, this, [this, &wait] {
            if (m_steps.empty())
                return;
            if (!m_steps.front().ready()) {
                if (m_deadline.hasExpired()) {
                    ADD_FAILURE() << "the step \"" << m_steps.front().name << "\" timed out";
                    m_steps.clear();
                    if (wait.window())
                        wait.window()->reject();
                }
                return;
            }
            const Step step = m_steps.front();
            m_steps.erase(m_steps.begin());
            step.act();
            m_deadline = QDeadlineTimer(10000);
        });
        m_timer.start(10);
    }

    bool done() const { return m_steps.empty(); }

private:
    struct Step
    {
        const char *name;
        Condition ready;
        Action act;
    };
    std::vector<Step> m_steps;
    QTimer m_timer;
    QDeadlineTimer m_deadline;
};

class InstanceWaitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_EQ(m_holder->tryLock(), LNInstanceLock::State::Locked);
    }

    // The running program's socket, answering "closing" while it quits.
    void listen(bool closing)
    {
        m_program = std::make_unique<LNSingleInstance>();
        ASSERT_TRUE(m_program->listen());
        m_program->setClosing(closing);
        QObject::connect(m_program.get(), &LNSingleInstance::requestsReceived,
                         [this](const QStringList &requests) { m_received << requests; });
    }

    LNInstanceWait::Outcome wait(LNInstanceWait::Timing timing, Steps &steps)
    {
        LNInstanceWait wait(m_waiting, m_requests, timing);
        steps.start(wait);
        const LNInstanceWait::Outcome outcome = wait.run();
        EXPECT_TRUE(steps.done());
        EXPECT_FALSE(wait.window() && wait.window()->isVisible()) << "the window stays open";
        return outcome;
    }

    QMessageBox *shownWindow() const
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
                return box;
        }
        return nullptr;
    }

    QTemporaryDir m_folder;
    const QString m_lockPath = m_folder.filePath(u"instance.lock"_s);
    std::unique_ptr<LNInstanceLock> m_holder = std::make_unique<LNInstanceLock>(m_lockPath);
    LNInstanceLock m_waiting{m_lockPath};
    std::unique_ptr<LNSingleInstance> m_program;
    const QStringList m_requests{u"file:/tmp/trip.opml"_s, u"show"_s};
    QStringList m_received;
    // No window but for the program's answer, unless a test says otherwise.
    LNInstanceWait::Timing m_timing{60000, 20, 50, 60000};
};

}  // namespace

TEST_F(InstanceWaitTest, AStartDuringAQuitSaysLintavoIsStillClosingAndRunsOnceTheProgramHasEnded)
{
    listen(true);
    Steps steps;
    steps.then(
        "the window says so",
        [this] { return shownWindow() && shownWindow()->text() == u"Lintavo is still closing"_s; },
        [this] {
            ReadableScreenshot::expectReadableWindow(shownWindow(), u"instance_wait_closing"_s);
            EXPECT_EQ(shownWindow()->buttons().size(), 1);
            EXPECT_FALSE(m_waiting.isLocked());
            m_program.reset();  // the program has closed its socket; the process still holds the lock
        });
    steps.then("the start waits on", [] { return true; }, [] { QTest::qWait(200); });
    steps.then("the program's process ends", [this] { return !m_waiting.isLocked(); }, [this] { m_holder.reset(); });
    EXPECT_EQ(wait(m_timing, steps), LNInstanceWait::Outcome::Locked);
    EXPECT_TRUE(m_waiting.isLocked());
    EXPECT_TRUE(m_received.isEmpty());
}

TEST_F(InstanceWaitTest, AQuitThatIsCancelledTakesTheWaitingStartsRequestsOnce)
{
    listen(true);
    Steps steps;
    steps.then("the window says the program closes", [this] { return shownWindow() != nullptr; },
               [this] { m_program->setClosing(false); });
    EXPECT_EQ(wait(m_timing, steps), LNInstanceWait::Outcome::HandedOver);
    EXPECT_EQ(m_received, m_requests);
    EXPECT_FALSE(m_waiting.isLocked());
}

TEST_F(InstanceWaitTest, EscapeInTheWaitingWindowCancelsTheStart)
{
    listen(true);
    Steps steps;
    steps.then("the window is up", [this] { return shownWindow() != nullptr; },
               [this] { QTest::keyClick(shownWindow(), Qt::Key_Escape); });
    EXPECT_EQ(wait(m_timing, steps), LNInstanceWait::Outcome::Cancelled);
    EXPECT_FALSE(m_waiting.isLocked());
    EXPECT_TRUE(m_received.isEmpty());
}

// A hung program: its socket takes the connection and never answers. The start shows its window
// after a moment, names the program's process after a long wait, and still never runs beside it;
// it runs once the process has ended.
TEST_F(InstanceWaitTest, AProgramThatNeverAnswersIsWaitedForAndNamedAfterALongWait)
{
    QLocalServer hung;
    QLocalServer::removeServer(LNSingleInstance::socketPath());
    ASSERT_TRUE(hung.listen(LNSingleInstance::socketPath()));
    Steps steps;
    steps.then(
        "the window says the program has not answered",
        [this] { return shownWindow() && shownWindow()->text() == u"Waiting for Lintavo to respond"_s; }, [] {});
    steps.then(
        "after the long wait it names the program's process",
        [this] { return shownWindow()->informativeText().contains(u" (process %1)"_s.arg(::getpid())); },
        [this] { m_holder.reset(); });
    EXPECT_EQ(wait({200, 20, 50, 600}, steps), LNInstanceWait::Outcome::Locked);
    EXPECT_TRUE(m_waiting.isLocked());
}
