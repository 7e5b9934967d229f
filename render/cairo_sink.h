// Drawing sinks that turn the library's drawing calls into a picture: one that measures
// what the calls would cover, and one that draws them with Cairo onto a PNG, SVG or PDF.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <cairo.h>

#include "render/sink_base.h"

namespace filigra::tools {

// The largest picture side in pixels (or points); keeps a bad scene from asking for
// gigabytes of image memory.
constexpr int kMaxPictureSide = 8192;

// Space kept around what was drawn when the picture is fitted to it, in drawing units.
constexpr double kFitMargin = 10.0;

// A rectangle in drawing units that grows to hold what is added to it.
struct DrawnBounds {
    bool empty = true;
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    void Add(double l, double t, double r, double b);
    // The part of this rectangle inside `other`; empty when they do not meet.
    DrawnBounds Intersect(const DrawnBounds& other) const;
};

// Measures the area that the drawing calls would cover on the picture, clip included:
// lines with their width and round caps, rectangles as filled or outlined.
class BoundsSink : public SinkBase {
public:
    BoundsSink() = default;
    ~BoundsSink() override;

    const DrawnBounds& Bounds() const { return bounds_; }

private:
    void OnClipStart(std::int32_t count, const IntPoint* points) override;
    void OnClipEnd() override;
    void OnFillRectangle(std::int32_t left, std::int32_t top, std::int32_t width,
                         std::int32_t height, const PenRecord& pen,
                         const BrushRecord& brush) override;
    void OnDrawLineSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                           const PenRecord& pen) override;
    void AddVisible(DrawnBounds area);

    DrawnBounds bounds_;
    bool clipped_ = false;
    DrawnBounds clip_;
};

// Draws the calls on a Cairo context as the host's drawing library would: the clip
// polygon (even-odd rule), rectangle fills in the brush colour with an outline only when
// the pen is on, lines in the pen's colour, width and style with round caps. A point
// (x, y) stands for the centre of pixel (x, y) at scale 1; a rectangle covers the pixels
// from left to left + width - 1.
//
// Lines, rectangles and clip polygons are first cut to a little more than the visible
// area, in doubles: Cairo's fixed-point coordinates hold only about +-8 million, and a
// dashed line far longer than the picture would cost time for every dash. A cut line
// keeps the phase of its dashes. A pen wider than kMaxWidthPerDiagonal diagonals of the
// visible area draws as that wide.
class CairoSink : public SinkBase {
public:
    // `cr` is not owned and must outlive the sink; `visible` is the area of the drawing
    // that the context shows, in drawing units. With `joinLines`, solid lines of one pen
    // that go on where the one before ended are stroked as one path (a vector picture then
    // holds one path per run of the line, not one per segment); the shape is the same, as
    // caps and joins are round.
    CairoSink(cairo_t* cr, const DrawnBounds& visible, bool joinLines = false);
    ~CairoSink() override;

private:
    void OnClipStart(std::int32_t count, const IntPoint* points) override;
    void OnClipEnd() override;
    void OnFillRectangle(std::int32_t left, std::int32_t top, std::int32_t width,
                         std::int32_t height, const PenRecord& pen,
                         const BrushRecord& brush) override;
    void OnDrawLineSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                           const PenRecord& pen) override;
    void SetPen(const PenRecord& pen, double width, double dashOffset);
    // Strokes the run of joined lines being built, if any.
    void StrokeRun();
    double DrawnWidth(const PenRecord& pen) const;
    // The visible area grown by `margin` on every side.
    DrawnBounds Grown(double margin) const;

    cairo_t* cr_;
    DrawnBounds visible_;
    double diagonal_;
    bool clipped_ = false;
    bool joinLines_ = false;
    bool inRun_ = false;      // a path of joined lines is built and not yet stroked
    PenRecord runPen_ = {};   // its pen
    std::int32_t runX_ = 0;   // where its last line ended, in drawing units
    std::int32_t runY_ = 0;
};

constexpr double kMaxWidthPerDiagonal = 4.0;

// The dash pattern of a pen style code, in units of the line width, for lines with round
// caps (each dash grows by one width, each gap shrinks by one). Solid (0) and unknown
// codes give count 0.
struct DashPattern {
    int count = 0;
    double lengths[6] = {};
};
DashPattern DashPatternOfStyle(std::int32_t style);

// The width a pen draws with: its own, or 1 for a width below 1.
double PenWidthOf(const PenRecord& pen);

enum class PictureFormat { kPng, kSvg, kPdf };

// The format named by the file's extension (.png, .svg, .pdf, any letter case).
bool PictureFormatOfPath(const std::string& path, PictureFormat* format);

// What to draw: the area of the drawing (in drawing units) that becomes the picture,
// the scale from drawing units to pixels (PNG) or points (SVG, PDF), and the background.
struct PictureFrame {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
    double scale = 1.0;
    std::int32_t background = 0xFFFFFF;  // packed colour, red in the low byte
};

// The frame that holds the measured bounds with kFitMargin around them, on whole units.
// Without bounds (nothing drawn) the frame is the margin alone around the origin.
PictureFrame FitFrame(const DrawnBounds& bounds, double scale, std::int32_t background);

// The size of the picture of a frame in pixels or points (rounded up), or false with a
// reason when a side comes out below 1 or above kMaxPictureSide.
bool PictureSize(const PictureFrame& frame, int* width, int* height, std::string* error);

// Draws the frame's background, then runs `draw` with a CairoSink installed, and returns
// the file's bytes in `bytes`. False with a reason in `error` when the picture cannot be
// made. What `draw` throws passes through, with the sink removed and nothing leaked.
bool RenderPicture(PictureFormat format, const PictureFrame& frame,
                   const std::function<void()>& draw, std::string* bytes, std::string* error);

}  // namespace filigra::tools
