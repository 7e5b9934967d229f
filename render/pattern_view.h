// A pattern drawn through its view for an editor: the view fitted to a picture, and the
// copies of records in view positions for drawing their highlight and point markers.
#pragma once

#include <cstdint>

#include "pattern/pattern.h"

namespace filigra::tools {

// The pattern's own square: x along the pattern's length, y across the band, in percent.
constexpr std::int32_t kPatternSquare = 100;
// The view's scale is a percentage, from 1 to this.
constexpr std::int64_t kMaxViewPercent = 1000000;

// The integer a coordinate becomes in the view (truncated toward zero), kept to int32.
std::int32_t ViewInput(double value);

// Sets the view so that the pattern's square and every point of every shape fill a
// picture of width x height pixels with `margin` pixels on every side.
void FitView(Pattern& pattern, std::int32_t width, std::int32_t height, std::int32_t margin);

// The record with its points where the view puts them, to be drawn directly at (0, 0):
// the highlight and the point markers then land on the shape drawn through the view.
ShapeRecord InView(const ShapeRecord& record, const ViewTransform& view);

}  // namespace filigra::tools
