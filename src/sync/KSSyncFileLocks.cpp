/*
 * Holds the file locks of one sync pass, taken from the shared KSFileLocker. Each path locked is
 * remembered, so unlockAll() gives back exactly those. The destructor releases nothing, so a pass
 * has to end with unlockAll().
 */
#include "KSSyncFileLocks.h"

#include "foundation/system/KSLog.h"
#include "model/files/KSFileLocker.h"

using namespace Qt::StringLiterals;

QSet<QString> KSSyncFileLocks::lock(const QSet<QString> &names, const std::function<QString(const QString &)> &pathOf,
                                    bool wait)
{
    unlockAll();
    QSet<QString> cantLock;
    KSFileLocker &locker = KSFileLocker::instance();
    for (const QString &name : names) {
        // Names without a path are skipped silently and do not appear in the answer, which lists
        // only files held elsewhere.
        const QString path = name.isEmpty() ? QString() : pathOf(name);
        if (path.isEmpty())
            continue;
        if (wait) {
            locker.lockFile(path);
            m_lockedPaths.insert(path);
        } else if (locker.tryLockFile(path)) {
            m_lockedPaths.insert(path);
        } else {
            cantLock.insert(name);
            KSLog::log(u"SYNC_EXT::Excluded from sync (locked in other thread): %1"_s.arg(name));
        }
    }
    return cantLock;
}

void KSSyncFileLocks::unlockAll()
{
    KSFileLocker &locker = KSFileLocker::instance();
    for (const QString &path : std::as_const(m_lockedPaths))
        locker.unlockFile(path);
    m_lockedPaths.clear();
}
