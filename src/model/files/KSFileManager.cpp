#include "KSFileManager.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSPaths.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Something is at the path, a dangling symbolic link included (it would block a new file too).
bool existsAt(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

}  // namespace

KSFileManager &KSFileManager::instance()
{
    static KSFileManager manager;
    return manager;
}

QString KSFileManager::documentsFolder()
{
    return KSPaths::applicationDocumentsPath();
}

QString KSFileManager::libraryFolder()
{
    return KSPaths::libraryPath();
}

QString KSFileManager::tempFolder()
{
    return KSPaths::temporaryPath();
}

QString KSFileManager::tempItemPath()
{
    const QString folder = tempFolder();
    QString path;
    do {
        path = folder + QLatin1Char('/') + newUUIDString() + QStringLiteral(".tmp");
    } while (existsAt(path));
    return path;
}

bool KSFileManager::isFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool KSFileManager::hasRWAccess(const QString &path)
{
    return !path.isEmpty() && ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0;
}

bool KSFileManager::createFolderAtPath(const QString &path)
{
    if (path.isEmpty())
        return false;
    if (existsAt(path))
        return isFolder(path);
    return QDir().mkpath(path);
}

QString KSFileManager::availablePathFromPath(const QString &path)
{
    if (path.isEmpty() || !existsAt(path))
        return path;
    // The extension is what follows the last dot of the last component, unless that dot begins
    // the name (".profile" has none).
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot > nameStart;
    const QString stem = hasExtension ? path.left(dot) : path;
    const QString extension = hasExtension ? path.mid(dot) : QString();
    for (qint64 number = 1;; ++number) {
        const QString candidate = stem + QLatin1Char(' ') + QString::number(number) + extension;
        if (!existsAt(candidate))
            return candidate;
    }
}

KSFileInfoPtr KSFileManager::fileInfoForPathWithValidationBlockRecursive(const QString &path,
                                                                         const Validation &validation,
                                                                         int depth) const
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    const bool folder = info.isDir();
    if (!folder && validation && !validation(path))
        return {};

    KSFileInfoPtr node = KSFileInfo::fileInfo();
    node->setPath(path);
    node->setIsFolder(folder);
    node->setModificationDate(info.lastModified());
    node->setSize(quint64(std::max<qint64>(info.size(), 0)));
    if (depth == 0 || !folder)
        return node;

    const QStringList names =
        QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    for (const QString &name : names) {
        const QString entry = prefix + name;
        const int entryDepth = depth == 1 || QFileInfo(entry).isSymLink() ? 0 : 2;
        if (KSFileInfoPtr child = fileInfoForPathWithValidationBlockRecursive(entry, validation, entryDepth))
            node->addChild(child);
    }
    return node;
}

KSFileInfoPtr KSFileManager::fileInfoForPathWithExtRecursive(const QString &path, const QStringList &suffixes,
                                                             int depth) const
{
    QStringList wanted;
    for (const QString &suffix : suffixes) {
        if (!suffix.isEmpty())
            wanted.append(suffix);
    }
    Validation validation;
    if (!suffixes.isEmpty()) {
        validation = [wanted](const QString &file) {
            const QString lower = file.toLower();
            return std::any_of(wanted.cbegin(), wanted.cend(),
                               [&lower](const QString &suffix) { return lower.endsWith(suffix); });
        };
    }
    return fileInfoForPathWithValidationBlockRecursive(path, validation, depth);
}

bool KSFileManager::setModificationDateToItem(const QDateTime &date, const QString &path) const
{
    if (!date.isValid() || path.isEmpty() || !existsAt(path))
        return false;
    const qint64 milliseconds = date.toMSecsSinceEpoch();
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // leave the access time alone
    times[1].tv_sec = time_t(milliseconds / 1000);
    times[1].tv_nsec = long(milliseconds % 1000) * 1000000;
    if (times[1].tv_nsec < 0) {
        times[1].tv_sec -= 1;
        times[1].tv_nsec += 1000000000;
    }
    // utimensat works for folders too, which QFileDevice::setFileTime (an open file) does not.
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}
