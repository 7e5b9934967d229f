/*
 * Serves requests on pattern documents, from opening and drawing to editing, undo, saving and
 * closing, with the documents held by id in the shared StudioState. Edit and UndoRedo check
 * Writable, keep a snapshot before the change and end in AfterChange, which tells the journal.
 * State builds the usual answer and, if the body holds a view, adds the drawing. Edits stay in
 * memory until Save writes the file, and the bytes last read from disk are kept with the document
 * for the checks before a save.
 */
#include "studio/pattern_documents.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "platform/files.h"
#include "render/drawing_list.h"
#include "render/pattern_view.h"
#include "studio/recovery.h"
#include "studio/saving.h"

namespace filigra::studio {

using tools::DrawingList;

namespace {

// Limits of the values a request may give.
constexpr std::int64_t kMaxOrigin = 1000000;
constexpr std::int64_t kMaxScalePercent = 100000;
constexpr std::int64_t kMaxDelta = 1000000;
constexpr double kMaxCoordinate = 1.0e9;
constexpr std::int64_t kMaxShapeWidth = 10000;

// The view of a request: origin and scale in percent.
void ApplyViewOf(const json& body, Pattern& pattern) {
    const json& view = Field(body, "view");
    pattern.SetViewOrigin(Int(view, "originX", -kMaxOrigin, kMaxOrigin),
                          Int(view, "originY", -kMaxOrigin, kMaxOrigin));
    pattern.SetViewScale(Int(view, "scaleX", 1, kMaxScalePercent),
                         Int(view, "scaleY", 1, kMaxScalePercent));
}

// The pattern through its view as the line draws it, then the selected shape highlighted (a curve with its
// control polygon, the alternate drawing, along the curve as drawn) with its point markers.
json DrawPattern(PatternDoc& doc, std::int32_t selected) {
    // The library's drawing calls land in the list between Install and Uninstall, so everything to
    // be recorded, the overlay included, has to be drawn before Uninstall.
    DrawingList list(kMaxDrawnItems);
    list.Install();
    tools::DrawToScale(doc.pattern);
    ShapeRecord record;
    if (selected >= 0 && doc.pattern.GetRecord(selected, record)) {
        // The overlay holds just the selected shape, so its index there is 0. InView has already
        // put the shape through the document's view; giving the overlay that view as well would
        // apply it twice.
        Pattern overlay;
        const ShapeRecord inView = tools::InView(record, doc.pattern.View());
        if (overlay.AppendRecord(inView)) {
            if (record.kind == kShapeKindBezier) {
                tools::HighlightToScale(overlay, inView);
            } else if (overlay.HighlightRecordAlternate(0, 0, 0, 0) < 0) {
                overlay.HighlightRecord(0, 0, 0, 0);
            }
            overlay.DrawPointMarkers(0, 0, 0, 0);
        }
    }
    list.Uninstall();
    return DrawingJson(list);
}

// Asking to convert lifts readOnly but not a lock reason, so the lock is tested first and its
// refusal does not suggest converting.
void Writable(PatternDoc& doc) {
    if (!doc.lockedReason.empty()) {
        throw Refusal(409, "\"" + doc.name.utf8 + "\" is open " + doc.lockedReason);
    }
    if (doc.readOnly) {
        throw Refusal(409, "\"" + doc.name.utf8 +
                               "\" is open read-only: the library does not read all of it "
                               "(see its findings); convert it to edit it");
    }
}

// Keeps the records before a change for undo; changes of one group (a drag) are one
// step.
void BeforeChange(StudioState& state, PatternDoc& doc, const std::string& group) {
    // The snapshot has to be taken before the records change. Three moves of group "a" in a row
    // push one snapshot, and undo goes back to before the first; an empty group pushes one for
    // every change. A group is recognised only while it is the latest, so a, b, a makes three
    // steps.
    if (group.empty() || group != doc.lastGroup) {
        doc.undo.push_back(state.SnapshotOf(doc.pattern));
        if (doc.undo.size() > kMaxUndoSteps) {
            doc.undo.erase(doc.undo.begin());
        }
    }
    doc.lastGroup = group;
    // Cleared for grouped changes too: the redo snapshots lead on from records that this change
    // replaces.
    doc.redo.clear();
}

// Every change of a pattern ends here.
void AfterChange(StudioState& state, PatternDoc& doc) {
    doc.modified = true;
    ++doc.generation;
    state.journal.Changed(FileKind::kPattern, doc.id);
}

// The records as the library reads them from the pattern file's bytes.
bool RecordsOfBytes(const StudioState& state, const std::string& bytes,
                    std::vector<ShapeRecord>* records) {
    return LoadFromBytes(state, "recovered.KSP", bytes, [records](const std::string& path) {
        Pattern pattern;
        pattern.Path().SetFull(path.c_str());
        if (!pattern.Load()) {
            return false;
        }
        *records = RecordsOf(pattern);
        return true;
    });
}

}  // namespace

// The functions given to the journal capture this, so this object must outlive the journal's use
// of them.
PatternDocuments::PatternDocuments(StudioState& state) : state_(state) {
    // The journal takes what a save would write: the library's pattern file of the records.
    state_.journal.Source(
        FileKind::kPattern,
        {[this](std::int32_t id, JournalDoc* doc) {
             // The id may belong to a document that has closed, which false reports. Otherwise the
             // answer points at the document's own diskBytes, so that pointer holds only while the
             // document stays open.
             const auto it = state_.patterns.find(id);
             if (it == state_.patterns.end()) {
                 return false;
             }
             *doc = {it->second->modified, it->second->name.utf8, it->second->existed,
                     &it->second->diskBytes};
             return true;
         },
         [this](std::int32_t id) {
             // A copy is saved because the journal's file needs a path of its own; setting that
             // path on the document's pattern would send its next Save to the wrong file. Here at
             // throws for an id that is not open.
             Pattern copy;
             SetRecords(copy, RecordsOf(state_.patterns.at(id)->pattern));
             return SavedBytes(state_, "journal.KSP", [&copy](const std::string& path) {
                 copy.Path().SetFull(path.c_str());
                 return copy.Save() != 0;
             });
         },
         {}});
}

// GetRecord returns false past the last shape and so ends the loop. The points stop at
// UsablePoints while pointCount is given as stored, so a page should not take pointCount for the
// length of points.
json PatternDocuments::ShapesJson(PatternDoc& doc) {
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
                          {"verdict", state_.services.judgeShape(doc.pattern, record)}});
    }
    return shapes;
}

