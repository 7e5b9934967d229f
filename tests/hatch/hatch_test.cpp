// Whole HatchingDraw calls through the export, compared as drawing traces.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "hatch/hatch.h"
#include "host/drawlib.h"
#include "render/trace_recorder.h"

namespace filigra {
namespace {

// Coordinates, counts, widths and spacings are driven to these ends, where plain 32-bit arithmetic
// no longer fits: kMax - kMin is 4294967295, twice what an int32_t can hold.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
// A NaN makes every ordered comparison false, so a bad angle or scale cannot be caught by a simple
// "too large" test. The infinities do compare, but cannot be converted to an integer step or
// width.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The line colour of every case: blue, packed.
constexpr std::int32_t kBlue = 255 * 65536;

using Segment = std::array<std::int32_t, 4>;

// A trace "line" row for each segment, with the hatch pen.
std::string Lines(const std::vector<Segment>& segments, std::int32_t width = 1,
                  std::int32_t style = 0) {
    // An empty segment list gives an empty string, so a case without lines can be joined between
    // the clip rows like the others.
    std::string text;
    for (const Segment& s : segments) {
        text += "line " + std::to_string(s[0]) + ' ' + std::to_string(s[1]) + ' ' +
                std::to_string(s[2]) + ' ' + std::to_string(s[3]) + " pen 1 " +
                std::to_string(kBlue) + ' ' + std::to_string(width) + ' ' + std::to_string(style) +
                '\n';
    }
    return text;
}

// The number after the first 0 is the vertex count, followed by the x y pairs of the triangle from
// SetUp and a closing 0. A test that changes the vertices has to spell out its own clip row.
const std::string kTriangleClip = "clip_start 0 3 0 0 100 0 0 100 0\n";
// The return row is written by Run(), not by the library. It lets one string comparison cover both
// the drawing calls and the result.
const std::string kEnd = "clip_end\nreturn HatchingDraw 1\n";
// With no clip row before it, a match also proves that nothing was drawn.
const std::string kRefused = "return HatchingDraw 0\n";

// Ten horizontal lines over (0, 0)-(100, 100), none at y 0.
const std::vector<Segment> kHorizontalTen = {
    {0, 10, 100, 10}, {0, 20, 100, 20}, {0, 30, 100, 30}, {0, 40, 100, 40}, {0, 50, 100, 50},
    {0, 60, 100, 60}, {0, 70, 100, 70}, {0, 80, 100, 80}, {0, 90, 100, 90}, {0, 100, 100, 100}};
// This is the horizontal list with x and y swapped. Here too the line on the starting edge, x 0,
// is absent, while the one on the far edge, x 100, is present.
const std::vector<Segment> kVerticalTen = {
    {10, 0, 10, 100}, {20, 0, 20, 100}, {30, 0, 30, 100}, {40, 0, 40, 100}, {50, 0, 50, 100},
    {60, 0, 60, 100}, {70, 0, 70, 100}, {80, 0, 80, 100}, {90, 0, 90, 100}, {100, 0, 100, 100}};

// Each test starts from a triangle with both sets off, no background and no limit, changes what it
// needs and compares Run() with an expected trace.
class HatchDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Pen and brush live outside the parameter record and keep what a call stores in them.
        // Fill rows print the pen, so a leftover colour or width from another test would show up
        // in the trace.
        Pen() = PenRecord{};
        Brush() = BrushRecord{};
        // The zeroed record has style 0 in both sets, which keeps a set off until SetFirst or
        // SetSecond is called.
        params_ = HatchingParams{};
        params_.lineBlue = 255;
        params_.scale1 = 1.0;
        params_.scale2 = 1.0;
        SetVertices({{0, 0}, {100, 0}, {0, 100}});
        recorder_.Install();
    }

    void SetVertices(std::vector<IntPoint> vertices) {
        // The record stores only a pointer, so the points must stay in the fixture while
        // HatchingDraw runs. The pointer is taken after the move and is renewed on each call,
        // because the new vector brings its own storage.
        vertices_ = std::move(vertices);
        params_.vertices = vertices_.data();
        // A test that wants a count different from the array's size must set vertexCount after
        // calling SetVertices.
        params_.vertexCount = static_cast<std::int32_t>(vertices_.size());
    }
    void SetFirst(std::int32_t style, std::int32_t width, std::int32_t spacing, double angle,
                  double scale) {
        // Writing all five values together keeps a table row from inheriting a width or scale from
        // the row before it.
        params_.style1 = style;
        params_.width1 = width;
        params_.spacing1 = spacing;
        params_.angle1 = angle;
        params_.scale1 = scale;
    }
    void SetSecond(std::int32_t style, std::int32_t width, std::int32_t spacing, double angle,
                   double scale) {
        // The second set's angle is measured from the vertical: angle 0 gives vertical lines here
        // and horizontal ones in the first set.
        params_.style2 = style;
        params_.width2 = width;
        params_.spacing2 = spacing;
        params_.angle2 = angle;
        params_.scale2 = scale;
    }

