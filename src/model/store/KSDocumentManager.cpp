/*
 * Keeps a document tree and a settings item in memory in step with a folder on disk. Two cycles
 * run from single-shot timers: a scan leads through docsTreeCreated, which marks the files to read
 * again, to docsLoaded, which merges the result into the model, and a save leads to docsSaved;
 * each end arms the next timer. The merge has three sides: m_rawData is the live model, the loaded
 * tree is the disk, and m_baseData is the disk as last loaded. Settings are split from both loaded
 * trees and kept in m_appSettings. A sync request that meets unsaved changes is put off until the
 * save has reported. Changes in the tree are passed on to m_delegate.
 */
#include "KSDocumentManager.h"

#include "KSDocInfoArch.h"
#include "KSFilesTree.h"
#include "foundation/KSLog.h"
#include "model/KSDocumentFactory.h"
#include "model/KSDocumentInfoXML.h"
#include "model/KSFileLocker.h"
#include "model/KSFileManager.h"
#include "model/KSTreeItemMerge.h"
#include "sync/KSSyncManager.h"
#include "sync/KSSyncService.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

// Serves both as the file name of the settings and as the ID given to default settings; paths are
// matched by this ending.
const QString kAppSettingsID = u".app.settings"_s;
const QString kStructName = u"struct"_s;
// Key of a document's content item. The last method below takes a change of this key from absent
// to present as the moment the content was loaded.
const QString kContextKey = u"context"_s;

// Gives null for a null item and for one of another type, so callers can pass the result of any
// lookup and test once.
KSDocumentInfoPtr asDocInfo(const KSTreeItemPtr &item)
{
    return std::dynamic_pointer_cast<KSDocumentInfo>(item);
}

}  // namespace

// The object is never deleted, so the destructor does not run for this instance at exit, when
// other statics may already be gone.
KSDocumentManager &KSDocumentManager::instance()
{
    static KSDocumentManager *store = new KSDocumentManager;  // lives as long as the process
    return *store;
}

KSDocumentManager::KSDocumentManager()
    : KSDocumentManager(Timing{})
{
}

KSDocumentManager::KSDocumentManager(Timing timing)
    : m_docInfoArch(std::make_shared<KSDocInfoArch>())
    , m_documentsFolder(std::make_shared<Folder>())
{
    KSFilesTree::registerClass();
    // The nodes build their paths from this folder; the hook answers nothing once the store is
    // gone, and the next store installs its own.
    KSDocumentInfo::setDocumentsFolderSource([folder = std::weak_ptr<Folder>(m_documentsFolder)]() -> QString {
        // Holding the shared pointer keeps the mutex alive while it is locked, even if the store
        // is destroyed meanwhile. The locker is declared after it and so is released first.
        const auto alive = folder.lock();
        if (!alive)
            return {};
        QMutexLocker locker(&alive->mutex);
        return alive->path;
    });
    documentsFolder();  // settles the folder before any thread asks for it

    // Single-shot, because the next start comes from the report of a finished pass: the interval
    // counts from the end of a pass, not from its start.
    m_savingTimer.setSingleShot(true);
    m_savingTimer.setInterval(timing.saveInterval);
    QObject::connect(&m_savingTimer, &QTimer::timeout, [this] { saveModifiedDocs(); });
    m_scanTimer.setSingleShot(true);
    m_scanTimer.setInterval(timing.rescanInterval);
    QObject::connect(&m_scanTimer, &QTimer::timeout, [this] { scanDocumentsFolder(); });

    // The delegate is set before the first save, since docsSaved is where the saving timer gets
    // armed. The constructor starts no scan; the first one needs a call to scanDocumentsFolder or
    // changesInDocumentFolder.
    m_docInfoArch->setDelegate(this);
    saveModifiedDocs();
    KSSyncManager &syncManager = KSSyncManager::instance();
    syncManager.addDelegate(this);
    syncManager.setDataSource(this);
}

KSDocumentManager::~KSDocumentManager()
{
    // Detached first, so that the arch, which is shared and may outlive this object, holds no
    // pointer to it.
    m_docInfoArch->setDelegate(nullptr);
    KSSyncManager &syncManager = KSSyncManager::instance();
    syncManager.removeDelegate(this);
    // Another store may have made itself the data source since; only this store's own entry is
    // cleared.
    if (syncManager.dataSource() == this)
        syncManager.setDataSource(nullptr);
}

