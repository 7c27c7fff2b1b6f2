#include "KSDocInfoArch.h"

#include "KSFilesTree.h"
#include "foundation/system/KSLog.h"
#include "foundation/system/KSOutsideFile.h"
#include "model/archive/DocInfoArchFactory.h"
#include "model/archive/KSAtomicFile.h"
#include "model/archive/KSBaseVersionsContainer.h"
#include "model/archive/KSDocumentInfoXML.h"
#include "model/files/KSFileLocker.h"
#include "model/files/KSFileStamp.h"
#include "model/threads/KSFileProcessingThread.h"
#include "model/archive/KSSyncedItemsRegistry.h"
#include "model/document/DMDocumentInfo.h"
#include "model/threads/ThreadPlus.h"
#include "platform/KSRunLoop.h"
#include "platform/KSTrash.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kStructFileName = u"struct"_s;
const QString kAppSettingsFileName = u".app.settings"_s;

void onFileThread(std::function<void()> block)
{
    KSFileProcessingThread::instance().performBlock(std::move(block));
}

KSDocumentInfoPtr asDocumentInfo(const KSTreeItemPtr &item)
{
    return std::dynamic_pointer_cast<KSDocumentInfo>(item);
}

// A document's file is named by its ID: not hidden and without an extension, which keeps the
// temporary files of writes and the damaged copies of "struct" apart, and taken by the store's
// filter when it has one.
bool isDocumentFile(const QString &path, const KSFileManager::Validation &validation)
{
    const QString name = QFileInfo(path).fileName();
    return KSDocumentInfo::isUsableAsFileName(name) && !name.startsWith(u'.') && !name.contains(u'.')
        && name != kStructFileName && (!validation || validation(path));
}

QString unreadableReason(const QString &path)
{
    return QFileInfo(path).size() == 0 ? u"empty"_s : u"damaged"_s;
}

}  // namespace

KSDocInfoArchDelegate *KSDocInfoArch::delegate() const
{
    QMutexLocker locker(&m_delegateMutex);
    return m_delegate;
}

void KSDocInfoArch::setDelegate(KSDocInfoArchDelegate *delegate)
{
    {
        QMutexLocker locker(&m_delegateMutex);
        m_delegate = delegate;
    }
    DocInfoArchFactory::setArchsDelegate(delegate);
}

KSDocumentInfoPtr KSDocInfoArch::createDocWithFileInfo(const KSFileInfoPtr &fileInfo)
{
    // Held across the call, so a delegate that goes away waits until the worker is done with it.
    QMutexLocker locker(&m_delegateMutex);
    return m_delegate ? m_delegate->createDocWithFileInfo(fileInfo) : nullptr;
}

void KSDocInfoArch::tellDelegate(std::function<void(KSDocInfoArchDelegate &)> call, bool wait)
{
    // The delegate is only ever cleared on the main thread, so it is read there without a race.
    auto self = shared_from_this();
    ThreadPlus::performOnThread(
        KSRunLoop::mainThread(),
        [self, call = std::move(call)] {
            if (KSDocInfoArchDelegate *delegate = self->m_delegate)
                call(*delegate);
        },
        wait);
}

QString KSDocInfoArch::structFilePath()
{
    return QDir(KSDocumentInfo::documentsFolder()).filePath(kStructFileName);
}

QString KSDocInfoArch::appSettingsFilePath()
{
    return QDir(KSDocumentInfo::documentsFolder()).filePath(kAppSettingsFileName);
}

// ---- load ----------------------------------------------------------------------------------------

void KSDocInfoArch::findAndLoadDocsInFolder(const QString &folder, const KSFileManager::Validation &validation,
                                            bool recursive, bool cloudFolderEnabled, DocsMarker markDocsToRead)
{
    const LoadRequest request{folder.isNull() ? u""_s : folder, validation, recursive, cloudFolderEnabled,
                              std::move(markDocsToRead)};
    auto self = shared_from_this();
    onFileThread([self, request] { self->findAndLoadDocsInThread(request); });
}

