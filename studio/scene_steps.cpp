/*
 * Splits a scene's JSON into parts that undo states can share, and puts such a state together
 * again as JSON. StepOf separates each call into a head (its name and record without the vertices)
 * and a compact vertex list, reusing either one from the previous step when it is equal. SceneOf
 * reverses the split. The byte counts estimate what a step added, what it alone keeps alive and
 * what its vertices would take as a tree.
 */
#include "studio/scene_steps.h"

#include <string>
#include <utility>

namespace filigra::studio {

namespace {

using Json = nlohmann::ordered_json;

// What a value takes in memory, roughly: its node, its text, its members.
std::size_t JsonBytes(const Json& value) {
    // Counts recursively: [1, 2] comes to three nodes, the list and its two numbers.
    std::size_t bytes = sizeof(Json);
    if (value.is_string()) {
        bytes += value.get_ref<const std::string&>().size();
    } else if (value.is_object()) {
        for (const auto& item : value.items()) {
            bytes += item.key().size() + sizeof(std::string) + JsonBytes(item.value());
        }
    } else if (value.is_array()) {
        for (const Json& item : value) {
            bytes += JsonBytes(item);
        }
    }
    return bytes;
}

std::size_t HeadBytes(const Json& head) { return sizeof(Json) + JsonBytes(head); }

std::size_t VertexBytes(const std::vector<IntPoint>& vertices) {
    // Capacity rather than size, since reserved but unused room is held in memory too.
    return sizeof(vertices) + vertices.capacity() * sizeof(IntPoint);
}

bool SameVertices(const Json& list, const std::vector<IntPoint>& vertices) {
    // Equal lengths are settled first, so the loop can index both lists by the same i. Each item
    // of `list` must be a pair.
    if (list.size() != vertices.size()) {
        return false;
    }
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        if (list[i][0] != vertices[i].x || list[i][1] != vertices[i].y) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Adds to *madeBytes without resetting it, so the caller sets the starting value. The canvas is
// copied each time and not counted.
SceneStep StepOf(const Json& scene, const SceneStep* previous, std::size_t* madeBytes) {
    SceneStep step;
    step.canvas = scene.at("canvas");
    const Json& calls = scene.at("calls");
    step.calls.reserve(calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // Calls are matched by position alone. If A, B becomes X, A, B with all three different,
        // each call meets another one or none, and nothing is shared.
        const SceneStep::Call* before =
            previous != nullptr && i < previous->calls.size() ? &previous->calls[i] : nullptr;
        const Json& record = calls[i].at("record");
        const Json& list = record.at("vertices");
        SceneStep::Call call;
        if (before != nullptr && SameVertices(list, *before->vertices)) {
            call.vertices = before->vertices;
        } else {
            auto vertices = std::make_shared<std::vector<IntPoint>>();
            vertices->reserve(list.size());
            for (const Json& v : list) {
                vertices->push_back({v[0].get<std::int32_t>(), v[1].get<std::int32_t>()});
            }
            *madeBytes += VertexBytes(*vertices);
            call.vertices = std::move(vertices);
        }
        Json head = {{"call", calls[i].at("call")}, {"record", Json::object()}};
        for (const auto& item : record.items()) {
            if (item.key() != "vertices") {
                head["record"][item.key()] = item.value();
            }
        }
        // Compared apart from the vertices, so a changed field still shares the list and a dragged
        // vertex still shares the head.
        if (before != nullptr && *before->head == head) {
            call.head = before->head;
        } else {
            *madeBytes += HeadBytes(head);
            // The move empties `head`, so its size has to be counted before this.
            call.head = std::make_shared<const Json>(std::move(head));
        }
        step.calls.push_back(std::move(call));
    }
    return step;
}

Json SceneOf(const SceneStep& step) {
    Json calls = Json::array();
    for (const SceneStep::Call& call : step.calls) {
        // A copy, because the head may belong to other steps as well.
        Json c = *call.head;
        Json record = Json::object();
        Json vertices = Json::array();
        for (const IntPoint& v : *call.vertices) {
            // Two numbers in braces become a JSON list; nlohmann makes an object only of pairs
            // that start with a string.
            vertices.push_back({v.x, v.y});
        }
        // The record's fields in their order, the vertices where they stood.
        bool placed = false;
        for (const auto& item : c["record"].items()) {
            if (!placed && item.key() == "vertexCount") {
                record["vertices"] = vertices;
                placed = true;
            }
            record[item.key()] = item.value();
        }
        // Without a "vertexCount" to stand before, the vertices go last.
        if (!placed) {
            record["vertices"] = std::move(vertices);
        }
        c["record"] = std::move(record);
        calls.push_back(std::move(c));
    }
    return {{"canvas", step.canvas}, {"calls", std::move(calls)}};
}

// Only the vertex pairs are counted. Where a Json takes 16 bytes and a vector 24, a pair comes to
// 16 + 24 + 32 + 16 = 88 bytes, so 100000 pairs come to 8.8 million.
std::size_t TreeBytes(const SceneStep& step) {
    // A pair: its node, its list and the list's two numbers, with the allocator's header.
    constexpr std::size_t kAllocationHeader = 16;
    constexpr std::size_t kPairBytes =
        sizeof(Json) + sizeof(std::vector<Json>) + 2 * sizeof(Json) + kAllocationHeader;
    std::size_t bytes = 0;
    for (const SceneStep::Call& call : step.calls) {
        bytes += call.vertices->size() * kPairBytes;
    }
    return bytes;
}

std::size_t OwnBytes(const SceneStep& step) {
    std::size_t bytes = 0;
    for (const SceneStep::Call& call : step.calls) {
        // A count of 1 means this step is the sole holder. A part shared by two steps is counted
        // for neither; once one of them is dropped, it counts for the other.
        if (call.head.use_count() == 1) {
            bytes += HeadBytes(*call.head);
        }
        if (call.vertices.use_count() == 1) {
            bytes += VertexBytes(*call.vertices);
        }
    }
    return bytes;
}

}  // namespace filigra::studio
