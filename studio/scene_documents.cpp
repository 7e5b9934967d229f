#include "studio/scene_documents.h"

#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "definition/definition.h"
#include "foundation/file_path.h"
#include "foundation/toolbox.h"
#include "host/drawlib.h"
#include "kazarisen/definition_modes.h"
#include "platform/confinement.h"
#include "platform/files.h"
#include "render/cairo_sink.h"
#include "render/drawing_list.h"
#include "studio/json_helpers.h"
#include "studio/scene_fields.h"
#include "studio/scene_steps.h"
#include "studio/scene_text.h"
#include "studio/studio_api.h"
#include "studio/studio_state.h"

namespace filigra::studio {

namespace {

// The documents keep the order of the fields as the files write them.
using Json = nlohmann::ordered_json;
using tools::DrawingList;
using tools::DrawnItem;

// A catalogue thumbnail keeps fewer.
constexpr std::size_t kMaxThumbItems = 20000;
// The largest scene file the studio reads: far above any hand-made scene, and within what
// one answer can carry back.
constexpr std::size_t kMaxSceneBytes = 4u << 20;
// The largest picture of a scene handed to the page.
constexpr std::size_t kMaxPictureBytes = 64u << 20;
// The most units a decorative line and lines a hatch set may have for the studio to draw
// the scene: the library draws every one, and the one worker would be held for minutes.
constexpr double kMaxLineUnits = 20000.0;
constexpr double kMaxHatchLines = 200000.0;
constexpr double kFullWidth = 200.0;
constexpr double kSteepestComponent = 0.1;
// A folder of fewer characters is replaced by the host program's folder.
constexpr std::size_t kShortestKeptFolder = 3;
constexpr std::size_t kFolderField = FILIGRA_FOLDER_SIZE;
// Space around the vertices of a scene without a canvas, in drawing units.
constexpr std::int32_t kViewMargin = 10;

// The tool's exit codes: done, and done with a line whose definition cannot be used.
constexpr int kToolOk = 0;
constexpr int kToolLineUnusable = 1;

constexpr const char* kHatchingDraw = "HatchingDraw";
constexpr const char* kKazariSenDraw = "KazariSenDraw";
constexpr const char* kSceneExtension = ".json";

// A file of the private folder (a picture the tool made there), read through the
// confinement; `exists` false when there is none or it is larger than `limit`.
std::string PrivateFile(const std::string& path, std::size_t limit, bool* exists) {
    std::string bytes;
    *exists = platform::ReadConfined(path.c_str(), limit, &bytes);
    return bytes;
}

std::string ColourText(std::int32_t packed) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", packed & 0xFF, (packed >> 8) & 0xFF,
                  (packed >> 16) & 0xFF);
    return text;
}

// The drawing as the page draws it: layers in call order, each with the clip polygon that
// holds while it is drawn (or null) and its pens, lines (x1, y1, x2, y2, pen) and fills.
Json SceneDrawingJson(const DrawingList& list) {
    Json layers = Json::array();
    Json pens = Json::array();
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::int32_t> penIndex;
    Json clip = nullptr;
    std::vector<std::int32_t> lines;
    Json fills = Json::array();
    auto flush = [&]() {
        if (!lines.empty() || !fills.empty()) {
            layers.push_back({{"clip", clip}, {"lines", lines}, {"fills", fills}});
        }
        lines.clear();
        fills = Json::array();
    };
    for (const DrawnItem& item : list.Items()) {
        if (item.kind == DrawnItem::kClipStart) {
            flush();
            std::vector<std::int32_t> points;
            for (std::int32_t i = 0; i < item.clipCount; ++i) {
                const IntPoint& p = list.ClipPoints()[item.clipFirst + i];
                points.push_back(p.x);
                points.push_back(p.y);
            }
            clip = points;
        } else if (item.kind == DrawnItem::kClipEnd) {
            flush();
            clip = nullptr;
        } else if (item.kind == DrawnItem::kLine && item.pen.enabled != 0) {
            const std::int32_t width = std::max<std::int32_t>(item.pen.width, 1);
            const auto key = std::make_tuple(item.pen.colour, width, item.pen.style);
            auto found = penIndex.find(key);
            if (found == penIndex.end()) {
                found = penIndex.emplace(key, static_cast<std::int32_t>(pens.size())).first;
                pens.push_back({ColourText(item.pen.colour), width, item.pen.style});
            }
            lines.insert(lines.end(), {item.x1, item.y1, item.x2, item.y2, found->second});
        } else if (item.kind == DrawnItem::kFill && item.brush.enabled != 0) {
            fills.push_back({item.x1, item.y1, item.x2, item.y2, ColourText(item.brush.colour)});
        }
    }
    flush();
    return {{"pens", std::move(pens)}, {"layers", std::move(layers)}, {"cut", list.Dropped() > 0}};
}

// ---- the scene's own shape: every field of every record, in the starting scene's order ----

const char* const kHatchOrder[] = {"lineRed",  "lineGreen", "lineBlue",       "passValue",
                                   "vertices", "vertexCount", "limitRect",    "style1",
                                   "width1",   "spacing1",  "angle1",         "scale1",
                                   "style2",   "width2",    "spacing2",       "angle2",
                                   "scale2",   "fillBackground", "backRed",   "backGreen",
                                   "backBlue"};