void KSDocInfoArch::findAndLoadDocsInThread(const LoadRequest &request)
{
    if (request.path.isEmpty())
        return;
    KSLog::log(u"FILES::Begin finding and loading docs in folder:\n\t%1"_s.arg(request.path));
    removeLeftoverTemporaryFiles(request);
    bool structToWrite = false;
    const KSDocumentInfoPtr tree = loadDocsTree(request, &structToWrite);
    if (!tree) {
        tellDelegate([](KSDocInfoArchDelegate &delegate) { delegate.docsLoadSkipped(); });
        return;
    }
    logFilesOutsideTree(tree, request);
    addAppSettings(tree);
    if (request.markDocsToRead)
        request.markDocsToRead(tree);
    else
        tellDelegate([tree](KSDocInfoArchDelegate &delegate) { delegate.docsTreeCreated(tree); }, true);
    dropEmptyDocuments(tree, request);
    tree->setModifiedDeep(false, true);
    // A tree that is not in "struct" yet keeps its root modified, so that the next save pass
    // writes one.
    if (structToWrite)
        tree->setModified(true);
    loadInThread(tree, true);
    KSLog::log(u"FILES::End finding and loading docs"_s);
}

KSDocumentInfoPtr KSDocInfoArch::loadDocsTree(const LoadRequest &request, bool *structToWrite)
{
    const auto skipped = [&request] {
        KSLog::log(
            u"FILES::Skipped finding and loading docs in folder (struct file locked):\n\t%1"_s.arg(request.path));
        return KSDocumentInfoPtr();
    };
    const QString structPath = structFilePath();
    if (QFileInfo::exists(structPath)) {
        KSFileLocker &locker = KSFileLocker::instance();
        if (!locker.tryLockFile(structPath))
            return skipped();
        KSDocumentInfoPtr tree = KSFilesTree::loadStructFile(structPath, false);
        if (tree)
            updateLoadedTree(tree, request.cloudFolderEnabled);
        else
            tree = rebuildDamagedStruct(request, structToWrite);
        locker.unlockFile(structPath);
        return tree;
    }
    // Without "struct" the folder is known by its root alone: files that "struct" does not list
    // are never taken into the tree.
    LoadRequest direct = request;
    direct.recursive = false;
    const KSDocumentInfoPtr root = findDocs(direct);
    if (!root)
        return skipped();
    root->deleteAllChildren();
    *structToWrite = true;
    return root;
}

void KSDocInfoArch::updateLoadedTree(const KSDocumentInfoPtr &node, bool cloudFolderEnabled)
{
    KSTreeItemList missing;
    for (const KSTreeItemPtr &child : node->childItems()) {
        const auto doc = asDocumentInfo(child);
        if (!doc)
            continue;
        if (doc->isGroup()) {
            updateLoadedTree(doc, cloudFolderEnabled);
            continue;
        }
        // No file in the documents folder can be the one of such an ID, and a path built for it
        // would name another one.
        if (!KSDocumentInfo::isUsableAsFileName(doc->ID())) {
            KSLog::log(u"WARNING::%1 lists the document \"%2\" under the ID \"%3\", which cannot be a file name: "
                       u"it is left out of the tree"_s.arg(structFilePath(), doc->ID(), doc->ID()));
            missing << child;
            continue;
        }
        const KSFileInfoPtr file =
            KSFileManager::instance().fileInfoForPathValidated(doc->path(), {}, 0);
        doc->setIsDownloading(!file);
        if (file && file->modificationDate().isValid()) {
            doc->setSize(file->size());
            doc->setModificationDate(file->modificationDate());
        }
        if (!file && !cloudFolderEnabled)
            missing << child;
    }
    for (const KSTreeItemPtr &child : std::as_const(missing))
        node->deleteItem(child);
}

