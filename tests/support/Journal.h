// Lines of text in the order they were written, from any thread.
#pragma once

#include <QMutex>
#include <QStringList>

class Journal
{
public:
    void add(const QString &line)
    {
        QMutexLocker locker(&m_mutex);
        m_lines << line;
    }
    QStringList lines() const
    {
        QMutexLocker locker(&m_mutex);
        return m_lines;
    }
    void clear()
    {
        QMutexLocker locker(&m_mutex);
        m_lines.clear();
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
};
