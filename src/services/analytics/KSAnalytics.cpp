/*
 * Builds one event per call and passes it to the event client that KSAWSAnalytics holds. The
 * screen, once and per-session calls go through the virtual sendEvent, so a double that overrides
 * it receives their events too. setTrackingID creates the client and therefore belongs before the
 * first event. SharedInstance supplies the shared object or the double.
 */
#include "KSAnalytics.h"

#include "KSAWSAnalytics.h"

#include "foundation/core/ObjectPlus.h"
#include "foundation/core/SharedInstance.h"
#include "services/KSServiceSettings.h"

KSAnalytics::KSAnalytics()
{
    initialize();
}

KSAnalytics &KSAnalytics::instance()
{
    return SharedInstance<KSAnalytics>::get();
}

void KSAnalytics::setInstance(KSAnalytics *facade)
{
    SharedInstance<KSAnalytics>::setDouble(facade);
}

void KSAnalytics::initialize()
{
    if (m_initialized)
        return;
    m_initialized = true;
    m_debugMode = false;
}

void KSAnalytics::setTrackingID(const QString &applicationIdentifier)
{
    KSAWSAnalytics::initWithAppIdIdentityPoolId(
        applicationIdentifier, KSServiceSettings::value(KSServiceSettings::kAnalyticsIdentityPoolIdentifierKey));
}

void KSAnalytics::sendEvent(const QString &category, const QString &action,
                            const QString &label, std::optional<double> value)
{
    if (category.isEmpty() || m_debugMode)
        return;
    KSMobileAnalyticsEventClient *client = KSAWSAnalytics::eventClient();
    if (!client)
        return;
    // sendEvent("Export", "Done", "Files", 3) gives type Export, attribute Done = Files and metric
    // Files = 3. With an empty label the attribute is Action = Done and the 3 is not sent.
    KSMobileAnalyticsEvent event = client->createEventWithEventType(category);
    if (!action.isEmpty()) {
        if (!label.isEmpty())
            event.addAttributeForKey(label, action);
        else
            event.addAttributeForKey(action, QStringLiteral("Action"));
    }
    if (value && !label.isEmpty())
        event.addMetricForKey(*value, label);
    client->recordEvent(event);
    client->submitEvents();
}

void KSAnalytics::sendScreenEventWithValue(const QString &value)
{
    // The value takes the label's place: "Main" gives type Window with the attribute Shown = Main.
    if (!m_debugMode)
        sendEvent(QStringLiteral("Window"), QStringLiteral("Shown"), value);
}

void KSAnalytics::sendEventOnce(const QString &key, const QString &category,
                                const QString &action, const QString &label,
                                std::optional<double> value)
{
    // Returning here keeps the key from reaching performOnce while debug mode is on.
    if (m_debugMode)
        return;
    ObjectPlus::performOnce([=, this] { sendEvent(category, action, label, value); }, key);
}

void KSAnalytics::sendEventOncePerSession(const QString &key, const QString &category,
                                          const QString &action, const QString &label,
                                          std::optional<double> value)
{
    if (m_debugMode)
        return;
    ObjectPlus::performOncePerSession(
        [=, this] { sendEvent(category, action, label, value); }, key);
}
