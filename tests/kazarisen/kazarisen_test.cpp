// The decorative line: path preparation and the advance on the worker, and whole
// KazariSenDraw calls through the export with real files, compared as drawing traces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "foundation/toolbox.h"
#include "host/drawlib.h"
#include "kazarisen/kazarisen.h"
#include "kazarisen/kazarisen_drawer.h"
#include "platform/files.h"
#include "render/trace_recorder.h"
#include "tests/platform/temp_folder.h"

namespace filigra {
namespace {

using testing::TempFolder;
using testing::WriteWhole;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
const double kHalfRoot2 = std::sqrt(0.5);

// ---- path preparation -------------------------------------------------------------

struct PathCase {
    const char* comment;
    std::vector<IntPoint> vertices;
    std::int32_t lengthBase;
    std::int32_t widthBase;
    double width;
    std::int32_t records;  // records of the prepared path
    double total;
    std::int32_t units;
    double unitLength;
    double bandWidth;
};

class PathPreparation : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathPreparation, GivesRecordsTotalUnitsAndBand) {
    const PathCase& c = GetParam();
    KazariSenParams params{};
    params.vertices = c.vertices.data();
    params.vertexCount = static_cast<std::int32_t>(c.vertices.size());
    params.patternLengthBase = c.lengthBase;
    params.bandWidthBase = c.widthBase;
    KazariSenDrawer drawer;
    drawer.SetParams(&params);
    drawer.Definition().SetWidth(c.width);
    drawer.PreparePath();
    EXPECT_EQ(drawer.SegmentCount(), c.records);
    if (c.records < 2) {
        return;
    }
    EXPECT_DOUBLE_EQ(drawer.TotalLength(), c.total);
    EXPECT_EQ(drawer.UnitCount(), c.units);
    EXPECT_DOUBLE_EQ(drawer.UnitLength(), c.unitLength);
    EXPECT_EQ(drawer.GetPlacement().patternLength, drawer.UnitLength());
    if (std::isnan(c.bandWidth)) {
        EXPECT_TRUE(std::isnan(drawer.BandWidth()));
    } else {
        EXPECT_DOUBLE_EQ(drawer.BandWidth(), c.bandWidth);
    }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, PathPreparation,
    ::testing::Values(
        PathCase{
            "a repeated vertex is dropped", {{0, 0}, {0, 0}, {10, 0}}, 50, 40, 20, 2, 10, 2, 5, 4},
        PathCase{"only equal neighbours are dropped",
                 {{0, 0}, {10, 0}, {0, 0}},
                 50,
                 40,
                 20,
                 3,
                 20,
                 4,
                 5,
                 4},
        PathCase{
            "all vertices equal: no path", {{5, 5}, {5, 5}, {5, 5}}, 50, 40, 20, 1, 0, 0, 0, 0},
        PathCase{"length 100 in 20 units of 5", {{0, 0}, {100, 0}}, 50, 40, 20, 2, 100, 20, 5, 4},
        PathCase{"length 12: trunc(16 / 5) = 3 units of 4",
                 {{0, 0}, {12, 0}},
                 50,
                 40,
                 20,
                 2,
                 12,
                 3,
                 4,
                 4},
        PathCase{"length 10: trunc(14 / 5) = 2, two units of 5",
                 {{0, 0}, {10, 0}},
                 50,
                 40,
                 20,
                 2,
                 10,
                 2,
                 5,
                 4},
        PathCase{"length 11: three units of 11 / 3",
                 {{0, 0}, {11, 0}},
                 50,
                 40,
                 20,
                 2,
                 11,
                 3,
                 11.0 / 3,
                 4},
        PathCase{
            "width 0: two halves and no band", {{0, 0}, {100, 0}}, 50, 40, 0, 2, 100, 2, 50, 0},
        PathCase{"a unit count beyond 32 bits counts as below 3",
                 {{0, 0}, {100, 0}},
                 50,
                 40,
                 1e-300,
                 2,
                 100,
                 2,
                 50,
                 40 * 1e-300 / 200},
        PathCase{"a width that is no number gives two units",
                 {{0, 0}, {100, 0}},
                 50,
                 40,
                 kNaN,
                 2,
                 100,
                 2,
                 50,
                 kNaN},
        PathCase{"across the 32-bit range in units of 3",
                 {{kMin, 0}, {kMax, 0}},
                 3,
                 2,
                 200,
                 2,
                 4294967295.0,
                 1431655765,
                 4294967295.0 / 1431655765,
                 2},
        PathCase{"units of 2 would number 2^31: two units",
                 {{kMin, 0}, {kMax, 0}},
                 2,
                 2,
                 200,
                 2,
                 4294967295.0,
                 2,
                 4294967295.0 / 2,
                 2}));

// The last case claims more vertices than it has: the array is refused before any
// vertex is read.
class HugeVertexCount : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(HugeVertexCount, IsRefusedBeforeAnyVertexIsRead) {
    const IntPoint vertices[2] = {{0, 0}, {9, 0}};
    KazariSenParams params{};
    params.vertices = vertices;
    params.vertexCount = GetParam();
    params.patternLengthBase = 50;
    params.bandWidthBase = 40;
    KazariSenDrawer drawer;
    drawer.SetParams(&params);
    drawer.PreparePath();
    EXPECT_EQ(drawer.SegmentCount(), 0);
    EXPECT_EQ(drawer.Segments(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Counts, HugeVertexCount, ::testing::Values(30000000, kMax));

struct Direction {
    double dirX, dirY, offsetX, offsetY, length;
};

struct JointCase {
    const char* comment;
    std::vector<IntPoint> vertices;
    std::vector<Direction> records;
};

class Joints : public ::testing::TestWithParam<JointCase> {};

TEST_P(Joints, GiveDirectionsAndOffsets) {
    const JointCase& c = GetParam();
    KazariSenParams params{};
    params.vertices = c.vertices.data();
    params.vertexCount = static_cast<std::int32_t>(c.vertices.size());
    params.patternLengthBase = 50;
    params.bandWidthBase = 40;
    KazariSenDrawer drawer;
    drawer.SetParams(&params);
    drawer.PreparePath();
    ASSERT_EQ(drawer.SegmentCount(), static_cast<std::int32_t>(c.records.size()));
    for (std::size_t i = 0; i < c.records.size(); ++i) {
        const PathSegment& s = drawer.Segments()[i];
        const Direction& e = c.records[i];
        EXPECT_NEAR(s.dirX, e.dirX, 1e-12) << i;
        EXPECT_NEAR(s.dirY, e.dirY, 1e-12) << i;
        EXPECT_NEAR(s.offsetX, e.offsetX, 1e-12) << i;
        EXPECT_NEAR(s.offsetY, e.offsetY, 1e-12) << i;
        EXPECT_NEAR(s.length, e.length, 1e-12) << i;
        EXPECT_EQ(s.remaining, s.length) << i;
        EXPECT_EQ(s.consumed, 0.0) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Joints,
    ::testing::Values(
        JointCase{"toward larger x the offset points to smaller y",
                  {{0, 0}, {10, 0}},
                  {{1, 0, 0, -1, 10}, {1, 0, 0, -1, 0}}},
        JointCase{"toward larger y the offset points to larger x",
                  {{0, 0}, {0, 10}},
                  {{0, 1, 1, 0, 10}, {0, 1, 1, 0, 0}}},
        JointCase{"a right-angle joint takes the mean direction's normal",
                  {{0, 0}, {10, 0}, {10, 10}},
                  {{1, 0, 0, -1, 10}, {0, 1, kHalfRoot2, -kHalfRoot2, 10}, {0, 1, 1, 0, 0}}},
        // The mean of opposite directions has no direction: the joint keeps the incoming
        // segment's normal, so the band runs on without a gap.
        JointCase{"turning back exactly keeps the incoming normal",
                  {{0, 0}, {10, 0}, {0, 0}},
                  {{1, 0, 0, -1, 10}, {-1, 0, 0, -1, 10}, {-1, 0, 0, 1, 0}}},
        // Here the two unit directions do not cancel exactly in doubles; the rounding must
        // not pick a side.
        JointCase{"turning back along a diagonal, opposite up to rounding",
                  {{0, 0}, {10, 10}, {3, 3}},
                  {{kHalfRoot2, kHalfRoot2, kHalfRoot2, -kHalfRoot2, std::sqrt(200.0)},
                   {-kHalfRoot2, -kHalfRoot2, kHalfRoot2, -kHalfRoot2, std::sqrt(98.0)},
                   {-kHalfRoot2, -kHalfRoot2, -kHalfRoot2, kHalfRoot2, 0}}}));

// The path is finished two segments at a time; every record must hold, bit for bit, what
// finishing it alone gives: its direction and length, its quarter turn, and at a joint the
// normal of the mean direction, or the incoming normal where the path turns back (exactly,
// or so nearly that the mean is shorter than the tolerance). Paths of every parity, with
// repeated vertices, sharp and near-total turns back.
TEST(PreparePath, SegmentsFinishedInPairsAreThoseFinishedOneByOne) {
    const ToolBox& tools = Tools();
    std::uint32_t state = 20270105;
    const auto next = [&state](std::int32_t span) {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::int32_t>((state >> 8) % static_cast<std::uint32_t>(span));
    };
    for (int round = 0; round < 400; ++round) {
        std::vector<IntPoint> vertices{{0, 0}};
        const std::int32_t n = 2 + next(40);
        for (std::int32_t i = 1; i < n; ++i) {
            const IntPoint last = vertices.back();
            const std::int32_t kind = next(6);
            if (kind == 0) {
                vertices.push_back(last);  // repeated: dropped
            } else if (kind == 1 && vertices.size() > 1) {
                // Back past the vertex before, a unit aside: the mean of the directions
                // is about 1 / 5000 long, far above the tolerance but far below 1.
                const IntPoint before = vertices[vertices.size() - 2];
                vertices.push_back({before.x + (before.x - last.x), before.y + 1});
            } else if (kind == 2) {
                vertices.push_back({last.x + 5000, last.y});
            } else {
                vertices.push_back({last.x + next(61) - 30, last.y + next(61) - 30});
            }
        }
        KazariSenParams params{};
        params.vertices = vertices.data();
        params.vertexCount = static_cast<std::int32_t>(vertices.size());
        params.patternLengthBase = 50;
        params.bandWidthBase = 40;
        KazariSenDrawer drawer;
        drawer.SetParams(&params);
        drawer.PreparePath();

        // FinishSegment's steps, one record at a time.
        std::vector<PathSegment> want;
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            if (i > 0 && vertices[i].x == vertices[i - 1].x && vertices[i].y == vertices[i - 1].y) {
                continue;
            }
            PathSegment r{};
            r.x = vertices[i].x;
            r.y = vertices[i].y;
            want.push_back(r);
        }
        for (std::size_t i = 0; i + 1 < want.size(); ++i) {
            PathSegment& r = want[i];
            double ux = 0.0;
            double uy = 0.0;
            r.length = tools.UnitDirection(r.x, r.y, want[i + 1].x, want[i + 1].y, &ux, &uy);
            r.remaining = r.length;
            r.dirX = ux;
            r.dirY = uy;
            r.offsetX = ux;
            r.offsetY = uy;
            tools.RotateQuarter(0.0, 0.0, &r.offsetX, &r.offsetY);
            if (i > 0) {
                const PathSegment& in = want[i - 1];
                double jx = in.dirX;
                double jy = in.dirY;
                double mx = 0.0;
                double my = 0.0;
                if (tools.UnitDirection(-in.dirX, -in.dirY, r.dirX, r.dirY, &mx, &my) >= 1e-9) {
                    jx = mx;
                    jy = my;
                }
                r.offsetX = jy;
                r.offsetY = -jx;
            }
        }
        ASSERT_EQ(drawer.SegmentCount(), static_cast<std::int32_t>(want.size()));
        for (std::size_t i = 0; i + 1 < want.size(); ++i) {
            const PathSegment& got = drawer.Segments()[i];
            const PathSegment& w = want[i];
            const double gotFields[] = {got.length,  got.remaining, got.dirX,    got.dirY,
                                        got.offsetX, got.offsetY,   got.consumed};
            const double wantFields[] = {w.length,  w.remaining, w.dirX,    w.dirY,
                                         w.offsetX, w.offsetY,   w.consumed};
            ASSERT_EQ(std::memcmp(gotFields, wantFields, sizeof gotFields), 0)
                << "round " << round << ", record " << i << " of " << want.size() << ": offset "
                << got.offsetX << ", " << got.offsetY << " for " << w.offsetX << ", " << w.offsetY;
        }
    }
}

// ---- the advance -------------------------------------------------------------------

TEST(AdvanceByUnit, MovesTheFrontAcrossVerticesAndDropsPassedRecords) {
    const IntPoint vertices[3] = {{0, 0}, {3, 0}, {3, 12}};
    KazariSenParams params{};
    params.vertices = vertices;
    params.vertexCount = 3;
    params.patternLengthBase = 50;  // units of 5 at width 20
    params.bandWidthBase = 40;
    KazariSenDrawer drawer;
    drawer.SetParams(&params);
    drawer.PreparePath();
    ASSERT_EQ(drawer.UnitCount(), 3);
    ASSERT_EQ(drawer.UnitLength(), 5.0);

    struct Step {
        const char* comment;
        std::int32_t count;
        double x, y, consumed, remaining;
    };
    const Step steps[] = {
        {"onto the second segment at 2 of 12", 2, 3, 0, 2, 10},
        {"along it", 2, 3, 0, 7, 5},
        {"ending exactly on the last vertex keeps the segment, used up", 2, 3, 0, 12, 0},
        {"less than a unit left: nothing changes", 2, 3, 0, 12, 0},
    };
    for (const Step& step : steps) {
        drawer.AdvanceByUnit();
        ASSERT_EQ(drawer.SegmentCount(), step.count) << step.comment;
        const PathSegment& front = drawer.Segments()[0];
        EXPECT_EQ(front.x, step.x) << step.comment;
        EXPECT_EQ(front.y, step.y) << step.comment;
        EXPECT_EQ(front.consumed, step.consumed) << step.comment;
        EXPECT_EQ(front.remaining, step.remaining) << step.comment;
        EXPECT_EQ(front.remaining + front.consumed, front.length) << step.comment;
        EXPECT_EQ(drawer.Segments()[1].y, 12.0) << step.comment;
    }
}

// ---- whole calls through the export ------------------------------------------------

// The line colour of the records: red 1, green 2, blue 3.
constexpr std::int32_t kLineColour = 1 + 2 * 256 + 3 * 65536;
constexpr std::int32_t kRed = 255;

std::string Line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                 std::int32_t colour = kLineColour) {
    return "line " + std::to_string(x1) + ' ' + std::to_string(y1) + ' ' + std::to_string(x2) +
           ' ' + std::to_string(y2) + " pen 1 " + std::to_string(colour) + " 1 0\n";
}

// The fallback cross on a unit of 10 at front (x, 0), band 4, centred.
std::string Cross(std::int32_t x, std::int32_t colour = kRed) {
    return Line(x, -2, x + 9, 1, colour) + Line(x, 1, x + 9, -2, colour);
}

std::string Return(int result) { return "return KazariSenDraw " + std::to_string(result) + "\n"; }

class KazariSenDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        Pen() = PenRecord{};
        Brush() = BrushRecord{};
        folder_ = temp_.Path() + "/";
        // Straight lines along the band's edge at y 0 (start), its middle (middle) and
        // its other edge (end), so that the trace tells them apart.
        WriteWhole(temp_.File("start.KSP"), "<LINE>[3][WIDTH=1][NP=2][XYLIST=0,0,100,0]\r\n");
        WriteWhole(temp_.File("mid.KSP"), "<LINE>[3][WIDTH=1][NP=2][XYLIST=0,50,100,50]\r\n");
        WriteWhole(temp_.File("end.KSP"), "<LINE>[3][WIDTH=1][NP=2][XYLIST=0,100,100,100]\r\n");
        WriteDefinition("line.KZS");
        params_ = KazariSenParams{};
        SetFolder(folder_);
        params_.lineRed = 1;
        params_.lineGreen = 2;
        params_.lineBlue = 3;
        params_.definitionMode = 2;
        SetName("line.KZS");
        params_.patternLengthBase = 50;  // units of 5 and a band of 4 at width 20
        params_.bandWidthBase = 40;
        SetVertices({{0, 0}, {100, 0}});
        recorder_.Install();
    }

