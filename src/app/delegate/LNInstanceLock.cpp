#include "LNInstanceLock.h"

#include "foundation/system/KSPaths.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

LNInstanceLock::LNInstanceLock(const QString &path)
    : m_path(path.isEmpty() ? defaultPath() : path)
{
}

LNInstanceLock::~LNInstanceLock()
{
    if (m_descriptor >= 0 && !m_keepUntilExit)
        ::close(m_descriptor);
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
    if (m_descriptor < 0) {
        if (m_path.isEmpty()) {
            m_error = QStringLiteral("there is no library folder");
            return State::Unavailable;
        }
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
    m_locked = true;
    const QByteArray processID = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(m_descriptor, 0) != 0
        || ::pwrite(m_descriptor, processID.constData(), size_t(processID.size()), 0) != processID.size()) {
        // Only the waiting start's message misses it.
        m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    return State::Locked;
}

qint64 LNInstanceLock::holderProcessID() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 processID = file.read(32).trimmed().toLongLong(&ok);
    return ok && processID > 0 ? processID : 0;
}
