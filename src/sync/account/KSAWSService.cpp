/*
 * Runs one sync pass as a chain of steps that share two working lists, m_awsFiles for the server
 * and m_sandboxFiles for the local folder. performPass() fills both, lets chooseAndUseData() act
 * on them, checks that the server's listing is plausible, and then hands over to
 * syncChangedFiles(). From there each step takes names off the lists or sorts them into work lists
 * for the transfers that follow, so the order of the steps matters. The registry of the last pass
 * decides what a name found on one side only means: unknown to the registry it is new, known to it
 * the other side deleted it. Every way through a pass ends in syncFinishedWithError(), which
 * empties the working lists and lets go of the pass.
 */
#include "KSAWSService.h"

#include "KSAWSErrorDomain.h"
#include "KSAWSSettings.h"
#include "KSAWSStorage.h"

#include "sync/KSSyncLimits.h"
#include "sync/KSSyncServiceDataSource.h"
#include "sync/KSSyncServiceDelegate.h"
#include "sync/KSSyncServiceFactory.h"
#include "sync/KSSynchronizedItems.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSLog.h"
#include "foundation/system/Reachability.h"
#include "model/document/KSDocumentInfo.h"
#include "model/files/KSFileManager.h"
#include "model/threads/KSSyncThread.h"
#include "platform/KSUserDefaults.h"
#include "services/KSServiceSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QUrl>

using namespace Qt::StringLiterals;

// Written after a successful pass and removed when a suspicious listing is not confirmed, so that
// the deletions such a listing suggests are not applied by the following pass either.
const QString KSAWSService::latestSuccessfulSyncAccountKey = u"LSSAccountID"_s;

namespace {

// The folder structure's file, which names every document.
const QString kStructName = u"struct"_s;

}  // namespace

KSAWSService::KSAWSService(Setup setup, std::shared_ptr<KSAWSStorage> storage)
    : KSSyncService(setup)
    , m_defaults(setup.userDefaults)
    , m_storage(std::move(storage))
{
    setServiceID(KSSyncServiceIDs::AWS);
    setSyncPeriod(60);
    m_constructed = true;
}

KSAWSService::~KSAWSService()
{
    // Has to happen in this destructor's body: the members that the steps of a pass use are
    // destroyed right after it, before the base class's destructor runs.
    stopPasses();
}

KSAWSService &KSAWSService::instance()
{
    // Never destroyed: its passes may run until the process ends.
    static KSAWSService *const service = new KSAWSService();
    return *service;
}

KSUserDefaults &KSAWSService::userDefaults() const
{
    return m_defaults ? *m_defaults : KSUserDefaults::standardUserDefaults();
}

KSSynchronizedItems &KSAWSService::registry() const
{
    return m_registry ? *m_registry : KSSynchronizedItems::instance();
}

std::shared_ptr<KSAWSStorage> KSAWSService::storage() const
{
    // Callers on several threads may arrive together; call_once lets one of them do the work while
    // the others wait for it. A storage client given to the constructor is kept, but it too is
    // told here to deliver its callbacks on the sync thread, which the pass's unguarded lists rely
    // on.
    std::call_once(m_storageOnce, [this] {
        if (!m_storage) {
            m_storage = KSAWSStorage::create(KSServiceSettings::value(KSAWSSettings::kProductIDKey),
                                             KSServiceSettings::value(KSAWSSettings::kIdentityPoolIdKey),
                                             KSServiceSettings::value(KSAWSSettings::kProviderNameKey),
                                             KSServiceSettings::value(KSAWSSettings::kBucketKey), QString());
        }
        m_storage->setCallbacksThread(KSSyncThread::instance().thread());
    });
    return m_storage;
}

QString KSAWSService::syncedItemsAccountID() const
{
    // Held across the whole lookup, including the first creation of the storage client. The mutex
    // is not recursive, so nothing called from here may ask for the list name again.
    QMutexLocker locker(&m_accountMutex);
    if (m_syncedItemsAccountID.isEmpty()) {
        const std::shared_ptr<KSAWSStorage> storage = this->storage();
        const QString email = storage->isLoggedIn() ? storage->accountEmail() : QString();
        // Only a name built from a real e-mail is cached. While signed out the member stays empty
        // and each call asks the storage again, so a later sign-in is picked up by itself; a
        // change from one account to another needs clearSyncedItemsAccountID().
        if (!email.isEmpty())
            m_syncedItemsAccountID = u"%1-%2"_s.arg(serviceID(), email);
    }
    return m_syncedItemsAccountID;
}