    // The trace of one call, with its result line.
    std::string Run() {
        // Only the trace is cleared. Pen, brush and parameters carry over between calls, so tests
        // that call Run() repeatedly reset them where the result depends on it.
        recorder_.Clear();
        const std::int32_t result = HatchingDraw(&params_);
        recorder_.Add("return HatchingDraw " + std::to_string(result));
        return recorder_.Text();
    }

    HatchingParams params_{};
    // This is the storage behind params_.vertices. Changing it without SetVertices could leave
    // that pointer dangling.
    std::vector<IntPoint> vertices_;
    tools::TraceRecorder recorder_;
};

TEST_F(HatchDrawTest, FirstSetDrawsTenLinesFromTenToHundred) {
    SetFirst(1, 1, 10, 0.0, 1.0);
    // The lines span the whole bounding box, x 0 to 100, although the triangle narrows towards y
    // 100. Cutting them to the shape is left to the clip region.
    EXPECT_EQ(Run(), kTriangleClip + Lines(kHorizontalTen) + kEnd);
}

TEST_F(HatchDrawTest, SecondSetAtAngleZeroIsVertical) {
    SetSecond(1, 1, 10, 0.0, 1.0);
    EXPECT_EQ(Run(), kTriangleClip + Lines(kVerticalTen) + kEnd);
}

TEST_F(HatchDrawTest, FirstSetIsDrawnBeforeSecond) {
    // The two pen widths tell the sets apart in the trace, and also show that the pen is prepared
    // again for the second set.
    SetFirst(1, 1, 50, 0.0, 1.0);
    SetSecond(1, 2, 50, 0.0, 1.0);
    EXPECT_EQ(Run(), kTriangleClip + Lines({{0, 50, 100, 50}, {0, 100, 100, 100}}, 1) +
                         Lines({{50, 0, 50, 100}, {100, 0, 100, 100}}, 2) + kEnd);
}

