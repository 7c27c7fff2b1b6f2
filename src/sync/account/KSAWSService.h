// The sync service "AWS": keeps the documents folder of the local store in step with the signed-in
// user's folder in the per-user object store (KSAWSStorage), one object per document file under
// the same name.
//
// Changes are found from modification dates and ETags: after every transfer the local file takes
// the server object's last-modified date (whole seconds), and the registry list "AWS-<e-mail>"
// records that common date per file with the ETag of the object's version. A file changed here
// when its date differs from the recorded one; on the server when its ETag does (its date, where
// no ETag is known: two uploads within one second have one date). A pass, on the sync thread,
// every 60 s and on request:
//   1. lists the server folder (every page; a listing that cannot be completed ends the pass
//      before anything is decided) and the documents folder,
//   2. leaves out local files that the store does not know and that were never synced (the data
//      choice after a change of account hooks in here: chooseAndUseData()),
//   3. sets aside what is in step and locks the local files of the rest (files the store holds
//      wait for a later pass),
//   4. downloads and uploads new files, deletes on one side what was deleted on the other,
//      sends changed files on, and merges files changed on both sides three-way: the server's
//      version is downloaded to the private temporary folder, merged into the local file (the
//      server's value wins where both changed the same value), and the result goes up,
//   5. rewrites the registry list when all went well.
// A pass is one chain of continuations on the sync thread, one transfer at a time; every
// continuation goes through the service's guarded queue, so a service that is destroyed drops
// its pending steps. A change always wins over a deletion: a file changed on one side since the
// last pass is never deleted because the other side deleted it. An upload replaces, and a deletion
// removes, only the version of the object that this pass saw (or no object, for a new file): when
// another computer's upload came in between, the file is left for the next pass, which merges the
// two, or brings the other computer's version back here where this one deleted the file. An
// upload takes the server's date only while the object is the one it made (the same ETag), a file
// removed here goes to the Trash, a listing that holds almost none of the synced files deletes
// only when a second look agrees, and a file larger than a document may be, or one that the server
// will not give, is left out while the rest goes on.
//
// After a change of account the first pass decides whose documents survive (asking the user when
// both sides hold different documents); the sign-in and the other account operations also live
// here.
//
// The file operations are in KSAWSServiceFiles.cpp, the merges in KSAWSServiceMerge.cpp, the data
// choice and the account operations in KSAWSServiceAccount.cpp.
#pragma once

#include "KSAWSStorage.h"

#include "foundation/system/KSLogRepeats.h"
#include "sync/KSSyncFileLocks.h"
#include "sync/KSSyncService.h"

#include <QDateTime>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <optional>

#include <memory>
#include <mutex>
#include <type_traits>

class KSDataChoicePrompt;
class KSSynchronizedItems;
class KSDocumentInfo;
using KSDocumentInfoPtr = std::shared_ptr<KSDocumentInfo>;

class KSAWSService : public KSSyncService
{
public:
    // File name -> modification date: the per-pass list of the documents folder.
    using Files = QMap<QString, QDateTime>;
    // File name -> the object's date and ETag: the per-pass list of the server folder.
    using ServerFiles = KSAWSStorage::FileListing;
    // What the data choice and the exclusion of files absent from the store's structure do.
    enum DataType : int { UseLocalData = 1, UseServerData = 2, AskWhatDataToUse = 3, NoChoiceNeeded = 4 };

    // What a per-file operation reports: the file, the date both sides now carry (invalid when
    // none could be had), after a download the local path, and the ETag of the object's version
    // that the file now holds.
    struct OperationRecord
    {
        QString fileName;
        QDateTime modificationDate;
        QString path;
        QByteArray etag;
    };
    using Completion = std::function<void(const KSError &error)>;  // a null error: success
    using RecordCompletion = std::function<void(const OperationRecord &record, const KSError &error)>;

    // The service errors' texts (domain "KSAWSErrorDomain", code -1).
    static const char kUnexpectedBehaviour[];
    static const char kUnableToMoveDownloadedFile[];
    static const char kUploadOfNonExistingFile[];
    static const char kUnableToIncrementVersion[];
    static const char kSuspiciousListing[];
    static const char kUnableToClearTempFile[];
    static const char kUnableToResolveConflict[];
    static const char kUnableToLocateDownloadedFile[];
    static const char kNoLoginOrPassword[];
    static const char kNoEmail[];
    static const char kChangePasswordWhenLoggedOut[];
    static const char kNoParamsToChangePassword[];

