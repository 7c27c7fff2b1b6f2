/*
 * Reads and writes the settings of this device in KSUserDefaults. Every write goes through store,
 * which skips a value already held and otherwise synchronizes at once. The two switches then post
 * a notification, and the design style is passed on to KSDesignStyleManager. Reading can write as
 * well: customValue stores the default when a key has no value.
 */
#include "DMSettingsForDevice.h"

#include "foundation/design/KSDesignStyleManager.h"
#include "platform/KSNotificationCenter.h"
#include "platform/KSUserDefaults.h"

using namespace Qt::StringLiterals;

namespace {

const QString openedDocumentIDKey = u"openedDocumentIDKey"_s;
const QString designStyleKey = u"designStyleKey"_s;
const QString autocompletionKey = u"DMSettingsForDevice_autocompletion"_s;
const QString pushesEnabledKey = u"DMSettingsForDevice_pushesEnabled"_s;

KSUserDefaults &defaults()
{
    return KSUserDefaults::standardUserDefaults();
}

void store(const QVariant &value, const QString &key)
{
    // Writing the file again for a value it holds costs the main thread a write to disk, as when
    // the window opens the document that was open last.
    if (defaults().objectForKey(key) == value)
        return;
    defaults().setObject(value, key);
    defaults().synchronize();
}

} // namespace

void DMSettingsForDevice::setOpenedDocumentID(const QString &documentID)
{
    // Only a null ID becomes an invalid QVariant; an empty but non-null one is stored as a string.
    store(documentID.isNull() ? QVariant() : QVariant(documentID), openedDocumentIDKey);
}

QString DMSettingsForDevice::openedDocumentID()
{
    return defaults().objectForKey(openedDocumentIDKey).isValid() ? defaults().stringForKey(openedDocumentIDKey)
                                                                 : QString();
}

void DMSettingsForDevice::setDesignStyle(KSDesignStyle style)
{
    // Stored before the manager restyles, so a view that asks designStyle() meanwhile gets the new
    // style.
    store(QVariant::fromValue(qint64(style)), designStyleKey);
    KSDesignStyleManager::instance().setDesignStyle(style);
}

KSDesignStyle DMSettingsForDevice::designStyle()
{
    return defaults().integerForKey(designStyleKey);
}

void DMSettingsForDevice::applyDesignStyle()
{
    KSDesignStyleManager::instance().setDesignStyle(designStyle());
}

void DMSettingsForDevice::setAutocompletion(bool enabled)
{
    setCustomValueForKey(enabled, autocompletionKey);
    // Posted even when the value was unchanged and store wrote nothing, so observers must tolerate
    // repeats.
    KSNotificationCenter::defaultCenter().postNotification(u"DMSettingsForDeviceAutocompletionDidUpdate"_s);
}

bool DMSettingsForDevice::autocompletion()
{
    return customValue(autocompletionKey, false).toBool();
}

void DMSettingsForDevice::setPushesEnabled(bool enabled)
{
    setCustomValueForKey(enabled, pushesEnabledKey);
    KSNotificationCenter::defaultCenter().postNotification(u"DMSettingsForDevicePushesEnabledDidUpdate"_s);
}

bool DMSettingsForDevice::pushesEnabled()
{
    return customValue(pushesEnabledKey, true).toBool();
}

void DMSettingsForDevice::setCustomValueForKey(const QVariant &value, const QString &key)
{
    store(value, key);
}

QVariant DMSettingsForDevice::customValue(const QString &key, const QVariant &defaultValue)
{
    const QVariant stored = defaults().objectForKey(key);
    if (stored.isValid())
        return stored;
    // The first autocompletion() on a fresh device writes false here. From then on the stored
    // value wins, so changing the default in the code does not reach devices that already hold
    // one.
    store(defaultValue, key);
    return defaultValue;
}
