/*
 * Decides when to ask the feed for news, passes the list's changes on to observers, storage and
 * desktop notifications, and runs the badge and the news window. configure must come first: it
 * loads the stored list, and until then checks do nothing and the list reads as empty. A check
 * passes the skip counter and the two-hour throttle before its reply goes to the list model, whose
 * reports return through the methods at the end. The badge compares the newest badge date with the
 * date up to which the user has seen the news.
 */
#include "services/news/KSNewsCenter.h"

#include "foundation/core/SharedInstance.h"
#include "foundation/design/KSImageStore.h"
#include "foundation/system/WindowPlacement.h"
#include "platform/KSUserDefaults.h"
#include "services/analytics/KSAnalytics.h"
#include "services/news/KSNewsCenterNetworkManager.h"
#include "services/news/KSNewsCenterStorage.h"
#include "services/news/KSUserNotificationCenter.h"
#include "services/news/NewsImages.h"
#include "services/news/window/KSNewsWindowController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include <cmath>

namespace {

const QString kSkippedChecksKey = QStringLiteral("IGNORE_LOADING_DATA_KEY");
const QString kLastUpdateKey = QStringLiteral("LAST_UPDATE_KEY");
const QString kBadgeReportedKey = QStringLiteral("_needShowBadge");
const QString kIgnoreBadgeDateKey = QStringLiteral("IGNORE_BADGE_DATE_KEY");

// 7200 seconds in milliseconds, the unit of msecsTo: 7,200,000, or two hours.
constexpr qint64 kCheckIntervalMilliseconds = 7200 * 1000;

KSUserDefaults &standardDefaults()
{
    return KSUserDefaults::standardUserDefaults();
}

void sendEvent(const QString &action, const QString &label)
{
    KSAnalytics::instance().sendEvent(QStringLiteral("NewsCenter"), action, label);
}

}  // namespace

KSNewsCenterDelegate::~KSNewsCenterDelegate()
{
    // Iterates over a copy, since removeDelegate takes the centre out of m_centres during the
    // loop.
    const QList<KSNewsCenter *> centres = m_centres;
    for (KSNewsCenter *centre : centres)
        centre->removeDelegate(this);
}

void KSNewsCenter::setInstance(KSNewsCenter *double_)
{
    SharedInstance<KSNewsCenter>::setDouble(double_);
}

KSNewsCenter &KSNewsCenter::instance()
{
    return SharedInstance<KSNewsCenter>::getNeverDestroyed([] {
        // Static so that the lambdas below reach the centre without a capture; qAddPostRoutine
        // takes a plain function pointer, which a capturing lambda cannot become.
        static KSNewsCenter *made = nullptr;
        made = new KSNewsCenter;
        // The centre is never destroyed; a save still on its way when the program quits lands first.
        if (QCoreApplication *application = QCoreApplication::instance()) {
            QObject::connect(application, &QCoreApplication::aboutToQuit, application,
                             [] { made->storage().waitForSaves(); });
        }
        // Its network manager runs a thread of Qt's that uses the application object: it stops
        // as the application ends.
        qAddPostRoutine([] { made->m_networkManager->stop(); });
        return made;
    });
}

KSNewsCenter::KSNewsCenter() : KSNewsCenter(Environment{}) {}

KSNewsCenter::KSNewsCenter(Environment environment)
    : m_environment(std::move(environment))
    , m_networkManager(std::make_unique<KSNewsCenterNetworkManager>())
    , m_storage(std::make_unique<KSNewsCenterStorage>())
{
    // Read before configure, so that its first badge decision already knows what the user has
    // seen.
    refreshIgnoreBadgeDate();
}

KSNewsCenter::~KSNewsCenter()
{
    // The window was made with a reference to this centre, so it goes first, while the centre is
    // still whole.
    m_newsWindowController.reset();
    // Clears the observers' links back here; an observer that outlives the centre would otherwise
    // call removeDelegate on a destroyed object.
    for (KSNewsCenterDelegate *delegate : std::as_const(m_delegates))
        delegate->m_centres.removeAll(this);
    if (m_data)
        m_data->setDelegate(nullptr);
}

// --- Configuration and checks ---

void KSNewsCenter::configure(bool needCheckExceptions)
{
    // A second call changes nothing, its argument included; setNeedCheckExceptions is the way to
    // change that later.
    if (m_data)
        return;
    std::optional<QVariantMap> stored;
    // The completion has to run before this call returns: it writes to a local variable by
    // reference, and the next line reads it.
    m_storage->loadDataWithCompletion([&stored](const std::optional<QVariantMap> &data) { stored = data; });
    m_data = std::make_unique<KSNewsCenterData>(stored, needCheckExceptions, m_environment.now);
    m_data->setDelegate(this);
    // Comes before the check, so that stored news can show the badge without waiting for the
    // network.
    updateNeedShowBadgeState();
    checkNewsUpdatesForce(false);
}

