#include "KSEvernoteService.h"

#include "KSEvernoteNoClientSession.h"
#include "KSEvernoteNoteStore.h"
#include "KSEvernoteSession.h"

#include "sync/KSSyncServiceDataSource.h"
#include "sync/KSSyncServiceDelegate.h"
#include "sync/KSSyncServiceFactory.h"
#include "sync/KSSynchronizedItems.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSLog.h"
#include "foundation/system/Reachability.h"
#include "model/document/DMDocument.h"
#include "model/threads/KSSyncThread.h"
#include "platform/KSRunLoop.h"
#include "platform/KSUserDefaults.h"
#include "services/analytics/KSAnalytics.h"

#include <QMutexLocker>
#include <mutex>
#include <QSet>
#include <QThread>
#include <QUrl>

using namespace Qt::StringLiterals;

// Work on other threads and answers that come later reach the service through its anchor, never
// through a bare pointer: the destructor clears the pointer under the anchor's lock, so it waits
// for work in progress, and later work finds no service. Nothing that runs under the base's lock
// (canRunPass, performPass, sync) may take this one.
struct KSEvernoteService::Anchor
{
    std::recursive_mutex mutex;  // standard: ThreadSanitizer sees its order, unlike QRecursiveMutex's
    KSEvernoteService *service = nullptr;

    static void withService(const std::shared_ptr<Anchor> &anchor, const std::function<void(KSEvernoteService &)> &block)
    {
        QMutexLocker locker(&anchor->mutex);
        if (anchor->service)
            block(*anchor->service);
    }
};

const QString KSEvernoteService::kNoteRemovedMarker = u"NOTE_REMOVED_FROM_EN"_s;
const QString KSEvernoteService::kUpdateCountKey = u"EvernoteUpdateCount"_s;
const QString KSEvernoteService::kNotebookName = u"Outlines"_s;

KSEvernoteService &KSEvernoteService::instance()
{
    // Never destroyed: its timer and passes run until the process ends.
    static auto *service = new KSEvernoteService;
    return *service;
}

KSEvernoteService::KSEvernoteService()
    : KSEvernoteService(Setup{})
{
}

KSEvernoteService::KSEvernoteService(Setup setup)
    : KSSyncService(setup.sync)
    , m_userDefaults(setup.sync.userDefaults ? setup.sync.userDefaults : &KSUserDefaults::standardUserDefaults())
    , m_session(setup.session ? std::move(setup.session) : std::make_shared<KSEvernoteNoClientSession>())
    , m_registry(setup.registry)
    , m_anchor(std::make_shared<Anchor>())
{
    m_anchor->service = this;
    m_session->configure(KSEvernoteSession::Settings::fromUserDefaults(*m_userDefaults));
    KSLog::log(u"SYNC::Evernote shared session configured successfully"_s);
    setServiceID(KSSyncServiceIDs::Evernote);
    // Last: arming the timer runs a first pass at once on the sync thread.
    setSyncPeriod(kSyncPeriod);
}

KSEvernoteService::~KSEvernoteService()
{
    // First the service's own work (which may post to the delegate), then the base's passes and
    // timer.
    {
        QMutexLocker locker(&m_anchor->mutex);
        m_anchor->service = nullptr;
    }
    stopPasses();
}

void KSEvernoteService::setSyncPeriod(quint64 seconds)
{
    KSSyncService::setSyncPeriod(seconds);
    armTimer();
}

bool KSEvernoteService::isAvailable() const
{
    return KSSyncService::isAvailable() && isLinked();
}

bool KSEvernoteService::isLinked() const
{
    return m_session->isAuthenticated();
}

bool KSEvernoteService::canRunPass() const
{
    return Reachability::internetAvailable() && KSSyncService::canRunPass();
}

void KSEvernoteService::sync(QObject *sender)
{
    startPass(sender);
}

// ---- linking ---------------------------------------------------------------------------------------

void KSEvernoteService::link(QWidget *window)
{
    if (isLinked() || isLinking())
        return;
    if (!Reachability::checkReachability(true))
        return;
    setIsLinking(true);
    postToDelegate(&KSSyncServiceDelegate::serviceStartLinking);
    m_session->authenticateWithWindow(window ? window : applicationDelegateWindow(),
                                      [anchor = m_anchor](const KSError &error) {
                                          Anchor::withService(anchor, [&](KSEvernoteService &service) {
                                              service.linkFinished(error);
                                          });
                                      });
}

void KSEvernoteService::linkFinished(const KSError &error)
{
    setIsLinking(false);
    if (error && error.code == KSEvernoteError::Cancelled) {
        postToDelegate(&KSSyncServiceDelegate::serviceLinkingCanceled);
        return;
    }
    if (!error && isLinked()) {
        sync(nullptr);
        postToDelegate(&KSSyncServiceDelegate::serviceLinked);
        KSAnalytics::instance().sendEvent(u"Sync"_s, u"Evernote linked"_s, {});
        return;
    }
    KSLog::log(u"ERROR::Unable to link to Evernote: "_s + error.localizedDescription);
    postToDelegate(&KSSyncServiceDelegate::serviceLinkFailed);
}

