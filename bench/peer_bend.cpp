#include "bench/peer_bend.h"

#include <2geom/bezier-to-sbasis.h>
#include <2geom/d2.h>
#include <2geom/piecewise.h>
#include <2geom/sbasis-geometric.h>
#include <2geom/sbasis.h>

#include <cmath>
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

// The pattern's cubics as lib2geom functions of their own parameter on [0, 1], in percent.
std::vector<Geom::D2<Geom::SBasis>> PatternCubics(const PatternPointList& points) {
    std::vector<Geom::D2<Geom::SBasis>> cubics;
    for (std::size_t first = 0; first + kCubicPoints <= points.x.size(); first += kCubicStride) {
        cubics.push_back(Geom::handles_to_sbasis(
            std::vector<Geom::Point>{{points.x[first], points.y[first]},
                                     {points.x[first + 1], points.y[first + 1]},
                                     {points.x[first + 2], points.y[first + 2]},
                                     {points.x[first + 3], points.y[first + 3]}},
            kCubicPoints - 1));
    }
    return cubics;
}

// A polyline as a piecewise curve of straight pieces, one for each segment of non-zero
// length (a repeated vertex has no direction to bend along), each on [i, i + 1].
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

    void Start(double px, double py) {
        x_ = static_cast<std::int32_t>(px);
        y_ = static_cast<std::int32_t>(py);
    }
    void Start(const Geom::Point& p) { Start(p[Geom::X], p[Geom::Y]); }
    void LineTo(double px, double py, bool keepPoints) {
        const auto x = static_cast<std::int32_t>(px);
        const auto y = static_cast<std::int32_t>(py);
        if (x == x_ && y == y_ && !keepPoints) {
            return;
        }
        platform::DrawLineSegment(x_, y_, x, y, pen_);
        x_ = x;
        y_ = y;
    }
    void LineTo(const Geom::Point& p, bool keepPoints) {
        LineTo(p[Geom::X], p[Geom::Y], keepPoints);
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

FlatPattern FlattenPattern(PatternKind kind) {
    const PatternPointList points = PatternPoints(kind);
    FlatPattern flat;
    flat.straight = kind == PatternKind::kLine;
    if (flat.straight) {
        flat.x = points.x;
        flat.y = points.y;
        return flat;
    }
    flat.x.push_back(points.x[0]);
    flat.y.push_back(points.y[0]);
    for (const Geom::D2<Geom::SBasis>& cubic : PatternCubics(points)) {
        for (double t = kFlattenStep; t < 1.0; t += kFlattenStep) {
            const Geom::Point p = cubic.valueAt(t);
            flat.x.push_back(p[Geom::X]);
            flat.y.push_back(p[Geom::Y]);
        }
        const Geom::Point end = cubic.at1();
        flat.x.push_back(end[Geom::X]);
        flat.y.push_back(end[Geom::Y]);
    }
    return flat;
}

// ---- PeerBend: the skeleton of straight pieces, evaluated with lib2geom ----

PeerBend::PeerBend(PatternKind kind, double unitLength, double bandWidth)
    : pattern_(FlattenPattern(kind)), unitLength_(unitLength), bandWidth_(bandWidth) {}

PeerBend::~PeerBend() = default;

std::int32_t PeerBend::Draw(const std::vector<IntPoint>& polyline, PenRecord* pen) const {
    // The arc-length skeleton: each straight piece on [its start's length, its end's], so
    // that the piecewise curve's parameter is the length along the path; and each piece's
    // unit normal.
    Curve skeleton;
    skeleton.reserve(static_cast<unsigned>(polyline.size()));
    std::vector<Geom::Point> normals;
    normals.reserve(polyline.size());
    skeleton.push_cut(0.0);
    double length = 0.0;
    for (std::size_t i = 1; i < polyline.size(); ++i) {
        const Geom::Point a(polyline[i - 1].x, polyline[i - 1].y);
        const Geom::Point b(polyline[i].x, polyline[i].y);
        if (a == b) {
            continue;
        }
        length += Geom::distance(a, b);
        skeleton.push(Geom::D2<Geom::SBasis>(Geom::SBasis(Geom::Linear(a[Geom::X], b[Geom::X])),
                                             Geom::SBasis(Geom::Linear(a[Geom::Y], b[Geom::Y]))),
                      length);
        normals.push_back(Geom::rot90(Geom::unit_vector(b - a)));
    }
    if (skeleton.empty()) {
        return 0;
    }
    const UnitLayout units = LayUnits(length, unitLength_);
    const unsigned last = skeleton.size() - 1;
    const double scaleX = units.length / kPercent;
    const double scaleY = bandWidth_ / kPercent;
    const double centre = bandWidth_ / 2.0;
    // The piece of the last point found; the pattern's points go forward along a unit, and
    // the units along the path.
    unsigned piece = 0;
    auto find = [&](double s) {
        while (piece < last && skeleton.cuts[piece + 1] < s) {
            ++piece;
        }
        while (piece > 0 && skeleton.cuts[piece] > s) {
            --piece;
        }
    };
    auto at = [&](double s, double across) {
        double t = skeleton.segT(s, piece);
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        return skeleton.segs[piece].valueAt(t) + across * normals[piece];
    };
    SegmentWriter out(pen);
    const std::size_t points = pattern_.x.size();
    for (std::int32_t u = 0; u < units.count; ++u) {
        const double from = u * units.length;
        if (pattern_.straight) {
            // One segment for each piece of path the line runs along.
            const double s0 = from + pattern_.x[0] * scaleX;
            const double s1 = from + pattern_.x[1] * scaleX;
            const double across = pattern_.y[0] * scaleY - centre;
            find(s0);
            out.Start(at(s0, across));
            while (piece < last && skeleton.cuts[piece + 1] < s1) {
                out.LineTo(skeleton.segs[piece].at1() + across * normals[piece], true);
                ++piece;
            }
            out.LineTo(at(s1, across), true);
            continue;
        }
        for (std::size_t i = 0; i < points; ++i) {
            const double s = from + pattern_.x[i] * scaleX;
            find(s);
            const Geom::Point p = at(s, pattern_.y[i] * scaleY - centre);
            if (i == 0) {
                out.Start(p);
            } else {
                out.LineTo(p, false);
            }
        }
    }
    return units.count;
}

// ---- PeerComposeBend: arc-length parametrisation and composition ----

// The pattern's curves as functions of their own parameter on [0, 1], x and y in percent:
// the line is one straight curve, the Bezier pattern one cubic for each three points.
struct PeerComposeBend::Curves {
    std::vector<Geom::SBasis> x;
    std::vector<Geom::SBasis> y;
};

PeerComposeBend::PeerComposeBend(PatternKind kind, double unitLength, double bandWidth)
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
    for (const Geom::D2<Geom::SBasis>& cubic : PatternCubics(points)) {
        curves_->x.push_back(cubic[Geom::X]);
        curves_->y.push_back(cubic[Geom::Y]);
    }
}

