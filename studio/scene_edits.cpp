/*
 * Applies one requested change to a scene's records, and lists the fields and presets a request
 * may name. EditScene chooses the step by the operation's name; helpers read the body and refuse
 * what does not fit, by Bad for a malformed request and by a 422 Refusal for a value the record
 * cannot take. A changed record is obtained from Changed, altered, and put back into its call only
 * after the checks, so that order has to be kept. Records and vertex lists are held by shared
 * pointers, which are replaced rather than written through.
 */
#include "studio/scene_edits.h"

#include <climits>
#include <cstring>
#include <memory>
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

// The field's size in bytes with its terminator, so the longest folder text is one byte shorter.
constexpr std::size_t kFolderField = FILIGRA_FOLDER_SIZE;

// Named hatch settings applied to a hatch's two sets; the geometry and colours stay.
struct Preset {
    // The name is what a request sends and is matched exactly; the label only goes out in the
    // fields answer.
    const char* name;
    const char* label;
    // The sets' style, width, spacing, angle and scale; a style of -1 keeps the set's
    // settings and sets only its style where the set is on.
    std::int32_t style[2];
    // Read only for presets that replace both sets; those starting with style -1 leave these zeros
    // unused.
    std::int32_t width[2];
    std::int32_t spacing[2];
    double angle[2];
};
// A full preset turns a set off by giving it style 0, as "single" does with its second set. A
// style-only preset has -1 first and the wanted style second, so "dotted" is {-1, 2}.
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

// The pointer pairs let one loop treat both sets alike, index 0 being the first set and 1 the
// second.
void ApplyPreset(const Preset& preset, HatchingParams& r) {
    std::int32_t* style[2] = {&r.style1, &r.style2};
    std::int32_t* width[2] = {&r.width1, &r.width2};
    std::int32_t* spacing[2] = {&r.spacing1, &r.spacing2};
    double* angle[2] = {&r.angle1, &r.angle2};
    double* scale[2] = {&r.scale1, &r.scale2};
    if (preset.style[0] < 0) {
        // A style for the sets that are on; the first set when none is.
        bool any = false;
        // A set counts as on when its style is above 0. With styles 1 and 0, "dotted" gives 2 and
        // 0: the set that is off stays off.
        for (int s = 0; s < 2; ++s) {
            if (*style[s] > 0) {
                *style[s] = preset.style[1];
                any = true;
            }
        }
        if (!any) {
            // With neither set on, the first is switched on. Only a width, spacing or scale that
            // is not positive gets a starting value; settings already usable are kept.
            r.style1 = preset.style[1];
            if (r.width1 <= 0) r.width1 = 1;
            if (r.spacing1 <= 0) r.spacing1 = 10;
            // Written as a negated comparison so that a NaN is replaced too, which a test for <= 0
            // would let through.
            if (!(r.scale1 > 0.0)) r.scale1 = 1.0;
        }
        // Returning here keeps the loop below from writing the -1 and the unused zeros into the
        // sets.
        return;
    }
    // Both sets are overwritten, including one that ends up off. The table has no scale, so each
    // set's scale goes back to 1.0.
    for (int s = 0; s < 2; ++s) {
        *style[s] = preset.style[s];
        *width[s] = preset.width[s];
        *spacing[s] = preset.spacing[s];
        *angle[s] = preset.angle[s];
        *scale[s] = 1.0;
    }
}

