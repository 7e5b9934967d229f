#include "studio/studio_api.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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
#include "foundation/toolbox.h"
#include "host/drawlib.h"
#include "kazarisen/definition_modes.h"
#include "kazarisen/kazarisen.h"
#include "pattern/pattern.h"
#include "platform/posix/posix_host.h"
#include "render/cairo_sink.h"
#include "render/drawing_list.h"
#include "render/pattern_view.h"

namespace filigra::studio {

using nlohmann::json;
using tools::DrawingList;
using tools::DrawnItem;

namespace {

// The most drawing calls one answer carries; a drawing beyond it is cut (and says so).
constexpr std::size_t kMaxDrawnItems = 400000;
// Undo steps kept per document; the oldest go first.
constexpr std::size_t kMaxUndoSteps = 1000;
// Limits of the values a request may give.
constexpr std::int64_t kMaxOrigin = 1000000;
constexpr std::int64_t kMaxScalePercent = 100000;
constexpr std::int64_t kMaxDelta = 1000000;
constexpr double kMaxCoordinate = 1.0e9;
constexpr std::int64_t kMaxShapeWidth = 10000;
constexpr std::int64_t kMaxVertices = 100000;
constexpr std::int64_t kMaxVertexCoordinate = 10000000;
constexpr std::int64_t kMinBase = 2;
constexpr std::int64_t kMaxBase = 100000;
constexpr double kMaxDefinitionWidth = 100000.0;
constexpr std::size_t kMaxCommentBytes = KazariSenDef::kCommentSize - 1;
constexpr std::int32_t kHighestNumber = kNumberedModeRange - 1;  // "0.KZS" to "999.KZS"
// The preview's definition is the numbered file "1.KZS" of the private folder.
constexpr std::int32_t kPreviewNumber = 1;
// Thumbnails of the catalogue, in pixels.
constexpr std::int32_t kThumbSide = 72;
constexpr std::int32_t kThumbMargin = 6;
constexpr std::int32_t kThumbLineLength = 200;
constexpr std::int32_t kThumbBase = 40;
// The preview's picture downloads are drawn at this scale.
constexpr double kPictureScale = 1.0;
// The most units a preview cuts its line into: the library draws every unit, so a long line
// in tiny units (a small HABA=, a small base) would hold the studio for minutes.
constexpr double kMaxPreviewUnits = 20000.0;
// HABA= 200 lays the patterns at the host's bases as given.
constexpr double kFullWidth = 200.0;

const char* const kPartNames[3] = {"start", "middle", "end"};

// A refusal of a request: its status and a reason for a person.
struct Refusal : std::runtime_error {
    Refusal(int s, const std::string& text)
        : std::runtime_error("refused"), status(s), reason(text) {}
    int status;
    std::string reason;  // may hold any byte of a name, NUL included
};

[[noreturn]] void Bad(const std::string& reason) { throw Refusal(400, reason); }

const json& Field(const json& body, const char* key) {
    if (!body.is_object()) {
        Bad("the body must be a JSON object");
    }
    auto it = body.find(key);
    if (it == body.end()) {
        Bad(std::string("\"") + key + "\" is missing");
    }
    return *it;
}

bool Has(const json& body, const char* key) {
    return body.is_object() && body.find(key) != body.end() && !body.at(key).is_null();
}

std::int64_t IntValue(const json& value, const std::string& what, std::int64_t low,
                      std::int64_t high) {
    if (!value.is_number_integer()) {
        Bad(what + " must be a whole number");
    }
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > static_cast<std::uint64_t>(high)) {
        Bad(what + " must lie from " + std::to_string(low) + " to " + std::to_string(high));
    }
    const std::int64_t v = value.get<std::int64_t>();
    if (v < low || v > high) {
        Bad(what + " must lie from " + std::to_string(low) + " to " + std::to_string(high));
    }
    return v;
}

std::int32_t Int(const json& body, const char* key, std::int64_t low, std::int64_t high) {
    return static_cast<std::int32_t>(
        IntValue(Field(body, key), std::string("\"") + key + "\"", low, high));
}

std::int32_t IntOr(const json& body, const char* key, std::int64_t low, std::int64_t high,
                   std::int32_t fallback) {
    return Has(body, key) ? Int(body, key, low, high) : fallback;
}

std::string RealText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

double Real(const json& value, const std::string& what, double low, double high) {
    if (!value.is_number()) {
        Bad(what + " must be a number");
    }
    const double v = value.get<double>();
    if (!std::isfinite(v) || v < low || v > high) {
        Bad(what + " must lie from " + RealText(low) + " to " + RealText(high));
    }
    return v;
}

std::string Text(const json& body, const char* key) {
    const json& v = Field(body, key);
    if (!v.is_string()) {
        Bad(std::string("\"") + key + "\" must be a text");
    }
    return v.get<std::string>();
}

bool Flag(const json& body, const char* key) {
    if (!Has(body, key)) {
        return false;
    }
    const json& v = body.at(key);
    if (!v.is_boolean()) {
        Bad(std::string("\"") + key + "\" must be true or false");
    }
    return v.get<bool>();
}

std::string ColourText(std::int32_t packed) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", packed & 0xFF, (packed >> 8) & 0xFF,
                  (packed >> 16) & 0xFF);
    return text;
}

// The drawing calls as the page draws them: the pens ([colour, width, style]), the lines
// as one flat list of x1, y1, x2, y2 and the pen's index, and the fills [left, top, width,
// height, colour]. A long line's answer stays small this way.
json DrawingJson(const DrawingList& list) {
    json pens = json::array();
    std::vector<std::int32_t> flat;
    flat.reserve(list.Items().size() * 5);
    json fills = json::array();
    PenRecord last{};
    std::int32_t lastIndex = -1;
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::int32_t> penIndex;
    for (const DrawnItem& item : list.Items()) {
        if (item.kind == DrawnItem::kLine && item.pen.enabled != 0) {
            const std::int32_t width = std::max<std::int32_t>(item.pen.width, 1);
            if (lastIndex < 0 || item.pen.colour != last.colour || width != last.width ||
                item.pen.style != last.style) {
                const auto key = std::make_tuple(item.pen.colour, width, item.pen.style);
                auto found = penIndex.find(key);
                if (found == penIndex.end()) {
                    found = penIndex.emplace(key, static_cast<std::int32_t>(pens.size())).first;
                    pens.push_back({ColourText(item.pen.colour), width, item.pen.style});
                }
                lastIndex = found->second;
                last = item.pen;
                last.width = width;
            }
            flat.insert(flat.end(), {item.x1, item.y1, item.x2, item.y2, lastIndex});
        } else if (item.kind == DrawnItem::kFill && item.brush.enabled != 0) {
            fills.push_back({item.x1, item.y1, item.x2, item.y2, ColourText(item.brush.colour)});
        }
    }
    return {{"pens", std::move(pens)},
            {"lines", std::move(flat)},
            {"fills", std::move(fills)},
            {"cut", list.Dropped() > 0}};
}