const char* const kLineOrder[] = {"folder",        "lineRed",     "lineGreen",
                                  "lineBlue",      "definitionMode", "definitionName",
                                  "passValue",     "vertices",    "vertexCount",
                                  "patternLengthBase", "bandWidthBase", "limitRect"};

bool IsReal(const char* key) {
    return std::strncmp(key, "angle", 5) == 0 || std::strncmp(key, "scale", 5) == 0;
}

// A record with every key, as the reader takes a missing one: 0, null or "".
Json FullRecord(bool hatch, const Json& given) {
    Json record = Json::object();
    for (const char* key : hatch ? std::vector<const char*>(std::begin(kHatchOrder), std::end(kHatchOrder))
                                 : std::vector<const char*>(std::begin(kLineOrder), std::end(kLineOrder))) {
        const std::string k = key;
        if (given.contains(k)) {
            Json value = given.at(k);
            if (IsReal(key) && value.is_number()) {
                value = value.get<double>();
            }
            record[k] = value;
        } else if (k == "vertices") {
            record[k] = Json::array();
        } else if (k == "limitRect" || k == "definitionName") {
            record[k] = nullptr;
        } else if (k == "folder") {
            record[k] = "";
        } else if (k == "vertexCount") {
            record[k] = given.contains("vertices") && given["vertices"].is_array()
                            ? given["vertices"].size()
                            : 0;
        } else if (IsReal(key)) {
            record[k] = 0.0;
        } else {
            record[k] = 0;
        }
    }
    if (record["vertices"].is_null()) {
        record["vertices"] = Json::array();
    }
    return record;
}

// The scene in the studio's shape; `root` has read as a scene.
Json FullScene(const Json& root) {
    Json scene = Json::object();
    scene["canvas"] = root.contains("canvas") ? root.at("canvas") : Json(nullptr);
    if (scene["canvas"].is_object()) {
        Json canvas = {{"width", 0}, {"height", 0}, {"background", {255, 255, 255}}};
        for (const char* key : {"width", "height", "background"}) {
            if (scene["canvas"].contains(key)) {
                canvas[key] = scene["canvas"][key];
            }
        }
        scene["canvas"] = canvas;
    }
    Json calls = Json::array();
    for (const Json& c : root.at("calls")) {
        const bool hatch = c.at("call") == kHatchingDraw;
        calls.push_back({{"call", hatch ? kHatchingDraw : kKazariSenDraw},
                         {"record", FullRecord(hatch, c.contains("record") ? c.at("record")
                                                                           : Json::object())}});
    }
    scene["calls"] = std::move(calls);
    return scene;
}

// The scene's file text: the canvas on a line, each call on two.
std::string SceneText(const Json& scene) {
    std::string text = "{\n";
    if (scene["canvas"].is_object()) {
        text += "  \"canvas\": " + scene["canvas"].dump() + ",\n";
    }
    text += "  \"calls\": [";
    const Json& calls = scene["calls"];
    for (std::size_t i = 0; i < calls.size(); ++i) {
        text += i == 0 ? "\n" : ",\n";
        text += "    { \"call\": " + calls[i]["call"].dump() + ",\n      \"record\": " +
                calls[i]["record"].dump() + " }";
    }
    text += calls.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return text;
}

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

struct SceneDoc {
    std::int32_t id = 0;
    std::string page;  // the page that opened it ("" when it did not say, or it has gone)
    CheckedName name;
    Json scene;
    bool readOnly = false;
    std::string lockedReason;  // why it may only be read though it reads (hard links)
    std::string error;  // why the file does not read, when it does not
    bool modified = false;
    bool existed = false;
    std::string diskBytes;
    // The bytes the scene was read from (or last saved as) and the scene they read as: a
    // save writes only the values that changed into them.
    std::string readBytes;
    Json readScene;
    // The states before and after, sharing what did not change (scene_steps.h), the state
    // now as a step too, and the bytes all of them take together.
    std::vector<SceneStep> undo;
    std::vector<SceneStep> redo;
    SceneStep current;
    std::size_t bytes = 0;
    std::string lastGroup;
};

// Drops the step at `index` of the list, with the bytes only it held.
void DropStep(SceneDoc& doc, std::vector<SceneStep>& steps, std::size_t index) {
    doc.bytes -= std::min(doc.bytes, OwnBytes(steps[index]));
    steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(index));
}

