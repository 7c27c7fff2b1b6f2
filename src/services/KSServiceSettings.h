// The settings that reach the maker's web services: addresses, the access token and the analytics
// identifiers. None is built in; their values come from the settings file (the standard user
// defaults), and a service whose settings are missing sends nothing.
#pragma once

#include <QString>

namespace KSServiceSettings {

// "https://" and the maker's web host of the tracking and logout endpoints.
inline constexpr char kUserTrackerAddressKey[] = "userTrackerAddress";
// The static access token "st" of the maker's account endpoints: the tracker and the account
// server send the same one.
inline constexpr char kAccountAccessTokenKey[] = "accountAccessToken";
// The application identifier of usage analytics, and the identity pool its client draws
// credentials from.
inline constexpr char kAnalyticsApplicationIdentifierKey[] = "analyticsApplicationIdentifier";
inline constexpr char kAnalyticsIdentityPoolIdentifierKey[] = "analyticsIdentityPoolIdentifier";

// The value under the key in the standard user defaults; empty when not set.
QString value(const char *key);

}  // namespace KSServiceSettings
