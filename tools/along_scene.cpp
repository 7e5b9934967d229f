/*
 * Turns the paths of an SVG drawing into a scene of KazariSenDraw calls and works out how many
 * drawing calls a scene will make before it is drawn. BuildAlongScene loads and flattens the
 * drawing, makes one record per polyline, then prices the scene with EstimateAlongWork and empties
 * it again if it costs too much. Prices come from EstimateUnitCalls, which draws a few trial lines
 * into a counting sink; CallsOfLine applies them to each real line. EstimateLineCalls does the
 * same for scenes that mix definitions. Both estimates enter the scene's folder first, since
 * records may name their definitions relative to it.
 */
#include "tools/along_scene.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "definition/definition.h"
#include "foundation/toolbox.h"
#include "kazarisen/definition_modes.h"
#include "render/counting_sink.h"
#include "svg/svg_drawing.h"
#include "svg/svg_flatten.h"
#include "tools/cp932_text.h"
#include "tools/record_folder.h"
#include "tools/scene_runner.h"

namespace filigra::tools {

namespace {

constexpr std::int32_t kModeName = 2;             // the name with its extension, in the folder
constexpr std::int32_t kModeNameNoExtension = 3;  // the name without .KZS, in the folder
constexpr std::int32_t kModeNumbered = 100;       // numbered definitions: the name is unused
// A vertex must stay well inside int32 for the library's arithmetic on it.
constexpr double kMaxVertex = 1.0e9;
// As the decorative line counts its units: a path with fewer gets a start and an end only,
// and a line of units shorter than the shortest is not drawn (the drawer's own rules).
constexpr double kDesignWidth = 200.0;
// Counts below this are raised to the start and end pair, so one unit becomes two.
constexpr std::int32_t kFewestUnitsWithMiddle = 3;
constexpr double kStartAndEndUnits = 2.0;
constexpr double kShortestUnit = 0.1;
// Longer trial lines are not drawn: a unit this long fits no canvas.
constexpr std::int32_t kMaxTrialLength = 1000000;
// Sides of a canvas given with --size.
constexpr std::int32_t kMaxCanvasSide = 100000;

// The units a path of this length gets, as the drawer counts them; 0 when it draws none.
double UnitsOf(double length, double unitLength) {
    // Written as a negation so that NaN gives 0 as well.
    if (!(length > 0.0)) {
        return 0;
    }
    // Rounds up for whole lengths: with units of 100, a length of 400 gives 4.99, so 4, and 401
    // gives 5.
    const double quotient = (length + unitLength - 1.0) / unitLength;
    // A quotient outside int32, as from a unit length of zero, becomes 0 here and is raised to two
    // units by the next step.
    double units = TruncatesToInt32(quotient) ? std::trunc(quotient) : 0.0;
    if (units < kFewestUnitsWithMiddle) {
        units = kStartAndEndUnits;
    }
    // A length of 10 with units of 0.05 gives 181 units of about 0.055 each, below 0.1, so nothing
    // is drawn.
    return length / units < kShortestUnit ? 0.0 : units;
}

// The calls of the record drawn along the polyline.
double CallsAlong(const SceneCall& model, std::vector<IntPoint> vertices) {
    SceneCall trial(CallKind::kKazariSenDraw);
    // The copy brings the model's colours, bases and mode, but its vertices and name too; those
    // are set anew below, with the trial polyline in place of the model's.
    trial.KazariSen() = model.KazariSen();
    // Taken before the vector is moved from, when its size can still be relied on.
    const std::int32_t count = static_cast<std::int32_t>(vertices.size());
    trial.SetVertices(std::move(vertices), count);
    trial.SetDefinitionName(model.KazariSen().definitionName);
    // While installed, the sink only counts. It is uninstalled straight after the one call, so
    // later drawing isn't counted too.
    CountingSink counter;
    counter.Install();
    RunCall(trial);
    counter.Uninstall();
    return counter.calls;
}

// Coordinates become double before they are subtracted, as the difference of two int32 values may
// not fit int32. Fewer than two vertices give 0.
double LengthOf(const IntPoint* vertices, std::int32_t count) {
    double length = 0;
    for (std::int32_t i = 1; i < count; ++i) {
        length += std::hypot(double(vertices[i].x) - vertices[i - 1].x,
                             double(vertices[i].y) - vertices[i - 1].y);
    }
    return length;
}

// "12345678" as "12 345 678".
std::string Grouped(double value) {
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.0f", value);
    std::string text = digits;
    // Works from the right, so an insertion doesn't shift the places still to come: 8 digits get
    // spaces at 5 and then 2. Stopping above 0 keeps "123" free of a leading space.
    for (int i = static_cast<int>(text.size()) - 3; i > 0; i -= 3) {
        text.insert(static_cast<std::size_t>(i), " ");
    }
    return text;
}

std::string Real(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A note that cost the drawing some of its geometry is printed without the word "note: ", so it
// stands out from mere remarks.
void ListAlongNotes(const std::string& name, const std::vector<svg::DrawingNote>& notes,
                    std::ostream& err) {
    for (const svg::DrawingNote& note : notes) {
        err << "filigra: "
            << svg::DrawingMessage(name, note.line, note.column,
                                   "<" + note.element + ">: " +
                                       (note.geometryLost ? "" : "note: ") + note.reason)
            << '\n';
    }
}

}  // namespace

namespace {

// What one unit of a record's definition costs the drawer, found by drawing it on trial
// lines: the start and end units, one middle unit, a vertex.
struct UnitCalls {
    // In canvas units along the path.
    double unitLength = 0;
    // Calls of the start and the end unit together, not of each.
    double endCalls = 0;
    double middleCalls = 0;
    // Calls added by each vertex between the first and the last.
    double vertexCalls = 0;
};

// Solves for the costs from differences between trial lines, since the sink gives only a total for
// each. It reads the definition from disk and draws up to three lines, so callers run it once per
// definition and bases.
UnitCalls EstimateUnitCalls(const SceneCall& model) {
    UnitCalls unit;
    // A copy, because DefaultFolder is handed the record's folder buffer; the model, which the
    // trial lines are drawn from, stays as it was.
    KazariSenParams record = model.KazariSen();
    ToolBox tools;
    tools.DefaultFolder(record.folder, sizeof record.folder);
    KazariSenDef definition;
    FormDefinitionPath(record, definition.Path());
    definition.Load();
    // A definition 400 wide with a length base of 40 gives 400 * 40 / 200 = 80.
    unit.unitLength = definition.GetWidth() * record.patternLengthBase / kDesignWidth;

    // The start and end units and one middle unit, from two straight lines whose unit
    // counts differ; what a vertex adds, from a line that zigzags a pixel every eighth unit.
    const double trialA = std::ceil(3 * unit.unitLength) + 1;
    // With a unit length of 80, trialA is 241 and trialB 402, which make 4 and 6 units: both have
    // middle units and the counts differ.
    const double trialB = trialA + std::ceil(2 * unit.unitLength) + 1;
    if (trialB < kMaxTrialLength) {
        const std::int32_t a = static_cast<std::int32_t>(trialA);
        const std::int32_t b = static_cast<std::int32_t>(trialB);
        const double unitsA = UnitsOf(trialA, unit.unitLength);
        const double unitsB = UnitsOf(trialB, unit.unitLength);
        const double callsA = CallsAlong(model, {IntPoint{0, 0}, IntPoint{a, 0}});
        // Needs two different counts, or the division below would be by zero, and a middle unit in
        // the shorter line. Very small units fail this; then all the calls go to the ends and a
        // middle unit costs 0.
        if (unitsB > unitsA && unitsA >= kFewestUnitsWithMiddle) {
            const double callsB = CallsAlong(model, {IntPoint{0, 0}, IntPoint{b, 0}});
            // If the lines of 4 and 6 units make 50 and 80 calls, a middle unit costs 30 / 2 = 15
            // and the ends 50 - 2 * 15 = 20. The bound at 0 keeps an uneven pattern from giving a
            // negative price.
            unit.middleCalls = std::max(0.0, (callsB - callsA) / (unitsB - unitsA));
            unit.endCalls = std::max(0.0, callsA - (unitsA - kStartAndEndUnits) * unit.middleCalls);
        } else {
            unit.endCalls = callsA;
        }
        // At least 1, since units shorter than 8 would give a step of 0 and a loop without end.
        const std::int32_t step =
            std::max<std::int32_t>(1, static_cast<std::int32_t>(unit.unitLength / 8));
        std::vector<IntPoint> zigzag;
        for (std::int32_t x = 0; x < b; x += step) {
            // The parity of the count so far makes y go 0, 1, 0, 1. With a unit length of 80 the
            // step is 10 and x runs from 0 to 400: 41 vertices.
            zigzag.push_back(IntPoint{x, static_cast<std::int32_t>(zigzag.size() % 2)});
        }
        const std::int32_t count = static_cast<std::int32_t>(zigzag.size());
        // The zigzag is a little longer than its width, so its units are counted from its real
        // length.
        const double units = UnitsOf(LengthOf(zigzag.data(), count), unit.unitLength);
        if (count > 2 && units >= kStartAndEndUnits) {
            // What a straight line of as many units would cost; the rest is put down to the
            // vertices. With 6 units that is 20 + 4 * 15 = 80, so 197 counted calls over 39 inner
            // vertices make 3 each.
            const double straight = unit.endCalls + (units - kStartAndEndUnits) * unit.middleCalls;
            unit.vertexCalls =
                std::max(0.0, (CallsAlong(model, zigzag) - straight) / (count - 2));
        }
    } else {
        // The unit is too long for two comparable trials. One line of the greatest trial length is
        // drawn and all its calls are put down to the ends, leaving middle units and vertices at
        // 0.
        unit.endCalls = CallsAlong(model, {IntPoint{0, 0}, IntPoint{kMaxTrialLength, 0}});
    }
    return unit;
}

// The calls of one line drawn with the unit's costs; its units added to *units.
double CallsOfLine(const KazariSenParams& r, const UnitCalls& unit, double* length,
                   double* units) {
    *length = LengthOf(r.vertices, r.vertexCount);
    *units = UnitsOf(*length, unit.unitLength);
    // The line is too short, or its units too small, to draw anything; length and units are still
    // set for the caller's totals.
    if (!(*units > 0)) {
        return 0;
    }
    // Each unit costs the drawer its work even when it draws nothing.
    const double perUnit = std::max(1.0, unit.middleCalls);
    // With 20 for the ends, 15 a middle unit and 3 a vertex, a line of 10 units and 5 vertices
    // costs 20 + 8 * 15 + 3 * 3 = 149.
    return unit.endCalls + (*units - kStartAndEndUnits) * perUnit +
           std::max(0, r.vertexCount - 2) * unit.vertexCalls;
}

}  // namespace

// Only for scenes as BuildAlongScene makes them: each call is taken as a KazariSenDraw without a
// check of its kind. For mixed scenes there is EstimateLineCalls.
AlongWork EstimateAlongWork(Scene& scene) {
    AlongWork work;
    // All totals stay at their defaults; the first call taken below needs a scene that has one.
    if (scene.calls.empty()) {
        return work;
    }
    // Must come before the trial lines, which load the definition by a path that may be relative
    // to this folder.
    WorkingFolder folder(scene.folder.empty() ? "." : scene.folder);
    // Every call of the scene has the same definition and bases: the first one stands for all.
    const UnitCalls unit = EstimateUnitCalls(*scene.calls.front());
    work.unitLength = unit.unitLength;
    for (const auto& call : scene.calls) {
        double length = 0;
        double units = 0;
        work.calls += CallsOfLine(call->KazariSen(), unit, &length, &units);
        work.pathLength += length;
        work.units += units;
    }
    // Rounded once, after the sum, so that many short lines don't each add a fraction.
    work.calls = std::ceil(work.calls);
    return work;
}

// Calls of other kinds add nothing to the result, so it is the cost of the decorative lines alone,
// not of the whole scene.
double EstimateLineCalls(Scene& scene) {
    WorkingFolder folder(scene.folder.empty() ? "." : scene.folder);
    // One trial per definition and bases, however many lines share them.
    std::map<std::string, UnitCalls> units;
    double calls = 0;
    for (const auto& call : scene.calls) {
        if (call->Kind() != CallKind::kKazariSenDraw) {
            continue;
        }
        const KazariSenParams& r = call->KazariSen();
        FilePath path;
        FormDefinitionPath(r, path);
        // The line breaks keep the parts apart: without them, bases 1 and 23 would give the same
        // key as 12 and 3.
        const std::string key = std::string(path.Full()) + '\n' +
                                std::to_string(r.patternLengthBase) + '\n' +
                                std::to_string(r.bandWidthBase);
        auto found = units.find(key);
        if (found == units.end()) {
            // The trial lines are drawn with the first call that has this key; later ones reuse
            // its costs.
            found = units.emplace(key, EstimateUnitCalls(*call)).first;
        }
        double length = 0;
        double lineUnits = 0;
        calls += CallsOfLine(r, found->second, &length, &lineUnits);
    }
    return std::ceil(calls);
}

// The defaults and the tolerance are written out by hand in this text, so a change to one of them
// has to be made here too.
const char* const kAlongHelp =
    "With --along DRAWING.svg instead of a scene, every subpath of the drawing becomes one\n"
    "KazariSenDraw call: flattened to a polyline within 0.25 canvas units (arcs to cubics\n"
    "within half of it, then chords within the other half), its vertices rounded to whole\n"
    "units, drawn with --definition LINE.KZS (the record's folder is the definition's\n"
    "folder as typed, from the current folder; --verbose shows it), the bases of --bases\n"
    "L W (default 40 20), the mode of --mode M (default 2), in the path's stroke colour\n"
    "(#rgb or #rrggbb; black otherwise). The canvas has the drawing's size (width and\n"
    "height, or its viewBox), the viewBox fitted into it as its preserveAspectRatio says;\n"
    "--size W[xH] gives the canvas in pixels instead (the paths are flattened on it). The\n"
    "drawing calls are worked out before drawing (each path's length over the unit length,\n"
    "times the calls of a unit); past --max-calls N (default 2000000) nothing is drawn.\n";

// The options are bound by pointer and filled in during parsing, so *options must outlive the
// command's parse.
void AddAlongOptions(CLI::App& command, AlongOptions* options) {
    command.add_option("--along", options->drawing,
                       "An SVG drawing whose paths the decorative line follows");
    command.add_option("--definition", options->definition,
                       "With --along: the definition file (.KZS)");
    command
        .add_option(
            "--bases",
            [options](const CLI::results_t& r) {
                // Returning false makes the library report the value as invalid.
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
    command
        .add_option(
            "--size",
            [options](const CLI::results_t& r) {
                if (r.size() != 1) {
                    return false;
                }
                const std::string& text = r[0];
                // For "800x600" x is 3, giving "800" and "600". For "800" there is no x: the whole
                // text is the width and height stays 0.
                const std::size_t x = text.find('x');
                std::int32_t width = 0;
                std::int32_t height = 0;
                if (!CLI::detail::lexical_cast(text.substr(0, x), width) ||
                    (x != std::string::npos &&
                     !CLI::detail::lexical_cast(text.substr(x + 1), height)) ||
                    width < 1 || width > kMaxCanvasSide ||
                    (x != std::string::npos && (height < 1 || height > kMaxCanvasSide))) {
                    return false;
                }
                // Stored only once both sides have passed. A height of 0 tells BuildAlongScene to
                // work it out from the drawing's proportions.
                options->canvasWidth = width;
                options->canvasHeight = height;
                return true;
            },
            "With --along: the canvas in pixels, W or WxH (1 to " +
                std::to_string(kMaxCanvasSide) + "); the paths are flattened on it")
        ->type_name("W[xH]");
    command
        .add_option("--max-calls", options->maxCalls,
                    "With --along: the drawing calls allowed, worked out before drawing "
                    "(default 2000000)")
        ->check(CLI::PositiveNumber);
    command.add_flag("--verbose", options->verbose,
                     "With --along: say how the records' folder and definition name were formed");
}

// On false, *error says why and nothing is to be drawn. The scene is left alone by the failures up
// to the verbose note; the check against the call limit comes after it has been rebuilt and clears
// its calls.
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
    ListAlongNotes(options.drawing, drawing.notes, err);
    if (!drawing.hasSize) {
        *error = options.drawing + ": the drawing has neither a width and height nor a viewBox";
        return false;
    }
    // Set before the transform is made, so the paths are scaled to the new canvas first and the
    // flattening tolerance holds in its pixels. A 400 by 300 drawing with a width of 800 alone
    // gets round(800 * 300 / 400) = 600; a very flat one gets at least 1.
    if (options.canvasWidth > 0) {
        const double width = options.canvasWidth;
        const double height = options.canvasHeight > 0
                                  ? double(options.canvasHeight)
                                  : std::max(1.0, std::round(width * drawing.height / drawing.width));
        drawing.width = width;
        drawing.height = height;
    }
    std::vector<svg::Polyline> polylines;
    std::vector<svg::DrawingNote> notes;
    const bool flattened = svg::FlattenDrawing(drawing, svg::CanvasTransform(drawing),
                                               svg::kFlattenTolerance, &polylines, &notes);
    // Listed before the result is looked at, so the notes appear even when the flattening fails.
    ListAlongNotes(options.drawing, notes, err);
    if (!flattened) {
        *error = options.drawing + ": the paths flatten to more than " +
                 std::to_string(svg::kMaxPolylinePoints) + " points";
        return false;
    }

    const std::filesystem::path definition = std::filesystem::u8path(options.definition);
    // The calls run in the current folder: the definition's folder is named from it.
    std::string folder;
    if (!RecordFolderFor(FolderOfTyped(options.definition), "", &folder, error)) {
        *error = options.definition + ": " + *error;
        return false;
    }
    // For lines/rope.KZS, mode 2 gives "rope.KZS", mode 3 "rope", and other modes below 100 the
    // name as typed. From 100 on it stays empty.
    std::string name;
    if (options.mode == kModeName) {
        name = definition.filename().u8string();
    } else if (options.mode == kModeNameNoExtension) {
        name = definition.stem().u8string();
    } else if (options.mode < kModeNumbered) {
        name = options.definition;
    }
    std::string folderCp932;
    std::string nameCp932;
    // The record holds code page 932 bytes, so a name with a character outside that page can't be
    // passed on, even if the file exists.
    if (!Utf8ToCp932(folder, &folderCp932) || !Utf8ToCp932(name, &nameCp932)) {
        *error = options.definition + ": the name cannot be written in the library's code page";
        return false;
    }
    // Measured in converted bytes, since a kanji takes two. Equality is refused as well, because
    // the copy into the record below writes no terminating zero and one byte must be left for it.
    if (folderCp932.size() >= FILIGRA_FOLDER_SIZE) {
        *error = options.definition + ": the folder's name is longer than the record holds";
        return false;
    }

    if (options.verbose) {
        err << "filigra: note: --definition " << options.definition << ": each line's record has folder \""
            << folder << "\" (the definition's folder, from the current folder), definitionMode "
            << options.mode << " and definitionName \"" << name << "\"\n";
    }
    scene->calls.clear();
    // The records' folder is already named from the current folder, so the estimate must not move
    // elsewhere first.
    scene->folder = ".";
    scene->hasCanvas = true;
    // Rounded up so that a width of 210.5 keeps its last half unit, in 211. The bound comes before
    // the cast, as converting a double too large for int32 is undefined.
    scene->canvas.width = static_cast<std::int32_t>(
        std::min(std::ceil(drawing.width), double(std::numeric_limits<std::int32_t>::max())));
    scene->canvas.height = static_cast<std::int32_t>(
        std::min(std::ceil(drawing.height), double(std::numeric_limits<std::int32_t>::max())));
    for (const svg::Polyline& polyline : polylines) {
        std::vector<IntPoint> vertices;
        bool reachable = true;
        for (const Geom::Point& p : polyline.points) {
            // Negated so that NaN fails too, and done before the rounding, whose result might not
            // fit an int32.
            if (!(std::fabs(p[Geom::X]) <= kMaxVertex && std::fabs(p[Geom::Y]) <= kMaxVertex)) {
                reachable = false;
                break;
            }
            const IntPoint v{static_cast<std::int32_t>(std::lround(p[Geom::X])),
                             static_cast<std::int32_t>(std::lround(p[Geom::Y]))};
            // Points that round to the same unit are kept once: (0.9, 2.8) and (1.2, 3.1) both
            // become (1, 3). Repeats would add vertices without length and raise the estimate.
            if (vertices.empty() || vertices.back().x != v.x || vertices.back().y != v.y) {
                vertices.push_back(v);
            }
        }
        // One far point drops its whole polyline, since a line cut short would look finished; the
        // other lines go on.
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
        // The colour is packed as 0xRRGGBB: 0xFF8000 gives 255, 128 and 0. Without a colour the
        // line is black.
        record.lineRed = polyline.hasColour ? (polyline.colour >> 16) & 0xFF : 0;
        record.lineGreen = polyline.hasColour ? (polyline.colour >> 8) & 0xFF : 0;
        record.lineBlue = polyline.hasColour ? polyline.colour & 0xFF : 0;
        record.definitionMode = options.mode;
        record.patternLengthBase = options.lengthBase;
        record.bandWidthBase = options.widthBase;
        // Read before the move on the next line empties the vector.
        const std::int32_t count = static_cast<std::int32_t>(vertices.size());
        call->SetVertices(std::move(vertices), count);
        call->SetDefinitionName(nameCp932);
        scene->calls.push_back(std::move(call));
    }

    // Comes last because it prices the finished records: vertices, bases, folder and name must all
    // be set.
    const AlongWork work = EstimateAlongWork(*scene);
    // A count equal to the limit is still allowed.
    if (work.calls > options.maxCalls) {
        *error = options.drawing + ": the decorative lines would make about " +
                 Grouped(work.calls) + " drawing calls (" + Grouped(work.units) +
                 " units of " + Real(work.unitLength) + " along " +
                 Grouped(work.pathLength) + " canvas units of path), more than the " +
                 Grouped(options.maxCalls) +
                 " allowed; nothing drawn (--max-calls N allows more, a smaller --size or "
                 "larger --bases fewer)";
        // Emptied so that a caller can't draw the refused lines by accident.
        scene->calls.clear();
        return false;
    }
    // Also reached when each line was left out or too short: the scene then has a canvas and no
    // calls.
    return true;
}

}  // namespace filigra::tools
