// The path arrays kept after a call are released when the library is unloaded: the shared
// library is loaded, draws a long line, and is unloaded again.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/host_records.h"

namespace {

using DrawFunction = std::int32_t (*)(KazariSenParams*);

// Bytes of the heap in use, in the C library's arena and in the blocks it maps apart.
std::size_t HeapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

TEST(KeptPathUnload, TheKeptArraysAreReleasedWithTheLibrary) {
    constexpr std::int32_t kVertices = 200000;  // 17.6 MB of records and sums
    constexpr std::size_t kArrays = (kVertices + 1) * std::size_t{88};
    std::vector<IntPoint> vertices;
    for (std::int32_t i = 0; i < kVertices; ++i) {
        vertices.push_back({i * 10, (i % 2) * 10});
    }
    KazariSenParams params{};
    params.vertices = vertices.data();
    params.vertexCount = kVertices;
    params.definitionName = "missing.KZS";  // drawn as unusable: the path is prepared all the same
    params.definitionMode = 2;
    params.patternLengthBase = 50;
    params.bandWidthBase = 40;

    {
        const std::size_t empty = HeapBytes();
        std::vector<char> probe(kArrays);
        if (HeapBytes() < empty + kArrays) {
            GTEST_SKIP() << "the allocator in use does not report its heap";
        }
    }
    const std::size_t before = HeapBytes();
    void* library = dlopen(FILIGRA_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto draw = reinterpret_cast<DrawFunction>(dlsym(library, "KazariSenDraw"));
    ASSERT_NE(draw, nullptr);
    draw(&params);
    const std::size_t kept = HeapBytes();
    EXPECT_GE(kept, before + kArrays) << "the arrays are kept after the call";
    ASSERT_EQ(dlclose(library), 0);
    EXPECT_LE(HeapBytes(), kept - kArrays) << "the arrays are released with the library";
}

}  // namespace
