/*
 * Tests a controller that stacks screens in one container view, with pushes and pops that may
 * slide. Screens and delegate write to one shared log, so a single comparison checks both which
 * hooks ran and in what order. Without a shown container the moves finish at once, which keeps the
 * order tests free of waiting. The animated tests show the container and wait for the running
 * transition to end. Popped screens are deleted later through the event loop, and QPointers follow
 * them until then.
 */
#include "foundation/controls/KSNavigationController.h"

#include <QParallelAnimationGroup>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Logs every hook as "name hook" into a shared log.
class Screen : public KSViewController
{
public:
    // Keeps a reference to the log, so the log must outlive the screen.
    Screen(QString name, QStringList &log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }
    void ksViewControllerWillAppear() override { m_log << m_name + QStringLiteral(" will appear"); }
    void ksViewControllerDidAppear() override { m_log << m_name + QStringLiteral(" did appear"); }
    void ksViewControllerWillDisappear() override { m_log << m_name + QStringLiteral(" will disappear"); }
    void update() override { m_log << m_name + QStringLiteral(" update"); }
    QString name() const { return m_name; }

private:
    QString m_name;
    QStringList &m_log;
};

class Recorder : public KSNavigationControllerDelegate
{
public:
    explicit Recorder(QStringList &log)
        : m_log(log)
    {
    }
    void didPresentController(KSViewController *controller) override
    {
        // The cast holds because these tests put nothing but Screen objects on the stack.
        m_log << QStringLiteral("told ") + static_cast<Screen *>(controller)->name();
    }

private:
    QStringList &m_log;
};

struct NavigationFixture
{
    // The root screen and the recorder take the log by reference, so the log must be declared
    // first. Members are destroyed in reverse order, so the log also outlives the navigation
    // controller and its screens.
    NavigationFixture()
        : root(new Screen(QStringLiteral("R"), log))
        , navigation(root)
        , recorder(log)
    {
        navigation.view()->resize(300, 200);
    }

    // The new screen is handed over to the navigation controller; the tests do not delete it
    // themselves.
    Screen *push(const QString &name, bool animated = false)
    {
        auto *screen = new Screen(name, log);
        navigation.pushController(screen, animated);
        return screen;
    }

    QStringList log;
    Screen *root;
    KSNavigationController navigation;
    Recorder recorder;
};

}  // namespace

TEST(KSNavigationControllerTest, PushTellsTheNewScreenBeforeTheOldOneAndThenTheDelegate)
{
    NavigationFixture f;
    f.navigation.setDelegate(&f.recorder);
    // Setting the delegate reports the current top straight away. The tests below therefore clear
    // the log after setDelegate() and before the move they check.
    EXPECT_EQ(f.log, QStringList{"told R"});  // at once, about the current top
    f.log.clear();
    Screen *x = f.push(QStringLiteral("X"));
    EXPECT_EQ(f.log, (QStringList{"X will appear", "X did appear", "R will disappear", "told X"}));
    EXPECT_EQ(f.navigation.currentController(), x);
    EXPECT_EQ(x->navigationController(), &f.navigation);
    // isVisibleTo() is used because the container itself is not shown, so isVisible() would be
    // false for both screens.
    EXPECT_TRUE(x->view()->isVisibleTo(f.navigation.view()));
    EXPECT_FALSE(f.root->view()->isVisibleTo(f.navigation.view()));
}

TEST(KSNavigationControllerTest, PopTellsTheLeavingScreenFirstAndUpdatesTheNewTop)
{
    NavigationFixture f;
    f.push(QStringLiteral("X"));
    f.navigation.setDelegate(&f.recorder);
    f.log.clear();
    f.navigation.popViewController();
    // The leaving screen is told first here, the reverse of a push, where the new screen hears
    // first. The update of the new top comes last, after the delegate.
    EXPECT_EQ(f.log, (QStringList{"X will disappear", "R will appear", "R did appear", "told R", "R update"}));
    EXPECT_EQ(f.navigation.controllersArray(), QList<KSViewController *>{f.root});

    f.log.clear();
    f.navigation.popViewController();  // only the root is left
    EXPECT_TRUE(f.log.isEmpty());
}

TEST(KSNavigationControllerTest, PopToRootPopsOneByOne)
{
    NavigationFixture f;
    f.push(QStringLiteral("X"));
    f.push(QStringLiteral("Y"));
    f.navigation.setDelegate(&f.recorder);
    f.log.clear();
    f.navigation.popToRootViewController();
    // Going from Y to the root passes through X, and the delegate hears of X as well, unlike in a
    // direct pop to a given controller.
    EXPECT_EQ(f.log.filter(QStringLiteral("told")), (QStringList{"told X", "told R"}));
    EXPECT_EQ(f.navigation.controllersArray().size(), 1);
}

