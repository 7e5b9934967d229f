#include "pattern/bezier_shape.h"

#include <cstddef>
#include <cstring>

#include "foundation/record_array.h"
#include "foundation/toolbox.h"
#include "host/drawlib.h"
#include "pattern/int_arith.h"

namespace filigra {

namespace {

// Records of two or three points are drawn as straight lines; a curve needs four.
constexpr std::int32_t kMinPoints = 2;
constexpr std::int32_t kCurvePoints = 4;
constexpr std::int32_t kSegmentStride = 3;
constexpr std::int32_t kSolid = 0;
constexpr std::int32_t kDashed = 1;
constexpr std::int32_t kDotted = 2;
constexpr std::int32_t kPolygonWidth = 1;
// Pattern coordinates are percentages of the unit and of the band.
constexpr double kPercentOfUnit = 100.0;

bool SamePoint(const ShapeRecord& record, std::int32_t a, std::int32_t b) {
    return record.x[a] == record.x[b] && record.y[a] == record.y[b];
}

// Straight lines through the record's first `count` points, scaled as the curve is and
// moved by (dx, dy), with the current pen.
void DrawScaledPointLines(const ShapeRecord& record, std::int32_t count, std::int32_t dx,
                          std::int32_t dy) {
    double px = record.x[0];
    double py = record.y[0];
    Shape::ScalePoint(record.scale, px, py);
    for (std::int32_t i = 1; i < count; ++i) {
        double qx = record.x[i];
        double qy = record.y[i];
        Shape::ScalePoint(record.scale, qx, qy);
        DrawLineSegment(detail::AddWrap(detail::TruncToInt32(px), dx),
                        detail::AddWrap(detail::TruncToInt32(py), dy),
                        detail::AddWrap(detail::TruncToInt32(qx), dx),
                        detail::AddWrap(detail::TruncToInt32(qy), dy));
        px = qx;
        py = qy;
    }
}

}  // namespace

BezierShape::BezierShape() {
    for (std::int32_t i = 0; i < kMaxFlatPoints; ++i) {
        flatX_[i] = 0.0;
        flatY_[i] = 0.0;
        scaledX_[i] = 0.0;
        scaledY_[i] = 0.0;
        drawX_[i] = 0;
        drawY_[i] = 0;
    }
}

std::int32_t BezierShape::Validate(const ShapeRecord& record) const {
    const std::int32_t count = record.pointCount;
    if (record.kind != kShapeKindBezier || count < kMinPoints || count > kMaxShapePoints) {
        return -1;
    }
    if (count < kCurvePoints) {
        return count;
    }
    if (SamePoint(record, 0, 1)) {
        return -1;
    }
    // Point 0 may equal a later point: a closed curve.
    for (std::int32_t i = 1; i < count; ++i) {
        for (std::int32_t j = i + 1; j < count; ++j) {
            if (SamePoint(record, i, j)) {
                return -1;
            }
        }
    }
    return 0;
}

void BezierShape::AppendFlat(double x, double y) {
    if (flatCount_ < kMaxFlatPoints) {
        flatX_[flatCount_] = x;
        flatY_[flatCount_] = y;
        ++flatCount_;
    }
}

bool BezierShape::FlatHolds(const ShapeRecord& record) const {
    // Flattening reads the kind, the point count, the points and the scale; the same bytes
    // give the same polyline.
    return flatHolds_ && std::memcmp(&record, &flatFrom_, offsetof(ShapeRecord, width)) == 0 &&
           std::memcmp(&record.scale, &flatFrom_.scale, sizeof record.scale) == 0;
}

void BezierShape::Flatten(const ShapeRecord& record) {
    flatHolds_ = false;
    scaledHolds_ = false;
    flatCount_ = 0;
    double x = record.x[0];
    double y = record.y[0];
    ScalePoint(record.scale, x, y);
    AppendFlat(x, y);
    const std::int32_t count = UsablePoints(record);
    for (std::int32_t first = 0; first + kCurvePoints <= count; first += kSegmentStride) {
        FlattenSegment(record, first);
    }
    flatFrom_ = record;
    flatHolds_ = true;
}

void BezierShape::FlattenSegment(const ShapeRecord& record, std::int32_t first) {
    flatHolds_ = false;
    scaledHolds_ = false;
    if (first < 0 || first + kCurvePoints > UsablePoints(record)) {
        return;
    }
    double px[kCurvePoints];
    double py[kCurvePoints];
    for (std::int32_t i = 0; i < kCurvePoints; ++i) {
        px[i] = record.x[first + i];
        py[i] = record.y[first + i];
        ScalePoint(record.scale, px[i], py[i]);
    }
    axisX_ = CubicAxis{px[0], px[1], px[2], px[3], 0.0, 0.0, 0.0};
    axisY_ = CubicAxis{py[0], py[1], py[2], py[3], 0.0, 0.0, 0.0};
    ComputeTerms(axisX_);
    ComputeTerms(axisY_);
    const double step = record.scale > 1.0 ? kFlattenStepMagnified : kFlattenStep;
    // The step is one of two constants, so the loop runs 19 or 39 times.
    for (double t = step; t < 1.0 && flatCount_ < kMaxFlatPoints; t += step) {
        AppendFlat(EvaluateAxis(axisX_, t), EvaluateAxis(axisY_, t));
    }
    AppendFlat(axisX_.p3, axisY_.p3);
}

void BezierShape::ComputeTerms(CubicAxis& axis) {
    axis.linearTerm = 3.0 * (axis.p1 - axis.p0);
    axis.squareTerm = 3.0 * (axis.p2 - axis.p1) - axis.linearTerm;
    axis.cubicTerm = axis.p3 - axis.p0 - axis.squareTerm - axis.linearTerm;
}

double BezierShape::EvaluateAxis(const CubicAxis& axis, double t) {
    const double t2 = t * t;
    const double t3 = t2 * t;
    return axis.cubicTerm * t3 + axis.squareTerm * t2 + axis.linearTerm * t + axis.p0;
}

void BezierShape::RoundPoints() {
    drawCount_ = 0;
    if (flatCount_ < 1) {
        return;
    }
    drawX_[0] = detail::TruncToInt32(flatX_[0]);
    drawY_[0] = detail::TruncToInt32(flatY_[0]);
    drawCount_ = 1;
    for (std::int32_t i = 1; i < flatCount_; ++i) {
        drawX_[drawCount_] = detail::TruncToInt32(flatX_[i]);
        drawY_[drawCount_] = detail::TruncToInt32(flatY_[i]);
        if (drawX_[drawCount_] != drawX_[drawCount_ - 1] ||
            drawY_[drawCount_] != drawY_[drawCount_ - 1]) {
            ++drawCount_;
        }
    }
}

void BezierShape::DrawPoints(std::int32_t, std::int32_t dx, std::int32_t dy) {
    for (std::int32_t i = 1; i < drawCount_; ++i) {
        DrawLineSegment(detail::AddWrap(drawX_[i - 1], dx), detail::AddWrap(drawY_[i - 1], dy),
                        detail::AddWrap(drawX_[i], dx), detail::AddWrap(drawY_[i], dy));
    }
}

void BezierShape::DrawPolyline(std::int32_t, const ShapeRecord& record, std::int32_t dx,
                               std::int32_t dy) {
    DrawDirect(0, record, dx, dy, kSolid, kMinPoints);
}

// validity is Validate's result: 0 draws the flattened curve, 2 or 3 straight lines.
void BezierShape::DrawDirect(std::int32_t passValue, const ShapeRecord& record, std::int32_t dx,
                             std::int32_t dy, std::int32_t style, std::int32_t validity) {
    const std::int32_t count = UsablePoints(record);
    if (validity > 0) {
        if (count < kMinPoints) {
            return;
        }
        SetRecordPen(record, ScaledPenWidth(record), style);
        DrawScaledPointLines(record, count, dx, dy);
        return;
    }
    Flatten(record);
    RoundPoints();
    SetRecordPen(record, ScaledPenWidth(record), style);
    DrawPoints(passValue, dx, dy);
}

void BezierShape::Draw(std::int32_t passValue, const ShapeRecord& record, std::int32_t dx,
                       std::int32_t dy) {
    const std::int32_t validity = Validate(record);
    if (validity < 0) {
        return;
    }
    DrawDirect(passValue, record, dx, dy, kSolid, validity);
}

// The lines through all the control points, scaled as the curve is, dotted and thin,
// so that an editor shows where the points of a curve lie.
void BezierShape::DrawControlPolygon(const ShapeRecord& record, std::int32_t dx, std::int32_t dy) {
    SetRecordPen(record, kPolygonWidth, kDotted);
    DrawScaledPointLines(record, UsablePoints(record), dx, dy);
}

// The alternate look: the shape as Draw draws it with a dashed pen, then for a curve
// its control polygon dotted (a record of two or three points is its own polygon).
std::int32_t BezierShape::DrawAlternate(std::int32_t passValue, const ShapeRecord& record,
                                        std::int32_t dx, std::int32_t dy) {
    const std::int32_t validity = Validate(record);
    if (validity < 0) {
        return validity;
    }
    DrawDirect(passValue, record, dx, dy, kDashed, validity);
    if (validity == 0) {
        DrawControlPolygon(record, dx, dy);
    }
    return validity;
}

void BezierShape::DrawInView(std::int32_t passValue, const ShapeRecord& record,
                             ViewTransform& view) {
    if (Validate(record) != 0) {
        return;
    }
    Flatten(record);
    RoundPoints();
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < drawCount_; ++i) {
        ApplyView(drawX_[i], drawY_[i], view);
        if (kept > 0 && view.outX == drawX_[kept - 1] && view.outY == drawY_[kept - 1]) {
            continue;
        }
        drawX_[kept] = view.outX;
        drawY_[kept] = view.outY;
        ++kept;
    }
    drawCount_ = kept;
    SetRecordPen(record, record.width, kSolid);
    DrawPoints(passValue, 0, 0);
}