    void WriteDefinition(const std::string& name, const std::string& width = "20") {
        WriteWhole(temp_.File(name), "START=\"" + folder_ + "start.KSP\"\r\nMIDDLE=\"" + folder_ +
                                         "mid.KSP\"\r\nEND=\"" + folder_ +
                                         "end.KSP\"\r\nCOMMENT=\"test\"\r\nHABA=" + width + "\r\n");
    }
    void SetFolder(const std::string& folder) {
        std::memset(params_.folder, 0, sizeof params_.folder);
        std::memcpy(params_.folder, folder.data(), folder.size());
    }
    void SetName(std::string name) {
        name_ = std::move(name);
        params_.definitionName = name_.c_str();
    }
    void SetVertices(std::vector<IntPoint> vertices) {
        vertices_ = std::move(vertices);
        params_.vertices = vertices_.data();
        params_.vertexCount = static_cast<std::int32_t>(vertices_.size());
    }
    // The call's trace with its return line.
    std::string Run() {
        recorder_.Clear();
        const int result = KazariSenDraw(&params_);
        recorder_.Add("return KazariSenDraw " + std::to_string(result));
        return recorder_.Text();
    }

    TempFolder temp_;
    std::string folder_;
    std::string name_;
    std::vector<IntPoint> vertices_;
    KazariSenParams params_{};
    tools::TraceRecorder recorder_;
};

