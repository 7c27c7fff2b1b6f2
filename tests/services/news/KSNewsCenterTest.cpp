/*
 * Runs a whole news centre against a fake server, a settable clock and recording observers,
 * analytics and notifications. The tests follow a check from its skip count and two-hour spacing
 * through the request to the merged list, and from there to the badge, the notification and the
 * window. Settings and the stored file outlive a centre, so launching a second one within a test
 * shows what is remembered. Moving the clock is what allows a further check.
 */
#include "NewsCenterFixture.h"

#include "services/news/KSNewsCenterData.h"
#include "services/news/window/KSNewsWindowController.h"

#include <QLabel>
#include <QPushButton>

using namespace NewsTest;

namespace {

class KSNewsCenterTest : public NewsCenterFixture
{
protected:
    // The count is read from the user defaults and not from a centre, so it can be compared across
    // launches.
    static qint64 skipped() { return KSUserDefaults::standardUserDefaults().integerForKey("IGNORE_LOADING_DATA_KEY"); }
};

TEST_F(KSNewsCenterTest, TheFirstUnforcedChecksOfAnInstallationSendNothing)
{
    // Launching makes an unforced check itself, so the count is already 1 here, and two more
    // checks use up the three that are skipped.
    auto centre = launch(3);
    EXPECT_EQ(skipped(), 1);
    for (qint64 expected : {2, 3}) {
        // Each step is a full two hours, so the spacing between checks cannot be the reason why no
        // request goes out.
        now = now.addSecs(7200);
        centre->checkNewsUpdates();
        EXPECT_EQ(skipped(), expected);
    }
    EXPECT_TRUE(server.requests().isEmpty());

    now = now.addSecs(7200);
    centre->checkNewsUpdates();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(skipped(), 3);
    const FakeHttpServer::Request request = server.requests().first();
    EXPECT_EQ(request.path, kFeedPath);
    // No reply has delivered a server time yet, so the request carries the token alone.
    EXPECT_EQ(request.names(), QStringList{"st"});
    EXPECT_EQ(request.value("st"), kToken);

    // The count is the installation's: the next launch skips nothing.
    KSUserDefaults::standardUserDefaults().removeObjectForKey("LAST_UPDATE_KEY");
    // The clock has not moved since the last check. With the stored moment removed, the spacing
    // does not hold this launch back, and a skipped check would show up as a missing request.
    auto next = launch(3);
    EXPECT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(skipped(), 3);
}

TEST_F(KSNewsCenterTest, ChecksAreTwoHoursApartForcedOrNot)
{
    auto centre = launch();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(KSUserDefaults::standardUserDefaults().objectForKey("LAST_UPDATE_KEY").toDateTime(), now);

    const QDateTime checked = now;
    // One second short of 7200: neither the plain nor the forced check may run. The extra second
    // further down reaches the limit exactly, which is enough.
    now = now.addSecs(7199);
    centre->checkNewsUpdates();
    centre->checkNewsUpdatesForce(true);
    // A check notes its moment before it asks the server.
    EXPECT_EQ(centre->lastUpdateMoment(), checked);
    EXPECT_EQ(server.requests().size(), 1);

    now = now.addSecs(1);
    centre->checkNewsUpdates();
    EXPECT_TRUE(server.waitForRequests(2));

    // A moment in the future holds every check until it is two hours past.
    const QDateTime ahead = now.addSecs(3600);
    centre->setLastUpdateMoment(ahead);
    // The clock now stands 7199 seconds past the future moment: 7200 + 3599 - 3600. One more
    // second releases the check.
    now = now.addSecs(7200 + 3599);
    centre->checkNewsUpdatesForce(true);
    EXPECT_EQ(centre->lastUpdateMoment(), ahead);
    EXPECT_EQ(server.requests().size(), 2);
    now = now.addSecs(1);
    centre->checkNewsUpdatesForce(true);
    EXPECT_TRUE(server.waitForRequests(3));

    // The moment is read back by the next launch.
    auto next = launch(0, false);
    // This launch makes no check of its own, so the moment can only come from the user defaults,
    // where the forced check above left it.
    EXPECT_EQ(next->lastUpdateMoment(), now);
}

TEST_F(KSNewsCenterTest, NothingIsCheckedBeforeConfiguration)
{
    auto centre = launch(0, false);
    const QDateTime before = centre->lastUpdateMoment();
    centre->checkNewsUpdates();
    centre->checkNewsUpdatesForce(true);
    // A check notes its moment before it asks the server.
    EXPECT_EQ(centre->lastUpdateMoment(), before);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(centre->numberOfNews(), 0);
    // With an empty list, index 0 is already out of range; it gives null here and false from
    // marking as read, not a crash.
    EXPECT_EQ(centre->newsAtIndex(0), nullptr);
    EXPECT_FALSE(centre->markAsReadNewsAtIndex(0));
}

TEST_F(KSNewsCenterTest, TheBadgeRisesForANewDueItemAndClearsWhenTheWindowIsOpen)
{
    const QVariantMap dueTomorrow{{"badgeDueDate", text(12, 0, 11)}};
    answer(QVariantMap{{"news", QVariantList{item("A", 9, dueTomorrow)}}, {"newsIDs", QVariantList{"A"}}});
    {
        auto centre = launch();
        ASSERT_TRUE(QTest::qWaitFor([&] { return centre->needShowBadge(); }, 5000));
        EXPECT_EQ(analytics.take(), QStringList{"NewsCenter | Badge=Showed"});
        // The next block launches from the file, so the save must be finished before this centre
        // goes away.
        centre->storage().waitForSaves();
    }
    // The next launch shows it again from the stored dates, without reporting it again.
    now = now.addSecs(600);
    {
        // Only 600 seconds have passed, so no request is made and the badge has to come from what
        // was stored.
        auto centre = launch();
        EXPECT_TRUE(centre->needShowBadge());
        EXPECT_TRUE(analytics.take().isEmpty());

        // With the window open the user has seen it.
        observer.journal.clear();
        centre->setIsNewsCenterVisible(true);
        EXPECT_FALSE(centre->needShowBadge());
        // The forced check on opening is held back by the spacing too, so the journal holds the
        // badge change and nothing else.
        EXPECT_EQ(observer.journal, QStringList{"badge off"});
        // Seeing the news moves the ignore date to the date of item A. It is also written to the
        // defaults, which keeps the badge down in the next launch.
        EXPECT_EQ(centre->ignoreBadgeDate(), at(9));
        EXPECT_EQ(KSNewsCenterData::userDefaults().objectForKey("IGNORE_BADGE_DATE_KEY").toDateTime(), at(9));
        centre->setIsNewsCenterVisible(false);
    }
    {
        auto centre = launch();
        EXPECT_FALSE(centre->needShowBadge());

        // A later item that may raise the badge raises it, and the rise is reported again.
        answer(QVariantMap{{"news", QVariantList{item("B", 10, dueTomorrow)}}, {"newsIDs", QVariantList{"A", "B"}}});
        // B is dated 10, after the ignore date of 9, so it can raise the badge although A no
        // longer can. Listing A among the IDs keeps it in the news.
        ASSERT_TRUE(fetch(*centre));
        EXPECT_TRUE(centre->needShowBadge());
        EXPECT_EQ(analytics.take(), QStringList{"NewsCenter | Badge=Showed"});
    }
}

TEST_F(KSNewsCenterTest, ObserversHearEveryBadgeStatementButNoneWithoutABadgeDate)
{
    answer(QVariantMap{{"news", QVariantList{item("A", 9)}}, {"newsIDs", QVariantList{"A"}}});
    auto centre = launch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return observer.journal.contains("load"); }, 5000));
    EXPECT_FALSE(centre->needShowBadge());
    EXPECT_EQ(observer.journal, QStringList{"load"});

    // The badge is already off here, yet the observer is told; repeating "on" is relayed twice as
    // well. Observers must cope with a state they already know.
    centre->setNeedShowBadge(false);
    centre->setNeedShowBadge(true);
    centre->setNeedShowBadge(true);
    EXPECT_EQ(observer.journal, (QStringList{"load", "badge off", "badge on", "badge on"}));
}

