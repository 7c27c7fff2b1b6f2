// The local document store: the in-memory tree of folders and documents (the model), the settings
// item beside it and a base tree of what was last read from disk. It loads the documents folder
// through the threaded archive and merges every later load into the model three-way, saves the
// modified parts in the background (every 30 s and on demand), relays the model's change reports
// to its delegate, and serves the sync manager as observer and data source.
//
// Everything here runs on the main thread, except the conflict resolution and the data-source
// file operations, which run on the thread of the save or service that asks and touch no state
// of the store.
#pragma once

#include "KSDocInfoArchDelegate.h"
#include "KSDocumentManagerDelegate.h"
#include "sync/KSSyncManagerDataSource.h"
#include "sync/KSSyncManagerDelegate.h"

#include <QMutex>
#include <QTimer>
#include <QUrl>

#include <chrono>

class KSDocInfoArch;
class KSDocumentFactory;

class KSDocumentManager : public KSDocInfoArchDelegate,
                          public KSTreeItemEventsNotifier,
                          public KSSyncManagerDelegate,
                          public KSSyncManagerDataSource
{
public:
    struct Timing
    {
        std::chrono::milliseconds saveInterval{30000};    // autosave, after the previous pass
        std::chrono::milliseconds rescanInterval{60000};  // rescan, after the previous load
    };

    // The program's store, made on first use.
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
    KSDocumentInfoPtr appSettings() const { return m_appSettings; }
    KSDocInfoArch *docInfoArch() const { return m_docInfoArch.get(); }

    std::shared_ptr<KSDocumentFactory> documentFactory() const;
    void setDocumentFactory(std::shared_ptr<KSDocumentFactory> factory);
    KSDocumentManagerDelegate *delegate() const { return m_delegate; }
    void setDelegate(KSDocumentManagerDelegate *delegate) { m_delegate = delegate; }  // Not owned.
    std::function<bool(const QString &)> ftValidationBlock() override;
    void setFtValidationBlock(std::function<bool(const QString &)> validation);

    bool shouldSyncAfterSave() const { return m_shouldSyncAfterSave; }
    bool loadCleanSandboxData() const { return m_loadCleanSandboxData; }
    void setLoadCleanSandboxData(bool clean) { m_loadCleanSandboxData = clean; }
    bool isSavingTimerPending() const { return m_savingTimer.isActive(); }
    bool isScanTimerPending() const { return m_scanTimer.isActive(); }

    // ---- load and save -------------------------------------------------------------------------
    void scanDocumentsFolder();
    // One save pass. The autosave timer, once fired, is no longer pending, so the pass it starts
    // arms the next one; passes started otherwise leave the pending timer alone.
    void saveModifiedDocs();
    bool needToSave() const;
    static bool isSettingsDoc(const KSDocumentInfoPtr &node);
    QString settingsPath();
    void docChanged(const KSTreeItemPtr &item);
    // Copies a document's newly loaded content into the base tree, once.
    void docContentLoaded(const KSDocumentInfoPtr &doc);

    // Any thread. <library>/AppDocuments unless set otherwise; created when missing.
    QString documentsFolder() override;

    // ---- archive delegate ----------------------------------------------------------------------
    void docsTreeCreated(const KSDocumentInfoPtr &tree) override;
    void docsLoaded(const KSDocsLoadResult *result) override;
    void docsLoadSkipped() override;
    void docsSaved(const KSDocsSaveResult *result) override;
    void docImported(const KSDocImportRequest &request) override;
    KSDocumentInfoPtr createDocWithFileInfo(const KSFileInfoPtr &fileInfo) override;
    // The thread of the save: merges the newer file at path into the object being saved (values
    // changed on both sides take the file's); true lets the save go on.
    std::optional<bool> resolveConflictBetweenLoadedAndSandbox(KSSerializationProtocol *object,
                                                               const QString &path) override;

    // ---- sync manager --------------------------------------------------------------------------
    std::optional<bool> shouldStartSyncing() override;
    void changesInDocumentFolder() override;
    bool canMergeConflictVersionsForItem(const QString &fileName) override;
    // Any thread: a new node read from the file (or the base version kept in it); name is the
    // file name the file stands for, when it is kept under another one.
    KSDocumentInfoPtr loadDocumentOriginalNameBaseVersion(const QUrl &url, const QString &name, bool baseVersion);

    // ---- change reports of the model and the settings item, passed on to the delegate -----------
    void treeItemWillEventForItemsArray(const KSTreeItemPtr &item, unsigned event,
                                        const KSTreeItemList &items) override;
    void treeItemDidEventForItemsArray(const KSTreeItemPtr &item, unsigned event,
                                       const KSTreeItemList &items) override;
    void treeItemWillEvent(const KSTreeItemPtr &item, unsigned event) override;
    void treeItemDidEvent(const KSTreeItemPtr &item, unsigned event) override;
    void treeItemActionFailedWithError(const KSTreeItemPtr &item, const KSError &error) override;
    void treeItemIdWillUpdateFromNewID(const KSTreeItemPtr &item, const QString &oldID, const QString &newID) override;
    void treeItemIdDidUpdateFromNewID(const KSTreeItemPtr &item, const QString &oldID, const QString &newID) override;
    void treeItemPropertyValueWillChangeForKeyOldValue(const KSTreeItemPtr &item, const QString &key,
                                                       const QVariant &oldValue) override;
    void treeItemPropertyValueDidChangeForKeyOldValueNewValue(const KSTreeItemPtr &item, const QString &key,
                                                              const QVariant &oldValue,
                                                              const QVariant &newValue) override;
    void treeItemPropertyValueDidChangeWithArray(const KSTreeItemPtr &item,
                                                 const QList<KSTreeItemPropertyChangesObject> &changes) override;
    void treeItemTreeItemPropertyValueWillChangeForKeyOldValue(const KSTreeItemPtr &item, const QString &key,
                                                               const QVariant &oldValue) override;
    void treeItemTreeItemPropertyValueDidChangeForKeyOldValueNewValue(const KSTreeItemPtr &item, const QString &key,
                                                                      const QVariant &oldValue,
                                                                      const QVariant &newValue) override;

private:
    void processLoadedDocs(const KSDocsLoadResult &result);
    void processLoadedSettings(const KSDocsLoadResult &result);
    void finishModelUpdate(const QStringList &newIDs, bool treeChanged);
    void processSavedDocs(const KSDocsSaveResult *result);
    void markDocsToLoadIn(const KSTreeItemPtr &node, const KSTreeItemPtr &model);
    static bool hasChangesLastLoaded(const KSDocumentInfoPtr &tree, const KSDocumentInfoPtr &lastLoaded);
    static void replaceNotLoadedItemsWithOldItems(const KSTreeItemPtr &node, const KSTreeItemPtr &old);
    static bool updateItemsVersionsWithVersions(const KSDocumentInfoPtr &model, const KSDocumentInfoPtr &versions);
    static QStringList docIDsNeedToSyncWithEN(const KSDocumentInfoPtr &tree);
    static void markNeedToSyncWithEvernote(const KSDocumentInfoPtr &tree, const QStringList &ids);
    bool iCloudEnabled() const;
    void armTimer(QTimer &timer);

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
    KSDocumentManagerDelegate *m_delegate = nullptr;  // Not owned.
    std::function<bool(const QString &)> m_ftValidationBlock;
    std::shared_ptr<Folder> m_documentsFolder;
    QTimer m_savingTimer;
    QTimer m_scanTimer;
    bool m_shouldSyncAfterSave = false;
    bool m_loadCleanSandboxData = false;
};
