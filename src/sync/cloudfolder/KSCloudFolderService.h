// The cloud folder's sync service (its ID "iCloud"): keeps the documents folder of the local store
// in step with the cloud folder, the "Documents" folder of the container "<cloudFolder>/<container
// identifier>" that a desktop sync client carries to the user's other computers
// (KSCloudContainer). The cloud folder holds a flat copy of the documents folder, one file per
// local file under the same name.
//
// A pass, on the sync thread, every 30 s and on request:
//   1. lists the cloud folder (the query; its result arrives as a queued call),
//   2. takes note of pending downloads and finished uploads,
//   3. builds the cloud list and the local list (file name -> entry),
//   4. drops from both what is in step, then copies new files each way, deletes on one side what
//      was deleted on the other, and sends changed files on.
// The registry list "iCloud" holds the names that were in step after the last pass that reached
// the syncing steps: a name on one side only is new when it is not listed there, and was deleted
// on the other side when it is.
//
// Its file layer (KSCloudFolderServiceFiles.cpp, ...Merge.cpp, ...Account.cpp) never loses a side:
// every write into either folder is atomic, a file counts as sent only once the cloud folder holds
// exactly what was written, a cloud file that the client changed during the pass waits for the
// next one, conflict copies and duplicates go only once merged, a local file with changes not sent
// is never deleted and one that another computer deleted goes to the Trash, a file larger than a
// document may be is left alone, and a new or emptied cloud folder counts as a new account.
// A file presenter per cloud file asks for a pass when something else changes it. The steps are
// virtual so that tests can write down a pass's decisions instead.
#pragma once

#include "FilePresenter.h"
#include "KSCloudContainer.h"

#include "sync/KSSyncFileLocks.h"
#include "sync/KSSyncService.h"

#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <QMap>
#include <QMutex>
#include <mutex>
#include <QSet>
#include <QUrl>

class KSDataChoicePrompt;
class KSDocumentInfo;
using KSDocumentInfoPtr = std::shared_ptr<KSDocumentInfo>;
class KSSynchronizedItems;

class KSCloudFolderService : public KSSyncService, public FilePresenterDelegate
{
public:
    // A file of a pass. A cloud entry knows whether its file has unresolved conflict versions; a
    // date is invalid when the system gave none.
    struct Entry
    {
        QString path;
        QDateTime md;
        bool conflict = false;
        qint64 size = -1;  // -1 when unknown
    };
    using Entries = QMap<QString, Entry>;  // file name -> entry

    // Which side's data survives a change of the cloud account.
    enum DataChoice : int { UseLocalData = 1, UseServerData = 2, AskWhatDataToUse = 3, NoChoiceNeeded = 4 };

    using EndOfPass = std::function<void()>;

    // The registry tag of names written into the cloud folder whose upload is awaited.
    static const QString waitForUploadTag;
    // The settings key of the remembered cloud account.
    static const QString accountTokenKey;

    // The container reads the cloud folder from the same settings as the service; clock: the
    // current time when empty (tests set their own).
    explicit KSCloudFolderService(Setup setup = {}, KSCloudContainer::Clock clock = {});
    ~KSCloudFolderService() override;

    // The program's service, made on first use (on the main thread).
    static KSCloudFolderService &instance();

    // The question after a change of account when both sides hold documents; the message box
    // when none is set. Not owned.
    void setDataChoicePrompt(KSDataChoicePrompt *prompt);
    // What tells the user, on the main thread, that passes are paused because the chosen folder
    // cannot be used (the message says why); an alert on the active window when none is set.
    using PauseNotice = std::function<void(const QString &message)>;
    void setPauseNotice(PauseNotice notice);
    // The synced-items registry; the process-wide one when none is set (a test's second device
    // has its own). Not owned; set before the first pass.
    void setRegistry(KSSynchronizedItems *registry) { m_registry = registry; }

    const KSCloudContainer &container() const { return m_container; }

