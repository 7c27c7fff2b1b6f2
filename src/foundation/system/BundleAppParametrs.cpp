/*
 * Merges what Qt's application object knows with entries set at run time, and derives names,
 * versions, the URL scheme and the option class from the result. Each getter asks for a fresh
 * merged copy, so no lock is held while a value is examined. The entries are private to this file:
 * those given to BundleAppParameters::setInfoDictionary are not seen here, nor the other way
 * round.
 */
#include "BundleAppParametrs.h"

#include "KSAppOptionsClass.h"
#include "KSLog.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>

namespace {

// Held just for the merge and the update, never across a call to another function of this file, as
// it would deadlock when locked twice by one thread.
QMutex s_mutex;
QVariantMap s_entries;  // set by the shell

}  // namespace

// The application's values form the base, so these four keys are present even before the shell has
// set anything.
QVariantMap BundleAppParametrs::infoDictionary()
{
    QVariantMap info{
        {QStringLiteral("CFBundleName"), QCoreApplication::applicationName()},
        {QStringLiteral("CFBundleDisplayName"), QGuiApplication::applicationDisplayName()},
        {QStringLiteral("CFBundleIdentifier"), QGuiApplication::desktopFileName()},
        {QStringLiteral("CFBundleShortVersionString"), QCoreApplication::applicationVersion()},
    };
    QMutexLocker locker(&s_mutex);
    // Must come after the base values are in place, because inserting replaces equal keys and the
    // stored entries are to win.
    info.insert(s_entries);
    return info;
}

// Calls add up: setting {a, b} and then {b, c} leaves a, the new b and c. No call removes a key.
void BundleAppParametrs::setInfoDictionary(const QVariantMap &entries)
{
    QMutexLocker locker(&s_mutex);
    s_entries.insert(entries);
}

// Null stands both for a missing key and for a value of another type; a caller that must tell them
// apart needs infoDictionary.
QString BundleAppParametrs::infoStringForKey(const QString &key)
{
    const QVariant value = infoDictionary().value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QString BundleAppParametrs::appName()
{
    return infoStringForKey(QStringLiteral("CFBundleName"));
}

QString BundleAppParametrs::displayName()
{
    return infoStringForKey(QStringLiteral("CFBundleDisplayName"));
}

QString BundleAppParametrs::bundleIdentifier()
{
    return infoStringForKey(QStringLiteral("CFBundleIdentifier"));
}

QString BundleAppParametrs::versionString()
{
    return infoStringForKey(QStringLiteral("CFBundleShortVersionString"));
}

// Depends wholly on setInfoDictionary, since "DTSDKBuild" is not among the base values.
QString BundleAppParametrs::buildString()
{
    return infoStringForKey(QStringLiteral("DTSDKBuild"));
}

QString BundleAppParametrs::appUrlScheme()
{
    // The local copy keeps the iterator below valid whatever other threads store meanwhile.
    const QVariantMap info = infoDictionary();
    const auto urlTypes = info.constFind(QStringLiteral("CFBundleURLTypes"));
    if (urlTypes == info.constEnd())
        return QString();
    const QVariantList types = urlTypes->toList();
    if (types.isEmpty())
        return QStringLiteral("none");
    // The expected shape is a list of maps, each with a list of schemes: [{"CFBundleURLSchemes":
    // ["one", "two"]}] gives "one".
    const QVariantList schemes = types.first().toMap().value(QStringLiteral("CFBundleURLSchemes")).toList();
    if (schemes.isEmpty())
        return QStringLiteral("none");
    return schemes.first().toString();
}

// The version and the commit come from two separate merges, so set the entries before asking if
// they must match.
QString BundleAppParametrs::fullVersionDescription()
{
    const QString version = QCoreApplication::translate("BundleAppParametrs", "Version");
    const QStringList parts = infoDictionary().value(QStringLiteral("GitCommitIdentifier")).toString().split(
        QLatin1Char('-'));
    // Exactly one hyphen is required, as in "42-abc"; otherwise the commit is left out and a
    // warning is logged at each call.
    if (parts.size() == 2)
        return QStringLiteral("%1: %2 (%3)").arg(version, versionString(), parts.at(1));
    KSLog::log(QStringLiteral("WARNING::Can't get build version"));
    return QStringLiteral("%1: %2").arg(version, versionString());
}

const KSAppOptionsClass *BundleAppParametrs::currentAppOptionsClass()
{
    // An empty name covers a missing entry as well as one of another type, and both lead to the
    // default name.
    const QString name = infoStringForKey(QStringLiteral("currentAppOptionsClass"));
    return KSAppOptionsClass::classNamed(name.isEmpty() ? QStringLiteral("KSAppOptions") : name);
}
