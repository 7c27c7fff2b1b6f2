/*
 * Reads a server address from the settings and returns it only if it parses strictly and its
 * scheme is permitted.
 */
#include "KSAWSSettings.h"

#include "services/KSServiceSettings.h"

#include <QHostAddress>
#include <QUrl>

std::optional<QString> KSAWSSettings::serviceAddress(const char *key)
{
    const QUrl address(KSServiceSettings::value(key), QUrl::StrictMode);
    if (!address.isValid() || address.host().isEmpty() || address.hasQuery() || address.hasFragment())
        return std::nullopt;
    const QString host = address.host();
    // A name that is no IP literal makes a null QHostAddress, which is not loopback, so names are
    // never resolved here.
    const bool local = host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
    if (address.scheme() != QLatin1String("https") && !(address.scheme() == QLatin1String("http") && local))
        return std::nullopt;
    QString text = address.toString(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}
