// Notifications through the desktop's notification service (org.freedesktop.Notifications on the
// session bus). Each notification carries a default action; the service's ActionInvoked for it
// comes back as the activation of the notification's identifier. The text goes as plain text,
// with "&", "<" and ">" escaped for a service that reads markup in the body. Without a bus or a
// service nothing is shown, and the log says so once.
#pragma once

#include "services/news/KSUserNotificationCenter.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>

#include <optional>

class QDBusPendingCallWatcher;

class KSDesktopNotificationCenter : public QObject, public KSUserNotificationCenter
{
    Q_OBJECT
public:
    explicit KSDesktopNotificationCenter(const QDBusConnection &connection = QDBusConnection::sessionBus());

    void deliverNotification(const KSUserNotification &notification) override;

    // The body as a service that reads markup needs it.
    static QString escapedForMarkup(const QString &text);

private slots:
    void actionInvoked(uint id, const QString &actionKey);
    void notificationClosed(uint id, uint reason);

private:
    void askCapabilities();
    void send(const KSUserNotification &notification);
    void logUnavailable(const QString &reason);

    QDBusConnection m_connection;
    std::optional<bool> m_serviceReadsMarkup;  // unknown until the service has said
    bool m_askingCapabilities = false;
    bool m_unavailableLogged = false;
    QList<KSUserNotification> m_waiting;        // until the service's capabilities are known
    QHash<uint, KSUserNotification> m_shown;    // by the service's ID, until closed
};
