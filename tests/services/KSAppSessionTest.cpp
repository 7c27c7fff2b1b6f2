/*
 * Checks how sessions are counted and stored, and how a number of seconds becomes a range text.
 * The session object is a singleton that works on the shared settings, so the stored keys have to
 * be removed before its first use for it to see a fresh installation.
 */
#include "services/tracker/KSAppSession.h"

#include "platform/KSUserDefaults.h"

#include <gtest/gtest.h>

TEST(KSAppSessionTest, AFreshInstallationCountsItsFirstSessionAndRemembersTheLaunch)
{
    KSUserDefaults &defaults = KSUserDefaults::standardUserDefaults();
    for (const char *key : {"currentSessionNumber", "allSessionsDuration", "firstLaunchDate"})
        defaults.removeObjectForKey(key);

    // This and the second clock reading below bracket the stored launch date.
    const QDateTime before = QDateTime::currentDateTime();
    KSAppSession &session = KSAppSession::instance();
    EXPECT_EQ(KSAppSession::currentSessionNumber(), 1);
    const QDateTime firstLaunch = defaults.objectForKey("firstLaunchDate").toDateTime();
    EXPECT_GE(firstLaunch, before);
    EXPECT_LE(firstLaunch, QDateTime::currentDateTime());
    EXPECT_FALSE(defaults.objectForKey("allSessionsDuration").isValid());
    // Reading the total stores it as well: the key is absent before this call and present after
    // it.
    EXPECT_EQ(KSAppSession::allSessionsDuration(), 0);
    EXPECT_TRUE(defaults.objectForKey("allSessionsDuration").isValid());

    session.applicationDidEnterBackground();
    EXPECT_EQ(KSAppSession::currentSessionDuration(), 0);
    // Coming back from the background starts session 2 but leaves the first launch date alone.
    session.applicationDidBecomeActive();
    EXPECT_EQ(KSAppSession::currentSessionNumber(), 2);
    EXPECT_EQ(defaults.objectForKey("firstLaunchDate").toDateTime(), firstLaunch);
}

TEST(KSAppSessionTest, DurationsFallIntoTheBucketAboveEachBound)
{
    // A lower bound belongs to its own range: 59.9 is still "less 1 min", 60 is "1-5 min".
    // Negative durations fall into the lowest range.
    const std::pair<double, const char *> session[] = {
        {-5, "less 1 min"},    {0, "less 1 min"},      {59.9, "less 1 min"},  {60, "1-5 min"},
        {299, "1-5 min"},      {300, "5-10 min"},      {600, "10-30 min"},    {1800, "30-60 min"},
        {3600, "1-3 hour"},    {10799, "1-3 hour"},    {10800, "more 3 hour"},
    };
    for (const auto &[seconds, text] : session)
        EXPECT_EQ(KSAppSession::sessionDurationRangeForDuration(seconds), text) << seconds;

    // The same rule in days: 2592000 seconds are exactly 30 days and give "more 30 days", one
    // second less gives "10-30 days".
    const std::pair<double, const char *> sinceFirstLaunch[] = {
        {0, "less 1 day"},       {86399, "less 1 day"},  {86400, "1-2 days"},   {172800, "2-3 days"},
        {259200, "3-5 days"},    {432000, "5-10 days"},  {864000, "10-30 days"}, {2591999, "10-30 days"},
        {2592000, "more 30 days"},
    };
    for (const auto &[seconds, text] : sinceFirstLaunch)
        EXPECT_EQ(KSAppSession::sinceFirstLaunchRangeForDuration(seconds), text) << seconds;
}
