// A file path held in the file locker by another thread for as long as the object lives.
#pragma once

#include "model/files/KSFileLocker.h"

#include <QSemaphore>
#include <QThread>

#include <memory>

class FileHeldElsewhere
{
public:
    explicit FileHeldElsewhere(const QString &path)
    {
        m_thread.reset(QThread::create([this, path] {
            KSFileLocker::instance().lockFile(path);
            m_held.release();
            m_release.acquire();
            KSFileLocker::instance().unlockFile(path);
        }));
        m_thread->start();
        m_held.acquire();
    }
    ~FileHeldElsewhere()
    {
        m_release.release();
        m_thread->wait();
    }

private:
    QSemaphore m_held, m_release;
    std::unique_ptr<QThread> m_thread;
};