TEST_F(KazariSenDrawTest, TwentyUnitsGiveStartOnceEighteenMiddlesAndTheEnd) {
    std::string expected = Line(0, -2, 5, -2);
    for (int front = 5; front <= 90; front += 5) {
        expected += Line(front, 0, front + 5, 0);
    }
    expected += Line(95, 2, 100, 2) + Return(1);
    EXPECT_EQ(Run(), expected);
}

TEST_F(KazariSenDrawTest, APatternSpanningAVertexIsBentThere) {
    SetVertices({{0, 0}, {10, 0}, {10, 30}});
    params_.patternLengthBase = 200;  // two units of 20
    // The start runs along the y = 0 edge and bends at the joint's offset (1/sqrt2,
    // -1/sqrt2); the end lies on the second segment along the other edge.
    EXPECT_EQ(Run(), Line(0, -2, 11, -1) + Line(11, -1, 11, 9) + Line(8, 10, 8, 30) + Return(1));
}

// A straight path under a limit rectangle and the trace it draws.
struct CullCase {
    const char* comment;
    IntPoint from, to;
    std::string trace;
};

class CulledUnits : public KazariSenDrawTest {
protected:
    void ExpectTraces(IntRect limit, const std::vector<CullCase>& cases) {
        params_.limitRect = &limit;
        for (const CullCase& c : cases) {
            SetVertices({c.from, c.to});
            EXPECT_EQ(Run(), c.trace + Return(1)) << c.comment;
        }
        params_.limitRect = nullptr;
    }
};

