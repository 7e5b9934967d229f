// The bounds of the SVG reader and import, each at its value and one past it (nesting,
// elements, bytes, curves, shapes); arcs held to their tolerance as the distance from the
// true arc; and elements that draw nothing, which are left out with a note.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <2geom/elliptical-arc.h>

#include "svg/svg_curves.h"
#include "svg/svg_export.h"
#include "svg/svg_flatten.h"
#include "tests/svg/svg_test_support.h"

namespace filigra::svg {
namespace {

using testing::ImportText;
using testing::OnUnit;

std::string Repeat(const std::string& text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

bool Reads(const std::string& text, DrawingError* error) {
    Drawing drawing;
    return ParseDrawing(text.data(), text.size(), &drawing, error);
}

// The outermost <svg> is depth 1: a line inside 254 groups is at depth 256.
TEST(Limits, NestingOf256IsReadAnd257Refused) {
    DrawingError error;
    const auto nested = [](std::size_t groups) {
        return OnUnit(Repeat("<g>", groups) + "<line x2=\"1\"/>" + Repeat("</g>", groups));
    };
    const auto deepest = ImportText(nested(254));
    ASSERT_TRUE(deepest.read) << deepest.error.reason;
    EXPECT_EQ(deepest.shapes.size(), 1u);
    EXPECT_FALSE(Reads(nested(255), &error));
    EXPECT_EQ(error.reason, "elements nested deeper than 256");
}

// The outermost <svg> counts as one element.
TEST(Limits, ElementsUpTo200000AreReadAndOneMoreRefused) {
    DrawingError error;
    EXPECT_TRUE(Reads(OnUnit(Repeat("<g/>", kMaxElements - 1)), &error)) << error.reason;
    EXPECT_FALSE(Reads(OnUnit(Repeat("<g/>", kMaxElements)), &error));
    EXPECT_NE(error.reason.find("more than 200000 elements"), std::string::npos) << error.reason;
}

// A drawing of exactly 16 MiB is read; one byte more is refused by the parser as it is, and
// from a file by its size before a byte is read (a sparse file).
TEST(Limits, DrawingOf16MiBIsReadAndOneByteMoreRefused) {
    const std::string head = OnUnit("<line x2=\"1\"/>");
    const std::string drawing = head + std::string(kMaxDrawingBytes - head.size(), ' ');
    ASSERT_EQ(drawing.size(), kMaxDrawingBytes);
    DrawingError error;
    EXPECT_TRUE(Reads(drawing, &error)) << error.reason;
    EXPECT_FALSE(Reads(drawing + " ", &error));
    EXPECT_EQ(error.reason, "more than 16777216 bytes");

    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("filigra-limit-" + std::to_string(::getpid()) + ".svg");
    std::ofstream(path, std::ios::binary) << drawing;
    Drawing read;
    EXPECT_TRUE(LoadDrawing(path.string(), &read, &error)) << error.reason;
    EXPECT_EQ(read.paths.size(), 1u);
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(kMaxDrawingBytes) + 1), 0);
    ::close(fd);
    EXPECT_FALSE(LoadDrawing(path.string(), &read, &error));
    EXPECT_EQ(error.reason,
              "is 16777217 bytes, more than the 16777216 a drawing may have; not read");
    std::filesystem::remove(path);
}

// The curves are counted while the path data is parsed (a subpath's start counts as one):
// the path stops being built at the limit.
TEST(Limits, CurvesUpTo500000AreReadAndOneMoreRefusedWhileParsing) {
    const auto path = [](std::size_t lines) {
        return OnUnit("<path d=\"M 0 0" + Repeat(" L 1 1", lines) + "\"/>");
    };
    DrawingError error;
    EXPECT_TRUE(Reads(path(kMaxCurves - 1), &error)) << error.reason;
    EXPECT_FALSE(Reads(path(kMaxCurves), &error));
    EXPECT_EQ(error.line, 2);
    EXPECT_EQ(error.reason, "more than 500000 curves in the drawing");
    // Starts of subpaths, which hold no curve, count too: an empty subpath costs as much.
    EXPECT_TRUE(Reads(OnUnit("<path d=\"" + Repeat("M 1 1 ", kMaxCurves) + "\"/>"), &error));
    EXPECT_FALSE(Reads(OnUnit("<path d=\"" + Repeat("M 1 1 ", kMaxCurves + 1) + "\"/>"), &error));
    EXPECT_EQ(error.reason, "more than 500000 curves in the drawing");
    // A points list likewise, before its path is built.
    EXPECT_FALSE(
        Reads(OnUnit("<polyline points=\"" + Repeat("0 0 ", kMaxCurves + 1) + "\"/>"), &error));
    EXPECT_EQ(error.reason, "more than 500000 curves in the drawing");
}

// Curves cut to viewports: a path of 333 333 curves that reaches out of three nested
// viewports counts three times, a line that reaches out of the innermost only once.
TEST(Limits, CurvesCutToViewportsUpTo1000000AreReadAndOneMoreRefused) {
    const auto drawing = [](int lines) {
        return OnUnit("<svg width=\"100\" height=\"100\"><svg width=\"90\" height=\"100\">"
                      "<svg width=\"80\" height=\"100\"><path d=\"M 0 0" +
                      Repeat(" L 1 1 L 0 0", (kMaxClipWork / 3 - 1) / 2) + " L 200 50\"/>" +
                      Repeat("\n<line x1=\"70\" y1=\"5\" x2=\"85\" y2=\"5\"/>", lines) +
                      "</svg></svg></svg>");
    };
    static_assert(kMaxClipWork % 3 == 1, "three cuts of the path and one line reach the limit");
    DrawingError error;
    EXPECT_TRUE(Reads(drawing(1), &error)) << error.reason;
    EXPECT_FALSE(Reads(drawing(2), &error));
    EXPECT_EQ(error.line, 4);
    EXPECT_EQ(error.reason, "clipping the paths to their viewports takes more than 1000000 steps");
}

// A drawing over the shape limit is refused as soon as the limit is passed, not after all
// of its shapes were built.
TEST(Limits, ShapesUpTo100000AreImportedAndMoreRefusedAtTheFirstOneOver) {
    const auto zigzag = [](std::size_t segments) {
        std::string d = "M 0 0";
        for (std::size_t i = 0; i < segments; ++i) {
            d += i % 2 == 0 ? " L 1 1" : " L 0 0";
        }
        return OnUnit("<path d=\"" + d + "\"/>");
    };
    const auto most = ImportText(zigzag(kMaxImportedShapes));
    ASSERT_TRUE(most.mapped) << most.mapError;
    EXPECT_EQ(most.shapes.size(), kMaxImportedShapes);

    const std::string text = zigzag(kMaxImportedShapes + 50000);
    Drawing drawing;
    DrawingError error;
    ASSERT_TRUE(ParseDrawing(text.data(), text.size(), &drawing, &error));
    ImportedShapes built;
    std::string reason;
    EXPECT_FALSE(DrawingToShapes(drawing, false, &built, &reason));
    EXPECT_EQ(reason, "line 2: the drawing gives more than 100000 shapes");
    EXPECT_EQ(built.shapes.size(), kMaxImportedShapes + 1);
}

// ---- arcs ----

struct ArcCase {
    const char* what;
    Geom::Point centre;
    double rx, ry;
    double turn;         // of the x axis, radians
    double from, sweep;  // angles of the ellipse's parameter, radians
};

Geom::Point OnEllipse(const ArcCase& c, double angle) {
    const Geom::Point p(c.rx * std::cos(angle), c.ry * std::sin(angle));
    return c.centre + p * Geom::Rotate(c.turn);
}

double DistanceToSegment(const Geom::Point& p, const Geom::Point& a, const Geom::Point& b) {
    const Geom::Point ab = b - a;
    const double length = Geom::dot(ab, ab);
    const double t = length > 0 ? std::clamp(Geom::dot(p - a, ab) / length, 0.0, 1.0) : 0.0;
    return Geom::distance(p, a + ab * t);
}

double DistanceToPolyline(const Geom::Point& p, const std::vector<Geom::Point>& line) {
    double best = INFINITY;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        best = std::min(best, DistanceToSegment(p, line[i], line[i + 1]));
    }
    return best;
}

