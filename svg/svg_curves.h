// Curves of a path as straight segments and cubic curves only: quadratic curves raised
// to cubics exactly, elliptical arcs approximated by cubics within a tolerance.
#pragma once

#include <vector>

#include <2geom/curve.h>
#include <2geom/point.h>

namespace filigra::svg {

// One piece: a straight segment from p[0] to p[3] (p[1] and p[2] unused), or a cubic curve
// with the control points p[0] ... p[3].
struct CurvePiece {
    bool straight = false;
    Geom::Point p[4];
};

// Appends the pieces of `curve`. An arc is cut into equal parts until each part's cubic
// lies within `arcTolerance` of the arc at 16 points of each part (compared at the same
// parameter, which bounds the distance between the two from above); at most
// kMaxArcParts parts.
void AppendCurvePieces(const Geom::Curve& curve, double arcTolerance,
                       std::vector<CurvePiece>* pieces);

inline constexpr int kMaxArcParts = 256;

// The largest distance, at 16 points of each, between an arc and its cubics: what
// AppendCurvePieces keeps within the tolerance.
double ArcDeviation(const Geom::Curve& arc, const std::vector<CurvePiece>& pieces);

}  // namespace filigra::svg
