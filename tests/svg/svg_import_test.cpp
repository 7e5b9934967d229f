// Drawings to pattern shapes: what each element, path command and transform becomes, how
// curves are held in a pattern's records, the mapping onto the unit, and what is listed as
// not carried over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <2geom/bezier-curve.h>
#include <2geom/elliptical-arc.h>

#include "pattern/pattern.h"
#include "svg/svg_curves.h"
#include "svg/svg_flatten.h"
#include "tests/svg/svg_test_support.h"

namespace filigra::svg {
namespace {

using testing::ImportText;
using testing::OnUnit;

// "L 0,50 100,50 w1 | B 0,50 ... w2": the records as text, coordinates as "%g".
std::string Describe(const std::vector<ShapeRecord>& shapes) {
    std::string text;
    for (const ShapeRecord& r : shapes) {
        if (!text.empty()) {
            text += " | ";
        }
        text += r.kind == kShapeKindLine ? "L" : "B";
        for (int p = 0; p < r.pointCount; ++p) {
            char point[64];
            std::snprintf(point, sizeof point, " %g,%g", r.x[p], r.y[p]);
            text += point;
        }
        text += " w" + std::to_string(r.width);
    }
    return text;
}

struct ShapeCase {
    const char* what;
    const char* body;  // elements on the unit (viewBox 0 0 100 100)
    const char* expected;
};

class ShapeCases : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeCases, GiveTheseRecords) {
    const auto imported = ImportText(OnUnit(GetParam().body));
    ASSERT_TRUE(imported.read) << imported.error.reason;
    ASSERT_TRUE(imported.mapped) << imported.mapError;
    EXPECT_EQ(Describe(imported.shapes), GetParam().expected) << GetParam().what;
}

const ShapeCase kShapeCases[] = {
    // One straight segment, the default stroke width of 1 user unit = 1 % of the band.
    {"line", R"~(<line x1="0" y1="50" x2="100" y2="50"/>)~", "L 0,50 100,50 w1"},
    // Every straight segment its own LINE; relative commands and H, V; Z closes.
    {"path of lines", R"~(<path d="M 10 10 h 20 V 30 l -20 0 z" stroke-width="4"/>)~",
     "L 10,10 30,10 w4 | L 30,10 30,30 w4 | L 30,30 10,30 w4 | L 10,30 10,10 w4"},
    {"polyline", R"~(<polyline points="0,0 10,10 20,0"/>)~", "L 0,0 10,10 w1 | L 10,10 20,0 w1"},
    {"polygon closes", R"~(<polygon points="0,0 10,10 20,0"/>)~",
     "L 0,0 10,10 w1 | L 10,10 20,0 w1 | L 20,0 0,0 w1"},
    {"rect", R"~(<rect x="10" y="20" width="30" height="40"/>)~",
     "L 10,20 40,20 w1 | L 40,20 40,60 w1 | L 40,60 10,60 w1 | L 10,60 10,20 w1"},
    // A quadratic curve raised to the cubic of the same curve.
    {"quadratic", R"~(<path d="M 0 50 Q 50 0 100 50"/>)~",
     "B 0,50 33.3333,16.6667 66.6667,16.6667 100,50 w1"},
    // The smooth quadratic reflects the control point: a run of two curves in one shape.
    {"smooth quadratic", R"~(<path d="M 0 50 Q 25 25 50 50 T 100 50"/>)~",
     "B 0,50 16.6667,33.3333 33.3333,33.3333 50,50 66.6667,66.6667 83.3333,66.6667 100,50 w1"},
    // Six cubic curves: five in one shape of 16 points, the sixth from the shared end.
    {"six cubics",
     R"~(<path d="M 0 50 C 5 40 10 40 15 50 S 25 60 30 50 S 40 40 45 50 S 55 60 60 50 S 70 40 75 50 S 85 60 90 50"/>)~",
     "B 0,50 5,40 10,40 15,50 20,60 25,60 30,50 35,40 40,40 45,50 50,60 55,60 60,50 65,40 "
     "70,40 75,50 w1 | B 75,50 80,60 85,60 90,50 w1"},
    // A straight segment ends the run; the next curve starts a new shape.
    {"curve, line, curve", R"~(<path d="M 0 0 C 10 10 20 10 30 0 L 40 0 C 50 10 60 10 70 0"/>)~",
     "B 0,0 10,10 20,10 30,0 w1 | L 30,0 40,0 w1 | B 40,0 50,10 60,10 70,0 w1"},
    // Both handles on their ends: the straight segment it traces.
    {"straight cubic", R"~(<path d="M 0 0 C 0 0 100 0 100 0"/>)~", "L 0,0 100,0 w1"},
    // A handle on its end point is nudged 0.001 along the curve (a record cannot hold it).
    {"handle on its end", R"~(<path d="M 0 0 C 0 0 50 50 100 0"/>)~",
     "B 0,0 0.000707107,0.000707107 50,50 100,0 w1"},
    // A run that comes back through one of its own points starts a new shape there.
    {"run through its own point",
     R"~(<path d="M 0 0 C 10 10 20 10 30 0 C 40 -10 50 -10 60 0 C 50 10 40 10 30 0"/>)~",
     "B 0,0 10,10 20,10 30,0 40,-10 50,-10 60,0 w1 | B 60,0 50,10 40,10 30,0 w1"},
    // A closed run may end on its first point.
    {"closed run", R"~(<path d="M 0 0 C 10 -10 20 -10 30 0 C 20 10 10 10 0 0 Z"/>)~",
     "B 0,0 10,-10 20,-10 30,0 20,10 10,10 0,0 w1"},
    // Transforms: the list applies right to left; a group's applies after the element's.
    {"translate and scale in one list",
     R"~(<line x1="0" y1="0" x2="10" y2="0" transform="translate(10 5) scale(2)"/>)~",
     "L 10,5 30,5 w2"},
    {"nested groups",
     R"~(<g transform="translate(10 5)"><g transform="scale(2 3)"><line x2="10" y2="10"/></g></g>)~",
     "L 10,5 30,35 w2"},
    {"rotate about a point",
     R"~(<line x1="50" y1="50" x2="60" y2="50" transform="rotate(90 50 50)"/>)~",
     "L 50,50 50,60 w1"},
    // transform-origin moves the point the transform turns about (the attribute or CSS).
    {"transform-origin",
     R"~(<line x1="50" y1="50" x2="60" y2="50" transform="rotate(90)" transform-origin="50 50"/>)~",
     "L 50,50 50,60 w1"},
    {"transform-origin in keywords and percentages",
     R"~(<line x1="50" y1="50" x2="60" y2="50" transform="rotate(90)" style="transform-origin: center"/><line x1="50" y1="50" x2="60" y2="50" transform="rotate(90)" transform-origin="top left"/><line x1="50" y1="50" x2="60" y2="50" transform="scale(2)" transform-origin="50% 100%"/>)~",
     "L 50,50 50,60 w1 | L -50,50 -50,60 w1 | L 50,0 70,0 w2"},
    {"skewX", R"~(<line x1="0" y1="0" x2="0" y2="10" transform="skewX(45)"/>)~", "L 0,0 10,10 w1"},
    {"skewY", R"~(<line x1="0" y1="0" x2="10" y2="0" transform="skewY(45)"/>)~", "L 0,0 10,10 w1"},
    {"matrix", R"~(<line x1="1" y1="2" x2="3" y2="4" transform="matrix(1 2 3 4 5 6)"/>)~",
     "L 12,16 20,28 w1"},
    // <use> copies its target, moved by x and y, with its own paint.
    {"use", R"~(<defs><line id="a" x2="10"/></defs><use href="#a" x="5" y="7" stroke-width="3"/>)~",
     "L 5,7 15,7 w3"},
    // Lengths in absolute units (96 pixels to the inch).
    {"absolute units", R"~(<line x1="0" y1="0" x2="0.25in" y2="0" stroke-width="3pt"/>)~",
     "L 0,0 24,0 w4"},
    // The style attribute wins over the presentation attribute.
    {"style", R"~(<line x2="10" stroke-width="1" style="stroke-width: 7"/>)~", "L 0,0 10,0 w7"},
    // What draws nothing gives nothing: zero-length segments, an empty rect.
    {"nothing", R"~(<path d="M 5 5 L 5 5 M 1 1"/><rect width="0" height="10"/>)~", ""},
    // <switch> draws its first child that applies; one that asks for extensions does not.
    {"switch",
     R"~(<switch><line x2="10" requiredExtensions="http://example.org/x"/><line x2="20"/><line x2="30"/></switch>)~",
     "L 0,0 20,0 w1"},
    // The band layer that export writes is left out.
    {"band layer", R"~(<g class="filigra-band"><path d="M 0 0 H 100"/></g>)~", ""},
};
INSTANTIATE_TEST_SUITE_P(Import, ShapeCases, ::testing::ValuesIn(kShapeCases));

// The viewBox maps onto the unit: x and y each by its own scale; with fit, the paths'
// bounding box instead.
TEST(Import, MapsTheViewBoxOrTheBoundingBoxOntoTheUnit) {
    const char* drawing = R"~(<svg xmlns="http://www.w3.org/2000/svg" viewBox="-50 0 200 50" stroke="red">
        <line x1="0" y1="10" x2="100" y2="20" stroke-width="5"/></svg>)~";
    EXPECT_EQ(Describe(ImportText(drawing).shapes), "L 25,20 75,40 w10");
    EXPECT_EQ(Describe(ImportText(drawing, true).shapes), "L 0,0 100,100 w50");
    // A flat bounding box: the other side's scale, centred.
    const char* flat = R"~(<svg xmlns="http://www.w3.org/2000/svg" stroke="red">
        <line x1="10" y1="10" x2="30" y2="10"/></svg>)~";
    EXPECT_EQ(Describe(ImportText(flat, true).shapes), "L 0,50 100,50 w5");
    // Without a viewBox, the width and height; with neither, only --fit maps.
    EXPECT_EQ(Describe(ImportText(R"~(<svg xmlns="http://www.w3.org/2000/svg" width="20mm"
        height="10mm" stroke="red"><line x2="37.7953"/></svg>)~")
                           .shapes),
              "L 0,0 50,0 w3");
    const auto unmapped = ImportText(flat);
    EXPECT_FALSE(unmapped.mapped);
    EXPECT_NE(unmapped.mapError.find("--fit"), std::string::npos);
}

