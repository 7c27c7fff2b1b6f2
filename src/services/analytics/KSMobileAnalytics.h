// The mobile-analytics client as usage reporting sees it: one client object per application
// identifier and identity pool, whose event client makes typed events with string attributes and
// numeric metrics, records them and submits what it has recorded. None of these reports a result.
//
// No mobile-analytics client exists on this system: the program's client is the null one, which
// keeps and sends nothing. Tests install a recording client through KSAWSAnalytics.
#pragma once

#include <QMap>
#include <QString>

#include <functional>
#include <memory>

struct KSMobileAnalyticsEvent
{
    QString eventType;
    QMap<QString, QString> attributes;
    QMap<QString, double> metrics;

    void addAttributeForKey(const QString &value, const QString &key) { attributes.insert(key, value); }
    void addMetricForKey(double value, const QString &key) { metrics.insert(key, value); }
};

class KSMobileAnalyticsEventClient
{
public:
    virtual ~KSMobileAnalyticsEventClient() = default;

    KSMobileAnalyticsEvent createEventWithEventType(const QString &eventType) const { return {eventType, {}, {}}; }
    virtual void recordEvent(const KSMobileAnalyticsEvent &event) = 0;
    // Sends everything recorded so far.
    virtual void submitEvents() = 0;
};

class KSMobileAnalytics
{
public:
    virtual ~KSMobileAnalytics() = default;

    // Owned by this client object.
    virtual KSMobileAnalyticsEventClient *eventClient() = 0;

    // Makes the client object of an application identifier with credentials from an identity pool.
    using Factory = std::function<std::unique_ptr<KSMobileAnalytics>(const QString &applicationIdentifier,
                                                                      const QString &identityPoolIdentifier)>;

    // The program's client: it says once in the log that delivery is not available here, then
    // drops every event.
    static std::unique_ptr<KSMobileAnalytics> nullClient(const QString &applicationIdentifier,
                                                         const QString &identityPoolIdentifier);
};
