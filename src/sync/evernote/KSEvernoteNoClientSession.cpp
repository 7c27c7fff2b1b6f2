/*
 * Keeps the consumer key it is configured with, guarded by a mutex, and meets the other session
 * calls with fixed answers or no action.
 */
#include "KSEvernoteNoClientSession.h"

#include "KSEvernoteRecords.h"

#include <QCoreApplication>
#include <QMutexLocker>

KSError KSEvernoteNoClientSession::noClientError()
{
    return KSEvernoteError::make(
        KSEvernoteError::NoClient,
        QCoreApplication::translate("KSEvernoteService", "This version of Lintavo cannot connect to Evernote."));
}

void KSEvernoteNoClientSession::configure(const Settings &settings)
{
    // The lock pairs with the one in consumerKey, so a reader on another thread cannot see a
    // half-written string.
    QMutexLocker locker(&m_mutex);
    m_consumerKey = settings.consumerKey;
}

bool KSEvernoteNoClientSession::isAuthenticated() const
{
    return false;
}

void KSEvernoteNoClientSession::authenticateWithWindow(QWidget *, AuthenticateCompletion completion)
{
    if (!completion)
        return;
    // The queued call returns to the caller first and runs the completion later from the
    // application object's event loop, even when the caller is on that thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [completion] { completion(noClientError()); }, Qt::QueuedConnection);
}

QString KSEvernoteNoClientSession::consumerKey() const
{
    QMutexLocker locker(&m_mutex);
    return m_consumerKey;
}

bool KSEvernoteNoClientSession::canHandleOpenURL(const QUrl &)
{
    return false;
}

void KSEvernoteNoClientSession::logout()
{
}

std::shared_ptr<KSEvernoteNoteStore> KSEvernoteNoClientSession::noteStore()
{
    return {};
}
