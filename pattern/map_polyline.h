// The kernels of Shape::MapPolyline. Every kernel maps a point with the same operations
// in the same order (a square root and three divisions a point, no reciprocal, no fused
// multiply-add), so every kernel gives the same integers bit for bit; they differ only in
// how many points they take at a time. Which one runs is chosen once, at the first
// mapping: the environment variable FILIGRA_MAP_KERNEL (`scalar`, `sse2`, `avx2`,
// `avx512`, or `auto`, the default) names it, `auto` taking the widest the processor has.
// A kernel the build or the processor lacks gives `auto`'s choice.
#pragma once

#include <cstdint>

#include "kazarisen/path_records.h"

namespace filigra {

enum class MapKernel : std::int32_t {
    kScalar = 0,  // one point at a time, plain C++
    kSse2 = 1,    // two points at a time, wherever the build has SSE2
    kAvx2 = 2,    // four, chosen at run time
    kAvx512 = 3,  // eight, chosen at run time
};

inline constexpr char kMapKernelVariable[] = "FILIGRA_MAP_KERNEL";

// Whether this build and this processor can run the kernel.
bool MapKernelAvailable(MapKernel kernel);
// The widest kernel available.
MapKernel WidestMapKernel();
// The kernel a FILIGRA_MAP_KERNEL value picks: a kernel's name when it is available,
// else (`auto`, no value, an unknown name, a kernel not available) the widest.
MapKernel MapKernelNamed(const char* value);
const char* MapKernelName(MapKernel kernel);
// The kernel Shape::MapPolyline uses: read from the environment at the first call.
MapKernel ActiveMapKernel();

// Two points, each on its own segment of the remaining path (index[0], index[1]), as
// Shape::MapOnSegment maps them (along[] along the segment's remaining part, y[] the scaled
// pattern y), then moved by their segment's vertex and truncated as the output points are:
// the two ends of a pattern line, mapped side by side.
void MapOnTwoSegments(const Placement& placement, const std::int32_t index[2],
                      const double along[2], const double y[2], std::int32_t outX[2],
                      std::int32_t outY[2]);

// Shape::MapPolyline with the given kernel (one not available maps as the widest).
std::int32_t MapPolylineWith(MapKernel kernel, Placement& placement, const double* x,
                             const double* y, std::int32_t count, std::int32_t* outX,
                             std::int32_t* outY);

}  // namespace filigra
