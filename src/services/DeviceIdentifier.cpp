#include "DeviceIdentifier.h"

#include "foundation/core/KSFunctions.h"
#include "platform/KSUserDefaults.h"

#include <QMutex>
#include <QMutexLocker>

QString deviceIdentifier()
{
    // The account requests ask from their own threads; two first calls at once must not make
    // two identifiers.
    static QMutex mutex;
    QMutexLocker locker(&mutex);

    static const QString key = QStringLiteral("ksutdi");
    KSUserDefaults &defaults = KSUserDefaults::standardUserDefaults();
    QString identifier = defaults.stringForKey(key);
    if (identifier.isEmpty()) {
        identifier = newUUIDString();
        defaults.setObject(identifier, key);
        defaults.synchronize();
    }
    return identifier;
}
