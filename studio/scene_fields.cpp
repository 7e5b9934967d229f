/*
 * Holds the limits and help texts for the fields of a scene's two kinds of call, hatches and
 * decorative lines, and checks proposed values against them. A caller finds a field's row by call
 * kind and key, then passes the row with a number to the value check; vertices, the vertex count
 * and the limit rectangle have checks of their own. Each check returns an empty string to accept
 * and a message for the user to refuse. The angle description refuses nothing: it tells what a
 * hatch set will look like at a given angle. The tables are constant and no state is kept between
 * calls, so the checks can run in any order.
 */
#include "studio/scene_fields.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/toolbox.h"

namespace filigra::studio {

namespace {

// The limits are doubles because values are checked as doubles; a double holds every signed 32-bit
// integer exactly, so both ends compare without rounding.
constexpr double kInt32Low = std::numeric_limits<std::int32_t>::min();
constexpr double kInt32High = std::numeric_limits<std::int32_t>::max();
constexpr double kLargestComponent = 255.0;
// A direction repeats every full turn.
constexpr double kFullTurn = 360.0;
// A line looks the same when turned half round, so visible line angles are folded by this amount
// and not by a full turn.
constexpr double kHalfTurn = 180.0;
constexpr double kQuarterTurn = 90.0;
// The hatch steps its first set down the drawing rectangle and its second across it, and
// draws neither when its lines run closer to the stepping axis than this component.
constexpr double kSteepestComponent = 0.1;
// Beyond these no line of a set reaches a picture the studio draws.
constexpr double kWidestPen = 10000.0;
constexpr double kWidestSpacing = 1000000.0;
constexpr double kLargestScale = 1000.0;
// Bases below 2 make the line refuse its record; above this one pattern outgrows any
// picture.
constexpr double kSmallestBase = 2.0;
constexpr double kLargestBase = 100000.0;
// Modes from 4000 on choose the centred band like the thousands 1 and read the same file.
constexpr double kLargestMode = 3999.0;

// For example 256 would draw as 0, 300 as 44 and -1 as 255, which is why both ends share this
// text.
constexpr const char* kColourBeyond =
    "the library uses only the low 8 bits of a colour component, so a value outside 0 to 255 "
    "draws as another one";

// The values follow the order of FieldRange's members: key, whether fractions are allowed, low,
// high, whether the low end itself is excluded, the meaning, then the reasons given below and
// above the range. The rows written out in full must keep the same order, since the neighbouring
// flags and texts would swap without a compile error.
#define FILIGRA_COLOUR(key, what) \
    {key, false, 0.0, kLargestComponent, false, what, kColourBeyond, kColourBeyond}

const char* const kStyleMeaning =
    "line style of the set: 0 off, 1 solid, 2 dotted, 3 dashed, 4 dash-dot, 5 dash-dot-dot";
const char* const kStyleBelow = "a style below 0 turns the set off as 0 does";
const char* const kStyleAbove = "a style of 6 or more draws solid lines, as 1 does";
const char* const kWidthBelow = "a width below 0 turns the set off as 0 does";
const char* const kWidthAbove = "a pen wider than 10000 drawing units covers any picture";
const char* const kSpacingBelow = "a spacing below 0 turns the set off as 0 does";
const char* const kSpacingAbove =
    "lines more than 1000000 drawing units apart never meet a picture";
const char* const kAngleBeyond =
    "a direction repeats every 360 degrees: give the angle from -360 to 360";
// Scale is the field whose low end is excluded, so this text also answers a value of exactly 0,
// unlike the width and spacing texts, where 0 is accepted as off.
const char* const kScaleBelow =
    "with a scale of 0 or less the lines' step is 0 or less and the set draws nothing (turn "
    "it off with style 0 instead)";
const char* const kScaleAbove = "a scale above 1000 draws a single line or none on any picture";
const char* const kPassValue =
    "handed on with the call and read by nothing: any signed 32-bit value";
const char* const kBaseBelow = "below 2 the library refuses the record and draws nothing";
const char* const kBaseAbove = "one pattern longer than 100000 drawing units outgrows any picture";

const std::vector<FieldRange> kHatchFields = {
    FILIGRA_COLOUR("lineRed", "red of the hatch lines, 0 to 255"),
    FILIGRA_COLOUR("lineGreen", "green of the hatch lines, 0 to 255"),
    FILIGRA_COLOUR("lineBlue", "blue of the hatch lines, 0 to 255"),
    {"style1", false, 0.0, 5.0, false, kStyleMeaning, kStyleBelow, kStyleAbove},
    {"width1", false, 0.0, kWidestPen, false,
     "pen width before scaling: the pen is width1 x scale1 drawing units, at least 1; 0 turns "
     "the set off",
     kWidthBelow, kWidthAbove},
    {"spacing1", false, 0.0, kWidestSpacing, false,
     "distance between neighbouring lines, at right angles to them, before scaling: "
     "spacing1 x scale1 drawing units; 0 turns the set off",
     kSpacingBelow, kSpacingAbove},
    {"angle1", true, -kFullTurn, kFullTurn, false,
     "degrees; 0 draws horizontal lines and a positive angle turns them counter-clockwise on "
     "the page (toward smaller y as x grows). The lines are stepped down the polygon: from "
     "about 84.3 to 95.7 degrees (and the same half a turn on) the set draws nothing",
     kAngleBeyond, kAngleBeyond},
    {"scale1", true, 0.0, kLargestScale, true,
     "drawing units per unit of width1 and spacing1", kScaleBelow, kScaleAbove},
    {"style2", false, 0.0, 5.0, false, kStyleMeaning, kStyleBelow, kStyleAbove},
    {"width2", false, 0.0, kWidestPen, false,
     "pen width before scaling: the pen is width2 x scale2 drawing units, at least 1; 0 turns "
     "the set off",
     kWidthBelow, kWidthAbove},
    {"spacing2", false, 0.0, kWidestSpacing, false,
     "distance between neighbouring lines, at right angles to them, before scaling: "
     "spacing2 x scale2 drawing units; 0 turns the set off",
     kSpacingBelow, kSpacingAbove},
    {"angle2", true, -kFullTurn, kFullTurn, false,
     "degrees; 0 draws vertical lines and a positive angle turns them counter-clockwise, as "
     "for the first set: the second set's lines lie a quarter turn from the first set's at "
     "the same angle, so equal angles cross at right angles (angle1 30 with angle2 120 gives "
     "parallel sets). The lines are stepped across the polygon: within about 5.7 degrees of "
     "90 (nearly horizontal lines) the set draws nothing",
     kAngleBeyond, kAngleBeyond},
    {"scale2", true, 0.0, kLargestScale, true,
     "drawing units per unit of width2 and spacing2", kScaleBelow, kScaleAbove},
    {"fillBackground", false, 0.0, 1.0, false,
     "1 fills the polygon (within its rectangle and the limit rectangle) with the background "
     "colour before the lines; 0 leaves it as it is",
     "a flag is 0 or 1", "every value other than 0 fills: the studio writes 1"},
    FILIGRA_COLOUR("backRed", "red of the background, 0 to 255"),
    FILIGRA_COLOUR("backGreen", "green of the background, 0 to 255"),
    FILIGRA_COLOUR("backBlue", "blue of the background, 0 to 255"),
    {"passValue", false, kInt32Low, kInt32High, false, kPassValue, "", ""},
};

// By the meanings given here, mode 2150 reads 150.KZS and lays the band on the right of the path,
// and a patternLengthBase of 400 with HABA= 100 gives a pattern 200 drawing units long. Some keys,
// such as lineRed and passValue, also occur in the hatch table, so a key identifies a row only
// together with its call kind.
const std::vector<FieldRange> kLineFields = {
    FILIGRA_COLOUR("lineRed",
                   "red of the line, 0 to 255 (an unusable definition draws in pure red)"),
    FILIGRA_COLOUR("lineGreen", "green of the line, 0 to 255"),
    FILIGRA_COLOUR("lineBlue", "blue of the line, 0 to 255"),
    {"definitionMode", false, 0.0, kLargestMode, false,
     "how the definition file is found: 2 definitionName (with its extension) in the folder; "
     "3 definitionName in the folder with .KZS added; 100 to 999 the numbered file N.KZS in "
     "the folder, band centred; with 1000, 2000 or 3000 added, the file of the last three "
     "digits with the band centred on the path, wholly on its right (seen along the path on "
     "the page) or wholly on its left; every other mode takes definitionName as the file's "
     "path, from the scene's folder",
     "a mode below 0 takes the name as a path, as 0 does",
     "from 4000 on a mode reads the same file as with 1000 and centres the band"},
    {"patternLengthBase", false, kSmallestBase, kLargestBase, false,
     "the length of one pattern along the path, in drawing units, for a definition of HABA= "
     "200 (the length is base x HABA / 200); the path is then cut into units of equal length",
     kBaseBelow, kBaseAbove},
    {"bandWidthBase", false, kSmallestBase, kLargestBase, false,
     "the width of the band across the path, in drawing units, for a definition of HABA= 200 "
     "(the width is base x HABA / 200); a shape's pen is its width in percent of the band",
     kBaseBelow, kBaseAbove},
    {"passValue", false, kInt32Low, kInt32High, false, kPassValue, "", ""},
};

#undef FILIGRA_COLOUR

// Ten significant digits are enough to print both 32-bit limits in full; the default six would
// turn 2147483647 into 2.14748e+09 in a message. Whole values come out without a decimal point.
std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// The visible direction of lines whose direction vector is (ux, uy) with y down, in degrees
// from 0 to below 180, counter-clockwise.
double LineAngle(double ux, double uy) {
    // The y is negated because it grows downwards while the angle is counted counter-clockwise as
    // seen. A direction of (1, -1) gives 45 degrees; (1, 1) gives -45, which the first loop lifts
    // to 135.
    double degrees = std::atan2(-uy, ux) * kHalfTurn / std::acos(-1.0);
    while (degrees < 0.0) {
        degrees += kHalfTurn;
    }
    // Runs after the lifting loop on purpose: a direction pointing straight left gives 180, and a
    // tiny negative angle can round to 180 when lifted. Both must end at 0 to stay below a half
    // turn.
    while (degrees >= kHalfTurn) {
        degrees -= kHalfTurn;
    }
    return degrees;
}

}  // namespace

const std::vector<FieldRange>& HatchFields() { return kHatchFields; }
const std::vector<FieldRange>& LineFields() { return kLineFields; }

// Every kind other than a hatch gets the line table, so a new call kind needs its own case here
// and in the vertex check.
const std::vector<FieldRange>& FieldsOf(SceneCallKind kind) {
    return kind == SceneCallKind::kHatch ? kHatchFields : kLineFields;
}

// Compares the key exactly, including case, and returns null when this kind has no such field:
// width1 is found for a hatch but not for a line. The pointer refers into the constant table, so
// the caller must not free it.
const FieldRange* FindField(SceneCallKind kind, const std::string& key) {
    for (const FieldRange& field : FieldsOf(kind)) {
        if (key == field.key) {
            return &field;
        }
    }
    return nullptr;
}

// Checks one value against its row and returns the first objection. With scale1, 0 is refused
// because its low end is open, while 1000 passes; with style1, 6 is refused with the range 0 to 5
// followed by the row's reason.
std::string RefuseValue(const FieldRange& field, double value) {
    const std::string range =
        std::string(field.key) + " must lie " +
        (field.lowOpen ? "above " + Number(field.low) + " up to " + Number(field.high)
                       : "from " + Number(field.low) + " to " + Number(field.high));
    // Must come before the range tests: every comparison with NaN is false, so NaN would slip past
    // both limits.
    if (!std::isfinite(value)) {
        return range + ": " + Number(value) + " is no number the library can use";
    }
    // Tested before the range, so -0.5 for a style is reported as not whole and not as too low.
    if (!field.real && std::trunc(value) != value) {
        return std::string(field.key) + " must be a whole number";
    }
    if (value < field.low || (field.lowOpen && value == field.low)) {
        return range + ": " + field.below;
    }
    if (value > field.high) {
        return range + ": " + field.above;
    }
    return "";
}

// Checks the number of vertices first and then every coordinate, stopping at the first bad vertex.
// The minimum counts come from constants but are also written out in the two messages, so they
// have to be changed together.
std::string RefuseVertices(SceneCallKind kind, const std::vector<IntPoint>& vertices) {
    const std::int32_t fewest =
        kind == SceneCallKind::kHatch ? kFewestHatchVertices : kFewestLineVertices;
    if (vertices.size() < static_cast<std::size_t>(fewest)) {
        return kind == SceneCallKind::kHatch
                   ? "a hatch needs at least 3 vertices: with fewer the library draws nothing"
                   : "a decorative line needs at least 2 vertices: with fewer the library "
                     "refuses the record";
    }
    if (vertices.size() > static_cast<std::size_t>(kMostSceneVertices)) {
        return "at most " + std::to_string(kMostSceneVertices) + " vertices";
    }
    for (const IntPoint& v : vertices) {
        if (v.x < -kLargestSceneCoordinate || v.x > kLargestSceneCoordinate ||
            v.y < -kLargestSceneCoordinate || v.y > kLargestSceneCoordinate) {
            return "a vertex's x and y must lie from " + std::to_string(-kLargestSceneCoordinate) +
                   " to " + std::to_string(kLargestSceneCoordinate) +
                   ": the hatch's sums of heights stay inside 32 bits there";
        }
    }
    return "";
}

// A count smaller than the list is accepted, as is 0, even for an empty list. The sign is tested
// first, so the conversion to unsigned sees only non-negative counts.
std::string RefuseVertexCount(std::int64_t count, std::size_t vertices) {
    if (count < 0 || static_cast<std::uint64_t>(count) > vertices) {
        return "vertexCount must lie from 0 to the number of vertices (" +
               std::to_string(vertices) +
               "): the library would read past the list, and a negative count draws nothing";
    }
    return "";
}

// The sides are bounded before they are compared with each other. Equal opposite sides are refused
// too: left 10 with right 10 has no width.
std::string RefuseLimitRect(const IntRect& rect) {
    const std::int32_t sides[4] = {rect.left, rect.top, rect.right, rect.bottom};
    for (const std::int32_t side : sides) {
        if (side < -kLargestSceneCoordinate || side > kLargestSceneCoordinate) {
            return "the limit rectangle's sides must lie from " +
                   std::to_string(-kLargestSceneCoordinate) + " to " +
                   std::to_string(kLargestSceneCoordinate);
        }
    }
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        return "the limit rectangle needs left < right and top < bottom: one without width or "
               "height lets nothing be drawn";
    }
    return "";
}

