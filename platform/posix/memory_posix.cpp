// Movable blocks on posix: plain heap blocks, which never move while in use.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "platform/memory.h"

namespace filigra::platform {

BlockHandle AllocateBlock(std::size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

BlockHandle ResizeBlock(BlockHandle block, std::size_t bytes) {
    return std::realloc(block, bytes == 0 ? 1 : bytes);
}

void* LockBlock(BlockHandle block) { return block; }

void UnlockBlock(BlockHandle) {}

bool FreeBlock(BlockHandle block) {
    std::free(block);
    return true;
}

// The size of a transparent huge page on the systems we build for.
constexpr std::uintptr_t kLargePage = std::uintptr_t{2} * 1024 * 1024;

void HintLargePages(void* start, std::size_t bytes) {
    // Only the large pages that lie wholly inside the caller's memory are named.
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t from = (first + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t to = (first + bytes) & ~(kLargePage - 1);
    if (bytes < kLargePage || from >= to) {
        return;
    }
    // The result does not matter: a system without large pages keeps the small ones.
    static_cast<void>(::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE));
}

}  // namespace filigra::platform
