// A scene drawn and traced by the tool itself: a picture (PNG, SVG or PDF) the tool writes
// to its standard output and the trace with the tool's messages, of the saved file, or of
// a private copy of the unsaved state read as that file.
#pragma once

#include <nlohmann/json.hpp>

#include "studio/scene_reading.h"
#include "studio/scene_undo.h"

namespace filigra::studio {

struct HttpResponse;

// The picture of the document in the body's "format", as `filigra render` makes it of the
// saved file, or of the unsaved state as a save would write it (header X-Filigra-Unsaved).
// Refused when the saved file was changed on disk or the studio would not draw it.
HttpResponse ScenePicture(const SceneChecks& checks, SceneDoc& doc, const nlohmann::json& body);
// `filigra trace` of the document alike: its exit code, trace and messages ("unsaved" true
// for the unsaved state).
SceneJson SceneTrace(const SceneChecks& checks, SceneDoc& doc);

}  // namespace filigra::studio