// Describes the set from its direction vector, using the second set's quarter-turn offset and its
// other stepping axis.
std::string AngleEffect(bool second, double angle) {
    double ux = 0.0;
    double uy = 0.0;
    if (!second) {
        Tools().DirectionOfAngle(angle, &ux, &uy);
        // Reversing the vector leaves the line unchanged. Without it, every direction pointing
        // left, such as a horizontal line at 180 degrees, would fall below the threshold and be
        // reported as drawing nothing. A component of 0.1 corresponds to about 84.3 degrees.
        if (ux < 0.0) {
            ux = -ux;
            uy = -uy;
        }
        if (ux < kSteepestComponent) {
            return "draws nothing: lines this steep cannot be stepped down the polygon";
        }
    } else {
        // The second set is measured from the vertical, hence the quarter turn taken off; the
        // added full turn changes no direction. With angle 90 the lines are horizontal, uy is
        // about 0 and the set draws nothing.
        Tools().DirectionOfAngle(angle + kFullTurn - kQuarterTurn, &ux, &uy);
        if (uy < 0.0) {
            ux = -ux;
            uy = -uy;
        }
        if (uy < kSteepestComponent) {
            return "draws nothing: lines this flat cannot be stepped across the polygon";
        }
    }
    char text[96];
    // The angle reported is that of the lines on the page and not the field's value: for the
    // second set, 0 reads as 90.0 and 30 as 120.0.
    std::snprintf(text, sizeof text,
                  "lines at %.1f degrees from horizontal, counter-clockwise on the page",
                  LineAngle(ux, uy));
    return text;
}

}  // namespace filigra::studio
