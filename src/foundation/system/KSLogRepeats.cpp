/*
 * Suppresses repeated messages per subject and reports their number with the next different one.
 * log and end change the table under the mutex but pass the finished line to KSLog after
 * unlocking, so a log sink may use the same object without deadlock.
 */
#include "KSLogRepeats.h"

#include "KSLog.h"

namespace {

QString withRepeats(const QString &message, int repeats)
{
    return repeats == 0 ? message : QStringLiteral("%1 (the message before was repeated %2 times)").arg(message).arg(repeats);
}

}  // namespace

void KSLogRepeats::log(const QString &subject, const QString &message)
{
    QString line;
    {
        QMutexLocker locker(&m_mutex);
        Logged &logged = m_logged[subject];
        // For A, A, A, B under one subject, A is logged once, two repeats are counted, and B is
        // logged with "repeated 2 times".
        if (logged.message == message) {
            ++logged.repeats;
            return;
        }
        // Takes the old count and resets it in one step, so the new message starts from 0.
        line = withRepeats(message, std::exchange(logged.repeats, 0));
        logged.message = message;
    }
    KSLog::log(line);
}

void KSLogRepeats::end(const QString &subject, const QString &message)
{
    int repeats = 0;
    {
        QMutexLocker locker(&m_mutex);
        const auto found = m_logged.constFind(subject);
        if (found == m_logged.constEnd())
            return;
        // Read before the erase, which invalidates the iterator.
        repeats = found->repeats;
        // With the entry gone, the same message counts as new and is logged again next time.
        m_logged.erase(found);
    }
    if (!message.isEmpty())
        KSLog::log(withRepeats(message, repeats));
}

int KSLogRepeats::repeats(const QString &subject) const
{
    QMutexLocker locker(&m_mutex);
    // An unknown subject gives 0, and value adds no entry for it.
    return m_logged.value(subject).repeats;
}
