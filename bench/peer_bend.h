// The peer of the decorative line: the same pattern bent along the same polyline with
// lib2geom, the way vector editors bend a pattern along a path. The path becomes a
// piecewise curve parametrised by arc length; each unit's pattern x is composed with it
// and its y is laid along the path's unit normal. The bent curves are flattened to line
// segments as the library flattens its own (20 chords a cubic segment, one segment a
// piece of path for a straight line) and issued through the drawing interface, so that
// the same sink receives the same kind and number of calls.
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
    struct Curves;
    std::unique_ptr<Curves> curves_;
    bool straight_;
    double unitLength_;
    double bandWidth_;
};

}  // namespace filigra::bench
