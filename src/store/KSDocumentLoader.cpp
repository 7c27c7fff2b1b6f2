#include "KSDocumentLoader.h"

#include "KSDocInfoArch.h"
#include "KSDocumentSaver.h"
#include "KSStoreFiles.h"
#include "journal/KSJournalReplay.h"
#include "journal/KSRecoveryJournal.h"
#include "foundation/system/KSLog.h"
#include "model/document/DMAppSettings.h"
#include "model/document/DMDocument.h"
#include "model/document/KSDocumentFactory.h"
#include "model/files/KSFileLocker.h"
#include "model/merge/KSTreeItemMerge.h"
#include "model/threads/KSFileProcessingThread.h"
#include "model/tree/ChildPosition.h"
#include "model/tree/KSTreeSnapshot.h"
#include "sync/KSSyncManager.h"
#include "sync/KSSyncService.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;
using KSStoreFiles::kAppSettingsID;
using KSStoreFiles::kStructName;
using KSStoreFiles::asDocInfo;

namespace {

bool cloudFolderEnabled()
{
    const KSSyncService *cloudFolder = KSSyncManager::instance().serviceByID(u"iCloud"_s);
    return cloudFolder && cloudFolder->enabled();
}

void armTimer(QTimer &timer)
{
    if (!timer.isActive())
        timer.start();
}

}  // namespace

KSDocumentLoader::KSDocumentLoader(KSDocumentManager &store, std::chrono::milliseconds rescanInterval)
    : m_store(store)
{
    m_scanTimer.setSingleShot(true);
    m_scanTimer.setInterval(rescanInterval);
    QObject::connect(&m_scanTimer, &QTimer::timeout, [this] { scanDocumentsFolder(); });
}

void KSDocumentLoader::takeInLoadsHeldForCopy()
{
    if (m_recovery)
        return;
    for (const KSDocsLoadResult &load : std::exchange(m_loadsDuringCopy, {}))
        processLoadedDocs(load);
}

void KSDocumentLoader::addRecoveryObserver(int id, std::function<void()> observer)
{
    m_recoveryObservers.insert(id, std::move(observer));
}

void KSDocumentLoader::removeRecoveryObserver(int id)
{
    m_recoveryObservers.remove(id);
}

void KSDocumentLoader::scanDocumentsFolder()
{
    emit m_store.reloadingStarted();
    const QString folder = m_store.documentsFolder();
    // Without a model, and with no other load under way that could bring one before this load
    // runs, what to read depends on nothing the main thread holds (no document's content): the
    // load marks it itself instead of waiting for the main thread, which at start makes the window.
    KSDocInfoArch::DocsMarker marker;
    if (!m_store.rawData() && m_loadsUnderWay == 0) {
        m_docsKeptUnread.clear();
        marker = &clearReadMarks;
    }
    // The archive answers every scan of a folder, and none of no folder.
    if (!folder.isEmpty())
        ++m_loadsUnderWay;
    m_store.docInfoArch()->findAndLoadDocsInFolder(folder, m_store.ftValidationBlock(), false, cloudFolderEnabled(),
                                                   std::move(marker));
}

void KSDocumentLoader::docsTreeCreated(const KSDocumentInfoPtr &tree)
{
    if (!tree)
        return;
    m_docsKeptUnread.clear();
    m_structListings.clear();
    clearReadMarks(tree);
    if (const KSDocumentInfoPtr model = m_store.rawData())
        markDocsToLoadIn(tree, model);
}

void KSDocumentLoader::clearReadMarks(const KSDocumentInfoPtr &tree)
{
    // A settings file that could not be read keeps its mark, so that the unread defaults are never
    // taken for the user's settings.
    KSTreeItemList unreadSettings;
    for (const KSTreeItemPtr &child : tree->childItems()) {
        if (child->needsReloading() && KSDocumentManager::isSettingsDoc(asDocInfo(child)))
            unreadSettings << child;
    }
    tree->setNeedsReloadingDeep(false, true);
    for (const KSTreeItemPtr &settings : std::as_const(unreadSettings))
        settings->setNeedsReloading(true);
}