TEST_F(KSNewsCenterTest, APushedItemIsDeliveredOnlyWhileTheWindowIsClosed)
{
    auto centre = launch();
    ASSERT_TRUE(QTest::qWaitFor([this] { return observer.journal.contains("load"); }, 5000));
    analytics.take();
    const QVariantMap pushed{{"pushDueDate", text(12, 0, 11)}};

    centre->setIsNewsCenterVisible(true);
    answer(QVariantMap{{"news", QVariantList{item("A", 13, pushed)}}, {"newsIDs", QVariantList{"A"}}});
    ASSERT_TRUE(fetch(*centre));
    // An item that arrives while the window is open counts as seen. A is not delivered later
    // either: after the window closes, B is the single notification.
    EXPECT_TRUE(notifications.delivered.isEmpty());
    EXPECT_FALSE(analytics.events().contains("NewsCenter | Push=Showed"));

    centre->setIsNewsCenterVisible(false);
    answer(QVariantMap{{"news", QVariantList{item("B", 14, pushed)}}, {"newsIDs", QVariantList{"A", "B"}}});
    ASSERT_TRUE(fetch(*centre));
    ASSERT_EQ(notifications.delivered.size(), 1);
    EXPECT_EQ(notifications.delivered[0].identifier, "NEWS::B");
    EXPECT_EQ(notifications.delivered[0].title, "Title B");
    EXPECT_EQ(notifications.delivered[0].informativeText, "Message B");
    EXPECT_TRUE(analytics.events().contains("NewsCenter | Push=Showed"));
}

