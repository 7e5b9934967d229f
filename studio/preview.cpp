#include "studio/preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "kazarisen/definition_modes.h"
#include "kazarisen/kazarisen.h"
#include "render/drawing_list.h"
#include "render/counting_sink.h"
#include "studio/definition_documents.h"
#include "svg/svg_drawing.h"
#include "svg/svg_flatten.h"

namespace filigra::studio {

using tools::DrawingList;

namespace {

// Limits of the values a request may give.
constexpr std::int64_t kMaxVertices = 100000;
constexpr std::int64_t kMaxVertexCoordinate = 10000000;
constexpr std::int64_t kMinBase = 2;
constexpr std::int64_t kMaxBase = 100000;
// The preview's definition is the numbered file "1.KZS" of the private folder.
constexpr std::int32_t kPreviewNumber = 1;
// The scales a picture download may ask for (pixels, or points, a drawing unit).
constexpr double kMinPictureScale = 0.01;
constexpr double kMaxPictureScale = 100.0;

// A picture that would be too large, with the largest scale that makes it fit.
struct PictureTooLarge {
    std::string reason;
    double largestScale;
};
// The most units a preview cuts its line into: the library draws every unit, so a long line
// in tiny units (a small HABA=, a small base) would hold the studio for minutes.
constexpr double kMaxPreviewUnits = 20000.0;
// The drawing's curves are kept within this distance, in pixels of its canvas: a sixteenth,
// four steps of the grid its points are given in, finer than the tool's --along takes them
// (a quarter), for the preview zoomed in far.
constexpr double kPathTolerance = 4.0 / kPathGrid;
// HABA= 200 lays the patterns at the host's bases as given.
constexpr double kFullWidth = 200.0;

// The drawing calls of the lines, estimated before they are drawn, as `render --along`
// does: the definition drawn once along a straight line of a few units, its calls per unit
// times the units of each line (the patterns' records counted by the drawing itself).
double EstimatedCalls(const KazariSenParams& params, double unit, const std::vector<double>& lengths) {
    double perUnit = 0.0;
    const double trialLength = std::ceil(3 * unit) + 1;
    // A unit longer than any line: each line is drawn as one start and end.
    if (trialLength < 1.0e6) {
        KazariSenParams trial = params;
        const IntPoint line[2] = {IntPoint{0, 0}, IntPoint{static_cast<std::int32_t>(trialLength), 0}};
        trial.vertices = line;
        trial.vertexCount = 2;
        tools::CountingSink counter;
        counter.Install();
        KazariSenDraw(&trial);
        counter.Uninstall();
        perUnit = counter.calls / std::max(1.0, std::floor(trialLength / unit));
    }
    double calls = 0.0;
    for (const double length : lengths) {
        calls += perUnit * (std::max(1.0, std::ceil(length / unit)) + 1);
    }
    return calls;
}

// What names a path for the page: its element's id, else its paint as the drawing gives it
// ("stroke #204080", "fill red"), else its element; a name given before (another subpath
// of the element, another element of that colour) gets its count: "leaf (2)".
std::string PathName(const svg::DrawnPath& drawn, std::map<std::string, int>& names) {
    std::string name = !drawn.id.empty()       ? drawn.id
                       : drawn.stroke != "none" ? "stroke " + drawn.stroke
                       : drawn.fill != "none"   ? "fill " + drawn.fill
                                                : drawn.element;
    const int given = ++names[name];
    return given == 1 ? name : name + " (" + std::to_string(given) + ")";
}

}  // namespace

// The records a part is drawn with: the file of the folder as it is on disk, unless the
// asking page has the pattern open and modified, whose unsaved records it then sees (and
// `unsaved` says so). Another page's open documents are never drawn. False when there is
// no such pattern.
bool Preview::PartRecords(const std::string& utf8, const std::string& page,
                          std::vector<ShapeRecord>* records, bool* unsaved) {
    *unsaved = false;
    if (PatternDoc* own = state_.UnsavedPattern(utf8, page)) {
        *records = RecordsOf(own->pattern);
        *unsaved = true;
        return true;
    }
    std::string path;
    if (!state_.files.PatternPath(utf8, &path)) {
        return false;
    }
    Pattern pattern;
    pattern.Path().SetFull(path.c_str());
    if (!pattern.Load()) {
        return false;
    }
    *records = RecordsOf(pattern);
    return true;
}

// Writes the part's pattern to the private folder (only when it changed since it was
// last written there) and gives its path, or "" when the part has none.
std::string Preview::PreviewPattern(int part, const std::string& utf8, const std::string& page,
                                   bool* unsaved) {
    std::vector<ShapeRecord> records;
    *unsaved = false;
    if (utf8.empty() || !PartRecords(utf8, page, &records, unsaved)) {
        return "";
    }
    const std::string path = state_.config.tempFolder + kPartNames[part] + ".KSP";
    auto it = state_.previewFiles.find(path);
    if (it != state_.previewFiles.end() && it->second.size() == records.size() &&
        std::equal(records.begin(), records.end(), it->second.begin(),
                   [](const ShapeRecord& a, const ShapeRecord& b) {
                       return std::memcmp(&a, &b, sizeof a) == 0;
                   })) {
        return path;
    }
    Pattern pattern;
    pattern.Path().SetFull(path.c_str());
    // Save stops at an invalid record; the rest then does not reach the preview, as it
    // would not reach the file.
    SetRecords(pattern, records);
    pattern.Save();
    state_.previewFiles[path] = records;
    return path;
}

json Preview::Draw(const DefinitionState& state, const std::vector<std::vector<IntPoint>>& lines,
                   std::int32_t lengthBase, std::int32_t bandBase, std::int32_t alignment,
                   const std::int32_t colour[3], std::string* picture,
                   tools::PictureFormat format, double scale, double* budget,
                   const std::string& page) {
    double length = 0.0;
    std::vector<double> lengths;
    std::size_t vertexCount = 0;
    for (const std::vector<IntPoint>& vertices : lines) {
        double along = 0.0;
        for (std::size_t i = 1; i < vertices.size(); ++i) {
            along += std::hypot(static_cast<double>(vertices[i].x) - vertices[i - 1].x,
                                static_cast<double>(vertices[i].y) - vertices[i - 1].y);
        }
        lengths.push_back(along);
        length += along;
        vertexCount += vertices.size();
    }
    const double unit = lengthBase * state.width / kFullWidth;
    if (!(unit > 0.0) || !std::isfinite(unit) || length / unit > kMaxPreviewUnits) {
        throw Refusal(422, std::string("not drawn: ") +
                               (lines.size() == 1 ? "the line of length " : "the lines of length ") + RealText(length) + " in units of " +
                               RealText(unit) + " would have more than " +
                               RealText(kMaxPreviewUnits) +
                               " units; take a larger pattern length base or HABA=");
    }
    std::string partPaths[3];
    json missing = json::array();
    json unsaved = json::array();
    for (int p = 0; p < 3; ++p) {
        bool own = false;
        partPaths[p] = PreviewPattern(p, state.parts[p], page, &own);
        if (partPaths[p].empty()) {
            missing.push_back(kPartNames[p]);
        }
        if (own && std::find(unsaved.begin(), unsaved.end(), state.parts[p]) == unsaved.end()) {
            unsaved.push_back(state.parts[p]);
        }
    }
    // The definition file is written again only when what it is written from changed: a
    // save is flushed to the disk, which a drag's previews would wait for every time.
    char width[40];
    std::snprintf(width, sizeof width, "%a", state.width);
    const std::string written = partPaths[0] + '\n' + partPaths[1] + '\n' + partPaths[2] + '\n' +
                                state.comment + '\n' + width;
    if (written != state_.previewDefinition) {
        KazariSenDef definition;
        const std::string definitionPath =
            state_.config.tempFolder + std::to_string(kPreviewNumber) + ".KZS";
        definition.Path().SetFull(definitionPath.c_str());
        FillDefinition(state_, state, definition, partPaths);
        state_.previewDefinition = definition.Save() ? written : std::string();
    }

    KazariSenParams params;
    std::memset(&params, 0, sizeof params);
    std::snprintf(params.folder, sizeof params.folder, "%s", state_.config.tempFolder.c_str());
    params.lineRed = colour[0];
    params.lineGreen = colour[1];
    params.lineBlue = colour[2];
    params.definitionMode = (kThousandsCentred + alignment) * kNumberedModeRange + kPreviewNumber;
    params.definitionName = "";
    params.patternLengthBase = lengthBase;
    params.bandWidthBase = bandBase;
    params.limitRect = nullptr;

    // The work bounded before it starts, for the page's drawing and a download at any scale.
    const double calls =
        EstimatedCalls(params, unit, lengths) + static_cast<double>(vertexCount);
    // Whatever the scale of the picture: the calls are the same.
    const double most = state_.config.maxDrawingCalls;
    if (calls > most) {
        throw Refusal(422, std::string("not drawn: ") +
                               (lines.size() == 1 ? "the line" : "the lines") +
                               " would make about " + RealText(std::ceil(calls)) +
                               " drawing calls, more than the " + RealText(most) +
                               " drawn at once; take a larger pattern length base or patterns "
                               "of fewer shapes");
    }
    if (budget != nullptr) {
        if (calls > *budget) {
            throw Refusal(422, "not drawn: the drawings listed before it used the budget of "
                               "drawing calls that one list is drawn with");
        }
        *budget -= calls;
    }
    // Every line is drawn; the result is 1 when the library drew every one (0 names the
    // definition's missing parts, the same for every line).
    std::int32_t result = 1;
    auto drawAll = [&] {
        for (const std::vector<IntPoint>& vertices : lines) {
            params.vertexCount = static_cast<std::int32_t>(vertices.size());
            params.vertices = vertices.data();
            result = std::min(result, KazariSenDraw(&params));
        }
    };
    json answer;
    if (picture != nullptr) {
        tools::BoundsSink bounds;
        bounds.Install();
        drawAll();
        bounds.Uninstall();
        const tools::PictureFrame frame =
            tools::FitFrame(bounds.Bounds(), scale, PackColour(255, 255, 255));
        int width = 0;
        int height = 0;
        std::string error;
        const double side = std::max(frame.width, frame.height);
        if (!tools::PictureSize(frame, &width, &height, &error) &&
            std::ceil(side * scale) > tools::kMaxPictureSide) {
            // To the thousandth below, so that the sides, rounded up, stay within the limit.
            const double largest = std::floor(tools::kMaxPictureSide / side * 1000.0) / 1000.0;
            throw PictureTooLarge{
                "the picture would be " + RealText(std::ceil(frame.width * scale)) + " x " +
                    RealText(std::ceil(frame.height * scale)) + "; a side may be at most " +
                    std::to_string(tools::kMaxPictureSide) + ": download at a scale of at most " +
                    RealText(largest),
                largest};
        }
        if (!tools::RenderPicture(
                format, frame, [&] { result = 1; drawAll(); }, picture, &error)) {
            throw Refusal(422, "no picture: " + error);
        }
        return {{"result", result}};
    }
    DrawingList list(kMaxDrawnItems);
    list.Install();
    drawAll();
    list.Uninstall();
    return {{"result", result},
            {"missing", std::move(missing)},
            {"unsaved", std::move(unsaved)},
            {"drawing", DrawingJson(list)}};
}

json Preview::PathsOfDrawing(const json& body) {
    const std::string text = Text(body, "svg");
    svg::Drawing drawing;
    svg::DrawingError fault;
    if (!svg::ParseDrawing(text.data(), text.size(), &drawing, &fault)) {
        throw Refusal(422, svg::DrawingMessage("the drawing", fault.line, fault.column, fault.reason));
    }
    if (!drawing.hasSize) {
        throw Refusal(422, "the drawing has neither a width and height nor a viewBox");
    }
    std::vector<svg::Polyline> polylines;
    std::vector<svg::DrawingNote> notes = drawing.notes;
    if (!svg::FlattenDrawing(drawing, svg::CanvasTransform(drawing), kPathTolerance,
                             &polylines, &notes)) {
        throw Refusal(422, "the paths flatten to more than " +
                               std::to_string(svg::kMaxPolylinePoints) + " points");
    }
    json paths = json::array();
    std::map<std::string, int> names;
    std::size_t points = 0;
    for (const svg::Polyline& polyline : polylines) {
        // Points on the grid of 1/kPathGrid pixel; one that repeats the one before is left out.
        std::vector<double> flat;
        for (const Geom::Point& p : polyline.points) {
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) ||
                std::fabs(p[0]) > kMaxVertexCoordinate || std::fabs(p[1]) > kMaxVertexCoordinate) {
                flat.clear();
                break;
            }
            const double x = std::round(p[0] * kPathGrid) / kPathGrid;
            const double y = std::round(p[1] * kPathGrid) / kPathGrid;
            const std::size_t n = flat.size();
            if (n >= 2 && flat[n - 2] == x && flat[n - 1] == y) {
                continue;
            }
            flat.insert(flat.end(), {x == 0.0 ? 0.0 : x, y == 0.0 ? 0.0 : y});
        }
        if (flat.size() < 4) {
            continue;
        }
        points += flat.size() / 2;
        if (points > static_cast<std::size_t>(kMaxVertices)) {
            throw Refusal(422, "the paths have more than " + std::to_string(kMaxVertices) +
                                   " vertices, the most a preview draws along");
        }
        if (paths.size() == kMaxPreviewLines) {
            throw Refusal(422, "the drawing has more than " + std::to_string(kMaxPreviewLines) +
                                   " paths, the most a preview draws along at once");
        }
        const svg::DrawnPath& drawn = drawing.paths[polyline.path];
        json path = {{"name", PathName(drawn, names)}, {"points", std::move(flat)}};
        if (!drawn.id.empty()) {
            path["id"] = drawn.id;
        }
        if (drawn.stroke != "none") {
            path["stroke"] = drawn.stroke;
        }
        if (drawn.fill != "none") {
            path["fill"] = drawn.fill;
        }
        paths.push_back(std::move(path));
    }
    json noteTexts = json::array();
    for (const svg::DrawingNote& note : notes) {
        if (note.geometryLost) {
            noteTexts.push_back(svg::DrawingMessage(note.element, note.line, note.column, note.reason));
        }
    }
    return {{"paths", std::move(paths)},
            {"width", drawing.width},
            {"height", drawing.height},
            {"notes", std::move(noteTexts)}};
}

