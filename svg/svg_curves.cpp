#include "svg/svg_curves.h"

#include <algorithm>
#include <cmath>

#include <2geom/bezier-curve.h>
#include <2geom/elliptical-arc.h>
#include <2geom/sbasis-to-bezier.h>

namespace filigra::svg {

namespace {

constexpr int kSamplesPerPart = 16;

Geom::Point CubicAt(const CurvePiece& piece, double t) {
    const double s = 1.0 - t;
    return piece.p[0] * (s * s * s) + piece.p[1] * (3 * s * s * t) + piece.p[2] * (3 * s * t * t) +
           piece.p[3] * (t * t * t);
}

// The arc cut into `parts` equal parts, each fitted with one cubic by lib2geom.
void ArcParts(const Geom::EllipticalArc& arc, int parts, std::vector<CurvePiece>* out) {
    for (int i = 0; i < parts; ++i) {
        const double t0 = double(i) / parts;
        const double t1 = double(i + 1) / parts;
        const std::unique_ptr<Geom::Curve> part(arc.portion(t0, t1));
        std::vector<Geom::Point> points;
        Geom::sbasis_to_cubic_bezier(points, part->toSBasis());
        CurvePiece piece;
        for (int k = 0; k < 4 && k < int(points.size()); ++k) {
            piece.p[k] = points[k];
        }
        // The ends are the arc's own, and each part starts where the one before ends.
        piece.p[0] = i == 0 ? arc.initialPoint() : out->back().p[3];
        piece.p[3] = i + 1 == parts ? arc.finalPoint() : part->finalPoint();
        out->push_back(piece);
    }
}

}  // namespace

double ArcDeviation(const Geom::Curve& arc, const std::vector<CurvePiece>& pieces) {
    double worst = 0.0;
    const int parts = int(pieces.size());
    for (int i = 0; i < parts; ++i) {
        for (int k = 0; k <= kSamplesPerPart; ++k) {
            const double t = double(k) / kSamplesPerPart;
            const Geom::Point a = arc.pointAt((i + t) / parts);
            worst = std::max(worst, Geom::distance(a, CubicAt(pieces[i], t)));
        }
    }
    return worst;
}

void AppendCurvePieces(const Geom::Curve& curve, double arcTolerance,
                       std::vector<CurvePiece>* pieces) {
    CurvePiece piece;
    if (curve.isLineSegment() || curve.isDegenerate()) {
        piece.straight = true;
        piece.p[0] = curve.initialPoint();
        piece.p[3] = curve.finalPoint();
        pieces->push_back(piece);
        return;
    }
    if (const auto* cubic = dynamic_cast<const Geom::CubicBezier*>(&curve)) {
        for (int k = 0; k < 4; ++k) {
            piece.p[k] = cubic->controlPoint(k);
        }
        pieces->push_back(piece);
        return;
    }
    if (const auto* quadratic = dynamic_cast<const Geom::QuadraticBezier*>(&curve)) {
        // The cubic of the same curve: the control points two thirds of the way to the
        // quadratic's.
        const Geom::Point q0 = quadratic->controlPoint(0);
        const Geom::Point q1 = quadratic->controlPoint(1);
        const Geom::Point q2 = quadratic->controlPoint(2);
        piece.p[0] = q0;
        piece.p[1] = q0 + (q1 - q0) * (2.0 / 3.0);
        piece.p[2] = q2 + (q1 - q2) * (2.0 / 3.0);
        piece.p[3] = q2;
        pieces->push_back(piece);
        return;
    }
    if (const auto* arc = dynamic_cast<const Geom::EllipticalArc*>(&curve)) {
        // Start at a part per quarter turn.
        int parts =
            std::clamp(int(std::ceil(std::fabs(arc->sweepAngle()) / (M_PI / 2))), 1, kMaxArcParts);
        std::vector<CurvePiece> fitted;
        for (;;) {
            fitted.clear();
            ArcParts(*arc, parts, &fitted);
            if (parts >= kMaxArcParts || ArcDeviation(*arc, fitted) <= arcTolerance) {
                break;
            }
            parts = std::min(parts * 2, kMaxArcParts);
        }
        pieces->insert(pieces->end(), fitted.begin(), fitted.end());
        return;
    }
    // Any other curve: cubics through lib2geom's symmetric power basis.
    const Geom::Path path = Geom::cubicbezierpath_from_sbasis(curve.toSBasis(), arcTolerance);
    for (const Geom::Curve& part : path) {
        AppendCurvePieces(part, arcTolerance, pieces);
    }
}

}  // namespace filigra::svg
