// A scene as the studio holds it: the canvas and each call as the library's own record
// (`HatchingParams` or `KazariSenParams`, as the tool's scene reader fills it) with its
// vertex list, both immutable and shared by every state of the document that has them
// unchanged. The page's JSON of a scene is written from these records; nothing of the
// scene is held as JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hatch/hatch.h"
#include "host/host_records.h"

namespace filigra::studio {

struct TextCodec;

// One call's record. Its pointers (vertices, limitRect, definitionName) are left null
// here: the vertices are the call's shared list, the rectangle and the name are kept below
// and pointed at when the call is run.
struct SceneCallRecord {
    bool hatch = true;
    HatchingParams hatching{};
    KazariSenParams line{};
    bool limited = false;  // a limitRect is given
    IntRect limitRect{};
    bool named = false;          // a definitionName is given (else null)
    std::string definitionName;  // CP932, as the record receives it

    std::int32_t VertexCount() const { return hatch ? hatching.vertexCount : line.vertexCount; }
    void SetVertexCount(std::int32_t count) {
        hatching.vertexCount = count;
        line.vertexCount = count;
    }
};

struct SceneCall {
    std::shared_ptr<const SceneCallRecord> record;
    std::shared_ptr<const std::vector<IntPoint>> vertices;
};

struct SceneCanvas {
    bool given = false;  // else the picture is fitted to what is drawn
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t background[3] = {255, 255, 255};
};

struct SceneRecords {
    SceneCanvas canvas;
    std::vector<SceneCall> calls;
};

// A copy of the call's record to change: the vertices stay shared.
std::shared_ptr<SceneCallRecord> Changed(const SceneCall& call);

// The record fields in the order the starting scene writes them, and the number fields
// by name: an int32_t or a double member of the call's record, or null.
std::int32_t* IntField(SceneCallRecord& record, const std::string& key);
double* RealField(SceneCallRecord& record, const std::string& key);
const std::int32_t* IntField(const SceneCallRecord& record, const std::string& key);
const double* RealField(const SceneCallRecord& record, const std::string& key);

// The scene in the page's shape (every field of every record, in the starting scene's
// order): as a JSON tree, for a save's comparison of values; and the "calls" list as the
// JSON text that tree's dump would give, for the answers, written without the tree.
nlohmann::ordered_json RecordsJson(const SceneRecords& scene, const TextCodec& codec);
nlohmann::ordered_json CanvasJson(const SceneCanvas& canvas);
std::string CallsText(const SceneRecords& scene, const TextCodec& codec);
// The scene's file text in the studio's layout: the canvas on a line, each call on two.
std::string RecordsText(const SceneRecords& scene, const TextCodec& codec);

// A whole number written as the answers' dump writes it, after `out`.
void AppendInt(std::string& out, std::int64_t value);

// The bytes the parts of `scene` take that `previous` does not share (all of them when
// null), and the bytes of the parts no other state holds (what dropping it frees).
std::size_t MadeBytes(const SceneRecords& scene, const SceneRecords* previous);
std::size_t OwnBytes(const SceneRecords& scene);

// Whether two scenes hold the same values.
bool SameRecords(const SceneRecords& a, const SceneRecords& b);

}  // namespace filigra::studio
