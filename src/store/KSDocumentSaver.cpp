#include "KSDocumentSaver.h"

#include "KSDocInfoArch.h"
#include "KSDocumentLoader.h"
#include "KSStoreFiles.h"
#include "journal/KSRecoveryJournal.h"
#include "foundation/system/KSLog.h"
#include "sync/KSSyncLimits.h"
#include "sync/KSSyncManager.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

using namespace Qt::Literals::StringLiterals;
using KSStoreFiles::asDocInfo;

KSDocumentSaver::KSDocumentSaver(KSDocumentManager &store, std::chrono::milliseconds saveInterval,
                                 std::chrono::milliseconds quietInterval)
    : m_store(store)
    , m_quietInterval(quietInterval)
    , m_saveInterval(saveInterval)
{
    m_savingTimer.setSingleShot(true);
    m_savingTimer.setInterval(saveInterval);
    QObject::connect(&m_savingTimer, &QTimer::timeout, [this] { autosave(); });
    m_copyStepTimer.setSingleShot(true);
    m_copyStepTimer.setInterval(0);
    QObject::connect(&m_copyStepTimer, &QTimer::timeout, [this] { copyStepForAutosave(); });
}

void KSDocumentSaver::loadEnded()
{
    if (!std::exchange(m_saveAfterLoad, false))
        return;
    if (m_shouldSyncAfterSave)
        startPassForSync();
    else
        saveModifiedDocs();
}

void KSDocumentSaver::requestSyncAfterSave()
{
    m_shouldSyncAfterSave = true;
    startPassForSync();
}

void KSDocumentSaver::startPassForSync()
{
    QSet<QString> deferred;
    if (const KSDocumentInfoPtr model = m_store.rawData(); model && !std::exchange(m_saveEverything, false)) {
        for (const KSDocumentInfoPtr &doc : model->allDocuments()) {
            if (doc->modified() && leftOutOfSync(*doc))
                deferred.insert(doc->ID());
        }
    }
    startPass(deferred);
}

bool KSDocumentSaver::leftOutOfSync(const KSDocumentInfo &doc)
{
    return !doc.isGroup() && qint64(doc.size()) > KSSyncLimits::maxDocumentBytes();
}

bool KSDocumentSaver::needToSaveForSync() const
{
    const KSDocumentInfoPtr settings = m_store.appSettings();
    if (settings && settings->hasModifiedItems())
        return true;
    const KSDocumentInfoPtr model = m_store.rawData();
    if (!model)
        return false;
    const auto modified = [](const KSTreeItemPtr &item) {
        const KSDocumentInfoPtr node = asDocInfo(item);
        return item->modified() && !(node && leftOutOfSync(*node));
    };
    const KSTreeItemList items = model->allElementsArray();
    return std::any_of(items.cbegin(), items.cend(), modified);
}


void KSDocumentSaver::saveModifiedDocs()
{
    startPass({});
}

void KSDocumentSaver::startPass(const QSet<QString> &deferred)
{
    // A copy in steps under way is finished by this pass's copy (see DMDocument).
    m_copyingForAutosave = false;
    m_copyStepTimer.stop();
    const KSDocumentInfoPtr model = m_store.rawData();
    const KSDocumentInfoPtr settings = m_store.appSettings();
    KSRecoveryJournal *journal = m_store.recoveryJournal();
    QList<KSDocumentInfoPtr> roots;
    if (model)
        roots << model;
    if (settings)
        roots << settings;
    // The documents this pass writes; those left for later count as unmodified for its copy.
    Pass pass;
    QList<KSDocumentInfoPtr> written;
    QList<KSDocumentInfoPtr> held;
    if (model) {
        for (const KSDocumentInfoPtr &doc : model->allDocuments()) {
            if (doc->isGroup() || !doc->modified())
                continue;
            if (deferred.contains(doc->ID())) {
                held << doc;
                doc->setModified(false);
                continue;
            }
            pass.ids << doc->ID();
            pass.titles << doc->title();
            if (doc->isContentLoaded())
                written << doc;
        }
    }
    if (journal)
        journal->saveStarting(written);
    m_passes << pass;
    // A pass with nothing to write reports back before startSaving returns.
    ++m_savesUnderWay;
    m_store.docInfoArch()->startSaving(roots, true);
    for (const KSDocumentInfoPtr &doc : std::as_const(held))
        doc->setModified(true);
    // As a load that comes in during the pass is.
    m_store.m_loader->takeInLoadsHeldForCopy();
}