    // ---- the sync-service interface ----------------------------------------------------------------
    // Re-arms the timer (which runs a pass at once).
    void setSyncPeriod(quint64 seconds) override;
    // Any thread: a pass on the sync thread.
    void sync(QObject *sender) override;
    // A change: on asks for a pass (silent when it cannot run: the manager did not ask), off forgets
    // the remembered cloud account.
    void setEnabled(bool enabled) override;
    // Whether the cloud folder can be reached: the cached lookup on the main thread, a fresh one
    // elsewhere.
    bool isAvailable() const override;
    // Why the chosen folder could not be used at the last lookup; None when it could.
    KSCloudContainer::FolderProblem folderProblem() const;
    // Switched off or unavailable: false at once. Otherwise the next pass that lists the cloud
    // folder answers (on the main thread) and ends without syncing.
    void hasDocsWithCompletion(HasDocsCompletion completion) override;
    void setContainerIdentifier(const QString &identifier) override;
    QString containerIdentifier() const override;

    // ---- file presenters ---------------------------------------------------------------------------
    // A cloud file changed: a pass, which stays silent when it cannot run.
    void fpItemDidChange(const QUrl &url) override;
    void fpItemWillDeleted(const QUrl &url) override;

    // ---- paths -------------------------------------------------------------------------------------
    // The cloud folder, created when missing; empty when it cannot be reached or used (see
    // folderProblem()). useCache answers the last lookup of the folder still chosen, when there was one.
    QUrl cloudFolderDocumentsURL(bool useCache) const;
    // The cloud path and the local path of a file name; empty for a name that is not one plain
    // file name, or without a folder.
    QString fullCloudPathFromRelative(const QString &name) const;
    QString fullSandboxPathFromRelative(const QString &name) const;
    // Whether the file lies directly in the cloud folder (as last looked up).
    bool isFileInRoot(const QUrl &url) const;

    // Cloud files that the last pass found still being written, until a pass finds them written.
    bool isDownloadingFiles() const override;
    // Forgets the remembered cloud account, so that the next pass treats the account as changed.
    void resetAccountToken();

protected:
    // ---- the start of a pass -----------------------------------------------------------------------
    // sender: null for a request of the sync manager (which hears syncFailed when the pass cannot
    // run), else the timer or presenter that asked. Any thread.
    void loadCloudDocumentsList(QObject *sender);
    // Enabled, available, and a data source to sync with.
    bool canRunPass() const override;
    void performPass(const PassPtr &pass) override;
    // Tells the delegate when the enabled flag or the availability changed since the last pass.
    void notifyAboutLoginStateChanges();
    // Tells the user once when passes of the switched-on service stop for a folder that cannot be
    // used, and logs when they can run again.
    void notifyAboutFolderProblem();

    // ---- the query and its result ------------------------------------------------------------------
    // The listed items, or nothing when the query could not run.
    using Query = std::optional<QList<QUrl>>;
    void queryDidFinishGathering(const Query &query, EndOfPass block);
    void processQuery(const Query &query, EndOfPass block);
    bool loadCloudItems(const Query &query);

    // ---- downloads and upload confirmations ----------------------------------------------------------
    bool startLoadingFiles();
    void checkDownloadingFilesState();
    bool isDownloadedLatestVersion(const QUrl &url);
    QUrl cloudItemByPath(const QString &path);
    bool downloadFileIfNotAvailable(const QUrl &url);
    bool isFileDownloading(const QUrl &url);
    void addToDownloadingFiles(const QUrl &url);
    void clearListOfDownloadingFiles();
    // False when the delegate objects to a finished upload, which ends the pass before the lists.
    bool notifyAboutUploaded(const QUrl &url);
    void startTrackingUploadedState(const QString &name);
    void stopTrackingUploadedState(const QString &name);

