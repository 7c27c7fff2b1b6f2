/*
 * Answers questions about the application from one dictionary, which is put together anew at each
 * request. The values Qt's application object knows come first, then the entries stored by
 * setInfoDictionary are laid over them. The named getters read through infoStringForKey, while the
 * URL scheme and the full version take their structured entries from the dictionary directly. The
 * stored entries are shared by all threads under a mutex.
 */
#include "BundleAppParameters.h"

#include "KSAppOptionsClass.h"
#include "KSLog.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>

namespace {

// Guards s_entries. It is not recursive, so no function here may call another one of this file
// while holding it.
QMutex s_mutex;
QVariantMap s_entries;  // set by the shell

}  // namespace

// Returns a copy the caller may keep. The application's values are read at each call, so a name or
// version set later shows up in the next result.
QVariantMap BundleAppParameters::infoDictionary()
{
    QVariantMap info{
        {QStringLiteral("CFBundleName"), QCoreApplication::applicationName()},
        {QStringLiteral("CFBundleDisplayName"), QGuiApplication::applicationDisplayName()},
        {QStringLiteral("CFBundleIdentifier"), QGuiApplication::desktopFileName()},
        {QStringLiteral("CFBundleShortVersionString"), QCoreApplication::applicationVersion()},
    };
    QMutexLocker locker(&s_mutex);
    // Stored entries win: a "CFBundleName" given by the shell replaces the application name.
    info.insert(s_entries);
    return info;
}

void BundleAppParameters::setInfoDictionary(const QVariantMap &entries)
{
    QMutexLocker locker(&s_mutex);
    s_entries.insert(entries);
}

QString BundleAppParameters::infoStringForKey(const QString &key)
{
    const QVariant value = infoDictionary().value(key);
    // No conversion takes place: a number stored under the key gives a null string, not its
    // digits.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QString BundleAppParameters::appName()
{
    return infoStringForKey(QStringLiteral("CFBundleName"));
}

QString BundleAppParameters::displayName()
{
    return infoStringForKey(QStringLiteral("CFBundleDisplayName"));
}

QString BundleAppParameters::bundleIdentifier()
{
    return infoStringForKey(QStringLiteral("CFBundleIdentifier"));
}

QString BundleAppParameters::versionString()
{
    return infoStringForKey(QStringLiteral("CFBundleShortVersionString"));
}

// The application object supplies no such key, so this is null until setInfoDictionary brings it.
QString BundleAppParameters::buildString()
{
    return infoStringForKey(QStringLiteral("DTSDKBuild"));
}

QString BundleAppParameters::appUrlScheme()
{
    const QVariantMap info = infoDictionary();
    const auto urlTypes = info.constFind(QStringLiteral("CFBundleURLTypes"));
    // A missing key and an empty list are kept apart: null for the first, "none" for the second.
    if (urlTypes == info.constEnd())
        return QString();
    const QVariantList types = urlTypes->toList();
    if (types.isEmpty())
        return QStringLiteral("none");
    // Just the first URL type is looked at. If it is no map or lacks the key, the list is empty
    // and the answer is "none", even when a later type has schemes.
    const QVariantList schemes = types.first().toMap().value(QStringLiteral("CFBundleURLSchemes")).toList();
    if (schemes.isEmpty())
        return QStringLiteral("none");
    return schemes.first().toString();
}

QString BundleAppParameters::fullVersionDescription()
{
    // The context string is part of the translation lookup and is the same one
    // BundleAppParametrs.cpp uses, so a single translation serves both.
    const QString version = QCoreApplication::translate("BundleAppParametrs", "Version");
    const QStringList parts = infoDictionary().value(QStringLiteral("GitCommitIdentifier")).toString().split(
        QLatin1Char('-'));
    // "42-abc" splits into two parts and gives "(abc)". A missing identifier makes one part and
    // "1-2-abc" three; both fall through to the short form.
    if (parts.size() == 2)
        return QStringLiteral("%1: %2 (%3)").arg(version, versionString(), parts.at(1));
    KSLog::log(QStringLiteral("WARNING::Can't get build version"));
    return QStringLiteral("%1: %2").arg(version, versionString());
}

const KSAppOptionsClass *BundleAppParameters::currentAppOptionsClass()
{
    const QString name = infoStringForKey(QStringLiteral("currentAppOptionsClass"));
    // A missing or empty entry, or one that is not a string, selects the default name. Callers
    // must be ready for null, which classNamed returns for names outside its table.
    return KSAppOptionsClass::classNamed(name.isEmpty() ? QStringLiteral("KSAppOptions") : name);
}
