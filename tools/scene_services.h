// The scene commands' work on a scene held as text, for the studio: reading it as the
// commands read a file and running its calls on whatever sink is installed, and the
// commands themselves on a saved scene file, so that the studio's pictures and messages are
// the tool's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace filigra::tools {

struct SceneTextRun {
    bool read = false;                  // the text read as a scene
    std::string error;                  // else the reader's message, NAME:LINE:COLUMN first
    std::vector<std::int32_t> results;  // each call's result, in order
    std::string messages;               // the notes and the definition search, as trace says
};

// "" when `text` reads as a scene file named `name` reads, else the reader's message.
std::string ReadSceneText(const std::string& text, const std::string& name);

// Reads `text` as `filigra trace` reads a scene file named `name`, and runs its calls with
// `folder` as the working folder on the installed sink.
SceneTextRun RunSceneText(const std::string& text, const std::string& name,
                          const std::string& folder);

struct Scene;

// Runs the calls of a scene already read (as RunSceneText runs the scene its text reads as),
// with `folder` as the working folder; `name` is the file its messages name.
SceneTextRun RunReadScene(Scene& scene, const std::string& name, const std::string& folder);

// The most that a tool run started by the studio may write to each of its streams unless
// told otherwise, and what RunToolProcess returns when a run passed it (the tool then
// stopped).
constexpr std::size_t kToolOutputLimit = 16u << 20;
constexpr int kToolStopped = -2;

// The tool at `tool` run as its own process on `args` ("render", FILE, "-o", OUT, ...), so
// that what it writes is what the user's own run writes, byte for byte: its exit code, with
// what it wrote to standard output and to standard error. It runs confined to the folders
// this process is confined to, in the served folder, with its standard streams alone and
// a minimal environment (platform::RunInFolder). -1 when it could not be run, kToolStopped
// when it wrote more than `limit` bytes to a stream.
int RunToolProcess(const std::string& tool, const std::vector<std::string>& args,
                   std::string* out, std::string* err, std::size_t limit = kToolOutputLimit);

}  // namespace filigra::tools