    // ---- the lists and the syncing steps -------------------------------------------------------------
    void buildIDsLists();
    void removeOversizedFilesFromContents();
    // Runs syncPreparedContent() for NoChoiceNeeded, else the choice; then (or from the choice) block.
    void syncUsingData(int choice, EndOfPass block);
    void syncPreparedContent();
    void storeSyncedItems();
    void removeDownloadingFilesFromContents();
    void removeSyncedFilesFromContents();
    // Whether a pair is in step: the same date on both sides, and the one the registry kept; for
    // a pair the registry does not know, the same bytes too.
    bool inStep(const QString &name, const Entry &cloud, const Entry &local) const;
    // Whether the two files hold the same bytes (false when either cannot be read whole).
    static bool holdSameBytes(const QString &one, const QString &other);
    bool needToBeSynced() const;
    void continueSync();
    void copyNewItemsToSandbox();
    void removeDeletedItemsFromSandbox();
    void copyNewItemsToCloud();
    void removeDeletedItemsFromCloud();
    void updateSynchronizedItems();
    // Whether the cloud file changed since the pass that last found it in step: its time differs
    // from the one the registry keeps, or it has conflict copies.
    bool changedSinceLastPass(const QString &name, const Entry &cloud) const;
    // Whether the local file changed since the pass that last found the pair in step: its time
    // differs from the one the registry keeps (its "Modified" flag for a pair never in step).
    bool localChangedSinceInStep(const QString &name, const Entry &local);
    // Keeps with every name of the registry list whose two files the pass leaves in step (of one
    // time) the cloud file's time, once the pass's writes are done; the others keep theirs.
    void recordCloudDates();

    // ---- file operations (sync thread, inside a pass) -------------------------------------------------
    // Every write into either folder replaces its target atomically (a hidden temporary file
    // renamed over it), so a failed copy leaves the target as it was and the sync client never
    // sees half a file. A cloud file is replaced or deleted only while its size and time are those
    // of the listing: one that the client changed meanwhile waits for the next pass. A file goes
    // into the cloud folder finished, its version raised, in one rename, and counts as sent only
    // when what is there afterwards is what was written (size, date and digest); a version that
    // another computer published meanwhile is kept beside it as a conflict copy, never replaced.

    // Creates the marker ".force" in the cloud folder when absent, deletes it when present; first
    // removes what marker writes killed before their rename left behind.
    virtual void forceSync();
    // A new local file to the cloud folder (with a base copy and its version raised), and a new
    // cloud file to the documents folder; true when the copy was made. Neither replaces a file.
    virtual bool copyItemToCloud(const QString &name, const QString &localPath);
    virtual bool copyItemToSandbox(const QString &name, const QString &cloudPath);
    // A changed local file over its cloud file; version: the number to give it, none for one up.
    bool copyToCloud(const QUrl &localURL, const QUrl &cloudURL,
                     const qint64 *version = nullptr);
    // The cloud file over the local file, which takes it as its base version; the caller
    // coordinates.
    bool copyCloudFileToSandbox(const QUrl &cloudURL, const QUrl &localURL);
    // A local file that a download just wrote is the base of the next merge.
    void takeDownloadAsBase(const QString &localPath);
    // Puts a finished file staged beside the cloud file at the cloud path with one rename:
    // replacing the listed file, or only where none is; true when it is there. The staged file is
    // gone afterwards.
    virtual bool publish(const QString &staged, const QString &cloudPath, bool replaces);
    // True when the cloud file is gone afterwards.
    virtual bool deleteItemFromCloud(const QString &cloudPath);
    // Asks the delegate first. A refusal, or a file with changes not yet sent, keeps the file and
    // drops the name from the registry list, so that the pass sends it again.
    virtual void deleteItemFormSandbox(const QString &localPath);
    void deleteAllCloudItems();
    void deleteAllSandboxItems();
    // The date onto the local file; with update the store's loaded document takes it too.
    void setModificationDate(const QDateTime &date, const QString &target, bool updateLoadedDocs);
    // The file's version number (-1 for none) and whether it holds changes not yet sent.
    qint64 itemVersionNumberIsModified(const QUrl &url, bool *isModified = nullptr);

