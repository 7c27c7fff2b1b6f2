#include "KSPointerMap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

constexpr size_t kHugePageBytes = size_t(2) << 20;

size_t roundedToPages(size_t bytes)
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

// A block whose pages a thread brings in: freeing it stops the thread between two huge pages.
struct BringingIn
{
    std::mutex mutex;  // held while a piece is brought in
    bool stopped = false;
};

// Never destroyed: a thread still bringing pages in as the program ends reaches them after the
// static objects are gone.
std::mutex &bringingInMutex()
{
    static auto *mutex = new std::mutex;
    return *mutex;
}

// By block, while their pages come in.
std::unordered_map<void *, std::shared_ptr<BringingIn>> &bringingIn()
{
    static auto *blocks = new std::unordered_map<void *, std::shared_ptr<BringingIn>>;
    return *blocks;
}

}  // namespace

void *KSPointerMapMemory::allocate(size_t bytes)
{
    if (bytes < kHugePageBytes)
        return std::calloc(bytes, 1);
    // Mapped with a huge page to spare, then trimmed to begin on a huge page's boundary.
    const size_t length = bytes + kHugePageBytes;
    void *mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = quintptr(mapped);
    const quintptr first = (start + kHugePageBytes - 1) & ~quintptr(kHugePageBytes - 1);
    const quintptr end = first + roundedToPages(bytes);
    if (first > start)
        munmap(mapped, first - start);
    if (start + length > end)
        munmap(reinterpret_cast<void *>(end), start + length - end);
    madvise(reinterpret_cast<void *>(first), roundedToPages(bytes), MADV_HUGEPAGE);
    return reinterpret_cast<void *>(first);
}

bool KSPointerMapMemory::bringInAhead(void *block, size_t bytes)
{
    if (!block || bytes < kHugePageBytes)
        return false;
    auto state = std::make_shared<BringingIn>();
    {
        const std::lock_guard lock(bringingInMutex());
        bringingIn()[block] = state;
    }
    std::thread([block, length = roundedToPages(bytes), state] {
        auto *first = static_cast<char *>(block);
        for (size_t offset = 0; offset < length; offset += kHugePageBytes) {
            const std::lock_guard lock(state->mutex);
            // A system without the advice (before Linux 5.14) leaves the pages to the first write.
            if (state->stopped
                || madvise(first + offset, std::min(kHugePageBytes, length - offset), MADV_POPULATE_WRITE) != 0)
                break;
        }
        const std::lock_guard lock(bringingInMutex());
        const auto found = bringingIn().find(block);
        if (found != bringingIn().end() && found->second == state)
            bringingIn().erase(found);
    }).detach();
    return true;
}

bool KSPointerMapMemory::isBroughtIn(void *block)
{
    const std::lock_guard lock(bringingInMutex());
    return !bringingIn().contains(block);
}

void KSPointerMapMemory::free(void *block, size_t bytes)
{
    if (!block)
        return;
    if (bytes < kHugePageBytes) {
        std::free(block);
        return;
    }
    std::shared_ptr<BringingIn> state;
    {
        const std::lock_guard lock(bringingInMutex());
        const auto found = bringingIn().find(block);
        if (found != bringingIn().end()) {
            state = found->second;
            bringingIn().erase(found);
        }
    }
    if (state) {
        // Waits for the piece under way: the thread touches nothing of the block after this.
        const std::lock_guard lock(state->mutex);
        state->stopped = true;
    }
    munmap(block, roundedToPages(bytes));
}
