/*
 * Keeps the settings and the authorization in memory and mirrors the authorization into the secret
 * store under the configured host. configure loads what is kept for the host, a successful sign-in
 * replaces it and logout removes it, so configure belongs before the other two. Note stores are
 * handed out only while an authorization is held.
 */
#include "KSMemoryEvernoteSession.h"

#include "KSMemoryEvernoteNoteStore.h"

#include <QMutexLocker>

using namespace Qt::StringLiterals;

KSMemoryEvernoteSession::KSMemoryEvernoteSession(std::shared_ptr<KSMemoryEvernoteAccount> account,
                                                 KSSecretStore &secrets)
    : m_account(std::move(account))
    , m_secrets(secrets)
{
}

void KSMemoryEvernoteSession::setSignIn(SignIn outcome)
{
    QMutexLocker locker(&m_mutex);
    m_signIn = outcome;
}

QList<QWidget *> KSMemoryEvernoteSession::signInWindows() const
{
    QMutexLocker locker(&m_mutex);
    return m_signInWindows;
}

void KSMemoryEvernoteSession::setTakesURLs(bool takes)
{
    QMutexLocker locker(&m_mutex);
    m_takesURLs = takes;
}

QList<QUrl> KSMemoryEvernoteSession::offeredURLs() const
{
    QMutexLocker locker(&m_mutex);
    return m_offeredURLs;
}

KSEvernoteSession::Settings KSMemoryEvernoteSession::settings() const
{
    QMutexLocker locker(&m_mutex);
    return m_settings;
}

void KSMemoryEvernoteSession::configure(const Settings &settings)
{
    // Read before the lock is taken. The result replaces the current authorization even when it is
    // empty, so changing to a host without a kept one signs the session out.
    const QByteArray kept = keptAuthorization(m_secrets, settings.host);
    QMutexLocker locker(&m_mutex);
    m_settings = settings;
    m_authorization = kept;
}

bool KSMemoryEvernoteSession::isAuthenticated() const
{
    QMutexLocker locker(&m_mutex);
    return !m_authorization.isEmpty();
}

void KSMemoryEvernoteSession::authenticateWithWindow(QWidget *window, AuthenticateCompletion completion)
{
    SignIn outcome;
    {
        QMutexLocker locker(&m_mutex);
        m_signInWindows << window;
        // The outcome is fixed when the sign-in starts; a later setSignIn affects only later
        // sign-ins.
        outcome = m_signIn;
    }
    // The context object goes with the session, and the queued call with it, so the lambda cannot
    // run on a destroyed session. The completion is then not called.
    QMetaObject::invokeMethod(
        m_mainContext.get(), [this, outcome, completion] { finishSignIn(outcome, completion); },
        Qt::QueuedConnection);
}

void KSMemoryEvernoteSession::finishSignIn(SignIn outcome, const AuthenticateCompletion &completion)
{
    KSError error;
    switch (outcome) {
    case SignIn::Success: {
        const QByteArray authorization = m_account->issueAuthorization();
        // settings() takes the mutex itself, so it has to be called before the lock below.
        keepAuthorization(m_secrets, settings().host, authorization);
        QMutexLocker locker(&m_mutex);
        m_authorization = authorization;
        break;
    }
    case SignIn::Cancel:
        error = KSEvernoteError::make(KSEvernoteError::Cancelled, u"The sign-in was cancelled"_s);
        break;
    case SignIn::Fail:
        error = KSEvernoteError::make(KSEvernoteError::NotAuthenticated, u"The Evernote service refused the sign-in"_s);
        break;
    }
    // The lock of the success case ended with its block, so the completion may query the session,
    // and it already sees the new authorization. A cancelled or refused sign-in leaves an earlier
    // authorization in place.
    if (completion)
        completion(error);
}

QString KSMemoryEvernoteSession::consumerKey() const
{
    QMutexLocker locker(&m_mutex);
    return m_settings.consumerKey;
}

bool KSMemoryEvernoteSession::canHandleOpenURL(const QUrl &url)
{
    QMutexLocker locker(&m_mutex);
    // Recorded whether or not the session takes the URL.
    m_offeredURLs << url;
    return m_takesURLs;
}

void KSMemoryEvernoteSession::logout()
{
    // Needs the mutex inside settings(), hence it comes before the lock.
    forgetAuthorization(m_secrets, settings().host);
    QMutexLocker locker(&m_mutex);
    m_authorization.clear();
}

std::shared_ptr<KSEvernoteNoteStore> KSMemoryEvernoteSession::noteStore()
{
    if (!isAuthenticated())
        return {};
    // Each call makes a new store over the same account. It holds no link to the session, so a
    // later logout does not stop it.
    return std::make_shared<KSMemoryEvernoteNoteStore>(m_account);
}
