// Movable memory blocks: a resizable block whose address is fixed only while locked.
#pragma once

#include <cstddef>

namespace filigra::platform {

using BlockHandle = void*;

// A new block of `bytes` bytes, or nullptr when the memory cannot be had.
BlockHandle AllocateBlock(std::size_t bytes);

// The block resized to `bytes`, keeping its contents up to the smaller size; the
// returned handle replaces the old one. nullptr on failure, and then the old block
// and its contents are untouched and still valid.
BlockHandle ResizeBlock(BlockHandle block, std::size_t bytes);

// The block's first byte, fixed until the matching UnlockBlock; nullptr for a null
// handle.
void* LockBlock(BlockHandle block);
void UnlockBlock(BlockHandle block);

// Releases the block. False when it could not be released (the handle stays valid).
bool FreeBlock(BlockHandle block);

}  // namespace filigra::platform