// Every record import makes is one the library takes, whatever the curves: run over
// awkward curves (loops, cusps, handles on ends or on each other, tiny curves).
TEST(Import, EveryRecordIsValidForItsShape) {
    const auto imported = ImportText(OnUnit(R"~(
        <path d="M 10 10 C 10 10 10 10 20 20 C 20 20 20 20 10 10"/>
        <path d="M 0 0 C 50 50 50 50 100 0 C 100 0 0 100 0 0"/>
        <path d="M 0 0 C 100 100 0 100 100 0"/>
        <path d="M 50 50 c 0.00001 0 0.00002 0.00001 0.00003 0"/>
        <path d="M 0 0 C 30 30 30 30 0 0"/>
        <circle cx="50" cy="50" r="0.01"/>
        <path d="M 1000 1000 C 1000.00001 1000 1000.00002 1000 1000.00003 1000.00001"/>)~"));
    ASSERT_TRUE(imported.mapped);
    Pattern pattern;
    for (const ShapeRecord& r : imported.shapes) {
        ShapeRecord record = r;
        EXPECT_GE(pattern.ValidateRecord(record), 0) << Describe({record});
    }
    EXPECT_GE(imported.shapes.size(), 4u);
}

double CubicDistanceFromCircle(const CurvePiece& piece, Geom::Point centre, double radius) {
    double worst = 0.0;
    for (int k = 0; k <= 64; ++k) {
        const double t = k / 64.0;
        const double s = 1 - t;
        const Geom::Point p = piece.p[0] * (s * s * s) + piece.p[1] * (3 * s * s * t) +
                              piece.p[2] * (3 * s * t * t) + piece.p[3] * (t * t * t);
        worst = std::max(worst, std::fabs(Geom::distance(p, centre) - radius));
    }
    return worst;
}

// Arcs become cubics within the tolerance: measured against the true circle, not against
// what the fitting itself checks.
TEST(Import, ArcsBecomeCubicsWithinTheTolerance) {
    struct ArcCase {
        double radius;
        double from;  // angles in radians
        double sweep;
    };
    const ArcCase cases[] = {{1, 0, 0.3},   {10, 0.2, 1.5}, {50, 0, 3.1},
                             {50, 1, -6.2}, {200, 0, 6.28}, {1000, 2, 4}};
    for (const ArcCase& c : cases) {
        const Geom::Point centre(3, 4);
        const Geom::Point a = centre + Geom::Point::polar(c.from) * c.radius;
        const Geom::Point b = centre + Geom::Point::polar(c.from + c.sweep) * c.radius;
        const Geom::EllipticalArc arc(a, Geom::Point(c.radius, c.radius), 0,
                                      std::fabs(c.sweep) > M_PI, c.sweep > 0, b);
        std::vector<CurvePiece> pieces;
        AppendCurvePieces(arc, kArcTolerance, &pieces);
        double worst = 0.0;
        for (const CurvePiece& piece : pieces) {
            EXPECT_FALSE(piece.straight);
            worst = std::max(worst, CubicDistanceFromCircle(piece, centre, c.radius));
        }
        EXPECT_LE(worst, kArcTolerance) << "radius " << c.radius << " sweep " << c.sweep;
        EXPECT_EQ(pieces.front().p[0], a);
        EXPECT_EQ(pieces.back().p[3], b);
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].p[0], pieces[i - 1].p[3]);
        }
    }
}