// The save is started while m_rawData is still the old tree, because saveModifiedDocs collects its
// roots from that field; after the assignment the old tree's unsaved changes would no longer be
// reached. Setting the same tree again does nothing. A null tree is allowed and empties the model.
void KSDocumentManager::setRawData(const KSDocumentInfoPtr &tree)
{
    if (tree == m_rawData)
        return;
    saveModifiedDocs();
    m_rawData = tree;
    m_data = tree;
}

// Returns its own reference, taken under the mutex, so a caller can go on using the factory after
// another thread has replaced it.
std::shared_ptr<KSDocumentFactory> KSDocumentManager::documentFactory() const
{
    QMutexLocker locker(&m_factoryMutex);
    return m_documentFactory;
}

void KSDocumentManager::setDocumentFactory(std::shared_ptr<KSDocumentFactory> factory)
{
    QMutexLocker locker(&m_factoryMutex);
    m_documentFactory = std::move(factory);
}

std::function<bool(const QString &)> KSDocumentManager::ftValidationBlock()
{
    return m_ftValidationBlock;
}

void KSDocumentManager::setFtValidationBlock(std::function<bool(const QString &)> validation)
{
    m_ftValidationBlock = std::move(validation);
}

// The path is worked out on first use and then kept: a library folder "/x/Library" gives
// "/x/Library/AppDocuments". While no library folder is known the result is empty and nothing is
// kept, so the next call tries again. The mutex is the one the path hook from the constructor
// takes.
QString KSDocumentManager::documentsFolder()
{
    QMutexLocker locker(&m_documentsFolder->mutex);
    QString &path = m_documentsFolder->path;
    if (path.isEmpty()) {
        const QString library = KSFileManager::libraryFolder();
        if (!library.isEmpty()) {
            path = QDir(library).filePath(u"AppDocuments"_s);
            if (!QFileInfo::exists(path))
                QDir().mkpath(path);
        }
    }
    return path;
}

QString KSDocumentManager::settingsPath()
{
    return QDir(documentsFolder()).filePath(kAppSettingsID);
}

// Decides by the end of the path, not by the ID. A null node or one without a path is no settings
// document, so the result of asDocInfo can be passed unchecked.
bool KSDocumentManager::isSettingsDoc(const KSDocumentInfoPtr &node)
{
    if (!node)
        return false;
    const QString path = node->path();
    return !path.isEmpty() && path.endsWith(kAppSettingsID);
}

bool KSDocumentManager::iCloudEnabled() const
{
    const KSSyncService *iCloud = KSSyncManager::instance().serviceByID(u"iCloud"_s);
    return iCloud && iCloud->enabled();
}

// Starting a running QTimer would begin its interval anew, so frequent calls could put the timeout
// off again and again. Here the first deadline stands.
void KSDocumentManager::armTimer(QTimer &timer)
{
    if (!timer.isActive())
        timer.start();
}

// ---- the load cycle ------------------------------------------------------------------------------

void KSDocumentManager::scanDocumentsFolder()
{
    if (m_delegate)
        m_delegate->dmStartDocsReloading();
    m_docInfoArch->findAndLoadDocsInFolder(documentsFolder(), m_ftValidationBlock, false, iCloudEnabled());
}

void KSDocumentManager::docsTreeCreated(const KSDocumentInfoPtr &tree)
{
    if (!tree)
        return;
    // A settings file that could not be read keeps its mark, so that the unread defaults are never
    // taken for the user's settings.
    KSTreeItemList unreadSettings;
    // The marks are collected before the deep reset below wipes them. Only direct children are
    // looked at, so the settings item is expected at the top level of the tree.
    for (const KSTreeItemPtr &child : tree->childItems()) {
        if (child->needsReloading() && isSettingsDoc(asDocInfo(child)))
            unreadSettings << child;
    }
    tree->setNeedsReloadingDeep(false, true);
    for (const KSTreeItemPtr &settings : std::as_const(unreadSettings))
        settings->setNeedsReloading(true);
    // On the first load there is no model, and the call returns at once: apart from unread
    // settings, no document is marked then.
    markDocsToLoadIn(tree, m_rawData);
}