void KSDocumentLoader::markDocsToLoadIn(const KSTreeItemPtr &node, const KSTreeItemPtr &model)
{
    const KSDocumentInfoPtr newNode = asDocInfo(node);
    const KSDocumentInfoPtr modelNode = asDocInfo(model);
    if (!newNode || !modelNode)
        return;
    bool reload = false;
    if (!modelNode->isGroup() && modelNode->isContentLoaded()) {
        const QString path = modelNode->path();
        reload = !path.isEmpty() && QFileInfo::exists(path);
        // What the store wrote itself (or read last) holds nothing new for the model: reading it
        // again would only cost the time of a load, and a merge that reloads the editor. A clean
        // load takes everything from the files. So does a document that "struct" lists otherwise
        // than the model shows it (renamed on another computer, say): its file tells which of the
        // two holds the document as it is.
        const std::optional<KSFileStamp> stamp = modelNode->fileStamp();
        if (reload && stamp && !m_store.loadCleanSandboxData() && stamp == KSFileStamp::ofPath(path)
            && newNode->isEqual(*modelNode, false)) {
            reload = false;
            m_docsKeptUnread.insert(modelNode->ID());
        }
        // Taken before the file is read over it.
        if (reload)
            m_structListings.insert(modelNode->ID(), newNode->copyDeep(false));
    }
    newNode->setNeedsReloading(reload);
    // Looked up from the root, so a document moved to another folder is still found.
    const KSTreeItemPtr newRoot = newNode->rootItem();
    for (const KSTreeItemPtr &child : modelNode->childItems())
        markDocsToLoadIn(newRoot->itemByID(child->ID()), child);
}

void KSDocumentLoader::docsLoaded(const KSDocsLoadResult *result)
{
    // While the autosave copies the rows in steps, what a load read waits for the copy's end:
    // taking it in copies the open documents' rows, which would finish the copy in one go. While
    // the start replays journals, a load waits for the model they go into.
    if (result && (m_store.m_saver->isCopyingForAutosave() || m_recovery))
        m_loadsDuringCopy << *result;
    else if (result)
        processLoadedDocs(*result);
    if (m_recovery) {
        ++m_loadEndsAfterRecovery;
        return;
    }
    loadEnded();
}

void KSDocumentLoader::loadEnded()
{
    m_loadsUnderWay = std::max(0, m_loadsUnderWay - 1);
    emit m_store.reloadingEnded();
    m_store.importITFS();
    armTimer(m_scanTimer);
    m_store.m_saver->loadEnded();
}

void KSDocumentLoader::docsLoadSkipped()
{
    m_loadsUnderWay = std::max(0, m_loadsUnderWay - 1);
    // Another thread held "struct": try again at the next rescan instead of never.
    armTimer(m_scanTimer);
}

