/*
 * Grants file paths to threads through two tables, the current holders and the queue of waiting
 * requests. A request either records its thread as holder and runs its completion, or joins the
 * queue. The last unlock removes the holder, takes the first request queued for that path and
 * sends it through the private lockFile again, which records the new holder and runs the
 * completion on that thread. One recursive mutex covers both tables and stays held through these
 * nested calls.
 */
#include "KSFileLocker.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSLog.h"
#include "platform/KSRunLoop.h"

#include <QFileInfo>
#include <QThread>

namespace {

constexpr unsigned long kPollingIntervalMilliseconds = 100;

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Gives the thread's address in decimal, while threadAddress gives it in hexadecimal: a thread
// logged as 4096 by one appears as 0x1000 by the other.
QString threadNumber(const QThread *thread)
{
    return QString::number(quintptr(thread));
}

QString threadAddress(const QThread *thread)
{
    return QString::asprintf("%p", static_cast<const void *>(thread));
}

}  // namespace

KSFileLocker &KSFileLocker::instance()
{
    // Never destroyed: the worker threads use it, also while the process ends.
    static auto *locker = new KSFileLocker;
    return *locker;
}

bool KSFileLocker::tryLockFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString normalised = pathWithLeadingSlash(path);
    QThread *thread = QThread::currentThread();
    std::lock_guard locker(m_locker);
    // The check and the taking happen under one hold of m_locker, so no other thread can slip in
    // between. The private lockFile locks the mutex again, which needs a recursive one.
    if (isFileLockedOnThread(normalised, thread))
        return false;
    lockFile(normalised, {}, thread);
    return true;
}

void KSFileLocker::lockFile(const QString &path)
{
    // tryLockFile answers false for an empty path, so without this test the loop below would never
    // end.
    if (path.isEmpty())
        return;
    // The mutex is free during the sleep, so the holder can unlock. A queued request receives the
    // path inside that unlock and so goes ahead of a thread polling here.
    while (!tryLockFile(path))
        QThread::msleep(kPollingIntervalMilliseconds);
}

void KSFileLocker::lockFileCompletion(const QString &path, Completion completion)
{
    lockFile(path, std::move(completion), QThread::currentThread());
}

void KSFileLocker::lockFile(const QString &path, Completion completion, QThread *thread)
{
    if (!thread || path.isEmpty())
        return;
    const QString normalised = pathWithLeadingSlash(path);
    std::lock_guard locker(m_locker);
    if (isFileLockedOnThread(normalised, thread)) {
        m_lockQueue.append({normalised, std::move(completion), thread});
        KSLog::log(QStringLiteral("FILES_EXT::Added to lock queue file \"%1\" on thread %2, it was locked before in "
                                  "other thread")
                       .arg(fileName(normalised), threadNumber(thread)));
        return;
    }
    // Another holder was ruled out above, so an entry found here is this thread's own. Taking a
    // path twice raises locks from 1 to 2, and two unlocks are then needed.
    if (auto entry = m_lockedFiles.find(normalised); entry != m_lockedFiles.end()) {
        ++entry->locks;
    } else {
        m_lockedFiles.insert(normalised, {thread, 1});
        KSLog::log(QStringLiteral("FILES_EXT::Locked file \"%1\" in thread %2")
                       .arg(fileName(normalised), threadAddress(thread)));
    }
    if (!completion)
        return;
    // The holder is recorded before the completion runs, so the path already belongs to the
    // requesting thread while a posted completion waits for its event loop. A completion run
    // directly here runs with m_locker held: it may call the locker again, but calls from other
    // threads wait until it returns.
    const Request request{normalised, std::move(completion), thread};
    if (thread == QThread::currentThread())
        performBlock(request);
    else
        KSRunLoop::perform(thread, [request] { performBlock(request); });
}

