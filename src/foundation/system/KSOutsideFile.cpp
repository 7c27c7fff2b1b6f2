/*
 * Turns a path named from outside into either the bytes of a regular file or an error with a text
 * for the user. check() and read() both pass the file's stat data through errorOfStatus(), so the
 * rules on kind and size are the same, and failed system calls go through errorOfErrno(). check()
 * asks about the path, read() about the descriptor it has opened, so its verdict holds for the
 * very file whose bytes follow.
 */
#include "KSOutsideFile.h"

#include "platform/KSUserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString nameOf(const QString &path)
{
    // A path that ends in a slash has no file name; the whole path is then shown, so the message
    // never quotes nothing.
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("KSOutsideFile", text);
}

KSError fileError(KSOutsideFile::ErrorCode code, const QString &text)
{
    return KSError(QString::fromLatin1(KSOutsideFile::kErrorDomain), code, text);
}

KSError errorOfErrno(const QString &path, int error)
{
    // ENOTDIR comes when an earlier part of the path is no folder, as in "a.txt/b"; the file named
    // is then just as missing.
    if (error == ENOENT || error == ENOTDIR)
        return fileError(KSOutsideFile::ErrorMissing, tr("“%1” could not be found.").arg(nameOf(path)));
    return fileError(KSOutsideFile::ErrorUnreadable, tr("“%1” could not be read: %2.")
                                                         .arg(nameOf(path), QString::fromLocal8Bit(std::strerror(error))));
}

// What the status of a file (links resolved) allows.
KSError errorOfStatus(const QString &path, const struct stat &status)
{
    // Tested before S_ISREG, which a folder fails too, so that a folder gets its own message.
    if (S_ISDIR(status.st_mode))
        return fileError(KSOutsideFile::ErrorNotAFile, tr("“%1” is a folder, not a file.").arg(nameOf(path)));
    if (!S_ISREG(status.st_mode)) {
        return fileError(KSOutsideFile::ErrorNotAFile,
                         tr("“%1” is not a regular file (it is a device, a pipe or a socket) and cannot be opened.")
                             .arg(nameOf(path)));
    }
    const qint64 cap = KSOutsideFile::maximumSize();
    if (qint64(status.st_size) > cap) {
        const QLocale locale;
        return fileError(KSOutsideFile::ErrorTooLarge, tr("“%1” is %2, larger than the %3 a file may have.")
                                                           .arg(nameOf(path), locale.formattedDataSize(status.st_size),
                                                                locale.formattedDataSize(cap)));
    }
    return {};
}

}  // namespace

qint64 KSOutsideFile::maximumSize()
{
    bool ok = false;
    const qint64 value = KSUserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(kMaximumSizeKey))
                             .toLongLong(&ok);
    return ok && value > 0 ? value : kDefaultMaximumSize;
}

KSError KSOutsideFile::check(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status;
    // An empty path never reaches stat(), so errno would hold some older value; ENOENT takes its
    // place.
    if (path.isEmpty() || ::stat(name.constData(), &status) != 0)
        return errorOfErrno(path, path.isEmpty() ? ENOENT : errno);
    if (const KSError error = errorOfStatus(path, status))
        return error;
    if (::access(name.constData(), R_OK) != 0)
        return errorOfErrno(path, errno);
    return {};
}

KSOutsideFile::Contents KSOutsideFile::read(const QString &path)
{
    Contents contents;
    if (path.isEmpty()) {
        contents.error = errorOfErrno(path, ENOENT);
        return contents;
    }
    // Without O_NONBLOCK a FIFO would hold the open until some program writes to it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        contents.error = errorOfErrno(path, errno);
        return contents;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0)
        contents.error = errorOfErrno(path, errno);
    else
        contents.error = errorOfStatus(path, status);
    if (!contents.error) {
        // One byte more than the cap tells a file that grew since its status was taken.
        const qint64 cap = maximumSize();
        // With the spare byte an unchanged file needs no resize: 10 bytes get a buffer of 11, one
        // read takes 10 and the next returns 0.
        QByteArray data(qsizetype(std::min<qint64>(status.st_size, cap)) + 1, Qt::Uninitialized);
        qint64 total = 0;
        for (;;) {
            // A full buffer means the file is longer than its status said. It doubles up to cap +
            // 1: with a cap of 100 and a status of 60 the sizes are 61, then 101.
            if (total == data.size()) {
                if (total > cap)
                    break;
                data.resize(qsizetype(std::min<qint64>(2 * total, cap + 1)));
            }
            const ssize_t got = ::read(fd, data.data() + total, size_t(data.size() - total));
            // A signal cut the call short before it read a byte; the read is simply repeated.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                contents.error = errorOfErrno(path, errno);
                break;
            }
            if (got == 0)
                break;
            total += got;
        }
        if (!contents.error && total > cap) {
            // The real size goes into a copy of the status, so errorOfStatus() words this error
            // like any other file over the cap.
            struct stat grown = status;
            grown.st_size = total;
            contents.error = errorOfStatus(path, grown);
        }
        // On an error the data stays empty, so a caller never gets part of a file; otherwise the
        // unfilled tail is cut off.
        if (!contents.error) {
            data.truncate(qsizetype(total));
            contents.data = std::move(data);
        }
    }
    ::close(fd);
    return contents;
}