void KSDocumentLoader::processLoadedDocs(const KSDocsLoadResult &result)
{
    KSDocumentInfoPtr &baseData = m_store.m_baseData;
    if (result.docsToLoad && m_store.rawData() && m_store.loadCleanSandboxData() && m_store.needToSave()) {
        // The files were read before the model's unsaved changes were written: taking them as
        // the model would drop those changes. They are written first and the folder read again.
        m_store.saveModifiedDocs();
        scanDocumentsFolder();
        return;
    }
    processLoadedSettings(result);
    const KSDocumentInfoPtr &tree = result.docsToLoad;
    const KSDocumentInfoPtr &base = result.baseDocs;

    QStringList newIDs;
    for (const KSDocumentInfoPtr &doc : result.loadedDocs) {
        if (!doc || doc->ID().isEmpty())
            continue;
        const QString path = doc->path();
        if (path.isEmpty() || !(path.endsWith(kAppSettingsID) || path.endsWith(kStructName)))
            newIDs << doc->ID();
    }

    if (!tree || !m_store.rawData() || m_store.loadCleanSandboxData()) {
        m_store.setLoadCleanSandboxData(false);
        if (const KSDocumentInfoPtr old = m_store.rawData())
            old->setEventsNotifier(nullptr);
        if (tree) {
            tree->setEventsNotifier(&m_store);
            tree->beginObservation();
        }
        emit m_store.dataWillLoad(newIDs);
        // Set first: the documents that the replay of the journals reads take their base from it.
        baseData = base;
        const auto takeTree = [this, tree, newIDs] {
            m_store.setRawData(tree);
            writeStructWhereItListsOtherwise(m_store.rawData());
            finishModelUpdate(newIDs, true);
        };
        if (!recoverFromJournals(tree, takeTree))
            takeTree();
        return;
    }

    const KSDocumentInfoPtr model = m_store.rawData();
    // A document kept unread counts as one whose reading failed: it keeps what the model and the
    // base hold. Its file holds what the model took in already, so its rows are never compared
    // (at a million rows that took seconds of the main thread at every scan).
    const QSet<QString> keptUnread = std::exchange(m_docsKeptUnread, {});
    for (const QString &id : keptUnread) {
        for (const KSDocumentInfoPtr &read : {tree, base}) {
            const KSDocumentInfoPtr node = read ? asDocInfo(read->itemByID(id)) : nullptr;
            if (node && !node->isContentLoaded())
                node->setNeedsReloading(true);
        }
    }
    keepUnloadedItems(tree, model);
    keepUnloadedItems(base, baseData);

    const bool diskChanged = hasChangesLastLoaded(tree, baseData, keptUnread);
    const bool modelDiffers = diskChanged && hasChangesLastLoaded(tree, model, keptUnread);
    // The model's changes are reported as one, but a batch takes in every row of the open
    // documents (a tenth of a second each way at a million rows): none for a scan that changes
    // nothing, which is the scan of almost every minute.
    const bool batch = modelDiffers || model->ID() != tree->ID() || versionsDiffer(model, tree);
    if (batch)
        model->beginMultipleChanges();
    model->setID(tree->ID());

    bool threeWay = false;
    bool baseDiffers = false;
    std::optional<TypedRow> typed;
    bool keptTyped = false;
    if (!diskChanged) {
        // Nothing changed on disk since the last load: the model stays as it is.
    } else if (!modelDiffers) {
        baseData = base;
    } else {
        threeWay = true;
        // Asked before the editor hears of the load: it then ends the edit (the typed text goes
        // into the row) to take it up again once the rows are reloaded.
        typed = typedRow();
        emit m_store.dataWillLoad(newIDs);
        baseDiffers = !baseData || !baseData->isEqual(*tree, false);
        const QStringList modifiedIDs = model->modifiedItemsIDs();
        const QStringList evernoteIDs = docIDsNeedToSyncWithEN(model);
        if (baseData) {
            lendUnchangedContent(tree, model, baseData);
            shareUnreadBaseContent(tree, baseData, keptUnread);
        }
        model->beginLoading();
        KSTreeItemMerge::mergeItemVersion(*model, *tree,
                                          baseData ? baseData.get() : model.get());
        keptTyped = typed && keepTypedRow(*typed);
        model->endLoading();
        baseData = base;
        markNeedToSyncWithEvernote(model, evernoteIDs);
        // The items modified before the merge are modified after it, and so is every document
        // that now differs from its file: where both sides changed a row, the merge kept this
        // side's value, which the file does not hold yet.
        model->setModifiedDeep(false, true);
        for (const QString &id : modifiedIDs) {
            if (const KSTreeItemPtr item = model->itemByID(id))
                item->setModified(true);
        }
        for (const KSDocumentInfoPtr &read : tree->allDocuments()) {
            if (keptUnread.contains(read->ID()))
                continue;
            const KSDocumentInfoPtr merged = read->isContentLoaded() ? asDocInfo(model->itemByID(read->ID())) : nullptr;
            if (merged && merged->isContentLoaded() && !merged->isEqual(*read)) {
                merged->setModified(true);
                // Its journal records this side's changes against a file that is no longer there.
                if (KSRecoveryJournal *journal = m_store.recoveryJournal())
                    journal->requireWholeSave(merged->ID());
            }
        }
        if (keptTyped) {
            // An addition of this side's now: the next save writes it, and the journal keeps it
            // (where it stands) until then.
            typed->row->setModified(true);
            typed->document->setModified(true);
            if (KSRecoveryJournal *journal = m_store.recoveryJournal())
                journal->keepRow(typed->row);
            KSLog::log(u"LOAD::A row being typed was deleted elsewhere; it is kept: %1"_s.arg(typed->row->ID()));
            m_keptTypedRows << typed->document->title();
        }
    }
    const bool versionsChanged = updateItemVersions(model, tree);
    if (batch)
        model->endMultipleChanges();
    writeStructWhereItListsOtherwise(model);

    if (versionsChanged)
        finishModelUpdate(newIDs, true);
    else if (threeWay)
        finishModelUpdate(newIDs, baseDiffers);
    if (keptTyped)
        tellRecoveryObservers();
}

