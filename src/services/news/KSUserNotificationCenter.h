// Desktop notifications: a title, a plain text and an identifier that comes back when the user
// activates the notification. The program's centre speaks to the desktop's notification service
// (KSDesktopNotificationCenter); tests put their own in its place. Main thread only.
#pragma once

#include <QString>

#include <functional>

struct KSUserNotification
{
    QString identifier;
    QString title;
    QString informativeText;
};

class KSUserNotificationCenter
{
public:
    virtual ~KSUserNotificationCenter() = default;

    // The desktop's, made on first use; lives as long as the process.
    static KSUserNotificationCenter &defaultUserNotificationCenter();

    virtual void deliverNotification(const KSUserNotification &notification) = 0;

    // Who hears a delivered notification activated: the application shell.
    using ActivationHandler = std::function<void(const KSUserNotification &notification)>;
    void setActivationHandler(ActivationHandler handler) { m_activationHandler = std::move(handler); }

protected:
    void notificationWasActivated(const KSUserNotification &notification)
    {
        if (m_activationHandler)
            m_activationHandler(notification);
    }

private:
    ActivationHandler m_activationHandler;
};
