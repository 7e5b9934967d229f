// Movable blocks on posix: plain heap blocks, which never move while in use.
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

}  // namespace filigra::platform
