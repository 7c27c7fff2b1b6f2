/*
 * Checks how design items and the manager behind KSDesignStyleManager::instance() work together:
 * registering styles an item at once and once more from the event loop, a switch restyles the
 * registered items in order and posts a notification, and destruction takes an item off the list.
 * RecordingItem writes its restyles to a log that the tests compare or count in. The manager keeps
 * its style between calls, so tests that expect style 0 or the first announcement need a process
 * where nothing has used it yet.
 */
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/design/KSDesignStyleSupportedProtocol.h"
#include "platform/KSNotificationCenter.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Logs every restyle as "name:style".
class RecordingItem : public KSDesignStyleSupportedProtocol
{
public:
    RecordingItem(QString name, QStringList &log)
        : m_name(std::move(name))
        , m_log(log)
    {
        // Registering calls applyDesignStyle before it returns. That reaches the override below
        // and finds both members set only because it happens in this constructor's body, not in
        // the base's.
        registerDesignItem();
    }

    void applyDesignStyle(KSDesignStyle style) override { m_log << QStringLiteral("%1:%2").arg(m_name).arg(style); }
    void registerAgain() { registerDesignItem(); }

private:
    QString m_name;
    // Held by reference, so the list must outlive the item: the tests declare the log first.
    QStringList &m_log;
};

KSDesignStyleManager &manager()
{
    return KSDesignStyleManager::instance();
}

}  // namespace

TEST(KSDesignStyleManagerTest, ASwitchReachesEveryItemOnceInOrderOfRegistrationAndIsPosted)
{
    QStringList log;
    int posts = 0;
    int observer = 0;
    manager();  // made before observing: its first announcement is tested below
    KSNotificationCenter::defaultCenter().addObserver(
        &observer, QStringLiteral("KSDesignStyleDidChange"), [&](const KSNotification &n) {
            EXPECT_EQ(n.sender, &manager());
            ++posts;
        });
    RecordingItem a(QStringLiteral("a"), log), b(QStringLiteral("b"), log);
    // Runs the restyles that registration deferred, so that after the clear the log holds nothing
    // but the switches.
    QCoreApplication::processEvents();
    log.clear();

    manager().setDesignStyle(KSDesignStyleDark);
    EXPECT_EQ(log, (QStringList{"a:1", "b:1"}));
    manager().setDesignStyle(KSDesignStyleDark);  // the same style restyles again
    EXPECT_EQ(log, (QStringList{"a:1", "b:1", "a:1", "b:1"}));
    EXPECT_EQ(manager().designStyle(), KSDesignStyleDark);
    EXPECT_EQ(posts, 2);
    KSNotificationCenter::defaultCenter().removeObserver(&observer);
}

TEST(KSDesignStyleManagerTest, TheFirstStyleIsAnnouncedWhileNothingIsRegistered)
{
    int posts = 0;
    int observer = 0;
    KSNotificationCenter::defaultCenter().addObserver(&observer, QStringLiteral("KSDesignStyleDidChange"),
                                                      [&](const KSNotification &) {
                                                          EXPECT_EQ(manager().designStyle(), KSDesignStyleLight);
                                                          ++posts;
                                                      });
    // The first call to manager() in this test creates it, with the observer already waiting. The
    // observer calls manager() too, so the announcement must come when instance() can be entered
    // again.
    EXPECT_TRUE(manager().customItemsArray().isEmpty());
    EXPECT_EQ(posts, 1);
    KSNotificationCenter::defaultCenter().removeObserver(&observer);
}

TEST(KSDesignStyleManagerTest, RegisteringStylesAtOnceAndAgainAfterTheCreatorHasFinished)
{
    QStringList log;
    RecordingItem item(QStringLiteral("i"), log);
    EXPECT_EQ(log, QStringList{"i:0"});
    // Switching before the event loop runs tells the two kinds of restyle apart: the first "i:1"
    // is the switch, the second the deferred one, which would read "i:0" had it kept the style of
    // registration.
    manager().setDesignStyle(KSDesignStyleDark);
    QCoreApplication::processEvents();
    // The deferred restyle takes the style of the time it runs.
    EXPECT_EQ(log, (QStringList{"i:0", "i:1", "i:1"}));
}

