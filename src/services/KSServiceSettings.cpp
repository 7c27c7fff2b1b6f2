#include "KSServiceSettings.h"

#include "platform/KSUserDefaults.h"

QString KSServiceSettings::value(const char *key)
{
    return KSUserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(key));
}