void KSNewsCenter::setNeedCheckExceptions(bool check)
{
    if (m_data)
        m_data->setNeedCheckExceptions(check);
}

void KSNewsCenter::checkNewsUpdates()
{
    if (!m_data)
        return;
    refreshIgnoreBadgeDate();
    m_data->refreshLastLoadedDate();
    checkNewsUpdatesForce(false);
}

void KSNewsCenter::applicationDidBecomeActive()
{
    checkNewsUpdates();
}

bool KSNewsCenter::needIgnoreLoadingData()
{
    // The count is stored and not reset here, so it delays the first checks over several runs.
    // With a limit of 3, the counts 0, 1 and 2 are skipped, and the fourth check and later ones go
    // through.
    const qint64 skipped = standardDefaults().integerForKey(kSkippedChecksKey);
    if (skipped >= m_numberTimesForStartLoadingNews)
        return false;
    standardDefaults().setInteger(skipped + 1, kSkippedChecksKey);
    standardDefaults().synchronize();
    return true;
}

void KSNewsCenter::checkNewsUpdatesForce(bool force)
{
    if (!m_data)
        return;
    // The order of the test matters: a forced check does not use up a skip. An unforced one does,
    // even if the throttle below would have refused it anyway.
    if (!force && needIgnoreLoadingData())
        return;
    const QDateTime now = m_environment.now();
    // Force does not lift the throttle. After a check at 10:00, one at 11:59 is refused and one at
    // exactly 12:00 passes.
    const QDateTime last = lastUpdateMoment();
    // A moment in the future (the clock was set back) holds every check until it is two hours
    // past, as the feed's own server time would.
    if (last.isValid() && last.msecsTo(now) < kCheckIntervalMilliseconds)
        return;
    // Set before the request, so that a failed request counts for the throttle as well.
    setLastUpdateMoment(now);
    // Fixed now and captured by value, so that the start and end notices match even if the window
    // closes before the reply.
    const bool loadingForWindow = force && m_isNewsCenterVisible;
    if (loadingForWindow)
        relay([this](KSNewsCenterDelegate *delegate) { delegate->newsCenterDidBeginLoading(this); });
    refreshIgnoreBadgeDate();
    // The error is not looked at; a missing reply is what counts as failure.
    m_networkManager->checkUpdates(
        m_data->lastDate(), [this, loadingForWindow](const std::optional<QVariantMap> &reply, const KSError &) {
            finishCheck(reply, loadingForWindow);
        });
}

void KSNewsCenter::finishCheck(const std::optional<QVariantMap> &reply, bool loadingForWindow)
{
    // m_data is used unchecked because a check starts only once the list exists, and it is not
    // taken away before the destructor. After a reply, observers hear from the list model through
    // newsCenterDataDidUpdate.
    if (reply) {
        m_data->addNewsData(reply);
    } else {
        m_data->checkBadgeState();
        // No list comes for the window that waits for one: it stops its spinner.
        if (loadingForWindow)
            relay([this](KSNewsCenterDelegate *delegate) { delegate->newsCenterDidEndLoading(this); });
    }
    updateNeedShowBadgeState();
}

QDateTime KSNewsCenter::lastUpdateMoment() const
{
    if (!m_lastUpdateMoment) {
        const QVariant stored = standardDefaults().objectForKey(kLastUpdateKey);
        // A value of another type reads as an invalid date, which the throttle takes as "not
        // checked yet". The result is cached, so the defaults are read once per process.
        m_lastUpdateMoment = stored.typeId() == QMetaType::QDateTime ? stored.toDateTime() : QDateTime();
    }
    return *m_lastUpdateMoment;
}

void KSNewsCenter::setLastUpdateMoment(const QDateTime &moment)
{
    m_lastUpdateMoment = moment;
    standardDefaults().setObject(moment, kLastUpdateKey);
    standardDefaults().synchronize();
}

// --- Observers and the list ---

void KSNewsCenter::addDelegate(KSNewsCenterDelegate *delegate)
{
    if (!delegate || m_delegates.contains(delegate))
        return;
    // The link is kept on both sides, so whichever of the two is destroyed first can remove itself
    // from the other.
    m_delegates << delegate;
    delegate->m_centres << this;
}

void KSNewsCenter::removeDelegate(KSNewsCenterDelegate *delegate)
{
    if (!delegate)
        return;
    m_delegates.removeAll(delegate);
    delegate->m_centres.removeAll(this);
}

