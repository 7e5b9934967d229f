/*
 * Exercises the helpers reached through ToolBox: number formatting and parsing, searching CP932
 * text, folder and key queries, and plane geometry. The first test covers the one piece of shared
 * state, which object counts as current, and so depends on the order in which ToolBox objects are
 * created and destroyed. The other tests call a local const object, mostly over tables of cases.
 * Where a call must leave its outputs alone, they are preset to marker values and compared
 * afterwards.
 */
#include "foundation/toolbox.h"

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "platform/process.h"

namespace {

using filigra::ToolBox;

TEST(ToolBoxCurrent, TheFirstOfACallIsCurrentUntilItIsDestroyed) {
    // With no other ToolBox alive, Current() gives the built-in object. Its address is kept to
    // show below that it returns once the scope ends.
    ToolBox& builtIn = ToolBox::Current();
    {
        ToolBox call;
        EXPECT_EQ(&ToolBox::Current(), &call);
        {
            ToolBox nested;
            EXPECT_EQ(&ToolBox::Current(), &call);
        }
        // The end of the nested object must not take the place away from the outer one, which is
        // still alive.
        EXPECT_EQ(&ToolBox::Current(), &call);
        EXPECT_EQ(&filigra::Tools(), &call);
    }
    EXPECT_EQ(&ToolBox::Current(), &builtIn);
    // The built-in one never keeps the place from a later call's ToolBox.
    ToolBox next;
    EXPECT_EQ(&ToolBox::Current(), &next);
}

TEST(ToolBoxText, FormatsWithLdAndLg) {
    const ToolBox tools;
    char text[ToolBox::kRealTextSize];
    const struct {
        std::int32_t value;
        const char* expected;
    } ints[] = {{-5, "-5"}, {0, "0"}, {INT32_MIN, "-2147483648"}, {INT32_MAX, "2147483647"}};
    for (const auto& c : ints) {
        EXPECT_STREQ(tools.FormatInt(c.value, text), c.expected);
    }
    // The %g rules decide the form: an exponent below -4 or of at least 6 switches to exponent
    // notation. So 0.0001 (exponent -4) stays plain, while 0.00001 (-5) and 1234567 (6) do not.
    const struct {
        double value;
        const char* expected;
    } reals[] = {
        {0.5, "0.5"},       {100.0, "100"},
        {-2.25, "-2.25"},   {1234567.0, "1.23457e+06"},  // six significant digits, exponent form
        {0.0001, "0.0001"}, {0.00001, "1e-05"},
        {-0.0, "-0"},       {1.0 / 3.0, "0.333333"},
    };
    for (const auto& c : reals) {
        EXPECT_STREQ(tools.FormatReal(c.value, text), c.expected) << c.value;
    }
}

TEST(ToolBoxText, ParseIntReadsTheFirstNumberAndClampsToInt32) {
    const ToolBox tools;
    // Two kinds of overflow are covered. 2147483648 fits a 64-bit long and needs a clamp of its
    // own to 32 bits, while the long rows of nines overflow the long itself.
    const struct {
        const char* text;
        std::int32_t expected;
        const char* why;
    } cases[] = {
        {"42", 42, "plain"},
        {" \t\r\n-17]", -17, "white space before, a bracket after"},
        {"+8", 8, "plus sign"},
        {"12.9", 12, "stops at the dot"},
        {"0x10", 0, "decimal only"},
        {"2147483647", INT32_MAX, "the largest"},
        {"2147483648", INT32_MAX, "one above the range"},
        {"-2147483649", INT32_MIN, "one below the range"},
        {"99999999999999999999999", INT32_MAX, "beyond any long"},
        {"-99999999999999999999999", INT32_MIN, "below any long"},
        {"abc", 0, "no number"},
        {"", 0, "empty"},
        {"- 5", 0, "a sign without digits"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tools.ParseInt(c.text), c.expected) << c.why;
    }
    EXPECT_EQ(tools.ParseInt(nullptr), 0);
}

TEST(ToolBoxText, ParseRealReadsDecimalHexInfAndNan) {
    const ToolBox tools;
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        double expected;
        const char* why;
    } cases[] = {
        {"0.5", 0.5, "plain"},
        {"  -1e3,2", -1000.0, "exponent, then a comma"},
        {"12.5]", 12.5, "a bracket after"},
        {"0x1p-2", 0.25, "hexadecimal"},
        {"inf", inf, "infinity"},
        {"-INFINITY", -inf, "negative infinity"},
        {"1e400", inf, "too large for a double"},
        {"abc", 0.0, "no number"},
        {"", 0.0, "empty"},
        {".", 0.0, "a dot alone"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tools.ParseReal(c.text), c.expected) << c.why;
    }
    // NaN compares unequal even to itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(tools.ParseReal("nan")));
    EXPECT_EQ(tools.ParseReal(nullptr), 0.0);
    // What FormatReal writes reads back to six significant digits.
    char text[ToolBox::kRealTextSize];
    // 1234567 is written as 1.23457e+06, which reads back as 1234570: the round trip loses the
    // seventh digit.
    EXPECT_EQ(tools.ParseReal(tools.FormatReal(1234567.0, text)), 1234570.0);
}

