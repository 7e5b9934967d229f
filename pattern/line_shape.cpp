/*
 * Checks, draws, measures and writes a straight line held as the first two points of a shape
 * record. Draw and DrawAlternate validate, then share DrawDirect and differ only in pen style;
 * DrawInView sends both ends through the view instead. DrawAlongPath keeps one scaled copy of the
 * line between calls, maps it onto the placement's path and draws with the pen its caller has set.
 */
#include "pattern/line_shape.h"

#include <cstring>

#include "foundation/record_array.h"
#include "foundation/toolbox.h"
#include "host/drawlib.h"
#include "pattern/int_arith.h"

namespace filigra {

namespace {

constexpr std::int32_t kLinePoints = 2;
constexpr std::int32_t kSolid = 0;
constexpr std::int32_t kDashed = 1;

}  // namespace

std::int32_t LineShape::Validate(const ShapeRecord& record) const {
    if (record.kind != kShapeKindLine || record.pointCount != kLinePoints) {
        return -1;
    }
    // The coordinates are compared as stored, so ends that differ by a fraction pass and may still
    // truncate to one output point.
    if (record.x[0] == record.x[1] && record.y[0] == record.y[1]) {
        return -1;
    }
    return 0;
}

void LineShape::DrawDirect(const ShapeRecord& record, std::int32_t dx, std::int32_t dy,
                           std::int32_t style) {
    SetRecordPen(record, ScaledPenWidth(record), style);
    double x0 = record.x[0];
    double y0 = record.y[0];
    double x1 = record.x[1];
    double y1 = record.y[1];
    ScalePoint(record.scale, x0, y0);
    ScalePoint(record.scale, x1, y1);
    // Each end is truncated before it is moved, so its rounding does not depend on dx and dy: a
    // scaled x of -2.7 with dx 10 becomes -2, then 8, where adding first would give 7.
    DrawLineSegment(detail::AddWrap(detail::TruncToInt32(x0), dx),
                    detail::AddWrap(detail::TruncToInt32(y0), dy),
                    detail::AddWrap(detail::TruncToInt32(x1), dx),
                    detail::AddWrap(detail::TruncToInt32(y1), dy));
}

void LineShape::Draw(std::int32_t, const ShapeRecord& record, std::int32_t dx, std::int32_t dy) {
    if (Validate(record) < 0) {
        return;
    }
    DrawDirect(record, dx, dy, kSolid);
}

// The alternate look of a line is the line itself with a dashed pen: what an editor
// shows for a shape that is selected or being changed.
std::int32_t LineShape::DrawAlternate(std::int32_t, const ShapeRecord& record, std::int32_t dx,
                                      std::int32_t dy) {
    const std::int32_t validity = Validate(record);
    if (validity < 0) {
        return validity;
    }
    DrawDirect(record, dx, dy, kDashed);
    return validity;
}

void LineShape::DrawInView(std::int32_t, const ShapeRecord& record, ViewTransform& view) {
    if (Validate(record) < 0) {
        return;
    }
    SetRecordPen(record, record.width, kSolid);
    ApplyView(detail::TruncToInt32(record.x[0]), detail::TruncToInt32(record.y[0]), view);
    // ApplyView leaves its result in the view, so the first end is copied out before the second
    // call overwrites it.
    const std::int32_t x0 = view.outX;
    const std::int32_t y0 = view.outY;
    ApplyView(detail::TruncToInt32(record.x[1]), detail::TruncToInt32(record.y[1]), view);
    DrawLineSegment(x0, y0, view.outX, view.outY);
}

void LineShape::DrawAlongPath(const ShapeRecord& record, Placement& placement) {
    const double from[6] = {record.x[0], record.y[0],           record.x[1],
                            record.y[1], placement.patternLength, placement.bandWidth};
    // ScaleLine gets neither the record's scale nor its width, so the key leaves them out; a new
    // input to the scaling must join the key.
    if (!scaledHolds_ || std::memcmp(from, scaledFrom_, sizeof from) != 0) {
        ScaleLine(placement, record.x[0], record.y[0], record.x[1], record.y[1], scaled_);
        std::memcpy(scaledFrom_, from, sizeof from);
        scaledHolds_ = true;
    }
    MapScaledLine(placement, scaled_);
    if (placement.outputCount < 2) {
        return;
    }
    // The mapped points lie in the path's own records; three of them draw two joined lines.
    const PathSegment* out = placement.segments + placement.outputStart;
    for (std::int32_t i = 1; i < placement.outputCount; ++i) {
        DrawLineSegment(out[i - 1].outX, out[i - 1].outY, out[i].outX, out[i].outY);
    }
}

double LineShape::DistanceTo(const ShapeRecord& record, std::int32_t px, std::int32_t py) {
    if (record.pointCount < kLinePoints) {
        return -1.0;
    }
    return Tools().DistanceToSegment(record.x[0], record.y[0], record.x[1], record.y[1], px, py);
}

std::int32_t LineShape::Write(BufferedFile& file, KeywordTable& keywords,
                              const ShapeRecord& record) {
    if (Validate(record) < 0) {
        return 0;
    }
    return WriteBlock(file, keywords, kKeywordLine, record);
}

}  // namespace filigra