// Marks for reading those documents whose content the model already holds and whose file still
// exists. A document never opened in the model stays unmarked, so a rescan does not read its
// content. The walk follows the model, so items that are new on disk are not visited and keep the
// cleared mark.
void KSDocumentManager::markDocsToLoadIn(const KSTreeItemPtr &node, const KSTreeItemPtr &model)
{
    const KSDocumentInfoPtr newNode = asDocInfo(node);
    const KSDocumentInfoPtr modelNode = asDocInfo(model);
    if (!newNode || !modelNode)
        return;
    bool reload = false;
    if (!modelNode->isGroup() && modelNode->isContentLoaded()) {
        const QString path = modelNode->path();
        reload = !path.isEmpty() && QFileInfo::exists(path);
    }
    newNode->setNeedsReloading(reload);
    // Looked up from the root, so a document moved to another folder is still found.
    const KSTreeItemPtr newRoot = newNode->rootItem();
    for (const KSTreeItemPtr &child : modelNode->childItems())
        markDocsToLoadIn(newRoot->itemByID(child->ID()), child);
}

// A null result changes nothing in the model, but the reload is still reported as ended and the
// timer armed, so one failed pass does not stop the cycle.
void KSDocumentManager::docsLoaded(const KSDocsLoadResult *result)
{
    if (result)
        processLoadedDocs(*result);
    if (m_delegate)
        m_delegate->dmEndDocsReloading();
    armTimer(m_scanTimer);
}

void KSDocumentManager::docsLoadSkipped()
{
    // Another thread held "struct": try again at the next rescan instead of never.
    armTimer(m_scanTimer);
}

// Ends in one of three ways: the folder is read again after a save, the loaded tree replaces the
// model, or the tree is merged into the model in place.
void KSDocumentManager::processLoadedDocs(const KSDocsLoadResult &result)
{
    if (result.docsToLoad && m_rawData && m_loadCleanSandboxData && needToSave()) {
        // The files were read before the model's unsaved changes were written: taking them as
        // the model would drop those changes. They are written first and the folder read again.
        saveModifiedDocs();
        scanDocumentsFolder();
        return;
    }
    // Must come before any comparison, as it takes the settings item out of both loaded trees; the
    // steps below then deal with documents only.
    processLoadedSettings(result);
    const KSDocumentInfoPtr &tree = result.docsToLoad;
    const KSDocumentInfoPtr &base = result.baseDocs;

    // The IDs handed to the delegate with the load reports. Settings and "struct" files are left
    // out, while a document without a path still counts.
    QStringList newIDs;
    for (const KSDocumentInfoPtr &doc : result.loadedDocs) {
        if (!doc || doc->ID().isEmpty())
            continue;
        const QString path = doc->path();
        if (path.isEmpty() || !(path.endsWith(kAppSettingsID) || path.endsWith(kStructName)))
            newIDs << doc->ID();
    }

    // The loaded tree becomes the model as it is, with no merge. A null tree also comes here and
    // leaves the store without a model.
    if (!tree || !m_rawData || m_loadCleanSandboxData) {
        m_loadCleanSandboxData = false;
        // The old tree may live on in other hands; without its notifier, later changes in it are
        // no longer reported as changes of the model.
        if (m_rawData)
            m_rawData->setEventsNotifier(nullptr);
        if (tree) {
            tree->setEventsNotifier(this);
            tree->beginObservation();
        }
        if (m_delegate)
            m_delegate->dmNewDataWillLoad(newIDs);
        // Still saves the changes of the old model, see setRawData.
        setRawData(tree);
        m_baseData = base;
        finishModelUpdate(newIDs, true);
        return;
    }

    const KSDocumentInfoPtr model = m_rawData;
    model->beginMultipleChanges();
    // Documents that could not be read get their old content before anything is compared;
    // otherwise a failed read would look like a change on disk and be merged in. The new base is
    // completed in the same way from the old one.
    replaceNotLoadedItemsWithOldItems(tree, model);
    replaceNotLoadedItemsWithOldItems(base, m_baseData);
    // The roots get the same ID, so that lookups by ID pair them like the other items.
    model->setID(tree->ID());

    // Take a value that is A in the base and B in the model. If the disk has A, only the model
    // changed and it stays. If the disk has B, it has caught up with the model and only the base
    // moves on. If the disk has C, both sides changed and a merge with A as base is needed.
    bool threeWay = false;
    bool baseDiffers = false;
    if (!hasChangesLastLoaded(tree, m_baseData)) {
        // Nothing changed on disk since the last load: the model stays as it is.
    } else if (!hasChangesLastLoaded(tree, model)) {
        m_baseData = base;
    } else {
        threeWay = true;
        if (m_delegate)
            m_delegate->dmNewDataWillLoad(newIDs);
        // Compared before m_baseData is replaced below. It is false when only the contents of
        // documents differ, and then the delegate hears of new data but not of a changed tree.
        baseDiffers = !m_baseData || !m_baseData->isEqual(*tree, false);
        const QStringList modifiedIDs = model->modifiedItemsIDs();
        // Remembered for the same reason as the modified IDs: the merge must not decide which
        // documents wait for Evernote.
        const QStringList evernoteIDs = docIDsNeedToSyncWithEN(model);
        model->beginLoading();
        KSTreeItemMerge::configureTreeItemWithVersionUsingBase(*model, *tree,
                                                               m_baseData ? m_baseData.get() : model.get());
        model->endLoading();
        m_baseData = base;
        markNeedToSyncWithEvernote(model, evernoteIDs);
        // Exactly the items modified before the merge are modified after it.
        model->setModifiedDeep(false, true);
        for (const QString &id : modifiedIDs) {
            if (const KSTreeItemPtr item = model->itemByID(id))
                item->setModified(true);
        }
    }
    // Runs in all three cases, since version numbers, dates and download states follow the disk
    // even where the content stays as it is.
    const bool versionsChanged = updateItemsVersionsWithVersions(model, tree);
    model->endMultipleChanges();

    // A changed download state counts as a change of the tree. If nothing was merged either, the
    // delegate gets no data report for this rescan.
    if (versionsChanged)
        finishModelUpdate(newIDs, true);
    else if (threeWay)
        finishModelUpdate(newIDs, baseDiffers);
}