// Fills, text, images, gradients, clip paths, markers, dashes and undefined units are
// listed with the element and its line; what can be carried over still is.
TEST(Import, ListsWhatIsNotCarriedOverWithElementAndLine) {
    const std::string drawing =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\" stroke=\"#000\">\n"  // 1
        "<path d=\"M 0 0 H 10\" fill=\"red\"/>\n"                                // 2
        "<text x=\"1\">hello</text>\n"                                           // 3
        "<image href=\"a.png\" width=\"5\" height=\"5\"/>\n"                     // 4
        "<defs><linearGradient id=\"g\"><stop/></linearGradient></defs>"
        "<path d=\"M 0 0 H 10\" fill=\"none\" stroke=\"url(#g)\"/>\n"            // 5
        "<g clip-path=\"url(#c)\"><path d=\"M 0 0 H 10\" fill=\"none\"/></g>\n"  // 6
        "<path d=\"M 0 0 H 10\" fill=\"none\" marker-end=\"url(#m)\"/>\n"        // 7
        "<line x2=\"2em\"/>\n"                                                   // 8
        "<path d=\"M 0 0 H 10\" fill=\"none\" stroke-dasharray=\"1 2\"/>\n"      // 9
        "<use href=\"other.svg#x\"/>\n"                                          // 10
        "<blink/>\n"                                                             // 11
        "<path d=\"M 0 0 H 10\" fill=\"none\" transform=\"wobble(3)\"/>\n"       // 12
        "</svg>\n";
    const auto imported = ImportText(drawing);
    ASSERT_TRUE(imported.mapped);
    struct Expected {
        int line;
        const char* element;
        const char* words;
        bool geometryLost;  // else paint, which a pattern has no place for
    };
    const Expected expected[] = {
        {2, "path", "fill red is not carried over", false},
        {3, "text", "text is not carried over", true},
        {4, "image", "images are not carried over", true},
        {5, "path", "gradient or pattern url(#g)", false},
        {6, "g", "clip-path url(#c) is not carried over", true},
        {7, "path", "markers url(#m)", true},
        {8, "line", "unit the drawing does not define", true},
        {9, "path", "dashes", false},
        {10, "use", "another file", true},
        {11, "blink", "not understood", true},
        {12, "path", "transform \"wobble(3)\" is not understood", true},
    };
    ASSERT_EQ(imported.notes.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(imported.notes[i].line, expected[i].line) << i;
        EXPECT_EQ(imported.notes[i].element, expected[i].element) << i;
        EXPECT_NE(imported.notes[i].reason.find(expected[i].words), std::string::npos)
            << imported.notes[i].reason;
        EXPECT_EQ(imported.notes[i].geometryLost, expected[i].geometryLost) << i;
    }
    // The paths of lines 2, 5, 6, 7 and 9: their outlines are carried over.
    EXPECT_EQ(imported.shapes.size(), 5u);
}

}  // namespace
}  // namespace filigra::svg

