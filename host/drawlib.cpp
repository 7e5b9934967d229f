/*
 * Keeps one pen and one brush for the whole library and forwards clipping, filling and line
 * drawing to the platform layer. The records go along by address, so callers set them before each
 * drawing call that depends on them.
 */
#include "host/drawlib.h"

#include "platform/drawing.h"

namespace filigra {

namespace {
PenRecord g_pen = {0, 0, 0, 0};
BrushRecord g_brush = {0, 0};
}  // namespace

PenRecord& Pen() { return g_pen; }
BrushRecord& Brush() { return g_brush; }

// Masking wraps components instead of clamping them: 300 becomes 44 and -1 becomes 255.
std::int32_t PackColour(std::int32_t red, std::int32_t green, std::int32_t blue) {
    const std::uint32_t r = static_cast<std::uint32_t>(red) & 0xFFu;
    const std::uint32_t g = static_cast<std::uint32_t>(green) & 0xFFu;
    const std::uint32_t b = static_cast<std::uint32_t>(blue) & 0xFFu;
    return static_cast<std::int32_t>(r | (g << 8) | (b << 16));
}

void ClipStart(std::int32_t count, const IntPoint* points) {
    platform::ClipStart(0, count, points, 0);
}

void ClipEnd() { platform::ClipEnd(); }

void FillRectangle(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    platform::FillRectangle(left, top, width, height, 0, 0, &g_pen, &g_brush);
}

void DrawLineSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    platform::DrawLineSegment(x1, y1, x2, y2, &g_pen);
}

}  // namespace filigra