// Checks the list's shape, its length and each coordinate's range. An empty list passes here; what
// a hatch or a line needs is left to RefuseVertices in EditScene.
std::vector<IntPoint> VerticesOf(const json& list, const std::string& what) {
    if (!list.is_array()) {
        Bad(what + " must be a list of [x, y] pairs");
    }
    // The length is checked before the reserve, so an overlong list is refused without allocating
    // room for it.
    if (list.size() > static_cast<std::size_t>(kMostSceneVertices)) {
        Bad("at most " + std::to_string(kMostSceneVertices) + " vertices");
    }
    std::vector<IntPoint> vertices;
    vertices.reserve(list.size());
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

// The empty scene is refused first, since its range would run from 0 to -1. With three calls the
// index may be 0 to 2.
std::size_t CallIndex(const SceneRecords& scene, const json& body) {
    if (scene.calls.empty()) {
        Bad("the scene has no calls");
    }
    return static_cast<std::size_t>(
        Int(body, "call", 0, static_cast<std::int64_t>(scene.calls.size()) - 1));
}

// The new value of one field of the call's record, refused with the reason when it is
// out of the record's range.
void SetField(const SceneChecks& checks, SceneCall& c, const json& body) {
    const TextCodec& codec = checks.codec;
    const bool hatch = c.record->hatch;
    const SceneCallKind kind = hatch ? SceneCallKind::kHatch : SceneCallKind::kLine;
    std::shared_ptr<SceneCallRecord> record = Changed(c);
    const std::string key = Text(body, "key");
    // A missing value is read as null, so leaving it out turns limitRect off just as an explicit
    // null does, while the other fields refuse it.
    const json value = body.contains("value") ? body.at("value") : json(nullptr);
    // Fields with a plain numeric range are settled here; the keys further down need their own
    // reading or checks.
    if (const FieldRange* field = FindField(kind, key)) {
        if (!value.is_number()) {
            Bad(key + " must be a number");
        }
        // A double holds every 32-bit whole number exactly, so whole and real fields can share
        // this check.
        const std::string refusal = RefuseValue(*field, value.get<double>());
        if (!refusal.empty()) {
            throw Refusal(422, refusal);
        }
        if (double* real = RealField(*record, key)) {
            *real = value.get<double>();
        } else if (std::int32_t* whole = IntField(*record, key)) {
            *whole = static_cast<std::int32_t>(value.get<std::int64_t>());
        }
        c.record = std::move(record);
        return;
    }
    if (key == "limitRect") {
        if (value.is_null()) {
            // The flag and the rectangle are reset together, so no old sides stay behind in an
            // unlimited record.
            record->limited = false;
            record->limitRect = IntRect{};
            c.record = std::move(record);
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
        // The rectangle is checked as a whole once all four sides are read, and the limit is
        // switched on only if it passes.
        const std::string refusal = RefuseLimitRect(rect);
        if (!refusal.empty()) {
            throw Refusal(422, refusal);
        }
        record->limited = true;
        record->limitRect = rect;
        c.record = std::move(record);
        return;
    }
    if (key == "vertexCount") {
        // Any 32-bit number is read here, and RefuseVertexCount then judges it against the
        // vertices the call holds. Only the record's count changes; the points stay.
        const std::int64_t count = IntValue(value, "vertexCount", INT32_MIN, INT32_MAX);
        const std::string refusal = RefuseVertexCount(count, c.vertices->size());
        if (!refusal.empty()) {
            throw Refusal(422, refusal);
        }
        record->SetVertexCount(static_cast<std::int32_t>(count));
        c.record = std::move(record);
        return;
    }
    // For a hatch these two keys fall through to the refusal at the end.
    if (!hatch && (key == "folder" || key == "definitionName")) {
        if (!value.is_string()) {
            Bad(key + " must be a text");
        }
        std::string cp932;
        // A zero byte is refused like a character that cannot be converted, because it would end
        // the text early in the record's zero-terminated folder.
        if (!codec.toCp932(value.get<std::string>(), &cp932) ||
            cp932.find('\0') != std::string::npos) {
            throw Refusal(422, key + ": the text has a character that CP932 cannot hold");
        }
        // The limit counts bytes in CP932 and leaves one for the terminator: ten kanji of two
        // bytes each need 20 bytes, not 10.
        const std::size_t field = key == "folder" ? kFolderField : kPathSize;
        if (cp932.size() >= field) {
            throw Refusal(422, key + ": at most " + std::to_string(field - 1) +
                                   " bytes in CP932 fit the record's field");
        }
        // An empty folder passes; any other text has to bring its own separator, because none is
        // added when the name is joined.
        if (key == "folder" && !cp932.empty() && cp932.back() != '/' && cp932.back() != '\\') {
            throw Refusal(422, "folder must end in /: the library joins it to the name as it is");
        }
        if (key == "folder") {
            // The whole field is cleared first, which also supplies the terminator. Without that,
            // "a/" copied over "abc/" would leave "a/c/".
            std::memset(record->line.folder, 0, sizeof record->line.folder);
            std::memcpy(record->line.folder, cp932.data(), cp932.size());
        } else {
            record->named = true;
            record->definitionName = cp932;
        }
        // The check needs the folder and the name together, so it runs on the record with the new
        // text in place, but before the call takes that record.
        const std::string outside = checks.LineOutside(*record);
        if (!outside.empty()) {
            throw Refusal(422, outside);
        }
        c.record = std::move(record);
        return;
    }
    Bad("\"" + key + "\" is no field of a " + (hatch ? kHatchingDraw : kKazariSenDraw) +
        " record the studio sets");
}


}  // namespace

// The ranges come from FieldsOf and the presets from the table EditScene searches, so a preset
// added there is both offered and accepted. The settings behind a preset are not sent.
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

// Changes the scene in place. `given`, when not null, stands in for the body's "vertices" and is
// moved from, so the caller must not count on its contents afterwards.
void EditScene(const SceneChecks& checks, const json& body, const std::string& op,
               SceneRecords& scene, std::vector<IntPoint>* given) {
    std::vector<SceneCall>& calls = scene.calls;
    if (op == "set") {
        SetField(checks, calls[CallIndex(scene, body)], body);
    } else if (op == "vertices") {
        const std::size_t i = CallIndex(scene, body);
        const bool hatch = calls[i].record->hatch;
        std::vector<IntPoint> vertices;
        if (given == nullptr) {
            vertices = VerticesOf(Field(body, "vertices"), "\"vertices\"");
        } else if (given->size() > static_cast<std::size_t>(kMostSceneVertices)) {
            // Points read beforehand do not pass through VerticesOf, so their number is limited
            // here.
            Bad("at most " + std::to_string(kMostSceneVertices) + " vertices");
        } else {
            vertices = std::move(*given);
        }
        // Runs for both sources of points, before the call is touched.
        const std::string refusal =
            RefuseVertices(hatch ? SceneCallKind::kHatch : SceneCallKind::kLine, vertices);
        if (!refusal.empty()) {
            throw Refusal(422, refusal);
        }
        std::shared_ptr<SceneCallRecord> record = Changed(calls[i]);
        // The count is set along with the list, so a smaller vertexCount set earlier is replaced
        // by the full number of points.
        record->SetVertexCount(static_cast<std::int32_t>(vertices.size()));
        calls[i].record = std::move(record);
        // A new list is made instead of changing the old one, so whoever still shares the old list
        // keeps its points.
        calls[i].vertices = std::make_shared<const std::vector<IntPoint>>(std::move(vertices));
    } else if (op == "add") {
        // Here "call" is the kind's name, whereas for the operations on an existing call it is an
        // index.
        const std::string kind = Text(body, "call");
        if (kind != kHatchingDraw && kind != kKazariSenDraw) {
            Bad("\"call\" must be \"HatchingDraw\" or \"KazariSenDraw\"");
        }
        // The number of calls is held to the same constant as the number of vertices.
        if (calls.size() >= static_cast<std::size_t>(kMostSceneVertices)) {
            Bad("a scene holds at most " + std::to_string(kMostSceneVertices) + " calls");
        }
        SceneRecords start;
        std::string error;
        checks.ReadText(checks.services.startingScene(), "scene.json", &start, &error);
        // The first call of the wanted kind in the starting scene is added at the end. The copy
        // shares its record and vertices, which later edits replace rather than alter.
        for (const SceneCall& c : start.calls) {
            if (c.record->hatch == (kind == kHatchingDraw)) {
                calls.push_back(c);
                break;
            }
        }
    } else if (op == "remove") {
        const std::size_t i = CallIndex(scene, body);
        // The calls after it move down one index. The last remaining call may be removed too,
        // which leaves an empty scene.
        calls.erase(calls.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (op == "move") {
        const std::size_t from = CallIndex(scene, body);
        const std::size_t to = static_cast<std::size_t>(
            Int(body, "to", 0, static_cast<std::int64_t>(calls.size()) - 1));
        // The call is copied before the erase, and "to" is its place in the finished list: moving
        // 0 to 2 in A, B, C leaves B, C after the erase, and inserting at 2 gives B, C, A.
        SceneCall moved = calls[from];
        calls.erase(calls.begin() + static_cast<std::ptrdiff_t>(from));
        calls.insert(calls.begin() + static_cast<std::ptrdiff_t>(to), moved);
    } else if (op == "preset") {
        const std::size_t i = CallIndex(scene, body);
        if (!calls[i].record->hatch) {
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
        std::shared_ptr<SceneCallRecord> record = Changed(calls[i]);
        ApplyPreset(*preset, record->hatching);
        calls[i].record = std::move(record);
    } else if (op == "canvas") {
        // Naming any of the three takes the whole canvas from the body; naming none drops the
        // canvas, and SceneView then sizes the area from the vertices.
        if (Has(body, "width") || Has(body, "height") || Has(body, "background")) {
            SceneCanvas canvas;
            canvas.given = true;
            canvas.width = Int(body, "width", 1, tools::kMaxPictureSide);
            canvas.height = Int(body, "height", 1, tools::kMaxPictureSide);
            const json& b = Field(body, "background");
            if (!b.is_array() || b.size() != 3) {
                Bad("\"background\" must be [red, green, blue]");
            }
            for (std::size_t k = 0; k < 3; ++k) {
                canvas.background[k] =
                    static_cast<std::int32_t>(IntValue(b[k], "a background component", 0, 255));
            }
            // Assigned only once all parts are read, so a bad background component leaves the old
            // canvas in place.
            scene.canvas = canvas;
        } else {
            scene.canvas = SceneCanvas();  // fitted to what is drawn
        }
    } else {
        // An unknown operation ends here with the scene unchanged.
        Bad("\"op\" must be set, vertices, add, remove, move, preset, canvas or redraw");
    }
}

}  // namespace filigra::studio
