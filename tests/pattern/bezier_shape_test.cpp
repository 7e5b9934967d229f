// The Bezier shape: flattening, validation, drawing directly, through a view and along
// a path, and the distance to the flattened curve.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pattern/bezier_shape.h"
#include "render/trace_recorder.h"
#include "tests/pattern/pattern_fixtures.h"

namespace filigra {
namespace {

using testing::MakeRecord;
using testing::PathFixture;
using testing::Point;
using testing::TraceLine;
using Trace = std::vector<std::string>;

ShapeRecord Bezier(std::vector<Point> points, std::int32_t width = 1) {
    return MakeRecord(kShapeKindBezier, std::move(points), width);
}

// n distinct points along a rising diagonal.
ShapeRecord Chain(std::int32_t n, double scale = 1.0) {
    std::vector<Point> points;
    for (std::int32_t i = 0; i < n; ++i) {
        points.push_back({10.0 * i, 5.0 * i * i});
    }
    ShapeRecord record = Bezier(points);
    record.scale = scale;
    return record;
}

TEST(BezierShape, FlattensTwentyPiecesASegmentAndFortyWhenMagnified) {
    struct Case {
        ShapeRecord record;
        std::int32_t flatCount;
        const char* why;
    };
    ShapeRecord overfull = Chain(16);
    overfull.pointCount = 40;  // claims more than it holds
    const Case cases[] = {
        {Chain(4), 21, "start, 19 inner points, end"},
        {Chain(4, 1.5), 41, "scale above 1.0 halves the step"},
        {Chain(4, 1.05), 41, "any scale above 1.0, even one ScalePoint ignores"},
        {Chain(5), 21, "points after point 3 make no segment"},
        {Chain(6), 21, "still one segment"},
        {Chain(7), 41, "two segments"},
        {Chain(16), 101, "five segments"},
        {overfull, 101, "a count above 16 uses the 16 points held"},
        {Chain(3), 1, "no whole segment: point 0 only"},
    };
    BezierShape shape;
    for (const Case& c : cases) {
        shape.Flatten(c.record);
        EXPECT_EQ(shape.FlatCount(), c.flatCount) << c.why;
    }
    // The end point is the segment's last control point itself.
    shape.Flatten(Chain(7));
    EXPECT_EQ(shape.FlatX(20), 30.0);
    EXPECT_EQ(shape.FlatY(20), 45.0);
    EXPECT_EQ(shape.FlatX(40), 60.0);
    EXPECT_EQ(shape.FlatY(40), 180.0);
}

TEST(BezierShape, ComputesThePolynomialForm) {
    CubicAxis axis{0.0, 0.0, 100.0, 100.0, 0.0, 0.0, 0.0};
    BezierShape::ComputeTerms(axis);
    EXPECT_EQ(axis.linearTerm, 0.0);
    EXPECT_EQ(axis.squareTerm, 300.0);
    EXPECT_EQ(axis.cubicTerm, -200.0);
    EXPECT_EQ(BezierShape::EvaluateAxis(axis, 0.5), 50.0);
}

TEST(BezierShape, Validates) {
    struct Case {
        ShapeRecord record;
        std::int32_t expected;
        const char* why;
    };
    ShapeRecord lineKind = Chain(4);
    lineKind.kind = kShapeKindLine;
    ShapeRecord overfull = Chain(16);
    overfull.pointCount = 17;
    const Case cases[] = {
        {Chain(2), 2, "two points: straight"},
        {Chain(3), 3, "three points: straight"},
        {Chain(4), 0, "a curve"},
        {Bezier({{0, 0}, {1, 0}, {2, 1}, {0, 0}}), 0, "point 3 equal to point 0: closed"},
        {Bezier({{0, 0}, {1, 0}, {1, 0}, {3, 3}}), -1, "point 1 equal to point 2"},
        {Bezier({{0, 0}, {0, 0}, {2, 1}, {3, 3}}), -1, "point 0 equal to point 1"},
        {Bezier({{0, 0}, {1, 0}, {2, 1}, {3, 3}, {4, 0}, {5, 5}, {2, 1}}), -1,
         "point 6 equal to point 2"},
        {Chain(1), -1, "one point"},
        {lineKind, -1, "another kind"},
        {overfull, -1, "more points than a record holds"},
    };
    BezierShape shape;
    for (const Case& c : cases) {
        EXPECT_EQ(shape.Validate(c.record), c.expected) << c.why;
    }
}

class BezierDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ResetPen();
        recorder_.Install();
    }

