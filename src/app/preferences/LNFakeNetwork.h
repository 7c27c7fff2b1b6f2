// A user session that is never signed in and fails every request with the error
// "NetworkIsFake" -1; for trying the account screens without a server.
#pragma once

#include "sync/account/KSNetworkUserSessionProtocol.h"

class LNFakeNetwork : public KSNetworkUserSessionProtocol
{
public:
    static KSError fakeNetworkError();

    bool isLogin() const override { return false; }
    QString loginEmail() const override { return QString(""); }
    QString accountId() const override { return QString(""); }
    void resetPassword(const QString &email, AccountCompletion completion) override;
    void logOut() override {}
    void logOutWithCompletion(LogOutCompletion) override {}
    void logIn(const QString &email, const QString &password,
               AccountCompletion completion) override;
    void signUp(const QString &email, const QString &userName,
                const QString &password, bool subscription,
                AccountCompletion completion) override;
    void changePassword(const QString &password, const QString &newPassword,
                        AccountCompletion completion) override;
};
