// The news list model: merges the feed's replies into the list (newest first), drops the items
// the server no longer lists and those meant for other applications, picks the one item of a
// reply to deliver as a desktop notification, keeps the date of the newest item ever fetched and
// the latest date that may raise the news badge, and gives the stored form of the list.
//
// Its values: "NEED_SHOW_BADGE_KEY" (the latest badge date) in the standard user defaults, and
// "lastLoadedDate" in the shared news suite. Main thread only.
#pragma once

#include "services/news/KSBaseNewsItem.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KSNewsCenterData;
class KSUserDefaults;

using KSNewsItemList = QList<std::shared_ptr<KSBaseNewsItem>>;

// The list model's delegate: the news centre.
class KSNewsCenterDataDelegate
{
public:
    virtual ~KSNewsCenterDataDelegate() = default;
    // After every merge.
    virtual void newsCenterDataDidUpdate(KSNewsCenterData *data) = 0;
    // The list is to be saved.
    virtual void newsCenterDataWasChanged(KSNewsCenterData *data) = 0;
    // The item of a reply to deliver as a desktop notification.
    virtual void showPushNotification(KSNewsCenterData *data, const KSBaseNewsItem &news) = 0;
    // latestBadgeDate changed.
    virtual void newsCenterDataBadgeDueWasChanged(KSNewsCenterData *data) = 0;
};

class KSNewsCenterData : public KSBaseNewsItemDelegate
{
public:
    using Clock = std::function<QDateTime()>;

    // Merges the stored form as local data (it reaches no delegate: none is set yet).
    KSNewsCenterData(const std::optional<QVariantMap> &localData, bool needCheckExceptions,
                     Clock now = &QDateTime::currentDateTime);
    ~KSNewsCenterData() override;

    // The shared news suite: the one the "newsSuiteName" setting names, else the program's shared
    // suite. Opened once per process.
    static KSUserDefaults &userDefaults();
    static qsizetype maxNumberOfNewsForSave() { return 30; }

    bool needCheckExceptions() const { return m_needCheckExceptions; }
    void setNeedCheckExceptions(bool check) { m_needCheckExceptions = check; }
    KSNewsCenterDataDelegate *delegate() const { return m_delegate; }
    void setDelegate(KSNewsCenterDataDelegate *delegate) { m_delegate = delegate; }
    // The server time of the last reply (or of the stored form); null when none came.
    QString lastDate() const { return m_lastDate; }
    QDateTime latestBadgeDate() const { return m_latestBadgeDate; }
    QDateTime lastLoadedDate() const { return m_lastLoadedDate; }
    QString bundleID() const { return m_bundleID; }

    // Re-reads "lastLoadedDate" from the shared suite; a value that is no date is ignored.
    void refreshLastLoadedDate();

    // Merges a feed reply; nothing happens without one.
    void addNewsData(const std::optional<QVariantMap> &data);
    void addNewsDataIsLocal(const std::optional<QVariantMap> &data, bool local);

    // Keeps only the items whose ID is listed; with no list or an empty one, none. True when
    // items were removed.
    bool checkLocalSavesNewsOnRelevance(const std::optional<QStringList> &newsIDs);
    // Drops the items whose exceptions name this application (when the filter is on).
    void checkNewsExceptions(KSNewsItemList &items) const;
    // Asks the delegate to deliver the newest item with a future push date that is newer than
    // every item fetched before.
    void checkNewsNotificationsDate(const KSNewsItemList &items);
    // Keeps the newest date among the items as lastLoadedDate (and in the shared suite).
    void updateLastLoadedDate(const KSNewsItemList &items);
    // The newest date among the items whose badge date is still to come becomes the latest
    // badge date; with none, the latest badge date stays.
    void checkBadgeState();
    void setLatestBadgeDate(const QDateTime &date);

    // "ts" with the server time when there is one, and the first 30 items as "news" when there
    // are any.
    QVariantMap toDictionary() const;

    qsizetype numberOfNews() const { return m_news.size(); }
    // Null outside the list.
    std::shared_ptr<KSBaseNewsItem> newsAtIndex(qsizetype index) const;
    std::shared_ptr<KSBaseNewsItem> newsByID(const QString &newsID) const;

    void newsItemWasReaded(KSBaseNewsItem *item) override;

private:
    bool m_needCheckExceptions = false;
    KSNewsCenterDataDelegate *m_delegate = nullptr;  // Not owned.
    QString m_lastDate;
    QDateTime m_latestBadgeDate;
    QString m_bundleID;
    KSNewsItemList m_news;
    QDateTime m_lastLoadedDate;
    Clock m_now;
};
