/*
 * Finds a setting in the standard user defaults first and in the compiled-in ini resource second,
 * and decides which addresses a web service may be reached at.
 */
#include "KSServiceSettings.h"

#include "platform/KSUserDefaults.h"

#include <QHostAddress>
#include <QSettings>
#include <QUrl>

// The resource is compiled into a static library: naming its initialiser keeps it in every
// program that reads a setting.
static void initialiseServiceDefaultsResource()
{
    Q_INIT_RESOURCE(ServiceDefaults);
}

namespace {

const QSettings &builtInValues()
{
    static const QSettings values((initialiseServiceDefaultsResource(), QStringLiteral(":/settings/defaults.ini")),
                                  QSettings::IniFormat);
    return values;
}

}  // namespace

QString KSServiceSettings::value(const char *key)
{
    const QString name = QString::fromLatin1(key);
    KSUserDefaults &defaults = KSUserDefaults::standardUserDefaults();
    // The test is for presence, not content: an empty text stored under the key still hides the
    // built-in value.
    if (defaults.objectForKey(name).isValid())
        return defaults.stringForKey(name);
    return builtInValues().value(name).toString();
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