void BezierShape::ScaleFlat(const Placement& placement) {
    // The same bytes of length and width give the same points.
    if (scaledHolds_ &&
        std::memcmp(&scaledLength_, &placement.patternLength, sizeof scaledLength_) == 0 &&
        std::memcmp(&scaledWidth_, &placement.bandWidth, sizeof scaledWidth_) == 0) {
        return;
    }
    // MapPoint's scaling of a pattern point, once for every unit laid with it.
    for (std::int32_t i = 0; i < flatCount_; ++i) {
        scaledX_[i] = flatX_[i] * placement.patternLength / kPercentOfUnit;
        scaledY_[i] = flatY_[i] * placement.bandWidth / kPercentOfUnit;
    }
    scaledLength_ = placement.patternLength;
    scaledWidth_ = placement.bandWidth;
    scaledHolds_ = true;
}

void BezierShape::DrawAlongPath(const ShapeRecord& record, Placement& placement) {
    if (!FlatHolds(record)) {
        Flatten(record);
    }
    ScaleFlat(placement);
    // A point off the end of the path adds nothing: the polyline goes on from the last
    // point on the path.
    drawCount_ = MapPolyline(placement, scaledX_, scaledY_, flatCount_, drawX_, drawY_);
    DrawPoints(placement.passValue, 0, 0);
}

double BezierShape::DistanceTo(const ShapeRecord& record, std::int32_t px, std::int32_t py) {
    Flatten(record);
    if (flatCount_ < 2) {
        return -1.0;
    }
    double best = -1.0;
    for (std::int32_t i = 1; i < flatCount_; ++i) {
        const double d =
            Tools().DistanceToSegment(flatX_[i - 1], flatY_[i - 1], flatX_[i], flatY_[i], px, py);
        if (d >= 0.0 && (best < 0.0 || d < best)) {
            best = d;
        }
    }
    return best;
}

std::int32_t BezierShape::Write(BufferedFile& file, KeywordTable& keywords,
                                const ShapeRecord& record) {
    if (Validate(record) < 0) {
        return 0;
    }
    return WriteBlock(file, keywords, kKeywordBezier, record);
}

}  // namespace filigra
