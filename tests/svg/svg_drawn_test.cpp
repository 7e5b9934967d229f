// What SVG draws of small drawings, each of one thing a renderer does that an import can get
// wrong unseen: the reader's paths against the path data SVG draws, every loss named, the
// lines along the paths on the same geometry, and --fit of what is drawn only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <2geom/pathvector.h>
#include <2geom/svg-path-parser.h>

#include "svg/svg_flatten.h"
#include "tests/svg/svg_cases.h"
#include "tests/svg/svg_test_support.h"

namespace filigra::svg {
namespace {

using testing::DrawnCase;
using testing::DrawnCases;
using testing::ImportText;

// Samples of every curve of the paths.
std::vector<Geom::Point> Samples(const Geom::PathVector& paths) {
    constexpr int kSamples = 16;
    std::vector<Geom::Point> points;
    for (const Geom::Path& path : paths) {
        for (const Geom::Curve& curve : path) {
            for (int i = 0; i <= kSamples; ++i) {
                points.push_back(curve.pointAt(double(i) / kSamples));
            }
        }
    }
    return points;
}

// How far the farthest sample of `a` lies from `b`.
double Departure(const Geom::PathVector& a, const Geom::PathVector& b) {
    double farthest = 0.0;
    for (const Geom::Point& p : Samples(a)) {
        const auto t = b.nearestTime(p);
        farthest = std::max(farthest, t ? Geom::distance(p, b.pointAt(*t)) : INFINITY);
    }
    return farthest;
}

Geom::PathVector Polylines(const std::vector<Polyline>& polylines) {
    Geom::PathVector paths;
    for (const Polyline& polyline : polylines) {
        Geom::Path path(polyline.points.front());
        for (std::size_t i = 1; i < polyline.points.size(); ++i) {
            path.appendNew<Geom::LineSegment>(polyline.points[i]);
        }
        paths.push_back(path);
    }
    return paths;
}

// The reader's paths are what SVG draws; what it cannot carry is named, nothing else; and the
// polylines that lines along the drawing follow are the same paths. A failed assertion ends
// its case alone.
void CheckDrawnCase(const DrawnCase& c) {
    SCOPED_TRACE(c.what);
    const auto imported = ImportText(c.drawing);
    ASSERT_TRUE(imported.read) << imported.error.reason;
    if (c.shapes >= 0) {
        EXPECT_EQ(imported.shapes.size(), std::size_t(c.shapes));
    }
    std::vector<std::string> lost;
    for (const DrawingNote& note : imported.notes) {
        if (note.geometryLost) {
            lost.push_back(note.reason);
        }
    }
    ASSERT_EQ(lost.size(), c.lost.size()) << (lost.empty() ? "" : lost.front());
    for (std::size_t i = 0; i < lost.size(); ++i) {
        EXPECT_NE(lost[i].find(c.lost[i]), std::string::npos) << lost[i];
    }
    Geom::PathVector read;
    for (const DrawnPath& path : imported.drawing.paths) {
        read.insert(read.end(), path.geometry.begin(), path.geometry.end());
    }
    const Geom::PathVector drawn = Geom::parse_svg_path(c.drawn);
    if (drawn.empty()) {
        EXPECT_TRUE(read.empty());
        EXPECT_TRUE(imported.shapes.empty());
        return;
    }
    ASSERT_FALSE(read.empty());
    EXPECT_LT(Departure(read, drawn), 1e-6);
    EXPECT_LT(Departure(drawn, read), 1e-6);
    for (const DrawnPath& path : imported.drawing.paths) {
        EXPECT_DOUBLE_EQ(path.strokeWidth, 2.0);
    }
    // The canvas is the viewBox itself: the polylines keep within the flattening's
    // tolerance and the rounding to whole units.
    std::vector<Polyline> polylines;
    std::vector<DrawingNote> notes;
    ASSERT_TRUE(FlattenDrawing(imported.drawing, CanvasTransform(imported.drawing),
                               kFlattenTolerance, &polylines, &notes));
    const Geom::PathVector along = Polylines(polylines);
    EXPECT_LT(Departure(along, drawn), kFlattenTolerance + 1e-9);
    EXPECT_LT(Departure(drawn, along), kFlattenTolerance + 1e-9);
}

TEST(Drawn, ReaderKeepsWhatSvgDrawsAndNamesWhatItLoses) {
    for (const DrawnCase& c : DrawnCases()) {
        CheckDrawnCase(c);
    }
}

// --fit maps the box of what is drawn: not the point a matrix of zeros collapses a path to,
// nor the line a scale of 0 makes of a square (SVG draws nothing through a transform that
// cannot be inverted), nor a line of no length.
TEST(Drawn, FitCountsOnlyWhatIsDrawn) {
    const auto imported = ImportText(
        testing::Unit("<line/><path transform=\"matrix(0 0 0 0 0 0)\" d=\"M 0 0 L 100 100\"/>"
                      "<rect width=\"90\" height=\"90\" transform=\"scale(1 0)\"/>"
                      "<path d=\"M 0 0 L 0 0\" stroke-linecap=\"round\"/>"
                      "<line x1=\"20\" y1=\"20\" x2=\"60\" y2=\"40\"/>"),
        true);
    ASSERT_TRUE(imported.mapped) << imported.mapError;
    ASSERT_EQ(imported.shapes.size(), 1u);
    const ShapeRecord& line = imported.shapes[0];
    EXPECT_EQ(line.kind, kShapeKindLine);
    EXPECT_DOUBLE_EQ(line.x[0], 0.0);
    EXPECT_DOUBLE_EQ(line.y[0], 0.0);
    EXPECT_DOUBLE_EQ(line.x[1], 100.0);
    EXPECT_DOUBLE_EQ(line.y[1], 100.0);

    // A drawing of no size gives its nested viewports none: placed, neither fitted nor
    // clipped, and the viewBox it cannot fit named.
    const auto sizeless = ImportText(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" stroke=\"black\"><svg x=\"10\">"
        "<line x2=\"90\" y2=\"100\"/></svg><svg viewBox=\"0 0 1 1\"><line x2=\"1\"/></svg></svg>",
        true);
    ASSERT_TRUE(sizeless.mapped) << sizeless.mapError;
    ASSERT_EQ(sizeless.shapes.size(), 2u);
    EXPECT_DOUBLE_EQ(sizeless.shapes[0].x[0], 10.0);
    EXPECT_DOUBLE_EQ(sizeless.shapes[0].x[1], 100.0);
    ASSERT_EQ(sizeless.notes.size(), 1u);
    EXPECT_NE(sizeless.notes[0].reason.find("the viewport has no size"), std::string::npos);
}

}  // namespace
}  // namespace filigra::svg
