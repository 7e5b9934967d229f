// A whole HatchingDraw call, its record and polygon taken from the input.
//
// Input: the record's values little-endian, in this order: vertexCount, lineRed,
// lineGreen, lineBlue, passValue, style1, width1, spacing1, style2, width2, spacing2,
// fillBackground, backRed, backGreen, backBlue (int32 each); angle1, scale1, angle2,
// scale2 (doubles); one byte, non-zero for a limiting rectangle; its left, top, right,
// bottom (int32 each); then the vertices, x and y (int32 each) until the input ends.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "hatch/hatch.h"

namespace {

using filigra::fuzz::ByteReader;
using filigra::fuzz::CheckingSink;
using filigra::fuzz::Points;
using filigra::fuzz::Require;

// A record may ask for any number of lines (a rectangle across the whole coordinate range
// at a spacing of 1 holds 2^32 of them); drawing them is work, not a fault. Inputs whose
// line sets could hold more than this many lines are not run.
constexpr double kMaxLinesPerSet = 1.0e5;

// The most lines one set can draw across a rectangle with sides span (along the lines) and
// extent (across them): a slanted line rises at most ten times the span.
bool FewEnoughLines(std::int32_t style, std::int32_t width, std::int32_t spacing, double scale,
                    double span, double extent) {
    if (style < 1 || width < 1 || spacing < 1) {
        return true;
    }
    // The step is spacing * scale divided by the direction's share of the stepping axis,
    // which lies between 0.1 and 1; below 1 no line is drawn.
    const double least = static_cast<double>(spacing) * scale;
    if (!(least * 10.0 >= 1.0)) {
        return true;  // no lines, or NaN
    }
    return (extent + 10.0 * span) / (least > 1.0 ? least : 1.0) <= kMaxLinesPerSet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    HatchingParams params;
    std::memset(&params, 0xA5, sizeof params);  // the fields not read hold garbage
    const std::int32_t declared = in.Int();
    params.lineRed = in.Int();
    params.lineGreen = in.Int();
    params.lineBlue = in.Int();
    params.passValue = in.Int();
    params.style1 = in.Int();
    params.width1 = in.Int();
    params.spacing1 = in.Int();
    params.style2 = in.Int();
    params.width2 = in.Int();
    params.spacing2 = in.Int();
    params.fillBackground = in.Int();
    params.backRed = in.Int();
    params.backGreen = in.Int();
    params.backBlue = in.Int();
    params.angle1 = in.Real();
    params.scale1 = in.Real();
    params.angle2 = in.Real();
    params.scale2 = in.Real();
    const bool hasLimit = in.Byte() != 0;
    IntRect limit;
    limit.left = in.Int();
    limit.top = in.Int();
    limit.right = in.Int();
    limit.bottom = in.Int();
    const Points points(declared, in.Rest(), in.RestSize());
    params.vertexCount = points.count;
    params.vertices = points.Data();
    params.limitRect = hasLimit ? &limit : nullptr;

    // The bounding box the hatch will cover, for the bound on the work.
    if (points.Data() != nullptr && points.count > 0) {
        double minX = points.points[0].x, maxX = minX;
        double minY = points.points[0].y, maxY = minY;
        for (const IntPoint& p : points.points) {
            minX = std::fmin(minX, p.x);
            maxX = std::fmax(maxX, p.x);
            minY = std::fmin(minY, p.y);
            maxY = std::fmax(maxY, p.y);
        }
        if (hasLimit) {
            minX = std::fmax(minX, limit.left);
            maxX = std::fmin(maxX, limit.right);
            minY = std::fmax(minY, limit.top);
            maxY = std::fmin(maxY, limit.bottom);
        }
        const double w = std::fmax(maxX - minX, 0.0);
        const double h = std::fmax(maxY - minY, 0.0);
        if (!FewEnoughLines(params.style1, params.width1, params.spacing1, params.scale1, w, h) ||
            !FewEnoughLines(params.style2, params.width2, params.spacing2, params.scale2, h, w)) {
            return -1;  // not added to the corpus
        }
    }

    CheckingSink sink;
    const std::int32_t result = HatchingDraw(&params);
    if (std::getenv("FILIGRA_FUZZ_VERBOSE") != nullptr) {
        std::fprintf(stderr, "HatchingDraw: %d, %llu drawing calls\n", static_cast<int>(result),
                     static_cast<unsigned long long>(sink.calls));
    }
    Require(result == 0 || result == 1, "HatchingDraw returns 1 or 0");
    Require(sink.clipDepth == 0, "every clip that was started is ended");
    Require(result == 1 || sink.calls == 0, "an unusable polygon draws nothing");
    return 0;
}
