/*
 * Turns account calls into calls on the sync service registered under the AWS ID, packing the
 * arguments into a variant map and wrapping the caller's completion to fit the service's
 * error-only form. The operations that take account data look the service up first and answer
 * through failWithoutService when there is none. A sign-out with a completion takes a longer path:
 * the adapter registers as a delegate of the sync manager, asks the service to unlink, and runs
 * the stored completion from syncServiceUnlinked.
 */
#include "AWSAdapter.h"

#include "sync/KSSyncManager.h"
#include "sync/KSSyncService.h"
#include "sync/KSSyncServiceFactory.h"
#include "sync/account/KSAWSErrorDomain.h"
#include "sync/account/KSAWSStorage.h"

using namespace Qt::StringLiterals;

namespace {

// The service's error-only completion as an account completion; a missing completion is skipped.
KSSyncService::CredentialsCompletion accountCompletion(KSNetworkUserSessionProtocol::AccountCompletion completion)
{
    // Success is derived from the error alone: a null error gives (true, null error), any other
    // gives (false, that error).
    return [completion = std::move(completion)](const KSError &error) {
        if (completion)
            completion(error.isNull(), error);
    };
}

// Before the services exist (launch has not finished) an account operation cannot run; it fails
// at once, so that a screen waiting for its answer stops its spinner and says why.
void failWithoutService(const KSNetworkUserSessionProtocol::AccountCompletion &completion)
{
    if (completion)
        completion(false, KSAWSErrorWithCode(KSAWSErrorSyncService,
                                             "The account service is not ready yet. Please try again in a moment."));
}

}  // namespace

AWSAdapter &AWSAdapter::instance()
{
    static AWSAdapter adapter;
    return adapter;
}

KSSyncService *AWSAdapter::service() const
{
    return KSSyncManager::instance().serviceByID(KSSyncServiceIDs::AWS);
}

QVariantMap AWSAdapter::credentials() const
{
    KSSyncService *aws = service();
    return aws ? aws->credentials() : QVariantMap();
}

bool AWSAdapter::hasServer() const
{
    return KSAWSStorage::hasAccountServer();
}

bool AWSAdapter::isLogin() const
{
    KSSyncService *aws = service();
    return aws && aws->isLinked();
}

QString AWSAdapter::loginEmail() const
{
    // A missing key, or the empty map that stands in for a missing service, gives an invalid
    // variant and so a null string; changePassword relies on that to tell "no e-mail" from an
    // empty one.
    return credentials().value(u"email"_s).toString();
}

QString AWSAdapter::accountId() const
{
    return credentials().value(u"accountId"_s).toString();
}

void AWSAdapter::resetPassword(const QString &email, AccountCompletion completion)
{
    KSSyncService *aws = service();
    // Tested before the completion is moved into its wrapper, so that failWithoutService still
    // receives it whole.
    if (!aws)
        return failWithoutService(completion);
    aws->restoreCredentials({{u"email"_s, email}}, accountCompletion(std::move(completion)));
}

void AWSAdapter::logOut()
{
    if (KSSyncService *aws = service())
        aws->unlink();
}

void AWSAdapter::logOutWithCompletion(LogOutCompletion completion)
{
    KSSyncService *aws = service();
    if (!aws || !aws->isLinked()) {
        if (completion)
            completion();
        return;
    }
    // Registered and stored before unlink, because the service may report the sign-out from within
    // that call and the report would then find nothing to run. Without a completion there is
    // nothing to wait for, so the adapter does not register.
    if (completion) {
        KSSyncManager::instance().addDelegate(this);
        m_logoutCompletion = std::move(completion);
    }
    aws->unlink();
}

void AWSAdapter::logIn(const QString &email, const QString &password,
                       AccountCompletion completion)
{
    KSSyncService *aws = service();
    if (!aws)
        return failWithoutService(completion);
    aws->linkAccount({{u"email"_s, email}, {u"password"_s, password}},
                                      accountCompletion(std::move(completion)));
}

void AWSAdapter::signUp(const QString &email, const QString &userName,
                        const QString &password, bool subscription,
                        AccountCompletion completion)
{
    KSSyncService *aws = service();
    if (!aws)
        return failWithoutService(completion);
    // "subscirbe" is the key the service reads.
    aws->signUp({{u"email"_s, email},
                {u"password"_s, password},
                {u"name"_s, userName},
                {u"subscirbe"_s, subscription}},
                                        accountCompletion(std::move(completion)));
}

void AWSAdapter::changePassword(const QString &password, const QString &newPassword,
                                AccountCompletion completion)
{
    KSSyncService *aws = service();
    if (!aws)
        return failWithoutService(completion);
    QVariantMap change{{u"password"_s, password}, {u"new_password"_s, newPassword}};
    const QString email = loginEmail();
    // Tests for null, not for empty: the key is left out only when the credentials hold no e-mail.
    if (!email.isNull())
        change.insert(u"email"_s, email);
    aws->changeCredentials(change, accountCompletion(std::move(completion)));
}

void AWSAdapter::syncServiceUnlinked(const QString &serviceID)
{
    // The sign-out of another service leaves the waiting completion and the registration in place.
    if (serviceID != KSSyncServiceIDs::AWS)
        return;
    // Taken and unobserved before it runs: the completion may start another sign-out.
    const LogOutCompletion completion = std::exchange(m_logoutCompletion, nullptr);
    KSSyncManager::instance().removeDelegate(this);
    if (completion)
        completion();
}
