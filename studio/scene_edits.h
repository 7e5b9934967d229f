// The edits of a scene: one field of a record set within its range, a call's vertices, a
// call added, removed or moved, a named hatch preset, the canvas; and the fields and presets
// as the page lists them.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "studio/scene_reading.h"

namespace filigra::studio {

// The edit `op` of the body applied to `scene` (a copy of the document's, sharing its
// parts: a changed call gets a new record or vertex list, the others stay shared): set,
// vertices, add, remove, move, preset or canvas. A refusal is thrown (Refusal) with the
// reason. `vertices`, when not null, are the body's "vertices" read at the door.
void EditScene(const SceneChecks& checks, const nlohmann::json& body, const std::string& op,
               SceneRecords& scene, std::vector<IntPoint>* vertices = nullptr);
// The fields of each record with their ranges and meanings, and the presets.
SceneJson SceneFieldsAnswer();

}  // namespace filigra::studio
