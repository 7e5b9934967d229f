// The host's drawing library, Tessro.dll, as the library imports it. The import library
// is made at build time from the list in win32.cmake: TessroClipStart and TessroClipEnd
// by name, FillRectangle as ordinal 4 and DrawLineSegment as ordinal 7.
#pragma once

#include <cstdint>

#include "host/drawlib.h"

// FILIGRA_TESSRO_CALL, the calling convention of the four functions, comes from the one
// setting FILIGRA_TESSRO_CONVENTION in win32.cmake, which also decorates the import list
// to match. A host whose drawing library uses another convention changes that setting.
#ifndef FILIGRA_TESSRO_CALL
#error "FILIGRA_TESSRO_CALL is set by platform/win32/win32.cmake"
#endif

// Their results are never used, so none is declared.
extern "C" {
__declspec(dllimport) void FILIGRA_TESSRO_CALL
    TessroClipStart(std::int32_t a, std::int32_t count, const IntPoint* points, std::int32_t b);
__declspec(dllimport) void FILIGRA_TESSRO_CALL TessroClipEnd();
__declspec(dllimport) void FILIGRA_TESSRO_CALL
    FillRectangle(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                  std::int32_t a, std::int32_t b, PenRecord* pen, BrushRecord* brush);
__declspec(dllimport) void FILIGRA_TESSRO_CALL
    DrawLineSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                    PenRecord* pen);
}