// The data report goes out before the tree report. After a mere change of download state,
// dmNewDataDidLoad comes without a preceding dmNewDataWillLoad, so a delegate must not count on
// the pair.
void KSDocumentManager::finishModelUpdate(const QStringList &newIDs, bool treeChanged)
{
    KSLog::log(u"LOAD::Model updated from sandbox"_s);
    if (!m_delegate)
        return;
    m_delegate->dmNewDataDidLoad(newIDs);
    if (treeChanged)
        m_delegate->dmDocsTreeChanged();
}

void KSDocumentManager::processLoadedSettings(const KSDocsLoadResult &result)
{
    const KSDocumentInfoPtr &tree = result.docsToLoad;
    const KSDocumentInfoPtr &base = result.baseDocs;
    if (!tree || !base)
        return;
    // The local pointer keeps the item alive once it is removed from its parent. Returning right
    // after the removal also means the loop never goes on over a changed list of children.
    const auto takeSettings = [](const KSDocumentInfoPtr &from) -> KSDocumentInfoPtr {
        for (const KSTreeItemPtr &child : from->childItems()) {
            const KSDocumentInfoPtr node = asDocInfo(child);
            if (isSettingsDoc(node)) {
                // Taking the settings out is no change of the tree (which may still be modified
                // for a "struct" to be written).
                const bool modified = from->modified();
                from->deleteChild(child);
                from->setModified(modified);
                return node;
            }
        }
        return {};
    };
    const KSDocumentInfoPtr settings = takeSettings(tree);
    // The result is dropped on purpose: the item is removed from the base only to keep base and
    // tree comparable, as it would otherwise show up as a difference.
    takeSettings(base);

    if (!settings && m_appSettings) {
        // The file is gone (or never was): the settings the user has are written back.
        m_appSettings->setModified(true);
        return;
    }
    if (!m_appSettings) {
        if (settings && settings->needsReloading()) {
            // There is nothing to keep instead: the file is read now, waiting for the thread
            // that holds it, so that unread defaults are never saved over the user's settings.
            const QString path = settings->path();
            KSFileLocker::instance().lockFile(path);
            KSDocInfoArch().load(settings, false, false);
            KSFileLocker::instance().unlockFile(path);
        }
        m_appSettings = settings;
        // Neither memory nor disk has settings, so defaults are made, provided a factory is set.
        // They are marked as modified so that the next save writes the file; without a factory the
        // next load tries again.
        if (!m_appSettings) {
            if (const auto factory = documentFactory()) {
                m_appSettings = factory->createAppSettings();
                m_appSettings->setPath(settingsPath());
                m_appSettings->setID(kAppSettingsID);
                m_appSettings->setModified(true);
                KSLog::log(u"MODEL::Default app settings were created"_s);
            }
        }
        if (m_appSettings) {
            m_appSettings->setEventsNotifier(this);
            m_appSettings->beginObservation();
            // Works only after m_appSettings is assigned: docChanged compares with that field to
            // tell a settings change from a document change.
            docChanged(m_appSettings);
        }
        return;
    }
    if (settings->needsReloading())
        return;  // the file could not be read: the settings item stays as it is
    m_appSettings->setID(settings->ID());
    // Both values are taken before the merge, which makes the two sides alike and can touch the
    // mark. Restoring the mark means that values just read are not written back for that reason
    // alone, while an earlier unsaved change stays due.
    const bool modified = m_appSettings->modified();
    const bool differs = !m_appSettings->isEqual(*settings, true, false);
    // With the item itself as base, every value in which the file differs is taken over.
    KSTreeItemMerge::mergeWithTo(*m_appSettings, settings.get(), m_appSettings.get());
    m_appSettings->setModified(modified);
    m_appSettings->setEventsNotifier(this);
    if (differs)
        docChanged(m_appSettings);
}

