// The sync service "AWS": keeps the documents folder of the local store in step with the signed-in
// user's folder in the per-user object store (KSAWSStorage), one object per document file under
// the same name.
//
// Everything rests on modification dates: after every transfer the local file takes the server
// object's last-modified date (whole seconds), so a file is in step exactly when both dates are
// equal, and the registry list "AWS-<e-mail>" records that common date per file. A pass, on the
// sync thread, every 60 s and on request:
//   1. lists the server folder (every page; a listing that cannot be completed ends the pass
//      before anything is decided) and the documents folder,
//   2. leaves out local files that the store does not know and that were never synced (the data
//      choice after a change of account hooks in here: chooseAndUseData()),
//   3. sets aside what is in step and locks the local files of the rest (files the store holds
//      wait for a later pass),
//   4. downloads and uploads new files, deletes on one side what was deleted on the other, and
//      sends changed files on; files changed on both sides are left as they are on both sides
//      until they can be merged (resolveConflicts()),
//   5. rewrites the registry list when all went well.
// A pass is one chain of continuations on the sync thread, one transfer at a time; every
// continuation goes through the service's guarded queue, so a service that is destroyed drops
// its pending steps. A change always wins over a deletion: a file changed on one side since the
// last pass is never deleted because the other side deleted it.
//
// The file operations are in KSAWSServiceFiles.cpp.
#pragma once

#include "sync/KSSyncService.h"

#include <QDateTime>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>
#include <mutex>
#include <type_traits>

class KSAWSStorage;
class KSSynchronizedItems;

class KSAWSService : public KSSyncService
{
public:
    // File name -> modification date; the per-pass lists of both sides.
    using Files = QMap<QString, QDateTime>;
    // What the data choice and the exclusion of files absent from the store's structure do.
    enum DataType : int { UseLocalData = 1, UseServerData = 2, AskWhatDataToUse = 3, NoChoiceNeeded = 4 };

    // What a per-file operation reports: the file, the date both sides now carry (invalid when
    // none could be had) and, after a download, the local path.
    struct OperationRecord
    {
        QString fileName;
        QDateTime modificationDate;
        QString path;
    };
    using Completion = std::function<void(const KSError &error)>;  // a null error: success
    using RecordCompletion = std::function<void(const OperationRecord &record, const KSError &error)>;

    // The service errors' texts (domain "KSAWSErrorDomain", code -1).
    static const char kUnexpectedBehaviour[];
    static const char kUnableToMoveDownloadedFile[];
    static const char kUploadOfNonExistingFile[];
    static const char kUnableToIncrementVersion[];

    // The settings key of the account that the last successful pass synced.
    static const QString latestSuccessfulSyncAccountKey;

    // storage: the account storage client; made from the settings on first use when none is given.
    explicit KSAWSService(Setup setup = {}, std::shared_ptr<KSAWSStorage> storage = {});
    ~KSAWSService() override;

    // The program's service, made on first use (on the main thread).
    static KSAWSService &instance();

    // The synced-items registry; the process-wide one when none is set (a test's second device
    // has its own). Not owned; set before the first pass.
    void setRegistry(KSSynchronizedItems *registry) { m_registry = registry; }

    // Any thread. Made once; its results arrive on the sync thread.
    std::shared_ptr<KSAWSStorage> storage() const;
    // The name of the signed-in account's registry list, "AWS-<e-mail>"; empty while signed out.
    // Any thread.
    QString syncedItemsAccountID() const;
    // The next read names the list after the account signed in by then.
    void clearSyncedItemsAccountID();

    // ---- the sync-service interface ----------------------------------------------------------------
    // Any thread: a pass on the sync thread.
    void sync(QObject *sender) override;
    // Signed in to the account server.
    bool isLinked() const override;
    // Switched on and signed in.
    bool isAvailable() const override;

    // ---- paths and errors --------------------------------------------------------------------------
    // The documents folder joined with the name; empty for an empty name or without a folder.
    QString fullSandboxPathFromRelative(const QString &name) const;
    // The private temporary folder joined with the name, cleared first; empty when it cannot be.
    QString tempPathForTheItem(const QString &name) const;
    // Whether a name that the server listed may become a local file: one plain file name, not a
    // temporary file's, that the store's filter accepts.
    bool isAcceptableServerName(const QString &name) const;
    static KSError awsError(const char *text);

protected:
    // ---- the pass ----------------------------------------------------------------------------------
    // Enabled, signed in, online, and a data source to sync with.
    bool canRunPass() const override;
    void performPass(const PassPtr &pass) override;
    // Tells the delegate when the link state changed since the last pass; sync thread, at the
    // start of every pass.
    virtual void notifyAboutLoginStateChanges();

