#include "svg/svg_curves.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <2geom/bezier-curve.h>
#include <2geom/elliptical-arc.h>
#include <2geom/sbasis-to-bezier.h>
#include <2geom/transforms.h>

namespace filigra::svg {

namespace {

// Points of each part at which its cubic is measured against the arc.
constexpr int kSamplesPerPart = 16;
// Halvings of the root's interval in the distance to an ellipse: enough to reach the ends of
// a double's range (about 1074 for the smallest, 1024 for the largest exponent).
constexpr int kMaxRootSteps = 1100;
// A cubic is fitted to this share of the tolerance: between the measured points the distance
// rises a little above the largest measured one.
constexpr double kFitShare = 0.95;
// A cubic's error against an arc shrinks with the sixth power of the parts.
constexpr double kErrorOrder = 6.0;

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

// The point of the ellipse x^2/e0^2 + y^2/e1^2 = 1 (e0 >= e1 > 0) nearest to (y0, y1) of its
// first quadrant, by bisection on the root of the condition for the nearest point (a
// robust form of the method of Lagrange multipliers, as D. Eberly gives it).
Geom::Point NearestOnEllipse(double e0, double e1, double y0, double y1) {
    if (y1 > 0) {
        if (y0 > 0) {
            const double z0 = y0 / e0;
            const double z1 = y1 / e1;
            const double g = z0 * z0 + z1 * z1 - 1;
            if (g == 0) {
                return Geom::Point(y0, y1);
            }
            const double r0 = (e0 / e1) * (e0 / e1);
            const double n0 = r0 * z0;
            double s0 = z1 - 1;
            double s1 = g < 0 ? 0 : std::hypot(n0, z1) - 1;
            double s = 0;
            for (int i = 0; i < kMaxRootSteps; ++i) {
                s = (s0 + s1) / 2;
                if (s == s0 || s == s1) {
                    break;
                }
                const double a = n0 / (s + r0);
                const double b = z1 / (s + 1);
                const double value = a * a + b * b - 1;
                if (value > 0) {
                    s0 = s;
                } else if (value < 0) {
                    s1 = s;
                } else {
                    break;
                }
            }
            return Geom::Point(r0 * y0 / (s + r0), y1 / (s + 1));
        }
        return Geom::Point(0, e1);
    }
    const double numer = e0 * y0;
    const double denom = e0 * e0 - e1 * e1;
    if (numer < denom) {
        const double x = numer / denom;
        return Geom::Point(e0 * x, e1 * std::sqrt(std::max(0.0, 1 - x * x)));
    }
    return Geom::Point(e0, 0);
}

// The distance from `p` to the arc, and in `time` the arc's time of the nearest point: the
// nearest point of its ellipse when it lies on the arc, else the nearer end.
double DistanceToArc(const Geom::EllipticalArc& arc, const Geom::Point& p, double* time) {
    const Geom::Point c = arc.center();
    const double a = arc.ray(Geom::X);
    const double b = arc.ray(Geom::Y);
    const double turn = arc.rotationAngle().radians();
    const Geom::Point q = (p - c) * Geom::Rotate(-turn);
    double angle = 0.0;
    double distance = 0.0;
    if (a == b) {
        distance = std::fabs(Geom::L2(q) - a);
        angle = std::atan2(q[Geom::Y], q[Geom::X]);
    } else {
        // In the first quadrant, the longer axis first.
        const bool swap = b > a;
        const double e0 = swap ? b : a;
        const double e1 = swap ? a : b;
        double u = std::fabs(q[Geom::X]);
        double v = std::fabs(q[Geom::Y]);
        if (swap) {
            std::swap(u, v);
        }
        Geom::Point n = NearestOnEllipse(e0, e1, u, v);
        distance = Geom::L2(n - Geom::Point(u, v));
        if (swap) {
            n = Geom::Point(n[Geom::Y], n[Geom::X]);
        }
        const double x = std::copysign(n[Geom::X], q[Geom::X]);
        const double y = std::copysign(n[Geom::Y], q[Geom::Y]);
        angle = std::atan2(y / b, x / a);
    }
    if (arc.containsAngle(Geom::Angle(angle))) {
        *time = arc.timeAtAngle(Geom::Angle(angle));
        return distance;
    }
    const double toStart = Geom::distance(p, arc.initialPoint());
    const double toEnd = Geom::distance(p, arc.finalPoint());
    *time = toStart <= toEnd ? 0.0 : 1.0;
    return std::min(toStart, toEnd);
}

}  // namespace

bool ArcIsStraight(const Geom::EllipticalArc& arc, double tolerance) {
    if (arc.largeArc()) {
        return false;
    }
    const double chord = Geom::distance(arc.initialPoint(), arc.finalPoint());
    const double shorter = std::min(std::fabs(arc.ray(Geom::X)), std::fabs(arc.ray(Geom::Y)));
    const double longer = std::max(std::fabs(arc.ray(Geom::X)), std::fabs(arc.ray(Geom::Y)));
    // The tightest bend of the ellipse has the radius shorter^2 / longer; an arc no more bent
    // than a circle of radius R departs from its chord by at most chord^2 / (4 R) while the
    // chord is shorter than R. Rays beyond a double's range are a straight line.
    const double bend = std::isfinite(longer) ? shorter * (shorter / longer) : shorter;
    if (!std::isfinite(bend)) {
        return std::isfinite(chord);
    }
    return chord <= bend && chord * (chord / bend) / 4 <= tolerance;
}

double ArcDeviation(const Geom::Curve& curve, const std::vector<CurvePiece>& pieces) {
    const auto* arc = dynamic_cast<const Geom::EllipticalArc*>(&curve);
    if (arc == nullptr || pieces.empty()) {
        return 0.0;
    }
    double worst = 0.0;
    const int parts = int(pieces.size());
    for (int i = 0; i < parts; ++i) {
        const std::unique_ptr<Geom::Curve> portion(
            arc->portion(double(i) / parts, double(i + 1) / parts));
        const auto* part = dynamic_cast<const Geom::EllipticalArc*>(portion.get());
        if (part == nullptr) {
            return std::numeric_limits<double>::infinity();
        }
        // Each point's nearest point on the part, and those in order along it: a cubic that
        // turns back or cuts a corner of the ellipse does not follow the arc.
        double before = 0.0;
        for (int k = 0; k <= kSamplesPerPart; ++k) {
            double time = 0.0;
            const double d =
                DistanceToArc(*part, CubicAt(pieces[i], double(k) / kSamplesPerPart), &time);
            if (!std::isfinite(d) || time < before) {
                return std::numeric_limits<double>::infinity();
            }
            before = time;
            worst = std::max(worst, d);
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
        if (ArcIsStraight(*arc, arcTolerance)) {
            piece.straight = true;
            piece.p[0] = arc->initialPoint();
            piece.p[3] = arc->finalPoint();
            pieces->push_back(piece);
            return;
        }
        // Start at a part per quarter turn; then as many as the error measured asks for.
        int parts =
            std::clamp(int(std::ceil(std::fabs(arc->sweepAngle()) / (M_PI / 2))), 1, kMaxArcParts);
        const double goal = arcTolerance * kFitShare;
        std::vector<CurvePiece> fitted;
        for (;;) {
            fitted.clear();
            ArcParts(*arc, parts, &fitted);
            const double error = ArcDeviation(*arc, fitted);
            if (parts >= kMaxArcParts || error <= goal) {
                break;
            }
            const double wanted = std::isfinite(error)
                                      ? std::ceil(parts * std::pow(error / goal, 1 / kErrorOrder))
                                      : 2.0 * parts;
            parts = int(std::clamp(wanted, parts + 1.0, double(kMaxArcParts)));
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
