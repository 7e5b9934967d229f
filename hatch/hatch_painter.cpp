// The two sets of parallel hatch lines.
//
// The stepping runs in 64-bit integers: the rectangle's sides (right - left can reach
// 2^32 - 1), the rise of a slanted line (up to ten times a side) and the sweep counter
// exceed 32 bits for polygons near the ends of the coordinate range. Wherever the 32-bit
// arithmetic would not overflow, the lines and their order are the same; a line whose
// ends cannot be written as 32-bit coordinates is left out.
#include <cstdint>
#include <limits>

#include "foundation/toolbox.h"
#include "hatch/hatch.h"
#include "host/drawlib.h"

namespace filigra {

namespace {

// Below this share of its stepping axis a set's lines are too steep to be stepped along it
// (about 84.26 degrees from the lines' span axis); the value itself is still drawn.
constexpr double kMinAxisComponent = 0.1;

// The second set turns its angle by this, so that equal angles make the two sets meet at
// right angles.
constexpr double kSecondSetTurnDegrees = 270.0;

constexpr std::int64_t kCoordMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kCoordMax = std::numeric_limits<std::int32_t>::max();

// Pen style codes of the intermediate codes 0 to 4.
constexpr std::int32_t kPenStyleOfCode[] = {0, 2, 1, 3, 4};

// floor(n / d) and ceil(n / d) for d > 0.
std::int64_t FloorDiv(std::int64_t n, std::int64_t d) {
    const std::int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}
std::int64_t CeilDiv(std::int64_t n, std::int64_t d) {
    const std::int64_t q = n / d;
    return (n % d != 0 && n > 0) ? q + 1 : q;
}

// Narrows [first, last] to the k for which base + sign * step * k is a 32-bit coordinate.
void KeepInRange(std::int64_t base, std::int64_t sign, std::int64_t step, std::int64_t* first,
                 std::int64_t* last) {
    std::int64_t lo;
    std::int64_t hi;
    if (sign > 0) {
        lo = CeilDiv(kCoordMin - base, step);
        hi = FloorDiv(kCoordMax - base, step);
    } else {
        lo = CeilDiv(base - kCoordMax, step);
        hi = FloorDiv(base - kCoordMin, step);
    }
    if (lo > *first) {
        *first = lo;
    }
    if (hi < *last) {
        *last = hi;
    }
}

// Which set: the first spans the rectangle from left to right and steps in y, the second
// spans it from top to bottom and steps in x.
enum class SetAxis { kSpanX, kSpanY };

// One set of parallel lines across `rect`, in the colour `colour`.
void DrawSet(const HatchLineSet& set, SetAxis axis, std::int32_t penStyle, std::int32_t colour,
             const IntRect& rect) {
    if (set.style < 1 || set.width < 1 || set.spacing < 1) {
        return;
    }
    const bool spanX = axis == SetAxis::kSpanX;

    // The direction's component along the span axis and across it.
    double ux = 0.0;
    double uy = 0.0;
    Tools().DirectionOfAngle(spanX ? set.angle : set.angle + kSecondSetTurnDegrees, &ux, &uy);
    double along = spanX ? ux : uy;
    double across = spanX ? uy : ux;
    if (along < 0.0) {
        along = -along;
        across = -across;
    }
    // Written so that a direction of NaN (from a NaN or infinite angle) is refused too.
    if (!(along >= kMinAxisComponent)) {
        return;
    }

    // A pen wider than a 32-bit width (or from a NaN or infinite scale) cannot be drawn with;
    // one narrower than 1 draws 1 wide.
    const double penWidthReal = static_cast<double>(set.width) * set.scale;
    if (!(penWidthReal < 1.0 || TruncatesToInt32(penWidthReal))) {
        return;
    }
    const std::int32_t penWidth = penWidthReal < 1.0 ? 1 : static_cast<std::int32_t>(penWidthReal);

    BrushRecord& brush = Brush();
    brush.enabled = 0;
    brush.colour = 0;
    PenRecord& pen = Pen();
    pen.enabled = 1;
    pen.colour = colour;
    pen.width = penWidth;
    pen.style = penStyle;

    // The step truncates to 0 or less below 1: no lines. A step of 2^31 or more is not a
    // 32-bit distance: no lines either.
    const double stepReal = static_cast<double>(set.spacing) * set.scale / along;
    if (!(stepReal >= 1.0 && TruncatesToInt32(stepReal))) {
        return;
    }
    const std::int64_t step = static_cast<std::int64_t>(stepReal);

    const std::int64_t spanStart = spanX ? rect.left : rect.top;
    const std::int64_t spanEnd = spanX ? rect.right : rect.bottom;
    const std::int64_t stepStart = spanX ? rect.top : rect.left;
    const std::int64_t stepEnd = spanX ? rect.bottom : rect.right;

    // How far a line moves on the stepping axis over the whole span; at most ten times the
    // span, which keeps it far inside 64 bits.
    const double length = static_cast<double>(spanEnd - spanStart) / along;
    const std::int64_t rise = static_cast<std::int64_t>(length * across);
    const std::int64_t a = rise < 0 ? -rise : rise;
    const std::int64_t extent = stepEnd - stepStart;

    // The ends of the line through the far corner, which is not drawn; every drawn line
    // lies a whole number of steps from it.
    std::int64_t sign = 1;
    std::int64_t nearEnd = stepStart;
    std::int64_t farEnd = stepStart + rise;
    if (farEnd < nearEnd) {
        sign = -1;
        nearEnd += extent;
        farEnd += extent;
    }
    nearEnd -= sign * a;
    farEnd -= sign * a;

    // Lines 1 to count, each one step further; k * step never exceeds extent + a.
    std::int64_t first = 1;
    std::int64_t last = (extent + a) / step;
    KeepInRange(nearEnd, sign, step, &first, &last);
    KeepInRange(farEnd, sign, step, &first, &last);
    for (std::int64_t k = first; k <= last; ++k) {
        const auto nearK = static_cast<std::int32_t>(nearEnd + sign * k * step);
        const auto farK = static_cast<std::int32_t>(farEnd + sign * k * step);
        if (spanX) {
            DrawLineSegment(rect.left, nearK, rect.right, farK);
        } else {
            DrawLineSegment(nearK, rect.top, farK, rect.bottom);
        }
    }
}

}  // namespace

HatchPainter::HatchPainter() : red_(0), green_(0), blue_(0) {}

void HatchPainter::SetColour(std::int32_t red, std::int32_t green, std::int32_t blue) {
    red_ = red;
    green_ = green;
    blue_ = blue;
}

std::int32_t HatchPainter::MapLineStyle(std::int32_t style) const {
    constexpr std::int32_t kFirstMapped = 2;
    constexpr std::int32_t kLastMapped = 5;
    if (style < kFirstMapped || style > kLastMapped) {
        return 0;
    }
    return style - 1;
}

void HatchPainter::DrawLineSets(std::int32_t passValue, const IntRect& rect,
                                const HatchSettings& settings) const {
    DrawFirstSet(passValue, rect, settings);
    DrawSecondSet(passValue, rect, settings);
}

void HatchPainter::DrawFirstSet(std::int32_t, const IntRect& rect,
                                const HatchSettings& settings) const {
    DrawSet(settings.first, SetAxis::kSpanX, kPenStyleOfCode[MapLineStyle(settings.first.style)],
            PackColour(red_, green_, blue_), rect);
}

void HatchPainter::DrawSecondSet(std::int32_t, const IntRect& rect,
                                 const HatchSettings& settings) const {
    DrawSet(settings.second, SetAxis::kSpanY, kPenStyleOfCode[MapLineStyle(settings.second.style)],
            PackColour(red_, green_, blue_), rect);
}

}  // namespace filigra
