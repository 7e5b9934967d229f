/*
 * Formats the library's drawing calls as space-separated text, one line per call. The static
 * callbacks get the recorder back from the context pointer, build the line and hand it to Add,
 * which either writes it to the stream or keeps it. Lines the tool adds itself take the same path,
 * so they stand in order among the drawing calls.
 */
#include "render/trace_recorder.h"

namespace filigra::tools {

namespace {

// Shared by fills and line segments, so that the pen fields have the same order in both.
void AppendPen(std::string& line, const PenRecord* pen) {
    line += " pen " + std::to_string(pen->enabled) + ' ' + std::to_string(pen->colour) + ' ' +
            std::to_string(pen->width) + ' ' + std::to_string(pen->style);
}

}  // namespace

TraceRecorder::~TraceRecorder() { Uninstall(); }

void TraceRecorder::Install() {
    FiligraDrawingSink sink{};
    sink.context = this;
    sink.clipStart = &OnClipStart;
    sink.clipEnd = &OnClipEnd;
    sink.fillRectangle = &OnFillRectangle;
    sink.drawLineSegment = &OnDrawLineSegment;
    FiligraSetDrawingSink(&sink);
    installed_ = true;
}

void TraceRecorder::Uninstall() {
    // Only a recorder that installed itself clears the library's sink; a second call does nothing.
    if (installed_) {
        FiligraSetDrawingSink(nullptr);
        installed_ = false;
    }
}

void TraceRecorder::Add(std::string line) {
    if (out_ != nullptr) {
        *out_ << line << '\n';
    } else {
        lines_.push_back(std::move(line));
    }
}

// Built from the kept lines only, so it is empty for a recorder that writes to a stream.
std::string TraceRecorder::Text() const {
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += '\n';
    }
    return text;
}

void TraceRecorder::OnClipStart(void* self, int32_t a, int32_t count, const IntPoint* points,
                                int32_t b) {
    // The count goes before the points, so a reader knows where they end and the last value
    // begins: two points (1, 2) and (3, 4) with a and b both 0 give "clip_start 0 2 1 2 3 4 0".
    std::string line = "clip_start " + std::to_string(a) + ' ' + std::to_string(count);
    for (int32_t i = 0; i < count; ++i) {
        line += ' ' + std::to_string(points[i].x) + ' ' + std::to_string(points[i].y);
    }
    line += ' ' + std::to_string(b);
    static_cast<TraceRecorder*>(self)->Add(std::move(line));
}

void TraceRecorder::OnClipEnd(void* self) { static_cast<TraceRecorder*>(self)->Add("clip_end"); }

void TraceRecorder::OnFillRectangle(void* self, int32_t left, int32_t top, int32_t width,
                                    int32_t height, int32_t a, int32_t b, const PenRecord* pen,
                                    const BrushRecord* brush) {
    // Unlike the SinkBase hooks, the trace also keeps the arguments a and b.
    std::string line = "fill_rect " + std::to_string(left) + ' ' + std::to_string(top) + ' ' +
                       std::to_string(width) + ' ' + std::to_string(height) + ' ' +
                       std::to_string(a) + ' ' + std::to_string(b);
    AppendPen(line, pen);
    line += " brush " + std::to_string(brush->enabled) + ' ' + std::to_string(brush->colour);
    static_cast<TraceRecorder*>(self)->Add(std::move(line));
}

void TraceRecorder::OnDrawLineSegment(void* self, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                      const PenRecord* pen) {
    std::string line = "line " + std::to_string(x1) + ' ' + std::to_string(y1) + ' ' +
                       std::to_string(x2) + ' ' + std::to_string(y2);
    AppendPen(line, pen);
    static_cast<TraceRecorder*>(self)->Add(std::move(line));
}

}  // namespace filigra::tools
