// The local document store: the in-memory tree of folders and documents (the model), the settings
// item beside it and a base tree of what was last read from disk. It loads the documents folder
// through the threaded archive and merges every later load into the model three-way, saves the
// modified parts in the background (every 30 s and on demand), tells its news by signals and
// passes the model's change reports on to its tree listener, and serves the sync manager as
// observer and data source.
//
// The store is a QObject itself rather than holding one: its signals are its own news, listeners
// connect to it with their own lifetime as the context, and it lives on the main thread anyway.
//
// The store holds the model and answers for it; the work of each role is done by a part that it
// owns: KSDocumentLoader (scans and the load merge), KSDocumentSaver (save passes and autosave) and
// KSStoreSyncAdapter (the sync manager's questions and the services' file operations). The store
// relays the change reports itself.
//
// Everything here runs on the main thread, except the conflict resolution and the data-source
// file operations, which run on the thread of the save or service that asks and touch no state
// of the store.
#pragma once

#include "KSDocInfoArchDelegate.h"
#include "journal/KSJournalRecord.h"
#include "model/document/DMDocumentOPML.h"
#include "platform/KSScheduler.h"
#include "sync/KSSyncManagerDataSource.h"
#include "sync/KSSyncManagerDelegate.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class KSDocInfoArch;
class KSDocumentFactory;
class KSDocumentLoader;
class KSDocumentSaver;
class KSRecoveryJournal;
class KSStoreSyncAdapter;

