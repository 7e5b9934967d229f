// The peers of the decorative line: the same pattern bent along the same polyline by
// other means, issuing their segments through the drawing interface into whatever sink is
// installed, so that they are measured beside the library on the same work.
//
//   PeerBend         lib2geom as an expert uses it for a polyline: the path's arc-length
//                    skeleton is its straight pieces cut at the cumulative lengths (a
//                    Piecewise<D2<SBasis>>), the normal is constant on each piece; the
//                    pattern is flattened once as the library flattens it, and each unit's
//                    points are found on the skeleton by a forward walk along its pieces
//                    and evaluated with lib2geom's own D2<SBasis> evaluation.
//   PeerComposeBend  lib2geom's general recipe for bending a curve along a path:
//                    arc_length_parametrization of the whole path, its unit normal
//                    rot90(unitVector(derivative(...))), and for each unit the pattern's x
//                    composed with the unit's portion of the path.
//   LimitBend        a hand-written mapper: cumulative lengths, a forward walk, the point
//                    along the segment plus y times the segment's normal, into a
//                    preallocated array; what the work costs with nothing else. Mitred,
//                    for the line pattern, it does the library's work instead: the joints,
//                    each end on its piece's offset copy, the units laid from the front.
//
// All three flatten a cubic into the library's chords at the same 20 parameter steps and
// drop a chord whose ends truncate to the same point; a straight line becomes one segment
// for each piece of path it runs along. None of them but the mitred limit mitres the band
// at a vertex as the library does, so off a straight path their segments differ from the
// library's there.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "host/drawlib.h"
#include "host/host_records.h"

namespace filigra::bench {

// How many units a path of `pathLength` holds and how long each is, by the decorative
// line's rule: as many units of `unitLength` as start within the path, rounded to whole
// units of equal length; a path too short for a middle unit is two halves.
struct UnitLayout {
    std::int32_t count;
    double length;
};
UnitLayout LayUnits(double pathLength, double unitLength);

// The pattern of PatternPoints(kind) flattened as the library flattens it, in percent: for
// the Bezier pattern point 0 and then 20 chords a cubic; for the line its two ends.
struct FlatPattern {
    bool straight = false;
    std::vector<double> x;
    std::vector<double> y;
};
FlatPattern FlattenPattern(PatternKind kind);

class PeerBend {
public:
    // The pattern is one of the benchmarks' (PatternPoints); unit length and band width
    // are in drawing units.
    PeerBend(PatternKind kind, double unitLength, double bandWidth);
    ~PeerBend();
    PeerBend(const PeerBend&) = delete;
    PeerBend& operator=(const PeerBend&) = delete;

    // Draws the pattern along the polyline with `pen`, every unit the same pattern, into
    // the sink installed at the time. Returns the number of units laid (0 for a path of
    // no length).
    std::int32_t Draw(const std::vector<IntPoint>& polyline, PenRecord* pen) const;

private:
    FlatPattern pattern_;
    double unitLength_;
    double bandWidth_;
};

class PeerComposeBend {
public:
    PeerComposeBend(PatternKind kind, double unitLength, double bandWidth);
    ~PeerComposeBend();
    PeerComposeBend(const PeerComposeBend&) = delete;
    PeerComposeBend& operator=(const PeerComposeBend&) = delete;

    std::int32_t Draw(const std::vector<IntPoint>& polyline, PenRecord* pen) const;

private:
    struct Curves;
    std::unique_ptr<Curves> curves_;
    bool straight_;
    double unitLength_;
    double bandWidth_;
};

class LimitBend {
public:
    // With `mitred`, the straight pattern is mapped as the library maps it: each vertex
    // of the band on the normal of the mean of its two directions (the joint), and each
    // end of a line on the piece between its two offset vertices (a square root and three
    // divisions an end); without, the vertex is the piece's own normal and an end is the
    // point along the piece.
    LimitBend(PatternKind kind, double unitLength, double bandWidth, bool mitred = false);

    std::int32_t Draw(const std::vector<IntPoint>& polyline, PenRecord* pen) const;

private:
    std::int32_t DrawMitredLine(const std::vector<IntPoint>& polyline, PenRecord* pen) const;

    FlatPattern pattern_;
    double unitLength_;
    double bandWidth_;
    bool mitred_;
};

}  // namespace filigra::bench
