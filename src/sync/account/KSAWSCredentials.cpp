/*
 * Starts a credentials record from a user's e-mail and digest, leaving the other fields empty.
 */
#include "KSAWSCredentials.h"

#include "KSAWSUserInfo.h"

KSAWSCredentials KSAWSCredentials::credentialsWithUserInfo(const KSAWSUserInfo &userInfo)
{
    KSAWSCredentials credentials;
    credentials.email = userInfo.email();
    credentials.pswdHash = userInfo.pswdHash();
    return credentials;
}
