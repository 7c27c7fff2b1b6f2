#include "KSAtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// -1: no failure; otherwise the Step that fails, with the error number it fails with.
std::atomic<int> s_failingStep = -1;
std::atomic<int> s_failingErrorNumber = EIO;

thread_local int t_firstFailure = 0;

bool failsAt(KSAtomicFile::Step step)
{
    if (s_failingStep.load() != int(step))
        return false;
    errno = s_failingErrorNumber;  // what the error text then reports
    return true;
}

QString systemError(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

}  // namespace

struct KSAtomicFile::Temporary
{
    QTemporaryFile file;

    explicit Temporary(const QString &pattern) : file(pattern) {}
};

KSAtomicFile::KSAtomicFile(QString path)
    : m_path(std::move(path))
{
}

KSAtomicFile::~KSAtomicFile() = default;

QString KSAtomicFile::temporaryFileTarget(const QString &fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.[A-Za-z0-9]{6}$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    return match.hasMatch() ? match.captured(1) : QString();
}

void KSAtomicFile::setFailingStepForTesting(std::optional<Step> step, int errorNumber)
{
    s_failingErrorNumber.store(errorNumber);
    s_failingStep.store(step ? int(*step) : -1);
}

int KSAtomicFile::takeFirstFailureOfThread()
{
    return std::exchange(t_firstFailure, 0);
}

bool KSAtomicFile::fail(const QString &message, int errorNumber)
{
    m_errorString = message;
    // Some failures come without one (an empty name); they are still failures.
    m_errorNumber = errorNumber != 0 ? errorNumber : EIO;
    if (t_firstFailure == 0)
        t_firstFailure = m_errorNumber;
    m_temporary.reset();  // removes the temporary file
    return false;
}

bool KSAtomicFile::write(const QByteArray &data)
{
    return open() && append(data) && commit();
}

bool KSAtomicFile::open()
{
    m_errorString.clear();
    m_errorNumber = 0;
    m_stamp.reset();
    if (m_path.isEmpty())
        return fail(QStringLiteral("No file name given"), EINVAL);
    // A symbolic link in the file's place (one the user made) stays a link: the write goes
    // through it to the file it names.
    m_target = m_path;
    if (const QFileInfo link(m_path); link.isSymLink()) {
        m_target = link.canonicalFilePath();
        if (m_target.isEmpty()) {
            return fail(QStringLiteral("Cannot write %1: it is a symbolic link to %2, which is missing")
                            .arg(m_path, link.symLinkTarget()),
                        ENOENT);
        }
    }
    const QFileInfo target(m_target);
    m_folder = target.absolutePath();
    errno = 0;
    if (!QDir().mkpath(m_folder))
        return fail(QStringLiteral("Cannot create the folder %1").arg(m_folder), errno);

    // Beside the target, so that the rename stays within one file system.
    m_temporary = std::make_unique<Temporary>(m_folder + QStringLiteral("/.") + target.fileName()
                                              + QStringLiteral(".XXXXXX"));
    QTemporaryFile &temporary = m_temporary->file;
    errno = 0;
    if (failsAt(Step::TemporaryFile) || !temporary.open()) {
        const int error = errno;
        return fail(QStringLiteral("Cannot create a temporary file in %1: %2")
                        .arg(m_folder, error != 0 ? systemError(error) : temporary.errorString()),
                    error);
    }
    if (target.exists())
        temporary.setPermissions(QFile::permissions(m_target));
    return true;
}

bool KSAtomicFile::append(QByteArrayView data)
{
    if (!m_temporary)
        return false;
    const int fd = m_temporary->file.handle();
    const char *next = data.data();
    qsizetype left = data.size();
    while (left > 0 && !failsAt(Step::Write)) {
        const ssize_t written = ::write(fd, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        next += written;
        left -= written;
    }
    if (left > 0 || failsAt(Step::Write)) {
        const int error = errno;
        return fail(QStringLiteral("Cannot write %1: %2").arg(m_path, systemError(error)), error);
    }
    return true;
}

bool KSAtomicFile::commit()
{
    if (!m_temporary)
        return false;
    QTemporaryFile &temporary = m_temporary->file;
    const auto failWithErrno = [&](const QString &message) {
        const int error = errno;
        return fail(message.arg(m_path, systemError(error)), error);
    };
    if (failsAt(Step::Flush) || !temporary.flush())
        return failWithErrno(QStringLiteral("Cannot flush %1 to disk: %2"));
    if (m_modificationDate.isValid()) {
        const qint64 milliseconds = m_modificationDate.toMSecsSinceEpoch();
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;  // the access time stays
        times[1].tv_sec = time_t(milliseconds / 1000);
        times[1].tv_nsec = long(milliseconds % 1000) * 1000000;
        if (times[1].tv_nsec < 0) {
            times[1].tv_sec -= 1;
            times[1].tv_nsec += 1000000000;
        }
        if (::futimens(temporary.handle(), times) != 0)
            return failWithErrno(QStringLiteral("Cannot date %1: %2"));
    }
    // A full disk may show only here: file systems that allocate late report it when the data is
    // forced to disk.
    if (::fsync(temporary.handle()) != 0)
        return failWithErrno(QStringLiteral("Cannot flush %1 to disk: %2"));

    if (m_beforeReplace) {
        if (std::optional<KSFileStamp> coming = KSFileStamp::ofDescriptor(temporary.handle())) {
            coming->changedNs = 0;
            // A file in place that the note does not know of would have the note's older
            // state laid over it after a crash: the old file stays instead, and the save fails.
            if (!m_beforeReplace(*coming))
                return fail(QStringLiteral("Cannot replace %1: its note was not written in time").arg(m_path), ETIMEDOUT);
        }
    }

    const QByteArray from = QFile::encodeName(temporary.fileName());
    const QByteArray to = QFile::encodeName(m_target);
    const bool renamed = !failsAt(Step::Rename)
        && (m_replacesExisting ? ::rename(from.constData(), to.constData())
                               : ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE))
            == 0;
    if (!renamed) {
        const int error = errno;
        return fail(QStringLiteral("Cannot replace %1: %2").arg(m_path, systemError(error)), error);
    }
    temporary.setAutoRemove(false);  // it is the target now
    m_stamp = KSFileStamp::ofDescriptor(temporary.handle());
    m_temporary.reset();

    // The new file is in place; syncing the folder only makes the rename durable, so a failure
    // here does not undo the write.
    const int folderHandle = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderHandle >= 0) {
        ::fsync(folderHandle);
        ::close(folderHandle);
    }
    return true;
}
