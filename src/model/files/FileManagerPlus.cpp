/*
 * Small file-system helpers that create a folder, look up a file's modification date and empty a
 * folder; only a failed creation is logged.
 */
#include "FileManagerPlus.h"

#include "foundation/system/KSLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void FileManagerPlus::createFolderAtPath(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links, so a dangling link is recognised, and left alone, only by the second
    // test.
    if (info.exists() || info.isSymLink())
        return;
    if (path.isEmpty() || !QDir().mkpath(path))
        KSLog::log(QStringLiteral("ERROR::Create folder failed"));
}

QDateTime FileManagerPlus::modificationDateForFileAtPath(const QString &fileName, const QString &folder)
{
    if (fileName.isEmpty() || folder.isEmpty())
        return {};
    const QFileInfo info(QDir(folder).filePath(fileName));
    return info.exists() ? info.lastModified() : QDateTime();
}

void FileManagerPlus::clearFolderAtPath(const QString &folder)
{
    // QDir takes an empty path as the current directory, whose contents would then be deleted.
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    // Without NoDotAndDotDot the loop would also reach the folder itself and its parent.
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // removeRecursively removes links inside as links, never following them.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}
