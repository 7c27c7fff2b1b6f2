/*
 * Moves a file into the Trash by rename, after writing the info file that goes with it.
 * moveToTrash checks the source, readies the folders, then tries the caller's names in order: each
 * try creates the info file, fills it and renames the source, and removes the info file again if a
 * later step fails. If the folders can't be readied or lie on another device, Qt does the whole
 * move and the caller's names go unused.
 */
#include "KSTrash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype kMaximumCandidates = 10000;

QString homeTrash()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

// A folder of the Trash that is missing is made for the user alone.
bool makePrivateFolder(const QString &path)
{
    // A folder that already exists keeps the permissions it has.
    if (QFileInfo(path).isDir())
        return true;
    return QDir().mkpath(path) && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool onSameDevice(const QString &a, const QString &b)
{
    struct stat first;
    struct stat second;
    // lstat looks at a link itself, since rename moves the link and not its target; a failed call
    // counts as another device.
    return ::lstat(QFile::encodeName(a).constData(), &first) == 0
        && ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev;
}

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    // write may take only part of the data: of 100 bytes with 60 taken, the next round starts at
    // 60 and asks for 40.
    while (done < data.size()) {
        const ssize_t written = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

}  // namespace

QString KSTrash::moveToTrash(const QString &path, const Naming &naming, const QString &restoreFolder)
{
    const QFileInfo source(path);
    // isDir and exists follow links, so isSymLink is what lets links to folders and broken links
    // through.
    if (path.isEmpty() || !naming || (source.isDir() && !source.isSymLink()) || (!source.exists() && !source.isSymLink()))
        return {};
    const QString trash = homeTrash();
    const QString files = trash + QStringLiteral("/files");
    const QString info = trash + QStringLiteral("/info");
    if (!makePrivateFolder(trash) || !makePrivateFolder(files) || !makePrivateFolder(info) || !onSameDevice(path, files)) {
        QString trashed;
        return QFile::moveToTrash(path, &trashed) ? trashed : QString();
    }
    const QByteArray deletionDate =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1();
    for (qsizetype index = 0; index < kMaximumCandidates; ++index) {
        const QString name = naming(index);
        // A slash or a dot name would not stand for an entry directly inside the folder.
        if (name.isEmpty() || name.contains(u'/') || name == QStringLiteral(".") || name == QStringLiteral(".."))
            return {};
        const QString infoPath = info + u'/' + name + QStringLiteral(".trashinfo");
        // The info file is made first, exclusively: it is what reserves the name in the Trash.
        const int fd = ::open(QFile::encodeName(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        const QString trashedPath = files + u'/' + name;
        const QByteArray text = QByteArrayLiteral("[Trash Info]\nPath=")
            + QUrl::toPercentEncoding(QDir(restoreFolder).filePath(name), "/") + QByteArrayLiteral("\nDeletionDate=")
            + deletionDate + '\n';
        const bool written = writeAll(fd, text);
        ::close(fd);
        // A file left in the Trash without its info keeps the name taken too.
        const bool taken = QFileInfo::exists(trashedPath) || QFileInfo(trashedPath).isSymLink();
        if (written && !taken && ::rename(QFile::encodeName(path).constData(), QFile::encodeName(trashedPath).constData()) == 0)
            return trashedPath;
        QFile::remove(infoPath);
        // Only a name taken by a stray file leads to the next candidate; a failed write or rename
        // ends the search.
        if (!written || !taken)
            return {};
    }
    return {};
}
