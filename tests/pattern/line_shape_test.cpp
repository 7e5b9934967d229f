// The base helpers of the shapes and the line shape: scaling, the view, the pen along
// the path, the mapping of lines onto a path, and the line's own operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pattern/line_shape.h"
#include "tests/pattern/pattern_fixtures.h"
#include "render/trace_recorder.h"

namespace filigra {
namespace {

using testing::Line;
using testing::MakeRecord;
using testing::PathFixture;
using testing::Point;
using testing::TraceLine;
using Points = std::vector<std::pair<std::int32_t, std::int32_t>>;

// One row of the scaling table: a magnification and where it must take the fixed point (10, 20).
// The results are compared exactly, so each expected value is one a double holds without rounding.
struct ScaleCase {
    double factor;
    double x;  // of the point (10, 20)
    double y;
    const char* why;
};

// From 2.0 on, both coordinates also gain a whole number taken from n, ten times the factor: (n -
// 1) / 20 in integer division. For 4.5 that is 44 / 20 = 2, so 10 becomes 45 + 2 = 47 and 20
// becomes 90 + 2 = 92.
TEST(ScalePoint, FollowsTheMagnificationRule) {
    const ScaleCase cases[] = {
        {1.0, 10.0, 20.0, "1.0 leaves the point"},
        {1.05, 10.0, 20.0, "below 1.1 still leaves it"},
        {1.5, 15.0, 30.0, "multiplies, nothing added below 2.0"},
        {2.0, 20.0, 40.0, "n = 20 adds 19 / 20 = 0"},
        {2.5, 26.0, 51.0, "n = 25 adds 1"},
        {4.0, 41.0, 81.0, "n = 40 adds 39 / 20 = 1"},
        {4.5, 47.0, 92.0, "n = 45 adds 2"},
        {0.5, 5.0, 10.0, "halves"},
    };
    for (const ScaleCase& c : cases) {
        // ScalePoint overwrites its arguments, so each case needs its own starting point.
        double x = 10.0;
        double y = 20.0;
        Shape::ScalePoint(c.factor, x, y);
        EXPECT_EQ(x, c.x) << c.why;
        EXPECT_EQ(y, c.y) << c.why;
    }
}

// The percentage is applied first and the origin added after, unscaled: 10 * 200 / 100 + 5 = 25.
// In the last case 2^30 * 4 is 2^32, which wraps to 0 in 32 bits and leaves just the origin, 1.
TEST(ApplyView, ScalesInPercentThenMovesByTheOrigin) {
    struct Case {
        ViewTransform view;
        std::int32_t x, y, outX, outY;
        const char* why;
    };
    const Case cases[] = {
        {{0, 0, 100, 100, 0, 0}, 7, -3, 7, -3, "the fresh view is the identity"},
        {{5, -5, 200, 50, 0, 0}, 10, 21, 25, 5, "21 * 50 / 100 truncates to 10"},
        {{0, 0, 100, 100, 0, 0}, -7, 0, -7, 0, "negative values keep their sign"},
        {{0, 0, 33, 100, 0, 0}, -10, 0, -3, 0, "division truncates toward zero"},
        {{1, 0, 4, 100, 0, 0}, 1 << 30, 0, 1, 0, "the product wraps as in 32 bits"},
    };
    for (const Case& c : cases) {
        // The result is written into the view itself, so the call works on a copy and the table
        // stays constant.
        ViewTransform view = c.view;
        Shape::ApplyView(c.x, c.y, view);
        EXPECT_EQ(view.outX, c.outX) << c.why;
        EXPECT_EQ(view.outY, c.outY) << c.why;
    }
}

// The placement remembers the width it last set, and PreparePen compares against that rather than
// against the pen. A colour change alone therefore does not reach the pen until a different width
// comes along.
TEST(PreparePen, SetsTheWidthFromTheBandAndLeavesAnUnchangedWidthAlone) {
    testing::ResetPen();
    PathFixture path({{0, 0}, {100, 0}}, {0, -1}, 100, 30.9);
    Placement& placement = path.Get();
    placement.red = 255;
    ShapeRecord record = Line({0, 0}, {1, 1}, 3);
    // trunc(30.9) * 3 / 100 = 0, raised to 1.
    Shape::PreparePen(record, placement);
    EXPECT_EQ(placement.penWidth, 1);
    EXPECT_EQ(Pen().enabled, 1);
    EXPECT_EQ(Pen().colour, 255);
    EXPECT_EQ(Pen().width, 1);
    EXPECT_EQ(Pen().style, 0);

    // The same width again: nothing is touched, even after the colour changed.
    placement.green = 255;
    // Values PreparePen would overwrite if it ran in full; finding them unchanged afterwards
    // proves the early exit.
    Pen().style = 4;
    Brush().enabled = 1;
    Shape::PreparePen(record, placement);
    EXPECT_EQ(Pen().colour, 255);
    EXPECT_EQ(Pen().style, 4);
    EXPECT_EQ(Brush().enabled, 1);

    // A new width sets everything again.
    placement.bandWidth = 200.0;
    record.width = 5;
    Shape::PreparePen(record, placement);
    EXPECT_EQ(placement.penWidth, 10);
    EXPECT_EQ(Pen().width, 10);
    // The width goes from 1 to 200 * 5 / 100 = 10, and the green set before the skipped call now
    // shows up with it.
    EXPECT_EQ(Pen().colour, 255 + 255 * 256);
    EXPECT_EQ(Pen().style, 0);
    EXPECT_EQ(Brush().enabled, 0);
}

// MapLine leaves its result in the placement, so the points are read back through the fixture.
// Mapping again on the same fixture replaces the earlier output.
Points MapLineOn(PathFixture& path, Point a, Point b) {
    Shape::MapLine(path.Get(), a.x, a.y, b.x, b.y);
    return path.Output();
}

// The two vertices (0, 0) and (1000, 0), offset (0, -1): pattern length 200, band 20.
TEST(MapLine, PutsTheBandAcrossThePath) {
    // Pattern x is a percentage of the pattern length and y a percentage of the band: x 100 lands
    // at 200, and y 0 and 100 lie 10 to either side of the path.
    PathFixture path({{0, 0}, {1000, 0}}, {0, -1}, 200, 20);
    EXPECT_EQ(MapLineOn(path, {0, 0}, {100, 100}), (Points{{0, -10}, {200, 10}}));
    EXPECT_EQ(path.Get().outputStart, 0);
    // Given right to left, the same output.
    EXPECT_EQ(MapLineOn(path, {100, 100}, {0, 0}), (Points{{0, -10}, {200, 10}}));
}

// Four collinear vertices 100 apart; a line from x 30 to 270 crosses two of them.
TEST(MapLine, AddsAPointOnTheOffsetPathAtEveryVertexCrossed) {
    PathFixture path({{0, 0}, {100, 0}, {200, 0}, {300, 0}}, {0, -1}, 300, 20);
    // The ends are 10 and 90 percent of 300. The band offset runs from -10 to 10 over 240 units,
    // so at 100 it is -10 + 20 * 70 / 240 = -4.17, stored as -4; at 200 it is 4.17, stored as 4.
    const Points crossing = {{30, -10}, {100, -4}, {200, 4}, {270, 10}};
    EXPECT_EQ(MapLineOn(path, {10, 0}, {90, 100}), crossing);
    EXPECT_EQ(MapLineOn(path, {90, 100}, {10, 0}), crossing);
    // Within one segment: two points.
    EXPECT_EQ(MapLineOn(path, {11, 50}, {30, 50}), (Points{{33, 0}, {90, 0}}));
}

// The offset direction is (0, -1), so a negative output y lies along the offset. With a band of
// 20, y 0 to 100 covers -10 to 10 when centred, 0 to 20 for alignment 1 and -20 to 0 for alignment
// 2.
TEST(MapLine, PlacesTheBandByTheAlignment) {
    struct Case {
        std::int32_t alignment;
        double y;
        std::int32_t outY;
        const char* why;
    };
    const Case cases[] = {
        {0, 50, 0, "centred: the middle of the band is on the path"},
        {0, 0, -10, "centred: y 0 lies half a band along the offset"},
        {1, 0, 0, "alignment 1: the edge y 0 is on the path"},
        {1, 100, 20, "alignment 1: the band lies against the offset"},
        {2, 100, 0, "alignment 2: the edge y 100 is on the path"},
        {2, 0, -20, "alignment 2: the band lies along the offset"},
    };
    for (const Case& c : cases) {
        PathFixture path({{0, 0}, {1000, 0}}, {0, -1}, 200, 20, c.alignment);
        EXPECT_EQ(MapLineOn(path, {0, c.y}, {50, c.y}), (Points{{0, c.outY}, {100, c.outY}}))
            << c.why;
    }
}

TEST(MapLine, StartsWhereThePathWasConsumed) {
    PathFixture path({{0, 0}, {1000, 0}}, {0, -1}, 200, 20);
    // The consumed length is added to every pattern position: 50 percent of 200 is 100, which
    // lands at 500.
    path.Consume(400);
    EXPECT_EQ(MapLineOn(path, {0, 50}, {50, 50}), (Points{{400, 0}, {500, 0}}));
}

// One end past the tolerance discards the whole line, although its start at 0 is on the path; it
// is not clipped to the part that fits.
TEST(MapLine, MapsNothingWhenAnEndLiesBeyondThePath) {
    struct Case {
        double x2;
        std::int32_t count;
        const char* why;
    };
    const Case cases[] = {
        {500.0, 2, "the end of the path"},
        {500.0004, 2, "within the tolerance of 0.001 (1000.0008)"},
        {500.001, 0, "1000.002 is beyond"},
    };
    for (const Case& c : cases) {
        PathFixture path({{0, 0}, {1000, 0}}, {0, -1}, 200, 20);
        Shape::MapLine(path.Get(), 0, 50, c.x2, 50);
        EXPECT_EQ(path.Get().outputCount, c.count) << c.why;
    }
}

TEST(MapPoint, StoresOnePointOrNoneAndKeepsTheOldOne) {
    PathFixture path({{0, 0}, {1000, 0}}, {0, -1}, 200, 20);
    Shape::MapPoint(path.Get(), 50, 0);
    EXPECT_EQ(path.Output(), (Points{{100, -10}}));
    // 600 percent of 200 is 1200, past the path's end at 1000. Only the count is reset and the old
    // coordinates stay in the first slot, so outputCount has to be checked before a stored point
    // is read.
    Shape::MapPoint(path.Get(), 600, 0);
    EXPECT_EQ(path.Get().outputCount, 0);
    EXPECT_EQ(path.Get().segments[0].outX, 100);
    EXPECT_EQ(path.Get().segments[0].outY, -10);
}

TEST(LineShape, ValidatesKindCountAndDistinctPoints) {
    struct Case {
        ShapeRecord record;
        std::int32_t expected;
        const char* why;
    };
    // Each of these three records breaks a single rule, the point count or the kind, and has
    // distinct points wherever it has more than one, so a rejection can be traced to that rule.
    ShapeRecord threePoints = MakeRecord(kShapeKindLine, {{0, 0}, {1, 1}, {2, 2}});
    ShapeRecord onePoint = MakeRecord(kShapeKindLine, {{0, 0}});
    ShapeRecord bezierKind = MakeRecord(kShapeKindBezier, {{0, 0}, {1, 1}});
    const Case cases[] = {
        {Line({0, 0}, {1, 0}), 0, "two points differing in x"},
        {Line({0, 0}, {0, 1}), 0, "two points differing in y"},
        {Line({3, 3}, {3, 3}), -1, "two equal points"},
        {threePoints, -1, "three points"},
        {onePoint, -1, "one point"},
        {bezierKind, -1, "another kind"},
    };
    LineShape shape;
    for (const Case& c : cases) {
        EXPECT_EQ(shape.Validate(c.record), c.expected) << c.why;
    }
}

class LineShapeDrawing : public ::testing::Test {
protected:
    // The pen is shared global state, so it is reset before each test; the recorder then captures
    // the drawing calls as text lines.
    void SetUp() override {
        testing::ResetPen();
        recorder_.Install();
        record_ = Line({10, 20}, {30, 40}, 2);
        record_.red = 1;
        record_.green = 2;
        record_.blue = 3;
    }