void KSAWSService::clearSyncedItemsAccountID()
{
    QMutexLocker locker(&m_accountMutex);
    m_syncedItemsAccountID.clear();
}

// ---- the sync-service interface --------------------------------------------------------------------

void KSAWSService::sync(QObject *sender)
{
    // The sender only tells a request of the manager (null) from the timer's; it is never used.
    performLaterOnSyncThread([this, sender] {
        // Runs on the sync thread ahead of the pass, in the same queued step, so the delegate is
        // told of a changed link state before any work of that pass begins.
        notifyAboutLoginStateChanges();
        startPass(sender);
    });
}

bool KSAWSService::isLinked() const
{
    return storage()->isLoggedIn();
}

bool KSAWSService::isAvailable() const
{
    return enabled() && isLinked();
}

bool KSAWSService::canRunPass() const
{
    // Without a data source a requested pass reports its failure too: the manager holds the sync
    // slot until it hears the end of the pass it asked for.
    return isAvailable() && Reachability::internetAvailable() && dataSource();
}

// ---- the pass --------------------------------------------------------------------------------------

void KSAWSService::performPass(const PassPtr &pass)
{
    // Held until syncFinishedWithError() resets it. A path through the steps below that never
    // reached that method would leave the pass open.
    m_pass = pass;
    m_sandboxContentChanged = false;
    m_versionConflict.clear();
    m_keepRecorded.clear();
    // Read once and used for the rest of the pass: all registry lookups go through m_listName, so
    // a change of account half-way cannot mix the records of two accounts.
    m_listName = syncedItemsAccountID();
    if (m_listName.isEmpty()) {
        syncFinishedWithError(KSAWSErrorWithCode(KSAWSErrorNotLoggedIn));
        return;
    }
    getServerFilesLists([this](const KSError &error) {
        if (error) {
            syncFinishedWithError(error);
            return;
        }
        // Must follow the server's listing, because it also looks through m_awsFiles for files
        // over the size limit and removes them from both lists.
        getSandboxFilesLists();
        chooseAndUseData([this](bool dataUsed, const KSError &error) {
            if (dataUsed) {
                if (!error) {
                    // The data choice has done the transfers itself, and
                    // removeSyncedFilesFromContents() did not run in this pass. m_syncedFiles may
                    // still hold an earlier pass's entries, which updateSynchronizedItems() would
                    // otherwise record as current.
                    m_syncedFiles.clear();
                    updateSynchronizedItems();
                }
                syncFinishedWithError(error);
                return;
            }
            if (!listingLooksBroken()) {
                syncChangedFiles();
                return;
            }
            // An empty or nearly empty listing of a folder this computer synced with: another
            // computer deleted nearly everything, or the server (or a wrong folder) fails. Only a
            // second look that agrees has the deletions applied; otherwise nothing is deleted, and
            // the next pass treats the account as new, asking the user when both sides hold
            // documents.
            confirmDeletions([this](const KSError &error, bool consistent) {
                if (error) {
                    syncFinishedWithError(error);
                    return;
                }
                if (consistent) {
                    KSLog::log(u"AWS::The server lists almost none of the synced documents, and a second look agrees: they were deleted on another computer (%1 listed)"_s
                                   .arg(m_awsFiles.size()));
                    syncChangedFiles();
                    return;
                }
                KSLog::log(u"ERROR::The server listed almost none of the synced documents; nothing was deleted (%1 listed)"_s
                               .arg(m_awsFiles.size()));
                userDefaults().removeObjectForKey(latestSuccessfulSyncAccountKey);
                userDefaults().synchronize();
                syncFinishedWithError(awsError(kSuspiciousListing));
            });
        });
    });
}

