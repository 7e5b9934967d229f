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

// Tells the system that the `bytes` at `start`, memory of the caller's that it is about to
// write in full, would best be backed by large pages: a large array then costs the kernel
// one fault for each large page instead of one for each small one. Only a hint; the
// memory and its contents are as before.
void HintLargePages(void* start, std::size_t bytes);

}  // namespace filigra::platform
