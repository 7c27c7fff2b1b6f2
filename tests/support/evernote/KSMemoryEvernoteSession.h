// An Evernote session over an in-memory account, for tests. Its sign-in answers what the test
// scripted (success, the user's cancel -3002, or a refusal) on a later turn of the main thread;
// a successful one keeps the account's authorization in the secret store it was given, so a
// session made again over that store (the next launch) is authenticated.
#pragma once

#include "KSMemoryEvernoteAccount.h"

#include "sync/evernote/KSEvernoteSession.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QUrl>

class KSMemoryEvernoteSession : public KSEvernoteSession
{
public:
    enum class SignIn { Success, Cancel, Fail };

    // Not owned: the secret store outlives the session.
    KSMemoryEvernoteSession(std::shared_ptr<KSMemoryEvernoteAccount> account, KSSecretStore &secrets);

    // What the next sign-ins answer (Success until told otherwise).
    void setSignIn(SignIn outcome);
    // The windows that sign-ins were shown in, in order.
    QList<QWidget *> signInWindows() const;
    // Whether the session takes the call-back URLs offered to it (it does until told otherwise).
    void setTakesURLs(bool takes);
    QList<QUrl> offeredURLs() const;
    Settings settings() const;

    void configure(const Settings &settings) override;
    bool isAuthenticated() const override;
    void authenticateWithWindow(QWidget *window, AuthenticateCompletion completion) override;
    QString consumerKey() const override;
    bool canHandleOpenURL(const QUrl &url) override;
    void logout() override;
    std::shared_ptr<KSEvernoteNoteStore> noteStore() override;

private:
    void finishSignIn(SignIn outcome, const AuthenticateCompletion &completion);

    std::shared_ptr<KSMemoryEvernoteAccount> m_account;
    KSSecretStore &m_secrets;
    // Main thread: receives the sign-in's answer, which goes with the session.
    std::unique_ptr<QObject> m_mainContext = std::make_unique<QObject>();

    mutable QMutex m_mutex;
    Settings m_settings;
    QByteArray m_authorization;  // empty while signed out
    SignIn m_signIn = SignIn::Success;
    QList<QWidget *> m_signInWindows;
    bool m_takesURLs = true;
    QList<QUrl> m_offeredURLs;
};