KSDocumentInfoPtr KSDocInfoArch::rebuildDamagedStruct(const LoadRequest &request, bool *structToWrite)
{
    const QString structPath = structFilePath();
    // The damaged bytes are kept before anything replaces them; without a copy nothing is.
    const QString keptPath = KSFileManager::availablePathFromPath(structPath + u".damaged"_s);
    if (!QFile::copy(structPath, keptPath)) {
        KSLog::log(u"ERROR::Damaged struct file %1 could not be copied aside: the documents folder is not loaded"_s.arg(
            structPath));
        return {};
    }
    const KSDocumentInfoPtr tree = treeFromDocumentFiles(request);
    if (!tree)
        return {};
    KSLog::log(u"ERROR::Damaged struct file %1: the tree was rebuilt from %2 document file(s), and the damaged "
               u"file kept as %3"_s.arg(structPath)
                   .arg(tree->childCount())
                   .arg(QFileInfo(keptPath).fileName()));
    // The new file is written now: a restart before the next save pass would otherwise meet the
    // damaged one again. A version the damaged file still shows must not make it the newer one.
    tree->setVersionNumber(std::max(tree->versionNumber(), fileVersionNumber(structPath, nullptr)));
    const auto written = asDocumentInfo(tree->copyDeep(true));
    if (KSFilesTree::saveStructFile(written, asDocumentInfo(tree->copyDeep(true)), structPath))
        KSLog::log(u"SAVE_EXT::Saved struct of files (%1)"_s.arg(written->versionNumber()));
    else
        *structToWrite = true;
    return tree;
}

KSDocumentInfoPtr KSDocInfoArch::treeFromDocumentFiles(const LoadRequest &request)
{
    LoadRequest direct = request;
    direct.recursive = false;
    const KSDocumentInfoPtr root = findDocs(direct);
    if (!root)
        return {};
    KSTreeItemList documents;
    for (const KSTreeItemPtr &child : root->childItems()) {
        const KSDocumentInfoPtr doc = asDocumentInfo(child);
        if (!doc || doc->isGroup() || !isDocumentFile(doc->path(), request.validation))
            continue;
        // A document skipped here would be missing from the new "struct" for good, so a file
        // that another thread holds is waited for.
        const QString path = doc->path();
        KSFileLocker::instance().lockFile(path);
        // The whole tree is validated when the load reads it; an unread file left here would only
        // make its own validation complain.
        const bool read = !loadWithoutValidation(doc, false, false).isEmpty();
        KSFileLocker::instance().unlockFile(path);
        if (!read) {
            KSLog::log(u"WARNING::Document file %1 cannot be read (%2): it stays on disk, out of the tree"_s.arg(
                path, unreadableReason(path)));
            continue;
        }
        // Files are found by their names: a document whose file says otherwise takes the file's.
        const QString name = QFileInfo(path).fileName();
        if (doc->ID() != name) {
            KSLog::log(u"WARNING::Document file %1 holds the ID \"%2\": the document takes the file's name as its ID"_s
                           .arg(path, doc->ID()));
            doc->setID(name);
            doc->setPath(path);
        }
        documents << child;
    }
    std::sort(documents.begin(), documents.end(), [](const KSTreeItemPtr &a, const KSTreeItemPtr &b) {
        return asDocumentInfo(a)->title().localeAwareCompare(asDocumentInfo(b)->title()) < 0;
    });
    root->beginLoading();
    root->setChildItems(documents);
    root->unloadContentDeep(true);
    root->endLoading();
    return root;
}

void KSDocInfoArch::removeLeftoverTemporaryFiles(const LoadRequest &request) const
{
    const QDir folder(request.path);
    QStringList removed;
    for (const QFileInfo &file : folder.entryInfoList(QDir::Files | QDir::Hidden)) {
        // Only the store's own files, and only what no write of this process can still be making.
        const QString target = KSAtomicFile::temporaryFileTarget(file.fileName());
        if (target.isEmpty() || file.isSymLink() || file.lastModified() >= m_createdAt)
            continue;
        if (target != kStructFileName && target != kAppSettingsFileName
            && !isDocumentFile(folder.filePath(target), request.validation))
            continue;
        if (QFile::remove(file.filePath()))
            removed << file.fileName();
    }
    if (!removed.isEmpty()) {
        const QString header = u"WARNING::Removed the temporary files of saves that never finished in %1:"_s;
        KSLog::logArray(removed, std::identity(), header.arg(request.path));
    }
}

