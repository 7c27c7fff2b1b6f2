// What the news tests share: recorded analytics events and notifications, settings, and feed
// items written as the server sends them.
#pragma once

#include "services/KSServiceSettings.h"
#include "services/analytics/KSAWSAnalytics.h"
#include "services/analytics/KSAnalytics.h"
#include "services/news/KSUserNotificationCenter.h"

#include "platform/KSUserDefaults.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace NewsTest {

inline void setSetting(const char *key, const QString &value)
{
    KSUserDefaults::standardUserDefaults().setObject(value, QString::fromLatin1(key));
}

// A local time on a fixed day.
inline QDateTime at(int hour, int minute = 0, int day = 10)
{
    return QDateTime(QDate(2024, 5, day), QTime(hour, minute), Qt::LocalTime);
}

// "2024-05-<day> HH:mm:00".
inline QString text(int hour, int minute = 0, int day = 10)
{
    return QStringLiteral("2024-05-%1 %2:%3:00")
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'));
}

// A feed item with an ID and a date (none for a negative hour), and further fields.
inline QVariantMap item(const QString &id, int hour, const QVariantMap &fields = {})
{
    QVariantMap map{{"newsId", id}, {"title", "Title " + id}, {"message", "Message " + id}};
    if (hour >= 0)
        map.insert("date", text(hour));
    map.insert(fields);
    return map;
}

inline QByteArray json(const QVariantMap &reply)
{
    return QJsonDocument::fromVariant(reply).toJson(QJsonDocument::Compact);
}

// Every analytics event as "Category | action=label" (or "Category | Action=action" without a
// label), while it exists.
class AnalyticsRecorder
{
public:
    AnalyticsRecorder()
    {
        KSAWSAnalytics::setClientFactory([this](const QString &, const QString &) {
            return std::make_unique<Client>(&m_events);
        });
        KSAnalytics::instance().setTrackingID("0123456789abcdef0123456789abcdef");
    }
    ~AnalyticsRecorder()
    {
        KSAWSAnalytics::instance().setAnalytics(nullptr);
        KSAWSAnalytics::setClientFactory(nullptr);
    }

    QStringList events() const { return m_events; }
    QStringList take() { return std::exchange(m_events, {}); }

private:
    class Client : public KSMobileAnalytics, public KSMobileAnalyticsEventClient
    {
    public:
        explicit Client(QStringList *events) : m_events(events) {}
        KSMobileAnalyticsEventClient *eventClient() override { return this; }
        void recordEvent(const KSMobileAnalyticsEvent &event) override
        {
            QStringList parts{event.eventType};
            for (auto [key, value] : event.attributes.asKeyValueRange())
                parts << key + "=" + value;
            *m_events << parts.join(" | ");
        }
        void submitEvents() override {}

    private:
        QStringList *m_events;
    };

    QStringList m_events;
};

class RecordingNotifications : public KSUserNotificationCenter
{
public:
    void deliverNotification(const KSUserNotification &notification) override { delivered << notification; }
    void activate(const KSUserNotification &notification) { notificationWasActivated(notification); }

    QList<KSUserNotification> delivered;
};

}  // namespace NewsTest
