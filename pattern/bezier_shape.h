// The handler of Bezier shapes (kind 2): a chain of cubic segments sharing their end
// points (points 0-3, 3-6, ...), flattened at fixed steps into a polyline.
#pragma once

#include <cstdint>

#include "pattern/shape.h"

namespace filigra {

// Room for the flattened polyline: 16 points make at most 5 segments of 40 steps, so
// 201 points arise at most.
inline constexpr std::int32_t kMaxFlatPoints = 400;
// Parameter steps of flattening: 20 pieces a segment, 40 when magnified above 1.0.
inline constexpr double kFlattenStep = 0.05;
inline constexpr double kFlattenStepMagnified = 0.025;

// One axis of a cubic segment: control values and the polynomial form.
struct CubicAxis {
    double p0;
    double p1;
    double p2;
    double p3;
    double cubicTerm;
    double squareTerm;
    double linearTerm;
};

class BezierShape final : public Shape {
public:
    // The work buffers live inside the handler: allocated with it, once, and reused.
    BezierShape();

    // -1 for another kind, fewer than 2 or more than 16 points, points 0 and 1 equal, or
    // two equal points among 1 ...; 2 or 3 for a record of that many points; else 0.
    std::int32_t Validate(const ShapeRecord& record) const override;
    void Draw(std::int32_t passValue, const ShapeRecord& record, std::int32_t dx,
              std::int32_t dy) override;
    // The curve as Draw draws it with a dashed pen; for a curve of four points or more
    // also its control polygon, dotted, with width 1.
    std::int32_t DrawAlternate(std::int32_t passValue, const ShapeRecord& record, std::int32_t dx,
                               std::int32_t dy) override;
    void DrawInView(std::int32_t passValue, const ShapeRecord& record,
                    ViewTransform& view) override;
    void DrawAlongPath(const ShapeRecord& record, Placement& placement) override;
    double DistanceTo(const ShapeRecord& record, std::int32_t px, std::int32_t py) override;
    std::int32_t Write(BufferedFile& file, KeywordTable& keywords,
                       const ShapeRecord& record) override;

    // Fills the flattened polyline from the record (point 0, then every whole segment).
    void Flatten(const ShapeRecord& record);
    // Appends the segment whose first point is `first`; nothing when it is not whole.
    void FlattenSegment(const ShapeRecord& record, std::int32_t first);
    static void ComputeTerms(CubicAxis& axis);
    static double EvaluateAxis(const CubicAxis& axis, double t);
    // Fills the drawn polyline from the flattened one, truncated, without repeats.
    void RoundPoints();
    // Draws the drawn polyline moved by (dx, dy) with the current pen.
    void DrawPoints(std::int32_t passValue, std::int32_t dx, std::int32_t dy);
    // Straight lines through the points of a record of two or three points.
    void DrawPolyline(std::int32_t passValue, const ShapeRecord& record, std::int32_t dx,
                      std::int32_t dy);

    std::int32_t FlatCount() const { return flatCount_; }
    double FlatX(std::int32_t i) const { return flatX_[i]; }
    double FlatY(std::int32_t i) const { return flatY_[i]; }
    std::int32_t DrawCount() const { return drawCount_; }

private:
    void AppendFlat(double x, double y);
    // True while the flattened polyline is the one Flatten makes of `record`.
    bool FlatHolds(const ShapeRecord& record) const;
    void DrawDirect(std::int32_t passValue, const ShapeRecord& record, std::int32_t dx,
                    std::int32_t dy, std::int32_t style, std::int32_t validity);
    void DrawControlPolygon(const ShapeRecord& record, std::int32_t dx, std::int32_t dy);

    // The flattened polyline in drawing units for a pattern length and band width, made
    // again when either or the polyline changes.
    void ScaleFlat(const Placement& placement);

    CubicAxis axisX_{};
    CubicAxis axisY_{};
    // The record the flattened polyline was made from, while it holds that record's
    // polyline: a pattern laid on unit after unit is flattened once.
    bool flatHolds_ = false;
    ShapeRecord flatFrom_{};
    std::int32_t flatCount_ = 0;
    double flatX_[kMaxFlatPoints];
    double flatY_[kMaxFlatPoints];
    bool scaledHolds_ = false;
    double scaledLength_ = 0.0;
    double scaledWidth_ = 0.0;
    double scaledX_[kMaxFlatPoints];
    double scaledY_[kMaxFlatPoints];
    std::int32_t drawCount_ = 0;
    std::int32_t drawX_[kMaxFlatPoints];
    std::int32_t drawY_[kMaxFlatPoints];
};

}  // namespace filigra