void ClearRedo(SceneDoc& doc) {
    while (!doc.redo.empty()) {
        DropStep(doc, doc.redo, doc.redo.size() - 1);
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

// The lines the hatch sets would draw over the record's rectangle, as the hatch steps them.
double HatchLines(const Json& record) {
    const Json& vertices = record["vertices"];
    if (!vertices.is_array() || vertices.empty()) {
        return 0.0;
    }
    double left = vertices[0][0].get<double>(), right = left;
    double top = vertices[0][1].get<double>(), bottom = top;
    for (const Json& v : vertices) {
        left = std::min(left, v[0].get<double>());
        right = std::max(right, v[0].get<double>());
        top = std::min(top, v[1].get<double>());
        bottom = std::max(bottom, v[1].get<double>());
    }
    if (record["limitRect"].is_array()) {
        const Json& r = record["limitRect"];
        left = std::max(left, r[0].get<double>());
        top = std::max(top, r[1].get<double>());
        right = std::min(right, r[2].get<double>());
        bottom = std::min(bottom, r[3].get<double>());
    }
    const double w = right - left;
    const double h = bottom - top;
    if (w <= 0.0 || h <= 0.0) {
        return 0.0;
    }
    double total = 0.0;
    for (int s = 0; s < 2; ++s) {
        const std::string n = s == 0 ? "1" : "2";
        if (record["style" + n].get<double>() < 1 || record["width" + n].get<double>() < 1 ||
            record["spacing" + n].get<double>() < 1) {
            continue;
        }
        double ux = 0.0;
        double uy = 0.0;
        Tools().DirectionOfAngle(record["angle" + n].get<double>() + (s == 0 ? 0.0 : 270.0), &ux, &uy);
        double along = std::fabs(s == 0 ? ux : uy);
        const double across = std::fabs(s == 0 ? uy : ux);
        if (along < kSteepestComponent) {
            continue;
        }
        const double step =
            std::trunc(record["spacing" + n].get<double>() * record["scale" + n].get<double>() / along);
        if (!(step >= 1.0)) {
            continue;
        }
        const double extent = s == 0 ? h + w / along * across : w + h / along * across;
        total += extent / step;
    }
    return total;
}

}  // namespace

struct SceneDocuments::Impl {
    explicit Impl(StudioState& s)
        : state(s), files(s.files), codec(s.services.codec), services(s.services.scenes) {
        std::unique_ptr<char, decltype(&std::free)> real(
            ::realpath(files.Folder().c_str(), nullptr), &std::free);
        folderReal = real ? std::string(real.get()) + "/" : files.Folder();
    }

    StudioState& state;
    const FolderFiles& files;
    const TextCodec& codec;
    const SceneServices& services;
    std::string folderReal;  // the served folder's real path, ending in "/"
    std::map<std::int32_t, std::unique_ptr<SceneDoc>> docs;
    std::int32_t nextId = 1;

    // ---- names ----

    CheckedName Name(const std::string& utf8) { return files.Name(utf8, FileKind::kScene); }

    std::string ReadFile(const CheckedName& name, bool* exists) { return files.Read(name, exists); }

    // Whether a path that the library will open (CP932, relative to the served folder or
    // absolute) lies inside the served folder: its folder, as far as it exists, resolves
    // below the folder's real path.
    bool Inside(const std::string& cp932Path) {
        const std::string utf8 = codec.toUtf8(cp932Path);
        std::string path = !utf8.empty() && utf8[0] == '/' ? utf8 : files.Folder() + utf8;
        for (char& c : path) {
            if (c == '\\') {
                c = '/';
            }
        }
        const std::size_t slash = path.rfind('/');
        std::string folder = path.substr(0, slash + 1);
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr),
                                                         &std::free);
        if (!real) {
            // A folder that does not exist holds nothing to read; its name must still not
            // climb out.
            return path.find("/../") == std::string::npos && path.compare(0, files.Folder().size(), files.Folder()) == 0;
        }
        const std::string resolved = std::string(real.get()) + "/";
        return resolved.compare(0, folderReal.size(), folderReal) == 0;
    }

    // Why the line's record would make the library read outside the served folder, or "".
    std::string LineOutside(const Json& record) {
        std::string folder;
        if (!record["folder"].is_string() || !codec.toCp932(record["folder"].get<std::string>(), &folder)) {
            return "folder: the text cannot be held in CP932";
        }
        if (folder.size() < kShortestKeptFolder) {
            return "folder: fewer than 3 characters is replaced by the host program's folder, "
                   "outside the served folder (write ././ for the scene's folder)";
        }
        if (!Inside(folder + "x")) {
            return "folder: \"" + record["folder"].get<std::string>() +
                   "\" lies outside the served folder";
        }
        if (!record["definitionName"].is_string()) {
            return "";
        }
        std::string name;
        if (!codec.toCp932(record["definitionName"].get<std::string>(), &name)) {
            return "definitionName: the text cannot be held in CP932";
        }
        KazariSenParams params;
        std::memset(&params, 0, sizeof params);
        std::snprintf(params.folder, sizeof params.folder, "%s", folder.c_str());
        params.definitionMode = static_cast<std::int32_t>(record["definitionMode"].get<std::int64_t>());
        params.definitionName = name.c_str();
        FilePath path;
        FormDefinitionPath(params, path);
        if (!Inside(path.Full())) {
            return "the definition \"" + codec.toUtf8(path.Full()) +
                   "\" lies outside the served folder";
        }
        return "";
    }

    // Why the studio does not draw the scene (a read outside the folder, a drawing that
    // would hold the worker for more than about a second, or more than `budget` drawing
    // calls), or "". The estimate of the drawing calls goes to *estimate.
    // The drawing calls of all the scene's calls together are estimated before any is
    // drawn (the lines' units times what a unit of each definition draws, the hatches'
    // lines) and held to `budget`, by default the studio's budget for one drawing.
    std::string NotDrawn(const Json& scene, double budget = -1, double* estimate = nullptr) {
        if (budget < 0) {
            budget = state.config.maxDrawingCalls;
        }
        const Json& calls = scene["calls"];
        double hatchLines = 0;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const Json& record = calls[i]["record"];
            if (calls[i]["call"] == kHatchingDraw) {
                if (HatchLines(record) > kMaxHatchLines) {
                    return "call " + std::to_string(i) + ": the hatch would draw more than " +
                           std::to_string(static_cast<long>(kMaxHatchLines)) +
                           " lines; take a larger spacing or scale";
                }
                hatchLines += HatchLines(record);
                continue;
            }
            std::string outside = LineOutside(record);
            if (outside.empty()) {
                outside = PatternsOutside(record);
            }
            if (!outside.empty()) {
                return "call " + std::to_string(i) + ": " + outside;
            }
            if (UnitsOf(record) > kMaxLineUnits) {
                return "call " + std::to_string(i) + ": the line would have more than " +
                       std::to_string(static_cast<long>(kMaxLineUnits)) +
                       " units; take a larger pattern length base";
            }
        }
        // Every call together, the patterns' records counted: what the drawing will cost.
        const double lineCalls =
            services.estimateLineCalls
                ? services.estimateLineCalls(SceneText(scene), "scene.json", files.Folder())
                : 0.0;
        const double total = lineCalls + hatchLines;
        if (estimate != nullptr) {
            *estimate = total;
        }
        if (total > budget) {
            return "the scene would make about " + std::to_string(static_cast<long long>(total)) +
                   " drawing calls, more than the " +
                   std::to_string(static_cast<long long>(budget)) +
                   " the studio draws at once; take larger bases or spacings, or fewer calls";
        }
        return "";
    }

    // Reads the definition the line's record names, as the library will find it from the
    // served folder; false when it names none or cannot be opened.
    bool LoadLineDefinition(const Json& record, KazariSenDef* definition) {
        if (!record["definitionName"].is_string() || !record["folder"].is_string()) {
            return false;
        }
        std::string folder;
        std::string name;
        if (!codec.toCp932(record["folder"].get<std::string>(), &folder) ||
            !codec.toCp932(record["definitionName"].get<std::string>(), &name)) {
            return false;
        }
        KazariSenParams params;
        std::memset(&params, 0, sizeof params);
        std::snprintf(params.folder, sizeof params.folder, "%s", folder.c_str());
        params.definitionMode =
            static_cast<std::int32_t>(record["definitionMode"].get<std::int64_t>());
        params.definitionName = name.c_str();
        FormDefinitionPath(params, definition->Path());
        const std::string full = definition->Path().Full()[0] == '/'
                                     ? std::string(definition->Path().Full())
                                     : files.FolderCp932() + definition->Path().Full();
        definition->Path().SetFull(full.c_str());
        return definition->Load() != 0;
    }

    // Why a pattern that the line's definition names lies outside the served folder, or "".
    std::string PatternsOutside(const Json& record) {
        KazariSenDef definition;
        if (!LoadLineDefinition(record, &definition)) {
            return "";
        }
        const PathParts* parts[3] = {&definition.StartPattern(), &definition.MiddlePattern(),
                                     &definition.EndPattern()};
        for (const PathParts* part : parts) {
            const std::string stored = std::string(part->folder) + part->baseName + part->extension;
            if (!stored.empty() && !Inside(stored)) {
                return "its definition names the pattern \"" + codec.toUtf8(stored) +
                       "\", outside the served folder";
            }
        }
        return "";
    }

    // The units the line would be cut into, with its definition's width when it reads.
    double UnitsOf(const Json& record) {
        const Json& vertices = record["vertices"];
        double length = 0.0;
        for (std::size_t i = 1; i < vertices.size(); ++i) {
            length += std::hypot(vertices[i][0].get<double>() - vertices[i - 1][0].get<double>(),
                                 vertices[i][1].get<double>() - vertices[i - 1][1].get<double>());
        }
        double width = KazariSenDef::kDefaultWidth;
        KazariSenDef definition;
        if (LoadLineDefinition(record, &definition)) {
            width = definition.GetWidth();
        }
        const double unit = record["patternLengthBase"].get<double>() * width / kFullWidth;
        if (!(unit > 0.0)) {
            return 0.0;  // the line is not drawn at all
        }
        return length / unit;
    }

    // ---- drawing ----

    // The scene drawn as `filigra render` draws it, with its messages.
    Json Draw(const SceneDoc& doc, std::size_t limit, double budget = -1,
              double* spent = nullptr) {
        Json answer = Json::object();
        const std::string reason = NotDrawn(doc.scene, budget, spent);
        if (!reason.empty()) {
            answer["drawing"] = nullptr;
            answer["results"] = Json::array();
            answer["messages"] = Json::array({"not drawn in the studio: " + reason});
            return answer;
        }
        DrawingList list(limit);
        list.Install();
        const SceneRun run = services.run(SceneText(doc.scene), doc.name.utf8, files.Folder());
        list.Uninstall();
        Json messages = Json::array();
        if (!run.read) {
            messages.push_back(run.error);
        }
        std::istringstream lines(run.messages);
        std::string line;
        while (std::getline(lines, line)) {
            messages.push_back(line.compare(0, 9, "filigra: ") == 0 ? line.substr(9) : line);
        }
        answer["drawing"] = SceneDrawingJson(list);
        answer["results"] = run.results;
        answer["messages"] = std::move(messages);
        return answer;
    }

    // The area the page shows: the canvas, or the vertices with a margin.
    Json View(const Json& scene) {
        if (scene["canvas"].is_object()) {
            return scene["canvas"];
        }
        std::int32_t right = 0;
        std::int32_t bottom = 0;
        for (const Json& c : scene["calls"]) {
            for (const Json& v : c["record"]["vertices"]) {
                right = std::max(right, static_cast<std::int32_t>(v[0].get<std::int64_t>()));
                bottom = std::max(bottom, static_cast<std::int32_t>(v[1].get<std::int64_t>()));
            }
        }
        return {{"width", std::min(right + kViewMargin, tools::kMaxPictureSide)},
                {"height", std::min(bottom + kViewMargin, tools::kMaxPictureSide)},
                {"background", {255, 255, 255}}};
    }

    Json Effects(const Json& scene) {
        Json effects = Json::array();
        for (const Json& c : scene["calls"]) {
            if (c["call"] == kHatchingDraw) {
                effects.push_back(
                    {{"angle1", AngleEffect(false, c["record"]["angle1"].get<double>())},
                     {"angle2", AngleEffect(true, c["record"]["angle2"].get<double>())}});
            } else {
                effects.push_back(Json::object());
            }
        }
        return effects;
    }

    Json State(SceneDoc& doc) {
        Json state = {{"doc", doc.id},
                      {"kind", "scene"},
                      {"name", doc.name.utf8},
                      {"readOnly", doc.readOnly || !doc.lockedReason.empty()},
                      {"error", doc.error},
                      {"modified", doc.modified},
                      {"existed", doc.existed},
                      {"canUndo", !doc.undo.empty()},
                      {"canRedo", !doc.redo.empty()},
                      {"undoSteps", doc.undo.size()},
                      {"hasCanvas", doc.scene["canvas"].is_object()},
                      {"canvas", View(doc.scene)},
                      {"calls", doc.scene["calls"]},
                      {"effects", Effects(doc.scene)}};
        if (!doc.lockedReason.empty()) {
            state["readOnlyReason"] = doc.lockedReason;
        }
        if (doc.readOnly) {
            state["drawing"] = nullptr;
            state["results"] = Json::array();
            state["messages"] = Json::array({doc.error});
            return state;
        }
        const Json drawn = Draw(doc, kMaxDrawnItems);
        for (const auto& item : drawn.items()) {
            state[item.key()] = item.value();
        }
        return state;
    }

    SceneDoc& DocOf(const json& body) {
        const std::int32_t id = Int(body, "doc", 1, std::numeric_limits<std::int32_t>::max());
        auto it = docs.find(id);
        if (it == docs.end()) {
            throw Refusal(404, "no open scene " + std::to_string(id));
        }
        return *it->second;
    }

    // ---- reading ----

    // The scene of the file's bytes, or why they do not read (the reader's message with its
    // line and column).
    bool ReadText(const std::string& bytes, const std::string& name, Json* scene,
                  std::string* error) {
        if (bytes.size() > kMaxSceneBytes) {
            *error = name + ": larger than " + std::to_string(kMaxSceneBytes) +
                     " bytes: the studio does not open it (filigra render reads it)";
            return false;
        }
        // Read through the tool's own reader first.
        *error = services.read(bytes, name);
        if (!error->empty()) {
            return false;
        }
        *scene = FullScene(Json::parse(bytes));
        return true;
    }

    // ---- the requests ----

    Json List() {
        Json scenes = Json::array();
        std::vector<std::string> names;
        for (const std::string& cp932 : files.List(FileKind::kScene)) {
            names.push_back(codec.toUtf8(cp932));
        }
        // One budget for every thumbnail of the list, so that the list holds the worker about
        // as long as one drawing does.
        double budget = state.config.maxDrawingCalls;
        for (const std::string& n : names) {
            SceneDoc doc;
            doc.name = Name(n);
            bool exists = false;
            const std::string bytes = ReadFile(doc.name, &exists);
            Json item = {{"name", n}};
            std::string error;
            if (!ReadText(bytes, n, &doc.scene, &error)) {
                item["error"] = error;
                item["calls"] = 0;
                item["width"] = 1;
                item["height"] = 1;
                item["drawing"] = nullptr;
            } else {
                const Json view = View(doc.scene);
                item["error"] = "";
                item["calls"] = doc.scene["calls"].size();
                item["width"] = view["width"];
                item["height"] = view["height"];
                item["background"] = view["background"];
                double spent = 0;
                const Json drawn = Draw(doc, kMaxThumbItems, budget, &spent);
                item["drawing"] = drawn["drawing"];
                if (drawn["drawing"].is_null()) {
                    item["notDrawn"] = drawn["messages"][0];
                } else {
                    budget -= spent;
                }
            }
            scenes.push_back(std::move(item));
        }
        return {{"scenes", std::move(scenes)}};
    }

    Json Fields() {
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

    Json Open(const json& body) {
        auto doc = std::make_unique<SceneDoc>();
        doc->name = Name(Text(body, "name"));
        doc->diskBytes = ReadFile(doc->name, &doc->existed);
        if (!doc->existed) {
            throw Refusal(404, "\"" + doc->name.utf8 + "\": no such scene in the folder");
        }
        if (!ReadText(doc->diskBytes, doc->name.utf8, &doc->scene, &doc->error)) {
            doc->readOnly = true;
            doc->scene = {{"canvas", nullptr}, {"calls", Json::array()}};
        }
        doc->readBytes = doc->diskBytes;
        doc->readScene = doc->scene;
        files.ReadOnly(doc->name, &doc->lockedReason);
        return Add(std::move(doc), body);
    }

    Json New(const json& body) {
        auto doc = std::make_unique<SceneDoc>();
        doc->name = Name(Text(body, "name"));
        if (files.Exists(doc->name) && !Flag(body, "replace")) {
            throw Refusal(409, "\"" + doc->name.utf8 + "\" exists: confirm to replace it on saving");
        }
        doc->diskBytes = ReadFile(doc->name, &doc->existed);
        doc->scene = FullScene(Json::parse(services.startingScene()));
        doc->modified = true;
        return Add(std::move(doc), body);
    }

    Json Add(std::unique_ptr<SceneDoc> doc, const json& body) {
        doc->id = nextId++;
        doc->current = StepOf(doc->scene, nullptr, &doc->bytes);
        doc->current.stamp = state.nextStamp++;
        doc->page = PageOf(body);
        SceneDoc& ref = *doc;
        docs[ref.id] = std::move(doc);
        return State(ref);
    }

    void Writable(const SceneDoc& doc) {
        if (!doc.lockedReason.empty()) {
            throw Refusal(409, "\"" + doc.name.utf8 + "\" is open " + doc.lockedReason);
        }
        if (doc.readOnly) {
            throw Refusal(409, "\"" + doc.name.utf8 + "\" does not read, so it is open read-only: " +
                                   doc.error);
        }
    }

    static std::size_t CallIndex(const Json& calls, const json& body) {
        if (calls.empty()) {
            Bad("the scene has no calls");
        }
        return static_cast<std::size_t>(
            Int(body, "call", 0, static_cast<std::int64_t>(calls.size()) - 1));
    }

    // The new value of one field of the call's record, refused with the reason when it is
    // out of the record's range.
    void SetField(Json& c, const json& body) {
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
            const std::string outside = LineOutside(changed);
            if (!outside.empty()) {
                throw Refusal(422, outside);
            }
            record[key] = value;
            return;
        }
        Bad("\"" + key + "\" is no field of a " + (hatch ? kHatchingDraw : kKazariSenDraw) +
            " record the studio sets");
    }

    // The document becomes `scene`: the state before is an undo step unless the change
    // continues the last one's group (a drag), and redo is forgotten.
    void Change(SceneDoc& doc, Json scene, const std::string& group) {
        SceneStep next = StepOf(scene, &doc.current, &doc.bytes);
        next.stamp = state.nextStamp++;
        if (group.empty() || group != doc.lastGroup) {
            doc.undo.push_back(std::move(doc.current));
            if (doc.undo.size() > kMaxUndoSteps) {
                DropStep(doc, doc.undo, 0);
            }
        } else {
            // Its parts that the next state shares stay.
            doc.bytes -= std::min(doc.bytes, OwnBytes(doc.current));
        }
        doc.current = std::move(next);
        doc.lastGroup = group;
        ClearRedo(doc);
        doc.scene = std::move(scene);
        state.KeepWithinBudget();
    }


    Json Edit(const json& body) {
        SceneDoc& doc = DocOf(body);
        Writable(doc);
        const std::string op = Text(body, "op");
        const std::string group = Has(body, "group") ? Text(body, "group") : std::string();
        if (op == "redraw") {
            return State(doc);
        }
        Json scene = doc.scene;
        Json& calls = scene["calls"];
        if (op == "set") {
            SetField(calls[CallIndex(calls, body)], body);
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
            const Json start = FullScene(Json::parse(services.startingScene()));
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
        Change(doc, std::move(scene), group);
        doc.modified = true;
        return State(doc);
    }

    Json UndoRedo(const json& body, bool undo) {
        SceneDoc& doc = DocOf(body);
        Writable(doc);
        std::vector<SceneStep>& from = undo ? doc.undo : doc.redo;
        std::vector<SceneStep>& to = undo ? doc.redo : doc.undo;
        if (from.empty()) {
            throw Refusal(409, undo ? "nothing to undo" : "nothing to redo");
        }
        to.push_back(std::move(doc.current));
        doc.current = std::move(from.back());
        from.pop_back();
        doc.scene = SceneOf(doc.current);
        doc.lastGroup.clear();
        doc.modified = true;
        return State(doc);
    }

    Json Save(const json& body) {
        SceneDoc& doc = DocOf(body);
        Writable(doc);
        bool existsNow = false;
        const std::string now = ReadFile(doc.name, &existsNow);
        if ((existsNow != doc.existed || now != doc.diskBytes) && !Flag(body, "overwriteChanged")) {
            return {{"saved", false},
                    {"changedOnDisk", true},
                    {"message", "\"" + doc.name.utf8 +
                                    "\" was changed on disk since it was opened: reload it, or "
                                    "overwrite the other change"}};
        }
        // The file as read with the changed values in place, when it reads back as the
        // document; else the whole scene in the studio's layout.
        std::string text;
        Json check;
        std::string error;
        if (!SpliceScene(doc.readBytes, doc.readScene, doc.scene, &text) ||
            !ReadText(text, doc.name.utf8, &check, &error) || check != doc.scene) {
            text = SceneText(doc.scene);
            if (!ReadText(text, doc.name.utf8, &check, &error)) {
                throw Refusal(422, "not saved: the scene would not read back: " + error);
            }
        }
        files.Replace(doc.name, FileKind::kScene, text);
        doc.diskBytes = ReadFile(doc.name, &doc.existed);
        doc.readBytes = text;
        doc.readScene = doc.scene;
        doc.modified = false;
        return {{"saved", true}, {"state", State(doc)}};
    }

    Json Reload(const json& body) {
        SceneDoc& doc = DocOf(body);
        bool exists = false;
        const std::string bytes = ReadFile(doc.name, &exists);
        if (!exists) {
            throw Refusal(404, "\"" + doc.name.utf8 + "\": no such scene in the folder");
        }
        doc.diskBytes = bytes;
        doc.existed = true;
        doc.modified = false;
        doc.error.clear();
        doc.readOnly = !ReadText(bytes, doc.name.utf8, &doc.scene, &doc.error);
        if (doc.readOnly) {
            doc.scene = {{"canvas", nullptr}, {"calls", Json::array()}};
        }
        doc.readBytes = bytes;
        doc.readScene = doc.scene;
        // The state before the reload stays an undo step.
        SceneStep next = StepOf(doc.scene, &doc.current, &doc.bytes);
        next.stamp = state.nextStamp++;
        doc.undo.push_back(std::move(doc.current));
        doc.current = std::move(next);
        ClearRedo(doc);
        state.KeepWithinBudget();
        doc.lockedReason.clear();
        files.ReadOnly(doc.name, &doc.lockedReason);
        return State(doc);
    }

    // The saved file, checked as the studio draws it, then handed to the tool's command.
    SceneDoc& SavedDoc(const json& body) {
        SceneDoc& doc = DocOf(body);
        Writable(doc);
        if (doc.modified || !doc.existed) {
            throw Refusal(409, "save the scene first: this is the saved file as the tool draws it");
        }
        bool exists = false;
        if (ReadFile(doc.name, &exists) != doc.diskBytes || !exists) {
            throw Refusal(409, "\"" + doc.name.utf8 + "\" was changed on disk: reload it first");
        }
        const std::string reason = NotDrawn(doc.scene);
        if (!reason.empty()) {
            throw Refusal(422, "not drawn in the studio: " + reason);
        }
        // The tool opens the file by its path: it must still be a plain file of the folder.
        files.Check(doc.name);
        return doc;
    }

    // The messages of the tool with the folder's path taken off the names.
    Json Messages(const std::string& err) {
        Json messages = Json::array();
        std::istringstream lines(err);
        std::string line;
        while (std::getline(lines, line)) {
            std::size_t at = 0;
            while ((at = line.find(files.Folder(), at)) != std::string::npos) {
                line.erase(at, files.Folder().size());
            }
            messages.push_back(line.compare(0, 9, "filigra: ") == 0 ? line.substr(9) : line);
        }
        return messages;
    }

    HttpResponse Picture(const json& body) {
        SceneDoc& doc = SavedDoc(body);
        const std::string format = Text(body, "format");
        const char* type = format == "png"   ? "image/png"
                           : format == "svg" ? "image/svg+xml"
                           : format == "pdf" ? "application/pdf"
                                             : nullptr;
        if (type == nullptr) {
            Bad("\"format\" must be \"png\", \"svg\" or \"pdf\"");
        }
        // The tool's work bounded before it starts, as the studio's own drawing is.
        const std::string notDrawn = NotDrawn(doc.scene);
        if (!notDrawn.empty()) {
            throw Refusal(422, "no picture: " + notDrawn);
        }
        const std::string output = state.config.tempFolder + "scene." + format;
        std::string out;
        std::string err;
        const int code =
            services.command({"render", doc.name.path, "-o", output, "--force"}, &out, &err);
        bool exists = false;
        std::string picture = PrivateFile(output, kMaxPictureBytes, &exists);
        const bool tooLarge = !exists && std::string(platform::LastFileError()) == platform::kTooLargeToRead;
        platform::DeleteFileAt(output.c_str());
        if (tooLarge) {
            throw Refusal(413, "no picture: it is larger than " +
                                   std::to_string(kMaxPictureBytes) + " bytes");
        }
        // The tool exits with 1 when a line's definition cannot be used: the picture is
        // written all the same, with that line in red, as the tool draws it.
        if ((code != kToolOk && code != kToolLineUnusable) || !exists) {
            throw Refusal(422, "no picture: " + Messages(err).dump());
        }
        HttpResponse response;
        response.contentType = type;
        response.body = std::move(picture);
        std::string base = doc.name.utf8.substr(0, doc.name.utf8.size() - std::strlen(kSceneExtension));
        for (char& c : base) {
            if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 ||
                static_cast<unsigned char>(c) >= 0x80) {
                c = '_';
            }
        }
        response.headers.push_back(
            {"Content-Disposition", "attachment; filename=\"" + base + "." + format + "\""});
        return response;
    }

    Json Trace(const json& body) {
        SceneDoc& doc = SavedDoc(body);
        std::string out;
        std::string err;
        const std::string notDrawn = NotDrawn(doc.scene);
        if (!notDrawn.empty()) {
            throw Refusal(422, "no trace: " + notDrawn);
        }
        const int code = services.command({"trace", doc.name.path}, &out, &err);
        if (code == kCommandStopped) {
            throw Refusal(413, "no trace: " + Messages(err).dump());
        }
        return {{"exitCode", code}, {"trace", out}, {"messages", Messages(err)}};
    }

    HttpResponse GetRequest(const std::string& path) {
        if (path == "/api/scenes") {
            return Answer(List());
        }
        if (path == "/api/scene/fields") {
            return Answer(Fields());
        }
        throw Refusal(405, "a request that changes anything must be a POST");
    }

    static HttpResponse Answer(const Json& value) {
        HttpResponse response;
        response.contentType = "application/json";
        response.body = value.dump(-1, ' ', false, Json::error_handler_t::replace);
        return response;
    }

    HttpResponse PostRequest(const std::string& path, const json& body) {
        if (path == "/api/scene/open") return Answer(Open(body));
        if (path == "/api/scene/new") return Answer(New(body));
        if (path == "/api/scene/edit") return Answer(Edit(body));
        if (path == "/api/scene/undo") return Answer(UndoRedo(body, true));
        if (path == "/api/scene/redo") return Answer(UndoRedo(body, false));
        if (path == "/api/scene/save") return Answer(Save(body));
        if (path == "/api/scene/reload") return Answer(Reload(body));
        if (path == "/api/scene/picture") return Picture(body);
        if (path == "/api/scene/trace") return Answer(Trace(body));
        if (path == "/api/scene/close") {
            docs.erase(DocOf(body).id);
            return Answer({{"closed", true}});
        }
        throw Refusal(404, "no such request: " + path);
    }
};