void KSDocumentSaver::autosave()
{
    autosaveOfKind(PassKind::Autosave);
}

void KSDocumentSaver::autosaveOfKind(PassKind kind)
{
    // One pass at a time: a pass made while another is under way would carry the file's stamp
    // from before that one's write, take it for another writer's change and merge the file back.
    if (m_savesUnderWay > 0) {
        if (!m_saveWhenPassEnds || kind == PassKind::Autosave)
            m_kindWhenPassEnds = kind;
        m_saveWhenPassEnds = true;
        return;
    }
    if (m_copyingForAutosave)
        return;
    m_autosaveDeferred = deferredDocuments(kind);
    m_copyingForAutosave = true;
    copyStepForAutosave();
}

QSet<QString> KSDocumentSaver::deferredDocuments(PassKind kind) const
{
    QSet<QString> deferred;
    const KSDocumentInfoPtr model = m_store.rawData();
    const KSRecoveryJournal *journal = m_store.recoveryJournal();
    if (kind == PassKind::Forced || !journal || !model)
        return deferred;
    const qint64 now = KSScheduler::now();
    for (const KSDocumentInfoPtr &doc : model->allDocuments()) {
        if (doc->isGroup() || !doc->modified() || !doc->isContentLoaded() || !journal->covers(*doc))
            continue;
        auto cost = m_writeCosts.find(doc->ID());
        if (cost == m_writeCosts.end()) {
            // Not written in this run yet: as dear as its file is large, from now on.
            cost = m_writeCosts.insert(doc->ID(), {qint64(doc->size()) * 1000 / KSDocumentManager::kAssumedWriteBytesPerSecond, now});
        }
        const qint64 since = now - cost->endedAt;
        // The file-processing thread writes at most a tenth of the time; a document that is
        // dear to write is written at most once per autosave period, by the autosave.
        const bool dear = cost->milliseconds >= KSDocumentManager::kCheapWrite.count();
        if (since < 9 * cost->milliseconds || (dear && kind == PassKind::AfterPause && since < m_saveInterval.count()))
            deferred.insert(doc->ID());
    }
    return deferred;
}

void KSDocumentSaver::copyStepForAutosave()
{
    // A step takes half a frame of the display: the window keeps painting and taking keys.
    constexpr std::chrono::milliseconds kStep{8};
    if (!m_copyingForAutosave)
        return;
    const QDeadlineTimer deadline(kStep);
    if (const KSDocumentInfoPtr model = m_store.rawData()) {
        for (const KSDocumentInfoPtr &doc : model->allDocuments()) {
            if (doc->modified() && doc->isContentLoaded() && !m_autosaveDeferred.contains(doc->ID())
                && !doc->prepareContentCopy(deadline)) {
                m_copyStepTimer.start();
                return;
            }
        }
    }
    // A step that used its time leaves the pass's start to a turn of its own.
    if (deadline.hasExpired()) {
        m_copyStepTimer.start();
        return;
    }
    startPass(std::exchange(m_autosaveDeferred, {}));
}

void KSDocumentSaver::noteModelChanged()
{
    // One clock read per report, which is all a report costs here: the save is asked for once and
    // looks at the time of the last activity when it is due.
    m_lastActivity = KSScheduler::now();
    if (!m_scheduler.isPending(u"quiet"_s))
        m_scheduler.after(u"quiet"_s, int(m_quietInterval.count()), [this] { quietSaveDue(); });
}

void KSDocumentSaver::noteTypingActivity()
{
    m_lastActivity = KSScheduler::now();
    if (KSRecoveryJournal *journal = m_store.recoveryJournal())
        journal->noteTyping();
}

QStringList KSDocumentSaver::documentsBeingSaved() const
{
    QStringList titles;
    for (const Pass &pass : m_passes)
        titles << pass.titles;
    return titles;
}

void KSDocumentSaver::quietSaveDue()
{
    const qint64 quietFor = KSScheduler::now() - m_lastActivity;
    if (quietFor < m_quietInterval.count()) {
        m_scheduler.after(u"quiet"_s, int(m_quietInterval.count() - quietFor), [this] { quietSaveDue(); });
        return;
    }
    // One pass at a time: a pass under way is followed by one more once it has reported, which
    // takes whatever changed meanwhile.
    autosaveOfKind(PassKind::AfterPause);
}

