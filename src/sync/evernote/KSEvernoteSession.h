// The session of the Evernote client, as the sync service calls it: configured once with the
// service host and the application's consumer key and secret, it signs the user in through a
// window, takes the sign-in's call-back URL, signs out, and hands out the note store of the
// linked account.
//
// Any thread may ask whether the session is authenticated and for its note store; sign-in runs
// on the main thread, and its completion comes there later, never inside the call. The
// authorization that a session keeps between launches goes to the secret store, never to the
// settings file, and never into a log line.
#pragma once

#include "foundation/core/KSError.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class KSEvernoteNoteStore;
class KSSecretStore;
class KSUserDefaults;
class QUrl;
class QWidget;

class KSEvernoteSession
{
public:
    // The application's credentials with the Evernote service, from the settings file.
    struct Settings
    {
        QString host;            // the Evernote service host
        QString consumerKey;     // the application's consumer key
        QString consumerSecret;  // the application's consumer secret; never logged

        static Settings fromUserDefaults(const KSUserDefaults &defaults);
    };
    // The settings keys.
    static const QString kHostKey;
    static const QString kConsumerKeyKey;
    static const QString kConsumerSecretKey;

    // A null error: signed in. An error whose code is KSEvernoteError::Cancelled: the user
    // cancelled.
    using AuthenticateCompletion = std::function<void(const KSError &error)>;

    virtual ~KSEvernoteSession() = default;

    virtual void configure(const Settings &settings) = 0;
    virtual bool isAuthenticated() const = 0;
    // Opens the sign-in in the window (or where the session chooses without one); the completion
    // comes once.
    virtual void authenticateWithWindow(QWidget *window, AuthenticateCompletion completion) = 0;
    virtual QString consumerKey() const = 0;
    // Whether the session took the sign-in's call-back URL.
    virtual bool canHandleOpenURL(const QUrl &url) = 0;
    // Forgets the authorization.
    virtual void logout() = 0;
    // The note store of the linked account; null while the session is not authenticated.
    virtual std::shared_ptr<KSEvernoteNoteStore> noteStore() = 0;

protected:
    // The authorization kept between launches: one secret per service host.
    static bool keepAuthorization(KSSecretStore &secrets, const QString &host, const QByteArray &authorization);
    // Empty when none is kept (or the store cannot say).
    static QByteArray keptAuthorization(KSSecretStore &secrets, const QString &host);
    static void forgetAuthorization(KSSecretStore &secrets, const QString &host);
};
