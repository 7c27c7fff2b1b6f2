#include "foundation/core/SharedInstance.h"

#include <gtest/gtest.h>

namespace {

struct Service
{
    static inline int made = 0;
    Service() { ++made; }
};

struct KeptService
{
    static inline int made = 0;
    KeptService() { ++made; }
};

KeptService *makeKept()
{
    return new KeptService;
}

}  // namespace

TEST(SharedInstanceTest, TheSharedOneIsMadeOnceAndOnlyWhenNoDoubleIsSet)
{
    Service double_;
    Service::made = 0;

    // A double set before the first use: the shared one is not made at all.
    SharedInstance<Service>::setDouble(&double_);
    EXPECT_EQ(&SharedInstance<Service>::get(), &double_);
    EXPECT_EQ(Service::made, 0);

    // Taking the double out brings the shared one, made on this first use only.
    SharedInstance<Service>::setDouble(nullptr);
    Service &shared = SharedInstance<Service>::get();
    EXPECT_NE(&shared, &double_);
    EXPECT_EQ(&SharedInstance<Service>::get(), &shared);
    EXPECT_EQ(Service::made, 1);

    // A double put in later replaces the shared one until it is taken out again; the same shared
    // one comes back.
    SharedInstance<Service>::setDouble(&double_);
    EXPECT_EQ(&SharedInstance<Service>::get(), &double_);
    SharedInstance<Service>::setDouble(nullptr);
    EXPECT_EQ(&SharedInstance<Service>::get(), &shared);
    EXPECT_EQ(Service::made, 1);
}

TEST(SharedInstanceTest, ANeverDestroyedOneIsMadeByMakeOnce)
{
    KeptService double_;
    KeptService::made = 0;

    SharedInstance<KeptService>::setDouble(&double_);
    EXPECT_EQ(&SharedInstance<KeptService>::getNeverDestroyed(&makeKept), &double_);
    EXPECT_EQ(KeptService::made, 0);

    SharedInstance<KeptService>::setDouble(nullptr);
    KeptService &shared = SharedInstance<KeptService>::getNeverDestroyed(&makeKept);
    EXPECT_EQ(&SharedInstance<KeptService>::getNeverDestroyed(&makeKept), &shared);
    EXPECT_EQ(KeptService::made, 1);
}
