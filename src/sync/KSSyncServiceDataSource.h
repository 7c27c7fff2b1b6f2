// How the sync services read and write the local store (the document store implements it). The
// file operations run on the calling service's thread; those marked "main thread" answer nothing
// elsewhere.
#pragma once

#include "foundation/collections/KSIndexPath.h"
#include "model/document/KSDocumentInfo.h"
#include "model/files/KSFileStamp.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class QIODevice;

class KSSyncServiceDataSource
{
public:
    virtual ~KSSyncServiceDataSource() = default;

    virtual QString documentsFolder() = 0;
    // Tells the files that belong to the store (by file name); the services keep to those.
    virtual std::function<bool(const QString &fileName)> ftValidationBlock() = 0;
    // Whether two conflicting versions of that file may be merged.
    virtual bool canMergeConflictVersionsForItem(const QString &fileName) = 0;
    // The rest is optional (the defaults answer none).
    // Gives the loaded document at info["path"] the modification date info["date"].
    virtual void updateItemModificationDate(const QVariantMap & /*info*/) {}
    // The service changed the file at path in its date alone, from the stamp `before` to `after`,
    // holding the file's lock: what the store knows of the file's bytes holds for it as it is, and
    // a loaded document that was in step with it stays so.
    virtual void fileDateChanged(const QString & /*path*/, const KSFileStamp & /*before*/,
                                 const KSFileStamp & /*after*/)
    {
    }
    // The service wrote the file at path (a copy outside the documents folder) with that version
    // and no changes of its own: while the file keeps that stamp, the version is known unread.
    virtual void fileWrittenWithVersion(const QString & /*path*/, const KSFileStamp & /*stamp*/,
                                        qint64 /*version*/)
    {
    }

    // A new node read from the file, or the base version kept in it; name is the file name the
    // file stands for when it is kept under another one (a downloaded copy).
    virtual KSDocumentInfoPtr loadDocumentFile(const QUrl & /*url*/, const QString & /*name*/,
                                               bool /*baseVersion*/)
    {
        return {};
    }
    // Writes the node (marked modified, its path set to the target) with that base version.
    virtual bool saveDocumentWithBase(const KSDocumentInfoPtr & /*node*/, const KSDocumentInfoPtr & /*base*/)
    {
        return false;
    }
    // The file's version number (-1 for none) and whether it holds local changes.
    virtual qint64 itemVersionNumberIsModified(const QString & /*path*/, bool * /*isModified*/) { return -1; }
    // Stamps the file as transferred: the given version (or its own plus one when *version is
    // below 0 or no cell is given, written back into the cell); with update the loaded node takes
    // it, and stays in step with the file when it was before (only the stamp changed in it).
    virtual bool incrementFileVersion(const QString & /*path*/, qint64 * /*version*/,
                                      bool /*update*/)
    {
        return false;
    }
    // The file was sent on as that version (its copy stamped with it as it was written) and stays
    // as it is: the loaded document takes the version, as incrementFileVersion() with update gives
    // it, and while the file stays as it is now, itemVersionNumberIsModified() answers that
    // version and no local changes. The calling thread holds the file's lock.
    virtual void fileSentAsVersion(const QString & /*path*/, qint64 /*version*/) {}
    // The file's bytes, stamped as incrementFileVersion() stamps them, written to target in one
    // pass (the file stays as it is); none, with nothing written, when it cannot be done so and
    // the copy is to be made and stamped in two steps.
    virtual std::optional<bool> copyFileWithVersion(const QString & /*path*/, QIODevice & /*target*/,
                                                    qint64 * /*version*/)
    {
        return std::nullopt;
    }
    // A file of the documents folder that a pass removes (another computer removed it, or the
    // other side's data was chosen) goes to the desktop Trash the way the store's deleted
    // documents go, never straight away; true when nothing is left at the path. The calling
    // thread holds the file's lock.
    virtual bool moveFileToTrash(const QString & /*path*/) { return false; }
    // Main thread: the file names in the documents folder that the store uses.
    virtual QStringList usedSandboxFiles() { return {}; }
    // Main thread: whether the store holds anything of its own yet.
    virtual bool hasLocalData() { return false; }
    // Main thread: replaces the backup export of the whole tree; whether it was made.
    virtual bool backupData() { return false; }
    // Main thread: the next load replaces the model instead of merging into it.
    virtual void forceLoadCleanSandboxData() {}
    // Main thread: the tree the user sees.
    virtual KSTreeItemPtr docsTreeToSyncWithEvernote() { return {}; }
    // Main thread: a new folder or document (marked modified) inserted into that tree at the
    // index path, with the ID (a fresh one when empty) and the title when given; none without a
    // tree or a place there.
    virtual KSDocumentInfoPtr createDocWithIDAtPath(bool /*isGroup*/, const QString & /*title*/,
                                                    const QString & /*id*/, const KSIndexPath & /*path*/)
    {
        return {};
    }
    // Main thread: the settings item that new documents take their defaults from; none before
    // the store's data is loaded.
    virtual KSDocumentInfoPtr appSettings() const { return {}; }
};