std::optional<KSDocumentLoader::TypedRow> KSDocumentLoader::typedRow() const
{
    const KSTreeItemPtr row = m_store.rowBeingTyped();
    const auto *object = dynamic_cast<const DMDocumentInnerObject *>(row.get());
    std::shared_ptr<DMDocument> document = object ? object->document() : nullptr;
    if (!document || !document->isContentLoaded() || !row->parent())
        return std::nullopt;
    TypedRow typed{row, document, {}};
    for (KSTreeItemPtr item = row, parent = row->parent(); parent; item = parent, parent = parent->parent()) {
        const qsizetype position = ChildPosition::positionOf(*parent, *item);
        const qsizetype count = parent->totalChildCount();
        typed.path.append({item->ID(), position > 0 ? parent->totalChildAtIndex(position - 1)->ID() : QString(),
                           position + 1 < count ? parent->totalChildAtIndex(position + 1)->ID() : QString()});
        if (parent == document->context())
            break;
    }
    return typed;
}

bool KSDocumentLoader::keepTypedRow(const TypedRow &typed)
{
    const auto document = std::dynamic_pointer_cast<DMDocument>(typed.document);
    const DMDocumentInnerObjectPtr root = document ? document->context() : nullptr;
    // Gone with its whole document, or still there.
    if (!root || root->itemByID(typed.row->ID()) || document->rootItem() == document)
        return false;
    for (qsizetype level = 0; level < typed.path.size(); ++level) {
        const bool top = level + 1 == typed.path.size();
        const KSTreeItemPtr parent = top ? root : root->itemByID(typed.path.at(level + 1).id);
        if (!parent)
            continue;
        const TypedRow::Place &place = typed.path.at(level);
        qsizetype at = place.previousID.isEmpty() ? 0 : parent->totalChildCount();
        if (const KSTreeItemPtr previous = place.previousID.isEmpty() ? nullptr : parent->childWithId(place.previousID))
            at = ChildPosition::positionOf(*parent, *previous) + 1;
        else if (const KSTreeItemPtr next = place.nextID.isEmpty() ? nullptr : parent->childWithId(place.nextID))
            at = ChildPosition::positionOf(*parent, *next);
        // The rows below it went as the other computer deleted them (a merge that took the other
        // side's rows whole left them with it).
        if (typed.row->parent())
            typed.row->deleteFromParent();
        typed.row->beginLoading();
        typed.row->setChildItems({});
        typed.row->endLoading();
        return parent->addChildAtIndex(typed.row, at);
    }
    return false;
}

void KSDocumentLoader::tellRecoveryObservers()
{
    const QList<std::function<void()>> observers = m_recoveryObservers.values();
    for (const std::function<void()> &observer : observers)
        observer();
}

