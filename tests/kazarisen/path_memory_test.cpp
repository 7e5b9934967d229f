// The path arrays kept from one decorative-line call to the next: whole calls draw as
// they do with fresh arrays whatever was drawn before, the bound, a failing allocation, and
// two threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/drawlib.h"
#include "kazarisen/kazarisen.h"
#include "kazarisen/path_memory.h"
#include "render/trace_recorder.h"
#include "tests/platform/temp_folder.h"

namespace {

// When not 0, every nothrow allocation of exactly this many bytes fails.
std::size_t g_failingSize = 0;

}  // namespace

// The library allocates its path arrays with nothrow new; this test binary makes those of a
// chosen size fail.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (g_failingSize != 0 && size == g_failingSize) {
        return nullptr;
    }
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (g_failingSize != 0 && size == g_failingSize) {
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace filigra {
namespace {

using testing::TempFolder;
using testing::WriteWhole;

// A walk of `count` vertices with repeats, turns back and long and short steps.
std::vector<IntPoint> Walk(std::int32_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> step(-40, 60);
    std::vector<IntPoint> vertices;
    IntPoint at{1000, 1000};
    for (std::int32_t i = 0; i < count; ++i) {
        if (random() % 7 != 0) {  // every seventh vertex repeats the one before
            at.x += step(random);
            at.y += step(random) / 2;
        }
        vertices.push_back(at);
    }
    return vertices;
}

class KeptPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        ReleaseKeptPathArrays();
        g_failingSize = 0;
        Pen() = PenRecord{};
        Brush() = BrushRecord{};
        const std::string folder = temp_.Path() + "/";
        // The start reaches well ahead of its unit, the middle bends across the band.
        WriteWhole(temp_.File("start.KSP"),
                   "<LINE>[3][WIDTH=1][NP=3][XYLIST=0,0,60,100,250,30]\r\n");
        WriteWhole(temp_.File("mid.KSP"),
                   "<BEZIER>[3][WIDTH=2][NP=4][XYLIST=0,50,25,0,75,100,100,50]\r\n");
        WriteWhole(temp_.File("end.KSP"), "<LINE>[3][WIDTH=1][NP=2][XYLIST=0,100,100,0]\r\n");
        WriteWhole(temp_.File("line.KZS"), "START=\"" + folder + "start.KSP\"\r\nMIDDLE=\"" +
                                               folder + "mid.KSP\"\r\nEND=\"" + folder +
                                               "end.KSP\"\r\nCOMMENT=\"test\"\r\nHABA=20\r\n");
        std::memcpy(params_.folder, folder.data(), folder.size());
        params_.definitionMode = 2;
        params_.definitionName = "line.KZS";
        params_.patternLengthBase = 300;
        params_.bandWidthBase = 200;
        recorder_.Install();
    }
    void TearDown() override {
        g_failingSize = 0;
        ReleaseKeptPathArrays();
    }

    std::string Run(const std::vector<IntPoint>& vertices) {
        params_.vertices = vertices.data();
        params_.vertexCount = static_cast<std::int32_t>(vertices.size());
        recorder_.Clear();
        const int result = KazariSenDraw(&params_);
        recorder_.Add("return KazariSenDraw " + std::to_string(result));
        return recorder_.Text();
    }
    // The trace with nothing kept before the call, and nothing kept after it.
    std::string RunFresh(const std::vector<IntPoint>& vertices) {
        ReleaseKeptPathArrays();
        std::string trace = Run(vertices);
        ReleaseKeptPathArrays();
        return trace;
    }

    TempFolder temp_;
    KazariSenParams params_{};
    tools::TraceRecorder recorder_;
};

TEST_F(KeptPathTest, CallsOfEverySizeInTurnDrawAsWithFreshArrays) {
    // Bigger, smaller, bigger again, then smaller ones in the kept arrays of the largest.
    const std::int32_t sizes[] = {3000, 40, 3000, 5000, 700, 2, 4999, 3};
    std::vector<std::vector<IntPoint>> paths;
    std::vector<std::string> fresh;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        paths.push_back(Walk(sizes[i], static_cast<unsigned>(i)));
        fresh.push_back(RunFresh(paths.back()));
        ASSERT_NE(fresh.back(), "return KazariSenDraw 1\n") << "a line is drawn";
    }
    std::size_t largest = 0;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        SCOPED_TRACE(sizes[i]);
        EXPECT_EQ(Run(paths[i]), fresh[i]);
        // Room for the vertices and one record more, kept from the largest path so far.
        largest = std::max(largest, static_cast<std::size_t>(sizes[i]) + 1);
        EXPECT_EQ(KeptPathRecords(), largest);
    }
}

