/*
 * Resolves the program's folders and temporary names, tests where a path lies, and scans the file
 * system into KSFileInfo trees. The tests of place rest on pathBelowFolder, whose null result
 * means outside and whose empty result means the folder itself, so callers choose between isNull
 * and isEmpty with care. The suffix scan only builds a validation and passes it to the recursive
 * scan. Nothing is reserved by the methods that look for a free name: it was free when checked,
 * and the caller creates the item.
 */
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

// The part of the path below the folder ("/a/b"; "" for the folder itself), or null when it does
// not lie there. Both are compared with "." and ".." resolved, so no path climbs out.
QString pathBelowFolder(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return {};
    const QString cleanPath = QDir::cleanPath(path);
    const QString cleanFolder = QDir::cleanPath(folder);
    // Empty but not null, which keeps the folder itself apart from a path outside it.
    if (cleanPath == cleanFolder)
        return QStringLiteral("");
    // The closing slash keeps "/a/bc" from passing as an item of "/a/b". The root already ends
    // with one and must not get a second.
    const QString prefix = cleanFolder.endsWith(QLatin1Char('/')) ? cleanFolder : cleanFolder + QLatin1Char('/');
    if (!cleanPath.startsWith(prefix))
        return {};
    // Starts at the prefix's own slash: for the folder "/a" the prefix "/a/" has 3 characters, so
    // "/a/b/c" is cut at index 2 and gives "/b/c".
    return cleanPath.mid(prefix.size() - 1);
}

}  // namespace

KSFileManager &KSFileManager::instance()
{
    // Never destroyed: the worker threads use it, also while the process ends.
    static auto *manager = new KSFileManager;
    return *manager;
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

QString KSFileManager::homeFolder()
{
    return QDir::homePath();
}

QString KSFileManager::tempPathForItemWithExt(const QString &path, const QString &ext)
{
    // Without a slash lastIndexOf gives -1, so the whole text is the name; a path ending in a
    // slash has an empty name. "." and ".." are refused below because they would name the
    // temporary folder or its parent.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    QString tempName = name;
    if (!ext.isEmpty()) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // Only the last extension is replaced: "a.tar.gz" with "zip" gives "a.tar.zip". A dot at
        // index 0 begins the name, so ".profile" with "txt" gives ".profile.txt".
        tempName = (dot > 0 ? name.left(dot) : name) + QLatin1Char('.') + ext;
    }
    return tempFolder() + QLatin1Char('/') + tempName;
}

bool KSFileManager::isItemInTemp(const QString &path)
{
    return !pathBelowFolder(path, tempFolder()).isNull();
}

bool KSFileManager::isItemInSandbox(const QString &path)
{
    return !pathBelowFolder(path, homeFolder()).isNull();
}

void KSFileManager::removeItemsInTemp(const QStringList &paths)
{
    const QString folder = tempFolder();
    // Empty when the folder does not exist; pathBelowFolder then answers null for each path below
    // and nothing is deleted.
    const QString canonicalFolder = QDir(folder).canonicalPath();
    for (const QString &path : paths) {
        const QString cleanPath = QDir::cleanPath(path);
        // isEmpty rejects both a path outside and the temporary folder itself, which must not be
        // deleted.
        if (pathBelowFolder(cleanPath, folder).isEmpty() || !existsAt(cleanPath))
            continue;
        // The entry's own folder must really be the temporary one or lie in it, so that a link
        // among the folders on the way cannot lead the deletion elsewhere.
        const QFileInfo info(cleanPath);
        // isNull rather than isEmpty, because for a direct entry the parent is the temporary
        // folder itself and the result is empty.
        if (pathBelowFolder(info.dir().canonicalPath(), canonicalFolder).isNull())
            continue;
        // isDir() is also true for a link to a folder, so without the link test the contents of
        // the target would be deleted.
        if (info.isDir() && !info.isSymLink())
            QDir(cleanPath).removeRecursively();
        else
            QFile::remove(cleanPath);
    }
}

QString KSFileManager::relativeSandboxPath(const QString &path)
{
    return pathBelowFolder(path, homeFolder());
}

QString KSFileManager::relativeDocumentsPath(const QString &path)
{
    return pathBelowFolder(path, documentsFolder());
}

