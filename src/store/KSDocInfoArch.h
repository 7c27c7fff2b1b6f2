// Moves the document tree between memory and the documents folder. The load of the folder, the
// save of the modified parts of the model, the deletion of document files, the export as a
// folder of ".lnd" files and the import of one document run on the file-processing thread: the
// call only packs a request, and results reach the delegate on the main thread. The single-node
// loads and saves, the "struct" write and the version operations run on the calling thread.
//
// The queued operations need the archive to be owned by a std::shared_ptr (the queued work keeps
// it alive); the synchronous ones work on any instance. Every file is taken through the file
// locker: reads and writes skip a file held by another thread, deletions and the rebuild of a
// damaged "struct" wait for it.
#pragma once

#include "KSDocInfoArchDelegate.h"
#include "model/files/KSFileManager.h"

#include <QDateTime>
#include <QMutex>

#include <optional>

class QIODevice;

class KSDocInfoArch : public std::enable_shared_from_this<KSDocInfoArch>
{
public:
    KSDocInfoArch() = default;

    // Not owned. Also becomes the conflict resolver of the shared file archive.
    KSDocInfoArchDelegate *delegate() const;
    void setDelegate(KSDocInfoArchDelegate *delegate);

    // ---- queued on the file-processing thread (called on the main thread) ----------------------
    // Marks the documents of a tree just built that the load is to read (needsReloading).
    using DocsMarker = std::function<void(const KSDocumentInfoPtr &tree)>;
    // cloudFolderEnabled: keep documents whose file is missing, marked as downloading. markDocsToRead:
    // when given, it marks the tree on the file-processing thread and the delegate is not asked
    // (docsTreeCreated), so the load never waits for the main thread; it may use nothing that
    // another thread changes.
    void findAndLoadDocsInFolder(const QString &folder, const KSFileManager::Validation &validation, bool recursive,
                                 bool cloudFolderEnabled = false, DocsMarker markDocsToRead = {});
    // Deep copies of the roots that hold a modified item are written; the roots' modified flags
    // are cleared at once. Nothing modified: docsSaved(nullptr) before this returns.
    void startSaving(const QList<KSDocumentInfoPtr> &roots, bool recursive);
    // Moves the files of the node's documents (the node's own and those below it) to the Trash,
    // each named after its document ("<title>.lnd"); a document with changes not written yet is
    // written first, so that the Trash holds it as it was. Paths, names and copies are taken here,
    // on the calling thread; the worker never sees the live node.
    void deleteDocFiles(const KSDocumentInfoPtr &node);
    // Copies the node's document files into the folder, one sub-folder per folder node.
    void mapDocFilesToFolder(const KSDocumentInfoPtr &node, const QString &folder);
    // Reads the request's text into its document (which the caller leaves alone until
    // docImported); false for no document or an empty text. A text that cannot be read never
    // reaches docImported.
    bool importDoc(const KSDocImportRequest &request);

    // ---- synchronous (calling thread) ----------------------------------------------------------
    // The documents read: the node (with its base version when asked) and, when recursive, its
    // descendants.
    QList<KSDocumentInfoPtr> load(const KSDocumentInfoPtr &node, bool baseVersion, bool recursive);
    // The nodes written: the node's modified documents and modified folders. With changedOnDisk
    // (the store's own saves), a document whose file is no longer the one its node last took in
    // (another writer replaced it since) is not written but named there: the store merges the file
    // in first.
    // writeNanoseconds, when given, takes the time each document's write took.
    QList<KSDocumentInfoPtr> save(const KSDocumentInfoPtr &node, const KSDocumentInfoPtr &base, bool recursive,
                                  QStringList *changedOnDisk = nullptr,
                                  QHash<QString, qint64> *writeNanoseconds = nullptr);
    // Writes the folder tree, without the documents' content, to "struct".
    bool saveDocsStruct(const KSDocumentInfoPtr &root);
    qint64 fileVersionNumber(const QString &path, bool *isModified);
    QString fileID(const QString &path);
    bool incrementVersionNumber(const QString &path, qint64 *version);
    std::optional<bool> copyWithVersion(const QString &path, QIODevice &target, qint64 *version);

    static QString structFilePath();
    static QString appSettingsFilePath();

    // Moves one document file to the Trash (with its base copy dropped), on the calling thread,
    // which holds the file's lock; true when nothing is left at the path. In the Trash it is named
    // after the title, or keeps its own name without one.
    static bool deleteFile(const QString &path, const QString &title = {});

private:
    struct LoadRequest
    {
        QString path;
        KSFileManager::Validation validation;  // empty: no filter
        bool recursive = true;
        bool cloudFolderEnabled = false;
        DocsMarker markDocsToRead;  // none: the delegate marks them
    };

    void findAndLoadDocsInThread(const LoadRequest &request);
    // None when "struct" is held by another thread, or damaged and cannot be kept aside.
    // structToWrite: the tree is not in "struct" yet, the next save pass writes it.
    KSDocumentInfoPtr loadDocsTree(const LoadRequest &request, bool *structToWrite);
    void updateLoadedTree(const KSDocumentInfoPtr &node, bool cloudFolderEnabled);
    KSDocumentInfoPtr findDocs(const LoadRequest &request);
    // "struct" (held by this thread) gives no tree: it is copied aside, and the tree rebuilt from
    // the document files that can be read is written in its place.
    KSDocumentInfoPtr rebuildDamagedStruct(const LoadRequest &request, bool *structToWrite);
    KSDocumentInfoPtr treeFromDocumentFiles(const LoadRequest &request);
    void removeLeftoverTemporaryFiles(const LoadRequest &request) const;
    // Takes the documents whose file is empty out of the tree, unless their content is to be read.
    static void dropEmptyDocuments(const KSDocumentInfoPtr &tree, const LoadRequest &request);
    // Names the document files of the folder that the tree does not hold, at every load.
    static void logFilesOutsideTree(const KSDocumentInfoPtr &tree, const LoadRequest &request);
    void addAppSettings(const KSDocumentInfoPtr &tree);
    void loadInThread(const KSDocumentInfoPtr &tree, bool recursive);
    void saveInThread(const QList<KSDocumentInfoPtr> &copies, bool recursive);
    struct TrashedDocument
    {
        QString path;
        QString name;                // the title as a file name
        KSDocumentInfoPtr unsaved;   // a copy to write first; none when the file is current
    };
    static void deleteInThread(const QList<TrashedDocument> &documents);
    static void mapItemToFolder(const KSDocumentInfoPtr &item, const QString &folder);
    void importDocInThread(const KSDocImportRequest &request);

    QList<KSDocumentInfoPtr> loadWithoutValidation(const KSDocumentInfoPtr &node, bool baseVersion, bool recursive);
    static bool loadDocWithoutChildren(const KSDocumentInfoPtr &node, bool baseVersion);
    static bool saveDocWithoutChildren(const KSDocumentInfoPtr &node, const KSDocumentInfoPtr &base,
                                       QStringList *changedOnDisk = nullptr);

    KSDocumentInfoPtr createDocWithFileInfo(const KSFileInfoPtr &fileInfo);
    // Runs call(delegate) on the main thread when a delegate is still set there.
    void tellDelegate(std::function<void(KSDocInfoArchDelegate &)> call, bool wait = false);

    mutable QMutex m_delegateMutex;  // the worker reads the delegate; the main thread sets it
    KSDocInfoArchDelegate *m_delegate = nullptr;  // Not owned.
    // The store makes its archive at start-up: a temporary file older than that belongs to no
    // write of this process.
    const QDateTime m_createdAt = QDateTime::currentDateTimeUtc();
};
