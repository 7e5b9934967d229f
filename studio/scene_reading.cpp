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

// The lines the hatch sets would draw over the record's rectangle, as the hatch steps them.
double HatchLines(const SceneCall& call) {
    const std::vector<IntPoint>& vertices = *call.vertices;
    const SceneCallRecord& r = *call.record;
    const HatchingParams& record = r.hatching;
    if (vertices.empty()) {
        return 0.0;
    }
    double left = vertices[0].x, right = left;
    double top = vertices[0].y, bottom = top;
    for (const IntPoint& v : vertices) {
        left = std::min(left, static_cast<double>(v.x));
        right = std::max(right, static_cast<double>(v.x));
        top = std::min(top, static_cast<double>(v.y));
        bottom = std::max(bottom, static_cast<double>(v.y));
    }
    if (r.limited) {
        left = std::max(left, static_cast<double>(r.limitRect.left));
        top = std::max(top, static_cast<double>(r.limitRect.top));
        right = std::min(right, static_cast<double>(r.limitRect.right));
        bottom = std::min(bottom, static_cast<double>(r.limitRect.bottom));
    }
    const double w = right - left;
    const double h = bottom - top;
    if (w <= 0.0 || h <= 0.0) {
        return 0.0;
    }
    double total = 0.0;
    for (int s = 0; s < 2; ++s) {
        const double style = s == 0 ? record.style1 : record.style2;
        const double width = s == 0 ? record.width1 : record.width2;
        const double spacing = s == 0 ? record.spacing1 : record.spacing2;
        const double angle = s == 0 ? record.angle1 : record.angle2;
        const double scale = s == 0 ? record.scale1 : record.scale2;
        if (style < 1 || width < 1 || spacing < 1) {
            continue;
        }
        double ux = 0.0;
        double uy = 0.0;
        Tools().DirectionOfAngle(angle + (s == 0 ? 0.0 : 270.0), &ux, &uy);
        double along = std::fabs(s == 0 ? ux : uy);
        const double across = std::fabs(s == 0 ? uy : ux);
        if (along < kSteepestComponent) {
            continue;
        }
        const double step = std::trunc(spacing * scale / along);
        if (!(step >= 1.0)) {
            continue;
        }
        const double extent = s == 0 ? h + w / along * across : w + h / along * across;
        total += extent / step;
    }
    return total;
}

// The record as the library receives it, its definition name pointed at.
KazariSenParams LineParams(const SceneCallRecord& r) {
    KazariSenParams params = r.line;
    params.definitionName = r.named ? r.definitionName.c_str() : nullptr;
    return params;
}

}  // namespace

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
std::string SceneChecks::LineOutside(const SceneCallRecord& record) const {
    const std::string folder(record.line.folder, strnlen(record.line.folder, sizeof record.line.folder));
    if (folder.size() < kShortestKeptFolder) {
        return "folder: fewer than 3 characters is replaced by the host program's folder, "
               "outside the served folder (write ././ for the scene's folder)";
    }
    if (!Inside(folder + "x")) {
        return "folder: \"" + codec.toUtf8(folder) + "\" lies outside the served folder";
    }
    if (!record.named) {
        return "";
    }
    const KazariSenParams params = LineParams(record);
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
std::string SceneChecks::NotDrawn(const SceneRecords& scene, double budget, double* estimate) const {
    if (budget < 0) {
        budget = state.config.maxDrawingCalls;
    }
    double hatchLines = 0;
    for (std::size_t i = 0; i < scene.calls.size(); ++i) {
        const SceneCall& call = scene.calls[i];
        if (call.record->hatch) {
            const double lines = HatchLines(call);
            if (lines > kMaxHatchLines) {
                return "call " + std::to_string(i) + ": the hatch would draw more than " +
                       std::to_string(static_cast<long>(kMaxHatchLines)) +
                       " lines; take a larger spacing or scale";
            }
            hatchLines += lines;
            continue;
        }
        std::string outside = LineOutside(*call.record);
        if (outside.empty()) {
            outside = PatternsOutside(*call.record);
        }
        if (!outside.empty()) {
            return "call " + std::to_string(i) + ": " + outside;
        }
        if (UnitsOf(call) > kMaxLineUnits) {
            return "call " + std::to_string(i) + ": the line would have more than " +
                   std::to_string(static_cast<long>(kMaxLineUnits)) +
                   " units; take a larger pattern length base";
        }
    }
    // Every call together, the patterns' records counted: what the drawing will cost.
    const double lineCalls =
        services.estimateLineCalls ? services.estimateLineCalls(scene, files.Folder()) : 0.0;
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
bool SceneChecks::LoadLineDefinition(const SceneCallRecord& record, KazariSenDef* definition) const {
    if (!record.named) {
        return false;
    }
    const KazariSenParams params = LineParams(record);
    FormDefinitionPath(params, definition->Path());
    const std::string full = definition->Path().Full()[0] == '/'
                                 ? std::string(definition->Path().Full())
                                 : files.FolderCp932() + definition->Path().Full();
    definition->Path().SetFull(full.c_str());
    return definition->Load() != 0;
}

// Why a pattern that the line's definition names lies outside the served folder, or "".
std::string SceneChecks::PatternsOutside(const SceneCallRecord& record) const {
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
double SceneChecks::UnitsOf(const SceneCall& call) const {
    const std::vector<IntPoint>& vertices = *call.vertices;
    double length = 0.0;
    for (std::size_t i = 1; i < vertices.size(); ++i) {
        length += std::hypot(static_cast<double>(vertices[i].x) - vertices[i - 1].x,
                             static_cast<double>(vertices[i].y) - vertices[i - 1].y);
    }
    double width = KazariSenDef::kDefaultWidth;
    KazariSenDef definition;
    if (LoadLineDefinition(*call.record, &definition)) {
        width = definition.GetWidth();
    }
    const double unit = call.record->line.patternLengthBase * width / kFullWidth;
    if (!(unit > 0.0)) {
        return 0.0;  // the line is not drawn at all
    }
    return length / unit;
}

// The scene of the file's bytes, or why they do not read (the reader's message with its
// line and column).
bool SceneChecks::ReadText(const std::string& bytes, const std::string& name, SceneRecords* scene,
                           std::string* error) const {
    if (bytes.size() > kMaxSceneBytes) {
        *error = name + ": larger than " + std::to_string(kMaxSceneBytes) +
                 " bytes: the studio does not open it (filigra render reads it)";
        return false;
    }
    // Read by the tool's own reader, into its records.
    *error = services.readRecords(bytes, name, scene);
    return error->empty();
}

}  // namespace filigra::studio