void KSAWSService::syncChangedFiles()
{
    // Files in step are taken off first, so that only files the pass may touch get locked.
    removeSyncedFilesFromContents();
    lockAndRemoveLockedFilesFromContents(false);
    processSync([this](bool didSync, const KSError &error) {
        // When nothing needed syncing, the registry is left as it is. After an error it is not
        // rewritten either, so the next pass compares with the records that this one started from,
        // less the entries dropped on the way.
        if (didSync && !error)
            updateSynchronizedItems();
        // Reached on success and on failure alike, and only after the registry was updated, so no
        // file is released while its date is still being recorded.
        unlockLockedFiles();
        syncFinishedWithError(error);
    });
}

std::function<bool(const QString &)> KSAWSService::fileFilter() const
{
    KSSyncServiceDataSource *source = dataSource();
    std::function<bool(const QString &)> filter = source ? source->ftValidationBlock() : nullptr;
    // Without the store's filter nothing is known to be the store's, so nothing takes part.
    if (!filter)
        return [](const QString &) { return false; };
    return filter;
}

void KSAWSService::getServerFilesLists(Completion completion)
{
    m_awsFiles.clear();
    m_listing.clear();
    listServerFiles([this, completion](const KSError &error, const ServerFiles &files) {
        // Two copies on purpose: m_awsFiles loses names as the pass goes on, while m_listing stays
        // as listed, for confirmDeletions() to compare a second listing with. After an error both
        // are empty.
        m_awsFiles = m_listing = files;
        completion(error);
    });
}

void KSAWSService::listServerFiles(std::function<void(const KSError &, const ServerFiles &)> completion)
{
    storage()->filesInFolder(
        u"/"_s, guarded<const KSError &, const std::optional<ServerFiles> &>(
                    [this, completion](const KSError &error, const std::optional<ServerFiles> &listing) {
                        // An answer with neither an error nor a listing becomes an error. Passed
                        // on as an empty list, it would look like a folder from which everything
                        // was deleted.
                        if (error || !listing) {
                            completion(error ? error : awsError(kUnexpectedBehaviour), {});
                            return;
                        }
                        QStringList skipped;
                        ServerFiles files;
                        for (auto it = listing->cbegin(); it != listing->cend(); ++it) {
                            // Names are filtered here, before either caller sees them, so a
                            // refused name never reaches a work list and is never joined to a
                            // local path. Both listings go through the same filter and so can be
                            // compared.
                            if (isAcceptableServerName(it.key()))
                                files.insert(it.key(), it.value());
                            else
                                skipped << it.key();
                        }
                        logSkippedServerNames(skipped);
                        completion({}, files);
                    }));
}

void KSAWSService::logSkippedServerNames(const QStringList &names)
{
    const QString subject = u"skipped server names"_s;
    if (names.isEmpty()) {
        m_skippedNamesLog.end(subject);
        return;
    }
    QStringList shown;
    // At most three names are shown, percent-encoded, so that line breaks or control characters in
    // a name cannot disturb the log. With five skipped names the line gives the count 5, three
    // names and then ", ...".
    for (const QString &name : names.mid(0, 3))
        shown << QString::fromLatin1(QUrl::toPercentEncoding(name));
    m_skippedNamesLog.log(subject, u"WARNING::Skipped %1 server files whose names are no document's: %2%3"_s
                                       .arg(names.size())
                                       .arg(shown.join(u", "_s), names.size() > shown.size() ? u", ..."_s : QString()));
}