// limitRect (0, 0, 50, 50), pattern length 5, band 4: a unit reaches 7 around its front.
TEST_F(CulledUnits, UnitsWhoseFrontLiesWellOutsideTheLimitAreSkipped) {
    const std::vector<CullCase> cases = {
        {"7 right of the rectangle: the start drawn, the rest skipped",
         {57, 10},
         {157, 10},
         Line(57, 8, 62, 8)},
        {"8 right of it: all skipped", {58, 10}, {158, 10}, ""},
        {"7 below it", {20, 57}, {20, 157}, Line(22, 57, 22, 62)},
        {"7 left of it, running away", {-7, 10}, {-107, 10}, Line(-7, 12, -12, 12)},
        {"8 left of it", {-8, 10}, {-108, 10}, ""},
    };
    ExpectTraces({0, 0, 50, 50}, cases);
}

// The rectangle (100, 200)-(400, 300) has four different edges, so that an edge taken
// for another shows; pattern length 5 and band 4 give a reach of 7 around a unit's front.
// Each path starts just outside one edge and runs away from it: only the start unit can
// be drawn.
TEST_F(CulledUnits, TheCullHoldsAtEachEdgeOfTheLimit) {
    const std::vector<CullCase> cases = {
        {"7 left of the left edge: the start drawn", {93, 250}, {-7, 250}, Line(93, 252, 88, 252)},
        {"8 left of it: nothing", {92, 250}, {-8, 250}, ""},
        {"7 above the top edge: the start drawn", {250, 193}, {250, 93}, Line(248, 193, 248, 188)},
        {"8 above it: nothing", {250, 192}, {250, 92}, ""},
        {"7 right of the right edge: the start drawn",
         {407, 250},
         {507, 250},
         Line(407, 248, 412, 248)},
        {"8 right of it: nothing", {408, 250}, {508, 250}, ""},
        {"7 below the bottom edge: the start drawn",
         {250, 307},
         {250, 407},
         Line(252, 307, 252, 312)},
        {"8 below it: nothing", {250, 308}, {250, 408}, ""},
    };
    ExpectTraces({100, 200, 400, 300}, cases);
}