void KSEvernoteService::unlink()
{
    KSSyncThread::instance().performBlock([anchor = m_anchor] {
        Anchor::withService(anchor, [](KSEvernoteService &service) {
            service.m_session->logout();
            service.m_userDefaults->removeObjectForKey(kUpdateCountKey);
            service.m_userDefaults->synchronize();
            service.postToDelegate(&KSSyncServiceDelegate::serviceUnlinked);
        });
    });
}

bool KSEvernoteService::handleOpenURL(const QUrl &url)
{
    if (!isLinking())
        return false;
    const QString consumerKey = m_session->consumerKey();
    // URL schemes know no case, and QUrl gives them in lower case.
    if (consumerKey.isEmpty() || url.scheme().compare(u"en-"_s + consumerKey, Qt::CaseInsensitive) != 0)
        return false;
    return m_session->canHandleOpenURL(url);
}

// ---- local changes ---------------------------------------------------------------------------------

bool KSEvernoteService::hasLocalChanges()
{
    KSSyncServiceDataSource *source = dataSource();
    if (!KSRunLoop::isMainThread() || !source)
        return false;
    const auto tree = std::dynamic_pointer_cast<KSDocumentInfo>(source->docsTreeToSyncWithEvernote());
    if (!tree)
        return false;
    QSet<QString> remaining;
    if (const auto synced = registry().synchronizedItems(serviceID())) {
        for (const QString &guid : synced->keys())
            remaining.insert(guid);
    }
    for (const KSDocumentInfoPtr &node : tree->allDocuments()) {
        const auto document = std::dynamic_pointer_cast<DMDocument>(node);
        if (!document)
            continue;
        const QString guid = document->evernoteGUID();
        if (guid == kNoteRemovedMarker)
            continue;
        if (!document->isDownloading() && (document->needToSyncWithEvernote() || guid.isEmpty()))
            return true;
        remaining.remove(guid);
    }
    // The document of a synced note is gone.
    return !remaining.isEmpty();
}

// ---- the pass ----------------------------------------------------------------------------------------

void KSEvernoteService::performPass(const PassPtr &pass)
{
    clearPassFields();
    m_pass = pass;
    m_passSerial = ++m_lastPassSerial;
    m_passOwner = QThread::currentThread();
    m_sentOff = false;
    hopToMainThread([this] {
        KSSyncServiceDataSource *source = dataSource();
        const bool loaded = source && source->docsTreeToSyncWithEvernote();
        const bool localChanges = loaded && hasLocalChanges();
        hopToSyncThread([this, loaded, localChanges] { localStateChecked(loaded, localChanges); });
    });
}

void KSEvernoteService::localStateChecked(bool loaded, bool localChanges)
{
    if (!loaded) {
        syncSkippedWithMsg(u"Local data not loaded yet"_s);
        return;
    }
    if (localChanges) {
        KSLog::log(u"SYNC::Evernote sync, local changes detected"_s);
        continueSync();
        return;
    }
    const std::shared_ptr<KSEvernoteNoteStore> store = noteStoreForRequest();
    if (!store)
        return;
    const PassLink link = sendOff();
    store->getSyncState(
        [this, link](const std::optional<KSEvernoteSyncState> &state) {
            link.run([this, state] { remoteStateArrived(state); });
        },
        failsPassOn(link));
}

void KSEvernoteService::remoteStateArrived(const std::optional<KSEvernoteSyncState> &state)
{
    const QVariant stored = m_userDefaults->objectForKey(kUpdateCountKey);
    const qint64 storedCount = stored.isValid() ? m_userDefaults->integerForKey(kUpdateCountKey) : -1;
    if (state && storedCount == state->updateCount) {
        syncSkippedWithMsg(u"No changes detected"_s);
        return;
    }
    KSLog::log(u"SYNC::Evernote sync, remote changes detected"_s);
    passGoesOn();
}

void KSEvernoteService::continueSync()
{
    checkPassOwner();
    Q_ASSERT_X(QThread::currentThread() == KSSyncThread::instance().thread(), "KSEvernoteService::continueSync",
               "the steps are walked on the sync thread");
    if (!isLinked()) {
        syncFailedWithError(u"Logged out from Evernote account during sync"_s);
        return;
    }
    // Deletions come before new documents, so that a note whose document was deleted locally is
    // deleted and not turned back into a document. The registry is rewritten before every
    // exchange of changes and before the end.
    if (!getDocsInfo() || !getNotebook() || !getNotes() || !removeNotesFromEvernote() || !addNotesToEvernote()
        || !addDocsFromEvernote() || !updateListOfSyncedItems() || !syncChanges())
        return;
    syncFinished();
}

