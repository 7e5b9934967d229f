// The studio's scenes: the folder's scene files (the tool's JSON lists of calls), opened as
// documents whose truth is the server's list of calls, edited one request at a time with
// undo and redo, drawn live by the library through the tool's own scene reader, saved with
// the changed-on-disk check, and drawn and traced by the tool itself once saved.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "studio/security.h"

namespace filigra::studio {

struct HttpResponse;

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
    // The tool on `args` ("render", FILE, "-o", OUT, "--force"): its exit code, with what
    // it wrote to standard output and standard error; kCommandStopped when it wrote more
    // than its streams may hold and was stopped.
    std::function<int(const std::vector<std::string>& args, std::string* out, std::string* err)>
        command;
    // The scene that `filigra new scene` writes.
    std::function<std::string()> startingScene;
    // The drawing calls the decorative lines of the scene `text` will make, as
    // `render --along` estimates its work before it draws (the units of every line and the
    // calls a unit of its definition makes, its pattern's records included); the hatches
    // are not counted. 0 when there is none to estimate or no estimate is given.
    std::function<double(const std::string& text, const std::string& name,
                         const std::string& folder)>
        estimateLineCalls;
};

struct StudioState;

class SceneDocuments {
public:
    // The scene services are the state's (`services.scenes`); names, reads and listings go
    // through the state's checked files.
    explicit SceneDocuments(StudioState& state);
    ~SceneDocuments();
    SceneDocuments(const SceneDocuments&) = delete;
    SceneDocuments& operator=(const SceneDocuments&) = delete;

    // Whether the request path is one of the scenes' ("/api/scenes", "/api/scene/...").
    static bool Handles(const std::string& path);
    // The answers to the GETs (the list with thumbnails, the fields and their meanings) and
    // to the POSTs, whose bodies have passed the guards. A refusal is thrown (Refusal).
    HttpResponse Get(const std::string& path);
    HttpResponse Post(const std::string& path, const nlohmann::json& body);

    std::size_t OpenDocuments() const;
    // `page` has gone: its unmodified scenes close, its modified ones stay open as nobody's.
    void PageGone(const std::string& page);
    // Adds every modified scene of nobody's to `kept` ({doc, kind, name}).
    void Kept(nlohmann::json* kept) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace filigra::studio