json PatternDocuments::State(PatternDoc& doc, const json& body) {
    std::int32_t selected =
        IntOr(body, "selected", -1, std::numeric_limits<std::int32_t>::max(), -1);
    // A page may still name a shape that is gone: with 4 shapes the indices are 0 to 3, so 4
    // becomes -1, which selects nothing, instead of a refusal.
    if (selected >= doc.pattern.GetCount()) {
        selected = -1;
    }
    json state = {{"doc", doc.id},
                  {"kind", "pattern"},
                  {"name", doc.name.utf8},
                  {"readOnly", doc.readOnly || !doc.lockedReason.empty()},
                  {"modified", doc.modified},
                  {"canUndo", !doc.undo.empty()},
                  {"canRedo", !doc.redo.empty()},
                  {"undoSteps", doc.undo.size()},
                  {"rounded", state_.services.roundedCoordinates(doc.pattern)},
                  {"findings", doc.findings.lines},
                  {"lost", doc.findings.lost},
                  {"clean", doc.findings.clean},
                  {"selected", selected},
                  {"shapes", ShapesJson(doc)}};
    // A beside without a view is ignored, as the neighbours are drawn through the same view.
    if (Has(body, "view")) {
        ApplyViewOf(body, doc.pattern);
        state["drawing"] = DrawPattern(doc, selected);
        if (Has(body, "beside")) {
            state["beside"] = Beside(body);
            ApplyViewOf(body, doc.pattern);
        }
    }
    if (!doc.lockedReason.empty()) {
        state["readOnlyReason"] = doc.lockedReason;
    }
    return state;
}

// The units drawn before and after this one along a line (`beside`: `before` and `after`,
// pattern names of the folder, or "" for none), each through the same view: the file as it
// is on disk, or the asking page's own modified document of the name.
json PatternDocuments::Beside(const json& body) {
    const json& beside = Field(body, "beside");
    if (!beside.is_object()) {
        Bad("\"beside\" must be an object");
    }
    json answer = json::object();
    json unsaved = json::array();
    for (const char* side : {"before", "after"}) {
        // A side that is missing, null or empty answers null, as does a neighbour whose file is
        // absent or does not load, so a lost neighbour does not cost the page the answer for its
        // own pattern.
        const std::string utf8 = Has(beside, side) ? Text(beside, side) : "";
        if (utf8.empty()) {
            answer[side] = nullptr;
            continue;
        }
        const CheckedName name = state_.files.Name(utf8, FileKind::kPattern);
        PatternDoc* open = state_.UnsavedPattern(name.utf8, PageOf(body));
        if (open != nullptr && std::find(unsaved.begin(), unsaved.end(), name.utf8) == unsaved.end()) {
            unsaved.push_back(name.utf8);
        }
        Pattern file;
        // An open document is drawn in place, not copied, so the view set below stays on it.
        Pattern* pattern = open != nullptr ? &open->pattern : &file;
        if (open == nullptr) {
            bool exists = false;
            state_.files.Read(name, &exists);
            state_.files.Check(name);
            file.Path().SetFull(name.library.c_str());
            if (!exists || !file.Load()) {
                answer[side] = nullptr;
                continue;
            }
        }
        ApplyViewOf(body, *pattern);
        DrawingList list(kMaxDrawnItems);
        list.Install();
        tools::DrawToScale(*pattern);
        list.Uninstall();
        answer[side] = DrawingJson(list);
    }
    answer["unsaved"] = std::move(unsaved);
    return answer;
}

