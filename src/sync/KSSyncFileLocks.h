// The local files of one sync pass, locked against the store's own reads and writes while the pass
// works on them. A file that another thread holds is left out of the pass (and logged) rather than
// waited for, unless the pass asks to wait.
#pragma once

#include <QSet>
#include <QString>

#include <functional>

class KSSyncFileLocks
{
public:
    KSSyncFileLocks() = default;
    KSSyncFileLocks(const KSSyncFileLocks &) = delete;
    KSSyncFileLocks &operator=(const KSSyncFileLocks &) = delete;

    // Releases the locks of an earlier pass, then locks the file of each name (pathOf gives its path;
    // empty names and paths are skipped). Answers the names whose files could not be locked: the
    // pass leaves them out.
    QSet<QString> lock(const QSet<QString> &names, const std::function<QString(const QString &)> &pathOf,
                       bool wait = false);
    // From the thread that locked.
    void unlockAll();

private:
    QSet<QString> m_lockedPaths;
};
