// Drawing on posix goes to the sink that the host installed; without one it goes nowhere.
#include "platform/drawing.h"
#include "platform/posix/posix_host.h"

namespace {
// One process-wide sink, read afresh by each operation below; all members start null, so drawing
// before any installation does nothing.
FiligraDrawingSink g_sink = {nullptr, nullptr, nullptr, nullptr, nullptr};
}  // namespace

// The struct is copied, so the caller's own may go away afterwards, but what its context points to
// must last while callbacks can still use it. Null restores the empty sink.
extern "C" void FiligraSetDrawingSink(const FiligraDrawingSink* sink) {
    g_sink =
        sink != nullptr ? *sink : FiligraDrawingSink{nullptr, nullptr, nullptr, nullptr, nullptr};
}

namespace filigra::platform {

// Each operation tests only its own callback, so a sink may leave some null: with just
// drawLineSegment set, lines arrive and clips and fills are dropped.
void ClipStart(std::int32_t a, std::int32_t count, const IntPoint* points, std::int32_t b) {
    if (g_sink.clipStart != nullptr) {
        g_sink.clipStart(g_sink.context, a, count, points, b);
    }
}

void ClipEnd() {
    if (g_sink.clipEnd != nullptr) {
        g_sink.clipEnd(g_sink.context);
    }
}

void FillRectangle(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                   std::int32_t a, std::int32_t b, PenRecord* pen, BrushRecord* brush) {
    if (g_sink.fillRectangle != nullptr) {
        g_sink.fillRectangle(g_sink.context, left, top, width, height, a, b, pen, brush);
    }
}

void DrawLineSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                     PenRecord* pen) {
    if (g_sink.drawLineSegment != nullptr) {
        g_sink.drawLineSegment(g_sink.context, x1, y1, x2, y2, pen);
    }
}

}  // namespace filigra::platform