TEST(ToolBoxText, FindLastCharSkipsSecondBytes) {
    const ToolBox tools;
    // The character after the second backslash is the bytes 0x95 0x5C, and 0x5C alone is a
    // backslash. A search by single bytes would stop at index 8, inside the character; the right
    // answer is index 6.
    char path[] = "C:\\Dir\\\x95\x5C.KSP";  // 表.KSP
    EXPECT_EQ(tools.FindLastChar(path, '\\'), path + 6);
    const char* constPath = path;
    EXPECT_EQ(tools.FindLastChar(constPath, '.'), path + 9);
    EXPECT_EQ(tools.FindLastChar(constPath, '/'), nullptr);
}

TEST(ToolBoxEnvironment, DefaultFolderFillsOnlyShortTexts) {
    const ToolBox tools;
    char host[260];
    filigra::platform::HostFolder(host, sizeof host);
    ASSERT_NE(host[0], '\0');

    // The limit lies between two and three bytes: "ab" is still replaced by the host folder, "abc"
    // is kept.
    const struct {
        const char* folder;
        bool filled;
    } cases[] = {{"", true}, {"ab", true}, {"abc", false}, {"D:\\Data\\", false}};
    for (const auto& c : cases) {
        char folder[260];
        std::snprintf(folder, sizeof folder, "%s", c.folder);
        tools.DefaultFolder(folder, sizeof folder);
        EXPECT_STREQ(folder, c.filled ? host : c.folder) << c.folder;
    }
    char out[260];
    tools.GetHostFolder(out, sizeof out);
    EXPECT_STREQ(out, host);
}

TEST(ToolBoxEnvironment, NoKeyIsDown) {
    const ToolBox tools;
    EXPECT_EQ(tools.IsShiftDown(), 0);
    // -1 and 256 lie just outside the range 0 to 255 and must get the same answer as the codes
    // within it.
    for (int vk : {0, 16, 255, -1, 256}) {
        EXPECT_EQ(tools.IsKeyDown(vk), 0) << vk;
    }
}

TEST(ToolBoxGeometry, AbsDiffSaturatesAtTheExtremes) {
    const ToolBox tools;
    const struct {
        std::int32_t a, b, expected;
        const char* why;
    } cases[] = {
        {3, 7, 4, "b above a"},
        {7, 3, 4, "a above b"},
        {-5, -5, 0, "equal"},
        {-3, 4, 7, "across zero"},
        {INT32_MIN, INT32_MAX, INT32_MAX, "the whole range does not fit: saturates"},
        {INT32_MAX, INT32_MIN, INT32_MAX, "the same, the other way"},
        {INT32_MIN, 0, INT32_MAX, "2^31 saturates"},
        {INT32_MIN + 1, 0, INT32_MAX, "the largest difference that fits"},
    };
    // The full range is 4294967295 apart, and subtracting in 32 bits would be signed overflow,
    // which is undefined. The last row, -2147483647 to 0, gives INT32_MAX as its true difference,
    // not as a clamp.
    for (const auto& c : cases) {
        EXPECT_EQ(tools.AbsDiff(c.a, c.b), c.expected) << c.why;
    }
    EXPECT_EQ(tools.AbsDiffReal(2.5, -1.0), 3.5);
    EXPECT_EQ(tools.AbsDiffReal(-1.0, 2.5), 3.5);
}

