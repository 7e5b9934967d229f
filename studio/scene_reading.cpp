#include "studio/scene_reading.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "definition/definition.h"
#include "foundation/file_path.h"
#include "foundation/toolbox.h"
#include "host/drawlib.h"
#include "kazarisen/definition_modes.h"
#include "studio/folder_files.h"
#include "studio/studio_state.h"

namespace filigra::studio {

namespace {

using Json = SceneJson;

// The most units a decorative line and lines a hatch set may have for the studio to draw
// the scene: the library draws every one, and the one worker would be held for minutes.
constexpr double kMaxLineUnits = 20000.0;
constexpr double kMaxHatchLines = 200000.0;
constexpr double kFullWidth = 200.0;
constexpr double kSteepestComponent = 0.1;
// A folder of fewer characters is replaced by the host program's folder.
constexpr std::size_t kShortestKeptFolder = 3;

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

// The scene in the studio's shape; `root` has read as a scene.
SceneJson FullScene(const SceneJson& root) {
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
std::string SceneText(const SceneJson& scene) {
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

SceneChecks::SceneChecks(StudioState& s)
    : state(s), files(s.files), codec(s.services.codec), services(s.services.scenes) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(files.Folder().c_str(), nullptr),
                                                     &std::free);
    folderReal_ = real ? std::string(real.get()) + "/" : files.Folder();
}

// Whether a path that the library will open (CP932, relative to the served folder or
// absolute) lies inside the served folder: its folder, as far as it exists, resolves
// below the folder's real path.
bool SceneChecks::Inside(const std::string& cp932Path) const {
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
    return resolved.compare(0, folderReal_.size(), folderReal_) == 0;
}

// Why the line's record would make the library read outside the served folder, or "".
std::string SceneChecks::LineOutside(const Json& record) const {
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
std::string SceneChecks::NotDrawn(const Json& scene, double budget, double* estimate) const {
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
bool SceneChecks::LoadLineDefinition(const Json& record, KazariSenDef* definition) const {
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
std::string SceneChecks::PatternsOutside(const Json& record) const {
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
double SceneChecks::UnitsOf(const Json& record) const {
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

// The scene of the file's bytes, or why they do not read (the reader's message with its
// line and column).
bool SceneChecks::ReadText(const std::string& bytes, const std::string& name, Json* scene,
                           std::string* error) const {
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

}  // namespace filigra::studio