void KSAWSService::getSandboxFilesLists()
{
    m_sandboxFiles.clear();
    const qint64 limit = KSSyncLimits::maxDocumentBytes();
    QMap<QString, qint64> tooLarge;
    for (auto it = m_awsFiles.cbegin(); it != m_awsFiles.cend(); ++it) {
        if (it->size > limit)
            tooLarge.insert(it.key(), it->size);
    }
    KSSyncServiceDataSource *source = dataSource();
    const QString documents = source ? source->documentsFolder() : QString();
    const KSFileInfoPtr folder = documents.isEmpty()
        ? KSFileInfoPtr()
        : KSFileManager::instance().fileInfoForPathValidated(documents, fileFilter(), 1);
    const QList<KSFileInfoPtr> children = folder ? folder->childItems() : QList<KSFileInfoPtr>();
    for (const KSFileInfoPtr &child : children) {
        const QString name = QFileInfo(child->path()).fileName();
        // Folders and entries without a valid date are passed over: the date is what tells a
        // changed file from an unchanged one, and a file without it could not be compared with
        // anything.
        if (child->isFolder() || child->path().isEmpty() || !child->modificationDate().isValid() || name.isEmpty())
            continue;
        // The larger of the two sides is reported. With a limit of 100, a server size of 120 and a
        // local size of 150 give 150; with only the local file too large, value() yields 0 and the
        // local size stands. A small local file whose server object is too large enters
        // m_sandboxFiles here and is removed again by the loop below.
        if (const qint64 size = qint64(child->size()); size > limit)
            tooLarge.insert(name, std::max(size, tooLarge.value(name)));
        else
            m_sandboxFiles.insert(name, child->modificationDate());
    }
    // Larger than a document may be, on either side: left out on both, never downloaded, uploaded,
    // replaced or taken for deleted, and what the registry recorded of it stays for when it is
    // within the limit again. The sync status names it.
    for (auto it = tooLarge.cbegin(); it != tooLarge.cend(); ++it) {
        m_awsFiles.remove(it.key());
        m_sandboxFiles.remove(it.key());
        m_keepRecorded.insert(it.key());
    }
    setFilesTooLarge(tooLarge);
}

bool KSAWSService::listingLooksBroken() const
{
    // No registry list, or an empty one, means nothing was synced under this account, so no file
    // here can be taken for deleted and even an empty listing is plausible.
    const auto registered = registry().synchronizedItems(m_listName);
    if (!registered || registered->isEmpty())
        return false;
    qsizetype listed = 0;
    for (auto it = registered->cbegin(); it != registered->cend(); ++it)
        listed += m_awsFiles.contains(it.key());
    // Counts the recorded names that are still listed. With 25 recorded, 2 listed give 20 < 25,
    // which is suspicious, and 3 give 30, which is not. With 5 recorded only 0 listed is
    // suspicious, as 1 already gives 10. The second condition lets the listing pass when none of
    // the missing files is here any more, since there would be nothing to delete.
    return listed * 10 < registered->size() && !syncedFilesMissingOnServer().isEmpty();
}

QSet<QString> KSAWSService::syncedFilesMissingOnServer() const
{
    QSet<QString> missing;
    const auto registered = registry().synchronizedItems(m_listName);
    if (!registered)
        return missing;
    // Files over the size limit have already left both lists, so they do not count as missing here
    // even though the registry still records them.
    for (auto it = registered->cbegin(); it != registered->cend(); ++it) {
        if (!m_awsFiles.contains(it.key()) && m_sandboxFiles.contains(it.key()))
            missing.insert(it.key());
    }
    return missing;
}

void KSAWSService::confirmDeletions(std::function<void(const KSError &, bool)> completion)
{
    listServerFiles([this, completion](const KSError &error, const ServerFiles &again) {
        if (error) {
            completion(error, false);
            return;
        }
        // Compared with m_listing and not with m_awsFiles, which has lost the oversized files by
        // now and possibly others. Any difference counts as no confirmation, even one that another
        // computer's ordinary upload caused between the two listings.
        if (again != m_listing) {
            KSLog::log(u"AWS::A second listing of the server differs from the first"_s);
            completion({}, false);
            return;
        }
        // Every computer keeps the folder structure on the server: without it the listing is not
        // the folder this computer synced with.
        if (!again.contains(kStructName)) {
            // If the registry recorded the structure file, its absence now speaks against the
            // listing. If it was never synced, its absence proves nothing, and the two equal
            // listings are enough.
            const bool synced = registry().hasItemForService(kStructName, m_listName);
            if (synced)
                KSLog::log(u"AWS::The server lacks the folder structure"_s);
            completion({}, !synced);
            return;
        }
        structureNamesNoneOf(syncedFilesMissingOnServer(), completion);
    });
}

