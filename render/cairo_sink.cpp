/*
 * Measures drawing calls and paints them with Cairo into PNG, SVG or PDF bytes held in memory.
 * BoundsSink gathers the area the calls cover, FitFrame turns that area into a frame, and
 * RenderPicture runs the drawing through a CairoSink onto a surface of the frame's size. Both
 * sinks treat clips alike: a new clip replaces the one before it. CairoSink may hold back joined
 * lines as the context's current path, so code that paints, clips or starts another path there has
 * to call StrokeRun first. Geometry is worked out in doubles and cut near the visible area before
 * Cairo gets it.
 */
#include "render/cairo_sink.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <cairo-pdf.h>
#include <cairo-svg.h>

namespace filigra::tools {

namespace {

// A point of the drawing stands for the centre of its pixel.
constexpr double kPixelCentre = 0.5;

// Pen style codes of the drawing library.
constexpr std::int32_t kStyleDashed = 1;
constexpr std::int32_t kStyleDotted = 2;
constexpr std::int32_t kStyleDashDot = 3;
constexpr std::int32_t kStyleDashDotDot = 4;

// Dash pieces in line widths, as seen on the picture: a dash of 7, a gap of 2.5 between
// a dash and a dot, a dot of 1, a gap of 2 between dots. Round caps add half a width at
// both ends of every piece, dots included, so the pattern's own lengths are one width
// shorter (on) or longer (off). A dot is a dash of almost no length: Cairo leaves out the
// caps of an empty dash that follows another dash.
constexpr double kDashOn = 6.0;
constexpr double kDashOff = 3.5;
constexpr double kDotOn = 0.01;
constexpr double kDotOff = 3.0;

// Fits the frame when nothing measurable is drawn (no line, no fill).
constexpr double kEmptyFrameSide = 2.0 * kFitMargin;

// Red is the low byte, green the next, blue the third, each scaled to 0..1: 0x0080FF gives red
// 1.0, green 128 / 255 = 0.502 and blue 0. The masks drop the top byte, so a negative value does
// no harm.
double Red(std::int32_t colour) { return (colour & 0xFF) / 255.0; }
double Green(std::int32_t colour) { return ((colour >> 8) & 0xFF) / 255.0; }
double Blue(std::int32_t colour) { return ((colour >> 16) & 0xFF) / 255.0; }

void SetColour(cairo_t* cr, std::int32_t colour) {
    cairo_set_source_rgb(cr, Red(colour), Green(colour), Blue(colour));
}

// A rectangle with its width and height made non-negative, in doubles so that no sum
// of two 32-bit values overflows.
struct Box {
    double left;
    double top;
    double width;
    double height;
};

// A negative size extends to the left or upwards: left 10 with width -4 becomes left 6 with width
// 4.
Box NormalBox(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    Box box{double(left), double(top), double(width), double(height)};
    if (box.width < 0) {
        box.left += box.width;
        box.width = -box.width;
    }
    if (box.height < 0) {
        box.top += box.height;
        box.height = -box.height;
    }
    return box;
}

// Cuts the segment (x1, y1)-(x2, y2) to the rectangle: false when nothing of it lies
// inside; otherwise the ends are moved inside and `startOffset` is how far the new start
// lies from the old one.
bool CutSegment(const DrawnBounds& area, double& x1, double& y1, double& x2, double& y2,
                double* startOffset) {
    // The segment is the points (x1 + t * dx, y1 + t * dy) for t from 0 to 1, and each side of the
    // area narrows the range t0..t1 that stays inside. On a false return the ends and the offset
    // are left as they were.
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    double t0 = 0.0;
    double t1 = 1.0;
    // Each side: p * t <= q keeps the point inside.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - area.left, area.right - x1, y1 - area.top, area.bottom - y1};
    for (int i = 0; i < 4; ++i) {
        // No movement across this side, so dividing by p would fail; the sign of q alone tells
        // inside from outside. A segment of no length takes this branch for all four sides.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) {
                return false;  // parallel to this side and outside it
            }
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means the segment enters across this side, a positive one that it leaves.
        // For the area 0..10 both ways and (-10, 5)-(30, 5), the left side gives t0 = -10 / -40 =
        // 0.25 and the right side t1 = 20 / 40 = 0.5, so the piece (0, 5)-(10, 5) remains with a
        // start offset of 10.
        if (p[i] < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
    }
    if (t0 > t1) {
        return false;
    }
    *startOffset = t0 * std::hypot(dx, dy);
    // The second end goes first, because both ends are computed from the old x1 and y1. With t0 =
    // 0 and t1 = 1 whole ends plus a half come back exactly, which OnDrawLineSegment relies on to
    // tell a whole line from a cut one.
    x2 = x1 + t1 * dx;
    y2 = y1 + t1 * dy;
    x1 = x1 + t0 * dx;
    y1 = y1 + t0 * dy;
    return true;
}

struct RealPoint {
    double x;
    double y;
};

// Cuts a polygon to the rectangle one side at a time. Every point strictly inside the
// rectangle keeps the number of times the polygon winds round it, so both fill rules
// give there what they gave before.
std::vector<RealPoint> CutPolygon(std::vector<RealPoint> polygon, const DrawnBounds& area) {
    // Works on `polygon` through the reference, so each call cuts what the call before it left. An
    // empty polygon skips the loop and stays empty.
    auto cutSide = [&polygon](auto inside, auto cross) {
        std::vector<RealPoint> kept;
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const RealPoint& a = polygon[i];
            // The modulo closes the outline: the last point's edge leads back to the first.
            const RealPoint& b = polygon[(i + 1) % polygon.size()];
            if (inside(a)) {
                kept.push_back(a);
                if (!inside(b)) {
                    kept.push_back(cross(a, b));
                }
            } else if (inside(b)) {
                kept.push_back(cross(a, b));
            }
        }
        polygon.swap(kept);
    };
    auto atX = [](double x) {
        return [x](const RealPoint& a, const RealPoint& b) {
            // The divisor cannot be zero, as a crossing is asked for only when a and b lie on
            // different sides of x. From (-4, 0) to (4, 8) at x = 0 this gives y = 0 + 8 * 4 / 8 =
            // 4.
            return RealPoint{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)};
        };
    };
    auto atY = [](double y) {
        return [y](const RealPoint& a, const RealPoint& b) {
            return RealPoint{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y};
        };
    };
    cutSide([&](const RealPoint& a) { return a.x >= area.left; }, atX(area.left));
    cutSide([&](const RealPoint& a) { return a.x <= area.right; }, atX(area.right));
    cutSide([&](const RealPoint& a) { return a.y >= area.top; }, atY(area.top));
    cutSide([&](const RealPoint& a) { return a.y <= area.bottom; }, atY(area.bottom));
    return polygon;
}

