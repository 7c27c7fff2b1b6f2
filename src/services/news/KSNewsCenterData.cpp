/*
 * Turns feed replies and the stored copy into one sorted list of news items, and derives from it
 * the push notification, the badge date and the form to save. Both sources run through the same
 * merge, where a local flag turns off the exception filter, the push choice and the last loaded
 * date. Results go out through the delegate, while the badge date and last loaded date are also
 * written to user defaults. Items report back to the list when read, so items leaving it in a
 * merge or at its destruction are detached first.
 */
#include "services/news/KSNewsCenterData.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/system/BundleAppParameters.h"
#include "platform/KSUserDefaults.h"
#include "services/KSServiceSettings.h"

#include <algorithm>

namespace {

const QString kLatestBadgeDateKey = QStringLiteral("NEED_SHOW_BADGE_KEY");
const QString kLastLoadedDateKey = QStringLiteral("lastLoadedDate");

// The type is checked first because QVariant would otherwise try to convert, for example, a string
// into a date.
QDateTime storedDate(const KSUserDefaults &defaults, const QString &key)
{
    const QVariant value = defaults.objectForKey(key);
    return value.typeId() == QMetaType::QDateTime ? value.toDateTime() : QDateTime();
}

// True when a is a date later than b; an absent b is later than nothing.
bool isLater(const QDateTime &a, const QDateTime &b)
{
    // Both validity checks matter: an undated item never wins a comparison, and callers test
    // separately for a missing right-hand date.
    return a.isValid() && b.isValid() && a > b;
}

// The IDs of a reply's "newsIDs": nothing when absent, the text elements of an array.
std::optional<QStringList> newsIDsOf(const QVariant &value)
{
    QStringList identifiers;
    for (const QVariant &identifier : value.toList()) {
        if (identifier.typeId() == QMetaType::QString)
            identifiers << KSBaseNewsItem::storableText(identifier.toString());
    }
    return identifiers;
}

}  // namespace

KSNewsCenterData::KSNewsCenterData(const std::optional<QVariantMap> &localData, bool needCheckExceptions, Clock now)
    : m_needCheckExceptions(needCheckExceptions)
    , m_latestBadgeDate(storedDate(KSUserDefaults::standardUserDefaults(), kLatestBadgeDateKey))
    , m_bundleID(BundleAppParameters::bundleIdentifier())
    , m_now(std::move(now))
{
    // The clock is already set here, which the merge needs for its badge check. That check may
    // store a new badge date, but nobody is told, as no delegate exists yet.
    refreshLastLoadedDate();
    addNewsDataIsLocal(localData, true);
}

KSNewsCenterData::~KSNewsCenterData()
{
    // Items handed out may outlive the list; they must not report to it any more.
    for (const auto &item : std::as_const(m_news))
        item->setDelegate(nullptr);
}

KSUserDefaults &KSNewsCenterData::userDefaults()
{
    // Resolved on the first call and then kept, so a later change of the setting has no effect in
    // this process.
    static KSUserDefaults *suite = [] {
        const QString name = KSServiceSettings::value(KSServiceSettings::kNewsSuiteNameKey);
        KSUserDefaults *named = name.isEmpty() ? nullptr : KSUserDefaults::suiteNamed(name);
        return named ? named : &KSUserDefaults::sharedUserDefaults();
    }();
    return *suite;
}

void KSNewsCenterData::refreshLastLoadedDate()
{
    const QDateTime date = storedDate(userDefaults(), kLastLoadedDateKey);
    if (date.isValid())
        m_lastLoadedDate = date;
}

void KSNewsCenterData::addNewsData(const std::optional<QVariantMap> &data)
{
    addNewsDataIsLocal(data, false);
}

// The order is fixed: prune old items, filter the new ones, append and sort, choose the push item,
// move the last loaded date, then check the badge.
void KSNewsCenterData::addNewsDataIsLocal(const std::optional<QVariantMap> &data, bool local)
{
    if (!data)
        return;
    const QVariant serverTime = data->value(QStringLiteral("ts")).toMap().value(QStringLiteral("NOW()"));
    if (serverTime.typeId() == QMetaType::QString)
        m_lastDate = KSBaseNewsItem::storableText(serverTime.toString());

    if (!m_news.isEmpty()) {
        // A list that is there but is no list says nothing about which items are current.
        const auto newsIDs = data->constFind(QStringLiteral("newsIDs"));
        // Without the key the whole old list is dropped, and the reply's own items replace it.
        if (newsIDs == data->constEnd())
            checkLocalSavesNewsOnRelevance(std::nullopt);
        else if (newsIDs->typeId() == QMetaType::QVariantList)
            checkLocalSavesNewsOnRelevance(newsIDsOf(*newsIDs));
    }

    const QVariantList news = data->value(QStringLiteral("news")).toList();
    if (!news.isEmpty()) {
        KSNewsItemList fetched;
        for (const QVariant &element : news) {
            if (element.typeId() != QMetaType::QVariantMap)
                continue;
            auto item = std::make_shared<KSBaseNewsItem>(element.toMap());
            item->setDelegate(this);
            fetched << item;
        }
        if (!local)
            checkNewsExceptions(fetched);
        m_news << fetched;
        // Newest first; items without a date last, in the order they came.
        std::stable_sort(m_news.begin(), m_news.end(), [](const auto &a, const auto &b) {
            // Items dated 5 May, none, 7 May end up as 7 May, 5 May, none. Two undated items
            // compare as equal, so the stable sort keeps their order.
            return isLater(a->date(), b->date()) || (a->date().isValid() && !b->date().isValid());
        });
        if (!local) {
            // The push choice compares with the previous last loaded date, so it must run before
            // that date is updated. The other way round, the newest item would be compared with
            // its own date and never chosen.
            checkNewsNotificationsDate(fetched);
            updateLastLoadedDate(fetched);
        }
        checkBadgeState();
        if (!fetched.isEmpty() && m_delegate)
            m_delegate->newsCenterDataWasChanged(this);
    } else {
        // A reply without news is still saved, since it may have brought a new server time or
        // pruned the list.
        if (!local && m_delegate)
            m_delegate->newsCenterDataWasChanged(this);
        checkBadgeState();
    }
    if (m_delegate)
        m_delegate->newsCenterDataDidUpdate(this);
}