HttpResponse Preview::Request(const json& body) {
    DefinitionState state;
    if (Has(body, "doc")) {
        state = state_.DefinitionOf(body).state;
    } else {
        const json& parts = Field(body, "parts");
        if (!parts.is_array() || parts.size() != 3) {
            Bad("\"parts\" must list the start, middle and end patterns");
        }
        for (int p = 0; p < 3; ++p) {
            if (!parts[p].is_string()) {
                Bad("a part must be a pattern's name or \"\"");
            }
            state.parts[p] = parts[p].get<std::string>();
        }
        state.width = Has(body, "width")
                          ? Real(body.at("width"), "\"width\"", 0.0, kMaxDefinitionWidth)
                          : 200.0;
    }
    // One line (`vertices`) or several drawn together (`lines`, a list of vertex lists):
    // from 2 to kMaxVertices vertices all lines together, each line at least 2.
    std::vector<std::vector<IntPoint>> lines;
    std::size_t total = 0;
    auto readLine = [&](const json& vertexList, const char* what) {
        if (!vertexList.is_array() || vertexList.size() < 2 ||
            vertexList.size() > static_cast<std::size_t>(kMaxVertices) - total) {
            Bad(std::string(what) + " must list from 2 to " + std::to_string(kMaxVertices) +
                (Has(body, "lines") ? " points, all lines together" : " points"));
        }
        std::vector<IntPoint> vertices;
        vertices.reserve(vertexList.size());
        for (const json& v : vertexList) {
            if (!v.is_array() || v.size() != 2) {
                Bad("a vertex must be [x, y]");
            }
            vertices.push_back(
                {static_cast<std::int32_t>(
                     IntValue(v[0], "a vertex's x", -kMaxVertexCoordinate, kMaxVertexCoordinate)),
                 static_cast<std::int32_t>(
                     IntValue(v[1], "a vertex's y", -kMaxVertexCoordinate, kMaxVertexCoordinate))});
        }
        total += vertices.size();
        lines.push_back(std::move(vertices));
    };
    if (Has(body, "lines")) {
        const json& list = body.at("lines");
        if (!list.is_array() || list.empty() || list.size() > kMaxPreviewLines) {
            Bad("\"lines\" must list from 1 to " + std::to_string(kMaxPreviewLines) + " lines");
        }
        for (const json& line : list) {
            readLine(line, "a line");
        }
    } else {
        readLine(Field(body, "vertices"), "\"vertices\"");
    }
    const std::int32_t lengthBase = Int(body, "lengthBase", kMinBase, kMaxBase);
    const std::int32_t bandBase = Int(body, "bandBase", kMinBase, kMaxBase);
    const std::int32_t alignment = IntOr(body, "alignment", 0, 2, 0);
    std::int32_t colour[3] = {0, 0, 0};
    if (Has(body, "colour")) {
        const json& c = body.at("colour");
        if (!c.is_array() || c.size() != 3) {
            Bad("\"colour\" must be [red, green, blue]");
        }
        for (int i = 0; i < 3; ++i) {
            colour[i] = static_cast<std::int32_t>(IntValue(c[i], "a colour component", 0, 255));
        }
    }
    const std::string format = Has(body, "format") ? Text(body, "format") : "json";
    const std::string page = PageOf(body);
    HttpResponse response;
    if (format == "png" || format == "svg") {
        const double scale =
            Has(body, "scale")
                ? Real(body.at("scale"), "\"scale\"", kMinPictureScale, kMaxPictureScale)
                : 1.0;
        std::string picture;
        try {
            Draw(state, lines, lengthBase, bandBase, alignment, colour, &picture,
                 format == "png" ? tools::PictureFormat::kPng : tools::PictureFormat::kSvg, scale,
                 nullptr, page);
        } catch (const PictureTooLarge& tooLarge) {
            // The page offers the scale that fits.
            return JsonAnswer({{"error", tooLarge.reason}, {"largestScale", tooLarge.largestScale}},
                              422);
        }
        response.contentType = format == "png" ? "image/png" : "image/svg+xml";
        response.body = std::move(picture);
        response.headers.push_back(
            {"Content-Disposition", "attachment; filename=\"preview." + format + "\""});
        return response;
    }
    if (format != "json") {
        Bad("\"format\" must be \"json\", \"png\" or \"svg\"");
    }
    response.body = Draw(state, lines, lengthBase, bandBase, alignment, colour, nullptr,
                         tools::PictureFormat::kPng, 1.0, nullptr, page)
                        .dump();
    return response;
}

}  // namespace filigra::studio
