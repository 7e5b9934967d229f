/*
 * Turns a scene's records into what the page shows: the drawing as JSON text, the size of the area
 * to show, and what the hatch angles do. DrawScene first asks the checks whether the scene may be
 * drawn, then runs it while a DrawingList is installed, and SceneDrawingText turns the recorded
 * items into layers that share one table of pens. The list has to be installed before the run and
 * read after it. SceneView and SceneEffects need no run and work from the records alone.
 */
#include "studio/scene_drawing.h"

#include <stdio.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

#include "render/cairo_sink.h"
#include "render/drawing_list.h"
#include "studio/folder_files.h"
#include "studio/json_helpers.h"
#include "studio/scene_fields.h"

namespace filigra::studio {

namespace {

using Json = SceneJson;
using tools::DrawingList;
using tools::DrawnItem;

// Space around the vertices of a scene without a canvas, in drawing units.
constexpr std::int32_t kViewMargin = 10;

// The red is in the lowest byte, so a packed 0x0000FF gives "#ff0000". Eight bytes are exactly the
// sign, six digits and the terminator; the masks keep each part to two digits.
std::string ColourText(std::int32_t packed) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", packed & 0xFF, (packed >> 8) & 0xFF,
                  (packed >> 16) & 0xFF);
    return text;
}

// The drawing as the page draws it: layers in call order, each with the clip polygon that
// holds while it is drawn (or null) and its pens, lines (x1, y1, x2, y2, pen) and fills;
// written as the JSON text its tree would dump as, without the tree.
std::string SceneDrawingText(const DrawingList& list) {
    std::string layers = "[";
    std::string pens = "[";
    // Each distinct colour, width and style is written to the pens once. The index is the map's
    // size before the insertion, so it equals the pen's place in the JSON array.
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::int32_t> penIndex;
    std::string clip = "null";
    std::string lines;
    std::string fills;
    bool firstLayer = true;
    // Ends the current layer under the clip text as it stands, and writes nothing when no line or
    // fill was gathered. It leaves the clip alone: the caller changes it afterwards.
    auto flush = [&]() {
        if (!lines.empty() || !fills.empty()) {
            layers += firstLayer ? "{\"clip\":" : ",{\"clip\":";
            firstLayer = false;
            layers += clip;
            layers += ",\"lines\":[";
            layers += lines;
            layers += "],\"fills\":[";
            layers += fills;
            layers += "]}";
        }
        lines.clear();
        fills.clear();
    };
    // Puts a comma before a number unless it opens the list, so the points (1, 2) and (3, 4)
    // become the flat [1,2,3,4].
    auto number = [](std::string& out, std::int32_t value) {
        if (!out.empty() && out.back() != '[') {
            out += ',';
        }
        AppendInt(out, value);
    };
    for (const DrawnItem& item : list.Items()) {
        if (item.kind == DrawnItem::kClipStart) {
            // The items gathered so far were drawn under the old clip, so they are written out
            // before the clip text is replaced.
            flush();
            clip = "[";
            for (std::int32_t i = 0; i < item.clipCount; ++i) {
                const IntPoint& p = list.ClipPoints()[item.clipFirst + i];
                number(clip, p.x);
                number(clip, p.y);
            }
            clip += ']';
        } else if (item.kind == DrawnItem::kClipEnd) {
            flush();
            clip = "null";
        } else if (item.kind == DrawnItem::kLine && item.pen.enabled != 0) {
            // The width is raised to 1 before the key is made, so pens of width 0 and 1 share one
            // entry.
            const std::int32_t width = std::max<std::int32_t>(item.pen.width, 1);
            const auto key = std::make_tuple(item.pen.colour, width, item.pen.style);
            auto found = penIndex.find(key);
            if (found == penIndex.end()) {
                const std::int32_t index = static_cast<std::int32_t>(penIndex.size());
                found = penIndex.emplace(key, index).first;
                pens += index == 0 ? "[\"" : ",[\"";
                pens += ColourText(item.pen.colour);
                pens += "\",";
                AppendInt(pens, width);
                pens += ',';
                AppendInt(pens, item.pen.style);
                pens += ']';
            }
            // Five numbers a line, without inner brackets: a line from (0, 0) to (10, 5) with the
            // first pen adds 0,0,10,5,0.
            for (const std::int32_t v : {item.x1, item.y1, item.x2, item.y2, found->second}) {
                if (!lines.empty()) {
                    lines += ',';
                }
                AppendInt(lines, v);
            }
        } else if (item.kind == DrawnItem::kFill && item.brush.enabled != 0) {
            fills += fills.empty() ? "[" : ",[";
            for (const std::int32_t v : {item.x1, item.y1, item.x2, item.y2}) {
                AppendInt(fills, v);
                fills += ',';
            }
            fills += '"';
            fills += ColourText(item.brush.colour);
            fills += "\"]";
        }
    }
    // What follows the last clip change has no later item to end its layer; without this call it
    // would be lost.
    flush();
    return "{\"pens\":" + pens + "],\"layers\":" + layers + "],\"cut\":" +
           (list.Dropped() > 0 ? "true" : "false") + "}";
}

