#include "core/LargePages.h"

#include <cstdint>
#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;

}

void AdviseLargePages(void *begin, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(kLargePage - 1);
    if (last <= first)
        return;
    // Only a hint: where the system declines, the block keeps small pages.
    madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
    (void)begin;
    (void)bytes;
#endif
}

void *AllocateLargeBlock(std::size_t bytes)
{
#ifdef __linux__
    if (bytes >= kLargePage) {
        const std::size_t rounded = (bytes + kLargePage - 1) & ~(kLargePage - 1);
        void *block = std::aligned_alloc(kLargePage, rounded);
        // Only the large pages the block fills: a large page past its end
        // would hold up to 2 MiB that nothing uses.
        if (block)
            AdviseLargePages(block, bytes);
        return block;
    }
#endif
    // Elsewhere (Windows has no aligned_alloc that free() releases) an
    // ordinary block.
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void FreeLargeBlock(void *block) { std::free(block); }