Geom::Point CubicPoint(const CurvePiece& piece, double t) {
    const double s = 1 - t;
    return piece.p[0] * (s * s * s) + piece.p[1] * (3 * s * s * t) + piece.p[2] * (3 * s * t * t) +
           piece.p[3] * (t * t * t);
}

// The cubics keep within the tolerance of the arc both ways (every point of the cubics near
// the arc, every point of the arc near the cubics), measured on dense polylines of both,
// with the fewest parts that do: each case's count is pinned.
TEST(Arcs, CubicsKeepWithinTheToleranceOfTheTrueArcWithFewParts) {
    struct Row {
        ArcCase arc;
        std::size_t pieces;
    };
    const Row rows[] = {
        {{"small circle", {3, 4}, 1, 1, 0, 0, 0.3}, 1},
        {{"circle, quarter and a half", {3, 4}, 10, 10, 0, 0.2, 1.5}, 1},
        {{"half circle", {50, 50}, 50, 50, 0, 0, 3.1}, 3},
        {{"whole circle backwards", {50, 50}, 50, 50, 0, 1, -6.2}, 5},
        {{"large circle", {0, 0}, 1000, 1000, 0, 2, 4}, 5},
        {{"ellipse, turned", {50, 50}, 40, 12, 0.5, 0.3, 5.5}, 4},
        {{"flat ellipse", {50, 50}, 45, 0.2, 0, 0, 2 * M_PI - 1e-9}, 4},
        {{"flat ellipse, turned", {50, 50}, 45, 2, 1.1, -0.4, 3}, 2},
    };
    for (const Row& row : rows) {
        const ArcCase& c = row.arc;
        const Geom::Point a = OnEllipse(c, c.from);
        const Geom::Point b = OnEllipse(c, c.from + c.sweep);
        const Geom::EllipticalArc arc(a, Geom::Point(c.rx, c.ry), c.turn, std::fabs(c.sweep) > M_PI,
                                      c.sweep > 0, b);
        std::vector<CurvePiece> pieces;
        AppendCurvePieces(arc, kArcTolerance, &pieces);
        ASSERT_FALSE(pieces.empty()) << c.what;
        EXPECT_EQ(pieces.size(), row.pieces) << c.what;
        std::vector<Geom::Point> truth;
        constexpr int kArcPoints = 4000;
        for (int k = 0; k <= kArcPoints; ++k) {
            truth.push_back(OnEllipse(c, c.from + c.sweep * k / kArcPoints));
        }
        std::vector<Geom::Point> cubics;
        for (const CurvePiece& piece : pieces) {
            for (int k = pieces.size() == 1 || cubics.empty() ? 0 : 1; k <= 400; ++k) {
                cubics.push_back(CubicPoint(piece, k / 400.0));
            }
        }
        double away = 0;  // of the cubics from the arc
        for (std::size_t k = 0; k < cubics.size(); k += 3) {
            away = std::max(away, DistanceToPolyline(cubics[k], truth));
        }
        double uncovered = 0;  // of the arc from the cubics
        for (std::size_t k = 0; k < truth.size(); k += 7) {
            uncovered = std::max(uncovered, DistanceToPolyline(truth[k], cubics));
        }
        EXPECT_LE(away, kArcTolerance) << c.what;
        EXPECT_LE(uncovered, kArcTolerance) << c.what;
        EXPECT_EQ(pieces.front().p[0], a) << c.what;
        EXPECT_EQ(pieces.back().p[3], b) << c.what;
    }
}

