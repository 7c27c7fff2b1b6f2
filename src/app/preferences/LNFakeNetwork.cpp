/*
 * Answers each account request at once, inside the call itself, through one shared helper, so a
 * caller must be ready for its completion to run before the request returns.
 */
#include "LNFakeNetwork.h"

KSError LNFakeNetwork::fakeNetworkError()
{
    return KSError(QStringLiteral("NetworkIsFake"), -1, QString());
}

namespace {
// A caller may pass an empty completion; the request then ends without any answer.
void fail(const KSNetworkUserSessionProtocol::AccountCompletion &completion)
{
    if (completion)
        completion(false, LNFakeNetwork::fakeNetworkError());
}
}  // namespace

void LNFakeNetwork::resetPassword(const QString &, AccountCompletion completion)
{
    fail(completion);
}

void LNFakeNetwork::logIn(const QString &, const QString &, AccountCompletion completion)
{
    fail(completion);
}

void LNFakeNetwork::signUp(const QString &, const QString &,
                                                                       const QString &, bool,
                                                                       AccountCompletion completion)
{
    fail(completion);
}

void LNFakeNetwork::changePassword(const QString &, const QString &,
                                   AccountCompletion completion)
{
    fail(completion);
}
