#include "tools/along_scene.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "svg/svg_drawing.h"
#include "svg/svg_flatten.h"
#include "tools/cp932_text.h"

namespace filigra::tools {

namespace {

constexpr std::int32_t kModeName = 2;             // the name with its extension, in the folder
constexpr std::int32_t kModeNameNoExtension = 3;  // the name without .KZS, in the folder
constexpr std::int32_t kModeNumbered = 100;       // numbered definitions: the name is unused
// A vertex must stay well inside int32 for the library's arithmetic on it.
constexpr double kMaxVertex = 1.0e9;

}  // namespace

const char* const kAlongHelp =
    "With --along DRAWING.svg instead of a scene, every subpath of the drawing becomes one\n"
    "KazariSenDraw call: flattened to a polyline within 0.25 canvas units (arcs to cubics\n"
    "within half of it, then chords within the other half), its vertices rounded to whole\n"
    "units, drawn with --definition LINE.KZS (the record's folder is the definition's\n"
    "folder), the bases of --bases L W (default 40 20), the mode of --mode M (default 2),\n"
    "in the path's stroke colour (#rgb or #rrggbb; black otherwise). The canvas has the\n"
    "drawing's size (width and height, or its viewBox), the viewBox fitted into it.\n";

void AddAlongOptions(CLI::App& command, AlongOptions* options) {
    command.add_option("--along", options->drawing,
                       "An SVG drawing whose paths the decorative line follows");
    command.add_option("--definition", options->definition,
                       "With --along: the definition file (.KZS)");
    command
        .add_option(
            "--bases",
            [options](const CLI::results_t& r) {
                if (r.size() != 2) {
                    return false;
                }
                return CLI::detail::lexical_cast(r[0], options->lengthBase) &&
                       CLI::detail::lexical_cast(r[1], options->widthBase);
            },
            "With --along: patternLengthBase and bandWidthBase")
        ->expected(2)
        ->type_name("L W");
    command.add_option("--mode", options->mode, "With --along: the record's definitionMode");
}

bool BuildAlongScene(const AlongOptions& options, Scene* scene, std::ostream& err,
                     std::string* error) {
    if (options.definition.empty()) {
        *error = "--along needs --definition LINE.KZS";
        return false;
    }
    svg::Drawing drawing;
    svg::DrawingError fault;
    if (!svg::LoadDrawing(options.drawing, &drawing, &fault)) {
        *error = svg::DrawingMessage(options.drawing, fault.line, fault.column, fault.reason);
        return false;
    }
    for (const svg::DrawingNote& note : drawing.notes) {
        err << "filigra: "
            << svg::DrawingMessage(options.drawing, note.line, note.column,
                                   "<" + note.element + ">: " + note.reason)
            << '\n';
    }
    if (!drawing.hasSize) {
        *error = options.drawing + ": the drawing has neither a width and height nor a viewBox";
        return false;
    }
    std::vector<svg::Polyline> polylines;
    std::vector<svg::DrawingNote> notes;
    const bool flattened = svg::FlattenDrawing(drawing, svg::CanvasTransform(drawing),
                                               svg::kFlattenTolerance, &polylines, &notes);
    for (const svg::DrawingNote& note : notes) {
        err << "filigra: "
            << svg::DrawingMessage(options.drawing, note.line, note.column,
                                   "<" + note.element + ">: " + note.reason)
            << '\n';
    }
    if (!flattened) {
        *error = options.drawing + ": the paths flatten to more than " +
                 std::to_string(svg::kMaxPolylinePoints) + " points";
        return false;
    }

    const std::filesystem::path definition(options.definition);
    std::string folder = definition.parent_path().string();
    folder = folder.empty() ? "./" : folder + "/";
    std::string name;
    if (options.mode == kModeName) {
        name = definition.filename().string();
    } else if (options.mode == kModeNameNoExtension) {
        name = definition.stem().string();
    } else if (options.mode < kModeNumbered) {
        name = options.definition;
    }
    std::string folderCp932;
    std::string nameCp932;
    if (!Utf8ToCp932(folder, &folderCp932) || !Utf8ToCp932(name, &nameCp932)) {
        *error = options.definition + ": the name cannot be written in the library's code page";
        return false;
    }
    if (folderCp932.size() >= FILIGRA_FOLDER_SIZE) {
        *error = options.definition + ": the folder's name is longer than the record holds";
        return false;
    }

    scene->calls.clear();
    scene->folder = ".";
    scene->hasCanvas = true;
    scene->canvas.width = static_cast<std::int32_t>(
        std::min(std::ceil(drawing.width), double(std::numeric_limits<std::int32_t>::max())));
    scene->canvas.height = static_cast<std::int32_t>(
        std::min(std::ceil(drawing.height), double(std::numeric_limits<std::int32_t>::max())));
    for (const svg::Polyline& polyline : polylines) {
        std::vector<IntPoint> vertices;
        bool reachable = true;
        for (const Geom::Point& p : polyline.points) {
            if (!(std::fabs(p[Geom::X]) <= kMaxVertex && std::fabs(p[Geom::Y]) <= kMaxVertex)) {
                reachable = false;
                break;
            }
            const IntPoint v{static_cast<std::int32_t>(std::lround(p[Geom::X])),
                             static_cast<std::int32_t>(std::lround(p[Geom::Y]))};
            if (vertices.empty() || vertices.back().x != v.x || vertices.back().y != v.y) {
                vertices.push_back(v);
            }
        }
        if (!reachable) {
            err << "filigra: "
                << svg::DrawingMessage(
                       options.drawing, polyline.line, polyline.column,
                       "<" + polyline.element + ">: lies too far off the canvas; left out")
                << '\n';
            continue;
        }
        if (vertices.size() < 2) {
            continue;  // shorter than a canvas unit: the line would draw nothing
        }
        auto call = std::make_unique<SceneCall>(CallKind::kKazariSenDraw);
        KazariSenParams& record = call->KazariSen();
        std::memcpy(record.folder, folderCp932.data(), folderCp932.size());
        record.lineRed = polyline.hasColour ? (polyline.colour >> 16) & 0xFF : 0;
        record.lineGreen = polyline.hasColour ? (polyline.colour >> 8) & 0xFF : 0;
        record.lineBlue = polyline.hasColour ? polyline.colour & 0xFF : 0;
        record.definitionMode = options.mode;
        record.patternLengthBase = options.lengthBase;
        record.bandWidthBase = options.widthBase;
        const std::int32_t count = static_cast<std::int32_t>(vertices.size());
        call->SetVertices(std::move(vertices), count);
        call->SetDefinitionName(nameCp932);
        scene->calls.push_back(std::move(call));
    }
    return true;
}

}  // namespace filigra::tools