TEST(ToolBoxGeometry, RotationsTurnTowardShrinkingY) {
    const ToolBox tools;
    double x = 1.0, y = 0.0;
    tools.RotatePoint(0.0, 0.0, &x, &y, 90.0);
    // The angle passes through a rounded pi, so the cosine of 90 degrees is a tiny number and not
    // 0. RotateQuarter below is compared exactly, as a quarter turn needs no trigonometry.
    EXPECT_NEAR(x, 0.0, 1e-15);
    EXPECT_NEAR(y, -1.0, 1e-15);

    x = 1.0, y = 0.0;
    tools.RotateQuarter(0.0, 0.0, &x, &y);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, -1.0);
    x = 3.0, y = 5.0;
    // Around (1, 1) the offset is (2, 4). A quarter turn maps (dx, dy) to (dy, -dx), here (4, -2),
    // and adding the centre gives (5, -1).
    tools.RotateQuarter(1.0, 1.0, &x, &y);
    EXPECT_EQ(x, 5.0);
    EXPECT_EQ(y, -1.0);

    // Both new coordinates come from the old ones.
    x = 2.0, y = 3.0;
    // The first two arguments are the cosine and the sine, here of 90 degrees. Had x been
    // overwritten with 3 before y was computed, y would come out as -3 instead of -2.
    tools.RotateVector(0.0, 1.0, &x, &y);
    EXPECT_EQ(x, 3.0);
    EXPECT_EQ(y, -2.0);

    double ux = 0.0, uy = 0.0;
    tools.DirectionOfAngle(0.0, &ux, &uy);
    EXPECT_EQ(ux, 1.0);
    // Comparison treats 0.0 and -0.0 as equal, so the sign of this zero is not tested.
    EXPECT_EQ(uy, -0.0);
    tools.DirectionOfAngle(90.0, &ux, &uy);
    EXPECT_NEAR(ux, 0.0, 1e-15);
    EXPECT_EQ(uy, -1.0);
}

// Regression: a C library that reduces huge radian arguments poorly gave other directions
// for huge angles on other builds. From 2^53 degrees on, whole turns come off exactly in
// degrees first; below, the angle converts unchanged (420 is not taken as 60).
TEST(ToolBoxGeometry, HugeAngleGivesTheDirectionOfItsRemainder) {
    const ToolBox tools;
    const std::pair<double, double> cases[] = {
        {1152921504606846976.0 * 360.0, 0.0},  // 2^60 whole turns
        {1e20, std::fmod(1e20, 360.0)},
        {-1e300, std::fmod(-1e300, 360.0)},
    };
    // Exact equality is right here: fmod has no rounding error, so the huge angle and its
    // remainder should enter the radian conversion as the same number of degrees.
    for (const auto& [angle, remainder] : cases) {
        double ux = 0.0, uy = 0.0, rx = 0.0, ry = 0.0;
        tools.DirectionOfAngle(angle, &ux, &uy);
        tools.DirectionOfAngle(remainder, &rx, &ry);
        EXPECT_EQ(ux, rx) << angle;
        EXPECT_EQ(uy, ry) << angle;
    }
    double ux = 0.0, uy = 0.0;
    tools.DirectionOfAngle(420.0, &ux, &uy);
    // The expected value is computed from 420 itself, since the cosine for 60 could differ in the
    // last bits.
    EXPECT_EQ(ux, std::cos(420.0 * std::acos(-1.0) / 180.0));
}

TEST(ToolBoxGeometry, DistancesAndDirections) {
    const ToolBox tools;
    EXPECT_EQ(tools.Distance(1.0, 1.0, 4.0, 5.0), 5.0);
    double ux = 7.0, uy = 7.0;
    // The return value is the distance and the outputs are the offset divided by it: (3, 4) over 5
    // gives (0.6, 0.8).
    EXPECT_EQ(tools.UnitDirection(1.0, 1.0, 4.0, 5.0, &ux, &uy), 5.0);
    EXPECT_EQ(ux, 0.6);
    EXPECT_EQ(uy, 0.8);
    ux = 7.0, uy = 7.0;
    EXPECT_EQ(tools.UnitDirection(2.0, 2.0, 2.0, 2.0, &ux, &uy), 0.0);
    EXPECT_EQ(ux, 7.0);  // equal points leave the outputs as they were
    EXPECT_EQ(uy, 7.0);
}