namespace filigra::svg {
namespace {

// Flattened onto the canvas, a path keeps within the tolerance with few points: every
// chord's middle lies within it of the circle, and the chords are not many more than the
// fewest that could do.
TEST(Flatten, PolylinesKeepWithinTheToleranceOfTheirPaths) {
    const std::string text =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"400\" "
        "viewBox=\"0 0 200 200\"><circle cx=\"100\" cy=\"100\" r=\"50\"/></svg>";
    Drawing drawing;
    DrawingError error;
    ASSERT_TRUE(ParseDrawing(text.data(), text.size(), &drawing, &error));
    std::vector<Polyline> polylines;
    std::vector<DrawingNote> notes;
    ASSERT_TRUE(
        FlattenDrawing(drawing, CanvasTransform(drawing), kFlattenTolerance, &polylines, &notes));
    EXPECT_TRUE(notes.empty());
    ASSERT_EQ(polylines.size(), 1u);
    const std::vector<Geom::Point>& points = polylines[0].points;
    // On the canvas: centre (200, 200), radius 100. A chord of angle a departs by
    // r (1 - cos(a / 2)): at least 45 chords keep within 0.25.
    const Geom::Point centre(200, 200);
    EXPECT_GE(points.size(), 46u);
    EXPECT_LE(points.size(), 200u);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        // The vertices lie on the arc's cubics, within half the tolerance of the circle.
        EXPECT_NEAR(Geom::distance(points[i], centre), 100.0, kFlattenTolerance / 2) << i;
        const Geom::Point middle = Geom::middle_point(points[i], points[i + 1]);
        EXPECT_NEAR(Geom::distance(middle, centre), 100.0, kFlattenTolerance) << i;
    }
    EXPECT_EQ(points.front(), points.back());
}

}  // namespace
}  // namespace filigra::svg
