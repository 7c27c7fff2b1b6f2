/*
 * Reads a file's status by descriptor or by path and reduces it to a comparable stamp. Both ways
 * share one conversion and accept regular files only.
 */
#include "KSFileStamp.h"

#include <QFile>

#include <sys/stat.h>

namespace {

KSFileStamp stampOf(const struct stat &status)
{
    // Seconds are widened to 64 bits before the multiplication: 2 s and 5 ns give 2000000005.
    return {quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
            qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
            qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec};
}

}  // namespace

std::optional<KSFileStamp> KSFileStamp::ofDescriptor(int fd)
{
    struct stat status;
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return stampOf(status);
}

std::optional<KSFileStamp> KSFileStamp::ofPath(const QString &path)
{
    struct stat status;
    // stat follows a symbolic link, so the stamp is that of the target.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return stampOf(status);
}
