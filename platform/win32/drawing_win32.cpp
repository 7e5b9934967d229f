// Drawing on Windows goes straight to the host's Tessro.dll.
#include "platform/drawing.h"
#include "platform/win32/tessro.h"

namespace filigra::platform {

// Nothing is copied or checked here: the host's library gets the caller's own points pointer and
// count.
void ClipStart(std::int32_t a, std::int32_t count, const IntPoint* points, std::int32_t b) {
    ::TessroClipStart(a, count, points, b);
}

void ClipEnd() { ::TessroClipEnd(); }

// The leading :: is needed because the library's global function has the same name; an unqualified
// call would find this wrapper itself.
void FillRectangle(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                   std::int32_t a, std::int32_t b, PenRecord* pen, BrushRecord* brush) {
    ::FillRectangle(left, top, width, height, a, b, pen, brush);
}

// Shares its name with the library's function too, so the :: must stay.
void DrawLineSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                     PenRecord* pen) {
    ::DrawLineSegment(x1, y1, x2, y2, pen);
}

}  // namespace filigra::platform