void KSNewsCenter::relay(const std::function<void(KSNewsCenterDelegate *)> &message)
{
    // Works on a copy, as observers may change the list while being told. The test against the
    // live list compares pointers without touching the object, and an observer added meanwhile
    // does not get this message.
    const QList<KSNewsCenterDelegate *> delegates = m_delegates;
    for (KSNewsCenterDelegate *delegate : delegates) {
        // An earlier observer may have removed (or destroyed) a later one.
        if (m_delegates.contains(delegate))
            message(delegate);
    }
}

qsizetype KSNewsCenter::numberOfNews() const
{
    return m_data ? m_data->numberOfNews() : 0;
}

std::shared_ptr<KSBaseNewsItem> KSNewsCenter::newsAtIndex(qsizetype index) const
{
    return m_data ? m_data->newsAtIndex(index) : nullptr;
}

bool KSNewsCenter::markAsReadNewsAtIndex(qsizetype index)
{
    const std::shared_ptr<KSBaseNewsItem> item = newsAtIndex(index);
    if (!item || !item->isNew())
        return false;
    // Reaches the item's delegate through setIsNew. The test above keeps an item already read from
    // being reported again.
    item->setIsNew(false);
    return true;
}

// --- The window ---

void KSNewsCenter::setIsNewsCenterVisible(bool visible)
{
    // Set first, because both calls below read it: the badge update to count the news as seen, the
    // forced check to announce loading.
    m_isNewsCenterVisible = visible;
    updateNeedShowBadgeState();
    if (visible && numberOfNews() == 0)
        checkNewsUpdatesForce(true);
}