    // Red sits in the lowest byte, then green, then blue.
    static constexpr std::int32_t kColour = 1 + 2 * 256 + 3 * 65536;
    tools::TraceRecorder recorder_;
    LineShape shape_;
    ShapeRecord record_;
};

TEST_F(LineShapeDrawing, DrawScalesThePointsAndTheWidthAndMovesByTheOffset) {
    record_.scale = 2.5;
    shape_.Draw(0, record_, 100, 200);
    // (10, 20) * 2.5 + 1 = (26, 51); width max(1, 2) * 2.
    EXPECT_EQ(recorder_.Lines(),
              (std::vector<std::string>{TraceLine(126, 251, 176, 301, kColour, 4)}));
    EXPECT_EQ(Brush().enabled, 0);
}

// The point is truncated before the percentage is applied: 10.9 becomes 10 and lands at 10 * 200 /
// 100 + 5 = 25, where 10.9 itself would give 26. The width stays 2 despite the scale of 2.5.
TEST_F(LineShapeDrawing, DrawInViewUsesTheViewAndTheRecordWidthWithoutScale) {
    record_.scale = 2.5;
    record_.x[0] = 10.9;
    ViewTransform view{5, -5, 200, 50, 0, 0};
    shape_.DrawInView(0, record_, view);
    EXPECT_EQ(recorder_.Lines(), (std::vector<std::string>{TraceLine(25, 5, 65, 15, kColour, 2)}));
}

TEST_F(LineShapeDrawing, DrawAlternateIsTheLineDashed) {
    EXPECT_EQ(shape_.DrawAlternate(0, record_, 1, 1), 0);
    EXPECT_EQ(recorder_.Lines(),
              (std::vector<std::string>{TraceLine(11, 21, 31, 41, kColour, 2, 1)}));
}

// Drawing directly and through a view validate the record first. Drawing along a path does not: it
// maps the first two points, whatever the count says.
TEST_F(LineShapeDrawing, AnInvalidLineIsNotDrawnDirectlyButIsAlongThePath) {
    record_.pointCount = 3;
    ViewTransform view{0, 0, 100, 100, 0, 0};
    shape_.Draw(0, record_, 0, 0);
    shape_.DrawInView(0, record_, view);
    EXPECT_EQ(shape_.DrawAlternate(0, record_, 0, 0), -1);
    EXPECT_TRUE(recorder_.Lines().empty());

    PathFixture path({{0, 0}, {1000, 0}}, {0, -1}, 100, 100);
    Shape::PreparePen(record_, path.Get());
    shape_.DrawAlongPath(record_, path.Get());
    // With length and band both 100, percentages equal units, and centring takes 50 from y: 20
    // becomes -30 and 40 becomes -10. The colour is 0 rather than kColour because PreparePen takes
    // it from the placement, not from the record.
    EXPECT_EQ(recorder_.Lines(), (std::vector<std::string>{TraceLine(10, -30, 30, -10, 0, 2)}));
}

TEST_F(LineShapeDrawing, DrawAlongPathDrawsEveryPieceOfTheMappedLine) {
    PathFixture path({{0, 0}, {100, 0}, {200, 0}, {300, 0}}, {0, -1}, 300, 20);
    // Values unlike those PreparePen would set here, so the trace shows whether the pen was
    // touched. The four mapped points, two of them from crossed vertices, give three joined
    // pieces.
    Pen() = PenRecord{1, 7, 3, 2};
    // The pen is the one PreparePen (here: the caller) set; DrawAlongPath leaves it.
    shape_.DrawAlongPath(Line({10, 0}, {90, 100}), path.Get());
    EXPECT_EQ(recorder_.Lines(), (std::vector<std::string>{TraceLine(30, -10, 100, -4, 7, 3, 2),
                                                           TraceLine(100, -4, 200, 4, 7, 3, 2),
                                                           TraceLine(200, 4, 270, 10, 7, 3, 2)}));
}

TEST(LineShape, DistanceToIgnoresScaleAndNeedsTwoPoints) {
    LineShape shape;
    ShapeRecord record = Line({0, 0}, {10, 0});
    record.scale = 3.0;
    EXPECT_EQ(shape.DistanceTo(record, 5, 3), 3.0);
    // x 12 is beyond the unscaled end at 10, so there is no distance; had the scale of 3 been
    // applied, the line would reach 30 and the answer would be 3.
    EXPECT_EQ(shape.DistanceTo(record, 12, 3), -1.0);
    record.pointCount = 1;
    EXPECT_EQ(shape.DistanceTo(record, 5, 3), -1.0);
}

}  // namespace
}  // namespace filigra
