#include "studio/scene_edits.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/file_path.h"
#include "host/drawlib.h"
#include "render/cairo_sink.h"
#include "studio/json_helpers.h"
#include "studio/scene_fields.h"
#include "studio/security.h"

namespace filigra::studio {

namespace {

using Json = SceneJson;

constexpr std::size_t kFolderField = FILIGRA_FOLDER_SIZE;

// Named hatch settings applied to a hatch's two sets; the geometry and colours stay.
struct Preset {
    const char* name;
    const char* label;
    // The sets' style, width, spacing, angle and scale; a style of -1 keeps the set's
    // settings and sets only its style where the set is on.
    std::int32_t style[2];
    std::int32_t width[2];
    std::int32_t spacing[2];
    double angle[2];
};
const Preset kPresets[] = {
    {"single", "Single lines at 45 degrees", {1, 0}, {1, 0}, {10, 0}, {45.0, 0.0}},
    {"horizontal", "Single horizontal lines", {1, 0}, {1, 0}, {10, 0}, {0.0, 0.0}},
    {"cross", "Cross-hatch at 45 degrees (both sets, same angle)", {1, 1}, {1, 1}, {10, 10},
     {45.0, 45.0}},
    {"grid", "Grid: horizontal and vertical", {1, 1}, {1, 1}, {10, 10}, {0.0, 0.0}},
    {"solid", "Style 1: solid", {-1, 1}, {0, 0}, {0, 0}, {0, 0}},
    {"dotted", "Style 2: dotted", {-1, 2}, {0, 0}, {0, 0}, {0, 0}},
    {"dashed", "Style 3: dashed", {-1, 3}, {0, 0}, {0, 0}, {0, 0}},
    {"dash-dot", "Style 4: dash-dot", {-1, 4}, {0, 0}, {0, 0}, {0, 0}},
    {"dash-dot-dot", "Style 5: dash-dot-dot", {-1, 5}, {0, 0}, {0, 0}, {0, 0}},
};

void ApplyPreset(const Preset& preset, Json& record) {
    const char* suffix[2] = {"1", "2"};
    if (preset.style[0] < 0) {
        // A style for the sets that are on; the first set when none is.
        const std::int32_t style = preset.style[1];
        bool any = false;
        for (const char* s : suffix) {
            if (record[std::string("style") + s].get<std::int64_t>() > 0) {
                record[std::string("style") + s] = style;
                any = true;
            }
        }
        if (!any) {
            record["style1"] = style;
            if (record["width1"].get<std::int64_t>() <= 0) record["width1"] = 1;
            if (record["spacing1"].get<std::int64_t>() <= 0) record["spacing1"] = 10;
            if (!(record["scale1"].get<double>() > 0.0)) record["scale1"] = 1.0;
        }
        return;
    }
    for (int s = 0; s < 2; ++s) {
        const std::string n = suffix[s];
        record["style" + n] = preset.style[s];
        record["width" + n] = preset.width[s];
        record["spacing" + n] = preset.spacing[s];
        record["angle" + n] = preset.angle[s];
        record["scale" + n] = 1.0;
    }
}

std::vector<IntPoint> VerticesOf(const json& list, const std::string& what) {
    if (!list.is_array()) {
        Bad(what + " must be a list of [x, y] pairs");
    }
    if (list.size() > static_cast<std::size_t>(kMostSceneVertices)) {
        Bad("at most " + std::to_string(kMostSceneVertices) + " vertices");
    }
    std::vector<IntPoint> vertices;
    for (const json& v : list) {
        if (!v.is_array() || v.size() != 2) {
            Bad(what + " must be a list of [x, y] pairs");
        }
        vertices.push_back(
            {static_cast<std::int32_t>(IntValue(v[0], "a vertex's x", -kLargestSceneCoordinate,
                                                kLargestSceneCoordinate)),
             static_cast<std::int32_t>(IntValue(v[1], "a vertex's y", -kLargestSceneCoordinate,
                                                kLargestSceneCoordinate))});
    }
    return vertices;
}

std::size_t CallIndex(const Json& calls, const json& body) {
    if (calls.empty()) {
        Bad("the scene has no calls");
    }
    return static_cast<std::size_t>(
        Int(body, "call", 0, static_cast<std::int64_t>(calls.size()) - 1));
}

// The new value of one field of the call's record, refused with the reason when it is
// out of the record's range.
void SetField(const SceneChecks& checks, Json& c, const json& body) {
    const TextCodec& codec = checks.codec;
    const bool hatch = c["call"] == kHatchingDraw;
    const SceneCallKind kind = hatch ? SceneCallKind::kHatch : SceneCallKind::kLine;
    Json& record = c["record"];
    const std::string key = Text(body, "key");
    const Json value = body.contains("value") ? Json(body.at("value")) : Json(nullptr);
    if (const FieldRange* field = FindField(kind, key)) {
        if (!value.is_number()) {
            Bad(key + " must be a number");
        }
        const std::string refusal = RefuseValue(*field, value.get<double>());
        if (!refusal.empty()) {
            throw Refusal(422, refusal);
        }
        record[key] = field->real ? Json(value.get<double>()) : Json(value.get<std::int64_t>());
        return;
    }
    if (key == "limitRect") {
        if (value.is_null()) {
            record[key] = nullptr;
            return;
        }
        if (!value.is_array() || value.size() != 4) {
            Bad("limitRect must be [left, top, right, bottom] or null");
        }
        IntRect rect;
        std::int32_t* sides[4] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
        for (int i = 0; i < 4; ++i) {
            *sides[i] = static_cast<std::int32_t>(
                IntValue(value[i], "a side of limitRect", INT32_MIN, INT32_MAX));
        }
        const std::string refusal = RefuseLimitRect(rect);
        if (!refusal.empty()) {
            throw Refusal(422, refusal);
        }
        record[key] = value;
        return;
    }
    if (key == "vertexCount") {
        const std::int64_t count = IntValue(value, "vertexCount", INT32_MIN, INT32_MAX);
        const std::string refusal = RefuseVertexCount(count, record["vertices"].size());
        if (!refusal.empty()) {
            throw Refusal(422, refusal);
        }
        record[key] = count;
        return;
    }
    if (!hatch && (key == "folder" || key == "definitionName")) {
        if (!value.is_string()) {
            Bad(key + " must be a text");
        }
        std::string cp932;
        if (!codec.toCp932(value.get<std::string>(), &cp932) ||
            cp932.find('\0') != std::string::npos) {
            throw Refusal(422, key + ": the text has a character that CP932 cannot hold");
        }
        const std::size_t field = key == "folder" ? kFolderField : kPathSize;
        if (cp932.size() >= field) {
            throw Refusal(422, key + ": at most " + std::to_string(field - 1) +
                                   " bytes in CP932 fit the record's field");
        }
        if (key == "folder" && !cp932.empty() && cp932.back() != '/' && cp932.back() != '\\') {
            throw Refusal(422, "folder must end in /: the library joins it to the name as it is");
        }
        Json changed = record;
        changed[key] = value;
        const std::string outside = checks.LineOutside(changed);
        if (!outside.empty()) {
            throw Refusal(422, outside);
        }
        record[key] = value;
        return;
    }
    Bad("\"" + key + "\" is no field of a " + (hatch ? kHatchingDraw : kKazariSenDraw) +
        " record the studio sets");
}


}  // namespace

SceneJson SceneFieldsAnswer() {
    auto list = [](SceneCallKind kind) {
        Json fields = Json::array();
        for (const FieldRange& f : FieldsOf(kind)) {
            fields.push_back({{"key", f.key},
                              {"real", f.real},
                              {"low", f.low},
                              {"high", f.high},
                              {"lowOpen", f.lowOpen},
                              {"meaning", f.meaning}});
        }
        return fields;
    };
    Json presets = Json::array();
    for (const Preset& p : kPresets) {
        presets.push_back({{"name", p.name}, {"label", p.label}});
    }
    return {{"hatch", list(SceneCallKind::kHatch)},
            {"line", list(SceneCallKind::kLine)},
            {"presets", std::move(presets)},
            {"folder",
             "where the definition is looked up (modes 2, 3 and numbered) and where a "
             "pattern is looked for by its name when its stored path fails; joined to the "
             "name as it is, so it ends in /. At least 3 characters (fewer means the host "
             "program's folder): ././ is the scene's own folder"},
            {"definitionName",
             "the definition file's name (modes 2 and 3: in the folder; mode 3 adds .KZS), "
             "or its path from the scene's folder for the other modes below 100"},
            {"limitRect",
             "[left, top, right, bottom]: a hatch draws only over this rectangle (the "
             "polygon's clip still applies); a line skips units whose start lies far "
             "outside it. Off: no limit"},
            {"vertices",
             "A hatch's polygon needs 3 vertices, a line's path 2; coordinates are drawing "
             "units, y grows downward."}};
}

void EditScene(const SceneChecks& checks, const json& body, const std::string& op, Json& scene) {
    Json& calls = scene["calls"];
    if (op == "set") {
        SetField(checks, calls[CallIndex(calls, body)], body);
    } else if (op == "vertices") {
        const std::size_t i = CallIndex(calls, body);
        const bool hatch = calls[i]["call"] == kHatchingDraw;
        const std::vector<IntPoint> vertices = VerticesOf(Field(body, "vertices"), "\"vertices\"");
        const std::string refusal =
            RefuseVertices(hatch ? SceneCallKind::kHatch : SceneCallKind::kLine, vertices);
        if (!refusal.empty()) {
            throw Refusal(422, refusal);
        }
        Json list = Json::array();
        for (const IntPoint& v : vertices) {
            list.push_back({v.x, v.y});
        }
        calls[i]["record"]["vertices"] = std::move(list);
        calls[i]["record"]["vertexCount"] = vertices.size();
    } else if (op == "add") {
        const std::string kind = Text(body, "call");
        if (kind != kHatchingDraw && kind != kKazariSenDraw) {
            Bad("\"call\" must be \"HatchingDraw\" or \"KazariSenDraw\"");
        }
        if (calls.size() >= static_cast<std::size_t>(kMostSceneVertices)) {
            Bad("a scene holds at most " + std::to_string(kMostSceneVertices) + " calls");
        }
        const Json start = FullScene(Json::parse(checks.services.startingScene()));
        for (const Json& c : start["calls"]) {
            if (c["call"] == kind) {
                calls.push_back(c);
                break;
            }
        }
    } else if (op == "remove") {
        const std::size_t i = CallIndex(calls, body);
        calls.erase(calls.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (op == "move") {
        const std::size_t from = CallIndex(calls, body);
        const std::size_t to = static_cast<std::size_t>(
            Int(body, "to", 0, static_cast<std::int64_t>(calls.size()) - 1));
        Json moved = calls[from];
        calls.erase(calls.begin() + static_cast<std::ptrdiff_t>(from));
        calls.insert(calls.begin() + static_cast<std::ptrdiff_t>(to), moved);
    } else if (op == "preset") {
        const std::size_t i = CallIndex(calls, body);
        if (calls[i]["call"] != kHatchingDraw) {
            Bad("a preset is for a hatch");
        }
        const std::string name = Text(body, "preset");
        const Preset* preset = nullptr;
        for (const Preset& p : kPresets) {
            if (name == p.name) {
                preset = &p;
            }
        }
        if (preset == nullptr) {
            Bad("no preset \"" + name + "\"");
        }
        ApplyPreset(*preset, calls[i]["record"]);
    } else if (op == "canvas") {
        if (Has(body, "width") || Has(body, "height") || Has(body, "background")) {
            Json canvas = {{"width", Int(body, "width", 1, tools::kMaxPictureSide)},
                           {"height", Int(body, "height", 1, tools::kMaxPictureSide)},
                           {"background", Json::array()}};
            const json& b = Field(body, "background");
            if (!b.is_array() || b.size() != 3) {
                Bad("\"background\" must be [red, green, blue]");
            }
            for (const json& v : b) {
                canvas["background"].push_back(IntValue(v, "a background component", 0, 255));
            }
            scene["canvas"] = std::move(canvas);
        } else {
            scene["canvas"] = nullptr;  // fitted to what is drawn
        }
    } else {
        Bad("\"op\" must be set, vertices, add, remove, move, preset, canvas or redraw");
    }
}

}  // namespace filigra::studio