bool KSDocumentSaver::needToSave() const
{
    const KSDocumentInfoPtr model = m_store.rawData();
    const KSDocumentInfoPtr settings = m_store.appSettings();
    return (model && model->hasModifiedItems()) || (settings && settings->hasModifiedItems());
}

void KSDocumentSaver::docsSaved(const KSDocsSaveResult *result)
{
    m_savesUnderWay = std::max(0, m_savesUnderWay - 1);
    // A pass with nothing to write reports within its own start, after the passes before it.
    const Pass pass = m_passes.isEmpty() ? Pass() : result ? m_passes.takeFirst() : m_passes.takeLast();
    processSavedDocs(result);
    updateSaveFailure(result);
    if (result) {
        QHash<QString, KSFileStamp> landed;
        const qint64 now = KSScheduler::now();
        for (const KSDocumentInfoPtr &saved : result->savedDocs) {
            if (saved->isGroup())
                continue;
            if (const std::optional<KSFileStamp> stamp = saved->fileStamp())
                landed.insert(saved->ID(), *stamp);
            if (const auto took = result->writeNanoseconds.constFind(saved->ID()); took != result->writeNanoseconds.cend()) {
                m_writeCosts.insert(saved->ID(), {*took / 1000000, now});
                ++m_writeStatistics.documents;
                m_writeStatistics.bytes += qint64(saved->size());
                m_writeStatistics.nanoseconds += *took;
            }
        }
        QStringList notSaved;
        for (const QString &id : pass.ids) {
            if (!landed.contains(id))
                notSaved << id;
        }
        if (KSRecoveryJournal *journal = m_store.recoveryJournal())
            journal->saveEnded(landed, notSaved);
    }
    if (result && !result->changedOnDisk.isEmpty()) {
        // A sync waiting for this save waits for the one after the merge.
        m_saveAfterLoad = true;
        m_store.scanDocumentsFolder();
    } else if (m_shouldSyncAfterSave && m_saveEverything && needToSave()) {
        // Everything was asked for while this save, which left some documents, was under way.
        startPassForSync();
    } else if (m_shouldSyncAfterSave) {
        // The flag is still set while the sync manager asks shouldStartSyncing, so this request
        // passes.
        m_saveEverything = false;
        m_cycleReleased = true;
        KSSyncManager::instance().sync();
        m_shouldSyncAfterSave = false;
    }
    emit m_store.documentsSaved();
    armTimer(m_savingTimer);
    if (m_saveWhenPassEnds && !isSaving()) {
        m_saveWhenPassEnds = false;
        autosaveOfKind(std::exchange(m_kindWhenPassEnds, PassKind::AfterPause));
    }
}

QString KSDocumentSaver::reasonOfWriteError(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC:
        return QCoreApplication::translate("KSDocumentManager", "the disk is full");
    case EDQUOT:
        return QCoreApplication::translate("KSDocumentManager", "the disk quota is used up");
    case EROFS:
        return QCoreApplication::translate("KSDocumentManager", "the disk is read-only");
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("KSDocumentManager", "the folder may not be written to");
    case EIO:
        return QCoreApplication::translate("KSDocumentManager", "the disk reported an error");
    case ETIMEDOUT:
        return QCoreApplication::translate("KSDocumentManager", "the disk did not answer in time");
    default:
        return QString::fromLocal8Bit(std::strerror(errorNumber));
    }
}

void KSDocumentSaver::updateSaveFailure(const KSDocsSaveResult *result)
{
    // A pass with nothing to write tells nothing of the disk.
    if (!result)
        return;
    std::optional<SaveFailure> failure;
    if (result->writeErrorNumber != 0)
        failure = SaveFailure{result->writeErrorNumber, reasonOfWriteError(result->writeErrorNumber),
                              m_store.documentsFolder()};
    const bool changed = failure.has_value() != m_saveFailure.has_value()
        || (failure && failure->errorNumber != m_saveFailure->errorNumber);
    if (failure && changed) {
        KSLog::log(u"ERROR::Documents cannot be saved in %1: %2; they are kept and saved again later"_s.arg(
            failure->folder, failure->reason));
    } else if (!failure && changed) {
        KSLog::log(u"SAVE::Documents saved again in %1"_s.arg(m_store.documentsFolder()));
    }
    m_saveFailure = std::move(failure);
    if (!changed)
        return;
    // A copy: an observer may remove itself.
    const QList<SaveFailureObserver> observers = m_saveFailureObservers.values();
    for (const SaveFailureObserver &observer : observers)
        observer(m_saveFailure);
}