TEST_F(HatchDrawTest, AnglesAtTheSteepnessLimit) {
    // The first set at 84 degrees, spacing 10: cos 84 is just above 0.1, step 95.
    const std::vector<Segment> first84 = {
        {0, 956, 100, 5},    {0, 861, 100, -90},  {0, 766, 100, -185}, {0, 671, 100, -280},
        {0, 576, 100, -375}, {0, 481, 100, -470}, {0, 386, 100, -565}, {0, 291, 100, -660},
        {0, 196, 100, -755}, {0, 101, 100, -850}, {0, 6, 100, -945}};
    // The second set at 84 degrees lies just off horizontal on its own side of the limit.
    const std::vector<Segment> second84 = {
        {-856, 0, 95, 100},  {-761, 0, 190, 100}, {-666, 0, 285, 100}, {-571, 0, 380, 100},
        {-476, 0, 475, 100}, {-381, 0, 570, 100}, {-286, 0, 665, 100}, {-191, 0, 760, 100},
        {-96, 0, 855, 100},  {-1, 0, 950, 100},   {94, 0, 1045, 100}};
    struct Case {
        const char* what;
        bool second;
        double angle;
        std::string lines;
    } cases[] = {
        {"first set at 84 is drawn", false, 84.0, Lines(first84)},
        {"first set at 85 is too steep", false, 85.0, ""},
        {"first set at 90 is too steep", false, 90.0, ""},
        {"first set at 180 is the same as at 0", false, 180.0, Lines(kHorizontalTen)},
        {"first set at -90 is too steep", false, -90.0, ""},
        {"second set at 84 is drawn", true, 84.0, Lines(second84)},
        {"second set at 90 is too flat", true, 90.0, ""},
        {"second set at 180 is the same as at 0", true, 180.0, Lines(kVerticalTen)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both sets are switched off first, so that the set tested by the previous row cannot add
        // lines to this one.
        SetFirst(0, 0, 0, 0.0, 1.0);
        SetSecond(0, 0, 0, 0.0, 1.0);
        if (c.second) {
            SetSecond(1, 1, 10, c.angle, 1.0);
        } else {
            SetFirst(1, 1, 10, c.angle, 1.0);
        }
        // A set at a refused angle does not fail the call: the clip is still opened and closed and
        // the result is 1.
        EXPECT_EQ(Run(), kTriangleClip + c.lines + kEnd);
    }
}

TEST_F(HatchDrawTest, StepTruncatedToZeroDrawsNoLinesButSetsThePen) {
    // The step is 1 * 0.5 = 0.5, which truncates to 0. Stepping by 0 would never get across the
    // box, so the set must be left without lines.
    SetFirst(2, 1, 1, 0.0, 0.5);
    EXPECT_EQ(Run(), kTriangleClip + kEnd);
    // The pen is prepared before the step is known.
    EXPECT_EQ(Pen().enabled, 1);
    EXPECT_EQ(Pen().colour, kBlue);
    EXPECT_EQ(Pen().width, 1);
    EXPECT_EQ(Pen().style, 2);
}

// The scale multiplies spacing as well as width. Spacing is varied against it to keep the lines at
// y 50 and 100, so the rows differ only in pen width.
TEST_F(HatchDrawTest, PenWidthIsTruncatedWithAFloorOfOne) {
    struct Case {
        std::int32_t width;
        double scale;
        std::int32_t spacing;  // spacing * scale is 50 in every row
        std::int32_t penWidth;
    } cases[] = {
        {3, 0.2, 250, 1},  // 0.6 truncates to 0, raised to 1
        {3, 2.0, 25, 6},
        {7, 0.5, 100, 3},  // 3.5 truncates to 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        SetFirst(1, c.width, c.spacing, 0.0, c.scale);
        EXPECT_EQ(Run(),
                  kTriangleClip + Lines({{0, 50, 100, 50}, {0, 100, 100, 100}}, c.penWidth) + kEnd);
    }
}

// Styles 1 to 5 map to pen codes 0, 2, 1, 3 and 4, which is not simply the style minus one. Larger
// styles fall back to code 0, and zero or negative ones turn the set off.
TEST_F(HatchDrawTest, StyleTable) {
    const std::vector<Segment> first = {{0, 50, 100, 50}, {0, 100, 100, 100}};
    const std::vector<Segment> second = {{50, 0, 50, 100}, {100, 0, 100, 100}};
    // The marker must differ from the real pen codes in the table, 0 to 4, because 0 is a drawn
    // style and cannot mean "off".
    constexpr std::int32_t kOff = -1;
    struct Case {
        std::int32_t style1;
        std::int32_t style2;
        std::int32_t pen1;  // pen style code of the first set, or kOff
        std::int32_t pen2;
    } cases[] = {
        {0, 1, kOff, 0},  // 0 turns the set off
        {-3, 0, kOff, kOff}, {1, 1, 0, 0}, {2, 2, 2, 2},    {3, 3, 1, 1}, {4, 4, 3, 3},
        {5, 5, 4, 4},        {6, 6, 0, 0}, {7, kMax, 0, 0}, {1, 3, 0, 1},  // each set takes its own
                                                                           // style
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.style1 << ' ' << c.style2);
        SetFirst(c.style1, 1, 50, 0.0, 1.0);
        SetSecond(c.style2, 1, 50, 0.0, 1.0);
        // The expected text follows the drawing order, first set before second, and a set that is
        // off adds no row.
        std::string expected = kTriangleClip;
        if (c.pen1 != kOff) {
            expected += Lines(first, 1, c.pen1);
        }
        if (c.pen2 != kOff) {
            expected += Lines(second, 1, c.pen2);
        }
        EXPECT_EQ(Run(), expected + kEnd);
    }
}

TEST_F(HatchDrawTest, WidthOrSpacingOfZeroOrLessTurnsASetOff) {
    // Width and spacing are tested separately and together. One unusable value is enough to drop a
    // set, and with both sets dropped the call still returns 1.
    struct Case {
        std::int32_t width;
        std::int32_t spacing;
    } cases[] = {{0, 10}, {-1, 10}, {1, 0}, {1, kMin}, {kMin, kMin}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << ' ' << c.spacing);
        SetFirst(1, c.width, c.spacing, 0.0, 1.0);
        SetSecond(1, c.width, c.spacing, 0.0, 1.0);
        EXPECT_EQ(Run(), kTriangleClip + kEnd);
    }
}

