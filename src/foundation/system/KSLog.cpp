/*
 * Passes log messages through escaping and a category filter to standard error and to an optional
 * sink. log escapes and then calls write, which filters and delivers. One mutex guards the filter
 * and the error stream, a second one the sink, and write never holds both, so a sink may log or
 * change the filter.
 */
#include "KSLog.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstdio>

// The variable is read once, at the first use of the log; setting it later changes nothing.
KSLog::KSLog()
    : m_toStandardError(qEnvironmentVariableIsSet("LINTAVO_LOG"))
{
}

KSLog &KSLog::instance()
{
    // Never destroyed: every thread logs, also while the process ends.
    static auto *log = new KSLog;
    return *log;
}

// Backslashes are escaped as well, so that a real line break and a typed backslash followed by "n"
// stay distinguishable.
QString KSLog::escaped(const QString &text)
{
    const auto needsEscape = [](QChar c) {
        const QChar::Category category = c.category();
        return c == u'\\' || category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph;
    };
    // Most text needs no change and is returned without building a new string.
    if (std::none_of(text.cbegin(), text.cend(), needsEscape))
        return text;
    QString result;
    result.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (!needsEscape(c)) {
            result += c;
            continue;
        }
        switch (c.unicode()) {
        case u'\\':
            result += QLatin1String("\\\\");
            break;
        case u'\n':
            result += QLatin1String("\\n");
            break;
        case u'\r':
            result += QLatin1String("\\r");
            break;
        case u'\t':
            result += QLatin1String("\\t");
            break;
        default:
            result += c.unicode() < 0x80 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                         : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return result;
}

void KSLog::log(const QString &message)
{
    write(escaped(message));
}

// Expects escaped text. Line breaks that logArray puts between its elements are kept, and the
// filter judges such a block by the category of its first line.
void KSLog::write(const QString &message)
{
    KSLog &self = instance();
    if (!self.isAllowedType(message))
        return;
    {
        // Keeps lines of different threads from mixing; released before the sink is called.
        QMutexLocker locker(&self.m_mutex);
        if (self.m_toStandardError) {
            const QByteArray line = message.toUtf8() + '\n';
            fwrite(line.constData(), 1, size_t(line.size()), stderr);
        }
    }
    QMutexLocker locker(&self.m_sinkMutex);
    if (self.m_sink)
        self.m_sink(message);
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
    // A list of types takes precedence: once it is not empty, filtering applies even with the flag
    // on.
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
    // Waits for a sink running on another thread to return before replacing it.
    QMutexLocker locker(&self.m_sinkMutex);
    self.m_sink = std::move(sink);
}

bool KSLog::isAllowedType(const QString &message) const
{
    // allowAllTypes locks and releases the mutex itself, so it must be called before the lock
    // below is taken.
    if (message.isEmpty() || allowAllTypes())
        return true;
    const qsizetype separator = message.indexOf(QLatin1String("::"));
    // Messages without a category pass every filter; "LOAD::Loaded" has its separator at 4 and the
    // category "LOAD".
    if (separator <= 0)  // no category, or an empty one
        return true;
    const QStringView category = QStringView(message).left(separator);
    QMutexLocker locker(&m_mutex);
    for (const QString &allowed : m_allowedTypes) {
        if (allowed == category)
            return true;
        // An allowed "SYNC_EXT" lets "SYNC" through too (not the other way round).
        const qsizetype ext = allowed.indexOf(QLatin1String("_EXT"));
        // For "SYNC_EXT" the suffix is found at 4, leaving "SYNC" to compare.
        if (ext >= 0 && QStringView(allowed).left(ext) == category)
            return true;
    }
    return false;
}
