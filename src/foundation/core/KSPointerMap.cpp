/*
 * Supplies the zeroed arrays of the map: small blocks come from the heap, large ones from
 * anonymous mappings cut to begin on a huge page's boundary.
 */
#include "KSPointerMap.h"

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t kHugePageBytes = size_t(2) << 20;

size_t roundedToPages(size_t bytes)
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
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
    // With the mapping starting 1 MB past a boundary, the first 1 MB is unmapped and the surplus
    // after the rounded block goes too.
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

void KSPointerMapMemory::free(void *block, size_t bytes)
{
    // The size alone decides between heap and mapping, by the same threshold as in allocate, so a
    // different size could release the block the wrong way.
    if (!block)
        return;
    if (bytes < kHugePageBytes)
        std::free(block);
    else
        munmap(block, roundedToPages(bytes));
}