void KSDocInfoArch::dropEmptyDocuments(const KSDocumentInfoPtr &tree, const LoadRequest &request)
{
    for (const KSDocumentInfoPtr &doc : tree->allDocuments()) {
        // A document the model holds the content of is read next, and keeps that content when
        // its file cannot be read.
        if (doc->needsReloading() || doc->isDownloading() || doc->size() != 0)
            continue;
        const QString path = doc->path();
        const QFileInfo file(path);
        if (!file.exists() || file.size() != 0 || !isDocumentFile(path, request.validation))
            continue;
        KSLog::log(u"WARNING::Document file %1 is empty: the document \"%2\" is left out of the tree, the file stays "
                   u"on disk"_s.arg(path, doc->ID()));
        doc->deleteFromParent();
    }
}

void KSDocInfoArch::logFilesOutsideTree(const KSDocumentInfoPtr &tree, const LoadRequest &request)
{
    QSet<QString> listed;
    for (const KSDocumentInfoPtr &doc : tree->allDocuments())
        listed.insert(QFileInfo(doc->path()).fileName());
    const QDir folder(request.path);
    QStringList outside;
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (!listed.contains(name) && isDocumentFile(folder.filePath(name), request.validation))
            outside << name;
    }
    if (!outside.isEmpty()) {
        const QString header = u"WARNING::Document files in %1 that are not in the tree stay on disk as they are:"_s;
        KSLog::logArray(outside, std::identity(), header.arg(request.path));
    }
}

KSDocumentInfoPtr KSDocInfoArch::findDocs(const LoadRequest &request)
{
    if (request.path.isEmpty() || !QFileInfo::exists(request.path))
        return {};
    const int depth = request.recursive ? 2 : 1;
    const KSFileInfoPtr scan = KSFileManager::instance().fileInfoForPathValidated(
        request.path, request.validation, depth);
    return scan ? createDocWithFileInfo(scan) : nullptr;
}

void KSDocInfoArch::addAppSettings(const KSDocumentInfoPtr &tree)
{
    const QString path = appSettingsFilePath();
    if (!tree || !delegate() || !QFileInfo::exists(path) || tree->childWithId(kAppSettingsFileName))
        return;
    const KSFileInfoPtr file = KSFileManager::instance().fileInfoForPathValidated(path, {}, 0);
    const KSDocumentInfoPtr settings = file ? createDocWithFileInfo(file) : nullptr;
    if (!settings)
        return;
    load(settings, false, false);
    tree->beginLoading();
    tree->addChild(settings);
    tree->endLoading();
}

void KSDocInfoArch::loadInThread(const KSDocumentInfoPtr &tree, bool recursive)
{
    if (!tree) {
        tellDelegate([](KSDocInfoArchDelegate &delegate) { delegate.docsLoaded(nullptr); });
        return;
    }
    KSDocsLoadResult result;
    result.loadedDocs = load(tree, false, recursive);
    for (const KSDocumentInfoPtr &doc : tree->allDocuments()) {
        // The file archive marks a document whose file does not parse; one that another thread
        // holds is only skipped.
        if (doc->needsReloading() && doc->modified())
            KSLog::log(u"WARNING::Document file %1 cannot be read (%2): the document keeps what it had"_s.arg(
                doc->path(), unreadableReason(doc->path())));
    }
    result.docsToLoad = tree;
    result.baseDocs = std::dynamic_pointer_cast<KSDocumentInfo>(tree->copyDeep(true));
    tellDelegate([result](KSDocInfoArchDelegate &delegate) { delegate.docsLoaded(&result); });
}