void KSAWSService::structureNamesNoneOf(const QSet<QString> &names,
                                        std::function<void(const KSError &, bool)> completion)
{
    const QString tempPath = KSFileManager::tempItemPath();
    storage()->downloadFileIfChanged(
        kStructName, tempPath, std::nullopt,
        guarded<const KSError &, const std::optional<KSAWSStorage::DownloadInfo> &>(
            [this, names, tempPath, completion](const KSError &error,
                                                const std::optional<KSAWSStorage::DownloadInfo> &) {
                KSSyncServiceDataSource *source = dataSource();
                const KSDocumentInfoPtr tree = !error && source
                    ? source->loadDocumentFile(QUrl::fromLocalFile(tempPath), kStructName, false)
                    : KSDocumentInfoPtr();
                // Deleted as soon as it has been loaded, ahead of every completion below, so no
                // outcome leaves the temporary file behind.
                QFile::remove(tempPath);
                // An error that concerns this object alone is not passed on: the tree is null then
                // and the answer becomes "not confirmed". Other errors, such as a lost connection,
                // end the pass as errors, so that the caller does not take them for a suspicious
                // listing and forget the account.
                if (error && !leavesOutUnfetchable(error, kStructName)) {
                    completion(error, false);
                    return;
                }
                // A structure that cannot be had or read confirms nothing.
                const bool namesNone = tree && !tree->allDocumentsIDs().intersects(names);
                if (!namesNone)
                    KSLog::log(u"AWS::The server's folder structure still names documents that the listing lacks, or cannot be read"_s);
                completion({}, namesNone);
            }),
        guarded<>([tempPath, completion] {
            QFile::remove(tempPath);
            completion({}, false);
        }));
}

void KSAWSService::removeFilesAbsentInStruct(int operation, std::function<void(int)> completion)
{
    KSSyncServiceDataSource *source = dataSource();
    // The operation is only handed through to the completion. When the server's data is to be
    // used, or there is no store to ask, the lists stay as they are.
    if (operation == UseServerData || !source) {
        completion(operation);
        return;
    }
    // The store answers on the main thread; the answer comes back through the guarded queue.
    const auto exclude = guarded<const QStringList &>([this, operation, completion](const QStringList &used) {
        // An empty answer: the store has no tree yet, and nothing is known to be absent from it.
        if (!used.isEmpty()) {
            const QSet<QString> known(used.cbegin(), used.cend());
            const qsizetype sandboxBefore = m_sandboxFiles.size(), awsBefore = m_awsFiles.size();
            KSSynchronizedItems &items = registry();
            // keys() returns a copy, so names can be removed from the map inside the loop.
            for (const QString &name : m_sandboxFiles.keys()) {
                // A file that the store does not name but the registry does stays in the lists: it
                // was synced before, and the later steps need to see it to tell a deletion from a
                // change. Names that only the server lists are not looked at, so another
                // computer's new documents still come down.
                if (!known.contains(name) && !items.hasItemForService(name, m_listName)) {
                    m_sandboxFiles.remove(name);
                    m_awsFiles.remove(name);
                }
            }
            if (m_sandboxFiles.size() != sandboxBefore) {
                KSLog::log(u"AWS::Before excluding from sync files that are absent in struct: sandboxFiles - %1, awsFiles - %2"_s
                               .arg(sandboxBefore)
                               .arg(awsBefore));
                KSLog::log(u"AWS::After excluding from sync files that are absent in struct: sandboxFiles - %1, awsFiles - %2"_s
                               .arg(m_sandboxFiles.size())
                               .arg(m_awsFiles.size()));
                KSLog::log(u"AWS::Excluded from sync %1 files that are absent in struct"_s.arg(sandboxBefore
                                                                                                - m_sandboxFiles.size()));
            }
        }
        completion(operation);
    });
    // Queued to m_mainContext, so the store is asked on the main thread without blocking the sync
    // thread, and the question is dropped if the service is destroyed first. The data source is
    // fetched again there because it may have changed in the meantime.
    QMetaObject::invokeMethod(
        &m_mainContext,
        [this, exclude] {
            KSSyncServiceDataSource *source = dataSource();
            exclude(source ? source->usedSandboxFiles() : QStringList());
        },
        Qt::QueuedConnection);
}

std::optional<bool> KSAWSService::serverETagChanged(const QString &name) const
{
    const QByteArray recorded = registry().eTagOfItemForService(name, m_listName);
    const QByteArray listed = m_awsFiles.value(name).etag;
    // Unknown is kept apart from unchanged, so that each caller picks its own fallback to the
    // dates with value_or().
    if (recorded.isEmpty() || listed.isEmpty())
        return std::nullopt;
    return listed != recorded;
}

