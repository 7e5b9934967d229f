// The saved scene drawn and traced by the tool itself: a picture (PNG, SVG or PDF) made in
// the private folder and handed to the page, and the trace with the tool's messages.
#pragma once

#include <nlohmann/json.hpp>

#include "studio/scene_reading.h"
#include "studio/scene_undo.h"

namespace filigra::studio {

struct HttpResponse;

// The picture of the saved file in the body's "format", as `filigra render` makes it.
// Refused when the document is not saved as it is on disk or the studio would not draw it.
HttpResponse ScenePicture(const SceneChecks& checks, SceneDoc& doc, const nlohmann::json& body);
// `filigra trace` of the saved file: its exit code, trace and messages.
SceneJson SceneTrace(const SceneChecks& checks, SceneDoc& doc);

}  // namespace filigra::studio