QList<KSDocumentInfoPtr> KSDocInfoArch::load(const KSDocumentInfoPtr &node, bool baseVersion, bool recursive)
{
    QList<KSDocumentInfoPtr> loaded = loadWithoutValidation(node, baseVersion, recursive);
    if (node)
        node->validate(recursive);
    return loaded;
}

QList<KSDocumentInfoPtr> KSDocInfoArch::loadWithoutValidation(const KSDocumentInfoPtr &node, bool baseVersion,
                                                             bool recursive)
{
    QList<KSDocumentInfoPtr> loaded;
    if (!node)
        return loaded;
    node->beginLoading();
    if (node->isGroup() || loadDocWithoutChildren(node, baseVersion)) {
        node->setNeedsReloading(false);
        if (!node->isGroup())
            loaded << node;
    }
    if (recursive) {
        // The base version belongs to the node asked for, never to its descendants.
        for (const KSTreeItemPtr &child : node->childItems())
            loaded << load(std::dynamic_pointer_cast<KSDocumentInfo>(child), false, recursive);
    }
    node->endLoading();
    return loaded;
}

bool KSDocInfoArch::loadDocWithoutChildren(const KSDocumentInfoPtr &node, bool baseVersion)
{
    if (!node || !node->needsReloading())
        return false;
    FileInfoArch *arch = DocInfoArchFactory::archForDocInfo(node.get());
    if (!arch)
        return false;
    const QString path = node->path();
    KSDocumentInfoXML xml(node);
    if (!(baseVersion ? arch->loadBaseObjectFromFile(&xml, path) : arch->loadObjectFromFile(&xml, path)))
        return false;
    // An ID that cannot name a file would send the node to another file, or to a fresh ID and
    // no file at all: the node keeps the name of the file it was read from.
    if (!KSDocumentInfo::isUsableAsFileName(node->ID())) {
        KSLog::log(u"WARNING::Document file %1 holds the ID \"%2\", which cannot be a file name: the document keeps "
                   u"the file's name as its ID"_s.arg(path, node->ID()));
        node->setID(QFileInfo(path).fileName());
        node->setPath(path);
    }
    return true;
}

// ---- save ----------------------------------------------------------------------------------------

void KSDocInfoArch::startSaving(const QList<KSDocumentInfoPtr> &roots, bool recursive)
{
    QList<KSDocumentInfoPtr> copies;
    for (const KSDocumentInfoPtr &root : roots) {
        if (!root || !root->hasModifiedItems())
            continue;
        if (auto copy = std::dynamic_pointer_cast<KSDocumentInfo>(root->copyDeepWithContentForModified())) {
            copies << copy;
            root->setModifiedDeep(false, true);
        }
    }
    if (copies.isEmpty()) {
        if (KSDocInfoArchDelegate *d = delegate())
            d->docsSaved(nullptr);
        return;
    }
    auto self = shared_from_this();
    onFileThread([self, copies, recursive] { self->saveInThread(copies, recursive); });
}

void KSDocInfoArch::saveInThread(const QList<KSDocumentInfoPtr> &copies, bool recursive)
{
    KSAtomicFile::takeFirstFailureOfThread();  // what failed before belongs to no pass
    if (KSSyncedItemsRegistry *registry = KSSyncedItemsRegistry::shared())
        registry->save();
    KSDocsSaveResult result;
    result.docsToSave = copies;
    const QString documentsFolder = KSDocumentInfo::documentsFolder();
    for (const KSDocumentInfoPtr &copy : copies) {
        // A save that meets a newer file merges it into the copy first, which raises the copy's
        // version to the file's.
        QHash<QString, qint64> versions;
        for (const KSDocumentInfoPtr &doc : copy->allDocuments()) {
            if (!doc->isGroup() && doc->modified())
                versions.insert(doc->ID(), doc->versionNumber());
        }
        const QList<KSDocumentInfoPtr> written =
            save(copy, nullptr, recursive, &result.changedOnDisk, &result.writeNanoseconds);
        QList<KSDocumentInfoPtr> foldersWritten;
        for (const KSDocumentInfoPtr &node : written) {
            if (node->isGroup())
                foldersWritten << node;
            else if (versions.value(node->ID(), node->versionNumber()) != node->versionNumber())
                result.mergedWhileSaved << node->ID();
        }
        result.savedDocs << written;
        if (foldersWritten.isEmpty() || !copy->isGroup() || copy->path() != documentsFolder)
            continue;
        if (!saveDocsStruct(copy)) {
            // The folders stay modified in the copy, so the store marks them again and the next
            // pass writes "struct"; otherwise new or moved documents would drop out of the tree.
            for (const KSDocumentInfoPtr &folder : std::as_const(foldersWritten)) {
                folder->setModified(true);
                result.savedDocs.removeOne(folder);
            }
        }
    }
    result.writeErrorNumber = KSAtomicFile::takeFirstFailureOfThread();
    tellDelegate([result](KSDocInfoArchDelegate &delegate) { delegate.docsSaved(&result); });
}