KSAWSService::Change KSAWSService::changeSinceLastPass(const QString &name) const
{
    const QDateTime local = m_sandboxFiles.value(name);
    const QDateTime server = m_awsFiles.value(name).modificationDate;
    // Both sides carry one date after every transfer; a second upload within the same second
    // shows only in the ETag.
    const std::optional<bool> eTagChanged = serverETagChanged(name);
    // With equal dates an unknown ETag counts as unchanged. A file that the registry does not know
    // but whose dates agree is thus in step, and gets recorded at the end of the pass without a
    // transfer.
    if (datesAreEqual(local, server) && !eTagChanged.value_or(false))
        return Change::None;
    const QDateTime recorded = registry().modificationDate(name, m_listName);
    // Nothing tells which side changed: a pass cut short after a transfer and before the registry
    // was saved leaves exactly this, and both sides may have been edited since. The later date
    // would overwrite the other side's rows, so the two are merged.
    if (!recorded.isValid())
        return Change::OnBothSides;
    // The ETag decides where both are known, the date otherwise. Say the record holds 10:00:00 and
    // ETag A. A local date of 10:00:00 with a server ETag B gives OnServer; a local date of
    // 10:02:00 with B gives OnBothSides, and with A gives Here.
    const bool onServer = eTagChanged.value_or(!datesAreEqual(server, recorded));
    const bool here = !datesAreEqual(local, recorded);
    if (onServer)
        return here ? Change::OnBothSides : Change::OnServer;
    // None is still possible at this point: the server's date moved while its ETag stayed the
    // recorded one, and the local date is the recorded one too.
    return here ? Change::Here : Change::None;
}

bool KSAWSService::changedOnServerSinceLastPass(const QString &name) const
{
    const QDateTime recorded = registry().modificationDate(name, m_listName);
    // Without ETags and without a recorded date the object counts as changed. The caller is about
    // to delete it on the server, so doubt has to keep the file.
    return serverETagChanged(name).value_or(!recorded.isValid()
                                            || !datesAreEqual(recorded, m_awsFiles.value(name).modificationDate));
}

void KSAWSService::removeSyncedFilesFromContents()
{
    m_syncedFiles.clear();
    for (auto it = m_sandboxFiles.cbegin(); it != m_sandboxFiles.cend(); ++it) {
        const auto server = m_awsFiles.constFind(it.key());
        if (server != m_awsFiles.cend() && it->isValid() && server->modificationDate.isValid()
            && changeSinceLastPass(it.key()) == Change::None)
            m_syncedFiles.insert(it.key(), {*it, server->etag});
    }
    // A second loop, since removing entries from m_sandboxFiles while the first one iterates over
    // it would invalidate the iterator. The entries set aside keep the local date and the server's
    // ETag, the pair that updateSynchronizedItems() records.
    for (auto it = m_syncedFiles.cbegin(); it != m_syncedFiles.cend(); ++it) {
        m_sandboxFiles.remove(it.key());
        m_awsFiles.remove(it.key());
    }
}

void KSAWSService::lockAndRemoveLockedFilesFromContents(bool wait)
{
    QSet<QString> names(m_awsFiles.keyBegin(), m_awsFiles.keyEnd());
    names.unite(QSet<QString>(m_sandboxFiles.keyBegin(), m_sandboxFiles.keyEnd()));
    const QSet<QString> cantLock =
        m_fileLocks.lock(names, [this](const QString &name) { return fullSandboxPathFromRelative(name); }, wait);
    // Dropped from both lists together. Left in one of them, a file that could not be locked would
    // look new or deleted on the other side and be transferred or removed.
    for (const QString &name : cantLock) {
        m_awsFiles.remove(name);
        m_sandboxFiles.remove(name);
    }
}

void KSAWSService::unlockLockedFiles()
{
    m_fileLocks.unlockAll();
}

bool KSAWSService::needToBeSynced() const
{
    return !m_awsFiles.isEmpty() || !m_sandboxFiles.isEmpty();
}