    // The settings key of the account that the last successful pass synced.
    static const QString latestSuccessfulSyncAccountKey;
    // The settings key set once the documents were backed up at a sign-in.
    static const QString backupedAtLoginKey;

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
    // The question after a change of account; the program's message box when none is set. Not
    // owned; set on the main thread before the first pass.
    void setDataChoicePrompt(KSDataChoicePrompt *prompt);
    // How long after a sign-in or sign-up the delegate is asked for a sync cycle; 3 s.
    void setSyncDelayAfterLink(std::chrono::milliseconds delay) { m_syncDelayAfterLink = delay; }

    // ---- the sync-service interface ----------------------------------------------------------------
    // Any thread: a pass on the sync thread.
    void sync(QObject *sender) override;
    // Signed in to the account server.
    bool isLinked() const override;
    // Switched on and signed in.
    bool isAvailable() const override;
    // A change to true asks for a pass.
    void setEnabled(bool enabled) override;
    // Signs out; during a pass of this service, right after it has ended.
    void unlink() override;
    void setIsSyncing(bool isSyncing) override;
    // Whether the server folder holds any object; false after an error.
    void hasDocsWithCompletion(HasDocsCompletion completion) override;
    // Main thread. The credentials become a KSAWSUserInfo at once, which keeps the digest only.
    void linkAccount(const QVariantMap &credentials, CredentialsCompletion completion) override;
    void signUp(const QVariantMap &credentials, CredentialsCompletion completion) override;
    void restoreCredentials(const QVariantMap &credentials, CredentialsCompletion completion) override;
    void changeCredentials(const QVariantMap &credentials, CredentialsCompletion completion) override;
    // "accountId" and "email" of the signed-in account; empty while signed out.
    QVariantMap credentials() const override;
    // Main thread: the documents are backed up once per installation, at the first sign-in.
    void backupDataOnFirstLogin();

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
    // Files larger than a document may be, on either side, are left out of both lists and named in
    // filesTooLarge().
    void getSandboxFilesLists();
    // Whether the listing would have the pass delete files here while it holds fewer than a tenth
    // of the registry list (none of a short one): a fault of the server, or another computer's
    // deletion of nearly everything, which confirmDeletions() tells apart.
    bool listingLooksBroken() const;
    // A second look at a listing that looks broken: a listing made again, and the server's folder
    // structure ("struct", which every computer keeps uploading and which names every document).
    // consistent: the second listing is the first, and the structure names none of the files that
    // the listing lacks (or neither the server nor the registry has one). An error: the pass ends.
    void confirmDeletions(std::function<void(const KSError &error, bool consistent)> completion);
    // After an account change, which side's data survives; completion(dataUsed, error). Without a
    // change: the exclusion for an ordinary pass and (false, null).
    virtual void chooseAndUseData(std::function<void(bool dataUsed, const KSError &error)> completion);
    void needToChooseData(std::function<void(DataType type)> completion);
    bool accountChangedSinceLastSync() const;
    bool isAwsAndSandboxDataAreEqual() const;
    // Asks the store on the main thread; AskWhatDataToUse when it holds data, else UseServerData.
    void hasSandboxData(std::function<void(DataType type)> completion);
    // The question on the main thread; the answer goes to m_useDataBlock on the sync thread.
    void askWhatDataToUse();
    void useData(DataType type, Completion completion);
    void useServerData(Completion completion);
    void useLocalData(Completion completion);
    void removeFilesAbsentInStruct(int operation, std::function<void(int operation)> completion);
    // How a file of both lists changed since the last pass: from its local date, the server's date
    // and ETag, and what the registry recorded.
    enum class Change { None, OnServer, Here, OnBothSides };
    Change changeSinceLastPass(const QString &name) const;
    // Whether the server's object of a file that the registry lists is another version than the
    // one recorded.
    bool changedOnServerSinceLastPass(const QString &name) const;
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
    // Merges the files changed on both sides, one after another; the first error ends the pass,
    // and the files not merged keep their recorded date, so that the next pass finds them changed
    // on both sides again.
    virtual void resolveConflicts(Completion completion);
    void resolveConflict(const QString &name, Completion completion);
    // Merges the server's version into the local file; true when the merge was written there.
    bool resolveConflictKeepingLocal(const QString &localPath, const QString &serverPath);
    // The versions at the URLs merged over base; none for fewer than two URLs or none loadable.
    KSDocumentInfoPtr mergeWithBase(const QList<QUrl> &urls, const KSDocumentInfoPtr &base,
                                    const QString &fileName);
    // Writes the version with its base to the file and raises the file's version number.
    bool saveVersion(const KSDocumentInfoPtr &version, const KSDocumentInfoPtr &base,
                     const QString &path);
    void updateSynchronizedItems();
    void syncFinishedWithError(const KSError &error);
    // Records the account of a successful pass (removes the record while signed out).
    void updateLatestSuccessfulSyncAccountID();

