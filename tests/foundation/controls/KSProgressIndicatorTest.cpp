/*
 * Runs the spinner in a shown host widget and on the real event loop: its step must advance while
 * it animates and stay put once stopped. The second test reads its colour under both design styles
 * and under an explicit override. The style manager is shared by the whole process, so that test
 * ends by setting the light style again.
 */
#include "foundation/controls/KSProgressIndicator.h"

#include "foundation/design/KSDesignStyleManager.h"

#include <QTest>

#include <gtest/gtest.h>

TEST(KSProgressIndicatorTest, ItTurnsOnlyWhileAnimatingAndIsHiddenOtherwise)
{
    QWidget host;
    host.resize(100, 100);
    host.show();
    auto *spinner = new KSProgressIndicator(&host);
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_TRUE(spinner->testAttribute(Qt::WA_TransparentForMouseEvents));

    spinner->startAnimation();
    EXPECT_TRUE(spinner->isVisible());
    const int first = spinner->step();
    EXPECT_TRUE(QTest::qWaitFor([&] { return spinner->step() != first; }, 2000));

    spinner->stopAnimation();
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_TRUE(spinner->isHidden());
    const int stopped = spinner->step();
    // A spinner still turning beside it has stepped twice by the time the stopped one would have.
    auto *turning = new KSProgressIndicator(&host);
    turning->startAnimation();
    const int start = turning->step();
    EXPECT_TRUE(QTest::qWaitFor([&] { return turning->step() != start; }, 2000));
    // One change may come early, since the two timers need not be in phase, so a second is awaited
    // before the stopped step is compared.
    const int once = turning->step();
    EXPECT_TRUE(QTest::qWaitFor([&] { return turning->step() != once; }, 2000));
    EXPECT_EQ(spinner->step(), stopped);
}

TEST(KSProgressIndicatorTest, ItsColourFollowsTheDesignStyleUnlessOneIsSet)
{
    KSProgressIndicator spinner;
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleDark);
    const QColor dark = spinner.color();
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
    const QColor light = spinner.color();
    EXPECT_GT(dark.lightness(), light.lightness());

    spinner.setColor(Qt::red);
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleDark);
    EXPECT_EQ(spinner.color(), QColor(Qt::red));
    // An invalid colour removes the override, so the style decides again.
    spinner.setColor(QColor());
    EXPECT_EQ(spinner.color(), dark);
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
}
