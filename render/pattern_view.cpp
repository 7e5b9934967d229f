#include "render/pattern_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/toolbox.h"

namespace filigra::tools {

namespace {

constexpr std::int64_t kPercent = 100;
// A curve piece is drawn in this many steps; a step is about this many pixels long at most.
constexpr double kStepsPerPiece = 20.0;
constexpr double kStepPixels = 3.0;
constexpr std::int32_t kMaxPiecesPerSegment = 256;
constexpr double kMaxPieces = 4000.0;
constexpr std::int32_t kSegmentPoints = 4;
// The highlight's colour and the width of a curve's control polygon, as the library's own
// highlight has them.
constexpr std::int32_t kHighlightRed = 255;
constexpr std::int32_t kPolygonWidth = 1;

struct Point {
    double x;
    double y;
};

Point Between(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// The cubic's part from t = 0 to t (de Casteljau), in place.
void KeepUpTo(Point (&c)[kSegmentPoints], double t) {
    const Point ab = Between(c[0], c[1], t);
    const Point bc = Between(c[1], c[2], t);
    const Point cd = Between(c[2], c[3], t);
    const Point abc = Between(ab, bc, t);
    const Point bcd = Between(bc, cd, t);
    c[1] = ab;
    c[2] = abc;
    c[3] = Between(abc, bcd, t);
}

// The cubic's part from t to 1, in place.
void KeepFrom(Point (&c)[kSegmentPoints], double t) {
    const Point ab = Between(c[0], c[1], t);
    const Point bc = Between(c[1], c[2], t);
    const Point cd = Between(c[2], c[3], t);
    const Point abc = Between(ab, bc, t);
    const Point bcd = Between(bc, cd, t);
    c[0] = Between(abc, bcd, t);
    c[1] = bcd;
    c[2] = cd;
}

// The length of a segment's control polygon in view positions: at least the curve's.
double SegmentLength(const ShapeRecord& mapped, std::int32_t first) {
    double length = 0.0;
    for (std::int32_t p = first; p < first + kSegmentPoints - 1; ++p) {
        length += std::hypot(mapped.x[p + 1] - mapped.x[p], mapped.y[p + 1] - mapped.y[p]);
    }
    return length;
}

// The pieces a segment of this length is cut into, `share` of what it would want.
std::int32_t PiecesFor(double length, double share) {
    const double wanted = std::ceil(length / (kStepsPerPiece * kStepPixels) * share);
    return wanted >= kMaxPiecesPerSegment ? kMaxPiecesPerSegment
                                          : std::max<std::int32_t>(1, static_cast<std::int32_t>(wanted));
}

// The segments of the curves the pattern draws in its view, each with its record.
template <typename Visit>
void ForEachSegment(Pattern& pattern, const ViewTransform& view, Visit visit) {
    ShapeRecord record;
    for (std::int32_t i = 0; pattern.GetRecord(i, record); ++i) {
        if (record.kind != kShapeKindBezier || pattern.ValidateRecord(record) != 0) {
            continue;
        }
        const ShapeRecord mapped = InView(record, view);
        for (std::int32_t first = 0; first + kSegmentPoints <= UsablePoints(mapped);
             first += kSegmentPoints - 1) {
            visit(mapped, first);
        }
    }
}

// One segment of a curve in view positions drawn as `pieces` curves of their own.
void DrawSegmentInPieces(Pattern& pattern, const ShapeRecord& mapped, std::int32_t first,
                         std::int32_t pieces) {
    for (std::int32_t k = 0; k < pieces; ++k) {
        Point c[kSegmentPoints];
        for (std::int32_t p = 0; p < kSegmentPoints; ++p) {
            c[p] = {mapped.x[first + p], mapped.y[first + p]};
        }
        const double from = static_cast<double>(k) / pieces;
        const double to = static_cast<double>(k + 1) / pieces;
        KeepUpTo(c, to);
        KeepFrom(c, from / to);
        ShapeRecord piece = mapped;
        piece.pointCount = kSegmentPoints;
        for (std::int32_t p = 0; p < kSegmentPoints; ++p) {
            piece.x[p] = c[p].x;
            piece.y[p] = c[p].y;
        }
        if (pattern.ValidateRecord(piece) != 0) {
            // A piece whose points coincide is as good as straight.
            piece.kind = kShapeKindLine;
            piece.pointCount = 2;
            piece.x[1] = c[3].x;
            piece.y[1] = c[3].y;
        }
        pattern.DrawRecord(0, piece);
    }
}

// One axis of the view: the scale in percent and the origin that put the range
// [low, high] into `side` pixels with the margin on both sides.
void FitAxis(std::int64_t low, std::int64_t high, std::int32_t side, std::int32_t margin,
             std::int32_t* scale, std::int32_t* origin) {
    // At least 1, since the span is a divisor below.
    const std::int64_t span = std::max<std::int64_t>(high - low, 1);
    const std::int64_t room = std::max<std::int64_t>(std::int64_t{side} - 2 * margin, 1);
    const std::int64_t percent =
        std::clamp<std::int64_t>(room * kPercent / span, 1, kMaxViewPercent);
    *scale = static_cast<std::int32_t>(percent);
    // For the range -50 to 100 in 72 pixels with margin 6, the room is 60, the scale 60 * 100 /
    // 150 = 40 and the origin 6 + 20 = 26.
    const std::int64_t o = margin - low * percent / kPercent;
    *origin = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        o, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::int32_t ViewInput(double value) {
    if (!TruncatesToInt32(value)) {
        return value > 0 ? std::numeric_limits<std::int32_t>::max()
                         : std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

void FitView(Pattern& pattern, std::int32_t width, std::int32_t height, std::int32_t margin) {
    // Starting from the square keeps it in the picture for an empty pattern too; points can only
    // widen the bounds.
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = kPatternSquare;
    std::int64_t bottom = kPatternSquare;
    ShapeRecord record;
    for (std::int32_t i = 0; pattern.GetRecord(i, record); ++i) {
        for (std::int32_t p = 0; p < UsablePoints(record); ++p) {
            left = std::min<std::int64_t>(left, ViewInput(record.x[p]));
            right = std::max<std::int64_t>(right, ViewInput(record.x[p]));
            top = std::min<std::int64_t>(top, ViewInput(record.y[p]));
            bottom = std::max<std::int64_t>(bottom, ViewInput(record.y[p]));
        }
    }
    std::int32_t scaleX = 0;
    std::int32_t scaleY = 0;
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    FitAxis(left, right, width, margin, &scaleX, &originX);
    FitAxis(top, bottom, height, margin, &scaleY, &originY);
    pattern.SetViewScale(scaleX, scaleY);
    pattern.SetViewOrigin(originX, originY);
}

ShapeRecord InView(const ShapeRecord& record, const ViewTransform& view) {
    ShapeRecord mapped = record;
    // A copy, because ApplyView leaves its result in the view's outX and outY, and the caller's
    // view is const.
    ViewTransform v = view;
    for (std::int32_t p = 0; p < UsablePoints(record); ++p) {
        Shape::ApplyView(ViewInput(record.x[p]), ViewInput(record.y[p]), v);
        mapped.x[p] = v.outX;
        mapped.y[p] = v.outY;
    }
    // The points are already in view positions, so the copy carries a neutral scale.
    mapped.scale = 1.0;
    return mapped;
}

std::int32_t LinePenWidth(std::int32_t width, std::int32_t band) {
    const std::int64_t w = std::int64_t{band} * width / kPercent;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(w, 1, std::numeric_limits<std::int32_t>::max()));
}

void DrawToScale(Pattern& pattern) {
    const ViewTransform view = pattern.View();
    // Far zoomed in, the pieces of all curves together stay within a budget.
    double wanted = 0.0;
    ForEachSegment(pattern, view, [&](const ShapeRecord& mapped, std::int32_t first) {
        wanted += PiecesFor(SegmentLength(mapped, first), 1.0);
    });
    const double share = wanted > kMaxPieces ? kMaxPieces / wanted : 1.0;
    ShapeRecord record;
    for (std::int32_t i = 0; pattern.GetRecord(i, record); ++i) {
        const std::int32_t validity = pattern.ValidateRecord(record);
        // As through the view: a curve of two or three points is not drawn there.
        if (validity < 0 || (record.kind == kShapeKindBezier && validity != 0)) {
            continue;
        }
        ShapeRecord mapped = InView(record, view);
        mapped.width = LinePenWidth(record.width, view.scaleYPercent);
        if (mapped.kind != kShapeKindBezier) {
            pattern.DrawRecord(0, mapped);
            continue;
        }
        for (std::int32_t first = 0; first + kSegmentPoints <= UsablePoints(mapped);
             first += kSegmentPoints - 1) {
            DrawSegmentInPieces(pattern, mapped, first,
                                PiecesFor(SegmentLength(mapped, first), share));
        }
    }
}

void HighlightToScale(Pattern& pattern, const ShapeRecord& inView) {
    ShapeRecord red = inView;
    red.red = kHighlightRed;
    red.green = 0;
    red.blue = 0;
    const std::int32_t count = UsablePoints(inView);
    if (inView.kind != kShapeKindBezier || pattern.ValidateRecord(inView) != 0) {
        pattern.DrawRecordAlternate(0, red, 0, 0);
        return;
    }
    // Each step a line of its own: the library's alternate look of a line is dashed.
    ShapeRecord step = red;
    step.kind = kShapeKindLine;
    step.pointCount = 2;
    const auto draw = [&](Point a, Point b) {
        step.x[0] = a.x;
        step.y[0] = a.y;
        step.x[1] = b.x;
        step.y[1] = b.y;
        pattern.DrawRecordAlternate(0, step, 0, 0);
    };
    for (std::int32_t first = 0; first + kSegmentPoints <= count; first += kSegmentPoints - 1) {
        const double wanted = std::ceil(SegmentLength(inView, first) / kStepPixels);
        const std::int32_t steps = static_cast<std::int32_t>(
            std::clamp(wanted, 1.0, kStepsPerPiece * kMaxPiecesPerSegment));
        Point from{inView.x[first], inView.y[first]};
        for (std::int32_t k = 1; k <= steps; ++k) {
            Point c[kSegmentPoints];
            for (std::int32_t p = 0; p < kSegmentPoints; ++p) {
                c[p] = {inView.x[first + p], inView.y[first + p]};
            }
            KeepUpTo(c, static_cast<double>(k) / steps);
            draw(from, c[3]);
            from = c[3];
        }
    }
    step.width = kPolygonWidth;
    for (std::int32_t p = 0; p + 1 < count; ++p) {
        draw({inView.x[p], inView.y[p]}, {inView.x[p + 1], inView.y[p + 1]});
    }
}

}  // namespace filigra::tools
