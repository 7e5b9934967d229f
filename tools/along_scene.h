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

struct AlongOptions {
    std::string drawing;     // the SVG file; empty when the command runs a scene file
    std::string definition;  // the definition file (.KZS)
    std::int32_t lengthBase = 40;
    std::int32_t widthBase = 20;
    std::int32_t mode = 2;
};

// Adds --along, --definition, --bases and --mode to the command.
void AddAlongOptions(CLI::App& command, AlongOptions* options);

// The scene of the drawing's paths, with the canvas of the drawing's size. Notes on what the
// polylines leave out go to `err`; false with the message in `error` when there is no scene.
bool BuildAlongScene(const AlongOptions& options, Scene* scene, std::ostream& err,
                     std::string* error);

// The help text of the options, for the commands' footers.
extern const char* const kAlongHelp;

}  // namespace filigra::tools
