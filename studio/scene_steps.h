// A scene's states as its undo keeps them: the canvas, and each call as two immutable
// parts, its record without the vertices and its vertex list, shared by every state that
// has them unchanged. A change of one field keeps one record more; a vertex drag one vertex
// list; nothing else is copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "host/host_records.h"

namespace filigra::studio {

struct SceneStep {
    struct Call {
        std::shared_ptr<const nlohmann::ordered_json> head;  // {"call", "record" less vertices}
        std::shared_ptr<const std::vector<IntPoint>> vertices;
    };
    nlohmann::ordered_json canvas;
    std::vector<Call> calls;
    std::uint64_t stamp = 0;  // when it was made, among every document's steps
};

// The state of `scene` (the studio's full shape, read by the tool's reader: whole-number
// vertices), sharing every part equal to the same call's part in `previous` (null: none).
// `madeBytes` grows by the bytes of the parts made anew.
SceneStep StepOf(const nlohmann::ordered_json& scene, const SceneStep* previous,
                 std::size_t* madeBytes);

// The scene of a step, in the studio's full shape.
nlohmann::ordered_json SceneOf(const SceneStep& step);

// The bytes the document's JSON tree of that state takes beyond the step's own parts: the
// vertices as JSON pairs, which the page's answers and the drawing are made from.
std::size_t TreeBytes(const SceneStep& step);

// The bytes that only this step holds (parts no other step shares): what dropping it frees.
std::size_t OwnBytes(const SceneStep& step);

}  // namespace filigra::studio
