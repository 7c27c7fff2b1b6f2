/*
 * Derives each folder from a generic XDG location or from libraryPath(), and passes it through
 * ensured(), which creates it with its missing parents on each call.
 */
#include "KSPaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

const QString kProgramFolder = QStringLiteral("Lintavo");

QString ensured(const QString &path, QFile::Permissions permissions = {})
{
    QDir().mkpath(path);
    // Set on each call, not just on creation, so a folder that already exists with wider rights is
    // narrowed too.
    if (permissions)
        QFile::setPermissions(path, permissions);
    return path;
}

}  // namespace

QString KSPaths::libraryPath()
{
    return ensured(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
                   + kProgramFolder);
}

QString KSPaths::applicationDocumentsPath()
{
    return ensured(libraryPath() + QStringLiteral("/Documents"));
}

QString KSPaths::cachesPath()
{
    return ensured(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/')
                   + kProgramFolder);
}

QString KSPaths::temporaryPath()
{
    return ensured(libraryPath() + QStringLiteral("/.tmp"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
