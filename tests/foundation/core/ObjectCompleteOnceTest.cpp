/*
 * Calls the counting and run-once helpers with blocks that append a letter to a string, so the
 * string shows which block ran at which call. Counts live in the user defaults under the key
 * passed in, so a key used twice shares its state.
 */
#include "foundation/core/ObjectCompleteOnce.h"
#include "platform/KSUserDefaults.h"

#include <gtest/gtest.h>

TEST(ObjectCompleteOnceTest, EveryNthCallRunsTheBlockAndTheCounterPersists)
{
    QString calls;
    for (int call = 1; call <= 7; ++call)
        ObjectCompleteOnce::completeEveryNthElse([&] { calls += 'B'; }, [&] { calls += '-'; }, 3,
                                                 "everyThird");
    // With a period of 3 the block runs at calls 4 and 7, when three and six calls have gone
    // before, not at 3 and 6.
    EXPECT_EQ(calls, "---B--B");

    KSUserDefaults &defaults = KSUserDefaults::standardUserDefaults();
    defaults.synchronize();
    EXPECT_EQ(KSUserDefaults(defaults.filePath()).integerForKey("everyThird"), 7);
}

TEST(ObjectCompleteOnceTest, OnceRunsTheBlockFirstAndTheElseBlockAfterwards)
{
    QString calls;
    for (int call = 0; call < 3; ++call)
        ObjectCompleteOnce::completeOnceElse([&] { calls += 'B'; }, [&] { calls += '-'; }, "once");
    // The key was used up by the loop above, so no X is added.
    ObjectCompleteOnce::completeBlockOnce([&] { calls += 'X'; }, "once");
    EXPECT_EQ(calls, "B--");
}

TEST(ObjectCompleteOnceTest, AZeroPeriodOrAMissingBlockDoesNothing)
{
    int runs = 0;
    ObjectCompleteOnce::completeEveryNth([&] { ++runs; }, 0, "zero");
    ObjectCompleteOnce::completeEveryNthElse([&] { ++runs; }, {}, 2, "noElse");
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(KSUserDefaults::standardUserDefaults().objectForKey("zero").isValid());
}
