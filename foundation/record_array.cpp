// Fixed-size records in one movable block, grown by a fixed step.
#include "foundation/record_array.h"

#include <climits>
#include <cstddef>
#include <cstring>

namespace filigra {
namespace {

// The block size for `capacity` records of `elementSize` bytes; false when either is
// negative or the block would be larger than a signed 32-bit offset can reach (slot
// offsets are computed in 32 bits).
bool BlockBytes(std::int32_t elementSize, std::int64_t capacity, std::size_t* bytes) {
    if (elementSize < 0 || capacity < 0) {
        return false;
    }
    const auto product =
        static_cast<std::uint64_t>(elementSize) * static_cast<std::uint64_t>(capacity);
    if (product > static_cast<std::uint64_t>(INT32_MAX)) {
        return false;
    }
    *bytes = static_cast<std::size_t>(product);
    return true;
}

}  // namespace

RecordArray::RecordArray() = default;

RecordArray::~RecordArray() { Free(); }

RecordArray& RecordArray::SetElementSize(std::int32_t size) {
    elementSize_ = size;
    return *this;
}

RecordArray& RecordArray::SetGrowthStep(std::int32_t step) {
    growthStep_ = step;
    return *this;
}

RecordArray& RecordArray::SetCapacity(std::int32_t capacity) {
    capacity_ = capacity;
    return *this;
}

RecordArray& RecordArray::SetCount(std::int32_t count) {
    count_ = count;
    return *this;
}

void RecordArray::IncrementCount() { ++count_; }

int RecordArray::Allocate() {
    // A second Allocate replaces the block; the old one is not left behind.
    if (block_ != nullptr) {
        if (!platform::FreeBlock(block_)) {
            return 0;
        }
        block_ = nullptr;
    }
    capacity_ = growthStep_;
    std::size_t bytes = 0;
    if (!BlockBytes(elementSize_, capacity_, &bytes)) {
        return 0;
    }
    block_ = platform::AllocateBlock(bytes);
    return block_ != nullptr ? 1 : 0;
}

int RecordArray::EnsureRoom() {
    if (block_ == nullptr) {
        return 0;
    }
    const std::int64_t needed = std::int64_t{count_} + 1;
    if (needed < capacity_) {
        return 1;
    }
    if (growthStep_ < 1) {
        return 0;  // the capacity could never grow
    }
    std::int64_t capacity = capacity_;
    while (capacity < needed) {
        capacity += growthStep_;
    }
    std::size_t bytes = 0;
    if (capacity > INT32_MAX || !BlockBytes(elementSize_, capacity, &bytes)) {
        return 0;
    }
    platform::BlockHandle grown = platform::ResizeBlock(block_, bytes);
    if (grown == nullptr) {
        return 0;  // the old block and its records stay as they were
    }
    block_ = grown;
    capacity_ = static_cast<std::int32_t>(capacity);
    return 1;
}

int RecordArray::Free() {
    if (block_ != nullptr && platform::FreeBlock(block_)) {
        block_ = nullptr;
    }
    return block_ == nullptr ? 1 : 0;
}

void* RecordArray::Lock() { return block_ != nullptr ? platform::LockBlock(block_) : nullptr; }

void RecordArray::Unlock() {
    if (block_ != nullptr) {
        platform::UnlockBlock(block_);
    }
}

int RecordArray::AppendElement(const void* record) {
    if (!EnsureRoom()) {
        return 0;
    }
    auto* block = static_cast<unsigned char*>(Lock());
    if (block == nullptr) {
        return 0;
    }
    const auto size = static_cast<std::size_t>(elementSize_);
    std::memcpy(block + static_cast<std::size_t>(count_) * size, record, size);
    Unlock();
    IncrementCount();
    return 1;
}

int RecordArray::CopyElement(std::int32_t index, void* out) {
    if (index < 0 || index >= count_) {
        return 0;
    }
    const auto* block = static_cast<const unsigned char*>(Lock());
    if (block == nullptr) {
        return 0;
    }
    const auto size = static_cast<std::size_t>(elementSize_);
    std::memcpy(out, block + static_cast<std::size_t>(index) * size, size);
    Unlock();
    return 1;
}

}  // namespace filigra
