// The role-named settings of the program: the addresses of the maker's web services, the access
// token, the analytics identifiers, the store and cloud identifiers and the program's editions.
// A value comes from the settings file (the standard user defaults) when the file holds the key,
// else from the program's built-in values (resources/defaults.ini), where nothing secret and no
// address of the maker is built in: a service whose settings are missing sends nothing.
#pragma once

#include <QString>

class QUrl;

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

// The maker's addresses and links. An empty one opens nothing.
inline constexpr char kSupportEmailKey[] = "supportEmailAddress";
inline constexpr char kNewsletterEmailKey[] = "newsletterEmailAddress";
// A web link, opened as it stands.
inline constexpr char kWebsiteAddressKey[] = "websiteAddress";
// The maker's page on each outside service: the Facebook page's number, the Twitter account's
// name and the YouTube channel's path (a user path), each put right after the service's address.
inline constexpr char kFacebookPageIdentifierKey[] = "facebookPageIdentifier";
inline constexpr char kTwitterAccountNameKey[] = "twitterAccountName";
inline constexpr char kYoutubeChannelPathKey[] = "youtubeChannelPath";
// Each outside service's site address, with a trailing "/", and the link prefix in the service's
// own URL scheme (kept for completeness: no installed service application is ever detected).
inline constexpr char kFacebookWebAddressKey[] = "facebookWebAddress";
inline constexpr char kTwitterWebAddressKey[] = "twitterWebAddress";
inline constexpr char kYoutubeWebAddressKey[] = "youtubeWebAddress";
inline constexpr char kFacebookAppLinkPrefixKey[] = "facebookAppLinkPrefix";
inline constexpr char kTwitterAppLinkPrefixKey[] = "twitterAppLinkPrefix";
inline constexpr char kYoutubeAppLinkPrefixKey[] = "youtubeAppLinkPrefix";
// The web page of the program's help, opened by Help > "<product> Help"; the item is hidden while
// it is not set.
inline constexpr char kHelpAddressKey[] = "helpAddress";
// The web pages of the maker's terms of use and privacy policy.
inline constexpr char kTermsOfUseAddressKey[] = "termsOfUseAddress";
inline constexpr char kPrivacyPolicyAddressKey[] = "privacyPolicyAddress";

// The maker's news feed: "https://" and the maker's web host, and the feed's own access token
// "st". The shared news suite's name (the program's shared suite when it is not set), and the
// seconds a feed request may take (60 when not set).
inline constexpr char kNewsFeedAddressKey[] = "newsFeedAddress";
inline constexpr char kNewsAccessTokenKey[] = "newsAccessToken";
inline constexpr char kNewsSuiteNameKey[] = "newsSuiteName";
inline constexpr char kNewsFeedTimeoutKey[] = "newsFeedTimeoutSeconds";

// The store page address that every store link starts with ("https://" and the store's web host
// with the path of app pages, "/app/"; appStorePageURLForID of the foundation reads it), and the
// program's own identifier in that store. The rating prompt opens nothing when either is empty.
inline constexpr char kStorePageAddressKey[] = "storePageAddress";
inline constexpr char kStoreIdentifierKey[] = "storeIdentifier";
// "https://" and the maker's web host that offers the promoted-apps package ("/ads/mac/version",
// "/ads/mac/package"). Empty: the server is never asked.
inline constexpr char kPromotedAppsAddressKey[] = "promotedAppsAddress";

// "https://" and the maker's host that answers "push/<application identifier>" with the address
// that a pushed notification opens. Empty: nothing is fetched.
inline constexpr char kPushBaseAddressKey[] = "pushBaseAddress";
// The cloud folder service's container identifier.
inline constexpr char kCloudFolderContainerIdentifierKey[] = "iCloudContainerIdentifier";
// The editions of the program for the transfer between them: this one's application identifier
// and URL scheme, the other's, the URL-scheme word of the previous major version (which answers
// with document texts) and the product name that titles the offer.
inline constexpr char kEditionBundleIdentifierKey[] = "editionBundleIdentifier";
inline constexpr char kEditionURLSchemeKey[] = "editionURLScheme";
inline constexpr char kOtherEditionBundleIdentifierKey[] = "otherEditionBundleIdentifier";
inline constexpr char kOtherEditionURLSchemeKey[] = "otherEditionURLScheme";
inline constexpr char kPreviousVersionSchemeWordKey[] = "previousVersionSchemeWord";
inline constexpr char kProductNameKey[] = "productName";

// The value under the key in the standard user defaults when they hold the key, else the built-in
// one; empty when neither is set.
QString value(const char *key);

// Whether a web service may be reached at the address: HTTPS with a host, or plain HTTP to a peer
// on this machine (the tests' servers).
bool isAcceptedServiceAddress(const QUrl &address);

}  // namespace KSServiceSettings
