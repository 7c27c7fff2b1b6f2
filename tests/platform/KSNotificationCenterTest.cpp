/*
 * Checks who gets a post: observers are matched by name and sender, and must still be registered
 * when their turn comes. Each test makes its own center and reads a log or counter right after
 * posting, as the calls happen inside postNotification().
 */
#include "platform/KSNotificationCenter.h"

#include <gtest/gtest.h>

#include <memory>

TEST(KSNotificationCenterTest, DeliversByNameAndSenderInOrderOfAdding)
{
    KSNotificationCenter center;
    QStringList log;
    int a = 0, b = 0, sender = 0, other = 0;
    center.addObserver(&a, QStringLiteral("N"), [&](const KSNotification &) { log << "a"; });
    center.addObserver(&b, QStringLiteral("N"), [&](const KSNotification &) { log << "b"; }, &sender);
    center.addObserver(&b, QString(), [&](const KSNotification &n) { log << "any:" + n.name; });

    center.postNotification(QStringLiteral("N"), &sender);
    center.postNotification(QStringLiteral("N"), &other);
    center.postNotification(QStringLiteral("M"));
    // The post from sender reaches all three. The one from other passes over b, which asked for
    // sender only, and M reaches just the observer added without a name.
    EXPECT_EQ(log, (QStringList{"a", "b", "any:N", "a", "any:N", "any:M"}));
}

TEST(KSNotificationCenterTest, ARemovedObserverIsNotCalledEvenWithinTheSamePost)
{
    KSNotificationCenter center;
    int first = 0, second = 0;
    int calls = 0;
    // Added first, so it runs first and removes second while the post is still under way.
    center.addObserver(&first, QStringLiteral("N"), [&](const KSNotification &) { center.removeObserver(&second); });
    center.addObserver(&second, QStringLiteral("N"), [&](const KSNotification &) { ++calls; });
    center.postNotification(QStringLiteral("N"));
    EXPECT_EQ(calls, 0);
}

TEST(KSNotificationCenterTest, ADestroyedQObjectObserverLeavesOnItsOwn)
{
    KSNotificationCenter center;
    int calls = 0;
    auto object = std::make_unique<QObject>();
    center.addObserver(object.get(), QStringLiteral("N"), [&](const KSNotification &) { ++calls; });
    center.postNotification(QStringLiteral("N"));
    // Nothing calls removeObserver() here, so the second post would raise calls to 2 if
    // destruction did not end the registration.
    object.reset();
    center.postNotification(QStringLiteral("N"));
    EXPECT_EQ(calls, 1);
}
