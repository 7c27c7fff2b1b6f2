/*
 * Reads the client's settings from the user defaults and keeps one authorization per host in the
 * secret store; writing, reading and deleting share one service name and key format, so they reach
 * the same entry.
 */
#include "KSEvernoteSession.h"

#include "platform/KSSecretStore.h"
#include "platform/KSUserDefaults.h"

namespace {

// With another value here, authorizations kept earlier would no longer be found.
const QString kSecretService = QStringLiteral("Lintavo Evernote");

QString secretKey(const QString &host)
{
    return QStringLiteral("authorization@") + host;
}

}  // namespace

const QString KSEvernoteSession::kHostKey = QStringLiteral("evernoteHost");
const QString KSEvernoteSession::kConsumerKeyKey = QStringLiteral("evernoteConsumerKey");
const QString KSEvernoteSession::kConsumerSecretKey = QStringLiteral("evernoteConsumerSecret");

KSEvernoteSession::Settings KSEvernoteSession::Settings::fromUserDefaults(const KSUserDefaults &defaults)
{
    // Filled by position: the order must follow that of the fields in Settings.
    return {defaults.stringForKey(kHostKey), defaults.stringForKey(kConsumerKeyKey),
            defaults.stringForKey(kConsumerSecretKey)};
}

bool KSEvernoteSession::keepAuthorization(KSSecretStore &secrets, const QString &host,
                                          const QByteArray &authorization)
{
    return secrets.writeSecret(kSecretService, secretKey(host), authorization).ok();
}

QByteArray KSEvernoteSession::keptAuthorization(KSSecretStore &secrets, const QString &host)
{
    const KSSecretStore::Result kept = secrets.readSecret(kSecretService, secretKey(host));
    // A failed read gives an empty array, just as an empty stored secret would.
    return kept.ok() ? kept.data : QByteArray();
}

void KSEvernoteSession::forgetAuthorization(KSSecretStore &secrets, const QString &host)
{
    secrets.deleteSecret(kSecretService, secretKey(host));
}
