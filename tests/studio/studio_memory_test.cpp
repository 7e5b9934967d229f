// The documents' memory: undo steps share what did not change, and all documents together
// stay within the memory budget, the oldest undo steps of any of them going first.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "host/host_records.h"
#include "tests/studio/studio_fixture.h"

namespace filigra::studio {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A scene of one hatch over a polygon of `count` vertices, and a line.
std::string LargeScene(int count) {
    std::string vertices;
    for (int i = 0; i < count; ++i) {
        vertices += (i == 0 ? "[" : ", [") + std::to_string(i % 1000) + ", " +
                    std::to_string(i / 1000 + (i % 2) * 3) + "]";
    }
    return "{\"calls\": [{\"call\": \"HatchingDraw\", \"record\": {\"vertices\": [" + vertices +
           "], \"style1\": 1, \"width1\": 1, \"spacing1\": 500, \"scale1\": 1.0}},\n"
           "{\"call\": \"HatchingDraw\", \"record\": {\"vertices\": [[0, 0], [10, 0], [0, 10]]}}]}\n";
}

class StudioMemoryTest : public testing::StudioFixture {
protected:
    void Start(std::size_t budget) {
        Serve("examples/patterns", [budget](StudioConfig& config, StudioServices& services) {
            config.memoryBudget = budget;
            services.scenes = tools::ToolSceneServices(FILIGRA_TOOL_PATH);
        });
        testing::WriteBytes(folder_ / "large.json", LargeScene(kVertices));
    }

    json SetRed(int doc, int value) {
        return Ok("/api/scene/edit",
                  {{"doc", doc}, {"op", "set"}, {"call", 0}, {"key", "lineRed"}, {"value", value}});
    }

    // The big call's vertices with the first one moved to (x, 0).
    json Drag(int doc, int x) {
        json vertices = json::array();
        for (int i = 0; i < kVertices; ++i) {
            vertices.push_back({i == 0 ? x : i % 1000, i / 1000 + (i % 2) * 3});
        }
        return Ok("/api/scene/edit", {{"doc", doc}, {"op", "vertices"}, {"call", 0},
                                      {"vertices", vertices}});
    }

    static constexpr int kVertices = 8000;
};

// A drag keeps one vertex list more; a field changed ten times keeps ten small
// records, never the vertex list again; undone, the scene is the one read.
TEST_F(StudioMemoryTest, UndoStepsShareWhatDidNotChange) {
    Start(std::size_t{256} << 20);
    const json opened = Ok("/api/scene/open", {{"name", "large.json"}});
    const int doc = opened["doc"];
    const std::size_t oneList = kVertices * sizeof(IntPoint);
    std::size_t before = api_->DocumentBytes();
    Drag(doc, 7);
    EXPECT_GE(api_->DocumentBytes() - before, oneList);
    EXPECT_LT(api_->DocumentBytes() - before, oneList + oneList / 2);
    Ok("/api/scene/undo", {{"doc", doc}});
    before = api_->DocumentBytes();
    constexpr int kEdits = 10;
    for (int i = 1; i <= kEdits; ++i) {
        SetRed(doc, i);
    }
    // The redo step of the drag is forgotten with the first edit.
    const std::size_t now = api_->DocumentBytes();
    EXPECT_LT(now + oneList - before, oneList / 2) << "the steps of " << kEdits << " field edits";
    json state;
    for (int i = 0; i < kEdits; ++i) {
        state = Ok("/api/scene/undo", {{"doc", doc}});
    }
    EXPECT_EQ(state["calls"], opened["calls"]);
    EXPECT_FALSE(state["canUndo"].get<bool>());
}

// Past the budget the oldest steps of all documents go first. A budget that holds exactly
// K drags keeps them all, and a pattern's older step; one drag more drops that step first,
// then the scene's oldest. One byte less drops the pattern's step at once. The answers say
// how many steps are kept.
TEST_F(StudioMemoryTest, PastTheBudgetTheOldestStepsGoFirst) {
    constexpr int kKept = 3;
    std::size_t base = 0;
    std::size_t step = 0;
    auto begin = [this](int* pattern, int* doc) {
        *pattern = Ok("/api/pattern/open", {{"name", "zigzag.KSP"}})["doc"];
        const json edited = Ok("/api/pattern/edit", {{"doc", *pattern}, {"op", "TranslateRecord"},
                                                     {"index", 0}, {"dx", 1}, {"dy", 0}});
        EXPECT_EQ(edited["undoSteps"], 1);
        *doc = Ok("/api/scene/open", {{"name", "large.json"}})["doc"];
    };
    int pattern = 0;
    int doc = 0;
    // Measured with room to spare.
    Start(std::size_t{256} << 20);
    begin(&pattern, &doc);
    base = api_->DocumentBytes();
    Drag(doc, 1);
    step = api_->DocumentBytes() - base;
    TearDown();
    for (const std::size_t spare : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(spare == 0 ? "at the budget" : "one byte below it");
        const std::size_t budget = base + kKept * step - spare;
        Start(budget);
        begin(&pattern, &doc);
        json state;
        for (int i = 1; i <= kKept; ++i) {
            state = Drag(doc, i + 1);
        }
        EXPECT_EQ(state["undoSteps"], kKept);
        EXPECT_EQ(Ok("/api/pattern/draw", {{"doc", pattern}})["undoSteps"], spare == 0 ? 1 : 0);
        EXPECT_LE(api_->DocumentBytes(), budget);
        state = Drag(doc, 100);
        EXPECT_EQ(state["undoSteps"], kKept) << "the scene's oldest went";
        EXPECT_EQ(Ok("/api/pattern/draw", {{"doc", pattern}})["undoSteps"], 0);
        EXPECT_LE(api_->DocumentBytes(), budget);
        // What is kept undoes to the oldest state kept, never past it.
        for (int i = 0; i < kKept; ++i) {
            state = Ok("/api/scene/undo", {{"doc", doc}});
        }
        EXPECT_FALSE(state["canUndo"].get<bool>());
        TearDown();
    }
}

}  // namespace
}  // namespace filigra::studio
