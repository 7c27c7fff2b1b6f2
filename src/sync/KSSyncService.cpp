/*
 * Runs the passes of one sync service and tells its delegate how they go. startPass() carries a
 * pass to the sync thread, runPass() checks that it may run and performPass(), which a subclass
 * overrides, does the work; the life of the Pass object marks how long the pass lasts. Events
 * travel the other way, queued to the main context. m_mutex guards the shared state and the
 * anchor's lock the service's existence, so stopPasses() must come before anything a pass uses is
 * destroyed.
 */
#include "KSSyncService.h"

#include "KSSyncLimits.h"
#include "KSSyncServiceDelegate.h"

#include "foundation/system/KSLog.h"
#include "model/threads/KSSyncThread.h"
#include "platform/KSUserDefaults.h"

#include <QLocale>
#include <QMutexLocker>
#include <mutex>
#include <QThread>
#include <QTimer>

#include <limits>

using namespace Qt::StringLiterals;

// Work on other threads (passes, timers, the end of a pass) reaches the service through its
// anchor, never through a bare pointer: the destructor clears the pointer under the anchor's lock,
// so it waits for work in progress and no later work finds the service.
struct KSSyncService::Anchor
{
    // Recursive because a block can come back here on its own thread: a Pass that dies inside
    // runPass() calls withService() again from its destructor.
    std::recursive_mutex mutex;  // standard: ThreadSanitizer sees its order, unlike QRecursiveMutex's
    KSSyncService *service = nullptr;
    QTimer *timer = nullptr;  // sync thread only; a child of the sync thread's context

    template<typename Block>
    static void withService(const std::shared_ptr<Anchor> &anchor, Block block)
    {
        // Held for the whole block, so a long block keeps the destructor waiting; once the service
        // is gone, the block is skipped silently.
        QMutexLocker locker(&anchor->mutex);
        if (anchor->service)
            block(*anchor->service);
    }

    // Sync thread. Later, not at once: the timer may be the one whose pass is running.
    void dropTimer()
    {
        if (!timer)
            return;
        timer->stop();
        timer->deleteLater();
        timer = nullptr;
    }
};

namespace {

int timerInterval(quint64 period, std::chrono::milliseconds unit)
{
    // A unit below 1 ms counts as 1, which avoids dividing by zero, and the period is capped so
    // that the product fits an int: with a unit of 1000, a period of 3000000 becomes 2147483 and
    // gives 2147483000.
    const quint64 unitMilliseconds = quint64(std::max<qint64>(1, unit.count()));
    const quint64 limit = quint64(std::numeric_limits<int>::max()) / unitMilliseconds;
    return int(std::min(period, limit) * unitMilliseconds);
}

void succeedAtOnce(const KSSyncService::CredentialsCompletion &completion)
{
    if (completion)
        completion(KSError());
}

}  // namespace

KSSyncService::Pass::Pass(std::shared_ptr<Anchor> anchor, bool requested)
    : m_anchor(std::move(anchor))
    , m_requested(requested)
{
}

// Ends the pass wherever the Pass object is let go, on success, failure or early return alike;
// does nothing when the service is gone.
KSSyncService::Pass::~Pass()
{
    Anchor::withService(m_anchor, [](KSSyncService &service) { service.setIsSyncing(false); });
}

KSSyncService::KSSyncService()
    : KSSyncService(Setup())
{
}

KSSyncService::KSSyncService(Setup setup)
    : m_setup(setup)
    , m_anchor(std::make_shared<Anchor>())
    , m_mainContext(std::make_unique<QObject>())
{
    m_anchor->service = this;
    // Arming waits for the event loop, when construction is over, so the first sync() reaches the
    // subclass's override. Destroying the context cancels the call.
    if (m_setup.timerDelay)
        QTimer::singleShot(*m_setup.timerDelay, m_mainContext.get(), [this] { armTimer(); });
}

KSSyncService::~KSSyncService()
{
    // The subclass part is gone by now, so a subclass whose passes use its own members has to call
    // stopPasses() in its own destructor; this call then returns at once.
    stopPasses();
}

void KSSyncService::stopPasses()
{
    if (!m_mainContext)
        return;
    {
        QMutexLocker locker(&m_anchor->mutex);
        m_anchor->service = nullptr;
    }
    // A QTimer has to be stopped on its own thread. The block holds the anchor, not the service,
    // so it can run after the destructor.
    if (m_timerArmed) {
        KSSyncThread::instance().performBlock([anchor = m_anchor] { anchor->dropTimer(); });
    }
    m_mainContext.reset();
}

KSUserDefaults &KSSyncService::userDefaults() const
{
    return m_setup.userDefaults ? *m_setup.userDefaults : KSUserDefaults::standardUserDefaults();
}

QString KSSyncService::serviceID() const
{
    return m_serviceID;
}