    tools::TraceRecorder recorder_;
    BezierShape shape_;
};

// The curve 0, 2, 1, 3 along x rises monotonically and truncates to 0, 1, 2, 3.
ShapeRecord Wiggle() { return Bezier({{0, 0}, {2, 0}, {1, 0}, {3, 0}}, 2); }

TEST_F(BezierDrawing, DrawsTheTruncatedCurveOnceForEveryDistinctPoint) {
    shape_.Draw(0, Wiggle(), 10, 20);
    EXPECT_EQ(recorder_.Lines(),
              (Trace{TraceLine(10, 20, 11, 20, 0, 2), TraceLine(11, 20, 12, 20, 0, 2),
                     TraceLine(12, 20, 13, 20, 0, 2)}));
}

TEST_F(BezierDrawing, ACurveWithinOneUnitDrawsNothing) {
    shape_.Draw(0, Bezier({{0, 0}, {0.1, 0.1}, {0.2, 0.3}, {0.5, 0.5}}), 0, 0);
    EXPECT_TRUE(recorder_.Lines().empty());
}

TEST_F(BezierDrawing, ThreePointsAreStraightLinesDirectlyAndNothingElsewhere) {
    ShapeRecord record = Bezier({{0, 0}, {10, 0}, {10, 10}});
    record.scale = 2.0;
    record.red = 255;
    shape_.Draw(0, record, 1, 1);
    EXPECT_EQ(recorder_.Lines(),
              (Trace{TraceLine(1, 1, 21, 1, 255, 2), TraceLine(21, 1, 21, 21, 255, 2)}));
    recorder_.Clear();
    ViewTransform view{0, 0, 100, 100, 0, 0};
    shape_.DrawInView(0, record, view);
    PathFixture path({{0, 0}, {1000, 0}}, {0, -1}, 100, 20);
    shape_.DrawAlongPath(record, path.Get());
    EXPECT_TRUE(recorder_.Lines().empty());
}

TEST_F(BezierDrawing, DrawInViewCompactsThePointsTheViewMerges) {
    const ShapeRecord record = Wiggle();
    // x scaled to 50 percent: 0, 1, 2, 3 become 0, 0, 1, 1.
    ViewTransform view{100, 0, 50, 100, 0, 0};
    shape_.DrawInView(0, record, view);
    EXPECT_EQ(recorder_.Lines(), (Trace{TraceLine(100, 0, 101, 0, 0, 2)}));
}

TEST_F(BezierDrawing, DrawAlternateIsTheCurveDashedAndItsControlPolygonDotted) {
    EXPECT_EQ(shape_.DrawAlternate(0, Wiggle(), 0, 0), 0);
    EXPECT_EQ(recorder_.Lines(),
              (Trace{TraceLine(0, 0, 1, 0, 0, 2, 1), TraceLine(1, 0, 2, 0, 0, 2, 1),
                     TraceLine(2, 0, 3, 0, 0, 2, 1), TraceLine(0, 0, 2, 0, 0, 1, 2),
                     TraceLine(2, 0, 1, 0, 0, 1, 2), TraceLine(1, 0, 3, 0, 0, 1, 2)}));
    recorder_.Clear();
    // Straight records are their own polygon: drawn once, dashed.
    EXPECT_EQ(shape_.DrawAlternate(0, Bezier({{0, 0}, {5, 5}}), 0, 0), 2);
    EXPECT_EQ(recorder_.Lines(), (Trace{TraceLine(0, 0, 5, 5, 0, 1, 1)}));
    recorder_.Clear();
    EXPECT_EQ(shape_.DrawAlternate(0, Bezier({{0, 0}, {0, 0}, {1, 1}, {2, 2}}), 0, 0), -1);
    EXPECT_TRUE(recorder_.Lines().empty());
}

// The path (0, 0)-(1000, 0), pattern length 1000: a pattern x of 100 is the path's end.
TEST_F(BezierDrawing, AlongThePathPointsBeyondTheEndAreSkipped) {
    PathFixture path({{0, 0}, {1000, 0}}, {0, -1}, 1000, 20);
    // Out beyond x 100 and back to 60: the polyline joins the points on the path.
    const ShapeRecord record = Bezier({{0, 50}, {160, 50}, {160, 50}, {60, 50}});
    shape_.Flatten(record);
    Trace expected;
    std::int32_t lastX = 0;
    for (std::int32_t i = 1; i < shape_.FlatCount(); ++i) {
        const double x = shape_.FlatX(i) * 10.0;
        if (x <= 1000.0 && static_cast<std::int32_t>(x) != lastX) {
            expected.push_back(TraceLine(lastX, 0, static_cast<std::int32_t>(x), 0));
            lastX = static_cast<std::int32_t>(x);
        }
    }
    ASSERT_LT(expected.size(), 20u);  // some points were skipped
    Pen() = PenRecord{1, 0, 1, 0};
    shape_.DrawAlongPath(record, path.Get());
    EXPECT_EQ(recorder_.Lines(), expected);

    // A curve that starts beyond the end draws nothing, though it comes back.
    recorder_.Clear();
    shape_.DrawAlongPath(Bezier({{150, 50}, {50, 50}, {40, 50}, {30, 50}}), path.Get());
    EXPECT_TRUE(recorder_.Lines().empty());
}

