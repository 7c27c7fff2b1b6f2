/*
 * Keeps one process-wide holder of a client factory and the client it made; until a client is
 * supplied, both getters return nullptr.
 */
#include "KSAWSAnalytics.h"

KSAWSAnalytics::KSAWSAnalytics() : m_clientFactory(&KSMobileAnalytics::nullClient) {}

KSAWSAnalytics &KSAWSAnalytics::instance()
{
    static KSAWSAnalytics holder;
    return holder;
}

void KSAWSAnalytics::initWithAppIdIdentityPoolId(const QString &applicationIdentifier,
                                                 const QString &identityPoolIdentifier)
{
    KSAWSAnalytics &holder = instance();
    holder.setAnalytics(holder.m_clientFactory(applicationIdentifier, identityPoolIdentifier));
}

KSMobileAnalytics *KSAWSAnalytics::analytics()
{
    return instance().m_analytics.get();
}

KSMobileAnalyticsEventClient *KSAWSAnalytics::eventClient()
{
    KSMobileAnalytics *client = analytics();
    return client ? client->eventClient() : nullptr;
}

void KSAWSAnalytics::setAnalytics(std::unique_ptr<KSMobileAnalytics> analytics)
{
    // Destroys the earlier client, so event client pointers taken from it must not be used
    // afterwards.
    m_analytics = std::move(analytics);
}

void KSAWSAnalytics::setClientFactory(KSMobileAnalytics::Factory factory)
{
    // Takes effect at the next initWithAppIdIdentityPoolId; an existing client stays. Calling an
    // empty function would throw, hence the null client in its place.
    instance().m_clientFactory = factory ? std::move(factory) : KSMobileAnalytics::Factory(&KSMobileAnalytics::nullClient);
}