PeerComposeBend::~PeerComposeBend() = default;

std::int32_t PeerComposeBend::Draw(const std::vector<IntPoint>& polyline, PenRecord* pen) const {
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

// ---- LimitBend: by hand ----

LimitBend::LimitBend(PatternKind kind, double unitLength, double bandWidth, bool mitred)
    : pattern_(FlattenPattern(kind)),
      unitLength_(unitLength),
      bandWidth_(bandWidth),
      mitred_(mitred) {}

std::int32_t LimitBend::Draw(const std::vector<IntPoint>& polyline, PenRecord* pen) const {
    if (mitred_ && pattern_.straight) {
        return DrawMitredLine(polyline, pen);
    }
    // Per segment of non-zero length: its start, the cumulative length at its start, its
    // unit direction and normal.
    struct Piece {
        double x, y, start, dx, dy, nx, ny;
    };
    std::vector<Piece> pieces;
    pieces.reserve(polyline.size());
    double length = 0.0;
    for (std::size_t i = 1; i < polyline.size(); ++i) {
        const double ax = polyline[i - 1].x;
        const double ay = polyline[i - 1].y;
        const double vx = polyline[i].x - ax;
        const double vy = polyline[i].y - ay;
        if (vx == 0.0 && vy == 0.0) {
            continue;
        }
        const double d = std::sqrt(vx * vx + vy * vy);
        const double ux = vx / d;
        const double uy = vy / d;
        pieces.push_back(Piece{ax, ay, length, ux, uy, -uy, ux});
        length += d;
    }
    if (pieces.empty()) {
        return 0;
    }
    const UnitLayout units = LayUnits(length, unitLength_);
    const std::size_t last = pieces.size() - 1;
    const double scaleX = units.length / kPercent;
    const double scaleY = bandWidth_ / kPercent;
    const double centre = bandWidth_ / 2.0;
    const std::size_t points = pattern_.x.size();
    // A unit's points, mapped before they are issued.
    std::vector<std::int32_t> outX(points + pieces.size() + 1);
    std::vector<std::int32_t> outY(outX.size());
    std::size_t piece = 0;
    auto find = [&](double s) {
        while (piece < last && pieces[piece + 1].start < s) {
            ++piece;
        }
        while (piece > 0 && pieces[piece].start > s) {
            --piece;
        }
    };
    auto map = [&](double s, double across, std::size_t slot) {
        const Piece& p = pieces[piece];
        const double along = s - p.start;
        outX[slot] = static_cast<std::int32_t>(p.x + along * p.dx + across * p.nx);
        outY[slot] = static_cast<std::int32_t>(p.y + along * p.dy + across * p.ny);
    };
    for (std::int32_t u = 0; u < units.count; ++u) {
        const double from = u * units.length;
        std::size_t count = 0;
        if (pattern_.straight) {
            const double s0 = from + pattern_.x[0] * scaleX;
            const double s1 = from + pattern_.x[1] * scaleX;
            const double across = pattern_.y[0] * scaleY - centre;
            find(s0);
            map(s0, across, count++);
            while (piece < last && pieces[piece + 1].start < s1) {
                map(pieces[piece + 1].start, across, count++);  // the vertex, on the piece in
                ++piece;
            }
            map(s1, across, count++);
            for (std::size_t i = 1; i < count; ++i) {
                platform::DrawLineSegment(outX[i - 1], outY[i - 1], outX[i], outY[i], pen);
            }
            continue;
        }
        for (std::size_t i = 0; i < points; ++i) {
            const double s = from + pattern_.x[i] * scaleX;
            find(s);
            map(s, pattern_.y[i] * scaleY - centre, count);
            if (count == 0 || outX[count] != outX[count - 1] || outY[count] != outY[count - 1]) {
                ++count;
            }
        }
        for (std::size_t i = 1; i < count; ++i) {
            platform::DrawLineSegment(outX[i - 1], outY[i - 1], outX[i], outY[i], pen);
        }
    }
    return units.count;
}

std::int32_t LimitBend::DrawMitredLine(const std::vector<IntPoint>& polyline,
                                       PenRecord* pen) const {
    // Per vertex of a piece of non-zero length: where it is, the cumulative length there,
    // the length and direction of the piece that starts there, and the band's offset
    // direction at the vertex: the normal of the mean of the directions that meet there
    // (the first vertex and the last take their piece's own normal).
    struct Vertex {
        double x, y, start, length, dx, dy, ox, oy;
    };
    // A turn back onto the piece before keeps its normal, as the library does.
    constexpr double kTurnBack = 1e-9;
    std::vector<Vertex> path;
    path.reserve(polyline.size());
    double length = 0.0;
    for (std::size_t i = 0; i < polyline.size(); ++i) {
        const double x = polyline[i].x;
        const double y = polyline[i].y;
        if (!path.empty() && x == path.back().x && y == path.back().y) {
            continue;
        }
        path.push_back(Vertex{x, y, length, 0.0, 0.0, 0.0, 0.0, 0.0});
        if (path.size() < 2) {
            continue;
        }
        Vertex& from = path[path.size() - 2];
        const double vx = x - from.x;
        const double vy = y - from.y;
        const double d = std::sqrt(vx * vx + vy * vy);
        from.length = d;
        from.dx = vx / d;
        from.dy = vy / d;
        if (path.size() == 2) {
            from.ox = from.dy;
            from.oy = -from.dx;
        } else {
            const Vertex& in = path[path.size() - 3];
            const double mx = from.dx + in.dx;
            const double my = from.dy + in.dy;
            const double m = std::sqrt(mx * mx + my * my);
            double jx = in.dx;
            double jy = in.dy;
            if (m >= kTurnBack) {
                jx = mx / m;
                jy = my / m;
            }
            from.ox = jy;
            from.oy = -jx;
        }
        length += d;
        path.back().start = length;
    }
    if (path.size() < 2) {
        return 0;
    }
    Vertex& end = path.back();
    end.ox = path[path.size() - 2].dy;
    end.oy = -path[path.size() - 2].dx;
    const UnitLayout units = LayUnits(length, unitLength_);
    const std::size_t last = path.size() - 2;  // the last piece
    const double k = bandWidth_ / 2.0 - pattern_.y[0] * bandWidth_ / kPercent;
    // The line's ends along its unit, and the unit's length, as the library scales them.
    const double x1 = pattern_.x[0] * units.length / kPercent;
    const double x2 = pattern_.x[1] * units.length / kPercent;
    constexpr double kTolerance = 0.001;  // how far short of a vertex a point still lies before it
    std::vector<std::int32_t> outX(path.size() + 2);
    std::vector<std::int32_t> outY(outX.size());
    // The front: the piece the unit starts on and what is left of it. The units are laid
    // from the front as the library lays them: a unit's distances are measured from the
    // front, and the front moves on by a unit's length after each unit.
    std::size_t front = 0;
    double frontLeft = path[0].length;
    const auto left = [&](std::size_t piece) {
        return piece == front ? frontLeft : path[piece].length;
    };
    // A point `along` the piece, measured from the piece's start (what is left of it
    // included), on the piece between its two offset vertices.
    const auto mapEnd = [&](std::size_t piece, double along, std::size_t slot) {
        const Vertex& a = path[piece];
        const Vertex& b = path[piece + 1];
        const double ax = k * a.ox;
        const double ay = k * a.oy;
        const double bx = b.x - a.x + k * b.ox;
        const double by = b.y - a.y + k * b.oy;
        const double ux = bx - ax;
        const double uy = by - ay;
        const double d = std::sqrt(ux * ux + uy * uy);
        const double t = (along + a.length - left(piece)) * d / a.length;
        outX[slot] = static_cast<std::int32_t>(t * (ux / d) + ax + a.x);
        outY[slot] = static_cast<std::int32_t>(t * (uy / d) + ay + a.y);
    };
    for (std::int32_t u = 0; u < units.count && front <= last; ++u) {
        // The start on the front (a start at 0 lies on it); the end where the sums of
        // what is left reach it.
        std::size_t piece = front;
        double sum = left(piece);
        while (piece < last && sum + kTolerance < x2) {
            ++piece;
            sum += path[piece].length;
        }
        if (sum + kTolerance >= x2) {
            std::size_t count = 0;
            mapEnd(front, x1, count++);
            double before = 0.0;
            for (std::size_t v = front; v < piece; ++v) {
                before += left(v);
                const Vertex& at = path[v + 1];
                outX[count] = static_cast<std::int32_t>(k * at.ox + at.x);
                outY[count] = static_cast<std::int32_t>(k * at.oy + at.y);
                ++count;
            }
            mapEnd(piece, x2 - before, count++);
            for (std::size_t i = 1; i < count; ++i) {
                platform::DrawLineSegment(outX[i - 1], outY[i - 1], outX[i], outY[i], pen);
            }
        }
        // The front moves on by a unit.
        double covered = 0.0;
        std::size_t i = front;
        while (i <= last && covered + left(i) < units.length) {
            covered += left(i);
            ++i;
        }
        if (i > last) {
            break;
        }
        frontLeft = covered + left(i) - units.length;
        front = i;
    }
    return units.count;
}

}  // namespace filigra::bench