    // ---- local file locks and file presenters --------------------------------------------------------
    // Holds the local files of the remaining names; names held by another thread leave both lists.
    virtual void lockAndRemoveLockedFilesFromContents();
    virtual void unlockLockedFiles();
    FilePresenterPtr filePresenterByURL(const QUrl &url) const;
    // One presenter for every listed cloud file, none for files that are gone.
    virtual void updateFilePresenters();

    // ---- changed files, conflicts and duplicates -------------------------------------------------------
    using ConflictEntry = QList<QUrl>;  // the cloud file, then the local file when it takes part
    // Merges numbered duplicates ("name 2") into their main cloud file; they leave the cloud list.
    virtual void mergeCloudDuplicates();
    QHash<QString, QStringList> duplicates() const;
    QString mainItemIDFromDuplicateID(const QString &name) const;
    // Sends on the pairs whose files differ, and resolves conflicts.
    virtual void mergeFiles();
    void sortChangedFiles();
    void copyNewVersionsToCloud();
    void copyNewVersionsToSandbox();
    void resolveConflicts();
    void resolveConflict(const ConflictEntry &entry);
    // Merges the cloud file's conflict copies into it; with localCopy the local file gets what was
    // published. written: whether the cloud file was rewritten (false when all versions agreed).
    bool resolveCloudConflict(const QUrl &cloudURL, const QString &localCopy = {}, bool *written = nullptr);
    // The same for a cloud file without a local copy, coordinated; true when no copy is left.
    bool resolveNewCloudFileConflict(Entry &cloud);
    bool resolveSandboxCloudConflictToCloud(const ConflictEntry &entry);
    // Publishes the document with that base at the cloud path, its version number raised by one;
    // with localCopy the local file gets the same bytes once the publication is confirmed.
    bool saveVersion(const KSDocumentInfoPtr &version, const KSDocumentInfoPtr &base,
                     const QString &path, const QString &localCopy = {});
    // Deletes those of the conflict copies that the merge loaded and that are unchanged since.
    void markConflictAsResolved(const QList<KSCloudContainer::Version> &mergedCopies);

    // ---- account change and data choice ----------------------------------------------------------------
    QByteArray loadAccountToken() const;
    void saveAccountToken();
    bool cloudFolderAccountChanged();
    // After the lists are built: whether the cloud account changed, and which data then survives.
    virtual int needToChooseData();
    bool isCloudFolderAndSandboxDataAreEqual() const;
    virtual void useLocalData(EndOfPass block);
    virtual void useServerData(EndOfPass block);
    virtual void askWhichDataToUse(EndOfPass block);
    // Raises the local file's version number 10 above its own and the cloud copy's.
    void transferVersionNumberFromCloudToSandbox(const QString &name);

    // ---- state of the pass (sync thread) -----------------------------------------------------------
    KSSynchronizedItems &registry() const;
    Entries &cloudIDs() { return m_cloudIDs; }
    Entries &sandboxIDs() { return m_sandboxIDs; }
    QSet<QString> &syncedItemsIDs() { return m_syncedItemsIDs; }
    QList<QUrl> cloudItemsURLs() const;
    QList<QUrl> downloadingFiles() const;
    bool sandboxContentChanged() const { return m_sandboxContentChanged; }
    void setSandboxContentChanged(bool changed) { m_sandboxContentChanged = changed; }

    // Standard mutexes: ThreadSanitizer sees their order, which QRecursiveMutex hides in Qt's library.
    mutable std::recursive_mutex m_lockCloudItemsURLs;    // guards m_cloudItemsURLs
    mutable std::recursive_mutex m_lockDownloadingFiles;  // guards m_downloadingFiles

private:
    struct LoginState
    {
        bool enabled;
        bool available;
    };

    QUrl lookUpDocumentsURL() const;
    EndOfPass endOfPassBlock(PassPtr pass);
    std::function<bool(const QString &path)> fileFilter() const;
    // The registry list of this service, read afresh.
    QSet<QString> registeredNames() const;