void KSDocumentSaver::addSaveFailureObserver(int id, SaveFailureObserver observer)
{
    m_saveFailureObservers.insert(id, std::move(observer));
}

void KSDocumentSaver::removeSaveFailureObserver(int id)
{
    m_saveFailureObservers.remove(id);
}

void KSDocumentSaver::processSavedDocs(const KSDocsSaveResult *result)
{
    if (!result)
        return;
    const KSDocumentInfoPtr model = m_store.rawData();
    const KSDocumentInfoPtr settings = m_store.appSettings();
    const KSDocumentInfoPtr baseData = m_store.baseData();
    const auto modelItem = [&model, &settings](const QString &id) {
        KSTreeItemPtr item = model ? model->itemByID(id) : nullptr;
        return item || !settings ? item : settings->itemByID(id);
    };
    // What is still modified in a copy was not written: the model's item is marked again, so
    // the next pass retries it (the settings too, also before there is a model).
    for (const KSDocumentInfoPtr &copy : result->docsToSave) {
        for (const KSTreeItemPtr &unsaved : copy->modifiedItems()) {
            if (const KSTreeItemPtr item = modelItem(unsaved->ID()))
                item->setModified(true);
        }
    }
    for (const KSDocumentInfoPtr &saved : result->savedDocs) {
        const KSDocumentInfoPtr node = asDocInfo(modelItem(saved->ID()));
        if (node) {
            node->setModificationDate(saved->modificationDate());
            node->setSize(saved->size());
            // A save that merged a newer file in wrote more than the model holds (and a greater
            // version): the next scan reads it.
            node->setFileStamp(saved->versionNumber() == node->versionNumber() ? saved->fileStamp() : std::nullopt);
        }
        if (!saved->isGroup() && saved->isContentLoaded() && !result->mergedWhileSaved.contains(saved->ID())) {
            takeSavedDocumentAsBase(saved, node);
            continue;
        }
        // The file as the save left it is the file as last seen on disk. A base still naming the
        // file before the save would make a newer file's size and date a conflict of all three,
        // which stops the merge of that file, and the next save would write over it.
        if (const KSDocumentInfoPtr base = baseData ? asDocInfo(baseData->itemByID(saved->ID())) : nullptr) {
            base->setModificationDate(saved->modificationDate());
            base->setSize(saved->size());
        }
    }
}

void KSDocumentSaver::takeSavedDocumentAsBase(const KSDocumentInfoPtr &saved, const KSDocumentInfoPtr &node)
{
    // What the save wrote is what the model and the file both start from now, so the next merge
    // starts from it: a row saved and deleted here since is no row that only the other writer has
    // (which the merge would bring back), and a saved row that the other writer deleted goes here
    // too. (A save that merged a newer file in wrote rows the model has not taken in yet: there
    // the base stays, and the next scan merges that file.)
    const KSDocumentInfoPtr baseData = m_store.baseData();
    if (!baseData)
        return;
    if (const KSDocumentInfoPtr base = asDocInfo(baseData->itemByID(saved->ID()))) {
        base->copyFrom(*saved, false);
        base->setModified(false);
        return;
    }
    // A document made since the last scan is not in the base yet: without a base the merge keeps
    // every row of both sides, deleted ones included, and takes the other writer's title of each
    // row they both have. It goes where the model has it.
    const KSTreeItemPtr parent = node ? node->parent() : nullptr;
    const KSTreeItemPtr baseParent = parent ? baseData->itemByID(parent->ID()) : nullptr;
    if (!baseParent || !baseParent->isGroup())
        return;
    const KSTreeItemPtr copy = saved->copyDeep(false);
    baseParent->beginLoading();
    copy->beginLoading();
    copy->setModified(false);
    copy->endLoading();
    baseParent->addChildAtIndex(copy, std::min(parent->indexOfChild(node.get()), baseParent->totalChildCount()));
    baseParent->endLoading();
}
