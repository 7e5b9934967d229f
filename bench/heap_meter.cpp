// The heap meter: the benchmark program's own malloc, calloc, realloc and free, which hand
// every request to the C library's allocator and, while a HeapMeter lives, add up the
// usable size of each block. operator new and delete reach them through the C++ runtime,
// so the library's arrays, its record blocks and its objects are all counted.
#include <malloc.h>

#include <cstddef>
#include <cstdint>

#include "bench/bench_support.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
}

namespace {

// The benchmarks run on one thread; counting is off except inside a HeapMeter.
bool g_counting = false;
std::int64_t g_current = 0;
std::int64_t g_peak = 0;

void Added(void* block) {
    if (g_counting && block != nullptr) {
        g_current += static_cast<std::int64_t>(malloc_usable_size(block));
        if (g_current > g_peak) {
            g_peak = g_current;
        }
    }
}

void Removed(void* block) {
    if (g_counting && block != nullptr) {
        g_current -= static_cast<std::int64_t>(malloc_usable_size(block));
    }
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    void* block = __libc_malloc(size);
    Added(block);
    return block;
}

void* calloc(std::size_t count, std::size_t size) {
    void* block = __libc_calloc(count, size);
    Added(block);
    return block;
}

void* realloc(void* block, std::size_t size) {
    if (!g_counting) {
        return __libc_realloc(block, size);
    }
    const std::int64_t before = block != nullptr ? std::int64_t(malloc_usable_size(block)) : 0;
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr) {
        if (size == 0) {
            g_current -= before;  // realloc to nothing freed the block
        }
        return nullptr;
    }
    const std::int64_t after = static_cast<std::int64_t>(malloc_usable_size(moved));
    // A block that moved was held twice for a moment: the copy and the original.
    const std::int64_t held = moved != block ? g_current + after : g_current - before + after;
    if (held > g_peak) {
        g_peak = held;
    }
    g_current += after - before;
    return moved;
}

void free(void* block) {
    Removed(block);
    __libc_free(block);
}

}  // extern "C"

namespace filigra::bench {

HeapMeter::HeapMeter() {
    g_current = 0;
    g_peak = 0;
    g_counting = true;
}

HeapMeter::~HeapMeter() { g_counting = false; }

std::int64_t HeapMeter::PeakBytes() const { return g_peak; }
std::int64_t HeapMeter::CurrentBytes() const { return g_current; }

}  // namespace filigra::bench