// Cairo hands over the file in pieces, each appended to the string that `closure` points to; that
// string must therefore outlive the surface.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void DrawnBounds::Add(double l, double t, double r, double b) {
    // The first rectangle replaces the zeros instead of joining them; otherwise the bounds would
    // always reach to the origin. The caller passes l <= r and t <= b, as nothing is swapped here.
    if (empty) {
        left = l;
        top = t;
        right = r;
        bottom = b;
        empty = false;
        return;
    }
    left = std::min(left, l);
    top = std::min(top, t);
    right = std::max(right, r);
    bottom = std::max(bottom, b);
}

DrawnBounds DrawnBounds::Intersect(const DrawnBounds& other) const {
    DrawnBounds result;
    if (empty || other.empty) {
        return result;
    }
    const double l = std::max(left, other.left);
    const double t = std::max(top, other.top);
    const double r = std::min(right, other.right);
    const double b = std::min(bottom, other.bottom);
    // Strict comparisons: rectangles that only share an edge or a corner count as not meeting, and
    // so does a side of no length.
    if (l < r && t < b) {
        result.Add(l, t, r, b);
    }
    return result;
}

double PenWidthOf(const PenRecord& pen) { return pen.width < 1 ? 1.0 : double(pen.width); }

// Lengths come in on/off pairs. The longest pattern, dash-dot-dot, has three pairs and fills the
// six places of DashPattern exactly, so a longer one needs a larger array there and in SetPen.
DashPattern DashPatternOfStyle(std::int32_t style) {
    DashPattern dash;
    auto add = [&dash](double on, double off) {
        dash.lengths[dash.count++] = on;
        dash.lengths[dash.count++] = off;
    };
    switch (style) {
        case kStyleDashed:
            add(kDashOn, kDashOff);
            break;
        case kStyleDotted:
            add(kDotOn, kDotOff);
            break;
        case kStyleDashDot:
            add(kDashOn, kDashOff);
            add(kDotOn, kDashOff);
            break;
        case kStyleDashDotDot:
            // A gap next to a dash is the longer kDashOff; kDotOff stands only between the two
            // dots. The last gap precedes the next dash, so it is long again.
            add(kDashOn, kDashOff);
            add(kDotOn, kDotOff);
            add(kDotOn, kDashOff);
            break;
        default:
            break;
    }
    return dash;
}

