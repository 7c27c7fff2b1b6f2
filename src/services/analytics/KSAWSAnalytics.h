// Holds the one mobile-analytics client object of the program and hands out its event client.
// Used from the main thread.
#pragma once

#include "KSMobileAnalytics.h"

#include <QString>

#include <memory>

class KSAWSAnalytics
{
public:
    static KSAWSAnalytics &instance();

    // Asks the client factory for the client object of the application identifier with
    // credentials from the identity pool, and keeps it in place of any earlier one.
    static void initWithAppIdIdentityPoolId(const QString &applicationIdentifier, const QString &identityPoolIdentifier);
    // nullptr until configured.
    static KSMobileAnalytics *analytics();
    static KSMobileAnalyticsEventClient *eventClient();

    void setAnalytics(std::unique_ptr<KSMobileAnalytics> analytics);

    // What makes client objects: the null client unless another is installed (tests record).
    static void setClientFactory(KSMobileAnalytics::Factory factory);

private:
    KSAWSAnalytics();

    std::unique_ptr<KSMobileAnalytics> m_analytics;  // owned
    KSMobileAnalytics::Factory m_clientFactory;
};
