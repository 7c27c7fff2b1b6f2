// The store's side of the sync manager: whether a cycle may start (after the unsaved changes are
// written), what a finished upload means for the model, the merge of a newer file into a document
// being saved, and the file operations that the services run on the documents folder. The store
// registers itself with the sync manager and hands each of these calls to its adapter.
//
// The conflict resolution and the file operations run on the thread of the save or service that
// asks and touch no state of the store; what must reach the model is sent to the main thread.
#pragma once

#include "model/tree/KSTreeItem.h"
#include "model/document/KSDocumentInfo.h"
#include "model/files/KSFileStamp.h"

#include <QHash>
#include <QMutex>

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

class KSDocumentManager;
class KSSerializationProtocol;

class KSStoreSyncAdapter
{
public:
    explicit KSStoreSyncAdapter(KSDocumentManager &store) : m_store(store) {}

    // ---- sync manager (the store's KSSyncManagerDelegate) ----------------------------------------
    std::optional<bool> shouldStartSyncing();
    // The cycle that the store let start has ended.
    void cycleClosed();
    void changesInDocumentFolder();
    std::optional<bool> shouldRemoveFileService(const QString &path) const;
    std::optional<bool> fileSyncedService(const QString &path, const QString &serviceID);

    // ---- data source (the store's KSSyncManagerDataSource) ---------------------------------------
    static bool canMergeConflictVersionsForItem(const QString &fileName);
    void updateItemModificationDate(const QVariantMap &info);
    void fileDateChanged(const QString &path, const KSFileStamp &before, const KSFileStamp &after);
    static void fileWrittenWithVersion(const QString &path, const KSFileStamp &stamp, qint64 version);
    KSDocumentInfoPtr loadDocumentFile(const QUrl &url, const QString &name, bool baseVersion);
    static bool saveDocumentWithBase(const KSDocumentInfoPtr &node, const KSDocumentInfoPtr &base);
    qint64 itemVersionNumberIsModified(const QString &path, bool *isModified);
    bool incrementFileVersion(const QString &path, qint64 *version, bool update);
    void fileSentAsVersion(const QString &path, qint64 version);
    // change: the stamps of the file before and after the rewrite that gave it the version.
    void incrementVersionOfLoadedDoc(const QVariantMap &info, const std::optional<KSFileStampChange> &change = {});
    QStringList usedSandboxFiles() const;
    bool hasLocalData() const;
    static bool moveFileToTrash(const QString &path);
    bool backupData();
    KSTreeItemPtr docsTreeToSyncWithEvernote() const;

    // ---- the save's conflict (the store's KSDocInfoArchDelegate) ---------------------------------
    std::optional<bool> resolveConflictBetweenLoadedAndSandbox(KSSerializationProtocol *object, const QString &path);

private:
    // A document in step with its file as it was before the change is with the file as a sync
    // service left it, having only its version or date changed.
    static void keepInStepWithFile(KSDocumentInfo &node, const KSFileStampChange &change);
    // The version a file was sent as, while it is still the file that was sent.
    std::optional<qint64> sentVersion(const QString &path);

    KSDocumentManager &m_store;
    // Files sent on as a version that their own bytes do not name (any thread).
    struct SentFile
    {
        KSFileStamp stamp;
        qint64 version = -1;
    };
    QMutex m_sentMutex;
    QHash<QString, SentFile> m_sentFiles;
};
