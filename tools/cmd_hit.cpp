// filigra hit FILE.KSP X Y: the shape, and the point of it, under a pattern point.
#include <CLI/CLI.hpp>

#include <cmath>
#include <memory>
#include <string>

#include "foundation/toolbox.h"
#include "pattern/pattern.h"
#include "tools/commands.h"
#include "tools/file_report.h"

namespace filigra::tools {

namespace {

struct HitOptions {
    std::string pattern;
    double x = 0.0;
    double y = 0.0;
};

// The largest coordinate taken: whole units of the hit test must fit 32 bits.
constexpr double kLargestCoordinate = 1e9;

// The shape and the point under (x, y), with reals: the library's hit tests take whole units,
// and distances do not change when the point and every shape move alike, so the tests run on
// a copy whose shapes are moved by the fractional parts of x and y.
struct HitFound {
    std::int32_t shape = -1;
    std::int32_t point = -1;
};

HitFound HitAt(Pattern& pattern, double x, double y) {
    const double wholeX = std::floor(x);
    const double wholeY = std::floor(y);
    Pattern moved;
    ShapeRecord record;
    for (std::int32_t i = 0; pattern.GetRecord(i, record); ++i) {
        for (std::int32_t p = 0; p < kMaxShapePoints; ++p) {
            record.x[p] -= x - wholeX;
            record.y[p] -= y - wholeY;
        }
        moved.AppendRecord(record);
    }
    HitFound hit;
    const auto ix = static_cast<std::int32_t>(wholeX);
    const auto iy = static_cast<std::int32_t>(wholeY);
    hit.shape = moved.HitTestShapes(ix, iy);
    if (hit.shape >= 0) {
        hit.point = moved.HitTestPoints(hit.shape, ix, iy);
    }
    return hit;
}

int Hit(const HitOptions& options, CommandIo& io) {
    ToolBox toolbox;
    Pattern pattern;
    PatternReadLog log;
    std::string reason;
    if (!LoadPatternDocument(options.pattern, pattern, &log, &reason)) {
        io.err << "filigra: " << options.pattern << ": " << reason << '\n';
        return kExitUsage;
    }
    if (const PatternReadEntry* stop = log.Stop()) {
        io.err << "filigra: " << options.pattern << ": note: reading stopped at "
               << PositionText(pattern.Path(), stop->offset) << " ("
               << PatternReadIssueName(stop->issue) << "); later shapes are not in the list\n";
    }
    for (const double v : {options.x, options.y}) {
        if (!std::isfinite(v) || std::fabs(v) > kLargestCoordinate) {
            io.err << "filigra: " << RealText(v) << ": a coordinate must be a number from -"
                   << RealText(kLargestCoordinate) << " to " << RealText(kLargestCoordinate)
                   << '\n';
            return kExitUsage;
        }
    }
    const std::string at = "(" + RealText(options.x) + ", " + RealText(options.y) + ")";
    const HitFound hit = HitAt(pattern, options.x, options.y);
    const std::int32_t shape = hit.shape;
    if (shape < 0) {
        io.out << "no shape within " << RealText(kHitDistance) << " of " << at << '\n';
        return kExitOk;
    }
    ShapeRecord record{};  // the hit shape is always stored; zero all the same
    pattern.GetRecord(shape, record);
    io.out << ShapeLine(pattern, shape, record) << '\n';
    const std::int32_t point = hit.point;
    if (point < 0) {
        io.out << "no point of shape " << shape << " within " << RealText(kHitDistance) << " of "
               << at << '\n';
    } else {
        io.out << "point " << point << " of shape " << shape << ": (" << RealText(record.x[point])
               << ", " << RealText(record.y[point]) << ")\n";
    }
    return kExitOk;
}

}  // namespace

CommandAction SetUpHitCommand(CLI::App& command) {
    auto options = std::make_shared<HitOptions>();
    command.add_option("FILE", options->pattern, "The pattern file (.KSP)")->required();
    command.add_option("X", options->x, "x of the pattern point (percent of the length)")
        ->required();
    command.add_option("Y", options->y, "y of the pattern point (percent of the band width)")
        ->required();
    command.footer(
        "Finds the shape whose outline passes nearest to the point, closer than 4 (the lower\n"
        "index when two are as near), and of that shape the point nearest to it, closer than\n"
        "4, as a pattern editor picks them. Coordinates are reals, as patterns hold them; shapes\n"
        "and points are numbered from 0. Exit code 0 whether something is hit or not.\n"
        "\n"
        "Example:\n"
        "  filigra hit examples/patterns/zigzag.KSP 25 10.5");
    return [options](CommandIo& io) { return Hit(*options, io); };
}

}  // namespace filigra::tools
