// One process-wide, in-process advisory lock per file path, shared by the file-processing thread,
// the main thread and the sync thread.
//
// A path belongs to at most one thread at a time; that thread may take it again (a count). A
// request that cannot be granted at once waits in one first-in-first-out queue; when the last
// unlock frees the path, the first request queued for it gets the path and its completion runs
// on the requesting thread (which must run its event loop). Paths are compared after a leading
// "/" is added; nothing else is normalised. Every path taken is given back with unlockFile() on
// the thread that took it.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

class QThread;

class KSFileLocker
{
public:
    using Completion = std::function<void(const QString &path)>;

    static KSFileLocker &instance();

    // True when the path was free or already the calling thread's, which now holds it (once
    // more); false, with nothing changed or queued, when another thread holds it. Never waits.
    bool tryLockFile(const QString &path);
    // Blocks until the calling thread holds the path, trying again every 100 ms; never queues.
    void lockFile(const QString &path);
    // Takes the path and runs completion at once when it is free or already the caller's;
    // otherwise queues, and completion runs on the calling thread once the path passes to it.
    void lockFileCompletion(const QString &path, Completion completion);
    // Gives up one level. A thread that gives up a path it only waits for leaves the queue; one
    // that neither holds nor waits for it changes nothing.
    void unlockFile(const QString &path);
    // True when a thread other than the caller holds the path.
    bool isFileLocked(const QString &path);

private:
    KSFileLocker() = default;

    struct Entry
    {
        QThread *thread = nullptr;
        qint32 locks = 0;
    };
    struct Request
    {
        QString path;
        Completion block;  // may be empty
        QThread *thread = nullptr;
    };

    void lockFile(const QString &path, Completion completion, QThread *thread);
    bool isFileLockedOnThread(const QString &path, QThread *thread) const;
    bool waitToLockInThread(const QString &path, QThread *thread) const;
    std::optional<Request> popLockRequestForFile(const QString &path);
    void removeLockRequestForFile(const QString &path, QThread *thread);
    static void performBlock(const Request &request);

    // Guards the two tables; a standard one, whose order ThreadSanitizer sees (the distribution's
    // Qt is not built for it).
    mutable std::recursive_mutex m_locker;
    QHash<QString, Entry> m_lockedFiles;
    QList<Request> m_lockQueue;
};
