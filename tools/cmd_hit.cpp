// filigra hit FILE.KSP X Y: the shape, and the point of it, under a pattern point.
#include <CLI/CLI.hpp>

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
    std::int32_t x = 0;
    std::int32_t y = 0;
};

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
    const std::string at = "(" + std::to_string(options.x) + ", " + std::to_string(options.y) + ")";
    const std::int32_t shape = pattern.HitTestShapes(options.x, options.y);
    if (shape < 0) {
        io.out << "no shape within " << RealText(kHitDistance) << " of " << at << '\n';
        return kExitOk;
    }
    ShapeRecord record{};  // the hit shape is always stored; zero all the same
    pattern.GetRecord(shape, record);
    io.out << ShapeLine(pattern, shape, record) << '\n';
    const std::int32_t point = pattern.HitTestPoints(shape, options.x, options.y);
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
        "4, as a pattern editor picks them. Coordinates are whole pattern units; shapes and\n"
        "points are numbered from 0. Exit code 0 whether something is hit or not.\n"
        "\n"
        "Example:\n"
        "  filigra hit examples/patterns/zigzag.KSP 25 10");
    return [options](CommandIo& io) { return Hit(*options, io); };
}

}  // namespace filigra::tools
