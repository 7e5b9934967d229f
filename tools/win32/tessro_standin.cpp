// A stand-in for the host's drawing library, for tests: it draws nothing and writes every
// call as one line of the drawing trace to standard output. It exports what the library
// imports: TessroClipStart and TessroClipEnd by name, FillRectangle as ordinal 4 and
// DrawLineSegment as ordinal 7 (tessro_standin.def, made by CMake).
#include <cstdint>
#include <string>

#include "host/drawlib.h"
#include "tools/win32/trace_output.h"

namespace {

using filigra::win32_tools::WriteTraceLine;

std::string Number(std::int32_t value) { return std::to_string(value); }

void AppendPen(std::string& line, const PenRecord* pen) {
    if (pen == nullptr) {
        line += " pen null";
        return;
    }
    line += " pen " + Number(pen->enabled) + ' ' + Number(pen->colour) + ' ' + Number(pen->width) +
            ' ' + Number(pen->style);
}

}  // namespace

extern "C" {

void FILIGRA_TESSRO_CALL TessroClipStart(std::int32_t a, std::int32_t count, const IntPoint* points,
                                         std::int32_t b) {
    std::string line = "clip_start " + Number(a) + ' ' + Number(count);
    for (std::int32_t i = 0; points != nullptr && i < count; ++i) {
        line += ' ' + Number(points[i].x) + ' ' + Number(points[i].y);
    }
    line += ' ' + Number(b);
    WriteTraceLine(std::move(line));
}

void FILIGRA_TESSRO_CALL TessroClipEnd() { WriteTraceLine("clip_end"); }

void FILIGRA_TESSRO_CALL FillRectangle(std::int32_t left, std::int32_t top, std::int32_t width,
                                       std::int32_t height, std::int32_t a, std::int32_t b,
                                       PenRecord* pen, BrushRecord* brush) {
    std::string line = "fill_rect " + Number(left) + ' ' + Number(top) + ' ' + Number(width) + ' ' +
                       Number(height) + ' ' + Number(a) + ' ' + Number(b);
    AppendPen(line, pen);
    if (brush == nullptr) {
        line += " brush null";
    } else {
        line += " brush " + Number(brush->enabled) + ' ' + Number(brush->colour);
    }
    WriteTraceLine(std::move(line));
}

void FILIGRA_TESSRO_CALL DrawLineSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                         std::int32_t y2, PenRecord* pen) {
    std::string line =
        "line " + Number(x1) + ' ' + Number(y1) + ' ' + Number(x2) + ' ' + Number(y2);
    AppendPen(line, pen);
    WriteTraceLine(std::move(line));
}

}  // extern "C"