void KSDocumentLoader::writeStructWhereItListsOtherwise(const KSDocumentInfoPtr &model)
{
    // "struct" is what the next start shows before any document is read: one that lists a document
    // otherwise than the model now holds it (the file of another computer's rename came before
    // its "struct") is written again, or the rename would be undone by a restart here, and then by
    // the next save of the document everywhere.
    const QHash<QString, KSTreeItemPtr> listings = std::exchange(m_structListings, {});
    if (!model || model->modified())
        return;
    for (auto it = listings.cbegin(); it != listings.cend(); ++it) {
        const KSTreeItemPtr node = model->itemByID(it.key());
        if (node && !node->isEqual(*it.value(), false)) {
            model->setModified(true);
            return;
        }
    }
}

void KSDocumentLoader::finishModelUpdate(const QStringList &newIDs, bool treeChanged)
{
    // A document that the load took out of the model (another computer deleted it) takes its
    // journal along, as it takes its unsaved changes.
    if (KSRecoveryJournal *journal = m_store.recoveryJournal()) {
        for (const QString &id : journal->documentIDs()) {
            if (!asDocInfo(m_store.docByID(id)))
                journal->forget(id);
        }
    }
    KSLog::log(u"LOAD::Model updated from sandbox"_s);
    emit m_store.dataDidLoad(newIDs);
    if (treeChanged)
        emit m_store.docsTreeChanged();
}