// ---- BoundsSink ----

BoundsSink::~BoundsSink() { Uninstall(); }

// `area` is a copy that the clip narrows. An empty area adds nothing, so shapes hidden by the clip
// leave the bounds alone.
void BoundsSink::AddVisible(DrawnBounds area) {
    if (clipped_) {
        area = area.Intersect(clip_);
    }
    if (!area.empty) {
        bounds_.Add(area.left, area.top, area.right, area.bottom);
    }
}

// The clip is measured by the box around the polygon, not its true shape, so a slanted clip can
// yield bounds larger than what is seen. Resetting clip_ first keeps an earlier clip from widening
// this one.
void BoundsSink::OnClipStart(std::int32_t count, const IntPoint* points) {
    clipped_ = true;
    clip_ = DrawnBounds{};
    if (count < 3) {
        return;  // a polygon without an inside hides everything
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const double x = points[i].x + kPixelCentre;
        const double y = points[i].y + kPixelCentre;
        clip_.Add(x, y, x, y);
    }
}

void BoundsSink::OnClipEnd() {
    clipped_ = false;
    clip_ = DrawnBounds{};
}

void BoundsSink::OnFillRectangle(std::int32_t left, std::int32_t top, std::int32_t width,
                                 std::int32_t height, const PenRecord& pen,
                                 const BrushRecord& brush) {
    const Box box = NormalBox(left, top, width, height);
    DrawnBounds area;
    if (brush.enabled != 0) {
        area.Add(box.left, box.top, box.left + box.width, box.top + box.height);
    }
    if (pen.enabled != 0) {
        // Half the pen's width is added on each side: a box from 0 to 10 with a pen of width 2 is
        // measured as -1 to 11.
        const double half = PenWidthOf(pen) / 2.0;
        area.Add(box.left - half, box.top - half, box.left + box.width + half,
                 box.top + box.height + half);
    }
    AddVisible(area);
}

void BoundsSink::OnDrawLineSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                   std::int32_t y2, const PenRecord& pen) {
    if (pen.enabled == 0) {
        return;
    }
    const double half = PenWidthOf(pen) / 2.0;
    DrawnBounds area;
    // From (0, 0) to (10, 0) with a pen of width 3 this adds -1 to 12 across and -1 to 2 down.
    // Even a line of no length covers a square of the pen's width, matching the round dot it
    // draws.
    area.Add(std::min(x1, x2) + kPixelCentre - half, std::min(y1, y2) + kPixelCentre - half,
             std::max(x1, x2) + kPixelCentre + half, std::max(y1, y2) + kPixelCentre + half);
    AddVisible(area);
}

// ---- CairoSink ----

CairoSink::CairoSink(cairo_t* cr, const DrawnBounds& visible, bool joinLines)
    : cr_(cr),
      visible_(visible),
      diagonal_(std::hypot(visible.right - visible.left, visible.bottom - visible.top)),
      joinLines_(joinLines) {}

CairoSink::~CairoSink() {
    // The last run of joined lines has no later call to stroke it, so the destructor must finish
    // it, and with it the clip, while the context is still alive.
    Uninstall();
    CairoSink::OnClipEnd();  // this class's own, as always in a destructor
}

DrawnBounds CairoSink::Grown(double margin) const {
    DrawnBounds area = visible_;
    area.left -= margin;
    area.top -= margin;
    area.right += margin;
    area.bottom += margin;
    return area;
}