// (0, 0)-(1, 0)-(1, 10)-(4, 10) is 14 long: three units of 14/3. The end unit starts on
// the second segment and crosses the vertex (1, 10); its point at x 100 lies at 3 x 14/3,
// a rounding more than the sum of what is left, and must still be found on the last
// segment through the kept running sums.
TEST_F(KazariSenDrawTest, TheEndUnitReachesTheLastVertexPastTheRoundingOfItsLength) {
    SetVertices({{0, 0}, {1, 0}, {1, 10}, {4, 10}});
    EXPECT_EQ(Run(), Line(0, -2, 2, -1) + Line(2, -1, 2, 2) + Line(1, 3, 1, 8) + Line(0, 9, 0, 11) +
                         Line(0, 11, 4, 12) + Return(1));
}

TEST_F(KazariSenDrawTest, AMissingDefinitionIsDrawnInRedWithTheCross) {
    params_.definitionMode = 3;
    SetName("missing");
    params_.patternLengthBase = 100;  // three units of 10
    SetVertices({{0, 0}, {30, 0}});
    EXPECT_EQ(Run(), Cross(0) + Cross(10) + Cross(20) + Return(0));
}

TEST_F(KazariSenDrawTest, AnIncompleteDefinitionIsRedWithTheCrossWhereANameIsMissing) {
    WriteWhole(temp_.File("nomiddle.KZS"),
               "START=\"" + folder_ + "start.KSP\"\r\nEND=\"" + folder_ + "end.KSP\"\r\n");
    SetName("nomiddle.KZS");
    params_.patternLengthBase = 100;
    SetVertices({{0, 0}, {30, 0}});
    EXPECT_EQ(Run(), Line(0, -2, 10, -2, kRed) + Cross(10) + Line(20, 2, 30, 2, kRed) + Return(0));
}