std::string ReadBytes(const std::string& path, bool* exists) {
    std::ifstream in(path, std::ios::binary);
    *exists = static_cast<bool>(in);
    std::ostringstream all;
    if (in) {
        all << in.rdbuf();
    }
    return all.str();
}

bool FileExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// The library's overwrite question, answered as the request says: "ok", "cancel", or
// "ask" (answered Cancel, and the question is handed to the page).
class QuestionAnswer {
public:
    explicit QuestionAnswer(int answer) : answer_(answer) {
        FiligraSetQuestionHandler(&Answer, this);
    }
    ~QuestionAnswer() { FiligraSetQuestionHandler(nullptr, nullptr); }
    QuestionAnswer(const QuestionAnswer&) = delete;
    QuestionAnswer& operator=(const QuestionAnswer&) = delete;

    bool asked = false;
    std::string text;
    std::string caption;

private:
    static int Answer(void* context, const char* text, const char* caption) {
        auto* self = static_cast<QuestionAnswer*>(context);
        self->asked = true;
        self->text = text != nullptr ? text : "";
        self->caption = caption != nullptr ? caption : "";
        return self->answer_;
    }
    int answer_;
};

enum class SaveAnswer { kAsk, kOk, kCancel };

SaveAnswer AnswerOf(const json& body) {
    if (!Has(body, "answer")) {
        return SaveAnswer::kAsk;
    }
    const std::string a = Text(body, "answer");
    if (a == "ask")
        return SaveAnswer::kAsk;
    if (a == "ok")
        return SaveAnswer::kOk;
    if (a == "cancel")
        return SaveAnswer::kCancel;
    Bad("\"answer\" must be \"ask\", \"ok\" or \"cancel\"");
}

struct Snapshot {
    std::vector<ShapeRecord> records;
};

struct PatternDoc {
    std::int32_t id = 0;
    CheckedName name;
    Pattern pattern;
    std::vector<Snapshot> undo;
    std::vector<Snapshot> redo;
    std::string lastGroup;
    bool readOnly = false;
    bool modified = false;
    bool existed = false;   // the file was on disk when opened or last saved
    std::string diskBytes;  // its bytes then
    CheckFindings findings;
    std::uint64_t generation = 0;  // grows with every change, for the preview's files
};

struct DefinitionState {
    std::string parts[3];  // UTF-8 names of patterns of the folder, or ""
    std::string comment;   // UTF-8
    double width = KazariSenDef::kDefaultWidth;
};

struct DefinitionDoc {
    std::int32_t id = 0;
    CheckedName name;
    DefinitionState state;
    std::string stored[3];  // the pattern texts as the file stores them (UTF-8)
    bool readOnly = false;
    bool modified = false;
    bool existed = false;
    std::string diskBytes;
    CheckFindings findings;
    std::vector<DefinitionState> undo;
    std::vector<DefinitionState> redo;
};

std::vector<ShapeRecord> RecordsOf(Pattern& pattern) {
    std::vector<ShapeRecord> records;
    ShapeRecord record;
    for (std::int32_t i = 0; pattern.GetRecord(i, record); ++i) {
        records.push_back(record);
    }
    return records;
}

bool SetRecords(Pattern& pattern, const std::vector<ShapeRecord>& records) {
    while (pattern.GetCount() > 0) {
        pattern.RemoveRecord(pattern.GetCount() - 1);
    }
    for (const ShapeRecord& record : records) {
        if (!pattern.AppendRecord(record)) {
            return false;
        }
    }
    return true;
}

}  // namespace

struct StudioApi::Impl {
    StudioConfig config;
    StudioServices services;
    HostGuard guard;
    std::string folderReal;   // the folder's real path, ending in "/"
    std::string folderCp932;  // the folder as the library names it
    std::map<std::int32_t, std::unique_ptr<PatternDoc>> patterns;
    std::map<std::int32_t, std::unique_ptr<DefinitionDoc>> definitions;
    std::int32_t nextId = 1;
    // The preview's pattern files: what each holds now.
    std::map<std::string, std::vector<ShapeRecord>> previewFiles;

