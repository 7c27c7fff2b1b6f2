// The desktop notifications against a notification service of the test's own, on a private
// message bus that the test starts.
#include "services/news/KSDesktopNotificationCenter.h"

#include "foundation/system/KSLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A notification service that records what it is asked to show.
class FakeNotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList capabilities{"body", "actions"};
    struct Shown
    {
        QString summary, body;
        QStringList actions;
    };
    QList<Shown> shown;

public slots:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &, int)
    {
        shown << Shown{summary, body, actions};
        return uint(shown.size() + 40);
    }
};

class KSDesktopNotificationCenterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KSLog::setSink([this](const QString &line) { log << line; });
        ASSERT_TRUE(folder.isValid());
        // A session bus of the test's own, its socket in the test's folder.
        bus.start("dbus-daemon", {"--session", "--address=unix:dir=" + folder.path(), "--nofork", "--print-address"});
        ASSERT_TRUE(bus.waitForStarted()) << "dbus-daemon is missing: scripts/install-deps --tests installs it";
        ASSERT_TRUE(bus.waitForReadyRead(5000));
        address = QString::fromUtf8(bus.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
    }
    void TearDown() override
    {
        bus.kill();
        bus.waitForFinished();
        KSLog::setSink(nullptr);
    }

    // Connections stay open until the process ends: Qt closes them then.
    QDBusConnection connect(const QString &role)
    {
        static int count = 0;
        return QDBusConnection::connectToBus(address, QStringLiteral("%1-%2").arg(role).arg(++count));
    }
    QDBusConnection client() { return connect("client"); }

    // The fake service on its own connection to the bus.
    QDBusConnection serve(FakeNotificationService *service)
    {
        QDBusConnection connection = connect("service");
        EXPECT_TRUE(connection.registerObject("/org/freedesktop/Notifications", service,
                                              QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(connection.registerService("org.freedesktop.Notifications"));
        return connection;
    }

    QStringList unavailable() const { return log.filter("Desktop notifications are not available"); }

    QTemporaryDir folder;
    QProcess bus;
    QString address;
    QStringList log;
};

TEST_F(KSDesktopNotificationCenterTest, WithoutABusNothingIsShownAndTheLogSaysSoOnce)
{
    // What the session bus is where none runs: a connection that could not be made.
    const QDBusConnection none =
        QDBusConnection::connectToBus("unix:path=" + folder.filePath("no-bus"), QStringLiteral("no bus"));
    ASSERT_FALSE(none.isConnected());
    KSDesktopNotificationCenter center(none);
    center.deliverNotification({"NEWS::a", "t", "m"});
    center.deliverNotification({"NEWS::b", "t", "m"});
    EXPECT_EQ(unavailable().size(), 1);
}

TEST_F(KSDesktopNotificationCenterTest, WithoutAServiceNothingIsShownAndTheLogSaysSoOnce)
{
    KSDesktopNotificationCenter center(client());
    center.deliverNotification({"NEWS::a", "t", "m"});
    ASSERT_TRUE(QTest::qWaitFor([this] { return !unavailable().isEmpty(); }, 5000));
    center.deliverNotification({"NEWS::b", "t", "m"});
    QTest::qWait(200);
    EXPECT_EQ(unavailable().size(), 1);
}

TEST_F(KSDesktopNotificationCenterTest, TheServiceShowsPlainTextAndReportsTheActivation)
{
    FakeNotificationService service;
    service.capabilities << "body-markup";
    QDBusConnection serviceConnection = serve(&service);
    KSDesktopNotificationCenter center(client());
    QStringList activated;
    center.setActivationHandler([&activated](const KSUserNotification &notification) {
        activated << notification.identifier;
    });

    center.deliverNotification({"NEWS::a", "Tom & Jerry", "x < y & <b>z</b>"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.shown.size() == 1; }, 5000));
    EXPECT_EQ(service.shown[0].summary, "Tom & Jerry");
    EXPECT_EQ(service.shown[0].body, "x &lt; y &amp; &lt;b&gt;z&lt;/b&gt;");
    EXPECT_EQ(service.shown[0].actions.value(0), "default");

    QTest::qWait(100);  // the service's ID has come back
    for (const auto &[id, action] : {std::pair{41u, "other"}, std::pair{99u, "default"}, std::pair{41u, "default"}}) {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", "ActionInvoked");
        signal << id << QString::fromLatin1(action);
        serviceConnection.send(signal);
    }
    // The signals come in the order sent: the two before the one that activates are in by now.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !activated.isEmpty(); }, 5000));
    EXPECT_EQ(activated, QStringList{"NEWS::a"});
    EXPECT_TRUE(unavailable().isEmpty());
}

TEST_F(KSDesktopNotificationCenterTest, AServiceWithoutMarkupGetsTheTextAsItIs)
{
    FakeNotificationService service;
    serve(&service);
    KSDesktopNotificationCenter center(client());
    center.deliverNotification({"NEWS::a", "t", "x < y & z"});
    center.deliverNotification({"NEWS::b", "t", "second"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.shown.size() == 2; }, 5000));
    EXPECT_EQ(service.shown[0].body, "x < y & z");
    EXPECT_EQ(service.shown[1].body, "second");
}

}  // namespace

#include "KSDesktopNotificationCenterTest.moc"
