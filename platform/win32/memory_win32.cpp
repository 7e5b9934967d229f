// Movable blocks on Windows: movable global memory.
#include <windows.h>

#include "platform/memory.h"

namespace filigra::platform {
namespace {

// A block of 0 bytes would be a discarded block that cannot be locked.
SIZE_T AtLeastOne(std::size_t bytes) { return bytes == 0 ? 1 : bytes; }

}  // namespace

BlockHandle AllocateBlock(std::size_t bytes) {
    return ::GlobalAlloc(GMEM_MOVEABLE, AtLeastOne(bytes));
}

BlockHandle ResizeBlock(BlockHandle block, std::size_t bytes) {
    if (block == nullptr) {
        return AllocateBlock(bytes);  // as a resize of no block at all
    }
    // On failure the old handle stays valid with its contents.
    return ::GlobalReAlloc(block, AtLeastOne(bytes), GMEM_MOVEABLE);
}

void* LockBlock(BlockHandle block) { return block != nullptr ? ::GlobalLock(block) : nullptr; }

void UnlockBlock(BlockHandle block) {
    if (block != nullptr) {
        ::GlobalUnlock(block);
    }
}

bool FreeBlock(BlockHandle block) {
    if (block == nullptr) {
        return true;
    }
    return ::GlobalFree(block) == nullptr;  // the handle comes back on failure
}

// A Windows heap gives large blocks pages of their own; large pages need a privilege a
// host does not have, so the hint does nothing.
void HintLargePages(void*, std::size_t) {}

}  // namespace filigra::platform
