// What the object store's identity provider asks of the account: the user's identity ID and
// sign-in token, renewed first when the token has run out.
#pragma once

#include <QString>

#include <functional>

class DAIdentityProviderDelegate
{
public:
    // Empty texts when there is no identity (signed out, or the renewal failed).
    using IdentityBlock = std::function<void(const QString &identityId, const QString &token)>;

    virtual void refreshIdentity(IdentityBlock block) = 0;

protected:
    ~DAIdentityProviderDelegate() = default;
};