json PatternDocuments::Draw(const json& body) { return State(state_.PatternOf(body), body); }

// Ends in one of three ways: a kept document is handed over, the file is loaded, or the journal's
// records are laid over the file. A new document enters the shared map only in Add, so a refusal
// before that leaves no half-opened document behind.
json PatternDocuments::Open(const json& body) {
    if (PatternDoc* kept = TakeKept(state_.patterns, body)) {
        return State(*kept, body);
    }
    const CheckedName name = state_.files.Name(Text(body, "name"), FileKind::kPattern);
    const JournalOffer* recovered = RecoveredJournal(state_, body, FileKind::kPattern, name.utf8);
    auto doc = std::make_unique<PatternDoc>();
    doc->name = name;
    doc->pattern.Path().SetFull(name.library.c_str());
    doc->diskBytes = state_.files.Read(name, &doc->existed);
    // With changes to recover the file may be absent: the records then come from the journal
    // alone.
    if (!doc->existed && recovered == nullptr) {
        throw Refusal(404, "\"" + name.utf8 + "\": no such pattern in the folder");
    }
    if (doc->existed && !doc->pattern.Load()) {
        throw Refusal(409, "\"" + name.utf8 + "\": the library cannot open it");
    }
    if (doc->existed) {
        doc->findings = state_.Findings(name);
    }
    // A file with findings opens read-only unless the request asks to convert, so that saving
    // cannot drop unread parts without the user's word.
    doc->readOnly = !doc->findings.clean && !Flag(body, "convert");
    state_.files.ReadOnly(name, &doc->lockedReason);
    if (recovered == nullptr) {
        return Add(std::move(doc), body);
    }
    // The journal's records as an unsaved change, the file's an undo step back.
    std::vector<ShapeRecord> records;
    if (!RecordsOfBytes(state_, recovered->bytes, &records)) {
        throw Refusal(409, "\"" + name.utf8 + "\": the library cannot read the kept changes");
    }
    // Without a file there is no earlier state to go back to, so the recovered records start with
    // an empty undo list.
    if (doc->existed) {
        doc->undo.push_back(state_.SnapshotOf(doc->pattern));
    }
    SetRecords(doc->pattern, records);
    doc->readOnly = false;
    // Set before Add because Add already builds the answer, while AfterChange, which needs the id
    // from Add, comes later.
    doc->modified = true;
    const std::string key = recovered->key;
    json answer = Add(std::move(doc), body);
    PatternDoc& ref = *state_.patterns.at(answer["doc"].get<std::int32_t>());
    AfterChange(state_, ref);
    state_.journal.Adopt(key, FileKind::kPattern, ref.id);
    return answer;
}

// Nothing is written here: an existing file stays as it is until Save. Its bytes are read all the
// same, because Save passes them to BeforeSave.
json PatternDocuments::New(const json& body) {
    const CheckedName name = state_.files.Name(Text(body, "name"), FileKind::kPattern);
    if (state_.files.Exists(name) && !Flag(body, "replace")) {
        throw Refusal(409, "\"" + name.utf8 + "\" exists: confirm to replace it on saving");
    }
    auto doc = std::make_unique<PatternDoc>();
    doc->name = name;
    doc->pattern.Path().SetFull(name.library.c_str());
    doc->diskBytes = state_.files.Read(name, &doc->existed);
    // Marked as changed from the start, so that Pages keeps the document when its page goes
    // instead of closing it.
    doc->modified = true;
    return Add(std::move(doc), body);
}

json PatternDocuments::Add(std::unique_ptr<PatternDoc> doc, const json& body) {
    doc->id = state_.nextId++;
    doc->page = PageOf(body);
    // Taken before the move: the document keeps its address when its unique_ptr moves, while doc
    // is null afterwards.
    PatternDoc& ref = *doc;
    state_.patterns[ref.id] = std::move(doc);
    return State(ref, body);
}

