// A scene edit's body read once at the door: its fields as JSON, and its list of vertices
// (a drag sends a whole call's, up to a hundred thousand pairs) read straight into the
// record's own points rather than into a tree of JSON pairs.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/host_records.h"

namespace filigra::studio {

struct SceneBody {
    nlohmann::json fields;         // every field but a "vertices" read below
    bool hasVertices = false;      // "vertices" was a list of [x, y] pairs, read into:
    std::vector<IntPoint> vertices;
};

// False when the text is no JSON object, or its "vertices" are anything but a list of
// pairs of whole numbers within `largest` either way of 0, given once: then the body is
// read as every other one is, and its faults are told as for every other one.
bool ReadSceneBody(const std::string& text, std::int64_t largest, SceneBody* body);

}  // namespace filigra::studio