TEST(ToolBoxGeometry, IntersectLines) {
    const ToolBox tools;
    double ox = 9.0, oy = 9.0;
    // Each line is given as a point and a direction. The x axis meets the vertical through (5, 5)
    // at (5, 0).
    EXPECT_EQ(tools.IntersectLines(0, 0, 1, 0, 5, 5, 0, 1, &ox, &oy), 1);
    EXPECT_EQ(ox, 5.0);
    EXPECT_EQ(oy, 0.0);
    ox = 9.0, oy = 9.0;
    EXPECT_EQ(tools.IntersectLines(0, 0, 1, 0, 5, 5, 2, 0, &ox, &oy), 0);         // parallel
    EXPECT_EQ(tools.IntersectLines(0, 0, 1, 0, 5, 5, 1, 0.000009, &ox, &oy), 0);  // nearly
    EXPECT_EQ(ox, 9.0);
    EXPECT_EQ(oy, 9.0);
    // Together with the refused 0.000009 this brackets the limit for parallel lines. The lines
    // accepted here meet far away, near x = -249995.
    EXPECT_EQ(tools.IntersectLines(0, 0, 1, 0, 5, 5, 1, 0.00002, &ox, &oy), 1);
}

TEST(ToolBoxGeometry, DistanceToSegment) {
    const ToolBox tools;
    // The result is the perpendicular distance, or -1 when the foot of the perpendicular falls off
    // the segment or the segment is too short. Short segments get some slack: with length 0.5 a
    // foot at 0.9 is accepted and one at 1.2 is not.
    const struct {
        double x1, y1, x2, y2, px, py, expected;
        const char* why;
    } cases[] = {
        {0, 0, 10, 0, 5, 3, 3.0, "foot inside"},
        {0, 0, 10, 0, 12, 3, -1.0, "foot 12 from the first end"},
        {0, 0, 10, 0, 10, 4, 4.0, "foot on the end"},
        {0, 0, 10, 0, -0.5, 4, -1.0, "foot just before the start: no margin at length 10"},
        {0, 0, 0.5, 0, 0.9, 1, 1.0, "short segment: tolerance 1"},
        {0, 0, 0.5, 0, 1.2, 1, -1.0, "short segment: foot too far"},
        {0, 0, 0.05, 0, 0.0, 1, -1.0, "shorter than 0.1"},
        {2, 2, 2, 2, 0, 0, -1.0, "a point, not a segment"},
    };
    for (const auto& c : cases) {
        const double d = tools.DistanceToSegment(c.x1, c.y1, c.x2, c.y2, c.px, c.py);
        // The marker -1 is returned as a constant and compared exactly, whereas a computed
        // distance is allowed a rounding error.
        if (c.expected < 0.0) {
            EXPECT_EQ(d, -1.0) << c.why;
        } else {
            EXPECT_NEAR(d, c.expected, 1e-12) << c.why;
        }
    }
}

TEST(ToolBoxGeometry, OrderByXSwapsOnlyWhenTheSecondIsLeft) {
    const ToolBox tools;
    const struct {
        double x1, y1, x2, y2;
        bool swapped;
    } cases[] = {{5, 1, 2, 3, true}, {2, 1, 5, 3, false}, {2, 1, 2, 3, false}};
    for (const auto& c : cases) {
        double x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        // Each point moves as a whole, x together with y. With equal x nothing moves, even if the
        // y values differ, so callers cannot rely on an order by y.
        tools.OrderByX(&x1, &y1, &x2, &y2);
        EXPECT_EQ(x1, c.swapped ? c.x2 : c.x1);
        EXPECT_EQ(y1, c.swapped ? c.y2 : c.y1);
        EXPECT_EQ(x2, c.swapped ? c.x1 : c.x2);
        EXPECT_EQ(y2, c.swapped ? c.y1 : c.y2);
    }
}

}  // namespace