void KSDocumentLoader::processLoadedSettings(const KSDocsLoadResult &result)
{
    const KSDocumentInfoPtr &tree = result.docsToLoad;
    const KSDocumentInfoPtr &base = result.baseDocs;
    if (!tree || !base)
        return;
    KSDocumentInfoPtr &appSettings = m_store.m_appSettings;
    const auto takeSettings = [](const KSDocumentInfoPtr &from) -> KSDocumentInfoPtr {
        for (const KSTreeItemPtr &child : from->childItems()) {
            const KSDocumentInfoPtr node = asDocInfo(child);
            if (KSDocumentManager::isSettingsDoc(node)) {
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
    takeSettings(base);

    if (!settings && appSettings) {
        // The file is gone (or never was): the settings the user has are written back.
        appSettings->setModified(true);
        return;
    }
    if (!appSettings) {
        if (settings && settings->needsReloading()) {
            // There is nothing to keep instead: the file is read now, waiting for the thread
            // that holds it, so that unread defaults are never saved over the user's settings.
            const QString path = settings->path();
            KSFileLocker::instance().lockFile(path);
            KSDocInfoArch().load(settings, false, false);
            KSFileLocker::instance().unlockFile(path);
        }
        appSettings = settings;
        if (!appSettings) {
            if (const auto factory = m_store.documentFactory()) {
                appSettings = factory->createAppSettings();
                appSettings->setPath(m_store.settingsPath());
                appSettings->setID(kAppSettingsID);
                appSettings->setModified(true);
                KSLog::log(u"MODEL::Default app settings were created"_s);
            }
        }
        if (appSettings) {
            appSettings->setEventsNotifier(&m_store);
            appSettings->beginObservation();
            m_store.docChanged(appSettings);
        }
        return;
    }
    if (settings->needsReloading())
        return;  // the file could not be read: the settings item stays as it is
    appSettings->setID(settings->ID());
    const bool modified = appSettings->modified();
    const bool differs = !appSettings->isEqual(*settings, true, false);
    // With the item itself as base, every value in which the file differs is taken over.
    KSTreeItemMerge::mergeWithTo(*appSettings, settings.get(), appSettings.get());
    appSettings->setModified(modified);
    appSettings->setEventsNotifier(&m_store);
    if (differs)
        m_store.docChanged(appSettings);
}

bool KSDocumentLoader::hasChangesLastLoaded(const KSDocumentInfoPtr &tree, const KSDocumentInfoPtr &lastLoaded,
                                              const QSet<QString> &keptUnread)
{
    if (!tree || !lastLoaded)
        return false;
    if (!lastLoaded->isEqual(*tree, false))
        return true;
    // A document read in this load is compared by its rows, never by its version number alone: a
    // sync pass raises the open document's version when it stamps a file it sent, and a file it
    // then brings in with the other computer's rows can carry that same number.
    for (const KSDocumentInfoPtr &doc : lastLoaded->allDocuments()) {
        const KSDocumentInfoPtr read = asDocInfo(tree->itemByID(doc->ID()));
        if (!read)
            return true;
        if (!read->isContentLoaded() || keptUnread.contains(doc->ID()))
            continue;
        if (!doc->isContentLoaded() || !read->isEqual(*doc))
            return true;
    }
    return false;
}

void KSDocumentLoader::lendUnchangedContent(const KSDocumentInfoPtr &tree, const KSDocumentInfoPtr &model,
                                                   const KSDocumentInfoPtr &base)
{
    // An open document whose base copy was never read has no base rows: the merge would keep the
    // model's rows as they are and drop every row another writer added to the file. While the user
    // has changed nothing since the last load or save, the model's rows are that base.
    for (const KSDocumentInfoPtr &read : tree->allDocuments()) {
        if (!read->isContentLoaded())
            continue;
        const KSDocumentInfoPtr open = asDocInfo(model->itemByID(read->ID()));
        const KSDocumentInfoPtr last = asDocInfo(base->itemByID(read->ID()));
        if (!open || !last || last->isContentLoaded() || !open->isContentLoaded() || open->modified())
            continue;
        last->copyFrom(*open, false);
        last->setModified(false);
    }
}

void KSDocumentLoader::shareUnreadBaseContent(const KSDocumentInfoPtr &tree, const KSDocumentInfoPtr &base,
                                                     const QSet<QString> &keptUnread)
{
    // The file of a document kept unread holds nothing the model lacks: the version of the merge
    // holds the base's rows, the very copy, which the merge takes for unchanged without reading
    // them (the open document keeps its own rows, as it would if they were compared).
    for (const QString &id : keptUnread) {
        const KSDocumentInfoPtr read = asDocInfo(tree->itemByID(id));
        const KSDocumentInfoPtr last = asDocInfo(base->itemByID(id));
        if (read && last && last->isContentLoaded())
            read->setContentCopyOf(*last);
    }
}

void KSDocumentLoader::keepUnloadedItems(const KSTreeItemPtr &node, const KSTreeItemPtr &old)
{
    if (!node || !old)
        return;
    node->beginLoading();
    // A document whose reading failed keeps what the model (or the base) had.
    if (!node->isGroup() && node->needsReloading())
        node->copyFrom(*old, false);
    const KSTreeItemPtr oldRoot = old->rootItem();
    for (const KSTreeItemPtr &child : node->childItems())
        keepUnloadedItems(child, oldRoot->itemByID(child->ID()));
    node->endLoading();
}

bool KSDocumentLoader::versionsDiffer(const KSDocumentInfoPtr &model, const KSDocumentInfoPtr &versions)
{
    for (const KSTreeItemPtr &item : versions->allElementsArray()) {
        const KSDocumentInfoPtr version = asDocInfo(item);
        const KSDocumentInfoPtr node = version ? asDocInfo(model->itemByID(version->ID())) : nullptr;
        if (node
            && (node->versionNumber() != version->versionNumber() || node->isDownloading() != version->isDownloading()
                || node->modificationDate() != version->modificationDate()
                || (version->fileStamp() && node->fileStamp() != version->fileStamp())))
            return true;
    }
    return false;
}

bool KSDocumentLoader::updateItemVersions(const KSDocumentInfoPtr &model,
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
        if (node->isDownloading() != version->isDownloading())
            downloadingChanged = true;
        node->setVersionNumber(version->versionNumber());
        node->setIsDownloading(version->isDownloading());
        node->setModificationDate(version->modificationDate());
        // Only a file read now tells which state of it the model has taken in.
        if (version->fileStamp())
            node->setFileStamp(version->fileStamp());
    }
    return downloadingChanged;
}

QStringList KSDocumentLoader::docIDsNeedToSyncWithEN(const KSDocumentInfoPtr &tree)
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

void KSDocumentLoader::markNeedToSyncWithEvernote(const KSDocumentInfoPtr &tree, const QStringList &ids)
{
    if (!tree)
        return;
    for (const KSTreeItemPtr &item : tree->allElementsArray()) {
        const KSDocumentInfoPtr node = asDocInfo(item);
        if (node && !node->ID().isEmpty() && node->needToSyncWithEvernote() != ids.contains(node->ID()))
            node->setNeedsEvernoteSync(ids.contains(node->ID()));
    }
}

void KSDocumentLoader::docContentLoaded(const KSDocumentInfoPtr &doc)
{
    const KSDocumentInfoPtr baseData = m_store.baseData();
    if (!doc || !doc->isContentLoaded() || !baseData)
        return;
    // A scan under way marked what to read before the document had content: its tree holds none
    // of it, which a merge would take for rows deleted on disk. It keeps the document's content
    // as it keeps that of a document it leaves unread (a file changed since the reading has
    // another stamp now, and the next scan reads it).
    if (m_loadsUnderWay > 0)
        m_docsKeptUnread.insert(doc->ID());
    const KSDocumentInfoPtr base = asDocInfo(baseData->itemByID(doc->ID()));
    if (!base || base->isContentLoaded())
        return;
    // Kept frozen (compact, sharing the model's strings) until a merge needs it.
    base->setContentCopyOf(*doc);
    // The document's first save makes a snapshot of the same size: its storage is readied on the
    // file thread meanwhile, not faulted in on the main thread when the save starts.
    for (const KSTreeItemPropertyKey *key : base->classInfo().treeItemKeys()) {
        if (std::shared_ptr<const KSTreeSnapshot> frozen = base->frozenHeldTree(*key))
            KSFileProcessingThread::instance().performBlock([frozen] { frozen->prepareSpareStorage(); });
    }
    base->setVersionNumber(doc->versionNumber());
    KSLog::log(u"BASE_DATA::Setup loaded content to base data: %1"_s.arg(base->ID()));
    KSLog::log(u"LOAD_EXT::Updated base tree with content of loaded doc: %1"_s.arg(doc->ID()));
}

// ---- the replay of the journals ------------------------------------------------------------------

bool KSDocumentLoader::recoverFromJournals(const KSDocumentInfoPtr &tree, std::function<void()> takeTree)
{
    KSRecoveryJournal *journal = m_store.recoveryJournal();
    if (!journal || m_journalRecovered || !tree)
        return false;
    m_journalRecovered = true;
    QList<KSRecoveryJournal::SetAside> setAside;
    const QStringList files = journal->journalFilesToReplay(&setAside);
    m_setAside << setAside;
    if (files.isEmpty()) {
        if (!setAside.isEmpty())
            tellRecoveryObservers();
        return false;
    }
    m_recovery = std::make_unique<KSJournalRecovery>(
        files, [this, tree](const KSJournalRecovery::Journal &replayed) { return recoveryTarget(tree, replayed); },
        [this, tree](const KSJournalRecovery::Journal &replayed, const std::optional<KSJournalReplay::Outcome> &outcome) {
            journalReplayed(tree, replayed, outcome);
        },
        [this, takeTree = std::move(takeTree)] {
            m_recovery.reset();
            takeTree();
            tellRecoveryObservers();
            takeInLoadsHeldForCopy();
            for (int ends = std::exchange(m_loadEndsAfterRecovery, 0); ends > 0; --ends)
                loadEnded();
        });
    m_recovery->start();
    tellRecoveryObservers();
    return true;
}

std::optional<KSJournalRecovery::Target> KSDocumentLoader::recoveryTarget(const KSDocumentInfoPtr &tree,
                                                                          const KSJournalRecovery::Journal &replayed)
{
    KSRecoveryJournal *journal = m_store.recoveryJournal();
    const QString fileID = QFileInfo(replayed.path).completeBaseName();
    const auto doc = std::dynamic_pointer_cast<DMDocument>(tree->itemByID(replayed.documentID));
    // Replayed into the document as changes of this run, saved by the next pass; its journal file
    // stays until then.
    if (doc && doc->loadContent() && doc->context()) {
        journal->replayStarts(fileID, doc);
        return KSJournalRecovery::Target{doc.get(), doc->context(), doc->fileStamp(), false};
    }
    // The document is gone (another computer deleted it, or it was never saved) or cannot be
    // read: the rows typed into it are kept in an outline of their own.
    const QString title = QCoreApplication::translate("KSDocumentManager", "%1 (recovered)")
                              .arg(replayed.title.isEmpty() ? QCoreApplication::translate("KSDocumentManager", "Outline")
                                                            : replayed.title);
    const auto factory = m_store.documentFactory();
    const auto outline = std::dynamic_pointer_cast<DMDocument>(factory ? factory->createDocument() : nullptr);
    if (!outline) {
        KSLog::log(u"ERROR::Recovered rows have no outline to go to: %1"_s.arg(title));
        return std::nullopt;
    }
    if (const auto settings = std::dynamic_pointer_cast<DMAppSettings>(m_store.appSettings()))
        outline->configureWithDefaultParams(*settings);
    outline->setTitle(title);
    outline->setModified(true);
    outline->setNeedsReloading(false);
    if (!tree->addChild(outline) || !outline->context())
        return std::nullopt;
    journal->replayStarts(fileID, outline);
    m_recoveredInto.insert(replayed.path, title);
    return KSJournalRecovery::Target{nullptr, outline->context(), std::nullopt, true};
}

void KSDocumentLoader::journalReplayed(const KSDocumentInfoPtr &tree, const KSJournalRecovery::Journal &replayed,
                                       const std::optional<KSJournalReplay::Outcome> &outcome)
{
    KSRecoveryJournal *journal = m_store.recoveryJournal();
    const QString fileID = QFileInfo(replayed.path).completeBaseName();
    const QString newOutline = m_recoveredInto.take(replayed.path);
    const auto doc = std::dynamic_pointer_cast<DMDocument>(tree->itemByID(replayed.documentID));
    if (outcome && !newOutline.isEmpty()) {
        KSLog::log(u"JOURNAL::Recovered %1 rows into the new outline \"%2\""_s.arg(outcome->operations).arg(newOutline));
        m_recoveries << KSDocumentManager::Recovery{replayed.title, newOutline};
    } else if (outcome && doc) {
        KSLog::log(u"JOURNAL::Recovered %1 changes of \"%2\" (%3 left out, %4 already saved, file %5)"_s
                       .arg(outcome->operations)
                       .arg(doc->title())
                       .arg(outcome->skipped)
                       .arg(outcome->generationsHeld)
                       .arg(outcome->exact ? u"as journaled"_s : u"changed since"_s));
        if (doc->modified())
            m_recoveries << KSDocumentManager::Recovery{doc->title(), {}};
    }
    // A journal that brought nothing (the file holds it all) goes now; one that did stays until
    // a save holds what it brought.
    if (!outcome || (newOutline.isEmpty() && (!doc || !doc->modified())))
        journal->discard(fileID);
    else if (doc && newOutline.isEmpty())
        journal->replayEnded(fileID, doc, replayed.validBytes);
}

std::optional<KSDocumentManager::RecoveryProgress> KSDocumentLoader::recoveryProgress() const
{
    if (!m_recovery)
        return std::nullopt;
    const KSJournalRecovery::Progress progress = m_recovery->progress();
    return KSDocumentManager::RecoveryProgress{
        progress.title, progress.toRead > 0 ? int(std::min<qint64>(100, progress.read * 100 / progress.toRead)) : 0};
}
