// Curves of a path as straight segments and cubic curves only: quadratic curves raised
// to cubics exactly, elliptical arcs approximated by cubics within a tolerance.
#pragma once

#include <vector>

#include <2geom/curve.h>
#include <2geom/elliptical-arc.h>
#include <2geom/point.h>

namespace filigra::svg {

// One piece: a straight segment from p[0] to p[3] (p[1] and p[2] unused), or a cubic curve
// with the control points p[0] ... p[3].
struct CurvePiece {
    bool straight = false;
    Geom::Point p[4];
};

// Appends the pieces of `curve`. An arc that keeps within `arcTolerance` of its chord is
// that straight segment (also one of rays beyond a double's range, which SVG draws as the
// line); any other is cut into as many equal parts as keep each part's cubic within
// `arcTolerance` of the arc, measured as the distance from the cubic's points to the arc;
// at most kMaxArcParts parts.
void AppendCurvePieces(const Geom::Curve& curve, double arcTolerance,
                       std::vector<CurvePiece>* pieces);

inline constexpr int kMaxArcParts = 256;

// The largest distance from 17 points of each cubic to its part of the arc (the nearest
// point of the ellipse on that part): what AppendCurvePieces keeps within the tolerance.
// Infinite when a cubic does not run along its part in order.
double ArcDeviation(const Geom::Curve& arc, const std::vector<CurvePiece>& pieces);

// True when the arc departs from its chord by no more than `tolerance` (the small arc of
// rays much longer than the chord).
bool ArcIsStraight(const Geom::EllipticalArc& arc, double tolerance);

}  // namespace filigra::svg