// Whether the reader would note something of the scene's text (a colour outside 0 to 255):
// its notes name where in the text, so such a scene is drawn from its text.
bool ReaderNotes(const SceneRecords& scene) {
    for (const SceneCall& call : scene.calls) {
        for (const char* key : {"lineRed", "lineGreen", "lineBlue", "backRed", "backGreen", "backBlue"}) {
            // The keys of both kinds of call are tried on each record; a null answer is passed
            // over.
            const std::int32_t* value = IntField(*call.record, key);
            if (value != nullptr && (*value < 0 || *value > 255)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// A refusal from the checks returns before anything is run, with the drawing still the text
// "null". The budget and `spent` serve that check alone.
SceneDrawn DrawScene(const SceneChecks& checks, const SceneRecords& scene, const std::string& name,
                     std::size_t limit, double budget, double* spent) {
    SceneDrawn answer;
    const std::string reason = checks.NotDrawn(scene, budget, spent);
    if (!reason.empty()) {
        answer.messages.push_back("not drawn in the studio: " + reason);
        return answer;
    }
    DrawingList list(limit);
    list.Install();
    // The records are run directly when that service is set and the reader would have nothing to
    // note; otherwise they are written as text and read again.
    const SceneRun run =
        ReaderNotes(scene) || !checks.services.runRecords
            ? checks.services.run(RecordsText(scene, checks.codec), name, checks.files.Folder())
            : checks.services.runRecords(scene, name, checks.files.Folder());
    list.Uninstall();
    // A failed read does not end the answer: its error becomes the first message, and the drawing
    // is made from whatever the list holds.
    if (!run.read) {
        answer.messages.push_back(run.error);
    }
    std::istringstream lines(run.messages);
    std::string line;
    while (std::getline(lines, line)) {
        // The prefix is nine characters long, so "filigra: x" is shown as "x"; other lines stay
        // whole.
        answer.messages.push_back(line.compare(0, 9, "filigra: ") == 0 ? line.substr(9) : line);
    }
    answer.drawing = SceneDrawingText(list);
    answer.results = run.results;
    return answer;
}

// Without a canvas the area starts at the origin, so negative coordinates do not widen it.
// Vertices reaching (200, 90) give 210 by 100 before the cap on a picture's side.
SceneJson SceneView(const SceneRecords& scene) {
    if (scene.canvas.given) {
        return CanvasJson(scene.canvas);
    }
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    for (const SceneCall& c : scene.calls) {
        for (const IntPoint& v : *c.vertices) {
            right = std::max(right, v.x);
            bottom = std::max(bottom, v.y);
        }
    }
    return {{"width", std::min(right + kViewMargin, tools::kMaxPictureSide)},
            {"height", std::min(bottom + kViewMargin, tools::kMaxPictureSide)},
            {"background", {255, 255, 255}}};
}

// A line still gets its empty object, so that an entry's place equals its call's index.
SceneJson SceneEffects(const SceneRecords& scene) {
    Json effects = Json::array();
    for (const SceneCall& c : scene.calls) {
        if (c.record->hatch) {
            effects.push_back({{"angle1", AngleEffect(false, c.record->hatching.angle1)},
                               {"angle2", AngleEffect(true, c.record->hatching.angle2)}});
        } else {
            effects.push_back(Json::object());
        }
    }
    return effects;
}

}  // namespace filigra::studio