class KSDocumentManager : public QObject,
                          public KSDocInfoArchDelegate,
                          public KSTreeItemEventsListener,
                          public KSSyncManagerDelegate,
                          public KSSyncManagerDataSource
{
    Q_OBJECT
public:
    struct Timing
    {
        std::chrono::milliseconds saveInterval{30000};    // autosave, after the previous pass
        std::chrono::milliseconds rescanInterval{60000};  // rescan, after the previous load
        // A save once the model has had no change and the user no key for this long: an edit is
        // on disk moments after the typing stops, and while it goes on, at the latest at the next
        // autosave.
        std::chrono::milliseconds quietInterval{1000};

        // The defaults, with the autosave interval that LINTAVO_AUTOSAVE_INTERVAL_MS names in
        // milliseconds when it is set: the end-to-end tests wait for an autosave without 30 s.
        // LINTAVO_QUIET_SAVE_INTERVAL_MS likewise sets the quiet interval (the benchmarks put it off),
        // and LINTAVO_RESCAN_INTERVAL_MS the rescan's (a benchmark times the rescan on its own).
        static Timing forProgram();
    };

    // The program's store, made on first use, with Timing::forProgram().
    static KSDocumentManager &instance();

    // Runs one save pass over nothing (which arms the first autosave timer) and registers with
    // the sync manager. Tests make their own stores with short timers.
    KSDocumentManager();
    explicit KSDocumentManager(Timing timing);
    ~KSDocumentManager() override;

    // ---- the model (main thread) ---------------------------------------------------------------
    KSTreeItemPtr data() const { return m_data; }
    KSDocumentInfoPtr rawData() const { return m_rawData; }
    // Saves the old model's pending changes first.
    void setRawData(const KSDocumentInfoPtr &tree);
    KSDocumentInfoPtr baseData() const { return m_baseData; }
    KSDocumentInfoPtr appSettings() const override { return m_appSettings; }
    KSDocInfoArch *docInfoArch() const { return m_docInfoArch.get(); }

    std::shared_ptr<KSDocumentFactory> documentFactory() const;
    void setDocumentFactory(std::shared_ptr<KSDocumentFactory> factory);
    // The one receiver of the model's change reports after the store (the documents list's model),
    // held weakly; none leaves them with the store.
    void setTreeListener(KSTreeItemEventsNotifier *listener);
    std::shared_ptr<KSTreeItemEventsNotifier> treeListener() const { return m_treeListener.lock(); }
    std::function<bool(const QString &)> ftValidationBlock() override;
    void setFtValidationBlock(std::function<bool(const QString &)> validation);

    bool shouldSyncAfterSave() const;
    bool loadCleanSandboxData() const { return m_loadCleanSandboxData; }
    void setLoadCleanSandboxData(bool clean) { m_loadCleanSandboxData = clean; }
    bool isSavingTimerPending() const;
    bool isScanTimerPending() const;

    // ---- load and save -------------------------------------------------------------------------
    void scanDocumentsFolder();
    // From the start of a scan until its result has been taken in (or the scan was skipped).
    bool isLoading() const;
    // One save pass. The autosave timer, once fired, is no longer pending, so the pass it starts
    // arms the next one; passes started otherwise leave the pending timer alone.
    void saveModifiedDocs();
    // The pass of the autosave: a document's rows changed in bulk (every row of a large outline
    // expanded) are copied for it in steps between the main thread's events, so that the window
    // does not freeze; then the pass starts as saveModifiedDocs() starts it. A pass started
    // meanwhile by saveModifiedDocs() finishes the copy at once and takes this one's place. While
    // a pass is under way, the autosave's comes once it has reported.
    void autosave();
    bool needToSave() const;
    // Save passes handed to the file-processing thread and not reported back yet, and an
    // autosave still copying rows.
    bool isSaving() const;
    // The user typed (a key or an input method's text): a save after changes waits until the
    // typing pauses, as it waits for the changes to stop. A save mid-edit could not take the text
    // being typed, which reaches the model when the edit ends (the recovery journal takes it).
    void noteTypingActivity();
    // The titles of the documents that the save passes under way write.
    QStringList documentsBeingSaved() const;

    // ---- the recovery journal ------------------------------------------------------------------
    // Journals the changes of the open documents in the folder (KSRecoveryJournal), so that the
    // autosave and the save after a pause may leave a document's whole-file write for later: a
    // document whose last write took under kCheapWrite is written as before; a larger one at most
    // once per autosave period while its changes go on; and none sooner than nine times its last
    // write's time after that write ended, so that the file-processing thread writes at most a
    // tenth of the time. A pass started otherwise (a quit, an export) writes everything; the pass a
    // sync cycle waits for, everything that a service takes.
    // Before the first load; a journal left by a crash is replayed into the first model. Off in
    // a store made without it (tests that do not ask for it).
    void enableRecoveryJournal(const QString &folder);
    KSRecoveryJournal *recoveryJournal() const { return m_journal.get(); }
    static constexpr std::chrono::milliseconds kCheapWrite{100};
    // Until a document is written in this run, its write is taken to cost its file's size at this
    // rate, from the first pass that could leave it for later.
    static constexpr qint64 kAssumedWriteBytesPerSecond = 100 * 1000 * 1000;
    // What the save passes wrote since the store was made: documents written whole, the bytes of
    // their files and the file-processing thread's time for them (the benchmarks read it).
    struct WriteStatistics
    {
        qint64 documents = 0;
        qint64 bytes = 0;
        qint64 nanoseconds = 0;
    };
    const WriteStatistics &writeStatistics() const;
    // What the start recovered from journals: for each document, its title and, when it was gone,
    // the title of the new outline that took its rows.
    struct Recovery
    {
        QString title;
        QString newOutlineTitle;
    };
    const QList<Recovery> &recoveries() const;
    // While the start replays what crashes left in journals (the model comes once they are in):
    // the title of the outline whose journal is replayed, and how much of it is in (0 to 100).
    struct RecoveryProgress
    {
        QString title;
        int percent = 0;
    };
    std::optional<RecoveryProgress> recoveryProgress() const;
    // Journal files the start set aside unread: where they lie, and why.
    struct SetAsideJournal
    {
        QString path;
        QString reason;
    };
    QList<SetAsideJournal> setAsideJournals() const;
    // Tests: the document's last whole-file write took `cost` and ended now (KSScheduler::now()).
    void setWriteCostForTesting(const QString &documentID, std::chrono::milliseconds cost);
    // Rows being typed that a load kept, though another computer had deleted them (see
    // setTypedRowSource): the titles of their documents, in the order they were kept.
    const QStringList &keptTypedRows() const;
    // Told on the main thread when the replay of journals starts and ends, when it has set files
    // aside, and when a load has kept a row being typed. Returns an ID for the removal.
    int addRecoveryObserver(std::function<void()> observer);
    void removeRecoveryObserver(int id);

    // The row open for editing whose typed text it does not hold yet, when there is one (the
    // window answers; a row merely opened is none). A load that takes in another computer's
    // deletion of that row keeps it where it stood: what was typed counts as an edit here.
    using TypedRowSource = std::function<KSTreeItemPtr()>;
    void setTypedRowSource(TypedRowSource source) { m_typedRowSource = std::move(source); }
    KSTreeItemPtr rowBeingTyped() const { return m_typedRowSource ? m_typedRowSource() : nullptr; }

    // Why the documents cannot be written: set by a pass that failed to write something (which
    // stays modified for the next pass), cleared by a pass that wrote without failing.
    struct SaveFailure
    {
        int errorNumber = 0;
        QString reason;  // for the user: "the disk is full"
        QString folder;
    };
    const std::optional<SaveFailure> &saveFailure() const;
    // Told on the main thread whenever the failure starts, changes or ends. Returns an ID for
    // removeSaveFailureObserver.
    using SaveFailureObserver = std::function<void(const std::optional<SaveFailure> &)>;
    int addSaveFailureObserver(SaveFailureObserver observer);
    void removeSaveFailureObserver(int id);
    // The text for the user of a system error number of a failed write ("the disk is full").
    static QString reasonOfWriteError(int errorNumber);
    static bool isSettingsDoc(const KSDocumentInfoPtr &node);
    QString settingsPath();
    void docChanged(const KSTreeItemPtr &item);
    // Copies a document's newly loaded content into the base tree, once.
    void docContentLoaded(const KSDocumentInfoPtr &doc);

    // Any thread. <library>/AppDocuments unless set otherwise; created when missing.
    QString documentsFolder() override;
    // Moves the store to another existing folder with read and write access (else nothing): the
    // pending changes are written to the old one, then the model is dropped and the new one read.
    void setDocumentsFolder(const QString &path);

    // ---- documents and folders (main thread) ---------------------------------------------------
    // Each none without a model or for an empty argument.
    KSDocumentInfoPtr docByPath(const QString &path) const;
    KSTreeItemPtr docByID(const QString &id) const;
    KSTreeItemPtr docByIndexPath(const KSIndexPath &path) const;
    bool moveItemsAtPathsToPath(const QList<KSIndexPath> &paths, const KSIndexPath &destination);

    // A new folder or document inserted at the index path (the title arrives afterwards, as a
    // change of an item in the tree); none without a model, a factory or a valid path.
    KSDocumentInfoPtr createNewDocAtPath(bool isGroup, const KSIndexPath &path);
    KSDocumentInfoPtr createDocAtPath(bool isGroup, const QString &title, const KSIndexPath &path);
    KSDocumentInfoPtr createDocWithIDAtPath(bool isGroup, const QString &title, const QString &id,
                                            const KSIndexPath &path) override;
    // For a path relative to the drop folder ("/A/B/doc.lnd"): first in the folder node that the
    // path's folders name, titled after its last component.
    KSDocumentInfoPtr createNewDocAtRelPath(bool isGroup, const QString &relPath);
    // Where a node for the relative path goes (first in its folder), or none when a folder of
    // the path has no folder node.
    std::optional<KSIndexPath> relPathToIndexPath(const QString &relPath) const;
    // The ID of the folder node that a node for the relative path goes into; null for none.
    QString parentGroupIDFromRelPath(const QString &relPath) const;

    // Removes the nodes from the model; their files go to the Trash in the background, each named
    // after its document, written first when it has changes not saved yet.
    bool deleteDocsWithIDs(const QStringList &ids);
    bool deleteDocWithID(const QString &id);
    // The same for the files of a node that has already left the model (an undone addition).
    void moveDocFilesToTrash(const KSDocumentInfoPtr &node);

    // Starts the import of a document text (either file form) with fresh IDs into the folder (the
    // root for none), at the index (appended when below 0). sourcePath, when given, is removed
    // once the document is in the tree and written, never before. True when handed over.
    bool importDocumentText(const QString &title, const QString &xml,
                            const QString &groupID, qint64 index,
                            const QString &sourcePath = {});

    // Main thread: the ID of the document an import put into the tree, or why it put none.
    using ImportCompletion = std::function<void(const QString &documentID, const KSError &error)>;
    // Files named from outside (opened with the program, picked, dropped) are looked at now and
    // read on the file-processing thread (KSOutsideFile): a document file, or an OPML file as a new
    // document with the settings' defaults, into the folder at the path without its last index,
    // at its last index. Imports land in the order they were asked for. False, with the reason in
    // refusal, when the file is refused at once; a file that fails later changes nothing and its
    // completion hears why.
    bool importDocument(const QUrl &url, const KSIndexPath &path, bool deleteSource,
                        ImportCompletion completion = {}, KSError *refusal = nullptr);
    // The document is titled after the file until the outline's own title replaces it; the
    // completion's error says when the outline could be read only in part (the document has what
    // could be read). It never emits documentImported.
    bool importOpml(const QUrl &url, const KSIndexPath &path, ImportCompletion completion = {},
                    KSError *refusal = nullptr);
    // Imports the ".lnd" files and folders that the user put into the drop folder (the program's
    // own documents folder, never "Inbox" or "BackupData"); runs after every load. Symbolic links
    // are never followed. Each file goes once its document is written; what was not handed over
    // stays.
    void importITFS();

    // Copies the files into the documents folder and scans it; false when none could be taken.
    bool handleOpenURL(const QUrl &url);
    bool importDocumentsToPath(const QStringList &paths, const KSIndexPath &path);
    bool isSupportedFileFormat(const QString &path) const;
    // The target paths copied, each under a free name in the folder of the folder node at the path
    // without its last index (the documents folder otherwise).
    QStringList copyFilesToDocuments(const QStringList &paths, const KSIndexPath &path);

    // ---- archive delegate ----------------------------------------------------------------------
    void docsTreeCreated(const KSDocumentInfoPtr &tree) override;
    void docsLoaded(const KSDocsLoadResult *result) override;
    void docsLoadSkipped() override;
    void docsSaved(const KSDocsSaveResult *result) override;
    void docImported(const KSDocImportRequest &request) override;
    void docImportFailed(const KSDocImportRequest &request, const KSError &error) override;
    KSDocumentInfoPtr createDocWithFileInfo(const KSFileInfoPtr &fileInfo) override;
    // The thread of the save: merges the newer file at path into the object being saved (values
    // changed on both sides take the file's); true lets the save go on.
    std::optional<bool> resolveConflictBetweenLoadedAndSandbox(KSSerializationProtocol *object,
                                                               const QString &path) override;

    // ---- sync manager --------------------------------------------------------------------------
    std::optional<bool> shouldStartSyncing() override;
    // The end of a cycle: the next one waits for a save of the unsaved changes again.
    void syncEnded() override;
    void syncFailed() override;
    // The next cycle waits for every change to be written, also those of documents that no
    // service takes for their size, which a cycle otherwise leaves to the saves' own pace (the
    // quit's last cycle).
    void saveEverythingBeforeNextCycle();
    void changesInDocumentFolder() override;
    // Any thread: ".app.settings" and "struct" are never removed by a service.
    std::optional<bool> shouldRemoveFileService(const QString &path, const QString &serviceID) override;
    // A finished cloudFolder upload: its base copy becomes valid; a document changed again
    // meanwhile is marked modified, for a save at the saves' own pace (false).
    std::optional<bool> fileSyncedService(const QString &path, const QString &serviceID) override;

    // ---- sync data source ----------------------------------------------------------------------
    bool canMergeConflictVersionsForItem(const QString &fileName) override;
    void updateItemModificationDate(const QVariantMap &info) override;
    // Any thread, the file's lock held.
    void fileDateChanged(const QString &path, const KSFileStamp &before, const KSFileStamp &after) override;
    void fileWrittenWithVersion(const QString &path, const KSFileStamp &stamp, qint64 version) override;
    // Any thread: a new node read from the file (or the base version kept in it); name is the
    // file name the file stands for, when it is kept under another one.
    KSDocumentInfoPtr loadDocumentFile(const QUrl &url, const QString &name,
                                       bool baseVersion) override;
    bool saveDocumentWithBase(const KSDocumentInfoPtr &node, const KSDocumentInfoPtr &base) override;
    qint64 itemVersionNumberIsModified(const QString &path, bool *isModified) override;
    bool incrementFileVersion(const QString &path, qint64 *version, bool update) override;
    std::optional<bool> copyFileWithVersion(const QString &path, QIODevice &target, qint64 *version) override;
    void fileSentAsVersion(const QString &path, qint64 version) override;
    // Main thread: info["path"] names the node, info["version"] its new number (below 0: one up).
    void incrementVersionOfLoadedDoc(const QVariantMap &info);
    QStringList usedSandboxFiles() override;
    bool hasLocalData() override;
    // Any thread: the store's own Trash path.
    bool moveFileToTrash(const QString &path) override;
    // Saves first, then exports the tree into "BackupData" of the drop folder, replacing the last
    // backup.
    bool backupData() override;
    void forceLoadCleanSandboxData() override { m_loadCleanSandboxData = true; }
    KSTreeItemPtr docsTreeToSyncWithEvernote() override;

    // ---- change reports of the model and the settings item, passed on to the tree listener -----
    void treeEvent(const KSTreeEvent &event) override;

signals:
    // The store's news, on the main thread, delivered directly in the order listeners connected.
    // A scan of the documents folder starts.
    void reloadingStarted();
    // The result of a scan has been processed, also an empty one.
    void reloadingEnded();
    // Before and after the model takes a load; the IDs of the documents read in it.
    void dataWillLoad(const QStringList &docIDs);
    void dataDidLoad(const QStringList &docIDs);
    // A load changed the model's tree.
    void docsTreeChanged();
    // A folder or document node reported a change.
    void dataChanged();
    // The settings item reported a change, or a load replaced or created it.
    void appSettingsChanged();
    // A save pass has ended, also one that had nothing to write.
    void documentsSaved();
    // Documents are about to be deleted.
    void docsWillBeDeleted(const QStringList &docIDs);
    // An imported document joined the tree.
    void documentImported(const QString &docID);

private:
    // The parts of the store along its roles. Each reads the model through the store's public
    // interface; the loader also sets the base tree and the settings item, and the parts send the
    // store's signals.
    friend class KSDocumentLoader;
    friend class KSDocumentSaver;
    friend class KSStoreSyncAdapter;

    void importItemWithFileInfo(const KSFileInfoPtr &info, const QString &dropFolder);
    bool holdsNewDropFiles(const KSFileInfoPtr &folder, const QString &dropFolder) const;
    KSTreeItemPtr groupAtRelPath(const QString &relPath, KSIndexPath *indexPath) const;
    void removeImportSourceOnceSaved(const KSDocImportRequest &request);
    // Where an import lands: the folder (null: the root) and the position in it (appended below 0),
    // taken when the import is asked for.
    struct ImportPlace
    {
        QString groupID;
        qint64 index = -1;
    };
    ImportPlace importPlaceOfIndexPath(const KSIndexPath &path) const;
    bool insertImportedDoc(const KSDocumentInfoPtr &doc, const QString &groupID, qint64 index);
    bool startImport(const QString &title, KSDocImportRequest request);
    // The local file of the URL when it may be imported; empty, with the reason, when not.
    static QString checkedImportFile(const QUrl &url, KSError *refusal);
    void landOPMLImport(const QString &file, const ImportPlace &place, const DMDocumentOPML::OPMLContent &content,
                        const KSError &readError, const ImportCompletion &completion);
    // Runs the block on the main thread (later, from another thread) when the store still exists.
    static void performOnMainThread(const std::weak_ptr<KSDocumentManager *> &self,
                                    std::function<void(KSDocumentManager &)> block);

    // The documents folder is read from every thread; it lives apart so that a hook installed
    // for the document nodes never outlives it.
    struct Folder
    {
        QMutex mutex;
        QString path;
    };

    KSDocumentInfoPtr m_rawData;
    KSTreeItemPtr m_data;
    KSDocumentInfoPtr m_baseData;
    KSDocumentInfoPtr m_appSettings;
    std::shared_ptr<KSDocInfoArch> m_docInfoArch;  // Owned (shared with its queued work).
    mutable QMutex m_factoryMutex;                 // the factory is also used on the worker threads
    std::shared_ptr<KSDocumentFactory> m_documentFactory;
    std::weak_ptr<KSTreeItemEventsNotifier> m_treeListener;  // Not owned.
    std::function<bool(const QString &)> m_ftValidationBlock;
    std::shared_ptr<Folder> m_documentsFolder;
    std::unique_ptr<KSRecoveryJournal> m_journal;
    TypedRowSource m_typedRowSource;
    int m_nextObserverID = 1;
    bool m_loadCleanSandboxData = false;
    // Source files of imports under way or landed and not yet removed, and drop-folder files that
    // could not be imported: the drop folder takes each of them once only while it stays.
    QSet<QString> m_importSources;
    std::shared_ptr<KSDocumentManager *> m_self;  // Owned; queued work holds it weakly
    std::unique_ptr<KSDocumentLoader> m_loader;
    std::unique_ptr<KSDocumentSaver> m_saver;
    std::unique_ptr<KSStoreSyncAdapter> m_sync;
};
