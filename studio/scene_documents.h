// The studio's scenes: the folder's scene files (the tool's JSON lists of calls), opened as
// documents whose truth is the server's list of calls (the records the tool's own scene
// reader makes), edited one request at a time with undo and redo, drawn live by the
// library from those records, saved with the changed-on-disk check, and drawn and traced
// by the tool itself once saved.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host_records.h"
#include "studio/scene_services.h"
#include "studio/security.h"

namespace filigra::studio {

struct HttpResponse;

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
    // `vertices`: the body's "vertices" read at the door into points (scene_requests.h),
    // else null and the body holds them as it was given.
    HttpResponse Post(const std::string& path, const nlohmann::json& body,
                      std::vector<IntPoint>* vertices = nullptr);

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
