/*
 * Fits a pattern's view to a picture and maps records through that view. Both jobs pass
 * coordinates through ViewInput, so the bounds are measured on the same truncated integers that
 * are later mapped. FitView handles the two axes independently, so the horizontal and vertical
 * scales may differ.
 */
#include "render/pattern_view.h"

#include <algorithm>
#include <limits>

#include "foundation/toolbox.h"

namespace filigra::tools {

namespace {

constexpr std::int64_t kPercent = 100;

// One axis of the view: the scale in percent and the origin that put the range
// [low, high] into `side` pixels with the margin on both sides.
void FitAxis(std::int64_t low, std::int64_t high, std::int32_t side, std::int32_t margin,
             std::int32_t* scale, std::int32_t* origin) {
    // At least 1, since the span is a divisor below.
    const std::int64_t span = std::max<std::int64_t>(high - low, 1);
    const std::int64_t room = std::max<std::int64_t>(std::int64_t{side} - 2 * margin, 1);
    const std::int64_t percent =
        std::clamp<std::int64_t>(room * kPercent / span, 1, kMaxViewPercent);
    *scale = static_cast<std::int32_t>(percent);
    // For the range -50 to 100 in 72 pixels with margin 6, the room is 60, the scale 60 * 100 /
    // 150 = 40 and the origin 6 + 20 = 26.
    const std::int64_t o = margin - low * percent / kPercent;
    *origin = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        o, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::int32_t ViewInput(double value) {
    if (!TruncatesToInt32(value)) {
        return value > 0 ? std::numeric_limits<std::int32_t>::max()
                         : std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

void FitView(Pattern& pattern, std::int32_t width, std::int32_t height, std::int32_t margin) {
    // Starting from the square keeps it in the picture for an empty pattern too; points can only
    // widen the bounds.
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = kPatternSquare;
    std::int64_t bottom = kPatternSquare;
    ShapeRecord record;
    for (std::int32_t i = 0; pattern.GetRecord(i, record); ++i) {
        for (std::int32_t p = 0; p < UsablePoints(record); ++p) {
            left = std::min<std::int64_t>(left, ViewInput(record.x[p]));
            right = std::max<std::int64_t>(right, ViewInput(record.x[p]));
            top = std::min<std::int64_t>(top, ViewInput(record.y[p]));
            bottom = std::max<std::int64_t>(bottom, ViewInput(record.y[p]));
        }
    }
    std::int32_t scaleX = 0;
    std::int32_t scaleY = 0;
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    FitAxis(left, right, width, margin, &scaleX, &originX);
    FitAxis(top, bottom, height, margin, &scaleY, &originY);
    pattern.SetViewScale(scaleX, scaleY);
    pattern.SetViewOrigin(originX, originY);
}

ShapeRecord InView(const ShapeRecord& record, const ViewTransform& view) {
    ShapeRecord mapped = record;
    // A copy, because ApplyView leaves its result in the view's outX and outY, and the caller's
    // view is const.
    ViewTransform v = view;
    for (std::int32_t p = 0; p < UsablePoints(record); ++p) {
        Shape::ApplyView(ViewInput(record.x[p]), ViewInput(record.y[p]), v);
        mapped.x[p] = v.outX;
        mapped.y[p] = v.outY;
    }
    // The points are already in view positions, so the copy carries a neutral scale.
    mapped.scale = 1.0;
    return mapped;
}

}  // namespace filigra::tools
