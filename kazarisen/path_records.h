// The plain records of a prepared path: one PathSegment per vertex, and the Placement
// that tells a pattern being drawn where the remaining path lies. The shapes read and
// write them, so this header includes nothing above the host records.
#pragma once

#include <cstdint>

#include "host/host_records.h"

namespace filigra {

struct PathSegment {
    double x;  // the vertex
    double y;
    double length;     // segment from this vertex to the next; 0 for the last vertex
    double remaining;  // part of it not yet covered by laid patterns
    double dirX;       // unit direction of the segment (the last vertex repeats it)
    double dirY;
    double offsetX;  // unit direction across the path at this vertex
    double offsetY;
    double consumed;    // part already covered, from the vertex; remaining + consumed = length
    std::int32_t outX;  // output point of the mapping helpers
    std::int32_t outY;
};

// The running sums of `remaining` along the remaining path from its front, as far as a
// search has needed them: finding where a distance lies then costs a binary search for
// every point of a pattern, not a walk along the path (which made a pattern point far
// ahead cost the whole path for every point of every unit). The owner of the path gives
// room for one sum per record and sets count to 0 whenever it moves the front. Its
// reach bounds them all from above, so that a distance beyond it is known to lie past the
// end without adding up the whole path.
struct FrontSums {
    double* sums;        // sums[i] = remaining of records 0 to i, added in that order
    std::int32_t count;  // sums computed so far
    double reach;        // no sum exceeds this
};

struct Placement {
    std::int32_t passValue;     // from the host record; never interpreted
    double patternLength;       // what a pattern x of 100 stands for
    double bandWidth;           // what a pattern y of 100 stands for; base of the pen width
    std::int32_t alignment;     // 0 centred, 1 and 2 one-sided (see the band offset rule)
    std::int32_t segmentCount;  // records of the remaining path
    PathSegment* segments;      // the remaining path, from its front (not owned)
    const IntRect* limitRect;   // the host's visible area, or null (not owned)
    std::int32_t outputStart;   // first output point of the last mapping
    std::int32_t outputCount;   // how many it stored
    std::int32_t red;           // pen colour (low bytes used)
    std::int32_t green;
    std::int32_t blue;
    std::int32_t penWidth;  // width set last by the pen set-up; -1 before drawing
    FrontSums* frontSums;   // the search's running sums, or null to add up each time
};

}  // namespace filigra
