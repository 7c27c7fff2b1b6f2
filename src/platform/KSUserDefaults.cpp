#include "KSUserDefaults.h"

#include <QHash>
#include <QMutexLocker>
#include <QStandardPaths>

#include <memory>

namespace {

QString configPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

}  // namespace

KSUserDefaults &KSUserDefaults::standardUserDefaults()
{
    static KSUserDefaults defaults(configPath() + QStringLiteral("/Lintavo/Lintavo.ini"));
    return defaults;
}

KSUserDefaults &KSUserDefaults::sharedUserDefaults()
{
    return *suiteNamed(defaultSharedSuiteName());
}

QString KSUserDefaults::defaultSharedSuiteName()
{
    return QStringLiteral("group.lintavo.shared");
}

KSUserDefaults *KSUserDefaults::suiteNamed(const QString &suiteName)
{
    if (!isPlainFileName(suiteName))
        return nullptr;
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<KSUserDefaults>> suites;  // Owned; live until exit.
    QMutexLocker locker(&mutex);
    std::shared_ptr<KSUserDefaults> &suite = suites[suiteName];
    if (!suite)
        suite = std::make_shared<KSUserDefaults>(configPath() + QLatin1Char('/') + suiteName + QStringLiteral(".ini"));
    return suite.get();
}

KSUserDefaults::KSUserDefaults(const QString &filePath)
    : m_settings(filePath, m_mutex)
{
}

KSUserDefaults::Settings::Settings(const QString &filePath, QMutex &mutex)
    : QSettings(filePath, QSettings::IniFormat), m_mutex(mutex)
{
}

bool KSUserDefaults::Settings::event(QEvent *event)
{
    QMutexLocker locker(&m_mutex);
    return QSettings::event(event);
}

QVariant KSUserDefaults::objectForKey(const QString &key) const
{
    QMutexLocker locker(&m_mutex);
    return m_settings.value(key);
}

bool KSUserDefaults::boolForKey(const QString &key) const
{
    return objectForKey(key).toBool();
}

qint64 KSUserDefaults::integerForKey(const QString &key) const
{
    return objectForKey(key).toLongLong();
}

double KSUserDefaults::doubleForKey(const QString &key) const
{
    return objectForKey(key).toDouble();
}

QString KSUserDefaults::stringForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    return value.canConvert<QString>() ? value.toString() : QString();
}

QVariantMap KSUserDefaults::dictionaryForKey(const QString &key) const
{
    return objectForKey(key).toMap();
}

void KSUserDefaults::setObject(const QVariant &value, const QString &key)
{
    QMutexLocker locker(&m_mutex);
    if (value.isValid())
        m_settings.setValue(key, value);
    else
        m_settings.remove(key);
}

void KSUserDefaults::setBool(bool value, const QString &key)
{
    setObject(value, key);
}

void KSUserDefaults::setInteger(qint64 value, const QString &key)
{
    setObject(value, key);
}

void KSUserDefaults::setDouble(double value, const QString &key)
{
    setObject(value, key);
}

void KSUserDefaults::removeObjectForKey(const QString &key)
{
    setObject(QVariant(), key);
}

bool KSUserDefaults::synchronize()
{
    QMutexLocker locker(&m_mutex);
    m_settings.sync();
    return m_settings.status() == QSettings::NoError;
}

QString KSUserDefaults::filePath() const
{
    return m_settings.fileName();
}