TEST_F(KazariSenDrawTest, AMissingPatternFileIsFoundInTheRecordFolder) {
    WriteWhole(temp_.File("moved.KZS"),
               "START=\"C:\\elsewhere\\start.KSP\"\r\nMIDDLE=\"mid.KSP\"\r\nEND=\"gone.KSP\"\r\n");
    SetName("moved.KZS");
    params_.patternLengthBase = 100;
    SetVertices({{0, 0}, {30, 0}});
    EXPECT_EQ(Run(), Line(0, -2, 10, -2) + Line(10, 0, 20, 0) + Cross(20, kLineColour) + Return(1));
}

// A path of two units has no middle: its pattern file is not even opened.
TEST_F(KazariSenDrawTest, ATwoUnitLineNeverOpensTheMiddlePattern) {
    params_.patternLengthBase = 100;
    struct Case {
        std::int32_t length;
        std::uint64_t opens;  // the definition and each pattern file once
        std::string trace;
    };
    const Case cases[] = {
        {20, 3, Line(0, -2, 10, -2) + Line(10, 2, 20, 2) + Return(1)},
        {30, 4, Line(0, -2, 10, -2) + Line(10, 0, 20, 0) + Line(20, 2, 30, 2) + Return(1)},
    };
    for (const Case& c : cases) {
        SetVertices({{0, 0}, {c.length, 0}});
        const std::uint64_t before = platform::CallCounts().opens;
        EXPECT_EQ(Run(), c.trace) << c.length;
        EXPECT_EQ(platform::CallCounts().opens - before, c.opens) << c.length;
    }
}