double CairoSink::DrawnWidth(const PenRecord& pen) const {
    // A visible area of 30 by 40 has a diagonal of 50, which limits the width to 4 * 51 = 204. The
    // added 1 keeps the limit above zero for an area of no size.
    return std::min(PenWidthOf(pen), kMaxWidthPerDiagonal * (diagonal_ + 1.0));
}

// The run's lines already lie in the context's path. Cairo applies colour, width and caps at the
// moment of stroking, so the pen is set only now; the offset is 0 because runs are solid.
void CairoSink::StrokeRun() {
    if (inRun_) {
        inRun_ = false;
        SetPen(runPen_, DrawnWidth(runPen_), 0.0);
        cairo_stroke(cr_);
    }
}

void CairoSink::OnClipStart(std::int32_t count, const IntPoint* points) {
    // Strokes the pending run before the new clip can touch it and drops the old clip, which keeps
    // cairo_save and cairo_restore in pairs.
    OnClipEnd();
    cairo_save(cr_);
    clipped_ = true;
    cairo_new_path(cr_);
    if (count >= 3) {
        std::vector<RealPoint> polygon;
        polygon.reserve(std::size_t(count));
        for (std::int32_t i = 0; i < count; ++i) {
            polygon.push_back({points[i].x + kPixelCentre, points[i].y + kPixelCentre});
        }
        // The margin of 1 keeps the cut edges outside the visible area, so the visible part of the
        // clip is unchanged.
        polygon = CutPolygon(std::move(polygon), Grown(1.0));
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            if (i == 0) {
                cairo_move_to(cr_, polygon[i].x, polygon[i].y);
            } else {
                cairo_line_to(cr_, polygon[i].x, polygon[i].y);
            }
        }
        // Has no effect when the cut left no points, so the path stays empty.
        cairo_close_path(cr_);
    }
    // An empty path (fewer than three points, or none of it visible) clips everything away.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr_);
}

void CairoSink::OnClipEnd() {
    StrokeRun();  // drawn inside the clip it was drawn in
    // OnClipEnd also runs when no clip is set, from OnClipStart and the destructor; a
    // cairo_restore without its cairo_save would put the context into a lasting error state.
    if (clipped_) {
        cairo_restore(cr_);
        clipped_ = false;
    }
}

void CairoSink::SetPen(const PenRecord& pen, double width, double dashOffset) {
    SetColour(cr_, pen.colour);
    cairo_set_line_width(cr_, width);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    const DashPattern pattern = DashPatternOfStyle(pen.style);
    double lengths[6];
    for (int i = 0; i < pattern.count; ++i) {
        // Cairo wants dash lengths in drawing units, not widths: a dashed pen of width 2 gets 12
        // on and 7 off, which the round caps turn into 14 and 5 on the picture.
        lengths[i] = pattern.lengths[i] * width;
    }
    // A count of 0 turns dashing off, so a solid pen does not inherit the pattern set before it.
    // The offset is in the same units as the lengths and skips the part of the pattern that was
    // cut away.
    cairo_set_dash(cr_, lengths, pattern.count, dashOffset);
}

