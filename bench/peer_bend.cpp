#include "bench/peer_bend.h"

#include <2geom/bezier-to-sbasis.h>
#include <2geom/d2.h>
#include <2geom/piecewise.h>
#include <2geom/sbasis-geometric.h>
#include <2geom/sbasis.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pattern/bezier_shape.h"
#include "platform/drawing.h"

namespace filigra::bench {

using Curve = Geom::Piecewise<Geom::D2<Geom::SBasis>>;

namespace {

// Pattern coordinates are percentages.
constexpr double kPercent = 100.0;
// The decorative line's unit rule: fewer than three units leave no middle unit, and the
// path is then cut in two.
constexpr std::int32_t kFewestUnitsWithMiddle = 3;
constexpr std::int32_t kHalves = 2;
// The arc-length parametrisation's order and tolerance as editors use them for a path
// that bends a pattern; a polyline's pieces are straight, so they are exact either way.
constexpr unsigned kArcLengthOrder = 2;
constexpr double kArcLengthTolerance = 0.1;
// Pieces of a bent curve shorter than this share of its parameter are slivers: the
// composition cuts a curve a little before and a little after (some 5e-8) where it meets
// a vertex.
constexpr double kSliver = 1e-6;
constexpr std::int32_t kCubicPoints = 4;
constexpr std::int32_t kCubicStride = 3;

// A polyline as a piecewise curve of straight pieces, one for each segment of non-zero
// length (a repeated vertex has no direction to bend along).
Curve PolylineCurve(const std::vector<IntPoint>& polyline) {
    Curve curve;
    curve.push_cut(0.0);
    for (std::size_t i = 1; i < polyline.size(); ++i) {
        const IntPoint& a = polyline[i - 1];
        const IntPoint& b = polyline[i];
        if (a.x == b.x && a.y == b.y) {
            continue;
        }
        curve.push(Geom::D2<Geom::SBasis>(Geom::SBasis(Geom::Linear(a.x, b.x)),
                                          Geom::SBasis(Geom::Linear(a.y, b.y))),
                   static_cast<double>(curve.size() + 1));
    }
    return curve;
}

// Issues a flattened curve as line segments through the drawing interface, each point
// truncated toward zero as the library's are. As in the library, a point of a cubic that
// truncates to the one before it adds no segment; a straight line keeps every piece.
class SegmentWriter {
public:
    explicit SegmentWriter(PenRecord* pen) : pen_(pen) {}

    void Start(const Geom::Point& p) {
        x_ = static_cast<std::int32_t>(p[Geom::X]);
        y_ = static_cast<std::int32_t>(p[Geom::Y]);
    }
    void LineTo(const Geom::Point& p, bool keepPoints) {
        const auto x = static_cast<std::int32_t>(p[Geom::X]);
        const auto y = static_cast<std::int32_t>(p[Geom::Y]);
        if (x == x_ && y == y_ && !keepPoints) {
            return;
        }
        platform::DrawLineSegment(x_, y_, x, y, pen_);
        x_ = x;
        y_ = y;
    }

private:
    PenRecord* pen_;
    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
};

}  // namespace

UnitLayout LayUnits(double pathLength, double unitLength) {
    const double units = (pathLength + unitLength - 1.0) / unitLength;
    const auto count = static_cast<std::int32_t>(units);
    if (count < kFewestUnitsWithMiddle) {
        return UnitLayout{kHalves, pathLength / kHalves};
    }
    return UnitLayout{count, pathLength / count};
}

// The pattern's curves as functions of their own parameter on [0, 1], x and y in percent:
// the line is one straight curve, the Bezier pattern one cubic for each three points.
struct PeerBend::Curves {
    std::vector<Geom::SBasis> x;
    std::vector<Geom::SBasis> y;
};

PeerBend::PeerBend(PatternKind kind, double unitLength, double bandWidth)
    : curves_(new Curves),
      straight_(kind == PatternKind::kLine),
      unitLength_(unitLength),
      bandWidth_(bandWidth) {
    const PatternPointList points = PatternPoints(kind);
    if (straight_) {
        curves_->x.emplace_back(Geom::Linear(points.x[0], points.x[1]));
        curves_->y.emplace_back(Geom::Linear(points.y[0], points.y[1]));
        return;
    }
    for (std::size_t first = 0; first + kCubicPoints <= points.x.size(); first += kCubicStride) {
        const Geom::D2<Geom::SBasis> cubic = Geom::handles_to_sbasis(
            std::vector<Geom::Point>{{points.x[first], points.y[first]},
                                     {points.x[first + 1], points.y[first + 1]},
                                     {points.x[first + 2], points.y[first + 2]},
                                     {points.x[first + 3], points.y[first + 3]}},
            kCubicPoints - 1);
        curves_->x.push_back(cubic[Geom::X]);
        curves_->y.push_back(cubic[Geom::Y]);
    }
}

PeerBend::~PeerBend() = default;

std::int32_t PeerBend::Draw(const std::vector<IntPoint>& polyline, PenRecord* pen) const {
    const Curve path = PolylineCurve(polyline);
    if (path.empty()) {
        return 0;
    }
    // The path by arc length, and its unit normal.
    const Curve skeleton =
        Geom::arc_length_parametrization(path, kArcLengthOrder, kArcLengthTolerance);
    const Curve normal = Geom::rot90(Geom::unitVector(Geom::derivative(skeleton)));
    const double length = skeleton.domain().max();
    const UnitLayout units = LayUnits(length, unitLength_);

    SegmentWriter out(pen);
    for (std::int32_t u = 0; u < units.count; ++u) {
        // Only the unit's part of the path takes part in its composition: composing with
        // the whole path would cost every unit the whole path's pieces.
        const double from = u * units.length;
        const double to = u + 1 == units.count ? length : from + units.length;
        const Curve unitPath = Geom::portion(skeleton, from, to);
        const Curve unitNormal = Geom::portion(normal, from, to);
        for (std::size_t c = 0; c < curves_->x.size(); ++c) {
            // Pattern x along the path, y across it, the band centred on the path.
            const Geom::SBasis along = curves_->x[c] * (units.length / kPercent) + from;
            const Geom::SBasis across = curves_->y[c] * (bandWidth_ / kPercent) - bandWidth_ / 2.0;
            // The sliver between the two cuts at a vertex is no piece of path.
            const Curve bent = Geom::remove_short_cuts_extending(
                Geom::compose(unitPath, along) +
                    Geom::Piecewise<Geom::SBasis>(across) * Geom::compose(unitNormal, along),
                kSliver);
            if (bent.empty()) {
                continue;
            }
            out.Start(bent.firstValue());
            if (straight_) {
                // A straight line: one segment for each piece of path it runs along.
                for (std::size_t i = 0; i < bent.size(); ++i) {
                    out.LineTo(bent[i].at1(), true);
                }
                continue;
            }
            // A cubic: the library's chords, at the same parameters.
            for (double t = kFlattenStep; t < 1.0; t += kFlattenStep) {
                out.LineTo(bent.valueAt(t), false);
            }
            out.LineTo(bent.lastValue(), false);
        }
    }
    return units.count;
}

}  // namespace filigra::bench