// A cubic whose points all lie within a hair of the arc but run forward, back and forward
// again along it does not follow the arc: its deviation is infinite, so that a fit never
// takes it. The same arc's cubic that runs in order keeps within the hair.
TEST(Arcs, ACubicThatTurnsBackAlongTheArcDoesNotFollowIt) {
    // 100 units of a circle of radius 1 000 000: within 0.00125 of its chord, far within
    // the tolerance.
    const Geom::Point a(-50, 0);
    const Geom::Point b(50, 0);
    const Geom::EllipticalArc arc(a, Geom::Point(1e6, 1e6), 0, false, true, b);
    auto along = [&](double t) { return a + (b - a) * t; };
    CurvePiece forward;
    forward.p[0] = a;
    forward.p[1] = along(1.0 / 3);
    forward.p[2] = along(2.0 / 3);
    forward.p[3] = b;
    EXPECT_LE(ArcDeviation(arc, {forward}), kArcTolerance / 4);
    // Along the chord to 0.57 of the way, back to 0.46 and on to the end.
    CurvePiece turning = forward;
    turning.p[1] = along(1.5);
    turning.p[2] = along(-0.5);
    EXPECT_EQ(ArcDeviation(arc, {turning}), std::numeric_limits<double>::infinity());
}

struct NearStraightCase {
    const char* what;
    const char* body;
    const char* kinds;  // L for each LINE, B for each BEZIER
};

