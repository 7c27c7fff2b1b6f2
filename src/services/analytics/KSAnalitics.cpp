/*
 * Turns category, action, label and value into one mobile-analytics event and hands it to the
 * event client held by KSAWSAnalytics. The screen, once and once-per-session variants end in
 * sendEventWithCategoryActionLabelValue, where an empty category, debug mode or the lack of a
 * client drops the event. setTrrackingID has to come first, since it creates that client.
 */
#include "KSAnalitics.h"

#include "KSAWSAnalytics.h"

#include "foundation/core/ObjectPlus.h"
#include "services/KSServiceSettings.h"

KSAnalitics::KSAnalitics()
{
    initialize();
}

namespace {

// Not owned: whoever sets it must keep it alive until another call to setInstance replaces it.
KSAnalitics *s_double = nullptr;

}  // namespace

KSAnalitics &KSAnalitics::instance()
{
    if (s_double)
        return *s_double;
    static KSAnalitics facade;
    return facade;
}

void KSAnalitics::setInstance(KSAnalitics *facade)
{
    s_double = facade;
}

void KSAnalitics::initialize()
{
    // A repeated call changes nothing, so a debug mode set in the meantime survives.
    if (m_initialized)
        return;
    m_initialized = true;
    m_debugMode = false;
}

void KSAnalitics::setTrrackingID(const QString &applicationIdentifier)
{
    KSAWSAnalytics::initWithAppIdIdentityPoolId(
        applicationIdentifier, KSServiceSettings::value(KSServiceSettings::kAnalyticsIdentityPoolIdentifierKey));
}

void KSAnalitics::sendEventWithCategoryActionLabelValue(const QString &category, const QString &action,
                                                        const QString &label, std::optional<double> value)
{
    if (category.isEmpty() || m_debugMode)
        return;
    KSMobileAnalyticsEventClient *client = KSAWSAnalytics::eventClient();
    if (!client)
        return;
    KSMobileAnalyticsEvent event = client->createEventWithEventType(category);
    // With action "Open" and label "File" the attribute is Open = File; without a label it is
    // Action = Open. The helper takes the value first and the key second.
    if (!action.isEmpty()) {
        if (!label.isEmpty())
            event.addAttributeForKey(label, action);
        else
            event.addAttributeForKey(action, QStringLiteral("Action"));
    }
    if (value && !label.isEmpty())
        event.addMetricForKey(*value, label);
    // submitEvents sends what has been recorded, so recording comes first.
    client->recordEvent(event);
    client->submitEvents();
}

void KSAnalitics::sendScreenEventWithValue(const QString &value)
{
    if (!m_debugMode)
        sendEventWithCategoryActionLabelValue(QStringLiteral("Window"), QStringLiteral("Shown"), value);
}

void KSAnalitics::sendOnceEventWithCategoryActionLabelValue(const QString &key, const QString &category,
                                                            const QString &action, const QString &label,
                                                            std::optional<double> value)
{
    if (m_debugMode)
        return;
    // The lambda holds its own copies of the texts, but only a pointer to this object.
    ObjectPlus::performOnce([=, this] { sendEventWithCategoryActionLabelValue(category, action, label, value); }, key);
}

void KSAnalitics::sendOncePerSessionEventWithCategoryActionLabelValue(const QString &key, const QString &category,
                                                                      const QString &action, const QString &label,
                                                                      std::optional<double> value)
{
    if (m_debugMode)
        return;
    ObjectPlus::performOncePerSession(
        [=, this] { sendEventWithCategoryActionLabelValue(category, action, label, value); }, key);
}
