#include "shell/syncbutton/KSSyncControl.h"
#include "shell/syncbutton/LNSyncControl.h"

#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/design/KSImageStore.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

constexpr double halfTurn = 6.28 / 2;

bool atRest(const KSSyncControl &control)
{
    return !control.animating() && control.syncControlCellView()->rotation() == 0
           && control.syncControlCellView()->geometry() == control.rect();
}

}  // namespace

// A cycle that ends mid-turn lets the turn finish, then shows the image at rest.
TEST(KSSyncControlTest, EndingTheCycleLetsTheTurnFinishThenRests)
{
    KSSyncControl control;
    control.resize(30, 30);
    EXPECT_FALSE(control.animation());  // made on first use
    control.setSyncing(true);
    ASSERT_TRUE(control.animation());
    EXPECT_TRUE(control.animating());
    EXPECT_EQ(control.animation()->duration(), 1000);
    EXPECT_EQ(control.animation()->easingCurve().type(), QEasingCurve::Linear);

    control.animation()->setCurrentTime(500);
    EXPECT_NEAR(control.syncControlCellView()->rotation(), halfTurn, 1e-3);
    control.setSyncing(false);
    control.animation()->setCurrentTime(900);
    EXPECT_TRUE(control.animating());  // the turn under way goes on
    EXPECT_GT(control.syncControlCellView()->rotation(), halfTurn);

    control.animation()->setCurrentTime(1000);
    EXPECT_TRUE(atRest(control));
    EXPECT_EQ(control.animation()->state(), QAbstractAnimation::Stopped);
}

// While the cycle runs, each turn's end starts the next; starting again within a turn adds no
// second turn, and setting the same state twice changes nothing.
TEST(KSSyncControlTest, TurnsFollowEachOtherAndARestartWithinATurnKeepsIt)
{
    KSSyncControl control;
    control.resize(30, 30);
    control.setSyncing(true);
    control.animation()->setCurrentTime(300);
    control.setSyncing(true);  // the same state
    EXPECT_EQ(control.animation()->currentTime(), 300);
    control.setSyncing(false);
    control.setSyncing(true);  // again within the turn
    EXPECT_EQ(control.animation()->currentTime(), 300);
    EXPECT_EQ(control.animation()->state(), QAbstractAnimation::Running);

    control.animation()->setCurrentTime(1000);
    EXPECT_TRUE(control.animating());  // the next turn
    EXPECT_EQ(control.animation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(control.animation()->currentTime(), 0);

    control.setSyncing(false);
    control.setSyncing(false);
    control.animation()->setCurrentTime(1000);
    EXPECT_TRUE(atRest(control));
}

TEST(KSSyncControlTest, StopSyncingAtTheMomentEndsTheTurnAtOnce)
{
    KSSyncControl idle;
    idle.stopSyncingAtTheMoment();  // nothing turning, nothing to stop
    EXPECT_FALSE(idle.animating());

    KSSyncControl control;
    control.resize(30, 30);
    control.setSyncing(true);
    control.animation()->setCurrentTime(400);
    control.setSyncing(false);
    control.stopSyncingAtTheMoment();
    EXPECT_TRUE(atRest(control));
    EXPECT_EQ(control.animation()->state(), QAbstractAnimation::Stopped);

    // While the cycle still runs, the stopped turn is followed by a new one.
    control.setSyncing(true);
    control.animation()->setCurrentTime(400);
    control.stopSyncingAtTheMoment();
    EXPECT_TRUE(control.animating());
    EXPECT_EQ(control.animation()->currentTime(), 0);
}

// The pane's button draws the image of the current style, and a switch mid-turn redraws it
// without stopping the turn.
TEST(KSSyncControlTest, TheStyledButtonFollowsTheStyleWithoutStoppingATurn)
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *plain = new KSSyncControl;
    auto *styled = new LNSyncControl;
    auto *turning = new LNSyncControl;
    for (KSSyncControl *control : {static_cast<KSSyncControl *>(plain), static_cast<KSSyncControl *>(styled),
                                   static_cast<KSSyncControl *>(turning)}) {
        control->setFixedSize(30, 30);
        layout->addWidget(control);
    }
    window.setAutoFillBackground(true);
    window.show();
    turning->setSyncing(true);
    turning->animation()->setCurrentTime(125);  // an eighth of a turn

    const auto imageOf = [](KSSyncControl *control) {
        return control->syncControlCellView_SyncImage(control->syncControlCellView()).toImage();
    };
    for (const KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        KSDesignStyleManager::instance().setDesignStyle(style);
        const bool dark = style == KSDesignStyleDark;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, dark ? QColor(0x3B, 0x47, 0x50) : QColor(Qt::white));
        window.setPalette(palette);
        EXPECT_EQ(imageOf(styled), KSImageStore::image(dark ? QStringLiteral("sync_dark") : QStringLiteral("sync")).toImage());
        EXPECT_EQ(imageOf(plain), KSImageStore::image(QStringLiteral("sync")).toImage());
        EXPECT_TRUE(turning->animating());
        EXPECT_EQ(turning->animation()->currentTime(), 125);
        saveScreenshot(&window, dark ? QStringLiteral("sync_button_dark") : QStringLiteral("sync_button_light"));
    }
    EXPECT_FALSE(KSImageStore::image(QStringLiteral("sync")).isNull());
}