QList<KSDocumentInfoPtr> KSDocInfoArch::save(const KSDocumentInfoPtr &node, const KSDocumentInfoPtr &base,
                                            bool recursive, QStringList *changedOnDisk,
                                            QHash<QString, qint64> *writeNanoseconds)
{
    QList<KSDocumentInfoPtr> written;
    if (!node)
        return written;
    QElapsedTimer clock;
    clock.start();
    if (node->isGroup() || saveDocWithoutChildren(node, base, changedOnDisk)) {
        if (!node->isGroup() || node->modified())
            written << node;
        if (writeNanoseconds && !node->isGroup())
            writeNanoseconds->insert(node->ID(), clock.nsecsElapsed());
        node->setModified(false);
    }
    if (recursive) {
        for (const KSTreeItemPtr &child : node->childItems())
            written << save(std::dynamic_pointer_cast<KSDocumentInfo>(child), nullptr, recursive, changedOnDisk,
                            writeNanoseconds);
    }
    return written;
}

bool KSDocInfoArch::saveDocWithoutChildren(const KSDocumentInfoPtr &node, const KSDocumentInfoPtr &base,
                                           QStringList *changedOnDisk)
{
    if (!node || !node->modified())
        return false;
    FileInfoArch *arch = DocInfoArchFactory::archForDocInfo(node.get());
    if (!arch)
        return false;
    // The file is held from the look at it to the end of the write, so no sync pass can replace it
    // in between. A document's rows as the model holds them go to disk only over the file they
    // were last merged with: over anything newer they would undo the other writer's rows.
    const QString path = node->path();
    KSFileLocker &locker = KSFileLocker::instance();
    if (changedOnDisk && !path.isEmpty() && !locker.tryLockFile(path))
        return false;
    const auto unlock = qScopeGuard([&] {
        if (changedOnDisk && !path.isEmpty())
            locker.unlockFile(path);
    });
    if (changedOnDisk && node->isContentLoaded() && !path.endsWith(kAppSettingsFileName)) {
        const std::optional<KSFileStamp> taken = node->fileStamp();
        if (taken && KSFileStamp::ofPath(path) != taken && QFileInfo::exists(path)) {
            KSLog::log(u"FILES::File changed since it was last merged, merging it before saving: %1"_s.arg(
                QFileInfo(path).fileName()));
            *changedOnDisk << node->ID();
            return false;
        }
    }
    if (!node->loadContent())
        return false;
    if (!node->hasWholeContent()) {
        // Its rows were copied from changes that the last copy could not complete: nothing is
        // written, the document stays modified, and the next pass copies its rows whole.
        KSLog::log(u"ERROR::The rows of \"%1\" could not be copied for saving; they are copied again"_s.arg(
            node->ID()));
        return false;
    }
    KSDocumentInfoXML xml(node);
    std::optional<KSDocumentInfoXML> baseXml;
    if (base)
        baseXml.emplace(base);
    return arch->saveObjectWithBaseToFile(&xml, baseXml ? &*baseXml : nullptr, node->path());
}