TEST_F(HatchDrawTest, LimitRect) {
    // Lines of the first set at 30 degrees over (20, 0)-(60, 100): they start and end on the
    // limit's left and right edges and may reach above and below it.
    const std::vector<Segment> slanted = {{20, 112, 60, 89}, {20, 101, 60, 78}, {20, 90, 60, 67},
                                          {20, 79, 60, 56},  {20, 68, 60, 45},  {20, 57, 60, 34},
                                          {20, 46, 60, 23},  {20, 35, 60, 12},  {20, 24, 60, 1},
                                          {20, 13, 60, -10}, {20, 2, 60, -21}};
    // The fill is the overlap of limit and polygon box, given as left, top, width and height: x 20
    // to 60 is 40 wide, y 0 to 100 is 100 high. The clip row still holds the full triangle, since
    // the limit does not change the clip polygon.
    const std::string fill = "fill_rect 20 0 40 100 0 0 pen 0 0 0 0 brush 1 255\n";
    // The overlap must have a positive width and height. A limit starting at x 100 shares just an
    // edge with the box and is refused like one that lies wholly outside.
    struct Case {
        const char* what;
        IntRect limit;
        std::string trace;
    } cases[] = {
        {"narrower than the polygon",
         {20, -50, 60, 200},
         kTriangleClip + fill + Lines(slanted) + kEnd},
        {"wholly to the right", {200, 0, 300, 100}, kRefused},
        {"touching the right side only", {100, 0, 300, 100}, kRefused},
        {"wholly below", {0, 101, 100, 200}, kRefused},
        {"inverted", {60, 0, 20, 100}, kRefused},
        {"the whole coordinate range",
         {kMin, kMin, kMax, kMax},
         kTriangleClip + "fill_rect 0 0 100 100 0 0 pen 0 0 0 0 brush 1 255\n" +
             Lines({{0, 146, 100, 89},
                    {0, 135, 100, 78},
                    {0, 124, 100, 67},
                    {0, 113, 100, 56},
                    {0, 102, 100, 45},
                    {0, 91, 100, 34},
                    {0, 80, 100, 23},
                    {0, 69, 100, 12},
                    {0, 58, 100, 1},
                    {0, 47, 100, -10},
                    {0, 36, 100, -21},
                    {0, 25, 100, -32},
                    {0, 14, 100, -43},
                    {0, 3, 100, -54}}) +
             kEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first row leaves the pen blue. Without this reset the fill of the last row would be
        // recorded with "pen 0 16711680 1 0" instead of zeros.
        Pen() = PenRecord{};
        params_.limitRect = &c.limit;
        params_.fillBackground = 1;
        params_.backRed = 255;
        // At 30 degrees the step is 10 / cos 30 = 11.5, truncated to 11, which is the distance
        // between neighbouring lines in both slanted lists.
        SetFirst(1, 1, 10, 30.0, 1.0);
        EXPECT_EQ(Run(), c.trace);
    }
}

TEST_F(HatchDrawTest, BackgroundWithBothSetsOffFillsTheRectangleWithThePenOff) {
    Pen() = PenRecord{1, 77, 5, 3};  // left over from an earlier call
    // Values other than 1, even negative ones, switch the background on.
    params_.fillBackground = -2;
    params_.backRed = 256 + 10;  // only the low byte counts
    params_.backGreen = 20;
    params_.backBlue = 30;
    // The fill clears only the pen's enabled flag: 1 77 5 3 is recorded as 0 77 5 3. The red value
    // 266 is cut to 10, so the packed colour is 10 + 5120 + 1966080 = 1971210.
    EXPECT_EQ(Run(), kTriangleClip + "fill_rect 0 0 100 100 0 0 pen 0 77 5 3 brush 1 " +
                         std::to_string(10 + 20 * 256 + 30 * 65536) + "\n" + kEnd);
}

TEST_F(HatchDrawTest, UnusablePolygonMakesNoClipCall) {
    // A polygon needs at least three vertices and a bounding box with both width and height. The
    // count is separate from the array so that rows can claim fewer points than they hold.
    struct Case {
        const char* what;
        std::vector<IntPoint> vertices;
        std::int32_t count;
    } cases[] = {
        {"two vertices", {{0, 0}, {100, 0}, {0, 100}}, 2},
        {"no vertices", {{0, 0}, {100, 0}, {0, 100}}, 0},
        {"negative count", {{0, 0}, {100, 0}, {0, 100}}, kMin},
        {"three on one horizontal line", {{0, 5}, {50, 5}, {100, 5}}, 3},
        {"three on one vertical line", {{5, 0}, {5, 50}, {5, 100}}, 3},
        {"one point three times", {{7, 7}, {7, 7}, {7, 7}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetVertices(c.vertices);
        // This has to follow SetVertices, which would overwrite the count with the array's size.
        params_.vertexCount = c.count;
        params_.fillBackground = 1;
        SetFirst(1, 1, 10, 0.0, 1.0);
        EXPECT_EQ(Run(), kRefused);
    }
    // The record asks for a fill and lines, yet pen and brush are still off as SetUp left them:
    // the refusal comes before either is prepared.
    EXPECT_EQ(Pen().enabled, 0);
    EXPECT_EQ(Brush().enabled, 0);
}

TEST_F(HatchDrawTest, MissingRecordOrVertexArrayIsRefused) {
    // Run() passes the fixture's own record, so the null record needs a direct call.
    EXPECT_EQ(HatchingDraw(nullptr), 0);
    // The count stays 3, which leaves the null pointer as the reason for the refusal.
    params_.vertices = nullptr;
    EXPECT_EQ(Run(), kRefused);
}

// Reals that are not numbers or do not fit, and coordinates at the ends of the range.
TEST_F(HatchDrawTest, BadRealsDrawNothingForTheirSet) {
    // A bad real drops its set, not the call, so these rows expect the clip pair and result 1. The
    // angle 360000000 is exactly a million turns and must draw the same lines as angle 0.
    struct Case {
        const char* what;
        double angle;
        double scale;
        std::string trace;
    } cases[] = {
        {"NaN angle", kNaN, 1.0, kTriangleClip + kEnd},
        {"infinite angle", kInf, 1.0, kTriangleClip + kEnd},
        {"minus infinite angle", -kInf, 1.0, kTriangleClip + kEnd},
        {"huge angle, a whole number of turns", 360.0 * 1e6, 1.0,
         kTriangleClip + Lines(kHorizontalTen) + kEnd},
        {"NaN scale", 0.0, kNaN, kTriangleClip + kEnd},
        {"infinite scale", 0.0, kInf, kTriangleClip + kEnd},
        {"minus infinite scale: width 1, no step", 0.0, -kInf, kTriangleClip + kEnd},
        {"negative scale: width 1, no step", 0.0, -2.0, kTriangleClip + kEnd},
        {"scale too large for a pen width", 0.0, 1e300, kTriangleClip + kEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetFirst(1, 1, 10, c.angle, c.scale);
        SetSecond(1, 1, 10, c.angle + 90.0, c.scale);  // steep in every row but the huge angle
        EXPECT_EQ(Run(), c.trace);
    }
}

TEST_F(HatchDrawTest, HugeWidthsAndSpacings) {
    // Limits apply to the scaled values: kMax * 1.5 is about 3.2 billion, too wide for a 32-bit
    // pen, so the set is dropped rather than drawn with a wrapped or capped width. A step of kMax
    // is valid but already lies beyond a box 100 high.
    struct Case {
        const char* what;
        std::int32_t width;
        std::int32_t spacing;
        double scale;
        std::string trace;
    } cases[] = {
        {"the widest pen", kMax, 50, 1.0,
         kTriangleClip + Lines({{0, 50, 100, 50}, {0, 100, 100, 100}}, kMax) + kEnd},
        {"a pen wider than 32 bits", kMax, 50, 1.5, kTriangleClip + kEnd},
        {"the largest spacing: no line fits", 1, kMax, 1.0, kTriangleClip + kEnd},
        {"a step beyond 32 bits", 1, kMax, 10.0, kTriangleClip + kEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetFirst(1, c.width, c.spacing, 0.0, c.scale);
        EXPECT_EQ(Run(), c.trace);
    }
}

TEST_F(HatchDrawTest, PolygonOverTheWholeCoordinateRange) {
    SetVertices({{kMin, kMin}, {kMax, kMin}, {kMax, kMax}, {kMin, kMax}});
    const std::string clip =
        "clip_start 0 4 -2147483648 -2147483648 2147483647 -2147483648 "
        "2147483647 2147483647 -2147483648 2147483647 0\n";
    // Its sides are 2^32 - 1 long: the fill is cut to the longest 32-bit side.
    const std::string fill =
        "fill_rect -2147483648 -2147483648 2147483647 2147483647 0 0 "
        "pen 0 0 0 0 brush 1 0\n";
    params_.fillBackground = 1;

    // Horizontal and vertical lines a 32-bit step apart.
    SetFirst(1, 1, kMax, 0.0, 1.0);
    SetSecond(1, 1, kMax, 0.0, 1.0);
    // From kMin the first step lands on kMin + kMax = -1 and the second on kMax - 1. A third would
    // pass the end of the range, so the position must not wrap round and start again.
    EXPECT_EQ(Run(), clip + fill + Lines({{kMin, -1, kMax, -1}, {kMin, kMax - 1, kMax, kMax - 1}}) +
                         Lines({{-1, kMin, -1, kMax}, {kMax - 1, kMin, kMax - 1, kMax}}) + kEnd);

    // A slanted line across the whole range rises more than 32 bits can hold: none of them
    // can be drawn, and the call must not walk through the billions of steps either.
    Pen() = PenRecord{};
    // At 84 degrees a line over the full width rises about 40.9 billion, and spacing 1 gives a
    // step of 9. Visiting each position would take about five billion rounds per set, so the loop
    // has to skip those that cannot be written.
    SetFirst(1, 1, 1, 84.0, 1.0);
    SetSecond(1, 1, 1, 84.0, 1.0);
    EXPECT_EQ(Run(), clip + fill + kEnd);
}

TEST_F(HatchDrawTest, LinesBeyondTheCoordinateRangeAreLeftOut) {
    // Near the largest coordinates the first seven lines of the first set would end below
    // y 2^31 - 1; only the last seven can be written.
    SetVertices({{kMax - 100, kMax - 100}, {kMax, kMax - 100}, {kMax - 100, kMax}});
    // At 45 degrees the step is 10 / cos 45 = 14.1, truncated to 14. The first line kept starts at
    // y 2147483634; the one before it would start at 2147483648, one more than kMax.
    SetFirst(1, 1, 10, 45.0, 1.0);
    EXPECT_EQ(Run(),
              "clip_start 0 3 2147483547 2147483547 2147483647 2147483547 2147483547 "
              "2147483647 0\n" +
                  Lines({{2147483547, 2147483634, 2147483647, 2147483535},
                         {2147483547, 2147483620, 2147483647, 2147483521},
                         {2147483547, 2147483606, 2147483647, 2147483507},
                         {2147483547, 2147483592, 2147483647, 2147483493},
                         {2147483547, 2147483578, 2147483647, 2147483479},
                         {2147483547, 2147483564, 2147483647, 2147483465},
                         {2147483547, 2147483550, 2147483647, 2147483451}}) +
                  kEnd);

    // Near the smallest coordinates the second set loses its first lines the same way.
    SetVertices({{kMin, kMin}, {kMin + 100, kMin}, {kMin, kMin + 100}});
    // The first set is still on from the half above and would add its own lines to this trace.
    SetFirst(0, 0, 0, 0.0, 1.0);
    SetSecond(1, 1, 10, 45.0, 1.0);
    // The same limit applies in x: the first line kept starts at -2147483635, and the one before
    // it would start at -2147483649, one less than kMin.
    EXPECT_EQ(Run(),
              "clip_start 0 3 -2147483648 -2147483648 -2147483548 -2147483648 "
              "-2147483648 -2147483548 0\n" +
                  Lines({{-2147483635, kMin, -2147483536, -2147483548},
                         {-2147483621, kMin, -2147483522, -2147483548},
                         {-2147483607, kMin, -2147483508, -2147483548},
                         {-2147483593, kMin, -2147483494, -2147483548},
                         {-2147483579, kMin, -2147483480, -2147483548},
                         {-2147483565, kMin, -2147483466, -2147483548},
                         {-2147483551, kMin, -2147483452, -2147483548}}) +
                  kEnd);
}

// The settings defaults, which no entry point uses.
TEST(HatchSettingsTest, SetDefaults) {
    HatchSettings settings;
    // The label is made non-empty first, so the check below shows that SetDefaults clears it and
    // does not merely find it empty.
    settings.label[0] = 'x';
    settings.SetDefaults();
    EXPECT_EQ(settings.label[0], '\0');
    for (const HatchLineSet* set : {&settings.first, &settings.second}) {
        EXPECT_EQ(set->style, 1);
        EXPECT_EQ(set->width, 1);
        EXPECT_EQ(set->spacing, 10);
        // The spacing is held both as an integer and as a real, and the two must agree. Exact
        // comparison is fine here because 10, 0 and 1 have exact double values.
        EXPECT_EQ(set->spacingReal, 10.0);
        EXPECT_EQ(set->angle, 0.0);
        EXPECT_EQ(set->scale, 1.0);
    }
}

}  // namespace
}  // namespace filigra
