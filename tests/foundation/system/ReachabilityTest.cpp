/*
 * Checks the Reachability rules in two steps, from the system's reachability value to flag bits
 * and from flag bits to a status, then the creation of targets and the quiet check. The first two
 * tests use fixed inputs, so their results do not depend on the machine's network.
 */
#include "foundation/system/Reachability.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// One set of flags with the status expected for the internet and for the local network.
struct FlagCase
{
    quint32 flags;
    Reachability::NetworkStatus internet;
    Reachability::NetworkStatus local;
};

using R = Reachability;

}  // namespace

TEST(ReachabilityTest, TheStatusRulesReadTheFlagBits)
{
    // The internet status needs Reachable, and when a connection is required, also OnDemand or
    // OnTraffic without InterventionRequired. The local status needs Reachable and IsDirect
    // together; either one alone is not enough.
    const FlagCase cases[] = {
        {0, R::NotReachable, R::NotReachable},
        {R::FlagReachable, R::ReachableViaNetwork, R::NotReachable},
        {R::FlagReachable | R::FlagIsDirect, R::ReachableViaNetwork, R::ReachableViaNetwork},
        {R::FlagIsDirect, R::NotReachable, R::NotReachable},
        {R::FlagReachable | R::FlagConnectionRequired, R::NotReachable, R::NotReachable},
        {R::FlagReachable | R::FlagConnectionRequired | R::FlagConnectionOnDemand, R::ReachableViaNetwork,
         R::NotReachable},
        {R::FlagReachable | R::FlagConnectionRequired | R::FlagConnectionOnTraffic, R::ReachableViaNetwork,
         R::NotReachable},
        {R::FlagReachable | R::FlagConnectionRequired | R::FlagConnectionOnDemand | R::FlagInterventionRequired,
         R::NotReachable, R::NotReachable},
    };
    for (const FlagCase &c : cases) {
        EXPECT_EQ(R::networkStatusForFlags(c.flags), c.internet) << c.flags;
        EXPECT_EQ(R::localWiFiStatusForFlags(c.flags), c.local) << c.flags;
    }
}

TEST(ReachabilityTest, AnUnknownNetworkGivesNoFlagsAndALocalOneReachesOnlyTheLocalNetwork)
{
    using Q = QNetworkInformation::Reachability;
    // Unknown gives an empty optional, which differs from Disconnected: that is a known state
    // whose flags are 0.
    EXPECT_FALSE(R::flagsForReachability(Q::Unknown, false));
    EXPECT_EQ(R::flagsForReachability(Q::Disconnected, true), 0u);
    // Site gives no internet status here; with true as the second argument its flags satisfy the
    // local rule.
    EXPECT_EQ(R::networkStatusForFlags(*R::flagsForReachability(Q::Site, false)), R::NotReachable);
    EXPECT_EQ(R::localWiFiStatusForFlags(*R::flagsForReachability(Q::Site, true)), R::ReachableViaNetwork);
    EXPECT_EQ(R::networkStatusForFlags(*R::flagsForReachability(Q::Online, false)), R::ReachableViaNetwork);
}

TEST(ReachabilityTest, TargetsNeedAHostOrAnAddressAndCheckingQuietlyShowsNothing)
{
    EXPECT_EQ(R::reachabilityWithHostName(QString()), nullptr);
    EXPECT_EQ(R::reachabilityWithAddress(QHostAddress()), nullptr);
    ASSERT_NE(R::reachabilityForInternetConnection(), nullptr);
    ASSERT_NE(R::reachabilityForLocalWiFi(), nullptr);
    // The machine's real state is not known here, so the two answers are only compared with each
    // other.
    EXPECT_EQ(R::checkReachability(false), R::internetAvailable());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}