void KSAWSService::processSync(std::function<void(bool, const KSError &)> completion)
{
    if (!needToBeSynced()) {
        KSLog::log(u"AWS::No changes detected, finish syncing."_s);
        completion(false, {});
        return;
    }
    // Each step starts once the one before succeeded; the first error ends the chain.
    const auto failed = [completion](const KSError &error) {
        if (error)
            completion(true, error);
        return bool(error);
    };
    // The steps for files found on one side only come first, downloads and local deletions before
    // uploads and server deletions. mergeFiles() comes last and looks only at names that both
    // lists hold.
    copyNewItemsToSandbox([this, completion, failed](const KSError &error) {
        if (failed(error))
            return;
        removeDeletedItemsFromSandbox();
        copyNewItemsToAWS([this, completion, failed](const KSError &error) {
            if (failed(error))
                return;
            removeDeletedItemsFromCloud([this, completion, failed](const KSError &error) {
                if (failed(error))
                    return;
                mergeFiles([completion](const KSError &error) { completion(true, error); });
            });
        });
    });
}

void KSAWSService::copyNewItemsToSandbox(Completion completion)
{
    m_awsNewFiles.clear();
    KSSynchronizedItems &items = registry();
    for (auto it = m_awsFiles.cbegin(); it != m_awsFiles.cend(); ++it) {
        if (!m_sandboxFiles.contains(it.key()) && !items.hasItemForService(it.key(), m_listName))
            m_awsNewFiles << it.key();
    }
    copyAwsNewFilesToSandbox(std::move(completion));
}

void KSAWSService::removeDeletedItemsFromSandbox()
{
    KSSynchronizedItems &items = registry();
    for (const QString &name : m_sandboxFiles.keys()) {
        if (m_awsFiles.contains(name) || !items.hasItemForService(name, m_listName))
            continue;
        const QDateTime recorded = items.modificationDate(name, m_listName);
        if (!recorded.isValid() || !datesAreEqual(recorded, m_sandboxFiles.value(name))) {
            // Changed here since the last pass: the change outlives the deletion on the server.
            // Forgotten by the registry, the file goes up as a new one with the next pass.
            items.deleteItemForService(name, m_listName);
            // Has to leave the list in this pass. copyNewItemsToAWS() runs next and would find the
            // name unregistered and absent from the server, which is its test for a new file.
            m_sandboxFiles.remove(name);
            KSLog::log(u"SYNC::File deleted on the server was changed here, kept: %1"_s.arg(name));
        } else if (deleteItemFromSandbox(name, true)) {
            m_sandboxFiles.remove(name);
        }
    }
}

void KSAWSService::copyNewItemsToAWS(Completion completion)
{
    m_sandboxNewFiles.clear();
    KSSynchronizedItems &items = registry();
    for (auto it = m_sandboxFiles.cbegin(); it != m_sandboxFiles.cend(); ++it) {
        // The registry test keeps out files that were synced before and are gone from the server;
        // removeDeletedItemsFromSandbox() has already dealt with those.
        if (!m_awsFiles.contains(it.key()) && !items.hasItemForService(it.key(), m_listName))
            m_sandboxNewFiles << it.key();
    }
    copySandboxNewFilesToAWS(std::move(completion));
}

void KSAWSService::removeDeletedItemsFromCloud(Completion completion)
{
    m_awsFilesToRemove.clear();
    KSSynchronizedItems &items = registry();
    for (const QString &name : m_awsFiles.keys()) {
        if (m_sandboxFiles.contains(name) || !items.hasItemForService(name, m_listName))
            continue;
        if (changedOnServerSinceLastPass(name)) {
            // Changed on the server since the last pass: kept there, and forgotten by the
            // registry, it comes down as a new file with the next pass.
            items.deleteItemForService(name, m_listName);
            m_awsFiles.remove(name);
            KSLog::log(u"SYNC::File deleted here was changed on the server, kept: %1"_s.arg(name));
        } else {
            // Only collected here; the deletions themselves run afterwards, one at a time, in
            // removeDeletionsFromServer().
            m_awsFilesToRemove << name;
        }
    }
    removeDeletionsFromServer(std::move(completion));
}

