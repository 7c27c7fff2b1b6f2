// What the threaded document archive tells its owner (the document store), and the results it
// hands over. Everything crosses threads as values: the trees in a result were built or copied
// on the file-processing thread and are not touched there any more once they are handed over.
#pragma once

#include "foundation/core/KSError.h"
#include "model/archive/KSArchDelegate.h"
#include "model/document/KSDocumentInfo.h"
#include "model/files/KSFileInfo.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// A finished load of the documents folder.
struct KSDocsLoadResult
{
    KSDocumentInfoPtr docsToLoad;          // the tree read, the settings node among its children
    KSDocumentInfoPtr baseDocs;            // a deep copy of it made right after the reading
    QList<KSDocumentInfoPtr> loadedDocs;   // the nodes whose file was read in this load
};

// A finished save pass.
struct KSDocsSaveResult
{
    QList<KSDocumentInfoPtr> docsToSave;   // the copies the pass wrote from; what is still
                                           // modified in them was not written
    QList<KSDocumentInfoPtr> savedDocs;    // the nodes written
    QStringList changedOnDisk;             // documents not written: another writer changed their
                                           // file since the model took it in
    QStringList mergedWhileSaved;          // documents written with a newer file merged in: the
                                           // file holds more than their copy did
    int writeErrorNumber = 0;              // the system's error of the first write that failed
    QHash<QString, qint64> writeNanoseconds;  // by document written: the file thread's time for it
};

// One document read from an XML text, or from a file named from outside, to be put into the tree.
struct KSDocImportRequest
{
    KSDocumentInfoPtr doc;
    QString xml;
    // Read (as a file named from outside) on the file-processing thread when there is no text.
    QString filePath;
    QString groupID;  // null: no folder was named
    qint64 idx = -1;
    // The file the text came from, removed once the document is in the tree and written; null
    // keeps it. Emptied folders between it and sourceFolder (when set) go with it.
    QString sourcePath;
    QString sourceFolder;
    // Main thread: told the new document's ID once it is in the tree, or why it never got there.
    std::function<void(const QString &documentID, const KSError &error)> completion;
};

class KSDocInfoArchDelegate : public KSArchDelegate
{
public:
    // Main thread, while the file-processing thread waits: the delegate marks the documents to
    // read (needsReloading) in the tree just built.
    virtual void docsTreeCreated(const KSDocumentInfoPtr &tree) = 0;
    // Main thread; null when the load gave no tree.
    virtual void docsLoaded(const KSDocsLoadResult *result) = 0;
    // Main thread; null when there was nothing to write (then called at once by startSaving).
    virtual void docsSaved(const KSDocsSaveResult *result) = 0;
    // Main thread, after an import read its text.
    virtual void docImported(const KSDocImportRequest &request) = 0;
    // Main thread: the import's file or text could not be read; nothing was imported.
    virtual void docImportFailed(const KSDocImportRequest &request, const KSError &error)
    {
        Q_UNUSED(request)
        Q_UNUSED(error)
    }
    // Main thread: a scan was given up because another thread held "struct"; nothing was read.
    virtual void docsLoadSkipped() {}
    // File-processing thread (or the caller's): the nodes for a scanned file or folder.
    virtual KSDocumentInfoPtr createDocWithFileInfo(const KSFileInfoPtr &fileInfo) = 0;
};