void SceneDocuments::PageGone(const std::string& page) {
    for (auto it = impl_->docs.begin(); it != impl_->docs.end();) {
        SceneDoc& doc = *it->second;
        if (doc.page != page) {
            ++it;
        } else if (!doc.modified) {
            it = impl_->docs.erase(it);
        } else {
            doc.page.clear();
            ++it;
        }
    }
}

void SceneDocuments::Kept(nlohmann::json* kept) const {
    for (const auto& [id, doc] : impl_->docs) {
        if (doc->page.empty() && doc->modified) {
            kept->push_back({{"doc", id}, {"kind", "scene"}, {"name", doc->name.utf8}});
        }
    }
}

SceneDocuments::SceneDocuments(StudioState& state) : impl_(std::make_unique<Impl>(state)) {
    Impl& impl = *impl_;
    auto oldestDoc = [&impl]() -> SceneDoc* {
        SceneDoc* oldest = nullptr;
        for (const auto& [id, doc] : impl.docs) {
            if (!doc->undo.empty() &&
                (oldest == nullptr || doc->undo.front().stamp < oldest->undo.front().stamp)) {
                oldest = doc.get();
            }
        }
        return oldest;
    };
    state.scenes.bytes = [&impl] {
        std::size_t bytes = 0;
        for (const auto& [id, doc] : impl.docs) {
            bytes += doc->bytes + TreeBytes(doc->current);
        }
        return bytes;
    };
    state.scenes.oldest = [oldestDoc]() -> std::uint64_t {
        const SceneDoc* doc = oldestDoc();
        return doc != nullptr ? doc->undo.front().stamp : 0;
    };
    state.scenes.dropOldest = [oldestDoc]() -> std::size_t {
        SceneDoc* doc = oldestDoc();
        if (doc == nullptr) {
            return 0;
        }
        const std::size_t before = doc->bytes;
        DropStep(*doc, doc->undo, 0);
        return before - doc->bytes;
    };
}

SceneDocuments::~SceneDocuments() { impl_->state.scenes = {}; }

bool SceneDocuments::Handles(const std::string& path) {
    return path == "/api/scenes" || path.compare(0, 11, "/api/scene/") == 0;
}

std::size_t SceneDocuments::OpenDocuments() const { return impl_->docs.size(); }

HttpResponse SceneDocuments::Get(const std::string& path) { return impl_->GetRequest(path); }

HttpResponse SceneDocuments::Post(const std::string& path, const json& body) {
    return impl_->PostRequest(path, body);
}

}  // namespace filigra::studio