struct QuietCase {
    const char* comment;
    std::vector<IntPoint> vertices;
    std::int32_t vertexCount;  // 0: as many as there are
    const char* width;
};

class NothingDrawn : public KazariSenDrawTest, public ::testing::WithParamInterface<QuietCase> {};

// The result is still that of the definition.
TEST_P(NothingDrawn, YetTheDefinitionDecidesTheResult) {
    const QuietCase& c = GetParam();
    WriteDefinition("line.KZS", c.width);
    SetVertices(c.vertices);
    if (c.vertexCount != 0) {
        params_.vertexCount = c.vertexCount;
    }
    EXPECT_EQ(Run(), Return(1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NothingDrawn,
    ::testing::Values(
        QuietCase{"all vertices equal", {{5, 5}, {5, 5}, {5, 5}}, 0, "20"},
        // Width 1 and base 2 give units of 0.01, so 9901 units of about 0.0101.
        QuietCase{"units shorter than 0.1", {{0, 0}, {100, 0}}, 0, "0.2"},
        QuietCase{"more vertices than the records can hold", {{0, 0}, {100, 0}}, 30000000, "20"}));

struct ModeCase {
    const char* comment;
    std::int32_t mode;
    const char* name;  // a leading '@' stands for the record's folder
    const char* file;  // the one definition file in the folder
    std::int32_t alignment;
};

class DefinitionModes : public KazariSenDrawTest, public ::testing::WithParamInterface<ModeCase> {};

// Two units of 10 along (0, 0)-(20, 0); the start line lies on the band's y = 0 edge
// and the end line on its y = 100 edge, so the trace shows the alignment.
TEST_P(DefinitionModes, ReadTheFileTheModeNamesWithItsAlignment) {
    const ModeCase& c = GetParam();
    std::remove(temp_.File("line.KZS").c_str());
    WriteDefinition(c.file);
    const std::string name = c.name[0] == '@' ? folder_ + (c.name + 1) : c.name;
    SetName(name);
    params_.definitionMode = c.mode;
    params_.patternLengthBase = 100;
    SetVertices({{0, 0}, {20, 0}});
    static const std::int32_t kStartY[] = {-2, 0, -4};
    static const std::int32_t kEndY[] = {2, 4, 0};
    EXPECT_EQ(Run(), Line(0, kStartY[c.alignment], 10, kStartY[c.alignment]) +
                         Line(10, kEndY[c.alignment], 20, kEndY[c.alignment]) + Return(1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DefinitionModes,
    ::testing::Values(
        ModeCase{"2: the name with its own extension in the folder", 2, "named.def", "named.def",
                 0},
        ModeCase{"3: the name in the folder with KZS appended", 3, "abc", "abc.KZS", 0},
        ModeCase{"0: the name is the full path", 0, "@full.KZS", "full.KZS", 0},
        ModeCase{"1: the full path", 1, "@full.KZS", "full.KZS", 0},
        ModeCase{"99: the full path", 99, "@full.KZS", "full.KZS", 0},
        ModeCase{"a negative mode: the full path", -7, "@full.KZS", "full.KZS", 0},
        ModeCase{"the lowest mode: the full path", kMin, "@full.KZS", "full.KZS", 0},
        ModeCase{"100, the first numbered mode: 100.KZS in the folder, not the name", 100, "unused",
                 "100.KZS", 0},
        ModeCase{"150: a numbered file, centred", 150, "unused", "150.KZS", 0},
        ModeCase{"2 x 1000 + 5: 5.KZS on the side opposite the offset", 2005, "unused", "5.KZS", 1},
        ModeCase{"3 x 1000 + 150: 150.KZS on the offset's side", 3150, "unused", "150.KZS", 2},
        ModeCase{"1 x 1000 + 150: centred", 1150, "unused", "150.KZS", 0},
        ModeCase{"4 x 1000 + 150: centred", 4150, "unused", "150.KZS", 0},
        ModeCase{"1000: the number 0", 1000, "unused", "0.KZS", 0},
        ModeCase{"the highest mode: 647.KZS, centred", kMax, "unused", "647.KZS", 0}));

// A name, or folder and name, too long for the path's 260 bytes names no file: the call
// gives 0 and draws the red line, and never opens the file its first 259 bytes name.
TEST_F(KazariSenDrawTest, NamesTooLongForThePathGiveTheRedLine) {
    params_.patternLengthBase = 100;
    SetVertices({{0, 0}, {20, 0}});
    const std::string red = Cross(0) + Cross(10) + Return(0);

    const std::string prefix = folder_ + std::string(kPathSize - 1 - folder_.size(), 'p');
    WriteDefinition(prefix.substr(folder_.size()));  // the file that a cut name would open
    params_.definitionMode = 0;
    SetName(prefix + "x.KZS");
    EXPECT_EQ(Run(), red);

    params_.definitionMode = 2;
    SetName(std::string(300, 'n'));
    EXPECT_EQ(Run(), red);

    params_.definitionMode = 3;  // "KZS" appended pushes it over
    SetName(prefix.substr(folder_.size(), prefix.size() - folder_.size() - 2));
    WriteDefinition(name_ + ".K");
    EXPECT_EQ(Run(), red);
}

TEST_F(KazariSenDrawTest, AFolderOfFewerThanThreeBytesBecomesTheHostFolder) {
    char host[FILIGRA_FOLDER_SIZE];
    Tools().GetHostFolder(host, sizeof host);
    ASSERT_GE(std::strlen(host), 3u);
    const std::string expected[][2] = {{"", host}, {"ab", host}, {"abc", "abc"}};
    for (const auto& row : expected) {
        SetFolder(row[0]);
        Run();
        EXPECT_EQ(std::string(params_.folder), row[1]) << row[0];
    }
    // Nothing else of the record is written, and a folder of 3 bytes not at all.
    KazariSenParams before;
    std::memcpy(&before, &params_, sizeof before);
    Run();
    EXPECT_EQ(std::memcmp(&before, &params_, sizeof before), 0);
}

struct RefusedCase {
    const char* comment;
    void (*spoil)(KazariSenParams& params);
};

class RefusedRecords : public KazariSenDrawTest,
                       public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRecords, GiveZeroAndLeaveTheFolderAlone) {
    SetFolder("");
    GetParam().spoil(params_);
    EXPECT_EQ(Run(), Return(0));
    EXPECT_EQ(params_.folder[0], '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedRecords,
    ::testing::Values(
        RefusedCase{"no definition name", [](KazariSenParams& p) { p.definitionName = nullptr; }},
        RefusedCase{"one vertex", [](KazariSenParams& p) { p.vertexCount = 1; }},
        RefusedCase{"a negative vertex count", [](KazariSenParams& p) { p.vertexCount = kMin; }},
        RefusedCase{"no vertices", [](KazariSenParams& p) { p.vertices = nullptr; }},
        RefusedCase{"pattern length base 1", [](KazariSenParams& p) { p.patternLengthBase = 1; }},
        RefusedCase{"band width base 1", [](KazariSenParams& p) { p.bandWidthBase = 1; }},
        RefusedCase{"the lowest band width base",
                    [](KazariSenParams& p) { p.bandWidthBase = kMin; }}));

TEST_F(KazariSenDrawTest, ANullRecordGivesZero) {
    EXPECT_EQ(KazariSenDraw(nullptr), 0);
    EXPECT_TRUE(recorder_.Lines().empty());
}

// Two units of about 3.04e9 along the whole diagonal of the coordinate range, on the
// path itself; the far end comes out a fraction short of the last vertex and truncates
// one lower.
TEST_F(KazariSenDrawTest, CoordinatesAtThe32BitLimitsDrawWithoutFault) {
    WriteWhole(temp_.File("flat.KZS"), "START=\"" + folder_ + "mid.KSP\"\r\nMIDDLE=\"" + folder_ +
                                           "mid.KSP\"\r\nEND=\"" + folder_ +
                                           "mid.KSP\"\r\nHABA=20\r\n");
    SetName("flat.KZS");
    params_.patternLengthBase = 2;
    SetVertices({{kMin, kMin}, {kMax, kMax}});
    EXPECT_EQ(Run(), Line(kMin, kMin, 0, 0) + Line(0, 0, kMax - 1, kMax - 1) + Return(1));
}

}  // namespace
}  // namespace filigra