QString KSFileManager::fullDocumentsPath(const QString &relativePath)
{
    // Null means the path was not in the documents folder, while an empty text gives that folder
    // itself. cleanPath merges the double slash that arises when the relative path begins with
    // "/", as relativeDocumentsPath returns it.
    if (relativePath.isNull())
        return {};
    return QDir::cleanPath(documentsFolder() + QLatin1Char('/') + relativePath);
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
    // A file or a dangling link at the path gives false here without an attempt to create
    // anything.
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
    // The dot is searched in the whole path, so it may belong to a folder: in "/a.b/file" the dot
    // is at 2 and the name starts at 5, so there is no extension.
    const bool hasExtension = dot > nameStart;
    const QString stem = hasExtension ? path.left(dot) : path;
    const QString extension = hasExtension ? path.mid(dot) : QString();
    for (qint64 number = 1;; ++number) {
        const QString candidate = stem + QLatin1Char(' ') + QString::number(number) + extension;
        if (!existsAt(candidate))
            return candidate;
    }
}

KSFileInfoPtr KSFileManager::fileInfoForPathValidated(const QString &path,
                                                      const Validation &validation,
                                                      int depth) const
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    // exists() follows links, so a dangling link is left out of the tree.
    if (!info.exists())
        return {};
    const bool folder = info.isDir();
    // Folders skip the validation, so one without an accepted file is still listed. A rejected
    // file gives null even when it is the scanned path itself.
    if (!folder && validation && !validation(path))
        return {};

    KSFileInfoPtr node = KSFileInfo::fileInfo();
    node->setPath(path);
    node->setIsFolder(folder);
    node->setModificationDate(info.lastModified());
    // A negative size would wrap to a huge number in the unsigned conversion, so it is raised to 0
    // first.
    node->setSize(quint64(std::max<qint64>(info.size(), 0)));
    if (depth == 0 || !folder)
        return node;

    const QStringList names =
        QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    for (const QString &name : names) {
        const QString entry = prefix + name;
        // Depth 1 gives its entries depth 0. Any other depth passes on 2, which then repeats
        // itself down the tree, so 3 does not mean three levels. A link gets 0 and becomes a node
        // without children.
        const int entryDepth = depth == 1 || QFileInfo(entry).isSymLink() ? 0 : 2;
        if (KSFileInfoPtr child = fileInfoForPathValidated(entry, validation, entryDepth))
            node->addChild(child);
    }
    return node;
}

KSFileInfoPtr KSFileManager::fileInfoForPath(const QString &path, const QStringList &suffixes,
                                             int depth) const
{
    QStringList wanted;
    for (const QString &suffix : suffixes) {
        if (!suffix.isEmpty())
            wanted.append(suffix);
    }
    Validation validation;
    // Tests the list as given, not the filtered one: a list holding only empty suffixes rejects
    // every file, while an empty list leaves the validation unset and accepts every file.
    if (!suffixes.isEmpty()) {
        validation = [wanted](const QString &file) {
            // Only the path is lowered, so "X.LND" matches the suffix "lnd", but a suffix given as
            // "LND" matches nothing.
            const QString lower = file.toLower();
            return std::any_of(wanted.cbegin(), wanted.cend(),
                               [&lower](const QString &suffix) { return lower.endsWith(suffix); });
        };
    }
    return fileInfoForPathValidated(path, validation, depth);
}

bool KSFileManager::setModificationDate(const QDateTime &date, const QString &path) const
{
    if (!date.isValid() || path.isEmpty() || !existsAt(path))
        return false;
    const qint64 milliseconds = date.toMSecsSinceEpoch();
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // leave the access time alone
    times[1].tv_sec = time_t(milliseconds / 1000);
    times[1].tv_nsec = long(milliseconds % 1000) * 1000000;
    // Before 1970 the remainder is negative, but tv_nsec must lie from 0 to 999999999. For -1500
    // ms the division gives -1 s and -500000000 ns, which becomes -2 s and 500000000 ns.
    if (times[1].tv_nsec < 0) {
        times[1].tv_sec -= 1;
        times[1].tv_nsec += 1000000000;
    }
    // utimensat works for folders too, which QFileDevice::setFileTime (an open file) does not.
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}