void KSSyncService::setServiceID(const QString &serviceID)
{
    if (serviceID == m_serviceID)  // a null and an empty ID count as equal
        return;
    m_serviceID = serviceID;
    if (serviceID.isEmpty())
        return;
    const KSUserDefaults &defaults = userDefaults();
    // The ID is also the key of the stored switch. Without a stored value m_enabled stays
    // untouched, and while it is unset defaultEnabledValue() decides.
    if (defaults.objectForKey(serviceID).isValid())
        setEnabled(defaults.boolForKey(serviceID));
}

bool KSSyncService::enabled() const
{
    std::optional<bool> enabled;
    {
        QMutexLocker locker(&m_mutex);
        enabled = m_enabled;
    }
    return enabled.value_or(defaultEnabledValue());
}

void KSSyncService::setEnabled(bool enabled)
{
    const bool fallback = defaultEnabledValue();
    {
        QMutexLocker locker(&m_mutex);
        // Compared with the effective value: with a default of true and nothing chosen,
        // setEnabled(true) returns here and stores nothing, while setEnabled(false) is kept and
        // written.
        if (m_enabled.value_or(fallback) == enabled)
            return;
        m_enabled = enabled;
        if (!m_serviceID.isEmpty()) {
            KSUserDefaults &defaults = userDefaults();
            defaults.setBool(enabled, m_serviceID);
            defaults.synchronize();
        }
    }
    // Switched off, the service syncs nothing, and leaves nothing out either.
    if (!enabled)
        setFilesTooLarge({});
}

bool KSSyncService::defaultEnabledValue() const
{
    return true;
}

bool KSSyncService::handleOpenURL(const QUrl &)
{
    return false;
}

void KSSyncService::sync(QObject *)
{
    KSLog::log(QStringLiteral("SYNC::!!!Sync method should be overloaded in subclass"));
}

KSSyncServiceDelegate *KSSyncService::delegate() const
{
    QMutexLocker locker(&m_mutex);
    return m_delegate;
}

void KSSyncService::setDelegate(KSSyncServiceDelegate *delegate)
{
    QMutexLocker locker(&m_mutex);
    m_delegate = delegate;
}

bool KSSyncService::isAvailable() const
{
    return enabled();
}

void KSSyncService::link(QWidget *)
{
}

void KSSyncService::unlink()
{
}

bool KSSyncService::isLinked() const
{
    return false;
}

void KSSyncService::hasDocsWithCompletion(HasDocsCompletion completion)
{
    if (completion)
        completion(false);
}

void KSSyncService::linkAccount(const QVariantMap &, CredentialsCompletion completion)
{
    succeedAtOnce(completion);
}

void KSSyncService::signUp(const QVariantMap &, CredentialsCompletion completion)
{
    succeedAtOnce(completion);
}

void KSSyncService::restoreCredentials(const QVariantMap &, CredentialsCompletion completion)
{
    succeedAtOnce(completion);
}

void KSSyncService::changeCredentials(const QVariantMap &, CredentialsCompletion completion)
{
    succeedAtOnce(completion);
}

QVariantMap KSSyncService::credentials() const
{
    return {};
}

bool KSSyncService::isSyncing() const
{
    QMutexLocker locker(&m_mutex);
    return m_isSyncing;
}

void KSSyncService::setIsSyncing(bool isSyncing)
{
    {
        // Tested and set in one step, so that two threads never announce one change twice.
        QMutexLocker locker(&m_mutex);
        if (m_isSyncing == isSyncing)
            return;
        m_isSyncing = isSyncing;
    }
    postToDelegate(isSyncing ? &KSSyncServiceDelegate::syncStarted : &KSSyncServiceDelegate::syncEnded);
}

quint64 KSSyncService::syncPeriod() const
{
    return m_syncPeriod;
}

void KSSyncService::setSyncPeriod(quint64 seconds)
{
    m_syncPeriod = seconds;
}

bool KSSyncService::isLinking() const
{
    return m_isLinking;
}

void KSSyncService::setIsLinking(bool isLinking)
{
    m_isLinking = isLinking;
}

KSSyncServiceDataSource *KSSyncService::dataSource() const
{
    QMutexLocker locker(&m_mutex);
    return m_dataSource;
}

void KSSyncService::setDataSource(KSSyncServiceDataSource *dataSource)
{
    QMutexLocker locker(&m_mutex);
    m_dataSource = dataSource;
}

void KSSyncService::setContainerIdentifier(const QString &)
{
}

QString KSSyncService::containerIdentifier() const
{
    return {};
}

bool KSSyncService::isDownloadingFiles() const
{
    return false;
}

QMap<QString, qint64> KSSyncService::filesTooLarge() const
{
    QMutexLocker locker(&m_mutex);
    return m_filesTooLarge;
}