// Compares the trees first, then the documents one by one. With either side null the answer is
// false, so there is nothing to merge.
bool KSDocumentManager::hasChangesLastLoaded(const KSDocumentInfoPtr &tree, const KSDocumentInfoPtr &lastLoaded)
{
    if (!tree || !lastLoaded)
        return false;
    if (!lastLoaded->isEqual(*tree, false))
        return true;
    for (const KSDocumentInfoPtr &doc : lastLoaded->allDocuments()) {
        const KSDocumentInfoPtr read = asDocInfo(tree->itemByID(doc->ID()));
        if (!read)
            return true;
        // Equal version numbers stand for equal content and save the full comparison. Version 7 on
        // both sides is skipped; with 8 read against 7, the contents decide, or it counts as a
        // change at once if the older side has no content loaded.
        if (!read->isContentLoaded() || read->versionNumber() == doc->versionNumber())
            continue;
        if (!doc->isContentLoaded() || !read->isEqual(*doc))
            return true;
    }
    return false;
}

// Walks the new tree and looks up each counterpart from the root of the old one, so a moved
// document still finds its content. Without a counterpart there is nothing to copy and the node
// stays as read.
void KSDocumentManager::replaceNotLoadedItemsWithOldItems(const KSTreeItemPtr &node, const KSTreeItemPtr &old)
{
    if (!node || !old)
        return;
    node->beginLoading();
    // A document whose reading failed keeps what the model (or the base) had.
    if (!node->isGroup() && node->needsReloading())
        node->copyFrom(*old, false);
    const KSTreeItemPtr oldRoot = old->rootItem();
    for (const KSTreeItemPtr &child : node->childItems())
        replaceNotLoadedItemsWithOldItems(child, oldRoot->itemByID(child->ID()));
    node->endLoading();
}

// The result speaks of the download state only. If a version goes from 3 to 4 and the download
// state is the same, the number is taken over but false is returned. Items the model does not have
// are skipped.
bool KSDocumentManager::updateItemsVersionsWithVersions(const KSDocumentInfoPtr &model,
                                                        const KSDocumentInfoPtr &versions)
{
    if (!model || !versions)
        return false;
    bool downloadingChanged = false;
    for (const KSTreeItemPtr &item : versions->allElementsArray()) {
        const KSDocumentInfoPtr version = asDocInfo(item);
        const KSDocumentInfoPtr node = version ? asDocInfo(model->itemByID(version->ID())) : nullptr;
        if (!node)
            continue;
        // Must be checked before the setter below makes the two equal.
        if (node->isDownloading() != version->isDownloading())
            downloadingChanged = true;
        node->setVersionNumber(version->versionNumber());
        node->setIsDownloading(version->isDownloading());
        node->setModificationDate(version->modificationDate());
    }
    return downloadingChanged;
}

QStringList KSDocumentManager::docIDsNeedToSyncWithEN(const KSDocumentInfoPtr &tree)
{
    QStringList ids;
    if (!tree)
        return ids;
    for (const KSDocumentInfoPtr &doc : tree->allDocuments()) {
        if (!doc->ID().isEmpty() && doc->needToSyncWithEvernote())
            ids << doc->ID();
    }
    return ids;
}

// Makes the flags match the list exactly, clearing as well as setting: with only "a" in the list,
// "a" is set and a flagged "b" is cleared. The setter is called only where the flag differs, which
// avoids needless change reports.
void KSDocumentManager::markNeedToSyncWithEvernote(const KSDocumentInfoPtr &tree, const QStringList &ids)
{
    if (!tree)
        return;
    for (const KSTreeItemPtr &item : tree->allElementsArray()) {
        const KSDocumentInfoPtr node = asDocInfo(item);
        if (node && !node->ID().isEmpty() && node->needToSyncWithEvernote() != ids.contains(node->ID()))
            node->setNeedToSyncWithEvernote(ids.contains(node->ID()));
    }
}