void KSFileLocker::unlockFile(const QString &path)
{
    if (path.isEmpty())
        return;
    const QString normalised = pathWithLeadingSlash(path);
    QThread *thread = QThread::currentThread();
    std::lock_guard locker(m_locker);
    const auto entry = m_lockedFiles.find(normalised);
    if (entry == m_lockedFiles.end()) {
        KSLog::log(QStringLiteral("FILES_EXT::!!!Try to unlock not locked file"));
        return;
    }
    // With the path held by A and requested by B, an unlock from B withdraws B's oldest request
    // and leaves A's hold and count alone.
    if (entry->thread != thread) {
        if (waitToLockInThread(normalised, thread)) {
            removeLockRequestForFile(normalised, thread);
            KSLog::log(QStringLiteral("FILES_EXT::Removed from lock queue file \"%1\" on thread %2, unlock was called "
                                      "before file was locked in this thread")
                           .arg(fileName(normalised), threadNumber(thread)));
        } else {
            // Never release a path while its owner still works on it.
            KSLog::log(QStringLiteral("WARNING::Ignored unlock of file \"%1\" on thread %2, which neither holds nor "
                                      "waits for it")
                           .arg(fileName(normalised), threadNumber(thread)));
        }
        return;
    }
    if (entry->locks > 1) {
        --entry->locks;
        return;
    }
    // The entry must go before the hand-over, or lockFile would still find this thread as holder
    // and put another thread's request back at the end of the queue. Only one request is granted:
    // a second one from the same thread waits for the next full release.
    m_lockedFiles.erase(entry);
    KSLog::log(QStringLiteral("FILES_EXT::Unlocked file \"%1\" in thread %2").arg(fileName(normalised),
                                                                                  threadAddress(thread)));
    if (std::optional<Request> next = popLockRequestForFile(normalised))
        lockFile(next->path, std::move(next->block), next->thread);
}

bool KSFileLocker::isFileLocked(const QString &path)
{
    std::lock_guard locker(m_locker);
    return isFileLockedOnThread(pathWithLeadingSlash(path), QThread::currentThread());
}

// Expects a normalised path and m_locker held by the caller. A path held by the given thread
// itself counts as not locked.
bool KSFileLocker::isFileLockedOnThread(const QString &path, QThread *thread) const
{
    if (path.isEmpty() || !thread)
        return false;
    const auto entry = m_lockedFiles.constFind(path);
    return entry != m_lockedFiles.constEnd() && entry->thread != thread;
}

bool KSFileLocker::waitToLockInThread(const QString &path, QThread *thread) const
{
    return std::any_of(m_lockQueue.cbegin(), m_lockQueue.cend(), [&](const Request &request) {
        return request.thread == thread && pathsAreEqual(request.path, path);
    });
}

std::optional<KSFileLocker::Request> KSFileLocker::popLockRequestForFile(const QString &path)
{
    // New requests are appended, so the first match is the oldest one for this path; requests for
    // other paths keep their places.
    for (qsizetype i = 0; i < m_lockQueue.size(); ++i) {
        if (pathsAreEqual(m_lockQueue.at(i).path, path))
            return m_lockQueue.takeAt(i);
    }
    return std::nullopt;
}

void KSFileLocker::removeLockRequestForFile(const QString &path, QThread *thread)
{
    for (qsizetype i = 0; i < m_lockQueue.size(); ++i) {
        if (m_lockQueue.at(i).thread == thread && pathsAreEqual(m_lockQueue.at(i).path, path)) {
            m_lockQueue.removeAt(i);
            return;
        }
    }
}

void KSFileLocker::performBlock(const Request &request)
{
    // The block must not be empty, since calling an empty std::function throws; lockFile returns
    // before this point when there is none.
    request.block(request.path);
    KSLog::log(QStringLiteral("FILES_EXT::Performed completion block for lock file \"%1\" on thread: %2")
                   .arg(fileName(request.path), threadNumber(QThread::currentThread())));
}
