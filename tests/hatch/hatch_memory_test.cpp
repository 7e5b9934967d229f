// HatchingDraw when the objects of a call cannot be created: it returns 0 and draws nothing.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>

#include "hatch/hatch.h"
#include "host/drawlib.h"
#include "render/trace_recorder.h"

namespace {

// When positive, the nothrow allocation with this number (counting from 1) fails.
int g_failingAllocation = 0;

}  // namespace

// The library creates its per-call objects with nothrow new; this test binary makes one of
// them fail on request.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (g_failingAllocation > 0 && --g_failingAllocation == 0) {
        return nullptr;
    }
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace filigra {
namespace {

TEST(HatchMemoryTest, NoMemoryForTheToolBoxDrawerOrPainterDrawsNothing) {
    const IntPoint vertices[] = {{0, 0}, {100, 0}, {0, 100}};
    HatchingParams params{};
    params.vertices = vertices;
    params.vertexCount = 3;
    params.fillBackground = 1;
    params.style1 = 1;
    params.width1 = 1;
    params.spacing1 = 10;
    params.scale1 = 1.0;
    tools::TraceRecorder recorder;
    recorder.Install();

    // The ToolBox, the drawer and its painter are the call's three allocations, in this order.
    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        recorder.Clear();
        g_failingAllocation = failing;
        EXPECT_EQ(HatchingDraw(&params), 0);
        EXPECT_EQ(g_failingAllocation, 0);
        EXPECT_EQ(recorder.Text(), "");
    }
    // With memory to spare the same call draws.
    g_failingAllocation = 0;
    EXPECT_EQ(HatchingDraw(&params), 1);
    EXPECT_NE(recorder.Text(), "");
}

}  // namespace
}  // namespace filigra