    Impl(StudioConfig c, StudioServices s)
        : config(std::move(c)), services(std::move(s)), guard(config.bindAddress, config.port) {
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(config.folder.c_str(), nullptr),
                                                         &std::free);
        folderReal = real ? std::string(real.get()) + "/" : config.folder;
        if (!services.codec.toCp932(config.folder, &folderCp932)) {
            folderCp932.clear();
        }
    }

    // ---- names and files ----

    CheckedName Name(const std::string& utf8, FileKind kind) {
        CheckedName name;
        std::string reason;
        if (!CheckName(utf8, kind, config.folder, folderCp932, folderReal, services.codec, &name,
                       &reason)) {
            throw Refusal(400, "\"" + utf8 + "\": " + reason);
        }
        return name;
    }

    // The files of the folder with the kind's extension, by their CP932 names, sorted;
    // names that CP932 cannot hold are left out.
    std::vector<std::string> FolderFiles(FileKind kind) {
        std::vector<std::string> names;
        DIR* dir = ::opendir(config.folder.c_str());
        if (dir == nullptr) {
            return names;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            std::string cp932;
            if (HasExtension(name, kind) && services.codec.toCp932(name, &cp932) &&
                folderCp932.size() + cp932.size() < kPathSize) {
                struct stat info;
                if (::stat((config.folder + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                    names.push_back(cp932);
                }
            }
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string Utf8(const std::string& cp932) { return services.codec.toUtf8(cp932); }

    // ---- drawing ----

    // The view of a request: origin and scale in percent.
    static void ApplyViewOf(const json& body, Pattern& pattern) {
        const json& view = Field(body, "view");
        pattern.SetViewOrigin(Int(view, "originX", -kMaxOrigin, kMaxOrigin),
                              Int(view, "originY", -kMaxOrigin, kMaxOrigin));
        pattern.SetViewScale(Int(view, "scaleX", 1, kMaxScalePercent),
                             Int(view, "scaleY", 1, kMaxScalePercent));
    }

    // The pattern through its view, then the selected shape highlighted (a curve with its
    // control polygon, the alternate drawing) with its point markers.
    json DrawPattern(PatternDoc& doc, std::int32_t selected) {
        DrawingList list(kMaxDrawnItems);
        list.Install();
        doc.pattern.DrawAllInView(0);
        ShapeRecord record;
        if (selected >= 0 && doc.pattern.GetRecord(selected, record)) {
            Pattern overlay;
            if (overlay.AppendRecord(tools::InView(record, doc.pattern.View()))) {
                if (overlay.HighlightRecordAlternate(0, 0, 0, 0) < 0) {
                    overlay.HighlightRecord(0, 0, 0, 0);
                }
                overlay.DrawPointMarkers(0, 0, 0, 0);
            }
        }
        list.Uninstall();
        return DrawingJson(list);
    }

    json ShapesJson(PatternDoc& doc) {
        json shapes = json::array();
        ShapeRecord record;
        for (std::int32_t i = 0; doc.pattern.GetRecord(i, record); ++i) {
            json points = json::array();
            for (std::int32_t p = 0; p < UsablePoints(record); ++p) {
                points.push_back({record.x[p], record.y[p]});
            }
            const std::int32_t validity = doc.pattern.ValidateRecord(record);
            shapes.push_back({{"kind", record.kind == kShapeKindLine     ? "line"
                                       : record.kind == kShapeKindBezier ? "bezier"
                                                                         : "other"},
                              {"pointCount", record.pointCount},
                              {"width", record.width},
                              {"points", std::move(points)},
                              {"validity", validity},
                              {"verdict", services.judgeShape(doc.pattern, record)}});
        }
        return shapes;
    }

    json PatternState(PatternDoc& doc, const json& body) {
        std::int32_t selected =
            IntOr(body, "selected", -1, std::numeric_limits<std::int32_t>::max(), -1);
        if (selected >= doc.pattern.GetCount()) {
            selected = -1;
        }
        json state = {{"doc", doc.id},
                      {"kind", "pattern"},
                      {"name", doc.name.utf8},
                      {"readOnly", doc.readOnly},
                      {"modified", doc.modified},
                      {"canUndo", !doc.undo.empty()},
                      {"canRedo", !doc.redo.empty()},
                      {"undoSteps", doc.undo.size()},
                      {"rounded", services.roundedCoordinates(doc.pattern)},
                      {"findings", doc.findings.lines},
                      {"clean", doc.findings.clean},
                      {"selected", selected},
                      {"shapes", ShapesJson(doc)}};
        if (Has(body, "view")) {
            ApplyViewOf(body, doc.pattern);
            state["drawing"] = DrawPattern(doc, selected);
        }
        return state;
    }

    PatternDoc& PatternOf(const json& body) {
        const std::int32_t id = Int(body, "doc", 1, std::numeric_limits<std::int32_t>::max());
        auto it = patterns.find(id);
        if (it == patterns.end()) {
            throw Refusal(404, "no open pattern " + std::to_string(id));
        }
        return *it->second;
    }

    DefinitionDoc& DefinitionOf(const json& body) {
        const std::int32_t id = Int(body, "doc", 1, std::numeric_limits<std::int32_t>::max());
        auto it = definitions.find(id);
        if (it == definitions.end()) {
            throw Refusal(404, "no open definition " + std::to_string(id));
        }
        return *it->second;
    }

    // ---- the catalogue ----

    json Catalogue() {
        json patternList = json::array();
        PatternCatalogue patternCatalogue;
        for (const std::string& name : FolderFiles(FileKind::kPattern)) {
            patternCatalogue.AddFile(folderCp932.c_str(), name.c_str());
        }
        PathParts parts;
        for (std::int32_t i = 0; patternCatalogue.GetEntry(i, parts); ++i) {
            const std::string path = std::string(parts.folder) + parts.baseName + parts.extension;
            Pattern pattern;
            pattern.Path().SetFull(path.c_str());
            pattern.Load();
            tools::FitView(pattern, kThumbSide, kThumbSide, kThumbMargin);
            DrawingList list(kMaxDrawnItems);
            list.Install();
            pattern.DrawAllInView(0);
            list.Uninstall();
            const CheckFindings findings = services.check(
                config.folder + Utf8(std::string(parts.baseName) + parts.extension), folderCp932);
            patternList.push_back({{"name", Utf8(std::string(parts.baseName) + parts.extension)},
                                   {"label", Utf8(parts.baseName)},
                                   {"shapes", pattern.GetCount()},
                                   {"clean", findings.clean},
                                   {"findings", findings.lines},
                                   {"drawing", DrawingJson(list)}});
        }
        json definitionList = json::array();
        DefinitionCatalogue definitionCatalogue;
        DefinitionCatalogue numbered;
        for (const std::string& name : FolderFiles(FileKind::kDefinition)) {
            definitionCatalogue.AddFile(folderCp932.c_str(), name.c_str());
            numbered.AddNumberedFile(folderCp932.c_str(), name.c_str(), 0, kHighestNumber);
        }
        DefinitionEntry entry;
        for (std::int32_t i = 0; definitionCatalogue.GetEntry(i, entry); ++i) {
            const std::string fileName = std::string(entry.baseName) + entry.extension;
            const std::string path = std::string(entry.folder) + fileName;
            KazariSenDef definition;
            definition.Path().SetFull(path.c_str());
            definition.Load();
            DefinitionState state = StateOf(definition);
            json item = {{"name", Utf8(fileName)},
                         {"label", Utf8(entry.baseName)},
                         {"comment", state.comment},
                         {"width", state.width},
                         {"parts", {state.parts[0], state.parts[1], state.parts[2]}}};
            const std::int32_t n = numbered.FindEntry(entry.baseName);
            DefinitionEntry numberedEntry;
            if (n >= 0 && numbered.GetEntry(n, numberedEntry)) {
                item["number"] = numberedEntry.number;
            }
            const CheckFindings findings =
                services.check(config.folder + Utf8(fileName), folderCp932);
            item["clean"] = findings.clean;
            item["findings"] = findings.lines;
            const std::vector<IntPoint> line = {{kThumbMargin, kThumbBase / 2 + kThumbMargin},
                                                {kThumbLineLength, kThumbBase / 2 + kThumbMargin}};
            const std::int32_t black[3] = {0, 0, 0};
            try {
                item["drawing"] =
                    Preview(state, line, kThumbBase, kThumbBase, 0, black, nullptr).at("drawing");
            } catch (const Refusal& refusal) {
                item["drawing"] = DrawingJson(DrawingList(0));
                item["drawingNote"] = refusal.reason;
            }
            definitionList.push_back(std::move(item));
        }
        return {{"folder", config.folder},
                {"patterns", std::move(patternList)},
                {"definitions", std::move(definitionList)}};
    }

    // ---- patterns ----

    json OpenPattern(const json& body) {
        const CheckedName name = Name(Text(body, "name"), FileKind::kPattern);
        auto doc = std::make_unique<PatternDoc>();
        doc->name = name;
        doc->pattern.Path().SetFull(name.library.c_str());
        doc->diskBytes = ReadBytes(name.path, &doc->existed);
        if (!doc->existed) {
            throw Refusal(404, "\"" + name.utf8 + "\": no such pattern in the folder");
        }
        if (!doc->pattern.Load()) {
            throw Refusal(409, "\"" + name.utf8 + "\": the library cannot open it");
        }
        doc->findings = services.check(name.path, folderCp932);
        doc->readOnly = !doc->findings.clean && !Flag(body, "convert");
        return AddPattern(std::move(doc), body);
    }

    json NewPattern(const json& body) {
        const CheckedName name = Name(Text(body, "name"), FileKind::kPattern);
        if (FileExists(name.path) && !Flag(body, "replace")) {
            throw Refusal(409, "\"" + name.utf8 + "\" exists: confirm to replace it on saving");
        }
        auto doc = std::make_unique<PatternDoc>();
        doc->name = name;
        doc->pattern.Path().SetFull(name.library.c_str());
        doc->diskBytes = ReadBytes(name.path, &doc->existed);
        doc->modified = true;
        return AddPattern(std::move(doc), body);
    }

    json AddPattern(std::unique_ptr<PatternDoc> doc, const json& body) {
        doc->id = nextId++;
        PatternDoc& ref = *doc;
        patterns[ref.id] = std::move(doc);
        return PatternState(ref, body);
    }

    void Writable(PatternDoc& doc) {
        if (doc.readOnly) {
            throw Refusal(409, "\"" + doc.name.utf8 +
                                   "\" is open read-only: the library does not read all of it "
                                   "(see its findings); convert it to edit it");
        }
    }

    // Keeps the records before a change for undo; changes of one group (a drag) are one
    // step.
    void BeforeChange(PatternDoc& doc, const std::string& group) {
        if (group.empty() || group != doc.lastGroup) {
            doc.undo.push_back({RecordsOf(doc.pattern)});
            if (doc.undo.size() > kMaxUndoSteps) {
                doc.undo.erase(doc.undo.begin());
            }
        }
        doc.lastGroup = group;
        doc.redo.clear();
    }

    void AfterChange(PatternDoc& doc) {
        doc.modified = true;
        ++doc.generation;
    }

    ShapeRecord RecordOf(PatternDoc& doc, const json& value) {
        if (!value.is_object()) {
            Bad("\"record\" must be an object");
        }
        ShapeRecord record;
        std::memset(&record, 0, sizeof record);
        doc.pattern.InitRecord(record);
        const std::string kind = Text(value, "kind");
        if (kind == "line") {
            record.kind = kShapeKindLine;
        } else if (kind == "bezier") {
            record.kind = kShapeKindBezier;
        } else {
            Bad("\"kind\" must be \"line\" or \"bezier\"");
        }
        record.width = Int(value, "width", 0, kMaxShapeWidth);
        const json& points = Field(value, "points");
        if (!points.is_array() || points.size() > static_cast<std::size_t>(kMaxShapePoints)) {
            Bad("\"points\" must be a list of at most 16 points");
        }
        record.pointCount = static_cast<std::int32_t>(points.size());
        for (std::size_t p = 0; p < points.size(); ++p) {
            const json& point = points[p];
            if (!point.is_array() || point.size() != 2) {
                Bad("a point must be [x, y]");
            }
            record.x[p] = Real(point[0], "x", -kMaxCoordinate, kMaxCoordinate);
            record.y[p] = Real(point[1], "y", -kMaxCoordinate, kMaxCoordinate);
        }
        const std::int32_t validity = doc.pattern.ValidateRecord(record);
        if (validity < 0) {
            throw Refusal(422, "not changed: " + services.judgeShape(doc.pattern, record));
        }
        return record;
    }

    json EditPattern(const json& body) {
        PatternDoc& doc = PatternOf(body);
        Writable(doc);
        const std::string op = Text(body, "op");
        const std::string group = Has(body, "group") ? Text(body, "group") : std::string();
        const std::int32_t count = doc.pattern.GetCount();
        auto index = [&]() {
            if (count == 0) {
                Bad("the pattern has no shapes");
            }
            return Int(body, "index", 0, count - 1);
        };
        ShapeRecord record;
        if (op == "MovePoint") {
            const std::int32_t i = index();
            doc.pattern.GetRecord(i, record);
            if (UsablePoints(record) == 0) {
                Bad("the shape has no points");
            }
            const std::int32_t point = Int(body, "point", 0, UsablePoints(record) - 1);
            const std::int32_t dx = Int(body, "dx", -kMaxDelta, kMaxDelta);
            const std::int32_t dy = Int(body, "dy", -kMaxDelta, kMaxDelta);
            BeforeChange(doc, group);
            doc.pattern.MovePoint(i, point, dx, dy);
        } else if (op == "TranslateRecord") {
            const std::int32_t i = index();
            const std::int32_t dx = Int(body, "dx", -kMaxDelta, kMaxDelta);
            const std::int32_t dy = Int(body, "dy", -kMaxDelta, kMaxDelta);
            BeforeChange(doc, group);
            doc.pattern.TranslateRecord(i, dx, dy);
        } else if (op == "RemoveRecord") {
            const std::int32_t i = index();
            BeforeChange(doc, group);
            doc.pattern.RemoveRecord(i);
        } else if (op == "ReplaceRecord") {
            const std::int32_t i = index();
            record = RecordOf(doc, Field(body, "record"));
            BeforeChange(doc, group);
            doc.pattern.ReplaceRecord(i, record);
        } else if (op == "AppendRecord") {
            record = RecordOf(doc, Field(body, "record"));
            BeforeChange(doc, group);
            if (!doc.pattern.AppendRecord(record)) {
                throw Refusal(507, "the pattern cannot grow (no memory)");
            }
        } else {
            Bad("\"op\" must be MovePoint, TranslateRecord, RemoveRecord, ReplaceRecord or "
                "AppendRecord");
        }
        AfterChange(doc);
        return PatternState(doc, body);
    }

    json Hit(const json& body) {
        PatternDoc& doc = PatternOf(body);
        ApplyViewOf(body, doc.pattern);
        const ViewTransform& view = doc.pattern.View();
        const std::int64_t sx = Int(body, "x", -kMaxOrigin, kMaxOrigin);
        const std::int64_t sy = Int(body, "y", -kMaxOrigin, kMaxOrigin);
        // The inverse of the view, truncated toward zero as the library truncates.
        const std::int32_t px = static_cast<std::int32_t>(
            (sx - view.originX) * ViewTransform::kFullScale / view.scaleXPercent);
        const std::int32_t py = static_cast<std::int32_t>(
            (sy - view.originY) * ViewTransform::kFullScale / view.scaleYPercent);
        std::int32_t point = -1;
        std::int32_t shape = -1;
        const std::int32_t selected =
            IntOr(body, "selected", -1, std::numeric_limits<std::int32_t>::max(), -1);
        if (selected >= 0 && selected < doc.pattern.GetCount()) {
            point = doc.pattern.HitTestPoints(selected, px, py);
            if (point >= 0) {
                shape = selected;
            }
        }
        if (shape < 0) {
            shape = doc.pattern.HitTestShapes(px, py);
            if (shape >= 0) {
                point = doc.pattern.HitTestPoints(shape, px, py);
            }
        }
        return {{"shape", shape}, {"point", point}, {"x", px}, {"y", py}};
    }

    json UndoRedo(const json& body, bool undo) {
        PatternDoc& doc = PatternOf(body);
        Writable(doc);
        std::vector<Snapshot>& from = undo ? doc.undo : doc.redo;
        std::vector<Snapshot>& to = undo ? doc.redo : doc.undo;
        if (from.empty()) {
            throw Refusal(409, undo ? "nothing to undo" : "nothing to redo");
        }
        to.push_back({RecordsOf(doc.pattern)});
        SetRecords(doc.pattern, from.back().records);
        from.pop_back();
        doc.lastGroup.clear();
        AfterChange(doc);
        return PatternState(doc, body);
    }

    // The steps every save shares: a file changed on disk since it was read is replaced
    // only when the request says so; the library's overwrite question as the request
    // answers it. Returns an answer when the save goes no further.
    template <typename ConfirmFn>
    bool BeforeSave(const CheckedName& name, bool existed, const std::string& diskBytes,
                    const json& body, ConfirmFn confirm, json* answer) {
        bool existsNow = false;
        const std::string now = ReadBytes(name.path, &existsNow);
        if ((existsNow != existed || now != diskBytes) && !Flag(body, "overwriteChanged")) {
            *answer = {{"saved", false},
                       {"changedOnDisk", true},
                       {"message", "\"" + name.utf8 +
                                       "\" was changed on disk since it was opened: reload it, "
                                       "or overwrite the other change"}};
            return false;
        }
        const SaveAnswer mode = AnswerOf(body);
        QuestionAnswer question(mode == SaveAnswer::kOk ? 1 : 0);
        if (!confirm()) {
            *answer = {{"saved", false}};
            if (mode == SaveAnswer::kAsk && question.asked) {
                (*answer)["question"] = {{"caption", Utf8(question.caption)},
                                         {"text", Utf8(question.text)},
                                         {"name", name.utf8}};
            } else {
                (*answer)["cancelled"] = true;
            }
            return false;
        }
        return true;
    }

    json SavePattern(const json& body) {
        PatternDoc& doc = PatternOf(body);
        Writable(doc);
        ShapeRecord record;
        for (std::int32_t i = 0; doc.pattern.GetRecord(i, record); ++i) {
            if (doc.pattern.ValidateRecord(record) < 0) {
                throw Refusal(422, "not saved: shape " + std::to_string(i) + " is " +
                                       services.judgeShape(doc.pattern, record));
            }
        }
        json answer;
        if (!BeforeSave(
                doc.name, doc.existed, doc.diskBytes, body,
                [&] { return doc.pattern.ConfirmOverwrite() != 0; }, &answer)) {
            return answer;
        }
        const int rounded = services.roundedCoordinates(doc.pattern);
        if (!doc.pattern.Save()) {
            throw Refusal(500,
                          "\"" + doc.name.utf8 +
                              "\": the library could not write the file (it is left as it was)");
        }
        doc.diskBytes = ReadBytes(doc.name.path, &doc.existed);
        doc.modified = false;
        doc.findings = services.check(doc.name.path, folderCp932);
        return {{"saved", true}, {"rounded", rounded}, {"state", PatternState(doc, body)}};
    }

    json ReloadPattern(const json& body) {
        PatternDoc& doc = PatternOf(body);
        Pattern fresh;
        fresh.Path().SetFull(doc.name.library.c_str());
        bool existed = false;
        std::string bytes = ReadBytes(doc.name.path, &existed);
        if (!existed || !fresh.Load()) {
            throw Refusal(404, "\"" + doc.name.utf8 + "\": no such pattern in the folder");
        }
        doc.undo.push_back({RecordsOf(doc.pattern)});
        doc.redo.clear();
        SetRecords(doc.pattern, RecordsOf(fresh));
        doc.diskBytes = std::move(bytes);
        doc.existed = true;
        doc.modified = false;
        doc.findings = services.check(doc.name.path, folderCp932);
        doc.readOnly = !doc.findings.clean && !Flag(body, "convert");
        ++doc.generation;
        return PatternState(doc, body);
    }

    // ---- definitions ----

    // A stored pattern text as the studio names it: its file name, looked for in the
    // served folder only.
    std::string PartName(const PathParts& parts) {
        return Utf8(std::string(parts.baseName) + parts.extension);
    }

    DefinitionState StateOf(KazariSenDef& definition) {
        DefinitionState state;
        state.parts[0] = definition.HasStartPattern() ? PartName(definition.StartPattern()) : "";
        state.parts[1] = definition.HasMiddlePattern() ? PartName(definition.MiddlePattern()) : "";
        state.parts[2] = definition.HasEndPattern() ? PartName(definition.EndPattern()) : "";
        state.comment = Utf8(definition.GetComment());
        state.width = definition.GetWidth();
        return state;
    }

    json DefinitionJson(DefinitionDoc& doc) {
        json missing = json::array();
        for (int p = 0; p < 3; ++p) {
            if (doc.state.parts[p].empty() || !PartPath(doc.state.parts[p], nullptr)) {
                missing.push_back(kPartNames[p]);
            }
        }
        return {{"doc", doc.id},
                {"kind", "definition"},
                {"name", doc.name.utf8},
                {"readOnly", doc.readOnly},
                {"modified", doc.modified},
                {"start", doc.state.parts[0]},
                {"middle", doc.state.parts[1]},
                {"end", doc.state.parts[2]},
                {"stored", {doc.stored[0], doc.stored[1], doc.stored[2]}},
                {"comment", doc.state.comment},
                {"width", doc.state.width},
                {"missing", std::move(missing)},
                {"findings", doc.findings.lines},
                {"clean", doc.findings.clean},
                {"canUndo", !doc.undo.empty()},
                {"canRedo", !doc.redo.empty()}};
    }

    json OpenDefinition(const json& body) {
        const CheckedName name = Name(Text(body, "name"), FileKind::kDefinition);
        auto doc = std::make_unique<DefinitionDoc>();
        doc->name = name;
        doc->diskBytes = ReadBytes(name.path, &doc->existed);
        if (!doc->existed) {
            throw Refusal(404, "\"" + name.utf8 + "\": no such definition in the folder");
        }
        KazariSenDef definition;
        definition.Path().SetFull(name.library.c_str());
        if (!definition.Load()) {
            throw Refusal(409, "\"" + name.utf8 + "\": the library cannot open it");
        }
        doc->state = StateOf(definition);
        const PathParts* stored[3] = {&definition.StartPattern(), &definition.MiddlePattern(),
                                      &definition.EndPattern()};
        for (int p = 0; p < 3; ++p) {
            doc->stored[p] =
                Utf8(std::string(stored[p]->folder) + stored[p]->baseName + stored[p]->extension);
        }
        doc->findings = services.check(name.path, folderCp932);
        doc->readOnly = !doc->findings.clean && !Flag(body, "convert");
        doc->id = nextId++;
        DefinitionDoc& ref = *doc;
        definitions[ref.id] = std::move(doc);
        return DefinitionJson(ref);
    }

    json NewDefinition(const json& body) {
        const CheckedName name = Name(Text(body, "name"), FileKind::kDefinition);
        if (FileExists(name.path) && !Flag(body, "replace")) {
            throw Refusal(409, "\"" + name.utf8 + "\" exists: confirm to replace it on saving");
        }
        auto doc = std::make_unique<DefinitionDoc>();
        doc->name = name;
        doc->diskBytes = ReadBytes(name.path, &doc->existed);
        doc->modified = true;
        doc->id = nextId++;
        DefinitionDoc& ref = *doc;
        definitions[ref.id] = std::move(doc);
        return DefinitionJson(ref);
    }

    // The CP932 path of a pattern of the folder named in a definition; false when the
    // name is no pattern file of the folder.
    bool PartPath(const std::string& utf8, std::string* path) {
        CheckedName name;
        std::string reason;
        if (!CheckName(utf8, FileKind::kPattern, config.folder, folderCp932, folderReal,
                       services.codec, &name, &reason) ||
            !FileExists(name.path)) {
            return false;
        }
        if (path != nullptr) {
            *path = name.library;
        }
        return true;
    }

    json SetDefinition(const json& body) {
        DefinitionDoc& doc = DefinitionOf(body);
        if (doc.readOnly) {
            throw Refusal(409,
                          "\"" + doc.name.utf8 + "\" is open read-only: convert it to edit it");
        }
        DefinitionState state = doc.state;
        for (int p = 0; p < 3; ++p) {
            if (Has(body, kPartNames[p])) {
                const std::string part = Text(body, kPartNames[p]);
                if (!part.empty()) {
                    Name(part, FileKind::kPattern);
                    if (!PartPath(part, nullptr)) {
                        throw Refusal(400, "\"" + part + "\": no such pattern in the folder");
                    }
                }
                state.parts[p] = part;
            }
        }
        if (Has(body, "comment")) {
            const std::string comment = Text(body, "comment");
            std::string cp932;
            if (!services.codec.toCp932(comment, &cp932)) {
                Bad("the comment has characters that the library's code page (CP932) cannot "
                    "hold");
            }
            if (cp932.size() > kMaxCommentBytes) {
                Bad("the comment takes " + std::to_string(cp932.size()) +
                    " bytes in CP932; at most 39 fit");
            }
            for (const char c : cp932) {
                if (c == '"' || static_cast<unsigned char>(c) < 0x20) {
                    Bad("the comment may not hold a double quote or a control character: the "
                        "file could not be read back");
                }
            }
            state.comment = comment;
        }
        if (Has(body, "width")) {
            state.width = Real(body.at("width"), "\"width\"", 0.0, kMaxDefinitionWidth);
            if (!(state.width > 0.0)) {
                Bad("\"width\" must be above 0");
            }
        }
        doc.undo.push_back(doc.state);
        if (doc.undo.size() > kMaxUndoSteps) {
            doc.undo.erase(doc.undo.begin());
        }
        doc.redo.clear();
        doc.state = state;
        doc.modified = true;
        return DefinitionJson(doc);
    }

    json UndoRedoDefinition(const json& body, bool undo) {
        DefinitionDoc& doc = DefinitionOf(body);
        std::vector<DefinitionState>& from = undo ? doc.undo : doc.redo;
        std::vector<DefinitionState>& to = undo ? doc.redo : doc.undo;
        if (from.empty()) {
            throw Refusal(409, undo ? "nothing to undo" : "nothing to redo");
        }
        to.push_back(doc.state);
        doc.state = from.back();
        from.pop_back();
        doc.modified = true;
        return DefinitionJson(doc);
    }

    // Fills the definition from the state: patterns by their names in `folder` (CP932,
    // ending in "/"; a missing part stays empty).
    void FillDefinition(const DefinitionState& state, KazariSenDef& definition,
                        const std::string partPaths[3]) {
        PathParts* parts[3] = {&definition.StartPattern(), &definition.MiddlePattern(),
                               &definition.EndPattern()};
        for (int p = 0; p < 3; ++p) {
            KazariSenDef::ClearParts(*parts[p]);
            if (!partPaths[p].empty()) {
                FilePath path;
                path.SetFull(partPaths[p].c_str());
                path.SplitToParts(parts[p]);
            }
        }
        std::string comment;
        services.codec.toCp932(state.comment, &comment);
        definition.SetComment(comment.c_str());
        definition.SetWidth(state.width);
    }

    json SaveDefinition(const json& body) {
        DefinitionDoc& doc = DefinitionOf(body);
        if (doc.readOnly) {
            throw Refusal(409,
                          "\"" + doc.name.utf8 + "\" is open read-only: convert it to edit it");
        }
        KazariSenDef definition;
        definition.Path().SetFull(doc.name.library.c_str());
        std::string names[3];
        for (int p = 0; p < 3; ++p) {
            services.codec.toCp932(doc.state.parts[p], &names[p]);
        }
        FillDefinition(doc.state, definition, names);
        json answer;
        if (!BeforeSave(
                doc.name, doc.existed, doc.diskBytes, body,
                [&] { return definition.ConfirmOverwrite() != 0; }, &answer)) {
            return answer;
        }
        if (!definition.Save()) {
            throw Refusal(500, "\"" + doc.name.utf8 + "\": the library could not write the file");
        }
        doc.diskBytes = ReadBytes(doc.name.path, &doc.existed);
        doc.modified = false;
        for (int p = 0; p < 3; ++p) {
            doc.stored[p] = doc.state.parts[p];
        }
        doc.findings = services.check(doc.name.path, folderCp932);
        return {{"saved", true}, {"state", DefinitionJson(doc)}};
    }

    // ---- the preview ----

    // The records a part is drawn with: the pattern's open document when one is open
    // (saved or not), else the file of the folder. False when there is neither.
    bool PartRecords(const std::string& utf8, std::vector<ShapeRecord>* records) {
        PatternDoc* newest = nullptr;
        for (auto& [id, doc] : patterns) {
            if (doc->name.utf8 == utf8) {
                newest = doc.get();
            }
        }
        if (newest != nullptr) {
            *records = RecordsOf(newest->pattern);
            return true;
        }
        std::string path;
        if (!PartPath(utf8, &path)) {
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
    std::string PreviewPattern(int part, const std::string& utf8) {
        std::vector<ShapeRecord> records;
        if (utf8.empty() || !PartRecords(utf8, &records)) {
            return "";
        }
        const std::string path = config.tempFolder + kPartNames[part] + ".KSP";
        auto it = previewFiles.find(path);
        if (it != previewFiles.end() && it->second.size() == records.size() &&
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
        previewFiles[path] = records;
        return path;
    }

    json Preview(const DefinitionState& state, const std::vector<IntPoint>& vertices,
                 std::int32_t lengthBase, std::int32_t bandBase, std::int32_t alignment,
                 const std::int32_t colour[3], std::string* picture,
                 tools::PictureFormat format = tools::PictureFormat::kPng) {
        double length = 0.0;
        for (std::size_t i = 1; i < vertices.size(); ++i) {
            length += std::hypot(static_cast<double>(vertices[i].x) - vertices[i - 1].x,
                                 static_cast<double>(vertices[i].y) - vertices[i - 1].y);
        }
        const double unit = lengthBase * state.width / kFullWidth;
        if (!(unit > 0.0) || !std::isfinite(unit) || length / unit > kMaxPreviewUnits) {
            throw Refusal(422, "not drawn: the line of length " + RealText(length) +
                                   " in units of " + RealText(unit) + " would have more than " +
                                   RealText(kMaxPreviewUnits) +
                                   " units; take a larger pattern length base or HABA=");
        }
        std::string partPaths[3];
        json missing = json::array();
        for (int p = 0; p < 3; ++p) {
            partPaths[p] = PreviewPattern(p, state.parts[p]);
            if (partPaths[p].empty()) {
                missing.push_back(kPartNames[p]);
            }
        }
        KazariSenDef definition;
        const std::string definitionPath =
            config.tempFolder + std::to_string(kPreviewNumber) + ".KZS";
        definition.Path().SetFull(definitionPath.c_str());
        FillDefinition(state, definition, partPaths);
        definition.Save();

        KazariSenParams params;
        std::memset(&params, 0, sizeof params);
        std::snprintf(params.folder, sizeof params.folder, "%s", config.tempFolder.c_str());
        params.lineRed = colour[0];
        params.lineGreen = colour[1];
        params.lineBlue = colour[2];
        params.definitionMode =
            (kThousandsCentred + alignment) * kNumberedModeRange + kPreviewNumber;
        params.definitionName = "";
        params.vertexCount = static_cast<std::int32_t>(vertices.size());
        params.vertices = vertices.data();
        params.patternLengthBase = lengthBase;
        params.bandWidthBase = bandBase;
        params.limitRect = nullptr;

        std::int32_t result = 0;
        json answer;
        if (picture != nullptr) {
            tools::BoundsSink bounds;
            bounds.Install();
            KazariSenDraw(&params);
            bounds.Uninstall();
            const tools::PictureFrame frame =
                tools::FitFrame(bounds.Bounds(), kPictureScale, PackColour(255, 255, 255));
            std::string error;
            if (!tools::RenderPicture(
                    format, frame, [&] { result = KazariSenDraw(&params); }, picture, &error)) {
                throw Refusal(422, "no picture: " + error);
            }
            return {{"result", result}};
        }
        DrawingList list(kMaxDrawnItems);
        list.Install();
        result = KazariSenDraw(&params);
        list.Uninstall();
        return {
            {"result", result}, {"missing", std::move(missing)}, {"drawing", DrawingJson(list)}};
    }

    HttpResponse PreviewRequest(const json& body) {
        DefinitionState state;
        if (Has(body, "doc")) {
            state = DefinitionOf(body).state;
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
        const json& vertexList = Field(body, "vertices");
        if (!vertexList.is_array() || vertexList.size() < 2 ||
            vertexList.size() > static_cast<std::size_t>(kMaxVertices)) {
            Bad("\"vertices\" must list from 2 to " + std::to_string(kMaxVertices) + " points");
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
        HttpResponse response;
        if (format == "png" || format == "svg") {
            std::string picture;
            Preview(state, vertices, lengthBase, bandBase, alignment, colour, &picture,
                    format == "png" ? tools::PictureFormat::kPng : tools::PictureFormat::kSvg);
            response.contentType = format == "png" ? "image/png" : "image/svg+xml";
            response.body = std::move(picture);
            response.headers.push_back(
                {"Content-Disposition", "attachment; filename=\"preview." + format + "\""});
            return response;
        }
        if (format != "json") {
            Bad("\"format\" must be \"json\", \"png\" or \"svg\"");
        }
        response.body =
            Preview(state, vertices, lengthBase, bandBase, alignment, colour, nullptr).dump();
        return response;
    }

    // ---- requests ----

    static HttpResponse Plain(int status, const std::string& text) {
        HttpResponse response;
        response.status = status;
        response.contentType = "text/plain; charset=utf-8";
        response.body = text + "\n";
        return response;
    }

    static HttpResponse Json(const json& value, int status = 200) {
        HttpResponse response;
        response.status = status;
        response.body = value.dump(-1, ' ', false, json::error_handler_t::replace);
        return response;
    }

    static std::string Header(const HttpRequest& request, const char* name) {
        auto it = request.headers.find(name);
        return it == request.headers.end() ? std::string() : it->second;
    }

    static std::string CookieToken(const std::string& cookies) {
        const std::string key = std::string(kCookieName) + "=";
        std::size_t at = 0;
        while (at < cookies.size()) {
            while (at < cookies.size() && (cookies[at] == ' ' || cookies[at] == ';')) {
                ++at;
            }
            const std::size_t end = std::min(cookies.find(';', at), cookies.size());
            if (cookies.compare(at, key.size(), key) == 0) {
                return cookies.substr(at + key.size(), end - at - key.size());
            }
            at = end;
        }
        return "";
    }

    HttpResponse Route(const HttpRequest& request, bool* setCookie) {
        if (!guard.HostAllowed(Header(request, "host"))) {
            return Plain(403,
                         "forbidden: the Host header must name this server (127.0.0.1 or "
                         "localhost with its port)");
        }
        auto queryToken = request.query.find(kTokenName);
        const bool byQuery =
            queryToken != request.query.end() && SameSecret(queryToken->second, config.token);
        if (!byQuery && !SameSecret(CookieToken(Header(request, "cookie")), config.token)) {
            return Plain(403,
                         "forbidden: the access token is missing or wrong (open the "
                         "address that filigra studio printed)");
        }
        *setCookie = byQuery;
        if (request.method == "GET" || request.method == "HEAD") {
            if (request.path == "/" || request.path == "/index.html") {
                if (byQuery) {
                    // The token leaves the address bar and the history: the cookie carries it.
                    HttpResponse response = Plain(303, "see /");
                    response.headers.push_back({"Location", "/"});
                    return response;
                }
                return WebFileResponse("index.html");
            }
            if (request.path.compare(0, 5, "/web/") == 0) {
                return WebFileResponse(request.path.substr(5));
            }
            if (request.path == "/api/catalogue") {
                return Json(Catalogue());
            }
            if (request.path.compare(0, 5, "/api/") == 0) {
                return Plain(405, "a request that changes anything must be a POST");
            }
            return Plain(404, "not found");
        }
        if (request.method != "POST") {
            return Plain(405, "method not allowed");
        }
        const std::string origin = Header(request, "origin");
        if (!origin.empty() && !guard.OriginAllowed(origin)) {
            return Plain(403,
                         "forbidden: the request comes from another site (Origin " + origin + ")");
        }
        const std::string type = Header(request, "content-type");
        if (type.compare(0, 16, "application/json") != 0) {
            return Plain(415, "a request must carry a JSON body (Content-Type: application/json)");
        }
        if (request.body.size() > config.maxBody) {
            return Plain(413, "the request body is larger than " + std::to_string(config.maxBody) +
                                  " bytes");
        }
        json body;
        try {
            body = json::parse(request.body);
        } catch (const json::exception& e) {
            return Plain(400, std::string("malformed JSON: ") + e.what());
        }
        if (!body.is_object()) {
            return Plain(400, "the body must be a JSON object");
        }
        const std::string& p = request.path;
        if (p == "/api/pattern/open")
            return Json(OpenPattern(body));
        if (p == "/api/pattern/new")
            return Json(NewPattern(body));
        if (p == "/api/pattern/draw")
            return Json(PatternState(PatternOf(body), body));
        if (p == "/api/pattern/hit")
            return Json(Hit(body));
        if (p == "/api/pattern/edit")
            return Json(EditPattern(body));
        if (p == "/api/pattern/undo")
            return Json(UndoRedo(body, true));
        if (p == "/api/pattern/redo")
            return Json(UndoRedo(body, false));
        if (p == "/api/pattern/save")
            return Json(SavePattern(body));
        if (p == "/api/pattern/reload")
            return Json(ReloadPattern(body));
        if (p == "/api/pattern/close") {
            patterns.erase(PatternOf(body).id);
            return Json({{"closed", true}});
        }
        if (p == "/api/definition/open")
            return Json(OpenDefinition(body));
        if (p == "/api/definition/new")
            return Json(NewDefinition(body));
        if (p == "/api/definition/set")
            return Json(SetDefinition(body));
        if (p == "/api/definition/undo")
            return Json(UndoRedoDefinition(body, true));
        if (p == "/api/definition/redo")
            return Json(UndoRedoDefinition(body, false));
        if (p == "/api/definition/save")
            return Json(SaveDefinition(body));
        if (p == "/api/definition/close") {
            definitions.erase(DefinitionOf(body).id);
            return Json({{"closed", true}});
        }
        if (p == "/api/preview")
            return PreviewRequest(body);
        return Plain(404, "no such request: " + p);
    }

    HttpResponse WebFileResponse(const std::string& name) {
        auto it = config.webFiles.find(name);
        if (it == config.webFiles.end()) {
            return Plain(404, "not found");
        }
        HttpResponse response;
        response.contentType = it->second.contentType;
        response.body = it->second.bytes;
        return response;
    }
};

StudioApi::StudioApi(StudioConfig config, StudioServices services)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(services))) {}

StudioApi::~StudioApi() = default;

std::size_t StudioApi::OpenDocuments() const {
    return impl_->patterns.size() + impl_->definitions.size();
}

HttpResponse StudioApi::Handle(const HttpRequest& request) {
    HttpResponse response;
    bool setCookie = false;
    try {
        response = impl_->Route(request, &setCookie);
    } catch (const Refusal& refusal) {
        response = Impl::Json({{"error", refusal.reason}}, refusal.status);
    } catch (const json::exception& e) {
        response = Impl::Json({{"error", std::string("bad request: ") + e.what()}}, 400);
    } catch (const std::bad_alloc&) {
        response = Impl::Json({{"error", "out of memory"}}, 507);
    } catch (const std::exception& e) {
        response = Impl::Json({{"error", std::string("internal error: ") + e.what()}}, 500);
    }
    if (setCookie) {
        response.headers.push_back({"Set-Cookie", std::string(kCookieName) + "=" +
                                                      impl_->config.token +
                                                      "; HttpOnly; SameSite=Strict; Path=/"});
    }
    // Only the page's own files; nothing from elsewhere, no framing.
    response.headers.push_back(
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
         "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"});
    response.headers.push_back({"X-Content-Type-Options", "nosniff"});
    response.headers.push_back({"Referrer-Policy", "no-referrer"});
    response.headers.push_back({"Cache-Control", "no-store"});
    return response;
}

std::string MakePrivateFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/filigra-studio-XXXXXX";
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    if (::mkdtemp(text.data()) == nullptr) {
        return "";
    }
    return std::string(text.data()) + "/";
}

void RemoveFolder(const std::string& folder) {
    if (folder.empty()) {
        return;
    }
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                ::unlink((folder + name).c_str());
            }
        }
        ::closedir(dir);
    }
    ::rmdir(folder.c_str());
}

}  // namespace filigra::studio