TEST(KSDesignStyleManagerTest, RegisteringTwiceKeepsOneEntryAndDestructionRemovesIt)
{
    QStringList log;
    {
        RecordingItem item(QStringLiteral("i"), log);
        item.registerAgain();
        EXPECT_EQ(manager().customItemsArray().size(), 1);
        EXPECT_EQ(item.designDelegate(), &manager());
        QCoreApplication::processEvents();
        log.clear();
        manager().setDesignStyle(KSDesignStyleDark);
        // A second entry for the same item would show here as a second "i:1".
        EXPECT_EQ(log, QStringList{"i:1"});
    }
    EXPECT_TRUE(manager().customItemsArray().isEmpty());
}

TEST(KSDesignStyleManagerTest, AnItemWhoseDelegateWasClearedStillLeavesTheListWhenDestroyed)
{
    QStringList log;
    auto item = std::make_unique<RecordingItem>(QStringLiteral("i"), log);
    // Only compared after the item is gone, never dereferenced.
    const KSDesignStyleSupportedProtocol *address = item.get();
    item->setDesignDelegate(nullptr);
    item.reset();
    EXPECT_FALSE(manager().customItemsArray().contains(address));
}

TEST(KSDesignStyleManagerTest, ADestroyedItemIsNeverCalled)
{
    QStringList log;
    auto doomed = std::make_unique<RecordingItem>(QStringLiteral("doomed"), log);
    RecordingItem survivor(QStringLiteral("survivor"), log);
    doomed.reset();  // before its deferred restyle has run
    QCoreApplication::processEvents();
    manager().setDesignStyle(KSDesignStyleDark);
    EXPECT_FALSE(log.join(u' ').contains(QStringLiteral("doomed:1"))) << log.join(u' ').toStdString();
    // The one "doomed:0" comes from registration itself; a second would mean that the deferred
    // restyle ran on the destroyed item.
    EXPECT_EQ(log.count(QStringLiteral("doomed:0")), 1);
    EXPECT_EQ(log.count(QStringLiteral("survivor:1")), 1);
}

TEST(KSDesignStyleManagerTest, AnItemDestroyedDuringASwitchIsSkipped)
{
    QStringList log;
    std::unique_ptr<RecordingItem> second;
    struct Destroyer : KSDesignStyleSupportedProtocol
    {
        // Null until the second item exists, since registering in the constructor already calls
        // applyDesignStyle.
        std::unique_ptr<RecordingItem> *victim = nullptr;
        Destroyer() { registerDesignItem(); }
        void applyDesignStyle(KSDesignStyle style) override
        {
            if (style == KSDesignStyleDark && victim)
                victim->reset();
        }
    } destroyer;
    // Registered after the destroyer, so the switch reaches the destroyer first and the victim
    // goes while its own turn is still to come. Its two "second:0" are registration and the
    // deferred restyle; "second:1" must not follow.
    second = std::make_unique<RecordingItem>(QStringLiteral("second"), log);
    destroyer.victim = &second;
    QCoreApplication::processEvents();
    manager().setDesignStyle(KSDesignStyleDark);
    EXPECT_EQ(log, (QStringList{"second:0", "second:0"}));
}

TEST(KSDesignStyleManagerTest, ImageNameRule)
{
    EXPECT_EQ(designStyleImageName(QStringLiteral("pull"), 0), QStringLiteral("pull"));
    EXPECT_EQ(designStyleImageName(QStringLiteral("pull"), 2), QStringLiteral("pull"));
    EXPECT_EQ(designStyleImageName(QStringLiteral("pull"), 1), QStringLiteral("pull_dark"));
    // A null name stays null and does not become "_dark".
    EXPECT_TRUE(designStyleImageName(QString(), 1).isNull());
}
