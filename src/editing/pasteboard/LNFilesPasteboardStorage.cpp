#include "LNFilesPasteboardStorage.h"

#include "LNFilesPasteboardStorageDataSource.h"

#include "foundation/system/KSLog.h"
#include "foundation/system/KSPaths.h"
#include "model/document/DMDocumentInfo.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A folder of the user's own, reached without following a link.
bool isOwnFolder(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && status.st_uid == ::geteuid();
}

// Creates the folder (mode 0700) when nothing is at its path; answers whether it is usable.
bool ensureStorageFolder()
{
    const QString path = LNFilesPasteboardStorage::storagePath();
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status;
    if (::lstat(encoded.constData(), &status) != 0 && ::mkdir(encoded.constData(), 0700) != 0) {
        KSLog::log(u"ERROR::Create folder failed"_s);
        return false;
    }
    if (!isOwnFolder(path) || ::chmod(encoded.constData(), 0700) != 0) {
        KSLog::log(u"ERROR::Create folder failed"_s);
        return false;
    }
    return true;
}

} // namespace

LNFilesPasteboardStorage::LNFilesPasteboardStorage()
{
    ensureStorageFolder();
}

QString LNFilesPasteboardStorage::storagePath()
{
    return KSPaths::temporaryPath() + u"/PasteboardStorage"_s;
}

void LNFilesPasteboardStorage::setFilesIDS(const std::optional<QStringList> &ids)
{
    resetPastBoard();
    if (!m_dataSource)
        return;
    m_rootSelectedItems = m_dataSource->topLevelItemIds(this, ids);
    if (!ensureStorageFolder())
        return;
    const QString folder = storagePath();
    for (const QString &id : std::as_const(*m_rootSelectedItems)) {
        // Documents and folders only; anything else, or an ID nobody knows, is skipped.
        if (const auto node = std::dynamic_pointer_cast<DMDocumentInfo>(
                m_dataSource->storedElement(this, id)))
            node->saveToPath(folder);
    }
}

QStringList LNFilesPasteboardStorage::filePathsArray() const
{
    const QString folder = storagePath();
    if (!isOwnFolder(folder))
        return {};
    QStringList paths;
    const QDir dir(folder);
    for (const QString &name :
         dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort))
        paths << dir.filePath(name);
    return paths;
}

void LNFilesPasteboardStorage::resetPastBoard()
{
    m_rootSelectedItems.reset();
    if (!isOwnFolder(storagePath()))
        return;
    // A link is removed itself, never what it points to; removeRecursively does not follow the
    // links inside a sub-folder either. What cannot be removed stays.
    for (const QFileInfo &entry : QDir(storagePath()).entryInfoList(
             QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort)) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}
