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

// The pen width of a shape of width `width` on a decorative line whose band is `band`
// pixels wide: width percent of the band, truncated, at least 1.
std::int32_t LinePenWidth(std::int32_t width, std::int32_t band);

// Every shape the pattern draws in its view, drawn as a decorative line draws it: the pen
// width a share of the band (the view's y scale), and each curve segment cut into pieces
// short enough on the picture that the library's fixed steps along each piece stay a few
// pixels long at any scale. The shapes the view leaves undrawn stay undrawn.
void DrawToScale(Pattern& pattern);

// The highlight of a curve whose points are in view positions (InView), in the library's
// red alternate look, on the curve DrawToScale draws: its course in steps a few pixels long,
// dashed at the curve's width, then its control polygon dashed and thin. A record that is
// not a drawable curve is highlighted as the library highlights it.
void HighlightToScale(Pattern& pattern, const ShapeRecord& inView);

}  // namespace filigra::tools