// Wrongly formed input is refused with 400, a well-formed shape that the library rejects with 422
// and its verdict. Both happen before the record is returned, so Edit takes its snapshot only for
// a record that passed.
ShapeRecord PatternDocuments::RecordOf(PatternDoc& doc, const json& value) {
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
    // The count is checked before the loop below writes into the record's x and y by index.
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
        throw Refusal(422, "not changed: " + state_.services.judgeShape(doc.pattern, record));
    }
    return record;
}

// Each branch reads and checks its values before BeforeChange, so a refused value adds no undo
// step and leaves redo alone. A new operation has to keep this order and go on to AfterChange.
json PatternDocuments::Edit(const json& body) {
    PatternDoc& doc = state_.PatternOf(body);
    Writable(doc);
    const std::string op = Text(body, "op");
    const std::string group = Has(body, "group") ? Text(body, "group") : std::string();
    const std::int32_t count = doc.pattern.GetCount();
    auto index = [&]() {
        // With no shapes the range would run from 0 to -1, and IntValue needs a high bound that is
        // not negative.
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
        BeforeChange(state_, doc, group);
        doc.pattern.MovePoint(i, point, dx, dy);
    } else if (op == "TranslateRecord") {
        const std::int32_t i = index();
        const std::int32_t dx = Int(body, "dx", -kMaxDelta, kMaxDelta);
        const std::int32_t dy = Int(body, "dy", -kMaxDelta, kMaxDelta);
        BeforeChange(state_, doc, group);
        doc.pattern.TranslateRecord(i, dx, dy);
    } else if (op == "RemoveRecord") {
        const std::int32_t i = index();
        BeforeChange(state_, doc, group);
        doc.pattern.RemoveRecord(i);
    } else if (op == "ReplaceRecord") {
        const std::int32_t i = index();
        record = RecordOf(doc, Field(body, "record"));
        BeforeChange(state_, doc, group);
        doc.pattern.ReplaceRecord(i, record);
    } else if (op == "AppendRecord") {
        record = RecordOf(doc, Field(body, "record"));
        BeforeChange(state_, doc, group);
        if (!doc.pattern.AppendRecord(record)) {
            throw Refusal(507, "the pattern cannot grow (no memory)");
        }
    } else {
        Bad("\"op\" must be MovePoint, TranslateRecord, RemoveRecord, ReplaceRecord or "
            "AppendRecord");
    }
    AfterChange(state_, doc);
    state_.KeepWithinBudget();
    return State(doc, body);
}

