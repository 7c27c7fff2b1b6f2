// The program's user session: a thin adapter over the account service ("AWS"), which it looks up
// through the sync manager on every call. It keeps no account state of its own, so any number of
// adapters behave alike; only a sign-out waiting for the service belongs to one adapter. Before
// the services exist (the factory is installed at the end of launch) it reads as signed out, a
// sign-out completes at once and the other account operations fail at once with an error of
// KSAWSErrorDomain (-1). Main thread only.
#pragma once

#include "sync/KSSyncManagerDelegate.h"
#include "sync/account/KSNetworkUserSessionProtocol.h"

#include <QVariantMap>

class KSSyncService;

class AWSAdapter : public KSSyncManagerDelegate, public KSNetworkUserSessionProtocol
{
public:
    // A shared adapter, made on first use.
    static AWSAdapter &instance();

    AWSAdapter() = default;

    // The sync manager's "AWS" service; null before the services exist.
    KSSyncService *service() const;

    // The account server's address and access token are set.
    bool hasServer() const override;
    bool isLogin() const override;
    QString loginEmail() const override;
    QString accountId() const override;
    void resetPassword(const QString &email, AccountCompletion completion) override;
    void logOut() override;
    // Signed out: the completion runs at once. Signed in: the service signs out (at once, or when
    // its running pass ends) and the completion runs when it reports the sign-out; a second call
    // meanwhile replaces the waiting completion.
    void logOutWithCompletion(LogOutCompletion completion) override;
    void logIn(const QString &email, const QString &password,
               AccountCompletion completion) override;
    void signUp(const QString &email, const QString &userName,
                const QString &password, bool subscription,
                AccountCompletion completion) override;
    // Without a signed-in account "email" is left out and the service refuses the change.
    void changePassword(const QString &password, const QString &newPassword,
                        AccountCompletion completion) override;

    void syncServiceUnlinked(const QString &serviceID) override;

    LogOutCompletion logoutCompletion() const { return m_logoutCompletion; }
    void setLogoutCompletion(LogOutCompletion completion) { m_logoutCompletion = std::move(completion); }

private:
    QVariantMap credentials() const;

    LogOutCompletion m_logoutCompletion;  // a sign-out waiting for the service's report
};
