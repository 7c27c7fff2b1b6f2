// The store's file-system utilities: the program's folders, temporary paths, the free-name rule
// for copies, and the scan of a file or folder into a KSFileInfo tree. Stateless, so every thread
// may call it; locking files is the callers' business (KSFileLocker).
#pragma once

#include "KSFileInfo.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class KSFileManager
{
public:
    static KSFileManager &instance();

    // The program's own documents folder, its library folder and its private temporary folder;
    // each is created when missing, and is empty when it cannot be.
    static QString documentsFolder();
    static QString libraryFolder();
    static QString tempFolder();
    // A path in the temporary folder, named by a new UUID with the extension "tmp", at which
    // nothing exists; nothing is created there.
    static QString tempItemPath();

    // The user's home folder (there is no sandbox here, so both are the same).
    static QString homeFolder();
    static QString sandboxFolder() { return homeFolder(); }
    // The temporary folder joined with the path's last component, its extension replaced by ext
    // when ext is not empty; null for an empty path or last component.
    static QString tempPathForItemWithExt(const QString &path, const QString &ext);
    // Whether the path lies in the temporary folder, or in the home folder: the folder itself or
    // anything below it, after "." and ".." are resolved (a mere common prefix of the texts, as
    // "<temp>-old", does not count).
    static bool isItemInTemp(const QString &path);
    static bool isItemInSandbox(const QString &path);
    // Deletes each path that lies in the temporary folder and exists; a symbolic link is removed
    // itself, never what it points to.
    static void removeItemsInTemp(const QStringList &paths);
    // The part of the path below the home or the documents folder, beginning with "/" (empty for
    // the folder itself); null when the path does not lie there.
    static QString relativeSandboxPath(const QString &path);
    static QString relativeDocumentsPath(const QString &path);
    // The documents folder joined with the relative path; null for a null one.
    static QString fullDocumentsPath(const QString &relativePath);

    static bool isFolder(const QString &path);
    static bool hasRWAccess(const QString &path);
    // True when a folder is at the path afterwards; false for an empty path or a file there.
    static bool createFolderAtPath(const QString &path);
    // The path itself when nothing is there, else the first free "name N.ext" (N = 1, 2, ...).
    static QString availablePathFromPath(const QString &path);

    // Answers whether a file (never a folder) takes part in a scan.
    using Validation = std::function<bool(const QString &path)>;

    // The tree of the item at the path: depth 0 gives the item alone, 1 the item with its direct
    // entries, any other depth the whole subtree. Files that the validation rejects are left out.
    // A symbolic link to a folder below the scanned path is listed but never entered, so a link
    // cycle cannot make the scan run for ever. Null when nothing exists at the path.
    KSFileInfoPtr fileInfoForPathValidated(const QString &path, const Validation &validation,
                                           int depth) const;
    // The scan keeping only files whose lower-cased path ends with one of the non-empty suffixes
    // (written in lower case without the dot, "lnd"); an empty list keeps every file.
    KSFileInfoPtr fileInfoForPath(const QString &path, const QStringList &suffixes, int depth) const;

    // Sets the modification date of the file or folder at the path.
    bool setModificationDate(const QDateTime &date, const QString &path) const;

private:
    KSFileManager() = default;
};