// Gives the base the content of a document that was loaded after the last scan. Without it the
// base side would stay unloaded, and hasChangesLastLoaded would report a change as soon as a
// different version was read. A base that already has content is left alone, because it records
// the disk and not the model.
void KSDocumentManager::docContentLoaded(const KSDocumentInfoPtr &doc)
{
    if (!doc || !doc->isContentLoaded() || !m_baseData)
        return;
    const KSDocumentInfoPtr base = asDocInfo(m_baseData->itemByID(doc->ID()));
    if (!base || base->isContentLoaded())
        return;
    const KSTreeItemPtr content = doc->valueForKey(kContextKey).value<KSTreeItemPtr>();
    base->beginLoading();
    // A deep copy, so that later edits in the model do not change the base as well and vanish from
    // the comparison.
    base->setValueForKey(QVariant::fromValue(content ? content->copyDeep(true) : KSTreeItemPtr()), kContextKey);
    base->endLoading();
    // The number belongs to the content just copied; with both in place, the next scan can skip
    // the document while its version is the same.
    base->setVersionNumber(doc->versionNumber());
    KSLog::log(u"BASE_DATA::Setup loaded content to base data: %1"_s.arg(base->title()));
    KSLog::log(u"LOAD_EXT::Updated base tree with content of loaded doc: %1"_s.arg(doc->title()));
}

// ---- the save cycle ------------------------------------------------------------------------------

void KSDocumentManager::saveModifiedDocs()
{
    QList<KSDocumentInfoPtr> roots;
    if (m_rawData)
        roots << m_rawData;
    if (m_appSettings)
        roots << m_appSettings;
    // Called even when there is nothing to save, because the saving timer is armed only by
    // docsSaved, the report of such a pass.
    m_docInfoArch->startSaving(roots, true);
}

bool KSDocumentManager::needToSave() const
{
    return (m_rawData && m_rawData->hasModifiedItems()) || (m_appSettings && m_appSettings->hasModifiedItems());
}

void KSDocumentManager::docsSaved(const KSDocsSaveResult *result)
{
    // Comes first, so that items that could not be written are marked as modified again before a
    // sync starts or the delegate is told.
    processSavedDocs(result);
    if (m_shouldSyncAfterSave) {
        // The flag is still set while the sync manager asks shouldStartSyncing, so this request
        // passes.
        KSSyncManager::instance().sync();
        m_shouldSyncAfterSave = false;
    }
    if (m_delegate)
        m_delegate->dmDocsSaved();
    armTimer(m_savingTimer);
}

void KSDocumentManager::processSavedDocs(const KSDocsSaveResult *result)
{
    if (!result)
        return;
    // Looks among the documents first and then in the settings; null if the item has been deleted
    // since the pass began.
    const auto modelItem = [this](const QString &id) {
        KSTreeItemPtr item = m_rawData ? m_rawData->itemByID(id) : nullptr;
        return item || !m_appSettings ? item : m_appSettings->itemByID(id);
    };
    // What is still modified in a copy was not written: the model's item is marked again, so
    // the next pass retries it (the settings too, also before there is a model).
    for (const KSDocumentInfoPtr &copy : result->docsToSave) {
        for (const KSTreeItemPtr &unsaved : copy->modifiedItems()) {
            if (const KSTreeItemPtr item = modelItem(unsaved->ID()))
                item->setModified(true);
        }
    }
    // The pass worked on copies, so the date and size of the written files are carried over to the
    // live items by ID.
    for (const KSDocumentInfoPtr &saved : result->savedDocs) {
        if (const KSDocumentInfoPtr node = asDocInfo(modelItem(saved->ID()))) {
            node->setModificationDate(saved->modificationDate());
            node->setSize(saved->size());
        }
    }
}

void KSDocumentManager::docImported(const KSDocImportRequest &)
{
    // Putting imported documents into the tree belongs with the store's file operations.
}

KSDocumentInfoPtr KSDocumentManager::createDocWithFileInfo(const KSFileInfoPtr &fileInfo)
{
    const auto factory = documentFactory();
    return fileInfo && factory ? factory->createDocWithFileInfo(fileInfo) : nullptr;
}

