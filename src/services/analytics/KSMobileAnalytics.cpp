/*
 * Supplies a client that accepts events and drops them.
 */
#include "KSMobileAnalytics.h"

#include "foundation/system/KSLog.h"

namespace {

// One object plays both roles, so the event client lives exactly as long as its client.
class NullMobileAnalytics final : public KSMobileAnalytics, private KSMobileAnalyticsEventClient
{
public:
    KSMobileAnalyticsEventClient *eventClient() override { return this; }

private:
    void recordEvent(const KSMobileAnalyticsEvent &) override {}
    void submitEvents() override {}
};

}  // namespace

std::unique_ptr<KSMobileAnalytics> KSMobileAnalytics::nullClient(const QString &, const QString &)
{
    // Shared by all calls, so configuring again makes a new client but no second log line.
    static bool told = false;
    if (!told) {
        told = true;
        KSLog::log(QStringLiteral("AWS::Usage analytics: delivery is not available on this system; events are dropped"));
    }
    return std::make_unique<NullMobileAnalytics>();
}