// An arc that hardly bends, or a very flat ellipse, takes the parts its tolerance needs; an
// arc of rays beyond any size is the straight line SVG draws.
TEST(Arcs, NearlyStraightArcsTakeFewShapes) {
    const NearStraightCase cases[] = {
        {"radius 1e5", R"~(<path d="M 10 10 A 100000 100000 0 0 1 90 90"/>)~", "LL"},
        {"radius 1e300", R"~(<path d="M 10 10 A 1e300 1e300 0 0 1 90 90"/>)~", "L"},
        {"radius 1e300, turned", R"~(<path d="M 10 10 A 1e300 1e299 30 0 0 90 20"/>)~", "L"},
        {"flat ellipse", R"~(<ellipse cx="50" cy="50" rx="45" ry="0.2"/>)~", "B"},
    };
    for (const NearStraightCase& c : cases) {
        const auto imported = ImportText(OnUnit(c.body));
        ASSERT_TRUE(imported.mapped) << c.what << ": " << imported.mapError;
        std::string kinds;
        for (const ShapeRecord& r : imported.shapes) {
            kinds += r.kind == kShapeKindLine ? "L" : "B";
        }
        EXPECT_EQ(kinds, c.kinds) << c.what;
        EXPECT_TRUE(imported.notes.empty()) << c.what << ": " << imported.notes[0].reason;
    }
}

// The viewBox onto the canvas as preserveAspectRatio says: where the corners of a viewBox of
// 0 0 10 10 land on a canvas of 40 by 20.
TEST(Canvas, FollowsPreserveAspectRatio) {
    struct Row {
        const char* aspect;  // nullptr: none given
        Geom::Point topLeft, bottomRight;
    };
    const Row rows[] = {
        {nullptr, {10, 0}, {30, 20}},         {"xMidYMid meet", {10, 0}, {30, 20}},
        {"xMinYMax", {0, 0}, {20, 20}},       {"xMaxYMin meet", {20, 0}, {40, 20}},
        {"none", {0, 0}, {40, 20}},           {"xMidYMid slice", {0, -10}, {40, 30}},
        {"xMinYMin slice", {0, 0}, {40, 40}}, {"defer xMaxYMax slice", {0, -20}, {40, 20}},
        {"sideways", {10, 0}, {30, 20}},  // not understood: the default, with a note
    };
    for (const Row& row : rows) {
        const std::string text =
            std::string(
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\" "
                "viewBox=\"0 0 10 10\"") +
            (row.aspect ? std::string(" preserveAspectRatio=\"") + row.aspect + "\"" : "") + "/>";
        Drawing drawing;
        DrawingError error;
        ASSERT_TRUE(ParseDrawing(text.data(), text.size(), &drawing, &error)) << error.reason;
        const Geom::Affine canvas = CanvasTransform(drawing);
        const char* what = row.aspect ? row.aspect : "(none)";
        EXPECT_EQ(Geom::Point(0, 0) * canvas, row.topLeft) << what;
        EXPECT_EQ(Geom::Point(10, 10) * canvas, row.bottomRight) << what;
        EXPECT_EQ(drawing.notes.size(), std::string(what) == "sideways" ? 1u : 0u) << what;
    }
}

