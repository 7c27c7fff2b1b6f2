#include "LNFakeNetwork.h"

KSError LNFakeNetwork::fakeNetworkError()
{
    return KSError(QStringLiteral("NetworkIsFake"), -1, QString());
}

namespace {
void fail(const KSNetworkUserSessionProtocol::AccountCompletion &completion)
{
    if (completion)
        completion(false, LNFakeNetwork::fakeNetworkError());
}
}  // namespace

void LNFakeNetwork::resetPasswordWithEmailCompletion(const QString &, AccountCompletion completion)
{
    fail(completion);
}

void LNFakeNetwork::loginWithEmailAndPasswordCompletion(const QString &, const QString &, AccountCompletion completion)
{
    fail(completion);
}

void LNFakeNetwork::signUp(const QString &, const QString &,
                                                                       const QString &, bool,
                                                                       AccountCompletion completion)
{
    fail(completion);
}

void LNFakeNetwork::changePasswordFromToPasswordCompletion(const QString &, const QString &,
                                                           AccountCompletion completion)
{
    fail(completion);
}