void KSSyncService::setFilesTooLarge(const QMap<QString, qint64> &found)
{
    // A pass that listed while the service was being switched off names nothing.
    const QMap<QString, qint64> files = enabled() ? found : QMap<QString, qint64>();
    QMap<QString, qint64> before;
    {
        QMutexLocker locker(&m_mutex);
        // An unchanged map is neither logged nor announced. The log compares names only: from {a,
        // b} to {b, c} it reports c as left out and a as back, while a mere change of size just
        // reaches the delegate.
        if (m_filesTooLarge == files)
            return;
        before = std::exchange(m_filesTooLarge, files);
    }
    const QLocale c = QLocale::c();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!before.contains(it.key())) {
            KSLog::log(u"ERROR::File too large to sync (%1; the limit is %2), left out by %3: %4"_s.arg(
                KSSyncLimits::sizeText(it.value(), c), KSSyncLimits::sizeText(KSSyncLimits::maxDocumentBytes(), c),
                m_serviceID, it.key()));
        }
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!files.contains(it.key()))
            KSLog::log(u"SYNC::File no longer left out for its size by %1: %2"_s.arg(m_serviceID, it.key()));
    }
    postToDelegate(&KSSyncServiceDelegate::filesTooLargeChanged);
}

// Queued even when called on the main thread, so no delegate method runs inside the caller. An
// event carries only the ID; the state may have moved on by delivery.
void KSSyncService::postToDelegate(void (KSSyncServiceDelegate::*event)(const QString &))
{
    if (!delegate() || !m_mainContext)
        return;
    // The delegate is looked up again on delivery: the manager may have dropped the service
    // meanwhile. A service that is gone takes its undelivered events with its context.
    QMetaObject::invokeMethod(
        m_mainContext.get(),
        [this, event] {
            if (KSSyncServiceDelegate *delegate = this->delegate())
                (delegate->*event)(m_serviceID);
        },
        Qt::QueuedConnection);
}

// A null sender means the pass was asked for; the timer passes itself. Only an asked-for pass
// reports that it could not run.
void KSSyncService::startPass(QObject *sender)
{
    KSSyncThread::instance().performBlock([anchor = m_anchor, requested = sender == nullptr] {
        Anchor::withService(anchor, [requested](KSSyncService &service) { service.runPass(requested); });
    });
}

void KSSyncService::performLaterOnSyncThread(std::function<void()> block)
{
    syncThreadQueue()(std::move(block));
}

// The returned function may outlive the service, as it holds the anchor alone; its blocks are then
// dropped. Blocks queued from the sync thread itself also wait for its event loop.
KSSyncService::SyncThreadQueue KSSyncService::syncThreadQueue() const
{
    return [anchor = m_anchor](std::function<void()> block) {
        QMetaObject::invokeMethod(
            KSSyncThread::instance().context(),
            [anchor, block = std::move(block)] {
                Anchor::withService(anchor, [&block](KSSyncService &) { block(); });
            },
            Qt::QueuedConnection);
    };
}

bool KSSyncService::canRunPass() const
{
    return enabled() && isAvailable();
}

// Work that goes on after this returns has to keep the PassPtr; this version keeps none, so the
// pass ends as soon as runPass() lets go.
void KSSyncService::performPass(const PassPtr &)
{
}

void KSSyncService::runPass(bool requested)
{
    if (!canRunPass()) {
        if (requested)
            postToDelegate(&KSSyncServiceDelegate::syncFailed);
        return;
    }
    // Tested before the slot request, because the manager also grants the slot to the service that
    // already holds it, and a second pass would then start beside the first.
    if (isSyncing())
        return;
    KSSyncServiceDelegate *delegate = this->delegate();
    // Asked directly on the sync thread, not posted, because the answer is needed now. After a
    // refusal the manager queues the service and starts it later.
    if (!delegate || !delegate->shouldStartSync(m_serviceID))
        return;
    setIsSyncing(true);
    performPass(PassPtr(new Pass(m_anchor, requested)));
}

void KSSyncService::armTimer()
{
    m_timerArmed = true;
    KSSyncThread::instance().performBlock([anchor = m_anchor, unit = m_setup.periodUnit] {
        Anchor::withService(anchor, [&](KSSyncService &service) {
            // Arming again replaces the old timer; a period of 0 then leaves none and runs no
            // first pass.
            anchor->dropTimer();
            const quint64 period = service.syncPeriod();
            if (period == 0)
                return;
            auto *timer = new QTimer(KSSyncThread::instance().context());
            timer->setInterval(timerInterval(period, unit));
            QObject::connect(timer, &QTimer::timeout, timer, [anchor, timer] {
                Anchor::withService(anchor, [timer](KSSyncService &service) { service.sync(timer); });
            });
            timer->start();
            anchor->timer = timer;
            // The first pass is asked for now, not one interval later; handing over the timer
            // marks it as not requested.
            service.sync(timer);
        });
    });
}
