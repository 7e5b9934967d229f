// What the scenes take from the tool: its scene reader, its commands and its starting
// scene, handed in by the tool so that the studio includes nothing of it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "studio/scene_records.h"

namespace filigra::studio {

// A scene's text read and run as the scene commands read and run a file.
struct SceneRun {
    bool read = false;                  // the text read as a scene
    std::string error;                  // else the reader's message, NAME:LINE:COLUMN first
    std::vector<std::int32_t> results;  // each call's result, in order
    std::string messages;               // the notes and the definition search, a line each
};

// What the scenes take from the tool.
constexpr int kCommandStopped = -2;

struct SceneServices {
    // "" when `text` reads as `filigra render` reads a scene file named `name`, else the
    // reader's message (NAME:LINE:COLUMN: where: what).
    std::function<std::string(const std::string& text, const std::string& name)> read;
    // Reads `text` as `filigra trace` reads a file named `name` and runs its calls with
    // `folder` as the working folder on whatever sink is installed.
    std::function<SceneRun(const std::string& text, const std::string& name,
                           const std::string& folder)>
        run;
    // "" when `text` reads as `filigra trace` reads a scene file named `name`, with the
    // records the reader made in *scene; else the reader's message.
    std::function<std::string(const std::string& text, const std::string& name,
                              SceneRecords* scene)>
        readRecords;
    // Runs the calls of `scene` as `filigra trace` runs a file of them named `name`, with
    // `folder` as the working folder, on whatever sink is installed. What the reader
    // notes of a text (a colour outside 0 to 255) is not said: such a scene is run as text.
    std::function<SceneRun(const SceneRecords& scene, const std::string& name,
                           const std::string& folder)>
        runRecords;
    // The tool on `args` ("render", FILE, "-o", "-", ...): its exit code, with what it
    // wrote to standard output and standard error; kCommandStopped when it wrote more than
    // `limit` bytes to either and was stopped.
    std::function<int(const std::vector<std::string>& args, std::size_t limit, std::string* out,
                      std::string* err)>
        command;
    // The scene that `filigra new scene` writes.
    std::function<std::string()> startingScene;
    // The drawing calls the decorative lines of the scene `text` will make, as
    // `render --along` estimates its work before it draws (the units of every line and the
    // calls a unit of its definition makes, its pattern's records included); the hatches
    // are not counted. 0 when there is none to estimate or no estimate is given.
    std::function<double(const SceneRecords& scene, const std::string& folder)>
        estimateLineCalls;
};

}  // namespace filigra::studio