void CairoSink::OnFillRectangle(std::int32_t left, std::int32_t top, std::int32_t width,
                                std::int32_t height, const PenRecord& pen,
                                const BrushRecord& brush) {
    // Keeps the order of the calls, with earlier lines under this rectangle, and saves the run
    // from the cairo_new_path below, which would discard it.
    StrokeRun();
    const Box box = NormalBox(left, top, width, height);
    if (brush.enabled != 0) {
        DrawnBounds area;
        area.Add(box.left, box.top, box.left + box.width, box.top + box.height);
        area = area.Intersect(Grown(1.0));
        if (!area.empty) {
            cairo_new_path(cr_);
            cairo_rectangle(cr_, area.left, area.top, area.right - area.left,
                            area.bottom - area.top);
            SetColour(cr_, brush.colour);
            cairo_fill(cr_);
        }
    }
    if (pen.enabled != 0) {
        // The outline runs through the centres of the rectangle's border pixels.
        const double penWidth = DrawnWidth(pen);
        DrawnBounds area;
        // Left 10 and width 5 give an outline from 10.5 to 14.5, the centres of pixels 10 and 14.
        // Widths of 0 and 1 both give a single position.
        area.Add(box.left + kPixelCentre, box.top + kPixelCentre,
                 box.left + kPixelCentre + std::max(0.0, box.width - 1.0),
                 box.top + kPixelCentre + std::max(0.0, box.height - 1.0));
        // An edge moved to this limit still lies half the pen plus 1 outside the visible area, so
        // its stroke does not show.
        const DrawnBounds grown = Grown(penWidth / 2.0 + 1.0);
        area.left = std::max(area.left, grown.left);
        area.top = std::max(area.top, grown.top);
        area.right = std::min(area.right, grown.right);
        area.bottom = std::min(area.bottom, grown.bottom);
        // Equal sides are let through, since a rectangle one pixel wide still has an outline;
        // Intersect would call it empty.
        if (area.left <= area.right && area.top <= area.bottom) {
            cairo_new_path(cr_);
            cairo_rectangle(cr_, area.left, area.top, area.right - area.left,
                            area.bottom - area.top);
            SetPen(pen, penWidth, 0.0);
            cairo_stroke(cr_);
        }
    }
}

void CairoSink::OnDrawLineSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                  std::int32_t y2, const PenRecord& pen) {
    if (pen.enabled == 0) {
        return;  // a switched-off pen draws nothing
    }
    const double width = DrawnWidth(pen);
    double ax = x1 + kPixelCentre;
    double ay = y1 + kPixelCentre;
    double bx = x2 + kPixelCentre;
    double by = y2 + kPixelCentre;
    double dashOffset = 0.0;
    // The area grows by half the width plus 1, so a line just outside the picture is kept while
    // its thick edge or cap can still reach in.
    if (!CutSegment(Grown(width / 2.0 + 1.0), ax, ay, bx, by, &dashOffset)) {
        StrokeRun();
        return;
    }
    // Joined only when whole (not cut) and solid: a dash pattern would start anew.
    const bool joinable = joinLines_ && DashPatternOfStyle(pen.style).count == 0 &&
                          ax == x1 + kPixelCentre && ay == y1 + kPixelCentre &&
                          bx == x2 + kPixelCentre && by == y2 + kPixelCentre;
    // Compares the whole-number ends, so a line joins only if it starts exactly where the last one
    // ended: (0, 0)-(5, 0) is continued by (5, 0)-(5, 5). The pens must agree too, because the
    // whole run is stroked with runPen_.
    if (joinable && inRun_ && x1 == runX_ && y1 == runY_ && pen.colour == runPen_.colour &&
        pen.width == runPen_.width && pen.style == runPen_.style) {
        cairo_line_to(cr_, bx, by);
        runX_ = x2;
        runY_ = y2;
        return;
    }
    StrokeRun();
    cairo_new_path(cr_);
    cairo_move_to(cr_, ax, ay);
    // A line of no length still shows as a round dot.
    cairo_line_to(cr_, bx, by);
    // Nothing is painted yet; the path stays open in the context until StrokeRun is called.
    if (joinable) {
        inRun_ = true;
        runPen_ = pen;
        runX_ = x2;
        runY_ = y2;
        return;
    }
    SetPen(pen, width, dashOffset);
    cairo_stroke(cr_);
}

// ---- pictures ----

bool PictureFormatOfPath(const std::string& path, PictureFormat* format) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a directory, so "dir.png/out" has no extension.
    // `format` is left untouched whenever the result is false.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return false;
    }
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) {
        // The cast matters: a negative char passed to std::tolower is undefined behaviour.
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (extension == "png") {
        *format = PictureFormat::kPng;
    } else if (extension == "svg") {
        *format = PictureFormat::kSvg;
    } else if (extension == "pdf") {
        *format = PictureFormat::kPdf;
    } else {
        return false;
    }
    return true;
}

