#include "KSLog.h"

#include <QMutexLocker>

#include <cstdio>

KSLog::KSLog()
    : m_toStandardError(qEnvironmentVariableIsSet("LINTAVO_LOG"))
{
}

KSLog &KSLog::instance()
{
    static KSLog log;
    return log;
}

void KSLog::log(const QString &message)
{
    KSLog &self = instance();
    if (!self.isAllowedType(message))
        return;
    Sink sink;
    {
        QMutexLocker locker(&self.m_mutex);
        sink = self.m_sink;
        if (self.m_toStandardError) {
            const QByteArray line = message.toUtf8() + '\n';
            fwrite(line.constData(), 1, size_t(line.size()), stderr);
        }
    }
    if (sink)
        sink(message);
}

void KSLog::setAllowedTypes(const QStringList &types)
{
    KSLog &self = instance();
    QMutexLocker locker(&self.m_mutex);
    self.m_allowedTypes = types;
}

bool KSLog::allowAllTypes() const
{
    QMutexLocker locker(&m_mutex);
    return m_allowAllTypes && m_allowedTypes.isEmpty();
}

void KSLog::setAllowAllTypes(bool allow)
{
    QMutexLocker locker(&m_mutex);
    m_allowAllTypes = allow;
}

void KSLog::setSink(Sink sink)
{
    KSLog &self = instance();
    QMutexLocker locker(&self.m_mutex);
    self.m_sink = std::move(sink);
}

bool KSLog::isAllowedType(const QString &message) const
{
    if (message.isEmpty() || allowAllTypes())
        return true;
    const qsizetype separator = message.indexOf(QLatin1String("::"));
    if (separator <= 0)  // no category, or an empty one
        return true;
    const QStringView category = QStringView(message).left(separator);
    QMutexLocker locker(&m_mutex);
    for (const QString &allowed : m_allowedTypes) {
        if (allowed == category)
            return true;
        // An allowed "SYNC_EXT" lets "SYNC" through too (not the other way round).
        const qsizetype ext = allowed.indexOf(QLatin1String("_EXT"));
        if (ext >= 0 && QStringView(allowed).left(ext) == category)
            return true;
    }
    return false;
}
