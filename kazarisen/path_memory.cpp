// The kept path arrays: one place for the whole process, taken and given back whole.
#include "kazarisen/path_memory.h"

#include <atomic>
#include <new>

#include "platform/memory.h"

namespace filigra {
namespace {

// Set while one call reads or writes g_kept; a call that finds it set does without.
std::atomic<bool> g_keptBusy{false};
PathArrays g_kept;

void Release(const PathArrays& arrays) {
    delete[] arrays.segments;
    delete[] arrays.sums;
}

// The kept arrays, taken out of their place; empty when none are kept or the place is busy.
PathArrays TakeKept() {
    PathArrays taken;
    if (!g_keptBusy.exchange(true, std::memory_order_acquire)) {
        taken = g_kept;
        g_kept = PathArrays{};
        g_keptBusy.store(false, std::memory_order_release);
    }
    return taken;
}

// Keeps the arrays when the place is free and empty; false when they were not kept.
bool PutKept(const PathArrays& arrays) {
    if (g_keptBusy.exchange(true, std::memory_order_acquire)) {
        return false;
    }
    const bool empty = g_kept.segments == nullptr;
    if (empty) {
        g_kept = arrays;
    }
    g_keptBusy.store(false, std::memory_order_release);
    return empty;
}

// Releases what is kept when the library is unloaded or the process ends.
struct ReleaseAtUnload {
    ReleaseAtUnload() = default;
    ~ReleaseAtUnload() { ReleaseKeptPathArrays(); }
    ReleaseAtUnload(const ReleaseAtUnload&) = delete;
    ReleaseAtUnload& operator=(const ReleaseAtUnload&) = delete;
};
const ReleaseAtUnload g_releaseAtUnload;

}  // namespace

PathArrays TakePathArrays(std::size_t records) {
    PathArrays arrays = TakeKept();
    if (arrays.segmentRoom < records) {
        // Too small: released before new ones are asked for, so that the two are never held
        // at once.
        Release(arrays);
        arrays = PathArrays{};
        arrays.segments = new (std::nothrow) PathSegment[records];
        if (arrays.segments == nullptr) {
            return PathArrays{};
        }
        arrays.segmentRoom = records;
        platform::HintLargePages(arrays.segments, records * sizeof(PathSegment));
    }
    if (arrays.sumRoom < records) {
        delete[] arrays.sums;
        arrays.sums = new (std::nothrow) double[records];
        arrays.sumRoom = arrays.sums != nullptr ? records : 0;
    }
    return arrays;
}

void GivePathArrays(PathArrays arrays) {
    if (arrays.segments == nullptr && arrays.sums == nullptr) {
        return;
    }
    if (arrays.segmentRoom <= kKeptPathRecords && arrays.segments != nullptr && PutKept(arrays)) {
        return;
    }
    Release(arrays);
}

void ReleaseKeptPathArrays() { Release(TakeKept()); }

std::size_t KeptPathRecords() {
    std::size_t records = 0;
    if (!g_keptBusy.exchange(true, std::memory_order_acquire)) {
        records = g_kept.segmentRoom;
        g_keptBusy.store(false, std::memory_order_release);
    }
    return records;
}

}  // namespace filigra