bool KSDocInfoArch::saveDocsStruct(const KSDocumentInfoPtr &root)
{
    // "struct" holds the tree without the documents' rows. The saved copy keeps them: the store
    // takes what was written as the base of the next merge.
    const auto tree = root ? std::dynamic_pointer_cast<KSDocumentInfo>(root->copyDeepWithoutContent()) : nullptr;
    if (!tree)
        return false;
    tree->unloadContentDeep(true);
    const bool saved = KSFilesTree::saveStructFile(tree, nullptr, structFilePath());
    if (saved)
        KSLog::log(u"SAVE_EXT::Saved struct of files (%1)"_s.arg(tree->versionNumber()));
    return saved;
}

// ---- delete --------------------------------------------------------------------------------------

void KSDocInfoArch::deleteDocFiles(const KSDocumentInfoPtr &node)
{
    if (!node)
        return;
    QList<TrashedDocument> documents;
    for (const KSDocumentInfoPtr &doc : node->allDocuments()) {
        const QString path = doc->isGroup() ? QString() : doc->path();
        if (path.isEmpty())
            continue;
        const auto named = std::dynamic_pointer_cast<DMDocumentInfo>(doc);
        TrashedDocument trashed{path, named ? named->exportName() : doc->safeTitle(), nullptr};
        // Changes not written yet (a document made since the last save among them) are written
        // first: what goes to the Trash is the document as the user left it.
        if (doc->modified() && doc->isContentLoaded())
            trashed.unsaved = std::dynamic_pointer_cast<KSDocumentInfo>(doc->copyDeep(true));
        documents << trashed;
    }
    if (!documents.isEmpty())
        onFileThread([documents] { deleteInThread(documents); });
}

void KSDocInfoArch::deleteInThread(const QList<TrashedDocument> &documents)
{
    KSFileLocker &locker = KSFileLocker::instance();
    for (const TrashedDocument &document : documents) {
        // Held by another thread: the completion runs here once the path passes to this thread.
        locker.lockFileCompletion(document.path, [document](const QString &lockedPath) {
            if (document.unsaved && !saveDocWithoutChildren(document.unsaved, nullptr))
                KSLog::log(u"ERROR::Unable to write \"%1\" before moving it to the Trash"_s.arg(document.name));
            deleteFile(lockedPath, document.name);
            KSFileLocker::instance().unlockFile(lockedPath);
        });
    }
}

bool KSDocInfoArch::deleteFile(const QString &path, const QString &title)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!info.exists() && !info.isSymLink()) {
        KSLog::log(u"FILES::Try to delete non-existent file/folder \"%1\""_s.arg(name));
        return true;
    }
    if (info.isDir())
        return false;
    // Named after the document, as a file dragged out of the program is: "Restore" puts it into
    // the drop folder, whose next import brings the document back.
    const QString trashed = KSTrash::moveToTrash(
        path,
        [title, name](qsizetype index) {
            if (title.isEmpty())
                return index == 0 ? name : u"%1 %2"_s.arg(name).arg(index);
            return DMDocumentInfo::lndFileNameWithNameIndex(title, index, KSTrash::kMaximumNameBytes);
        },
        KSFileManager::documentsFolder());
    if (trashed.isEmpty()) {
        KSLog::log(u"ERROR::Unable to delete %1 \"%2\" with err: %3"_s.arg(u"file"_s, name, u""_s));
        return false;
    }
    KSLog::log(u"FILES::Deleted %1 \"%2\""_s.arg(u"file"_s, name));
    KSBaseVersionsContainer::instance().removeVersionFor(path);
    return true;
}

// ---- export and import ---------------------------------------------------------------------------

void KSDocInfoArch::mapDocFilesToFolder(const KSDocumentInfoPtr &node, const QString &folder)
{
    if (!node || folder.isEmpty())
        return;
    const auto copy = std::dynamic_pointer_cast<KSDocumentInfo>(node->copyDeepWithoutContent());
    if (!copy)
        return;
    onFileThread([copy, folder] { mapItemToFolder(copy, folder); });
}

