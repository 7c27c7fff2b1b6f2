// The program's in-app news from its maker: loads the stored list at launch, asks the feed for
// new items at most once every two hours (and not on the first unforced occasions of the
// installation), keeps the news badge state, delivers one desktop notification for a fresh pushed
// item while the news window is closed, opens the "News & Offers" window, and tells its observers
// of loading and badge changes.
//
// Its values: "IGNORE_LOADING_DATA_KEY" (unforced checks skipped so far), "LAST_UPDATE_KEY" (start
// of the last feed request) and "_needShowBadge" (the present rise of the badge was reported) in
// the standard user defaults; "IGNORE_BADGE_DATE_KEY" (the latest badge date seen in the open
// window) in the shared news suite. Main thread only.
#pragma once

#include "services/news/KSNewsCenterData.h"
#include "services/news/KSNewsCenterDelegate.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QPointF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KSNewsCenterNetworkManager;
class KSNewsCenterStorage;
class KSNewsWindowController;
class KSUserNotificationCenter;
struct KSUserNotification;
class QLabel;
class QWidget;

class KSNewsCenter : public KSNewsCenterDataDelegate, public KSNewsCenterDataProtocol
{
public:
    // What the centre reads of its surroundings; tests give their own.
    struct Environment
    {
        std::function<QDateTime()> now = &QDateTime::currentDateTime;
        // The desktop's when null. Not owned.
        KSUserNotificationCenter *notificationCenter = nullptr;
    };

    // The program's centre, made on first use; it lives as long as the process.
    static KSNewsCenter &instance();
    // Tests put a double in place of the shared one; nullptr brings the shared one back.
    static void setInstance(KSNewsCenter *double_);

    KSNewsCenter();
    explicit KSNewsCenter(Environment environment);
    ~KSNewsCenter() override;
    KSNewsCenter(const KSNewsCenter &) = delete;
    KSNewsCenter &operator=(const KSNewsCenter &) = delete;

    // Once: loads the stored list into the list model (with the filter of items meant for other
    // applications on or off), sets the badge state and makes an unforced check.
    virtual void configure(bool needCheckExceptions);
    void setNeedCheckExceptions(bool check);

    // Re-reads the values other applications of the suite may have changed, then an unforced
    // check. Nothing happens before configuration.
    virtual void checkNewsUpdates();
    void checkNewsUpdatesForce(bool force);
    void applicationDidBecomeActive();

    // An observer stands in the list at most once.
    virtual void addDelegate(KSNewsCenterDelegate *delegate);
    void removeDelegate(KSNewsCenterDelegate *delegate);

    qsizetype numberOfNews() const override;
    std::shared_ptr<KSBaseNewsItem> newsAtIndex(qsizetype index) const override;
    bool markAsReadNewsAtIndex(qsizetype index) override;

    bool isNewsCenterVisible() const { return m_isNewsCenterVisible; }
    // Set by the news window. An open window clears the badge, and with an empty list forces a
    // check.
    void setIsNewsCenterVisible(bool visible);

    // Opens the window, centred on the screen; null, and nothing happens, while it is open.
    virtual KSNewsWindowController *openNewsWindowFrom(const QString &source);
    // True for a news notification ("NEWS..."): the window then opens for it.
    virtual bool tryOpenNewsCenter(const KSUserNotification &notification);
    static QString notificationIdentifier(const KSBaseNewsItem &item);

    bool needShowBadge() const { return m_needShowBadge; }
    void setNeedShowBadge(bool show);
    qint64 numberTimesForStartLoadingNews() const { return m_numberTimesForStartLoadingNews; }
    void setNumberTimesForStartLoadingNews(qint64 count) { m_numberTimesForStartLoadingNews = count; }
    QDateTime lastUpdateMoment() const;
    void setLastUpdateMoment(const QDateTime &moment);
    QDateTime ignoreBadgeDate() const { return m_ignoreBadgeDate; }
    // An invalid date clears the field only; a date is also stored in the shared suite.
    void setIgnoreBadgeDate(const QDateTime &date);

    // A badge image (the named image, "news_icon" without a name) on the view, shown while the
    // badge is. On a button it sits on the upper right corner of the button's icon; on another
    // view a point other than zero is its centre.
    QLabel *addBadgeToViewIconPos(QWidget *view, const QString &iconName, QPointF position);
    static QLabel *badgeImgViewWithIconName(const QString &iconName);

    // Null until configured.
    KSNewsCenterData *data() const { return m_data.get(); }
    KSNewsCenterStorage &storage() const { return *m_storage; }
    KSNewsWindowController *newsWindowController() const { return m_newsWindowController.get(); }

    void newsCenterDataDidUpdate(KSNewsCenterData *data) override;
    void newsCenterDataWasChanged(KSNewsCenterData *data) override;
    void showPushNotification(KSNewsCenterData *data, const KSBaseNewsItem &news) override;
    void newsCenterDataBadgeDueWasChanged(KSNewsCenterData *data) override;

private:
    bool needIgnoreLoadingData();
    void refreshIgnoreBadgeDate();
    void updateNeedShowBadgeState();
    void trackBadgeShowing(bool show);
    void finishCheck(const std::optional<QVariantMap> &reply, bool loadingForWindow);
    // Tells each observer, over a copy of the list, skipping those that left meanwhile.
    void relay(const std::function<void(KSNewsCenterDelegate *)> &message);
    KSUserNotificationCenter &notificationCenter() const;

    Environment m_environment;
    bool m_needShowBadge = false;
    bool m_isNewsCenterVisible = false;
    mutable std::optional<QDateTime> m_lastUpdateMoment;  // read from the defaults on first use
    qint64 m_numberTimesForStartLoadingNews = 0;
    std::unique_ptr<KSNewsCenterNetworkManager> m_networkManager;
    std::unique_ptr<KSNewsCenterStorage> m_storage;
    std::unique_ptr<KSNewsCenterData> m_data;
    QDateTime m_ignoreBadgeDate;
    QList<KSNewsCenterDelegate *> m_delegates;  // Not owned: observers leave when destroyed.
    QList<QPointer<QLabel>> m_badges;           // Not owned: children of their views.
    // Declared last so that it goes first: the window still leaves the observers on its way out.
    std::unique_ptr<KSNewsWindowController> m_newsWindowController;
};