    // ---- file operations (sync thread, inside a pass) -------------------------------------------------
    void copyToSandboxFile(const QString &name, RecordCompletion completion);
    // Moves the downloaded file over the local one in one step, dated; a failure leaves the local
    // file as it was.
    bool moveFileFromTempToSandbox(const QString &tempPath, const QString &path, const QDateTime &date);
    void copyToAWSFile(const QString &name, bool incrementVersion, RecordCompletion completion);
    // Gives the local file the server's date of the object, when the object is still the upload
    // whose ETag is given (any object when none is); the completion gets the date and the ETag.
    void syncFileModificationDate(
        const QString &name, bool updateLoadedDocs, const QByteArray &uploadedETag,
        std::function<void(bool done, const QDateTime &date, const QByteArray &etag)> completion);
    // Whether the error is a file too large for a document, which is logged and left out of the
    // pass rather than ending it.
    static bool isTooLarge(const KSError &error, const QString &name);
    // One line for all the server's names that no document has, once, and again when they change.
    void logSkippedServerNames(const QStringList &names);
    // Whether a download's error concerns that object alone (the server answered for it with an
    // error, or it is gone): the object is then logged (once while the error stays the same) and
    // left out of the pass, which goes on; the registry keeps what it recorded for it. No answer,
    // a time-out or a sign-in failure ends the pass.
    bool leavesOutUnfetchable(const KSError &error, const QString &name);
    // True when the name may leave the local list: the file is gone, or its removal was vetoed
    // (the registry then forgets it, so that the next pass uploads it).
    bool deleteItemFromSandbox(const QString &name, bool askForPermission);
    void deleteAWSFile(const QString &name, RecordCompletion completion);
    void removeAllSandboxFiles();
    qint64 itemVersionNumber(const QString &path, bool *isModified = nullptr) const;

    // The sequences over the work lists: one file at a time, the first error ends the sequence.
    void copyAwsNewFilesToSandbox(Completion completion);
    void copySandboxNewFilesToAWS(Completion completion);
    void removeDeletionsFromServer(Completion completion);

    // rename(2); the errno of a failure, else 0. Tests make it fail.
    virtual int renameFile(const QString &from, const QString &to);

    // ---- state of the pass (sync thread) -----------------------------------------------------------
    KSSynchronizedItems &registry() const;
    // The registry list of this pass.
    QString listName() const { return m_listName; }
    std::function<bool(const QString &path)> fileFilter() const;

    ServerFiles m_awsFiles;
    ServerFiles m_listing;  // the server's list as the pass listed it
    KSLogRepeats m_skippedNamesLog;
    Files m_sandboxFiles;
    ServerFiles m_syncedFiles;
    // Files whose record in the registry this pass leaves as it was: changed on both sides and not
    // merged, not fetched, or not uploaded since another version reached the server first.
    QSet<QString> m_keepRecorded;
    KSSyncFileLocks m_fileLocks;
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
    // Main thread: the delegate's sync() after the injectable delay.
    void requestSyncAfterLink();
    // The server's list of the files that may become local ones; sync thread.
    void listServerFiles(std::function<void(const KSError &error, const ServerFiles &files)> completion);
    // Removes, sets aside and sorts the files, and transfers what differs.
    void syncChangedFiles();
    // The synced files that this pass's listing lacks and that are still here.
    QSet<QString> syncedFilesMissingOnServer() const;
    // Whether the server's folder structure can be read and names none of the files.
    void structureNamesNoneOf(const QSet<QString> &names,
                              std::function<void(const KSError &error, bool namesNone)> completion);
    // Whether the listed object is another version than the one recorded; nothing when either
    // ETag is unknown.
    std::optional<bool> serverETagChanged(const QString &name) const;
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

    std::atomic<KSDataChoicePrompt *> m_prompt = nullptr;  // Not owned.
    std::atomic<std::chrono::milliseconds> m_syncDelayAfterLink{std::chrono::seconds(3)};
    std::atomic_bool m_unlinkWhenSyncEnded = false;
    bool m_constructed = false;  // the stored enabled flag read at construction asks for no pass
    // The link state ("enabled", "available") that the last pass saw (sync thread).
    std::optional<std::pair<bool, bool>> m_prevSyncState;
    // Carries out the data choice; set while one is to be made (sync thread).
    std::function<void(int type)> m_useDataBlock;

    PassPtr m_pass;       // the pass under way (sync thread)
    QString m_listName;   // its registry list
    // File name -> the error last logged for leaving it out unfetched (sync thread).
    QHash<QString, QString> m_unfetchableLogged;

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