bool KSNewsCenterData::checkLocalSavesNewsOnRelevance(const std::optional<QStringList> &newsIDs)
{
    const qsizetype before = m_news.size();
    // The predicate also detaches each item it drops, because a caller may still hold it through
    // its shared pointer.
    const auto dropped = [&](const std::shared_ptr<KSBaseNewsItem> &item) {
        if (newsIDs && newsIDs->contains(item->newsID()))
            return false;
        item->setDelegate(nullptr);
        return true;
    };
    m_news.removeIf(dropped);
    return m_news.size() != before;
}

void KSNewsCenterData::checkNewsExceptions(KSNewsItemList &items) const
{
    if (!m_needCheckExceptions || m_bundleID.isEmpty())
        return;
    items.removeIf([this](const std::shared_ptr<KSBaseNewsItem> &item) {
        return item->exceptions() && item->exceptions()->contains(m_bundleID);
    });
}

void KSNewsCenterData::checkNewsNotificationsDate(const KSNewsItemList &items)
{
    const QDateTime now = m_now();
    std::shared_ptr<KSBaseNewsItem> chosen;
    QDateTime best;
    for (const auto &item : items) {
        // Items without a push date, or with one already past, are skipped.
        if (!isLater(item->pushDueDate(), now))
            continue;
        const bool newerThanBest = !best.isValid() || isLater(item->date(), best);
        // With 3 May as the last loaded date and pushable items of 2, 4 and 6 May, the first fails
        // here, 4 May is taken, then 6 May replaces it.
        const bool newerThanFetched = !m_lastLoadedDate.isValid() || isLater(item->date(), m_lastLoadedDate);
        if (newerThanBest && newerThanFetched) {
            best = item->date();
            chosen = item;
        }
    }
    if (chosen && m_delegate)
        m_delegate->showPushNotification(this, *chosen);
}

void KSNewsCenterData::updateLastLoadedDate(const KSNewsItemList &items)
{
    QDateTime newest;
    for (const auto &item : items) {
        // An undated first item leaves this invalid, so the next item replaces it.
        if (!newest.isValid() || isLater(item->date(), newest))
            newest = item->date();
    }
    if (!newest.isValid())
        return;
    m_lastLoadedDate = newest;
    userDefaults().setObject(newest, kLastLoadedDateKey);
    userDefaults().synchronize();
}

void KSNewsCenterData::checkBadgeState()
{
    const QDateTime now = m_now();
    QDateTime latest;
    for (const auto &item : std::as_const(m_news)) {
        if (isLater(item->badgeDueDate(), now) && (!latest.isValid() || isLater(item->date(), latest)))
            latest = item->date();
    }
    if (latest.isValid())
        setLatestBadgeDate(latest);
}

void KSNewsCenterData::setLatestBadgeDate(const QDateTime &date)
{
    // An equal date is neither stored nor reported, so repeated merges of the same items don't
    // raise the badge change again.
    if (m_latestBadgeDate.isValid() && datesAreEqual(m_latestBadgeDate, date))
        return;
    m_latestBadgeDate = date;
    KSUserDefaults &defaults = KSUserDefaults::standardUserDefaults();
    defaults.setObject(date, kLatestBadgeDateKey);
    defaults.synchronize();
    if (m_delegate)
        m_delegate->newsCenterDataBadgeDueWasChanged(this);
}

// Uses the same keys as a feed reply, so the constructor can read it back through the ordinary
// merge.
QVariantMap KSNewsCenterData::toDictionary() const
{
    QVariantMap dictionary;
    if (!m_lastDate.isNull())
        dictionary.insert(QStringLiteral("ts"), QVariantMap{{QStringLiteral("NOW()"), m_lastDate}});
    if (!m_news.isEmpty()) {
        QVariantList news;
        // The list is sorted, so of 45 items the 30 newest are kept. The minimum is needed because
        // first() must not be asked for more than the list holds.
        for (const auto &item : m_news.first(std::min(m_news.size(), maxNumberOfNewsForSave())))
            news << item->toDictionary();
        dictionary.insert(QStringLiteral("news"), news);
    }
    return dictionary;
}

std::shared_ptr<KSBaseNewsItem> KSNewsCenterData::newsAtIndex(qsizetype index) const
{
    return index >= 0 && index < m_news.size() ? m_news.at(index) : nullptr;
}

std::shared_ptr<KSBaseNewsItem> KSNewsCenterData::newsByID(const QString &newsID) const
{
    const auto found = std::find_if(m_news.cbegin(), m_news.cend(),
                                    [&](const auto &item) { return item->newsID() == newsID; });
    return found == m_news.cend() ? nullptr : *found;
}

// Whichever item was read, the whole list is reported as changed so that it gets saved.
void KSNewsCenterData::newsItemWasReaded(KSBaseNewsItem *)
{
    if (m_delegate)
        m_delegate->newsCenterDataWasChanged(this);
}
