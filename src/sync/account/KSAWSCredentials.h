// The signed-in user's account credentials: the e-mail and password digest the user signed in
// with, and what the account server handed out for them.
#pragma once

#include <QDateTime>
#include <QString>

class KSAWSUserInfo;

struct KSAWSCredentials
{
    QString email;       // lower case
    QString pswdHash;    // 32 lower-case hexadecimal digits
    QString identityId;  // the user's identity in the identity pool
    QString token;       // the sign-in token for that identity
    QDateTime tokenExpiration;  // after it the token is renewed; invalid when none was issued
    QString accountId;

    // A record with only the user info's e-mail and digest.
    static KSAWSCredentials credentialsWithUserInfo(const KSAWSUserInfo &userInfo);

    // Both the e-mail and the digest are set.
    bool isValid() const { return !email.isEmpty() && !pswdHash.isEmpty(); }

    friend bool operator==(const KSAWSCredentials &, const KSAWSCredentials &) = default;
};