// Turns a pixel into pattern units through the body's view and answers with those units as x and
// y. A shape with a negative point was hit away from its points; a negative shape means nothing
// was hit.
json PatternDocuments::Hit(const json& body) {
    PatternDoc& doc = state_.PatternOf(body);
    ApplyViewOf(body, doc.pattern);
    const ViewTransform& view = doc.pattern.View();
    const std::int64_t sx = Int(body, "x", -kMaxOrigin, kMaxOrigin);
    const std::int64_t sy = Int(body, "y", -kMaxOrigin, kMaxOrigin);
    // The inverse of the view, to the nearest pattern unit: the pixel under the pointer
    // stands for the unit nearest to it, not the one below (a point drawn at 30 is hit
    // from the pixels either side of it alike).
    const auto nearest = [](std::int64_t offset, std::int32_t scale) {
        // At a scale of twice kFullScale the offsets 59 and 60 give 30, and 61 gives 31. Halves
        // round away from zero, so -59 gives -30.
        return static_cast<std::int32_t>(std::llround(
            static_cast<double>(offset * ViewTransform::kFullScale) / scale));
    };
    const std::int32_t px = nearest(sx - view.originX, view.scaleXPercent);
    const std::int32_t py = nearest(sy - view.originY, view.scaleYPercent);
    std::int32_t point = -1;
    std::int32_t shape = -1;
    const std::int32_t selected =
        IntOr(body, "selected", -1, std::numeric_limits<std::int32_t>::max(), -1);
    // Points of the selected shape are tried first, so one lying under another shape can still be
    // grasped. An index left over from before a removal may be out of range and is passed over.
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

// The present records go to the other list before the saved ones replace them, so undo and redo
// mirror each other: with 3 undo steps and no redo, one undo leaves 2 and 1.
json PatternDocuments::UndoRedo(const json& body, bool undo) {
    PatternDoc& doc = state_.PatternOf(body);
    Writable(doc);
    std::vector<Snapshot>& from = undo ? doc.undo : doc.redo;
    std::vector<Snapshot>& to = undo ? doc.redo : doc.undo;
    if (from.empty()) {
        throw Refusal(409, undo ? "nothing to undo" : "nothing to redo");
    }
    to.push_back(state_.SnapshotOf(doc.pattern));
    SetRecords(doc.pattern, from.back().records);
    from.pop_back();
    // Without this, a drag that goes on under the same group after an undo would take no new
    // snapshot, and its start could not be restored.
    doc.lastGroup.clear();
    AfterChange(state_, doc);
    state_.KeepWithinBudget();
    return State(doc, body);
}

json PatternDocuments::Save(const json& body) {
    PatternDoc& doc = state_.PatternOf(body);
    Writable(doc);
    // Save and SaveAs call each other: the body handed back to Save must no longer hold a name, or
    // it would turn off here again.
    if (Has(body, "name")) {
        return SaveAs(doc, body);
    }
    ShapeRecord record;
    // The shapes are checked before anything is written, as a loaded file may hold shapes that did
    // not come through RecordOf. The number in the refusal counts from 0.
    for (std::int32_t i = 0; doc.pattern.GetRecord(i, record); ++i) {
        if (doc.pattern.ValidateRecord(record) < 0) {
            throw Refusal(422, "not saved: shape " + std::to_string(i) + " is " +
                                   state_.services.judgeShape(doc.pattern, record));
        }
    }
    json answer;
    if (!BeforeSave(
            state_, doc.name, doc.existed, doc.diskBytes, body,
            [&] { return doc.pattern.ConfirmOverwrite() != 0; }, &answer)) {
        return answer;
    }
    const int rounded = state_.services.roundedCoordinates(doc.pattern);
    // The name may have become a link out of the folder since the file was read.
    state_.files.Check(doc.name);
    if (!doc.pattern.Save()) {
        if (doc.pattern.SaveHeldElsewhere()) {
            // Another program reads or writes the file: nothing changed, and a later save may do.
            throw Refusal(409,
                          "\"" + doc.name.utf8 + "\": not saved: " + platform::kHeldElsewhereText);
        }
        throw Refusal(500, "\"" + doc.name.utf8 +
                               "\": the library could not write the file (it is left as it was)");
    }
    // Read back after writing, so that diskBytes matches the file for the next save and for the
    // journal. The modified flag falls only now, so a failed save leaves the changes marked as
    // unsaved. The undo list stays, and an undo after saving marks the document as changed again.
    doc.diskBytes = state_.files.Read(doc.name, &doc.existed);
    doc.modified = false;
    doc.findings = state_.Findings(doc.name);
    return {{"saved", true}, {"rounded", rounded}, {"state", State(doc, body)}};
}

json PatternDocuments::SaveAs(PatternDoc& doc, const json& body) {
    // The document's name and the pattern's path must change together, since Save writes to the
    // path but reads back by the name; the first function sets the path.
    return SaveUnderName(
        state_, FileKind::kPattern, body, {&doc.name, &doc.existed, &doc.diskBytes},
        [&doc](const CheckedName& name) { doc.pattern.Path().SetFull(name.library.c_str()); },
        [this](const json& rest) { return Save(rest); });
}

json PatternDocuments::Reload(const json& body) {
    PatternDoc& doc = state_.PatternOf(body);
    // Loaded into a pattern of its own, so a file that is missing or does not load leaves the
    // document as it was.
    Pattern fresh;
    fresh.Path().SetFull(doc.name.library.c_str());
    bool existed = false;
    std::string bytes = state_.files.Read(doc.name, &existed);
    if (!existed || !fresh.Load()) {
        throw Refusal(404, "\"" + doc.name.utf8 + "\": no such pattern in the folder");
    }
    // The discarded records become an undo step, so a reload can be taken back.
    doc.undo.push_back(state_.SnapshotOf(doc.pattern));
    doc.redo.clear();
    SetRecords(doc.pattern, RecordsOf(fresh));
    doc.diskBytes = std::move(bytes);
    doc.existed = true;
    doc.modified = false;
    doc.findings = state_.Findings(doc.name);
    doc.readOnly = !doc.findings.clean && !Flag(body, "convert");
    doc.lockedReason.clear();
    state_.files.ReadOnly(doc.name, &doc.lockedReason);
    // Raised here directly, because AfterChange would also mark the document as modified and tell
    // the journal of a change.
    ++doc.generation;
    return State(doc, body);
}

json PatternDocuments::Close(const json& body) {
    // Closes without asking, modified or not, and the undo steps go with the document.
    state_.patterns.erase(state_.PatternOf(body).id);
    return {{"closed", true}};
}

}  // namespace filigra::studio