    void getServerFilesLists(Completion completion);
    void getSandboxFilesLists();
    // After an account change, which side's data survives; completion(dataUsed, error). Without a
    // change: the exclusion for an ordinary pass and (false, null).
    virtual void chooseAndUseData(std::function<void(bool dataUsed, const KSError &error)> completion);
    void removeFilesAbsentInStruct(int operation, std::function<void(int operation)> completion);
    void removeSyncedFilesFromContents();
    void lockAndRemoveLockedFilesFromContents(bool wait);
    void unlockLockedFiles();
    bool needToBeSynced() const;
    void processSync(std::function<void(bool didSync, const KSError &error)> completion);
    void copyNewItemsToSandbox(Completion completion);
    void removeDeletedItemsFromSandbox();
    void copyNewItemsToAWS(Completion completion);
    void removeDeletedItemsFromCloud(Completion completion);
    void mergeFiles(Completion completion);
    void sortChangedFiles();
    void copyNewVersionsToAWS(Completion completion);
    void copyNewVersionsToSandbox(Completion completion);
    // Files changed on both sides. Until they can be merged they stay as they are on both sides,
    // and keep their recorded date, so that every later pass finds them changed on both sides.
    virtual void resolveConflicts(Completion completion);
    void updateSynchronizedItems();
    void syncFinishedWithError(const KSError &error);
    // Records the account of a successful pass (removes the record while signed out).
    void updateLatestSuccessfulSyncAcountID();

    // ---- file operations (sync thread, inside a pass) -------------------------------------------------
    void copyToSandboxFile(const QString &name, RecordCompletion completion);
    // Moves the downloaded file over the local one in one step, dated; a failure leaves the local
    // file as it was.
    bool moveFileFromTempToSandbox(const QString &tempPath, const QString &path, const QDateTime &date);
    void copyToAWSFile(const QString &name, bool incrementVersion, RecordCompletion completion);
    void syncFileModificationDate(const QString &name, bool updateLoadedDocs,
                                  std::function<void(bool done, const QDateTime &date)> completion);
    // True when the name may leave the local list: the file is gone, or its removal was vetoed
    // (the registry then forgets it, so that the next pass uploads it).
    bool deleteItemFromSandbox(const QString &name, bool askForPermission);
    void deleteAWSFile(const QString &name, RecordCompletion completion);
    void removeAllSandboxFiles();
    qint64 itemVersionNumber(const QString &path, bool *isModified = nullptr) const;

    // The sequences over the work lists: one file at a time, the first error ends the sequence.
    void copyAwsNewFilesToSandbox(Completion completion);
    void copySandboxNewFilesToAWS(Completion completion);
    void removeAwsFilesToRemoveFromAWS(Completion completion);

    // rename(2); the errno of a failure, else 0. Tests make it fail.
    virtual int renameFile(const QString &from, const QString &to);

    // ---- state of the pass (sync thread) -----------------------------------------------------------
    KSSynchronizedItems &registry() const;
    // The registry list of this pass.
    QString listName() const { return m_listName; }
    std::function<bool(const QString &path)> fileFilter() const;

    Files m_awsFiles;
    Files m_sandboxFiles;
    Files m_syncedFiles;
    QSet<QString> m_cantLockFiles;
    QSet<QString> m_lockedFiles;
    QStringList m_awsNewFiles;
    QStringList m_sandboxNewFiles;
    QStringList m_awsFilesToRemove;
    QStringList m_awsVersionNew;
    QStringList m_sandboxVersionNew;
    QStringList m_versionConflict;
    bool m_sandboxContentChanged = false;

private:
    using FileOperation = void (KSAWSService::*)(const QString &name, RecordCompletion completion);
    enum class AfterEach { RecordDate, LeaveServerList };

    // Runs the operation over the work list, one name after another.
    void runSequence(QStringList &work, FileOperation operation, AfterEach after, Completion completion);
    void copyToAWSFileRaisingVersion(const QString &name, RecordCompletion completion);
    // Hands the storage's answer back to the sync thread through the guarded queue.
    template<typename... Args>
    std::function<void(Args...)> guarded(std::type_identity_t<std::function<void(Args...)>> step) const;

    KSUserDefaults &userDefaults() const;

    KSUserDefaults *const m_defaults;  // Not owned; null for the standard settings.
    KSSynchronizedItems *m_registry = nullptr;  // Not owned.

    mutable std::once_flag m_storageOnce;
    mutable std::shared_ptr<KSAWSStorage> m_storage;
    mutable QMutex m_accountMutex;          // guards m_syncedItemsAccountID
    mutable QString m_syncedItemsAccountID;

    PassPtr m_pass;       // the pass under way (sync thread)
    QString m_listName;   // its registry list

    // Main thread: receives the pass's questions to the store; goes with the service.
    QObject m_mainContext;
};

template<typename... Args>
std::function<void(Args...)> KSAWSService::guarded(std::type_identity_t<std::function<void(Args...)>> step) const
{
    return [queue = syncThreadQueue(), step = std::move(step)](Args... args) {
        queue([step, args...] { step(args...); });
    };
}
