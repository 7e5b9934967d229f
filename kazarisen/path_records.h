// The plain records of a prepared path: one PathSegment per vertex, and the Placement
// that tells a pattern being drawn where the remaining path lies. The shapes read and
// write them, so this header includes nothing above the host records.
#pragma once

#include <cstdint>

#include "host/host_records.h"

namespace filigra {

struct PathSegment {
    double x;           // the vertex
    double y;
    double length;      // segment from this vertex to the next; 0 for the last vertex
    double remaining;   // part of it not yet covered by laid patterns
    double dirX;        // unit direction of the segment (the last vertex repeats it)
    double dirY;
    double offsetX;     // unit direction across the path at this vertex
    double offsetY;
    double consumed;    // part already covered, from the vertex; remaining + consumed = length
    std::int32_t outX;  // output point of the mapping helpers
    std::int32_t outY;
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
    std::int32_t penWidth;      // width set last by the pen set-up; -1 before drawing
};

}  // namespace filigra
