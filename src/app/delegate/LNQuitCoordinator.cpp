#include "LNQuitCoordinator.h"

#include "foundation/system/KSLog.h"
#include "model/store/KSDocumentManager.h"
#include "model/threads/KSFileProcessingThread.h"
#include "sync/KSSyncManager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSemaphore>
#include <QTimer>

namespace {

// A save pass, then a wait until the file-processing thread has worked off everything sent to it
// before (the pass included). The wait is bounded: a logout must not hang on a stuck disk.
void saveProgramStoreNow()
{
    KSDocumentManager::instance().saveModifiedDocs();
    auto done = std::make_shared<QSemaphore>();
    KSFileProcessingThread::instance().performBlock([done] { done->release(); });
    if (!done->tryAcquire(1, 10000))
        KSLog::log(QStringLiteral("ERROR::The documents could not be written before the logout"));
}

}  // namespace

LNQuitCoordinator::LNQuitCoordinator()
    : LNQuitCoordinator(Environment())
{
}

LNQuitCoordinator::LNQuitCoordinator(Environment environment, QObject *parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_scheduler(this)
{
    if (!m_environment.isStoreSavePending)
        m_environment.isStoreSavePending = [] { return KSDocumentManager::instance().shouldSyncAfterSave(); };
    if (!m_environment.saveStoreNow)
        m_environment.saveStoreNow = &saveProgramStoreNow;
    if (!m_environment.terminate)
        m_environment.terminate = [] { QCoreApplication::quit(); };
}

LNQuitCoordinator::~LNQuitCoordinator()
{
    syncManager().removeDelegate(this);
}

KSSyncManager &LNQuitCoordinator::syncManager() const
{
    return m_environment.syncManager ? *m_environment.syncManager : KSSyncManager::instance();
}

bool LNQuitCoordinator::isStoreSavePending() const
{
    return m_environment.isStoreSavePending();
}

void LNQuitCoordinator::requestQuit()
{
    if (m_shouldTerminate)
        return;
    if (m_environment.stopEditing)
        m_environment.stopEditing();
    m_shouldTerminate = true;
    KSLog::log(QStringLiteral("APP::Quit asked: waiting for a last sync cycle"));
    syncManager().addDelegate(this);
    syncManager().sync();
}

void LNQuitCoordinator::commitDataRequest()
{
    if (m_environment.stopEditing)
        m_environment.stopEditing();
    m_environment.saveStoreNow();
}

void LNQuitCoordinator::cycleClosed()
{
    if (!m_shouldTerminate || m_answered)
        return;
    if (!isStoreSavePending()) {
        answer();
        return;
    }
    // The store's save for the quit has not reported yet, so this is the end of a cycle that was
    // running before it: the quit waits for the cycle that the store asks for after its save.
    // The store asks for it from its save report, while it still counts the save as pending; when
    // that cycle closes at once (no service) this is its end, which is seen once the report is
    // over and no cycle runs.
    QTimer::singleShot(0, this, [this] {
        if (m_shouldTerminate && !m_answered && !isStoreSavePending() && !syncManager().syncCycleStarted())
            answer();
    });
}

void LNQuitCoordinator::answer()
{
    m_answered = true;
    syncManager().removeDelegate(this);
    KSLog::log(QStringLiteral("APP::Last sync cycle over: quitting"));
    m_scheduler.after(QStringLiteral("terminate"), kTerminateDelayMilliseconds, [this] { m_environment.terminate(); });
}

void LNQuitCoordinator::interceptPlatformQuit(QObject *application)
{
    application->installEventFilter(this);
}

bool LNQuitCoordinator::eventFilter(QObject *watched, QEvent *event)
{
    // The answer's own quit passes (it closes the windows, which the delegate then lets go).
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && !m_answered) {
        requestQuit();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
