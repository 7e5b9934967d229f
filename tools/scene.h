// Scene files: a list of calls of the two exports, each with the host record it receives.
// Reading checks everything a record's field cannot hold and reports it by the call's index
// and key; the calls own their records and everything the records point to.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "hatch/hatch.h"
#include "host/host_records.h"

namespace filigra::tools {

// A scene that cannot be read; the message names the file and where in it the fault lies.
class SceneError : public std::runtime_error {
public:
    explicit SceneError(const std::string& message) : std::runtime_error(message) {}
};

enum class CallKind { kHatchingDraw, kKazariSenDraw };

// One export call with its record. The record's pointers point into the call's own storage,
// so a call stays where it was made.
class SceneCall {
public:
    explicit SceneCall(CallKind kind);
    SceneCall(const SceneCall&) = delete;
    SceneCall& operator=(const SceneCall&) = delete;

    CallKind Kind() const { return kind_; }
    // "HatchingDraw" or "KazariSenDraw".
    const char* ExportName() const;

    HatchingParams& Hatching() { return hatching_; }
    KazariSenParams& KazariSen() { return kazariSen_; }
    const KazariSenParams& KazariSen() const { return kazariSen_; }
    const HatchingParams& Hatching() const { return hatching_; }
    // The vertex list as read (vertexCount may pass fewer of them).
    const std::vector<IntPoint>& Vertices() const { return vertices_; }

    // Storage behind the record's pointers; each setter points the record at it.
    void SetVertices(std::vector<IntPoint> vertices, std::int32_t count);
    void SetLimitRect(const IntRect& rect);
    void SetDefinitionName(std::string cp932);

private:
    CallKind kind_;
    HatchingParams hatching_{};
    KazariSenParams kazariSen_{};
    std::vector<IntPoint> vertices_;
    IntRect limitRect_{};
    std::string definitionName_;
};

// The picture's size and background, for rendering only.
struct Canvas {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t background[3] = {255, 255, 255};
};

struct Scene {
    bool hasCanvas = false;
    Canvas canvas;
    std::vector<std::unique_ptr<SceneCall>> calls;
    // The folder of the scene file, in which its calls run ("." for a bare file name).
    std::string folder;
    // What reading noticed without refusing the scene ("NAME:LINE:COLUMN: where: note: ..."),
    // for the commands to show on standard error.
    std::vector<std::string> notes;
};

// Reads the scene file at `path`; with `as`, read as the scene file `as` (its folder the
// calls' folder, its name in the messages), for a copy of a scene kept elsewhere. Throws
// SceneError.
Scene ReadScene(const std::string& path, const std::string& as = "");

// What reads a scene file's bytes in place of the system's own open by path: the tool
// started confined reads through the confinement. False with the reason when it cannot.
using SceneFileReader = bool (*)(const std::string& path, std::string* bytes,
                                 std::string* reason);
void SetSceneFileReader(SceneFileReader reader);
// Reads a scene from its text; `name` is the file named in messages. Throws SceneError.
Scene ParseScene(const std::string& text, const std::string& name);

}  // namespace filigra::tools
