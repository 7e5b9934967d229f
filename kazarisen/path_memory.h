// The working arrays of a prepared path, kept from one decorative-line call to the next.
//
// A long path's records are a large block: fresh from the system at every call, each of its
// pages costs the kernel a fault when it is first written. The arrays of the last call are
// therefore kept for the next one when they hold at most kKeptPathRecords records; larger
// ones are released as soon as their call ends. What is kept is released when the library
// is unloaded (or the process ends). A call never holds the kept arrays and new ones at
// once: arrays too small for it are released before the new ones are asked for.
//
// One set of arrays is kept for the whole process. A call takes it out of its place and
// puts it back when done; a call that finds the place taken (another thread inside the
// library at the same moment) neither waits nor shares: it works with arrays of its own.
#pragma once

#include <cstddef>

#include "kazarisen/path_records.h"

namespace filigra {

// The largest arrays kept between calls: 2^20 records, 88 MiB of records and sums, room for
// a path of 1 048 575 vertices.
constexpr std::size_t kKeptPathRecords = std::size_t{1} << 20;

struct PathArrays {
    PathSegment* segments = nullptr;
    std::size_t segmentRoom = 0;  // records segments has room for
    double* sums = nullptr;       // null without memory for them
    std::size_t sumRoom = 0;
};

// Arrays with room for `records` records and as many sums: the kept ones when they have the
// room, else new ones. segments is null when the memory for the records cannot be had, and
// nothing is then held; sums is null when only their memory cannot be had. The contents are
// those of an earlier call: every record and sum is to be written before it is read.
PathArrays TakePathArrays(std::size_t records);

// Ends a call's use of its arrays: kept for the next call when they are within the bound
// and no others are kept, else released.
void GivePathArrays(PathArrays arrays);

// Releases the kept arrays, if any.
void ReleaseKeptPathArrays();

// The records the kept arrays have room for; 0 when nothing is kept.
std::size_t KeptPathRecords();

}  // namespace filigra
