// The lock that makes one program the owner of the user's library folder: its documents folder,
// base versions and settings. A start takes it before it reads anything there; a second start
// that finds it taken does not touch the folder while the program holding it lives.
//
// It is an flock() on "<library>/instance.lock". The kernel lets go of it when the holder's last
// descriptor closes, so a program that crashed or was killed (kill -9 included) leaves no lock
// behind, and a live holder is never taken for a stale one: nothing decides by process IDs, host
// names or ages, which a lock file that is only a file has to (a PID can be reused by another
// process after a kill, is not visible across PID namespaces, and a lock kept longer than an age
// limit passes for stale although its holder runs). flock() rather than fcntl() record locks,
// which any close() of the same file in the process drops. The descriptor is close-on-exec, so
// programs the holder starts do not keep the lock alive; the file is never removed, as a start
// that locked the old file and one that made a new one would both hold "the" lock.
//
// The holder writes its process ID into the file, for a start that waits to name it.
//
// The holder also binds a name in the kernel's abstract socket namespace made from the file's
// canonical path (and the user), so that the folder reached through a symbolic link, or spelled
// with "." or "..", is one folder with one lock: only one socket can hold a name, and the kernel
// frees it with the holder's process, kill -9 included. Where the file cannot be opened or locked (a folder in its place, a
// file system without flock) that name alone is the lock, so that two programs never share a
// library folder; held together with the file's lock, it also stops a program that took the name
// alone from running beside one that took the file.
#pragma once

#include <QString>

class LNInstanceLock
{
public:
    enum class State {
        Locked,        // this object holds the lock
        HeldElsewhere, // another descriptor holds it (another program)
        Unavailable,   // neither the file nor the name can be locked (errorString tells why)
    };

    // The lock of the program's library folder when `path` is empty.
    explicit LNInstanceLock(const QString &path = {});
    // Lets go of the lock, unless keepUntilExit() was called.
    ~LNInstanceLock();
    LNInstanceLock(const LNInstanceLock &) = delete;
    LNInstanceLock &operator=(const LNInstanceLock &) = delete;

    // "<library>/instance.lock".
    static QString defaultPath();

    // Takes the lock without waiting; once Locked, it stays so.
    State tryLock();
    bool isLocked() const { return m_locked; }
    // The lock stays with the process until it ends, whatever becomes of this object.
    void keepUntilExit() { m_keepUntilExit = true; }

    // The process ID that the holder wrote; 0 when none can be read.
    qint64 holderProcessID() const;
    QString errorString() const { return m_error; }
    // Why the file could not be locked when the name alone is the lock; empty otherwise.
    QString fileError() const { return m_fileError; }
    const QString &path() const { return m_path; }

private:
    // The path with its folder resolved (symbolic links, ".", ".."); a folder that is missing is
    // resolved as far as it exists.
    static QString canonicalPath(const QString &path);
    State tryFileLock();
    State tryNameLock();

    QString m_path;
    QString m_error;
    QString m_fileError;
    int m_descriptor = -1;
    int m_socket = -1;
    bool m_fileLocked = false;
    bool m_locked = false;
    bool m_keepUntilExit = false;
};