void KSDocInfoArch::mapItemToFolder(const KSDocumentInfoPtr &item, const QString &folder)
{
    if (!item || item->title().isEmpty() || folder.isEmpty() || !KSFileManager::createFolderAtPath(folder))
        return;
    const QDir target(folder);
    if (!item->isGroup()) {
        const QString path = item->path();
        if (path.isEmpty() || !QFileInfo::exists(path))
            return;
        QFile::copy(path, KSFileManager::availablePathFromPath(target.filePath(item->safeTitle() + u".lnd"_s)));
        return;
    }
    for (const KSTreeItemPtr &child : item->childItems()) {
        const auto doc = std::dynamic_pointer_cast<KSDocumentInfo>(child);
        if (!doc)
            continue;
        if (doc->isGroup())
            mapItemToFolder(doc, KSFileManager::availablePathFromPath(target.filePath(doc->safeTitle())));
        else
            mapItemToFolder(doc, folder);
    }
}

bool KSDocInfoArch::importDoc(const KSDocImportRequest &request)
{
    if (!request.doc || (request.xml.isEmpty() && request.filePath.isEmpty()))
        return false;
    auto self = shared_from_this();
    onFileThread([self, request] { self->importDocInThread(request); });
    return true;
}

void KSDocInfoArch::importDocInThread(const KSDocImportRequest &request)
{
    const KSDocumentInfoPtr &doc = request.doc;
    if (!doc)
        return;
    const auto fail = [this, &request](const KSError &error) {
        tellDelegate([request, error](KSDocInfoArchDelegate &delegate) { delegate.docImportFailed(request, error); });
    };
    QString text = request.xml;
    const QString name = QFileInfo(request.filePath).fileName();
    const KSError notADocument(u"KSDocInfoArch"_s, 1,
                               QCoreApplication::translate("KSDocInfoArch", "“%1” is not a document of this program.")
                                   .arg(name.isEmpty() ? doc->title() : name));
    if (text.isEmpty() && !request.filePath.isEmpty()) {
        const KSOutsideFile::Contents contents = KSOutsideFile::read(request.filePath);
        if (contents.error)
            return fail(contents.error);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decoder.decode(contents.data);
        if (decoder.hasError())
            return fail(notADocument);
    }
    const QString title = doc->title();
    KSArch *arch = text.isEmpty() ? nullptr : DocInfoArchFactory::archForXMLContent(text);
    KSDocumentInfoXML xml(doc);
    if (!arch || !arch->loadObjectFromXMLString(&xml, text))
        return fail(notADocument);
    doc->fixIDsDeepWithProps(true, true);
    doc->setTitle(title);
    tellDelegate([request](KSDocInfoArchDelegate &delegate) { delegate.docImported(request); });
}

// ---- file versions -------------------------------------------------------------------------------

qint64 KSDocInfoArch::fileVersionNumber(const QString &path, bool *isModified)
{
    if (isModified)
        *isModified = false;
    KSArch *arch = path.isEmpty() ? nullptr : DocInfoArchFactory::archForFile(path);
    return arch ? arch->fileVersionNumberIsModified(path, isModified) : -1;
}

QString KSDocInfoArch::fileID(const QString &path)
{
    KSArch *arch = path.isEmpty() ? nullptr : DocInfoArchFactory::archForFile(path);
    return arch ? arch->fileID(path) : QString();
}

std::optional<bool> KSDocInfoArch::copyWithVersion(const QString &path, QIODevice &target, qint64 *version)
{
    KSArch *arch = path.isEmpty() ? nullptr : DocInfoArchFactory::archForFile(path);
    return arch ? arch->copyWithVersion(path, target, version) : std::nullopt;
}

bool KSDocInfoArch::incrementVersionNumber(const QString &path, qint64 *version)
{
    KSArch *arch = path.isEmpty() ? nullptr : DocInfoArchFactory::archForFile(path);
    return arch && arch->incrementVersionNumber(path, version);
}