// Called when the file changed under a save. True lets the save go on, false skips it. The object
// to be saved is changed in place, so what is written afterwards holds the merged content.
std::optional<bool> KSDocumentManager::resolveConflictBetweenLoadedAndSandbox(KSSerializationProtocol *object,
                                                                             const QString &path)
{
    const auto *xml = dynamic_cast<KSDocumentInfoXML *>(object);
    const KSDocumentInfoPtr saving = xml ? xml->node() : nullptr;
    if (!saving || path.isEmpty())
        return false;
    const QString name = QFileInfo(path).fileName();
    KSLog::log(u"FILES::Conflict detected during saving: %1"_s.arg(name));
    const QUrl url = QUrl::fromLocalFile(path);
    // First the file as it is now, then its base version. If the file cannot be loaded there is
    // nothing to merge and the save goes on; if only the base is missing, the two sides cannot be
    // told apart and the save is skipped.
    const KSDocumentInfoPtr version = loadDocumentOriginalNameBaseVersion(url, {}, false);
    if (!version)
        return true;
    const KSDocumentInfoPtr base = loadDocumentOriginalNameBaseVersion(url, {}, true);
    if (!base) {
        KSLog::log(u"WARNING::Unable to load base version, skip saving: %1"_s.arg(name));
        return false;
    }
    KSTreeItemMerge::configureTreeItemWithVersionUsingBase(*saving, *version, base.get(), KSMergeOptionTakeVersion);
    // The number must not fall behind the file: saving 5 over a version 7 continues with 7.
    saving->setVersionNumber(std::max(saving->versionNumber(), version->versionNumber()));
    KSLog::log(u"FILES::Resolved conflict during saving: %1"_s.arg(name));
    return true;
}

// ---- sync manager --------------------------------------------------------------------------------

std::optional<bool> KSDocumentManager::shouldStartSyncing()
{
    // With unsaved changes the first request is refused and a save started; docsSaved then asks
    // for the sync again. That second request passes because of the flag, even if some items are
    // still modified, so a file that cannot be written does not hold up syncing for good.
    if (m_shouldSyncAfterSave || !needToSave())
        return true;
    // Set before the save starts, so that its report finds the flag whenever it arrives.
    m_shouldSyncAfterSave = true;
    saveModifiedDocs();
    return false;
}

void KSDocumentManager::changesInDocumentFolder()
{
    scanDocumentsFolder();
}

bool KSDocumentManager::canMergeConflictVersionsForItem(const QString &fileName)
{
    return !fileName.isEmpty() && !fileName.endsWith(kAppSettingsID);
}

// Loads a single file into a node of its own, apart from the model. The name can settle the kind
// of file when the path does not, as with a "struct" stored under another name. Null stands for
// every failure, including a URL that is not a local file, a folder and a missing factory.
KSDocumentInfoPtr KSDocumentManager::loadDocumentOriginalNameBaseVersion(const QUrl &url, const QString &name,
                                                                         bool baseVersion)
{
    const QString path = url.toLocalFile();
    if (path.isEmpty())
        return {};
    if (name == kStructName || path.endsWith(kStructName))
        return KSFilesTree::loadStructFile(path, baseVersion);
    const KSFileInfoPtr fileInfo = KSFileManager::instance().fileInfoForPathWithValidationBlockRecursive(path, {}, 0);
    const auto factory = documentFactory();
    if (!fileInfo || fileInfo->isFolder() || !factory)
        return {};
    const bool settings = name == kAppSettingsID || path.endsWith(kAppSettingsID);
    const KSDocumentInfoPtr node = settings ? factory->createAppSettings() : factory->createDocument();
    if (!node || !node->configureWithFileInfoFactory(*fileInfo, factory.get()) || node->isGroup())
        return {};
    // A separate arch without a delegate: this load is not reported to the store, and its outcome
    // is only the returned list. A node missing from that list was not read and is not handed out.
    KSDocInfoArch arch;
    return arch.load(node, baseVersion, false).contains(node) ? node : nullptr;
}

// ---- change reports ------------------------------------------------------------------------------

void KSDocumentManager::docChanged(const KSTreeItemPtr &item)
{
    // Null items and items that are not documents are ignored. Settings have a report of their own
    // and leave m_data untouched.
    if (!asDocInfo(item))
        return;
    if (item == m_appSettings) {
        if (m_delegate)
            m_delegate->dmAppSettingsChanged();
        return;
    }
    m_data = m_rawData;
    if (m_delegate)
        m_delegate->dmDataChanged();
}

