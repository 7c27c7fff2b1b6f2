// The sync service "iCloud": keeps the documents folder of the local store in step with the cloud
// folder, the "Documents" folder of the container "<cloudFolder>/<container identifier>" that a
// desktop sync client carries to the user's other computers (KSCloudContainer). The cloud folder
// holds a flat copy of the documents folder, one file per local file under the same name.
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
// The file operations, the handling of changed and conflicting files and the check for a changed
// cloud account are the subclass's (the pure virtual steps below); this class decides which of
// them a pass runs, with which names.
#pragma once

#include "FilePresenterDelegate.h"
#include "KSCloudContainer.h"

#include "sync/KSSyncService.h"

#include <QDateTime>
#include <QMap>
#include <QMutex>
#include <QRecursiveMutex>
#include <QSet>
#include <QUrl>

class KSSynchronizedItems;

class KSiCloudService : public KSSyncService, public FilePresenterDelegate
{
public:
    // A file of a pass. A cloud entry knows whether its file has unresolved conflict versions; a
    // date is invalid when the system gave none.
    struct Entry
    {
        QString path;
        QDateTime md;
        bool conflict = false;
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
    explicit KSiCloudService(Setup setup = {}, KSCloudContainer::Clock clock = {});
    ~KSiCloudService() override;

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
    // The cloud folder, created when missing; empty when it cannot be reached. useCache answers
    // the last lookup, when there was one.
    QUrl iCloudDocumentsURL(bool useCache) const;
    // The cloud path and the local path of a file name; empty for a name that is not one plain
    // file name, or without a folder.
    QString fullCloudPathFromRelative(const QString &name) const;
    QString fullSandboxPathFromRelative(const QString &name) const;
    // Whether the file lies directly in the cloud folder (as last looked up).
    bool isFileInRoot(const QUrl &url) const;

    bool isDownloadingFiles() const;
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

    // ---- the query and its result ------------------------------------------------------------------
    // The listed items, or nothing when the query could not run.
    using Query = std::optional<QList<QUrl>>;
    void queryDidFinishGathering(const Query &query, EndOfPass block);
    void processQueryWithCompletionBlock(const Query &query, EndOfPass block);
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
    // Runs syncPrepearedContent() for NoChoiceNeeded, else the choice; then (or from the choice) block.
    void syncUsingDataWithCompletionBlock(int choice, EndOfPass block);
    void syncPrepearedContent();
    void storeSyncedItems();
    void removeDownloadingFilesFromContents();
    void removeSyncedFilesFromContents();
    bool needToBeSynced() const;
    void continueSync();
    void copyNewItemsToSandbox();
    void removeDeletedItemsFromSandbox();
    void copyNewItemsToCloud();
    void removeDeletedItemsFromCloud();
    void updateSynchronizedItems();

    // ---- the file layer: copies, deletions, locks, presenters, changed files, the account check ------
    // Creates the marker ".force" in the cloud folder when absent, deletes it when present.
    virtual void forceSync() = 0;
    // A new local file to the cloud folder, and a new cloud file to the documents folder; true when
    // the copy was made.
    virtual bool copyItemToCloudWithIDAtPath(const QString &name, const QString &localPath) = 0;
    virtual bool copyToSandboxItemWithIDAtPath(const QString &name, const QString &cloudPath) = 0;
    // True when the cloud file is gone afterwards.
    virtual bool deleteItemFromCloud(const QString &cloudPath) = 0;
    // Asks the delegate first; a refusal drops the name from the registry list.
    virtual void deleteItemFormSandbox(const QString &localPath) = 0;
    // Holds the local files of the remaining names; names held by another thread leave both lists.
    virtual void lockAndRemoveLockedFilesFromContents() = 0;
    virtual void unlockLockedFiles() = 0;
    virtual void updateFilePresenters() = 0;
    // Merges numbered duplicates into their main cloud file; they leave the cloud list.
    virtual void mergeCloudDuplicates() = 0;
    // Sends on the pairs whose files differ, and resolves conflicts.
    virtual void mergeFiles() = 0;
    // After the lists are built: whether the cloud account changed, and which data then survives.
    virtual int needToChooseData() = 0;
    virtual void useLocalDataWithCompletionBlock(EndOfPass block) = 0;
    virtual void useServerDataWithCompletionBlock(EndOfPass block) = 0;
    virtual void askWhatDataToUseWithCompletionBlock(EndOfPass block) = 0;

    // ---- state of the pass (sync thread) -----------------------------------------------------------
    KSSynchronizedItems &registry() const;
    Entries &cloudIDs() { return m_cloudIDs; }
    Entries &sandboxIDs() { return m_sandboxIDs; }
    QSet<QString> &syncedItemsIDs() { return m_syncedItemsIDs; }
    QList<QUrl> cloudItemsURLs() const;
    QList<QUrl> downloadingFiles() const;
    bool sandboxContentChanged() const { return m_sandboxContentChanged; }
    void setSandboxContentChanged(bool changed) { m_sandboxContentChanged = changed; }

    mutable QRecursiveMutex m_lockCloudItemsURLs;     // guards m_cloudItemsURLs
    mutable QRecursiveMutex m_lockDownloadingFiles;   // guards m_downloadingFiles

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
    bool m_sandboxContentChanged = false;
    std::optional<LoginState> m_prevSyncState;  // as seen at the previous pass start

    mutable QMutex m_mutex;  // the lookup of the cloud folder, and what other threads set
    QString m_containerIdentifier;
    mutable QUrl m_cachedCloudURL;
    HasDocsCompletion m_hasDocsBlock;

    // The sender of the service's own requests (switching on, file presenters): not the manager's,
    // so a pass that cannot run stays silent.
    QObject m_ownRequests;
};
