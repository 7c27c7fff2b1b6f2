/*
 * Takes two locks in a fixed order, the file and then the socket name, and counts as locked only
 * once the name is bound. A file that cannot be locked is tolerated, while one held elsewhere ends
 * the try at once. Both descriptors stay open after a failed try, so a caller can poll tryLock()
 * cheaply.
 */
#include "LNInstanceLock.h"

#include "foundation/system/KSPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

LNInstanceLock::LNInstanceLock(const QString &path)
    : m_path(path.isEmpty() ? defaultPath() : path)
{
}

LNInstanceLock::~LNInstanceLock()
{
    // Both descriptors stay open on purpose: closing either would free its lock before the process
    // ends.
    if (m_keepUntilExit)
        return;
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    if (m_socket >= 0)
        ::close(m_socket);
}

QString LNInstanceLock::defaultPath()
{
    const QString library = KSPaths::libraryPath();
    return library.isEmpty() ? QString() : QDir(library).filePath(QStringLiteral("instance.lock"));
}

LNInstanceLock::State LNInstanceLock::tryLock()
{
    if (m_locked)
        return State::Locked;
    if (m_path.isEmpty()) {
        m_error = QStringLiteral("there is no library folder");
        return State::Unavailable;
    }
    const State file = tryFileLock();
    if (file == State::HeldElsewhere)
        return file;
    const State name = tryNameLock();
    if (name != State::Locked) {
        // A file lock kept without the name would make other starts see a holder although
        // isLocked() is false here.
        if (m_fileLocked) {
            ::flock(m_descriptor, LOCK_UN);
            m_fileLocked = false;
        }
        return name;
    }
    m_locked = true;
    // A successful tryNameLock() leaves m_error alone, so it still holds the file's reason and
    // must be copied before it is cleared.
    m_fileError = file == State::Locked ? QString() : m_error;
    m_error.clear();
    if (!m_fileLocked)
        return State::Locked;
    // Emptied first, as a shorter ID would leave old digits behind: "99" written over "12345"
    // gives "99", a line break and "45", which holderProcessID() reads as 0.
    const QByteArray processID = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(m_descriptor, 0) != 0
        || ::pwrite(m_descriptor, processID.constData(), size_t(processID.size()), 0) != processID.size()) {
        // Only the waiting start's message misses it.
        m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    return State::Locked;
}

LNInstanceLock::State LNInstanceLock::tryFileLock()
{
    if (m_descriptor < 0) {
        // No O_TRUNC: a start that has yet to learn whether the lock is taken must not wipe the
        // holder's process ID.
        m_descriptor = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_descriptor < 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return State::Unavailable;
        }
    }
    int result;
    do {
        result = ::flock(m_descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno == EWOULDBLOCK)
            return State::HeldElsewhere;
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return State::Unavailable;
    }
    m_fileLocked = true;
    return State::Locked;
}

LNInstanceLock::State LNInstanceLock::tryNameLock()
{
    if (m_socket < 0) {
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_socket < 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return State::Unavailable;
        }
    }
    // The name: a leading zero byte puts it in the abstract namespace, where no file stands for it.
    const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(canonicalPath(m_path)), QCryptographicHash::Sha256)
                                  .toHex()
                                  .left(32);
    // At most 17 + 10 + 1 + 32 = 60 bytes, which fits sun_path after the zero byte; the copy below
    // does not check.
    const QByteArray name = "lintavo-instance-" + QByteArray::number(::getuid()) + '-' + digest;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    // Every byte within the length belongs to an abstract name, so the unused rest of sun_path is
    // left out.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(m_socket, reinterpret_cast<const sockaddr *>(&address), length) == 0)
        return State::Locked;
    if (errno == EADDRINUSE)
        return State::HeldElsewhere;
    m_error = QString::fromLocal8Bit(std::strerror(errno));
    return State::Unavailable;
}

QString LNInstanceLock::canonicalPath(const QString &path)
{
    // The lock file itself is named as written (it may be a folder, or missing); its folder, or
    // the part of it that exists, is resolved, and what is missing below that kept as written.
    const QFileInfo file(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QString existing = file.absolutePath();
    QString missing = file.fileName();
    QString canonical = QFileInfo(existing).canonicalFilePath();
    // With /home/a existing but x missing, /home/a/x/y/instance.lock climbs to /home/a while the
    // missing part grows to x/y/instance.lock.
    while (canonical.isEmpty() && existing != QDir::rootPath()) {
        const QFileInfo folder(existing);
        missing = folder.fileName() + u'/' + missing;
        existing = folder.absolutePath();
        canonical = QFileInfo(existing).canonicalFilePath();
    }
    return QDir::cleanPath(canonical + u'/' + missing);
}

qint64 LNInstanceLock::holderProcessID() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    // An empty file or text that is no positive number gives 0.
    const qint64 processID = file.read(32).trimmed().toLongLong(&ok);
    return ok && processID > 0 ? processID : 0;
}
