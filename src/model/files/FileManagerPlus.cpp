#include "FileManagerPlus.h"

#include "foundation/system/KSLog.h"

#include <QDir>
#include <QFileInfo>

void FileManagerPlus::createFolderAtPath(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        return;
    if (path.isEmpty() || !QDir().mkpath(path))
        KSLog::log(QStringLiteral("ERROR::Create folder failed"));
}