// ---- what draws nothing ----

struct NothingCase {
    const char* what;
    const char* body;  // on the unit, stroked in black and not filled unless it says
    std::size_t shapes;
    const char* words;  // in the one note; "" for none
};

TEST(DrawsNothing, IsLeftOutWithANoteThatLosesNoGeometry) {
    const NothingCase cases[] = {
        {"neither stroke nor fill", R"~(<rect width="10" height="10" stroke="none"/>)~", 0,
         "neither stroked (stroke none) nor filled (fill none): draws nothing; left out"},
        {"stroke none, fill none", R"~(<rect width="10" height="10" stroke="none" fill="none"/>)~",
         0, "stroke none"},
        {"stroke-width 0", R"~(<path d="M 0 0 H 10" stroke-width="0"/>)~", 0, "stroke-width 0"},
        {"stroke-opacity 0", R"~(<path d="M 0 0 H 10" stroke-opacity="0"/>)~", 0,
         "stroke-opacity 0"},
        {"a line's fill", R"~(<line x2="10" stroke="none" fill="red"/>)~", 0, "a line has no fill"},
        {"hidden", R"~(<path d="M 0 0 H 10" visibility="hidden"/>)~", 0,
         "visibility hidden: draws nothing"},
        {"opacity 0", R"~(<path d="M 0 0 H 10" opacity="0"/>)~", 0, "opacity 0: draws nothing"},
        {"group of opacity 0, one note",
         R"~(<g opacity="0%"><path d="M 0 0 H 10"/><path d="M 0 5 H 10"/></g>)~", 0,
         "opacity 0%: draws nothing"},
        {"a visible child of a hidden group",
         R"~(<g visibility="hidden"><path d="M 0 0 H 10" visibility="visible"/></g>)~", 1, ""},
        {"filled only: its outline is kept",
         R"~(<rect width="10" height="10" stroke="none" fill="red" stroke-width="3"/>)~", 4,
         "the fill red is not carried over"},
    };
    for (const NothingCase& c : cases) {
        const auto imported = ImportText(OnUnit(c.body));
        ASSERT_TRUE(imported.mapped) << c.what << ": " << imported.mapError;
        EXPECT_EQ(imported.shapes.size(), c.shapes) << c.what;
        if (*c.words == '\0') {
            EXPECT_TRUE(imported.notes.empty()) << c.what;
            continue;
        }
        ASSERT_FALSE(imported.notes.empty()) << c.what;
        EXPECT_NE(imported.notes[0].reason.find(c.words), std::string::npos)
            << c.what << ": " << imported.notes[0].reason;
        EXPECT_EQ(imported.notes[0].line, 2) << c.what;
        for (const DrawingNote& note : imported.notes) {
            EXPECT_FALSE(note.geometryLost) << c.what << ": " << note.reason;
        }
    }
    // Where the width of a filled outline came from.
    const auto filled = ImportText(
        OnUnit(R"~(<rect width="10" height="10" stroke="none" fill="red" stroke-width="3"/>)~"));
    ASSERT_EQ(filled.notes.size(), 2u);
    EXPECT_EQ(filled.notes[1].reason,
              "is only filled: its outline gets WIDTH=3 from stroke-width 3");
    EXPECT_EQ(filled.shapes[0].width, 3);
}

// A shape of WIDTH=0 draws the thinnest line: its export is a hairline, not a stroke of width
// 0 (which draws nothing and would not come back).
TEST(DrawsNothing, ExportOfWidthZeroComesBackAsWidthZero) {
    ShapeRecord line{};
    line.kind = kShapeKindLine;
    line.pointCount = 2;
    line.x[1] = 100;
    line.y[0] = line.y[1] = 50;
    line.scale = 1.0;
    std::vector<int> skipped;
    const auto imported = ImportText(PatternToSvg({line}, {true}, &skipped));
    ASSERT_EQ(imported.shapes.size(), 1u);
    EXPECT_EQ(imported.shapes[0].width, 0);
    EXPECT_TRUE(imported.notes.empty());
}

}  // namespace
}  // namespace filigra::svg
