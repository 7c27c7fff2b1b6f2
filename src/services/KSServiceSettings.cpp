#include "KSServiceSettings.h"

#include "platform/KSUserDefaults.h"

#include <QHostAddress>
#include <QUrl>

QString KSServiceSettings::value(const char *key)
{
    return KSUserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(key));
}

bool KSServiceSettings::isAcceptedServiceAddress(const QUrl &address)
{
    if (!address.isValid() || address.host().isEmpty())
        return false;
    if (address.scheme() == QLatin1String("https"))
        return true;
    const QString host = address.host();
    return address.scheme() == QLatin1String("http")
        && (host == QLatin1String("localhost") || QHostAddress(host).isLoopback());
}
