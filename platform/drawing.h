// The host's drawing library: four operations on its current drawing surface.
// Their results are never used.
#pragma once

#include <cstdint>

struct IntPoint;
struct PenRecord;
struct BrushRecord;

namespace filigra::platform {

// Clip all following drawing to the polygon of `count` points (a and b are always 0).
void ClipStart(std::int32_t a, std::int32_t count, const IntPoint* points, std::int32_t b);
// End the clip.
void ClipEnd();
// Fill the rectangle with the brush colour (a and b are always 0).
void FillRectangle(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                   std::int32_t a, std::int32_t b, PenRecord* pen, BrushRecord* brush);
// A straight line in the pen's colour, width and style.
void DrawLineSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                     PenRecord* pen);

}  // namespace filigra::platform
