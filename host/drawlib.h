/* The pen and brush that every drawing call receives, and the drawing operations.
 * The two records are plain C so that a host's drawing sink can read them. */
#ifndef FILIGRA_HOST_DRAWLIB_H
#define FILIGRA_HOST_DRAWLIB_H

#include <stdint.h>

#include "host/host_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Colours are packed red + green * 256 + blue * 65536 from the low bytes. */
typedef struct PenRecord {
    int32_t enabled; /* 1 when lines are drawn with it; 0 for no outline */
    int32_t colour;  /* packed colour */
    int32_t width;   /* line width in drawing units */
    int32_t style;   /* 0 solid, 1 dashed, 2 dotted, 3 dash-dot, 4 dash-dot-dot */
} PenRecord;

typedef struct BrushRecord {
    int32_t enabled; /* 1 fill, 0 none */
    int32_t colour;  /* packed colour */
} BrushRecord;

#ifdef __cplusplus
} /* extern "C" */

#include <cstdint>

namespace filigra {

// The library's single pen and brush: zero at load, kept between calls.
PenRecord& Pen();
BrushRecord& Brush();

// The packed colour of three components, each taken as its low 8 bits.
std::int32_t PackColour(std::int32_t red, std::int32_t green, std::int32_t blue);

// The four operations of the host's drawing library.
void ClipStart(std::int32_t count, const IntPoint* points);
void ClipEnd();
void FillRectangle(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
void DrawLineSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);

}  // namespace filigra
#endif

#endif /* FILIGRA_HOST_DRAWLIB_H */
