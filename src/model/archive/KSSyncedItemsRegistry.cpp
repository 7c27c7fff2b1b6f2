/*
 * Keeps the shared registry pointer in an atomic, so threads can read and replace it unlocked.
 */
#include "KSSyncedItemsRegistry.h"

#include <atomic>

namespace {

std::atomic<KSSyncedItemsRegistry *> s_shared = nullptr;

}  // namespace

KSSyncedItemsRegistry *KSSyncedItemsRegistry::shared()
{
    return s_shared.load();
}

void KSSyncedItemsRegistry::setShared(KSSyncedItemsRegistry *registry)
{
    s_shared.store(registry);
}