TEST_F(KSNewsCenterTest, ANewsNotificationOpensTheWindowOnce)
{
    auto centre = launch();
    analytics.take();
    // The identifier's prefix decides. A foreign notification returns false and creates no window,
    // so a caller can pass it on.
    EXPECT_FALSE(centre->tryOpenNewsCenter({"OTHER::1", "t", "m"}));
    EXPECT_EQ(centre->newsWindowController(), nullptr);

    EXPECT_TRUE(centre->tryOpenNewsCenter({"NEWS::A", "t", "m"}));
    ASSERT_NE(centre->newsWindowController(), nullptr);
    EXPECT_TRUE(centre->isNewsCenterVisible());
    EXPECT_TRUE(observer.journal.contains("open Push"));
    EXPECT_EQ(analytics.take(), QStringList{"NewsCenter | Opened=Push"});

    // While it is open, opening does nothing.
    observer.journal.clear();
    EXPECT_EQ(centre->openNewsWindowFrom("Badge"), nullptr);
    EXPECT_TRUE(observer.journal.isEmpty());
    EXPECT_TRUE(analytics.take().isEmpty());

    // Closing the window resets the visible state; without that the next opening would return null
    // like the one above.
    centre->newsWindowController()->close();
    EXPECT_FALSE(centre->isNewsCenterVisible());
    KSNewsWindowController *second = centre->openNewsWindowFrom("Badge");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(centre->newsWindowController(), second);
    // The window opens at its minimum size, so it can grow but not shrink.
    EXPECT_EQ(second->minimumSize(), second->size());
}

TEST_F(KSNewsCenterTest, ObserversLeaveWhenRemovedOrDestroyedEvenDuringARelay)
{
    auto centre = launch(0, false);
    struct Remover : RecordingObserver
    {
        KSNewsCenter *centre = nullptr;
        std::unique_ptr<RecordingObserver> victim;
        void newsBadgeStateChanged(KSNewsCenter *c, bool show) override
        {
            RecordingObserver::newsBadgeStateChanged(c, show);
            // The victim is registered behind this observer, so it is destroyed in mid-relay
            // before its own turn. The centre must not call it any more and must still reach the
            // observer after it. On the second relay the pointer is already empty and the reset
            // does nothing.
            victim.reset();
        }
    };
    Remover remover;
    remover.victim = std::make_unique<RecordingObserver>();
    RecordingObserver last;
    centre->addDelegate(&remover);
    // Adding the same observer twice must not make it hear twice; its journal below has a single
    // entry per change.
    centre->addDelegate(&remover);
    centre->addDelegate(remover.victim.get());
    centre->addDelegate(&last);
    centre->setNeedShowBadge(true);
    EXPECT_EQ(remover.journal, QStringList{"badge on"});
    EXPECT_EQ(last.journal, QStringList{"badge on"});

    centre->removeDelegate(&last);
    centre->setNeedShowBadge(false);
    EXPECT_EQ(last.journal, QStringList{"badge on"});
    EXPECT_EQ(remover.journal, (QStringList{"badge on", "badge off"}));
}

TEST_F(KSNewsCenterTest, ABadgeSitsOnTheButtonsIconAndFollowsTheBadgeState)
{
    auto centre = launch(0, false);
    QWidget host;
    QPushButton button(&host);
    button.resize(40, 30);
    button.setIcon(QIcon(QPixmap(16, 16)));
    button.setIconSize(QSize(16, 16));
    QLabel *badge = centre->addBadgeToViewIconPos(&button, QString(), {});
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->parentWidget(), &button);
    // The label is 14 by 14, so its top left corner lies 7 left of and 7 above the point it is
    // centred on: (28 - 7, 7 - 7) gives (21, 0).
    EXPECT_EQ(badge->size(), QSize(14, 14));
    // Centred on (20 + 8, 15 - 8).
    EXPECT_EQ(badge->pos(), QPoint(21, 0));
    EXPECT_TRUE(badge->isHidden());

    QLabel *placed = centre->addBadgeToViewIconPos(&host, "news_icon", QPointF(30.5, 10));
    // A given point is the badge's centre as well: 30.5 - 7 = 23.5 loses its half and becomes 23,
    // and 10 - 7 = 3.
    EXPECT_EQ(placed->pos(), QPoint(23, 3));
    centre->setNeedShowBadge(true);
    // The host is never shown, so isVisible would be false in either state. isHidden tells whether
    // the badge itself was hidden.
    EXPECT_FALSE(badge->isHidden());
    EXPECT_FALSE(placed->isHidden());
}

}  // namespace
