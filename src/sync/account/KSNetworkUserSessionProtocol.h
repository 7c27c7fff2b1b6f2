// A user session of the account server: what the account screens and the preferences window sign
// the user in, up and out with. The program's session is AWSAdapter.
#pragma once

#include "foundation/core/KSError.h"

#include <QString>

#include <functional>

class KSNetworkUserSessionProtocol
{
public:
    // success is true exactly when the service reported no error; the error is handed on as the
    // service gave it (null on success).
    using AccountCompletion = std::function<void(bool success, const KSError &error)>;
    using LogOutCompletion = std::function<void()>;

    virtual ~KSNetworkUserSessionProtocol() = default;

    // Whether an account server is configured at all; without one no request can leave.
    virtual bool hasServer() const { return true; }

    virtual bool isLogin() const = 0;
    // Null when nobody is signed in.
    virtual QString loginEmail() const = 0;
    virtual QString accountId() const = 0;
    virtual void resetPassword(const QString &email, AccountCompletion completion) = 0;
    virtual void logOut() = 0;
    // The completion runs once the account is signed out (at once when nobody is signed in).
    virtual void logOutWithCompletion(LogOutCompletion completion) = 0;
    virtual void logIn(const QString &email, const QString &password,
                       AccountCompletion completion) = 0;
    virtual void signUp(const QString &email, const QString &userName,
                        const QString &password, bool subscription,
                        AccountCompletion completion) = 0;
    virtual void changePassword(const QString &password, const QString &newPassword,
                                AccountCompletion completion) = 0;
};