    KSUserDefaults *const m_defaults;  // Not owned; null for the standard settings.
    KSCloudContainer m_container;

    QList<QUrl> m_cloudItemsURLs;
    QList<QUrl> m_downloadingFiles;
    Entries m_cloudIDs;
    Entries m_sandboxIDs;
    QSet<QString> m_syncedItemsIDs;
    // The registry's dates of the pairs in step as the pass found them (name -> cloud file's date).
    QMap<QString, QDateTime> m_inStepDates;
    bool m_sandboxContentChanged = false;
    std::optional<LoginState> m_prevSyncState;  // as seen at the previous pass start

    mutable QMutex m_mutex;  // the lookup of the cloud folder, and what other threads set
    QString m_containerIdentifier;
    mutable QUrl m_cachedCloudURL;
    mutable QString m_cachedFolder;  // the chosen folder of that lookup
    mutable KSCloudContainer::FolderProblem m_folderProblem = KSCloudContainer::FolderProblem::None;
    PauseNotice m_pauseNotice;
    bool m_paused = false;  // sync thread: the user was told of the folder problem in force
    HasDocsCompletion m_hasDocsBlock;

    // The file layer's state (sync thread): the pass's local locks, what sortChangedFiles()
    // found, and the presenters of the cloud files.
    // Whether the cloud file still has the size and time of the listing (or of the pass's own
    // last write to it).
    bool cloudFileUnchanged(const QString &cloudPath) const;
    void noteOwnCloudWrite(const QString &cloudPath, const QDateTime &date, qint64 size);
    // The source's bytes over the target, in blocks, dated as the source was when it was read;
    // false for a source larger than a document may be.
    bool writeCopy(const QString &source, const QString &target);
    // The local file's bytes to the cloud file (replacing the listed one, or only where none is),
    // and both raised to the version (one up for none) once the cloud holds them.
    bool sendToCloud(const QString &localPath, const QString &cloudPath, const qint64 *version, bool replaces);
    // One write into the cloud folder: fill writes the new file's bytes.
    struct CloudWrite
    {
        QString cloudPath;
        bool replaces = false;  // replaces the listed file; otherwise none may be there
        QString localCopy;      // the local file that takes the same bytes once they are published
        std::function<bool(QIODevice &staged)> fill;
        // Writes the bytes with their version raised already (to *version, or one up; the number
        // given back), in place of fill and the raise; none, with nothing written, when it cannot.
        std::function<std::optional<bool>(QIODevice &staged, qint64 *version)> fillWithVersion;
    };
    // Stages the bytes beside the cloud file, raises their version (to *version, or one up; the
    // number given back), publishes them with one rename and confirms that the cloud file holds
    // them: its date then, or nothing when it was not published or another version is there.
    std::optional<QDateTime> publishToCloud(const CloudWrite &write, qint64 *version);
    // What an exchange took from the cloud path: removed when it is the listed version, else kept
    // beside the file as a conflict copy.
    void keepReplacedVersion(const QString &replacedPath, const QString &cloudPath);
    void removeLeftoverWrites(const QString &cloudFolder);
    KSUserDefaults &userDefaults() const;

    KSSyncFileLocks m_fileLocks;
    QStringList m_newVersionInCloud;
    QMap<QString, qint64> m_newVersionInSandbox;  // name -> the version to send it as
    QList<ConflictEntry> m_versionConflict;
    QList<FilePresenterPtr> m_filePresenters;
    std::unique_ptr<FilePresenterRegistry> m_presenterRegistry;
    KSDataChoicePrompt *m_prompt = nullptr;  // Not owned; guarded by m_mutex.
    KSSynchronizedItems *m_registry = nullptr;  // Not owned.
    QByteArray m_currentToken;               // the account's identity, as this pass read it

    // The sender of the service's own requests (switching on, file presenters): not the manager's,
    // so a pass that cannot run stays silent.
    QObject m_ownRequests;
};