TEST(KSNavigationControllerTest, PopToAControllerRemovesEveryScreenAboveItAtOnce)
{
    NavigationFixture f;
    Screen *x = f.push(QStringLiteral("X"));
    f.push(QStringLiteral("Y"));
    f.push(QStringLiteral("Z"));
    f.navigation.setDelegate(&f.recorder);
    f.log.clear();

    // This screen was never pushed, so popping to it must do nothing: no hooks run and the four
    // screens stay.
    Screen stranger(QStringLiteral("S"), f.log);
    f.navigation.popToViewController(&stranger);
    EXPECT_TRUE(f.log.isEmpty());
    EXPECT_EQ(f.navigation.controllersArray().size(), 4);

    f.navigation.popToViewController(x);
    // Y lies between the top and the target and is removed without a single hook; just the old top
    // and the new one are told.
    EXPECT_EQ(f.log, (QStringList{"Z will disappear", "X will appear", "X did appear", "told X", "X update"}));
    EXPECT_EQ(f.navigation.controllersArray(), (QList<KSViewController *>{f.root, x}));
}

TEST(KSNavigationControllerTest, ResizingTheContainerResizesEveryStackedScreen)
{
    NavigationFixture f;
    Screen *x = f.push(QStringLiteral("X"));
    f.navigation.view()->show();  // a hidden widget hears of its new size only when shown
    f.navigation.view()->resize(420, 310);
    EXPECT_EQ(f.root->view()->geometry(), QRect(0, 0, 420, 310));
    EXPECT_EQ(x->view()->geometry(), QRect(0, 0, 420, 310));
}

TEST(KSNavigationControllerTest, AnimatedPushSlidesInFromTheRightAndPopSlidesBackFromTheLeft)
{
    NavigationFixture f;
    f.navigation.view()->show();
    // The container is shown and the push is animated, so a transition starts and is still running
    // when the call returns.
    QPointer<Screen> x = f.push(QStringLiteral("X"), true);
    ASSERT_TRUE(f.navigation.runningTransition());
    EXPECT_GT(x->view()->x(), 0);  // starts off to the right
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.navigation.runningTransition(); }, 5000));
    EXPECT_EQ(x->view()->pos(), QPoint(0, 0));
    // The covered screen is hidden once the slide is over.
    EXPECT_TRUE(f.root->view()->isHidden());

    f.navigation.popViewController();
    ASSERT_TRUE(f.navigation.runningTransition());
    EXPECT_LT(f.root->view()->x(), 0);  // comes back from the left
    EXPECT_FALSE(x.isNull());           // the popped screen lives until it has slid out
    // Waits for the deletion itself, which follows the end of the slide, instead of for the
    // transition.
    EXPECT_TRUE(QTest::qWaitFor([&] { return x.isNull(); }, 5000));
    EXPECT_EQ(f.root->view()->pos(), QPoint(0, 0));
    EXPECT_TRUE(f.root->view()->isVisible());
}

TEST(KSNavigationControllerTest, AMoveDuringASlideFinishesTheSlideFirst)
{
    NavigationFixture f;
    f.navigation.view()->show();
    f.push(QStringLiteral("X"), true);
    // Begins while X is still sliding in. The first slide is brought to its end first, so two
    // never run at once.
    Screen *y = f.push(QStringLiteral("Y"), true);
    EXPECT_TRUE(f.root->view()->isHidden());  // the first slide ended when the second began
    EXPECT_EQ(f.navigation.currentController(), y);
    // Starts during Y's slide and takes off two screens; the checks below make sure that the root
    // still ends up visible at the origin.
    f.navigation.popToRootViewController();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.navigation.runningTransition(); }, 5000));
    EXPECT_EQ(f.navigation.controllersArray().size(), 1);
    EXPECT_EQ(f.root->view()->pos(), QPoint(0, 0));
    EXPECT_TRUE(f.root->view()->isVisible());
}

TEST(KSNavigationControllerTest, APoppedScreenIsDeletedOnlyOnALaterTurnOfTheEventLoop)
{
    // Screens pop themselves from their own button handlers, so their code may still be running
    // when the pop returns.
    NavigationFixture f;
    QPointer<Screen> x = f.push(QStringLiteral("X"));
    f.navigation.popViewController();  // not shown: no slide
    EXPECT_FALSE(x.isNull());
    // Delivers just the deferred deletions, standing in for the later turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(x.isNull());

    // The same when a second pop cuts the first one's slide short.
    f.navigation.view()->show();
    // The container is visible from here on, so the pops below slide, unlike the one above.
    x = f.push(QStringLiteral("X"));
    QPointer<Screen> y = f.push(QStringLiteral("Y"));
    // Pops Y and then X. The second pop ends Y's slide early, but Y must still not be deleted
    // inside this call.
    f.navigation.popToRootViewController();
    EXPECT_FALSE(y.isNull());
    EXPECT_FALSE(x.isNull());
    // The slide's end, however late a loaded machine runs it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return y.isNull() && x.isNull(); }, 5000));
}