void KSDocumentManager::treeItemWillEventForItemsArray(const KSTreeItemPtr &item, unsigned event,
                                                       const KSTreeItemList &items)
{
    // Of these forwarding methods, only treeItemDidEvent and
    // treeItemPropertyValueDidChangeForKeyOldValueNewValue also call docChanged.
    if (m_delegate)
        m_delegate->treeItemWillEventForItemsArray(item, event, items);
}

void KSDocumentManager::treeItemDidEventForItemsArray(const KSTreeItemPtr &item, unsigned event,
                                                      const KSTreeItemList &items)
{
    if (m_delegate)
        m_delegate->treeItemDidEventForItemsArray(item, event, items);
}

void KSDocumentManager::treeItemWillEvent(const KSTreeItemPtr &item, unsigned event)
{
    if (m_delegate)
        m_delegate->treeItemWillEvent(item, event);
}

void KSDocumentManager::treeItemDidEvent(const KSTreeItemPtr &item, unsigned event)
{
    // The general report goes out before the specific one, so the delegate gets dmDataChanged or
    // dmAppSettingsChanged first.
    docChanged(item);
    if (m_delegate)
        m_delegate->treeItemDidEvent(item, event);
}

void KSDocumentManager::treeItemActionFailedWithError(const KSTreeItemPtr &item, const KSError &error)
{
    if (m_delegate)
        m_delegate->treeItemActionFailedWithError(item, error);
}

void KSDocumentManager::treeItemIdWillUpdateFromNewID(const KSTreeItemPtr &item, const QString &oldID,
                                                      const QString &newID)
{
    if (m_delegate)
        m_delegate->treeItemIdWillUpdateFromNewID(item, oldID, newID);
}

void KSDocumentManager::treeItemIdDidUpdateFromNewID(const KSTreeItemPtr &item, const QString &oldID,
                                                     const QString &newID)
{
    if (m_delegate)
        m_delegate->treeItemIdDidUpdateFromNewID(item, oldID, newID);
}

void KSDocumentManager::treeItemPropertyValueWillChangeForKeyOldValue(const KSTreeItemPtr &item, const QString &key,
                                                                      const QVariant &oldValue)
{
    if (m_delegate)
        m_delegate->treeItemPropertyValueWillChangeForKeyOldValue(item, key, oldValue);
}

void KSDocumentManager::treeItemPropertyValueDidChangeForKeyOldValueNewValue(const KSTreeItemPtr &item,
                                                                             const QString &key,
                                                                             const QVariant &oldValue,
                                                                             const QVariant &newValue)
{
    docChanged(item);
    if (m_delegate)
        m_delegate->treeItemPropertyValueDidChangeForKeyOldValueNewValue(item, key, oldValue, newValue);
}

void KSDocumentManager::treeItemPropertyValueDidChangeWithArray(const KSTreeItemPtr &item,
                                                                const QList<KSTreeItemPropertyChangesObject> &changes)
{
    if (m_delegate)
        m_delegate->treeItemPropertyValueDidChangeWithArray(item, changes);
}

void KSDocumentManager::treeItemTreeItemPropertyValueWillChangeForKeyOldValue(const KSTreeItemPtr &item,
                                                                              const QString &key,
                                                                              const QVariant &oldValue)
{
    if (m_delegate)
        m_delegate->treeItemTreeItemPropertyValueWillChangeForKeyOldValue(item, key, oldValue);
}

void KSDocumentManager::treeItemTreeItemPropertyValueDidChangeForKeyOldValueNewValue(const KSTreeItemPtr &item,
                                                                                     const QString &key,
                                                                                     const QVariant &oldValue,
                                                                                     const QVariant &newValue)
{
    if (m_delegate)
        m_delegate->treeItemTreeItemPropertyValueDidChangeForKeyOldValueNewValue(item, key, oldValue, newValue);
    // Both tests are needed, as a valid QVariant can still hold a null item.
    const auto isPresent = [](const QVariant &value) { return value.isValid() && value.value<KSTreeItemPtr>(); };
    const KSDocumentInfoPtr doc = asDocInfo(item);
    // Only the step from no content to some content is a load. Replacing existing content is an
    // edit, and the base must not follow it, or the next merge could not see it.
    if (doc && key == kContextKey && !isPresent(oldValue) && isPresent(newValue))
        docContentLoaded(doc);
}
