/*
 * Keeps the session figures in the user defaults, writing each change through at once, so that the
 * start time of the running session is the one value held in memory. Becoming active raises the
 * number and stamps the start; entering the background adds the elapsed seconds to the stored
 * total and clears the start, so the two calls have to alternate. The range methods turn seconds
 * into fixed texts by searching two tables of ascending bounds.
 */
#include "KSAppSession.h"

#include "foundation/core/SharedInstance.h"
#include "platform/KSUserDefaults.h"

#include <span>

namespace {

const QString kCurrentSessionNumberKey = QStringLiteral("currentSessionNumber");
const QString kAllSessionsDurationKey = QStringLiteral("allSessionsDuration");
const QString kFirstLaunchDateKey = QStringLiteral("firstLaunchDate");

KSUserDefaults &sessionDefaults()
{
    return KSUserDefaults::standardUserDefaults();
}

struct Bucket
{
    double below;
    const char *text;
};

// Bounds are seconds and must stay ascending, since bucketText takes the first one that lies above
// the duration.
constexpr Bucket kSessionBuckets[] = {
    {60, "less 1 min"}, {300, "1-5 min"}, {600, "5-10 min"}, {1800, "10-30 min"}, {3600, "30-60 min"},
    {10800, "1-3 hour"},
};
// Day limits in seconds: 172800 is 2 days and 2592000 is 30 days.
constexpr Bucket kSinceFirstLaunchBuckets[] = {
    {86400, "less 1 day"}, {172800, "1-2 days"},    {259200, "2-3 days"},
    {432000, "3-5 days"},  {864000, "5-10 days"},   {2592000, "10-30 days"},
};

QString bucketText(std::span<const Bucket> buckets, const char *otherwise, double seconds)
{
    // The comparison is strict: 60 seconds fails 60 < 60 and gets "1-5 min", while 10800 matches
    // nothing and gets the fallback text. A negative duration lands in the first bucket.
    const auto bucket = std::find_if(buckets.begin(), buckets.end(), [=](const Bucket &b) { return seconds < b.below; });
    return QString::fromLatin1(bucket != buckets.end() ? bucket->text : otherwise);
}

// The stored value under the key, storing the default first when there is none.
QVariant storedOrDefault(const QString &key, const QVariant &defaultValue)
{
    QVariant value = sessionDefaults().objectForKey(key);
    if (!value.isValid()) {
        value = defaultValue;
        sessionDefaults().setObject(value, key);
        sessionDefaults().synchronize();
    }
    return value;
}

}  // namespace

KSAppSession::KSAppSession()
{
    // Reaches just the defaults and this object, not instance(), which is still being made while
    // this runs.
    applicationDidBecomeActive();
    if (!sessionDefaults().objectForKey(kFirstLaunchDateKey).isValid()) {
        sessionDefaults().setObject(QDateTime::currentDateTime(), kFirstLaunchDateKey);
        sessionDefaults().synchronize();
    }
}

void KSAppSession::setInstance(KSAppSession *double_)
{
    SharedInstance<KSAppSession>::setDouble(double_);
}

KSAppSession &KSAppSession::instance()
{
    return SharedInstance<KSAppSession>::get();
}

void KSAppSession::applicationDidBecomeActive()
{
    incrementSessionNumber();
    m_startSessionDate = QDateTime::currentDateTime();
}

void KSAppSession::applicationDidEnterBackground()
{
    // The time has to be added before the start is cleared, because an invalid start counts as 0
    // seconds.
    incrementAllSessionsDuration();
    m_startSessionDate = QDateTime();
}

void KSAppSession::incrementSessionNumber()
{
    sessionDefaults().setInteger(currentSessionNumber() + 1, kCurrentSessionNumberKey);
    sessionDefaults().synchronize();
}

void KSAppSession::incrementAllSessionsDuration()
{
    sessionDefaults().setDouble(allSessionsDuration() + currentSessionDuration(), kAllSessionsDurationKey);
    sessionDefaults().synchronize();
}

qint64 KSAppSession::currentSessionNumber()
{
    return storedOrDefault(kCurrentSessionNumberKey, qint64(0)).toLongLong();
}

double KSAppSession::allSessionsDuration()
{
    return storedOrDefault(kAllSessionsDurationKey, 0.0).toDouble();
}

double KSAppSession::currentSessionDuration()
{
    // Being static, this reads the start held by the shared instance. Milliseconds keep the
    // fraction: 1500 ms gives 1.5 seconds.
    const QDateTime start = instance().m_startSessionDate;
    return start.isValid() ? start.msecsTo(QDateTime::currentDateTime()) / 1000.0 : 0;
}

double KSAppSession::durationSinceFirstLaunch()
{
    // With no stored date the default is the present moment, so the result is about 0. A clock set
    // back behind the stored date makes it negative.
    const QDateTime first = storedOrDefault(kFirstLaunchDateKey, QDateTime::currentDateTime()).toDateTime();
    return first.msecsTo(QDateTime::currentDateTime()) / 1000.0;
}

QString KSAppSession::currentSessionDurationRange()
{
    return sessionDurationRangeForDuration(currentSessionDuration());
}

QString KSAppSession::durationRangeSinceFirstLaunch()
{
    return sinceFirstLaunchRangeForDuration(durationSinceFirstLaunch());
}

QString KSAppSession::sessionDurationRangeForDuration(double seconds)
{
    return bucketText(kSessionBuckets, "more 3 hour", seconds);
}

QString KSAppSession::sinceFirstLaunchRangeForDuration(double seconds)
{
    return bucketText(kSinceFirstLaunchBuckets, "more 30 days", seconds);
}
