// The settings of the account server and the per-user object store, named by their role. None is
// built in: the values come from the settings file (the standard user defaults, read through
// KSServiceSettings::value), and without the server address the account service sends nothing.
// The access token of the sign-in, sign-up and restore requests is the maker's shared one,
// KSServiceSettings::kAccountAccessTokenKey.
#pragma once

#include <QString>

#include <optional>

namespace KSAWSSettings {

// "https://" and the account host; the prefix of every request address. Plain "http://" is taken
// only for a server on this machine.
inline constexpr char kAccountServerAddressKey[] = "accountServerAddress";
// The access token of the password change, apart from the shared one.
inline constexpr char kPasswordChangeAccessTokenKey[] = "passwordChangeAccessToken";
// The product on the account server, the identity pool ("<region>:<UUID>"), the pool's developer
// provider name, and the object-store bucket of the users' folders.
inline constexpr char kProductIDKey[] = "accountProductID";
inline constexpr char kIdentityPoolIdKey[] = "accountIdentityPoolId";
inline constexpr char kProviderNameKey[] = "accountProviderName";
inline constexpr char kBucketKey[] = "accountBucket";

// The object store's address: empty for the AWS hosts (virtual-hosted bucket addresses); set, the
// bucket is addressed by path at it, so that any S3-compatible store serves.
inline constexpr char kObjectStoreEndpointKey[] = "objectStoreEndpoint";
// The identity service's address; empty for the AWS host of the pool's region.
inline constexpr char kIdentityEndpointKey[] = "identityEndpoint";
// The object store's region; empty for the region named by the identity pool.
inline constexpr char kObjectStoreRegionKey[] = "objectStoreRegion";

// The address under the key, without a trailing "/"; nothing when none is set or it may not be
// used: servers are spoken to over HTTPS, plain HTTP only to a server on this machine.
std::optional<QString> serviceAddress(const char *key);

}  // namespace KSAWSSettings