PictureFrame FitFrame(const DrawnBounds& bounds, double scale, std::int32_t background) {
    PictureFrame frame;
    frame.scale = scale;
    frame.background = background;
    if (bounds.empty) {
        frame.left = -kFitMargin;
        frame.top = -kFitMargin;
        frame.width = kEmptyFrameSide;
        frame.height = kEmptyFrameSide;
        return frame;
    }
    // Rounds outwards: bounds from 0.5 to 100.5 give left = floor(-9.5) = -10 and width =
    // ceil(110.5) + 10 = 121.
    frame.left = std::floor(bounds.left - kFitMargin);
    frame.top = std::floor(bounds.top - kFitMargin);
    frame.width = std::ceil(bounds.right + kFitMargin) - frame.left;
    frame.height = std::ceil(bounds.bottom + kFitMargin) - frame.top;
    return frame;
}

bool PictureSize(const PictureFrame& frame, int* width, int* height, std::string* error) {
    const double w = std::ceil(frame.width * frame.scale);
    const double h = std::ceil(frame.height * frame.scale);
    // Written as a negation so that a NaN size fails too. Together with the upper limit below, it
    // ensures that the conversions to int stay in range.
    if (!(w >= 1.0 && h >= 1.0)) {
        *error = "the picture would be empty (its size is below one pixel)";
        return false;
    }
    if (w > kMaxPictureSide || h > kMaxPictureSide) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "the picture would be %.0f x %.0f; a side may be at most %d "
                      "(choose a smaller --scale)",
                      w, h, kMaxPictureSide);
        *error = text;
        return false;
    }
    *width = int(w);
    *height = int(h);
    return true;
}

bool RenderPicture(PictureFormat format, const PictureFrame& frame,
                   const std::function<void()>& draw, std::string* bytes, std::string* error) {
    int width = 0;
    int height = 0;
    if (!PictureSize(frame, &width, &height, error)) {
        return false;
    }
    // Cleared only once the size is accepted; a failure after this point can leave part of a file
    // in `bytes`.
    bytes->clear();
    // Owned so that a throwing `draw` leaks nothing.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        nullptr, &cairo_surface_destroy);
    switch (format) {
        case PictureFormat::kPng:
            // Creation is not checked here: Cairo returns a surface in an error state rather than
            // null, the context made from it takes over the error, and the status read later
            // reports it.
            surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
            break;
        case PictureFormat::kSvg:
            surface.reset(cairo_svg_surface_create_for_stream(&AppendBytes, bytes, width, height));
            break;
        case PictureFormat::kPdf:
            surface.reset(cairo_pdf_surface_create_for_stream(&AppendBytes, bytes, width, height));
            break;
    }
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    {
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()),
                                                              &cairo_destroy);
        // The background is painted before the transform and any clip, so it covers the whole
        // surface, including a last pixel gained by rounding up.
        SetColour(cr.get(), frame.background);
        cairo_paint(cr.get());
        // Scale before translate makes x land at (x - left) * scale: with left -10 and scale 2, x
        // = 5 goes to 30.
        cairo_scale(cr.get(), frame.scale, frame.scale);
        cairo_translate(cr.get(), -frame.left, -frame.top);
        {
            DrawnBounds visible;
            visible.Add(frame.left, frame.top, frame.left + frame.width, frame.top + frame.height);
            CairoSink sink(cr.get(), visible, format == PictureFormat::kSvg);
            sink.Install();
            draw();
        }
        // Read after the inner block has ended, because the sink's destructor may still stroke the
        // last run and so change the status.
        status = cairo_status(cr.get());
    }
    cairo_surface_flush(surface.get());
    if (status == CAIRO_STATUS_SUCCESS && format == PictureFormat::kPng) {
        // Must come before cairo_surface_finish, after which the surface can no longer be read.
        status = cairo_surface_write_to_png_stream(surface.get(), &AppendBytes, bytes);
    }
    // SVG and PDF write their remaining output here, so the surface's status is checked afterwards
    // to catch errors from that step.
    cairo_surface_finish(surface.get());
    if (status == CAIRO_STATUS_SUCCESS) {
        status = cairo_surface_status(surface.get());
    }
    if (status != CAIRO_STATUS_SUCCESS) {
        *error = std::string("drawing failed: ") + cairo_status_to_string(status);
        return false;
    }
    return true;
}

}  // namespace filigra::tools
