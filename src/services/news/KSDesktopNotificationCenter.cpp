/*
 * Sends notifications over D-Bus without blocking and turns a click on one back into an
 * activation. The first delivery has to learn whether the service reads markup, so notifications
 * wait in a queue until GetCapabilities is answered and are then sent in order. Each accepted one
 * is remembered under the ID the service gave it, which is how a later ActionInvoked finds its
 * notification; NotificationClosed drops the entry.
 */
#include "services/news/KSDesktopNotificationCenter.h"

#include "foundation/system/BundleAppParameters.h"
#include "foundation/system/KSLog.h"
#include "platform/KSDBusThread.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

}  // namespace

KSUserNotificationCenter &KSUserNotificationCenter::defaultUserNotificationCenter()
{
    // Allocated once and not deleted, so no destructor runs for it among the static objects at
    // exit.
    static KSDesktopNotificationCenter *center = new KSDesktopNotificationCenter;
    return *center;
}

KSDesktopNotificationCenter::KSDesktopNotificationCenter(const QDBusConnection &connection)
    : m_connection(connection)
{
    // Without a bus there are no signals to subscribe to; deliverNotification tests the connection
    // again and logs the reason.
    if (!m_connection.isConnected())
        return;
    KSDBusThread::track(m_connection);
    m_connection.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                         SLOT(actionInvoked(uint, QString)));
    m_connection.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                         SLOT(notificationClosed(uint, uint)));
}

QString KSDesktopNotificationCenter::escapedForMarkup(const QString &text)
{
    QString escaped = text;
    // The ampersand goes first: done last, it would turn the "&lt;" made from "<" into "&amp;lt;".
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return escaped;
}

void KSDesktopNotificationCenter::deliverNotification(const KSUserNotification &notification)
{
    if (!m_connection.isConnected()) {
        logUnavailable(QStringLiteral("no desktop bus"));
        return;
    }
    // Tests whether the answer is known, not what it is: a known false also sends at once.
    if (m_serviceReadsMarkup) {
        send(notification);
        return;
    }
    m_waiting << notification;
    askCapabilities();
}

void KSDesktopNotificationCenter::askCapabilities()
{
    // One question at a time; notifications that arrive meanwhile join the queue, and the pending
    // answer serves them too.
    if (m_askingCapabilities)
        return;
    m_askingCapabilities = true;
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        m_askingCapabilities = false;
        const QDBusPendingReply<QStringList> reply = *finished;
        // The queue is emptied before the error test, so a failed question drops what was waiting.
        // The capability stays unknown then, and the next delivery asks again.
        const QList<KSUserNotification> waiting = std::exchange(m_waiting, {});
        if (reply.isError()) {
            logUnavailable(reply.error().name());
            return;
        }
        m_serviceReadsMarkup = reply.value().contains(QStringLiteral("body-markup"));
        for (const KSUserNotification &notification : waiting)
            send(notification);
    });
}

void KSDesktopNotificationCenter::send(const KSUserNotification &notification)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The capability must be known here, as the optional is read unchecked; both callers see to
    // that. The title is sent unescaped, since the markup capability concerns the body.
    const QString body = *m_serviceReadsMarkup ? escapedForMarkup(notification.informativeText)
                                               : notification.informativeText;
    // The 0 asks for a new notification instead of replacing one, and -1 leaves the display time
    // to the service.
    call << BundleAppParameters::appName() << uint(0) << QString() << notification.title << body
         << QStringList{kDefaultAction, tr("Open")} << QVariantMap() << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, notification](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError()) {
            logUnavailable(reply.error().name());
            return;
        }
        // The ID is known only from the reply, so the notification is captured by value to last
        // until then.
        m_shown.insert(reply.value(), notification);
    });
}

void KSDesktopNotificationCenter::actionInvoked(uint id, const QString &actionKey)
{
    // The signal may name an ID that is not ours, so unknown ones are ignored.
    const auto shown = m_shown.constFind(id);
    if (shown == m_shown.constEnd() || actionKey != kDefaultAction)
        return;
    // A copy, because the handler may cause changes to m_shown that would leave the iterator
    // dangling.
    const KSUserNotification notification = *shown;
    notificationWasActivated(notification);
}

void KSDesktopNotificationCenter::notificationClosed(uint id, uint)
{
    m_shown.remove(id);
}

void KSDesktopNotificationCenter::logUnavailable(const QString &reason)
{
    if (m_unavailableLogged)
        return;
    m_unavailableLogged = true;
    KSLog::log(QStringLiteral("WARNING::Desktop notifications are not available (%1); nothing is shown").arg(reason));
}
