#include "KSUserDefaults.h"

#include <QDebug>
#include <QHash>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>

#include <memory>
#include <utility>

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

// The one thread that writes every store's file: writes of one store never overlap, and the
// stores' owners never wait for the disk. Never destroyed: the stores that live until the end of
// the process write out what is waiting from their destructors.
QThreadPool &writer()
{
    static QThreadPool *const pool = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(1);
        threads->setExpiryTimeout(-1);
        return threads;
    }();
    return *pool;
}

// Whether the file's text stands for the value: a number or flag read back from the file.
bool sameStoredText(const QVariant &value, const QVariant &stored)
{
    return value == stored
        || (stored.typeId() == QMetaType::QString && value.canConvert<QString>() && value.toString() == stored.toString());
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
    : m_filePath(filePath)
{
    // What other stores of this process asked to write is in the file before it is read.
    waitForWrites();
    const QSettings file(filePath, QSettings::IniFormat);
    for (const QString &key : file.allKeys())
        m_values.insert(key, file.value(key));
}

KSUserDefaults::~KSUserDefaults()
{
    waitForWrites();
}

void KSUserDefaults::waitForWrites()
{
    writer().waitForDone();
}

void KSUserDefaults::scheduleWrite()
{
    // Called with the lock held. One write at a time takes every change made until it starts.
    if (std::exchange(m_writeScheduled, true))
        return;
    writer().start([this] { writeOut(); });
}

void KSUserDefaults::writeOut()
{
    QMap<QString, QVariant> changes;
    {
        QMutexLocker locker(&m_mutex);
        changes.swap(m_changes);
        m_writeScheduled = false;
    }
    // QSettings merges the changes with what the file holds now, and replaces the file whole.
    QSettings file(m_filePath, QSettings::IniFormat);
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it->isValid())
            file.setValue(it.key(), *it);
        else
            file.remove(it.key());
    }
    file.sync();
    const bool failed = file.status() != QSettings::NoError;
    if (failed)
        qWarning("Unable to write the settings file %s", qPrintable(m_filePath));
    QVariantMap stored;
    for (const QString &key : file.allKeys())
        stored.insert(key, file.value(key));

    QMutexLocker locker(&m_mutex);
    m_lastWriteFailed = failed;
    // The file as it is now, under the changes made meanwhile; a value of ours that the file holds
    // as text keeps its type.
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        const auto own = m_values.constFind(it.key());
        if (own != m_values.cend() && sameStoredText(*own, *it))
            *it = *own;
    }
    for (auto it = m_changes.cbegin(); it != m_changes.cend(); ++it) {
        if (it->isValid())
            stored.insert(it.key(), *it);
        else
            stored.remove(it.key());
    }
    m_values = std::move(stored);
}

QVariant KSUserDefaults::objectForKey(const QString &key) const
{
    QMutexLocker locker(&m_mutex);
    return m_values.value(key);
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
        m_values.insert(key, value);
    else
        m_values.remove(key);
    m_changes.insert(key, value);
    scheduleWrite();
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
    // Every change has asked for its write already.
    return !m_lastWriteFailed;
}

QString KSUserDefaults::filePath() const
{
    return m_filePath;
}