KSNewsWindowController *KSNewsCenter::openNewsWindowFrom(const QString &source)
{
    // The flag is changed through setIsNewsCenterVisible and not here. Callers must expect a null
    // result while the window is showing.
    if (m_isNewsCenterVisible)
        return nullptr;
    relay([&source](KSNewsCenterDelegate *delegate) { delegate->willOpenNewsWindowFrom(source); });
    sendEvent(QStringLiteral("Opened"), source);

    // Destroys the previous window before the new one is built; assigning alone would build the
    // new one first. The centre owns the window, so a returned pointer is good until the next
    // opening.
    m_newsWindowController.reset();
    m_newsWindowController = std::make_unique<KSNewsWindowController>(*this);
    KSNewsWindowController *window = m_newsWindowController.get();
    // The size the window starts with is also its smallest.
    window->setMinimumSize(window->size());
    WindowPlacement::placeCentred(window);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

bool KSNewsCenter::tryOpenNewsCenter(const KSUserNotification &notification)
{
    // Matches the prefix made by notificationIdentifier: a news ID of "42" gives "NEWS::42". The
    // result says whether the notification was one of news, so it is true even when the window was
    // already open.
    if (!notification.identifier.startsWith(QLatin1String("NEWS")))
        return false;
    openNewsWindowFrom(QStringLiteral("Push"));
    return true;
}

QString KSNewsCenter::notificationIdentifier(const KSBaseNewsItem &item)
{
    return QStringLiteral("NEWS::%1").arg(item.newsID());
}

// --- The badge ---

void KSNewsCenter::refreshIgnoreBadgeDate()
{
    const QVariant stored = KSNewsCenterData::userDefaults().objectForKey(kIgnoreBadgeDateKey);
    // A missing or invalid stored date leaves the one in memory as it is.
    if (stored.typeId() == QMetaType::QDateTime && stored.toDateTime().isValid())
        m_ignoreBadgeDate = stored.toDateTime();
}

void KSNewsCenter::setIgnoreBadgeDate(const QDateTime &date)
{
    m_ignoreBadgeDate = date;
    // An invalid date clears the memory only; the stored date stays and returns with the next
    // refreshIgnoreBadgeDate.
    if (!date.isValid())
        return;
    KSUserDefaults &suite = KSNewsCenterData::userDefaults();
    suite.setObject(date, kIgnoreBadgeDateKey);
    suite.synchronize();
}

void KSNewsCenter::updateNeedShowBadgeState()
{
    const QDateTime latest = m_data ? m_data->latestBadgeDate() : QDateTime();
    // With the window open the user has seen everything.
    if (m_isNewsCenterVisible)
        setIgnoreBadgeDate(latest);
    // Without a badge date the badge keeps its present state, and observers are not told.
    if (!latest.isValid())
        return;
    // Strictly later, so equal dates hide the badge. With the window open, the date was just set
    // to latest, which makes this false.
    setNeedShowBadge(!m_ignoreBadgeDate.isValid() || latest > m_ignoreBadgeDate);
}

void KSNewsCenter::setNeedShowBadge(bool show)
{
    m_needShowBadge = show;
    relay([this](KSNewsCenterDelegate *delegate) {
        delegate->newsBadgeStateChanged(this, m_needShowBadge);
    });
    for (const QPointer<QLabel> &badge : std::as_const(m_badges)) {
        if (badge)
            badge->setVisible(show);
    }
    trackBadgeShowing(show);
}

void KSNewsCenter::trackBadgeShowing(bool show)
{
    // Reports the change from hidden to shown, not each update. The mark is stored, so a badge
    // still showing after a restart is not reported twice; hiding it clears the mark.
    if (show && standardDefaults().boolForKey(kBadgeReportedKey))
        return;
    standardDefaults().setBool(show, kBadgeReportedKey);
    standardDefaults().synchronize();
    if (show)
        sendEvent(QStringLiteral("Badge"), QStringLiteral("Showed"));
}

QLabel *KSNewsCenter::addBadgeToViewIconPos(QWidget *view, const QString &iconName, QPointF position)
{
    if (!view)
        return nullptr;
    QLabel *badge = badgeImgViewWithIconName(iconName);
    const QSizeF size = badge->size();
    QPointF centre;
    bool place = true;
    // For a button the given position is ignored. A button of 100 by 40 with an icon of 32 by 32
    // gives the centre (66, 4), and a badge of 10 by 10 then has its corner at (61, -1).
    if (const auto *button = qobject_cast<const QAbstractButton *>(view)) {
        // On the upper right corner of the button's image, which the button centres.
        const QSizeF image = button->icon().isNull() ? QSizeF() : QSizeF(button->iconSize());
        centre = QPointF(view->width() / 2.0 + image.width() / 2, view->height() / 2.0 - image.height() / 2);
    } else if (!position.isNull()) {
        centre = position;
    } else {
        // A position of (0, 0) counts as none given; the badge then stays in the view's upper left
        // corner, where it was made.
        place = false;
    }
    if (place)
        badge->move(int(std::floor(centre.x() - size.width() / 2)), int(std::floor(centre.y() - size.height() / 2)));
    // Comes before setVisible, because changing the parent hides a widget. The view now owns the
    // badge, and the QPointer in m_badges turns null when the view deletes it.
    badge->setParent(view);
    badge->setVisible(m_needShowBadge);
    m_badges << badge;
    return badge;
}

QLabel *KSNewsCenter::badgeImgViewWithIconName(const QString &iconName)
{
    ensureNewsImagesLoaded();
    auto *badge = new QLabel;
    // Only a null name selects the standard picture; an empty one is looked up as it is.
    const QPixmap image = KSImageStore::image(iconName.isNull() ? QStringLiteral("news_icon") : iconName);
    badge->setPixmap(image);
    // Lets clicks on the badge reach the button beneath it.
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Uses the size in logical pixels: an image of 36 pixels at a ratio of 2 takes 18.
    // addBadgeToViewIconPos needs this size to centre the badge. The label has no parent yet, so
    // the caller must give it one or delete it.
    badge->setGeometry(QRect(QPoint(0, 0), image.deviceIndependentSize().toSize()));
    return badge;
}

// --- The list model's reports ---

void KSNewsCenter::newsCenterDataDidUpdate(KSNewsCenterData *)
{
    relay([this](KSNewsCenterDelegate *delegate) { delegate->newsCenterDidLoadData(this); });
}

void KSNewsCenter::newsCenterDataWasChanged(KSNewsCenterData *data)
{
    // Writes the whole list at each change, not just the item that changed.
    m_storage->saveData(data->toDictionary());
}

void KSNewsCenter::showPushNotification(KSNewsCenterData *, const KSBaseNewsItem &news)
{
    // With the window open, the news is neither sent to the desktop nor counted as shown.
    if (m_isNewsCenterVisible)
        return;
    notificationCenter().deliverNotification({notificationIdentifier(news), news.title(), news.message()});
    sendEvent(QStringLiteral("Push"), QStringLiteral("Showed"));
}

void KSNewsCenter::newsCenterDataBadgeDueWasChanged(KSNewsCenterData *)
{
    updateNeedShowBadgeState();
}

KSUserNotificationCenter &KSNewsCenter::notificationCenter() const
{
    // Chosen at each call, so the desktop's centre is not created as long as the environment
    // supplies its own.
    return m_environment.notificationCenter ? *m_environment.notificationCenter
                                            : KSUserNotificationCenter::defaultUserNotificationCenter();
}
