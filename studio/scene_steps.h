// A scene's states as its undo keeps them: the canvas and the calls' records and vertex
// lists (scene_records.h), each part shared by every state that has it unchanged. A change
// of one field keeps one record more; a vertex drag one vertex list; nothing else is copied.
#pragma once

#include <cstdint>

#include "studio/scene_records.h"

namespace filigra::studio {

struct SceneStep {
    SceneRecords scene;
    std::uint64_t stamp = 0;  // when it was made, among every document's steps
};

}  // namespace filigra::studio
