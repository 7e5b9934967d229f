// A scene drawn as `filigra render` draws it, through the tool's own reader, into the
// drawing the page shows; the area the page shows and what each hatch's angle does.
#pragma once

#include <cstddef>
#include <string>

#include "studio/scene_reading.h"

namespace filigra::studio {

// The scene drawn as `filigra render` draws it: the drawing as JSON text ("null" with the
// reason as the one message when the studio does not draw it), each call's result and the
// messages.
struct SceneDrawn {
    std::string drawing = "null";
    SceneJson results = SceneJson::array();
    SceneJson messages = SceneJson::array();
};
SceneDrawn DrawScene(const SceneChecks& checks, const SceneRecords& scene, const std::string& name,
                     std::size_t limit, double budget = -1, double* spent = nullptr);
// The area the page shows: the canvas, or the vertices with a margin.
SceneJson SceneView(const SceneRecords& scene);
// What each hatch's two angles do, a call each (an empty object for a line).
SceneJson SceneEffects(const SceneRecords& scene);

}  // namespace filigra::studio