TEST_F(BezierDrawing, AnInvalidCurveIsStillDrawnAlongThePath) {
    PathFixture path({{0, 0}, {1000, 0}}, {0, -1}, 1000, 20);
    Pen() = PenRecord{1, 0, 1, 0};
    // Points 0 and 1 equal: invalid, and the curve runs from x 0 to 30 percent.
    shape_.DrawAlongPath(Bezier({{0, 50}, {0, 50}, {30, 50}, {30, 50}}), path.Get());
    ASSERT_FALSE(recorder_.Lines().empty());
    EXPECT_EQ(recorder_.Lines().front().rfind("line 0 0 ", 0), 0u);
    EXPECT_EQ(recorder_.Lines().back(), TraceLine(297, 0, 300, 0));
}

// A shape laid on unit after unit keeps its flattened polyline for the next unit; it may
// serve only the record it was made from. Each record drawn after another is drawn as a
// fresh shape draws it.
TEST_F(BezierDrawing, AlongThePathEachRecordIsFlattenedFromItsOwnPoints) {
    PathFixture path({{0, 0}, {1000, 0}}, {0, -1}, 1000, 200);
    Pen() = PenRecord{1, 0, 1, 0};
    const ShapeRecord first = Bezier({{0, 0}, {30, 100}, {60, 0}, {90, 100}});
    ShapeRecord otherY = first;  // the same x: a cache keyed on them alone would serve it
    otherY.y[1] = 0.0;
    ShapeRecord otherScale = first;
    otherScale.scale = 0.5;
    ShapeRecord morePoints =
        Bezier({{0, 0}, {30, 100}, {60, 0}, {90, 100}, {95, 0}, {97, 50}, {99, 100}});
    ShapeRecord fewerPoints = morePoints;
    fewerPoints.pointCount = 4;  // the first curve alone; the points after it stay
    // Each is drawn right after the one before it in this list.
    const ShapeRecord* const sequence[] = {&first, &otherScale, &first,       &otherY,
                                           &first, &morePoints, &fewerPoints, &first};
    for (const ShapeRecord* next : sequence) {
        BezierShape fresh;
        recorder_.Clear();
        fresh.DrawAlongPath(*next, path.Get());
        const Trace expected = recorder_.Lines();
        ASSERT_FALSE(expected.empty());
        recorder_.Clear();
        shape_.DrawAlongPath(*next, path.Get());
        EXPECT_EQ(recorder_.Lines(), expected);
    }
    // Flattening another record in between (another use of the shape) is seen too.
    recorder_.Clear();
    shape_.DrawAlongPath(first, path.Get());
    const Trace expected = recorder_.Lines();
    shape_.Flatten(otherY);
    recorder_.Clear();
    shape_.DrawAlongPath(first, path.Get());
    EXPECT_EQ(recorder_.Lines(), expected);
}

TEST(BezierShape, DistanceToTheNearestPieceOfTheFlattenedCurve) {
    BezierShape shape;
    const ShapeRecord straight = Bezier({{0, 0}, {10, 0}, {20, 0}, {30, 0}});
    EXPECT_EQ(shape.DistanceTo(straight, 15, 5), 5.0);
    EXPECT_EQ(shape.DistanceTo(straight, 15, -2), 2.0);
    // Beyond both ends no piece gives a distance.
    EXPECT_EQ(shape.DistanceTo(straight, 40, 0), -1.0);
    // A single flattened point.
    EXPECT_EQ(shape.DistanceTo(Bezier({{0, 0}, {10, 0}}), 5, 0), -1.0);
    // Not validated: two equal points are still measured.
    EXPECT_EQ(shape.DistanceTo(Bezier({{0, 0}, {0, 0}, {30, 0}, {30, 0}}), 15, 4), 4.0);
}

}  // namespace
}  // namespace filigra