void KSAWSService::mergeFiles(Completion completion)
{
    sortChangedFiles();
    // Changed files go up first, then down, and conflicts are merged last, so a merge that fails
    // does not hold back the plain transfers of the same pass.
    copyNewVersionsToAWS([this, completion](const KSError &error) {
        if (error) {
            completion(error);
            return;
        }
        copyNewVersionsToSandbox([this, completion](const KSError &error) {
            if (error)
                completion(error);
            else
                resolveConflicts(completion);
        });
    });
}

void KSAWSService::sortChangedFiles()
{
    m_awsVersionNew.clear();
    m_sandboxVersionNew.clear();
    m_versionConflict.clear();
    for (auto it = m_awsFiles.cbegin(); it != m_awsFiles.cend(); ++it) {
        const auto local = m_sandboxFiles.constFind(it.key());
        // Names on one side only belong to the earlier steps. Without a valid date on both sides
        // the direction of a change cannot be told, so such a file is not queued for any transfer.
        if (local == m_sandboxFiles.cend() || !local->isValid() || !it->modificationDate.isValid())
            continue;
        switch (changeSinceLastPass(it.key())) {
        case Change::None:
            break;
        case Change::OnServer:
            m_awsVersionNew << it.key();
            break;
        case Change::Here:
            m_sandboxVersionNew << it.key();
            break;
        case Change::OnBothSides:
            m_versionConflict << it.key();
            break;
        }
    }
}

void KSAWSService::copyNewVersionsToAWS(Completion completion)
{
    runSequence(m_sandboxVersionNew, &KSAWSService::copyToAWSFileRaisingVersion, AfterEach::RecordDate,
                std::move(completion));
}

void KSAWSService::copyNewVersionsToSandbox(Completion completion)
{
    runSequence(m_awsVersionNew, &KSAWSService::copyToSandboxFile, AfterEach::RecordDate, std::move(completion));
}

void KSAWSService::updateSynchronizedItems()
{
    KSSynchronizedItems &items = registry();
    // A file that this pass left alone keeps what was recorded before (a file changed on both
    // sides and not merged, say, so that the next pass finds it changed on both sides again).
    ServerFiles kept;
    // These records have to be read before the list is emptied below, as they exist nowhere else.
    for (const QString &name : m_keepRecorded + QSet<QString>(m_versionConflict.cbegin(), m_versionConflict.cend())) {
        if (items.hasItemForService(name, m_listName)) {
            kept.insert(name, {items.modificationDate(name, m_listName),
                               items.eTagOfItemForService(name, m_listName)});
        }
    }
    items.deleteAllItemsForService(m_listName);
    for (auto it = m_sandboxFiles.cbegin(); it != m_sandboxFiles.cend(); ++it) {
        const auto server = m_awsFiles.constFind(it.key());
        // Only names present on both sides are recorded. One left on a single side must not look
        // synced, or the next pass would take it for deleted on the other.
        if (server != m_awsFiles.cend() && !kept.contains(it.key()))
            items.addModificationDate(it.key(), *it, m_listName, server->etag);
    }
    // The order matters: an entry is added only when the name has none yet, so a kept record wins
    // over one from m_syncedFiles.
    for (const ServerFiles *files : {&kept, &m_syncedFiles}) {
        for (auto it = files->cbegin(); it != files->cend(); ++it) {
            if (it->modificationDate.isValid() && !items.hasItemForService(it.key(), m_listName))
                items.addModificationDate(it.key(), it->modificationDate, m_listName, it->etag);
        }
    }
    items.save();
}

void KSAWSService::syncFinishedWithError(const KSError &error)
{
    m_awsFiles.clear();
    m_listing.clear();
    m_sandboxFiles.clear();
    m_awsNewFiles.clear();
    m_awsFilesToRemove.clear();
    m_sandboxNewFiles.clear();
    // The end of the pass: syncEnded.
    m_pass.reset();
    if (error) {
        KSLog::log(u"AWS::AWS sync failed with error: %1"_s.arg(error.localizedDescription));
    } else {
        updateLatestSuccessfulSyncAccountID();
        KSLog::log(u"AWS::AWS sync succesfully finished"_s);
    }
    // Sent after a failed pass as well, because files in the documents folder may have been
    // changed before the error ended the chain.
    if (m_sandboxContentChanged)
        postToDelegate(&KSSyncServiceDelegate::changesInDocumentFolder);
}