TEST_F(KeptPathTest, ArraysUpToTheBoundAreKeptAndLargerOnesReleased) {
    PathArrays atBound = TakePathArrays(kKeptPathRecords);
    ASSERT_NE(atBound.segments, nullptr);
    ASSERT_NE(atBound.sums, nullptr);
    GivePathArrays(atBound);
    EXPECT_EQ(KeptPathRecords(), kKeptPathRecords);

    // A smaller call works in the kept arrays; while it holds them nothing is kept.
    PathArrays smaller = TakePathArrays(10);
    EXPECT_EQ(smaller.segments, atBound.segments);
    EXPECT_EQ(smaller.sums, atBound.sums);
    EXPECT_EQ(smaller.segmentRoom, kKeptPathRecords);
    EXPECT_EQ(KeptPathRecords(), 0u);
    GivePathArrays(smaller);
    EXPECT_EQ(KeptPathRecords(), kKeptPathRecords);

    // One past the bound: the kept arrays are too small and released first; the new ones
    // are released when their call ends.
    PathArrays pastBound = TakePathArrays(kKeptPathRecords + 1);
    ASSERT_NE(pastBound.segments, nullptr);
    EXPECT_EQ(pastBound.segmentRoom, kKeptPathRecords + 1);
    EXPECT_EQ(KeptPathRecords(), 0u);
    GivePathArrays(pastBound);
    EXPECT_EQ(KeptPathRecords(), 0u);
}

TEST_F(KeptPathTest, ArraysThatCannotBeHadAreAsAnyFailedAllocation) {
    const std::vector<IntPoint> small = Walk(300, 11);
    const std::vector<IntPoint> large = Walk(2000, 12);
    const std::string freshLarge = RunFresh(large);
    const std::size_t records = large.size() + 1;

    // No room for the records: the kept arrays, too small, are gone, nothing is drawn, and
    // nothing is held after the call.
    Run(small);
    ASSERT_EQ(KeptPathRecords(), small.size() + 1);
    g_failingSize = records * sizeof(PathSegment);
    EXPECT_EQ(Run(large), "return KazariSenDraw 1\n");
    EXPECT_EQ(KeptPathRecords(), 0u);
    g_failingSize = 0;
    EXPECT_EQ(Run(large), freshLarge);
    EXPECT_EQ(KeptPathRecords(), records);

    // No room for the sums: drawn alike without them; the records are kept, and the next
    // calls have sums again, as many as their records, a smaller call's first.
    ReleaseKeptPathArrays();
    const std::string freshSmall = RunFresh(small);
    g_failingSize = records * sizeof(double);
    EXPECT_EQ(Run(large), freshLarge);
    EXPECT_EQ(KeptPathRecords(), records);
    g_failingSize = 0;
    EXPECT_EQ(Run(small), freshSmall);
    EXPECT_EQ(Run(large), freshLarge);
    PathArrays kept = TakePathArrays(records);
    EXPECT_NE(kept.sums, nullptr);
    EXPECT_EQ(kept.sumRoom, records);
    GivePathArrays(kept);
}

// Two threads taking and giving back at once never work in the same arrays: each fills
// its arrays with its own mark and finds the mark whole when done.
TEST(KeptPathThreads, TwoCallsAtOnceNeverShareTheirArrays) {
    ReleaseKeptPathArrays();
    const auto work = [](double mark, std::size_t records, int* faults) {
        for (int round = 0; round < 2000; ++round) {
            PathArrays arrays = TakePathArrays(records);
            if (arrays.segments == nullptr || arrays.sums == nullptr) {
                ++*faults;
                continue;
            }
            for (std::size_t i = 0; i < records; ++i) {
                arrays.segments[i].x = mark;
                arrays.sums[i] = mark;
            }
            std::this_thread::yield();
            for (std::size_t i = 0; i < records; ++i) {
                if (arrays.segments[i].x != mark || arrays.sums[i] != mark) {
                    ++*faults;
                    break;
                }
            }
            GivePathArrays(arrays);
        }
    };
    int faultsA = 0;
    int faultsB = 0;
    std::thread a(work, 1.0, 64, &faultsA);
    std::thread b(work, 2.0, 96, &faultsB);
    a.join();
    b.join();
    EXPECT_EQ(faultsA, 0);
    EXPECT_EQ(faultsB, 0);
    EXPECT_LE(KeptPathRecords(), 96u);
    ReleaseKeptPathArrays();
    EXPECT_EQ(KeptPathRecords(), 0u);
}

}  // namespace
}  // namespace filigra
