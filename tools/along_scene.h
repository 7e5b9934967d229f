// A drawing's paths as a scene of decorative lines: one KazariSenDraw call per subpath of
// the drawing, flattened to a polyline on the drawing's canvas, with a definition file.
// Shared by render --along and trace --along.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "tools/scene.h"

namespace CLI {
class App;
}

namespace filigra::tools {

// The drawing calls that decorative lines along a drawing may make unless --max-calls says
// otherwise: a few seconds of drawing, a trace of some hundred megabytes.
inline constexpr double kDefaultMaxAlongCalls = 2000000;

struct AlongOptions {
    std::string drawing;     // the SVG file; empty when the command runs a scene file
    std::string definition;  // the definition file (.KZS)
    std::int32_t lengthBase = 40;
    std::int32_t widthBase = 20;
    std::int32_t mode = 2;
    // The canvas in pixels, 0 for the drawing's own size; a height of 0 with a width keeps
    // the drawing's proportions.
    std::int32_t canvasWidth = 0;
    std::int32_t canvasHeight = 0;
    // The drawing calls the lines may make, estimated before any is drawn.
    double maxCalls = kDefaultMaxAlongCalls;
};

// Adds --along, --definition, --bases, --mode, --size and --max-calls to the command.
void AddAlongOptions(CLI::App& command, AlongOptions* options);

// The scene of the drawing's paths, with the canvas of the drawing's size (or --size). Notes
// on what the polylines leave out go to `err`; false with the message in `error` when there
// is no scene, also when the lines would make more drawing calls than options.maxCalls.
bool BuildAlongScene(const AlongOptions& options, Scene* scene, std::ostream& err,
                     std::string* error);

// What the decorative lines of a scene of KazariSenDraw calls will draw, worked out before
// drawing from the paths' lengths, the unit length of the definition and the calls one unit
// of each pattern makes (drawn once on a straight line).
struct AlongWork {
    double units = 0;       // pattern units along all paths
    double pathLength = 0;  // of all paths, in canvas units
    double unitLength = 0;  // of the definition and the bases, before it is fitted to a path
    double calls = 0;       // drawing calls, at most
};
AlongWork EstimateAlongWork(Scene& scene);

// The drawing calls that the decorative lines of any scene will make, worked out in the same
// way before drawing (one trial per definition and bases); the hatches are not counted.
double EstimateLineCalls(Scene& scene);

// The help text of the options, for the commands' footers.
extern const char* const kAlongHelp;

}  // namespace filigra::tools
