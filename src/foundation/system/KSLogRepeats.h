// A condition that may be logged again and again (a write that fails at every autosave, a listing
// full of keys that are refused): each subject's message is logged the first time, a repeat of the
// same message is only counted, and a changed message is logged with the count of repeats of the
// one before. One object per place in the code that logs such a condition; any thread.
#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

class KSLogRepeats
{
public:
    // Logs the message for the subject unless it is the subject's last message.
    void log(const QString &subject, const QString &message);
    // The subject's condition is over; with a message (logged with the count of repeats), and
    // only when a message of it was logged.
    void end(const QString &subject, const QString &message = {});
    // Repeats counted for the subject since its message was last logged.
    int repeats(const QString &subject) const;

private:
    struct Logged
    {
        QString message;
        int repeats = 0;
    };

    mutable QMutex m_mutex;
    QHash<QString, Logged> m_logged;
};