void KSEvernoteService::syncFinished()
{
    resetMembers();
    // The count after this pass's own changes, so that the next pass skips when nothing changes.
    // The pass has ended: a failure here is only told to the log, and the stored count stays.
    const auto logFailure = [](const QString &text) {
        KSLog::log(u"ERROR::Evernote sync failed with error: "_s + text);
    };
    const std::shared_ptr<KSEvernoteNoteStore> store = m_session->noteStore();
    if (!store) {
        logFailure(u"Logged out from Evernote account during sync"_s);
        return;
    }
    store->getSyncState(
        [anchor = m_anchor](const std::optional<KSEvernoteSyncState> &state) {
            if (!state)
                return;
            // On the sync thread, where unlink() does its work: a sign-out before or after is
            // seen whole.
            KSSyncThread::instance().performBlock([anchor, updateCount = state->updateCount] {
                Anchor::withService(anchor,
                                    [&](KSEvernoteService &service) { service.storeUpdateCount(updateCount); });
            });
        },
        [logFailure](const KSError &error) { logFailure(error.localizedDescription); });
}

void KSEvernoteService::storeUpdateCount(qint32 updateCount)
{
    if (!isLinked())
        return;
    m_userDefaults->setInteger(updateCount, kUpdateCountKey);
    m_userDefaults->synchronize();
}

void KSEvernoteService::resetMembers()
{
    // The fields go before the pass ends: once it has, a new pass may start on the sync thread.
    PassPtr pass = std::move(m_pass);
    m_passSerial = 0;
    clearPassFields();
    m_passOwner = nullptr;
    m_sentOff = false;
    pass.reset();
}

void KSEvernoteService::clearPassFields()
{
    m_docsInfo.reset();
    m_notebook.reset();
    m_notes.reset();
    m_defaultNBNotesLoaded = false;
    m_allNotesLoaded = false;
    m_otherNBNotesToLoad.reset();
    m_linkedGUIDs.clear();
    m_skippedNotes.clear();
}

KSSynchronizedItems &KSEvernoteService::registry() const
{
    return m_registry ? *m_registry : KSSynchronizedItems::instance();
}

void KSEvernoteService::syncFailedWithError(const QString &text)
{
    resetMembers();
    KSLog::log(u"ERROR::Evernote sync failed with error: "_s + text);
}

void KSEvernoteService::syncSkippedWithMsg(const QString &text)
{
    // Logged before the pass ends, so whoever hears the end can already read why it was skipped.
    KSLog::log(u"SYNC::Evernote sync skipped: "_s + text);
    resetMembers();
}

// ---- the hand-over -----------------------------------------------------------------------------------

void KSEvernoteService::checkPassOwner() const
{
    Q_ASSERT_X(m_passOwner == QThread::currentThread() && !m_sentOff, "KSEvernoteService",
               "the pass is touched only by the thread that holds it, with nothing on its way");
}

KSEvernoteService::PassLink KSEvernoteService::sendOff()
{
    checkPassOwner();
    m_sentOff = true;
    m_passOwner = nullptr;
    PassLink link;
    link.m_anchor = m_anchor;
    link.m_serial = m_passSerial;
    return link;
}

std::function<void(const KSError &)> KSEvernoteService::failsPassOn(const PassLink &link)
{
    return [this, link](const KSError &error) {
        link.run([this, error] { syncFailedWithError(error.localizedDescription); });
    };
}

void KSEvernoteService::PassLink::run(const std::function<void()> &block) const
{
    Anchor::withService(m_anchor, [&](KSEvernoteService &service) {
        if (service.m_passSerial != m_serial)
            return;  // the pass has ended meanwhile
        Q_ASSERT_X(service.m_sentOff, "KSEvernoteService", "one answer for each request or hop");
        service.m_sentOff = false;
        service.m_passOwner = QThread::currentThread();
        block();
    });
}

void KSEvernoteService::hopToMainThread(std::function<void()> block)
{
    KSRunLoop::perform(KSRunLoop::mainThread(), [link = sendOff(), block = std::move(block)] { link.run(block); });
}

void KSEvernoteService::hopToSyncThread(std::function<void()> block)
{
    KSRunLoop::perform(KSSyncThread::instance().thread(),
                       [link = sendOff(), block = std::move(block)] { link.run(block); });
}

void KSEvernoteService::passGoesOn()
{
    hopToSyncThread([this] { continueSync(); });
}

std::shared_ptr<KSEvernoteNoteStore> KSEvernoteService::noteStoreForRequest()
{
    std::shared_ptr<KSEvernoteNoteStore> store = m_session->noteStore();
    if (!store)
        syncFailedWithError(u"Logged out from Evernote account during sync"_s);
    return store;
}
