/*
 * Keeps the open scenes in memory and answers the requests on them. A POST finds its document by
 * id, changes or saves it through the scene helpers and mostly answers with the document's whole
 * state, written as JSON text. The table of documents is shared with the journal and with the undo
 * accounting in StudioState, through hooks that the constructor sets and the destructor takes
 * back. A document belongs to a page; when that page goes, an unmodified document is dropped and a
 * modified one waits without a page until an open request takes it up.
 */
#include "studio/scene_documents.h"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/confinement.h"
#include "studio/folder_files.h"
#include "studio/json_helpers.h"
#include "studio/recovery.h"
#include "studio/scene_drawing.h"
#include "studio/scene_edits.h"
#include "studio/scene_pictures.h"
#include "studio/scene_reading.h"
#include "studio/scene_saving.h"
#include "studio/scene_steps.h"
#include "studio/scene_undo.h"
#include "studio/studio_api.h"
#include "studio/studio_state.h"

namespace filigra::studio {

namespace {

using Json = SceneJson;

// A catalogue thumbnail keeps fewer.
constexpr std::size_t kMaxThumbItems = 20000;

}  // namespace

// Holds references into StudioState, which must therefore outlive it.
struct SceneDocuments::Impl {
    explicit Impl(StudioState& s)
        : state(s), checks(s), files(s.files), codec(s.services.codec), services(s.services.scenes) {}

    StudioState& state;
    const SceneChecks checks;
    const FolderFiles& files;
    const TextCodec& codec;
    const SceneServices& services;
    // Owns the documents. Each lives on the heap at a fixed address, so a reference to one stays
    // valid while others are added or closed, until it is erased itself.
    std::map<std::int32_t, std::unique_ptr<SceneDoc>> docs;
    // Counts up and is not wound back on a close, so a late request for a closed document gets a
    // 404 and not another document.
    std::int32_t nextId = 1;

    // ---- names ----

    CheckedName Name(const std::string& utf8) { return files.Name(utf8, FileKind::kScene); }

    std::string ReadFile(const CheckedName& name, bool* exists) { return files.Read(name, exists); }

    // The document's state as the page takes it, written from its records: the calls'
    // list is written straight from them into the answer's text where the dump would
    // have put it.
    std::string State(SceneDoc& doc) {
        const SceneRecords& scene = doc.current.scene;
        // `readOnly` has two causes: the text did not read, told by `error`, or the file is
        // locked, told by `readOnlyReason` below. "calls" is written as null to hold its place for
        // the text put in at the end.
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
                      {"hasCanvas", scene.canvas.given},
                      {"canvas", SceneView(scene)},
                      {"calls", nullptr},
                      {"effects", SceneEffects(scene)}};
        if (!doc.lockedReason.empty()) {
            state["readOnlyReason"] = doc.lockedReason;
        }
        SceneDrawn drawn;
        // A document that did not read holds an empty scene, so its error is shown as a message in
        // place of a drawing.
        if (doc.readOnly) {
            drawn.messages.push_back(doc.error);
        } else {
            drawn = DrawScene(checks, scene, doc.name.utf8, kMaxDrawnItems);
        }
        state["drawing"] = nullptr;
        state["results"] = std::move(drawn.results);
        state["messages"] = std::move(drawn.messages);
        std::string text = Dump(state);
        // The first keys "calls" and "drawing" of the text are the state's own: every text
        // before them is a dumped string, whose quotes are escaped. The later one first.
        const std::size_t calls = text.find(",\"calls\":null,");
        // The search starts at "calls", so "drawing" must be added after it. Both patterns want a
        // comma on either side, so neither key may become the first or the last of the object.
        const std::size_t drawing = text.find(",\"drawing\":null,", calls);
        // `,"drawing":` is 11 characters long and `,"calls":` is 9, so the replaced 4 characters
        // are exactly the word null. Putting the calls in first would move the place found for the
        // drawing.
        text.replace(drawing + 11, 4, drawn.drawing);
        text.replace(calls + 9, 4, CallsText(scene, codec));
        return text;
    }

    static std::string Dump(const Json& value) {
        // No indent means no blanks between the tokens, which the searches in State count on.
        // Bytes that are not valid UTF-8 are replaced; with the default handler the dump would
        // throw.
        return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }

    SceneDoc& DocOf(const json& body) {
        // Ids start at 1, the lower bound here. The reference returned holds until the document is
        // erased.
        const std::int32_t id = Int(body, "doc", 1, std::numeric_limits<std::int32_t>::max());
        auto it = docs.find(id);
        if (it == docs.end()) {
            throw Refusal(404, "no open scene " + std::to_string(id));
        }
        return *it->second;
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
        // And one budget of the bytes they read (the scenes, their definitions and patterns).
        platform::ReadBudget reads(state.config.maxListingBytes);
        for (const std::string& n : names) {
            // The count of reads the budget has refused so far. If it is higher after this scene,
            // something the scene needed was left unread, and its entry becomes `unread`.
            const std::uint64_t refusals = reads.Refusals();
            const Json unread = {{"name", n},    {"error", ""},         {"calls", 0},
                                 {"width", 1},   {"height", 1},         {"drawing", nullptr},
                                 {"notDrawn", platform::kReadBudgetUsed}};
            const CheckedName name = Name(n);
            SceneRecords scene;
            bool exists = false;
            std::string bytes;
            try {
                bytes = ReadFile(name, &exists);
            } catch (const Refusal&) {
                // A refusal that the budget did not count has another cause and ends the whole
                // list; one that it counted costs this scene its picture and the list goes on.
                if (reads.Refusals() == refusals) {
                    throw;
                }
                scenes.push_back(unread);
                continue;
            }
            Json item = {{"name", n}};
            std::string error;
            // A scene that does not read is still listed, with its error and a size of 1 by 1, so
            // that the page finds the same basic keys in it.
            if (!checks.ReadText(bytes, n, &scene, &error)) {
                item["error"] = error;
                item["calls"] = 0;
                item["width"] = 1;
                item["height"] = 1;
                item["drawing"] = nullptr;
            } else {
                const Json view = SceneView(scene);
                item["error"] = "";
                item["calls"] = scene.calls.size();
                item["width"] = view["width"];
                item["height"] = view["height"];
                item["background"] = view["background"];
                double spent = 0;
                // Gets what is left of the shared budget and reports what it spent. With 100 left,
                // a scene that spends 70 leaves 30 for the next.
                const SceneDrawn drawn = DrawScene(checks, scene, name.utf8, kMaxThumbItems, budget, &spent);
                item["drawing"] = Json::parse(drawn.drawing);
                // A null drawing takes nothing off the budget, so a later scene can still be
                // drawn. The first message gives the reason, so a null drawing must come with at
                // least one.
                if (item["drawing"].is_null()) {
                    item["notDrawn"] = drawn.messages[0];
                } else {
                    budget -= spent;
                }
            }
            // The refusal may have come while a definition or pattern was read during the drawing,
            // so even a finished item is given up here.
            scenes.push_back(reads.Refusals() == refusals ? std::move(item) : unread);
        }
        return {{"scenes", std::move(scenes)}};
    }

    std::string Open(const json& body) {
        // A kept document comes first and is answered from memory with its unsaved changes and
        // undo steps; the file is not read again.
        if (SceneDoc* kept = TakeKept(docs, body)) {
            return State(*kept);
        }
        auto doc = std::make_unique<SceneDoc>();
        doc->name = Name(Text(body, "name"));
        // A missing file is no error yet, because a journal may be recovered for a scene that is
        // not on disk. The 404 comes after that case.
        doc->diskBytes = ReadFile(doc->name, &doc->existed);
        if (const JournalOffer* recovered =
                RecoveredJournal(state, body, FileKind::kScene, doc->name.utf8)) {
            return Recover(std::move(doc), *recovered, body);
        }
        if (!doc->existed) {
            throw Refusal(404, "\"" + doc->name.utf8 + "\": no such scene in the folder");
        }
        SceneRecords scene;
        // A file that does not read is opened all the same, read-only and with its error. The
        // scene is emptied, as the reader may have filled part of it before it failed.
        if (!checks.ReadText(doc->diskBytes, doc->name.utf8, &scene, &doc->error)) {
            doc->readOnly = true;
            scene = SceneRecords();
        }
        doc->readBytes = doc->diskBytes;
        files.ReadOnly(doc->name, &doc->lockedReason);
        return Add(std::move(doc), std::move(scene), body);
    }

    // The file's scene (an empty one when it is not on disk or does not read) an undo step
    // back, the journal's as an unsaved change.
    std::string Recover(std::unique_ptr<SceneDoc> doc, const JournalOffer& recovered,
                        const json& body) {
        SceneRecords scene;
        std::string error;
        // The journal's text is read before a document is added, so one that does not read leaves
        // nothing open behind it.
        if (!checks.ReadText(recovered.bytes, doc->name.utf8, &scene, &error)) {
            throw Refusal(409, "\"" + doc->name.utf8 + "\": the kept changes do not read: " + error);
        }
        SceneRecords onDisk;
        if (!doc->existed ||
            !checks.ReadText(doc->diskBytes, doc->name.utf8, &onDisk, &doc->error)) {
            onDisk = SceneRecords();
            // The error concerned the file on disk, not the scene being recovered, so the document
            // is opened without it and without the read-only mark.
            doc->error.clear();
        }
        doc->readBytes = doc->diskBytes;
        files.ReadOnly(doc->name, &doc->lockedReason);
        // A copy, so that Adopt is not handed a key that lives inside the very offer it takes
        // over.
        const std::string key = recovered.key;
        // Add gives out this number and moves the counter on, so it has to be noted beforehand.
        // The state text that Add returns is dropped, since the change below makes it out of date.
        const std::int32_t id = nextId;
        Add(std::move(doc), std::move(onDisk), body);
        SceneDoc& ref = *docs.at(id);
        // A change as any edit is: marked, and written to the journal.
        ChangeScene(state, ref, std::move(scene), "");
        // Comes after the change is in place, so an exception in the steps above leaves the old
        // journal not yet adopted.
        state.journal.Adopt(key, FileKind::kScene, ref.id);
        return State(ref);
    }

    std::string New(const json& body) {
        auto doc = std::make_unique<SceneDoc>();
        doc->name = Name(Text(body, "name"));
        // Nothing is written here. The flag lets a document be started under a name that is taken,
        // and the file stays as it is until a save.
        if (files.Exists(doc->name) && !Flag(body, "replace")) {
            throw Refusal(409, "\"" + doc->name.utf8 + "\" exists: confirm to replace it on saving");
        }
        doc->diskBytes = ReadFile(doc->name, &doc->existed);
        SceneRecords scene;
        std::string error;
        checks.ReadText(services.startingScene(), doc->name.utf8, &scene, &error);
        // Counts as modified before the first edit, as this scene has not been saved. PageGone
        // therefore keeps it when its page goes.
        doc->modified = true;
        return Add(std::move(doc), std::move(scene), body);
    }

    std::string Add(std::unique_ptr<SceneDoc> doc, SceneRecords scene, const json& body) {
        doc->id = nextId++;
        doc->page = PageOf(body);
        // Taken before the pointer is moved into the map; `doc` is null after the next line.
        SceneDoc& ref = *doc;
        docs[ref.id] = std::move(doc);
        // The document is in the map by now, so the hooks on StudioState can find it by its id
        // while its first state is set.
        FirstState(state, ref, std::move(scene), false);
        return State(ref);
    }

    std::string Edit(const json& body, std::vector<IntPoint>* vertices) {
        SceneDoc& doc = DocOf(body);
        Writable(doc);
        const std::string op = Text(body, "op");
        const std::string group = Has(body, "group") ? Text(body, "group") : std::string();
        // Answers with a fresh state and makes no change and no undo step.
        if (op == "redraw") {
            return State(doc);
        }
        // The edit works on a copy, so one that throws halfway leaves the document as it was. The
        // copy takes the scene's place only through ChangeScene.
        SceneRecords scene = doc.current.scene;
        EditScene(checks, body, op, scene, vertices);
        ChangeScene(state, doc, std::move(scene), group);
        return State(doc);
    }

    std::string UndoRedo(const json& body, bool undo) {
        SceneDoc& doc = DocOf(body);
        Writable(doc);
        UndoOrRedo(state, doc, undo);
        return State(doc);
    }

    std::string Save(const json& body) {
        SceneDoc& doc = DocOf(body);
        Writable(doc);
        Json notSaved = SaveScene(checks, doc, Flag(body, "overwriteChanged"));
        // Null means that the scene was saved. Anything else is the answer for the page on why it
        // was not, and goes out as it is.
        if (!notSaved.is_null()) {
            return Dump(notSaved);
        }
        // The state is finished JSON text already, so it is joined in as text and not parsed and
        // dumped again.
        return "{\"saved\":true,\"state\":" + State(doc) + "}";
    }

    std::string Reload(const json& body) {
        SceneDoc& doc = DocOf(body);
        // Writable is not asked here, unlike in the edit, undo and save requests, so a document
        // that was opened read-only can be reloaded too.
        ReloadScene(checks, doc);
        return State(doc);
    }

    HttpResponse GetRequest(const std::string& path) {
        if (path == "/api/scenes") {
            return Answer(List());
        }
        if (path == "/api/scene/fields") {
            return Answer(SceneFieldsAnswer());
        }
        // Any other path that Handles accepts ends here, a misspelt one included.
        throw Refusal(405, "a request that changes anything must be a POST");
    }

    // JSON values are dumped; the text overload below takes finished JSON, such as State returns,
    // and moves it into the body.
    static HttpResponse Answer(const Json& value) { return Answer(Dump(value)); }
    static HttpResponse Answer(std::string text) {
        HttpResponse response;
        response.contentType = "application/json";
        response.body = std::move(text);
        return response;
    }

    HttpResponse PostRequest(const std::string& path, const json& body,
                             std::vector<IntPoint>* vertices) {
        // The vertices concern the edit alone; for other paths they are left unused. The picture
        // request builds its own answer, as it need not be JSON.
        if (path == "/api/scene/open") return Answer(Open(body));
        if (path == "/api/scene/new") return Answer(New(body));
        if (path == "/api/scene/edit") return Answer(Edit(body, vertices));
        if (path == "/api/scene/undo") return Answer(UndoRedo(body, true));
        if (path == "/api/scene/redo") return Answer(UndoRedo(body, false));
        if (path == "/api/scene/save") return Answer(Save(body));
        if (path == "/api/scene/reload") return Answer(Reload(body));
        if (path == "/api/scene/picture") return ScenePicture(checks, DocOf(body), body);
        if (path == "/api/scene/trace") return Answer(SceneTrace(checks, DocOf(body)));
        if (path == "/api/scene/close") {
            // Drops the document and its undo steps whether or not it is modified, unlike
            // PageGone. An unknown id is refused by DocOf before anything is erased.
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
            // Erasing makes the iterator invalid, so the loop goes on from the one that erase
            // returns; the other branches step forward themselves.
            it = impl_->docs.erase(it);
        } else {
            // An empty page together with `modified` is what marks a kept document, for Kept below
            // and for TakeKept. Its id stays the same.
            doc.page.clear();
            ++it;
        }
    }
}

void SceneDocuments::Kept(nlohmann::json* kept) const {
    for (const auto& [id, doc] : impl_->docs) {
        // The same test as in TakeKept, so what is offered here can be taken up there by its id.
        if (doc->page.empty() && doc->modified) {
            kept->push_back({{"doc", id}, {"kind", "scene"}, {"name", doc->name.utf8}});
        }
    }
}

SceneDocuments::SceneDocuments(StudioState& state) : impl_(std::make_unique<Impl>(state)) {
    // The hooks below hold a reference to this object and not to the SceneDocuments around it, and
    // are valid as long as `impl_` is.
    Impl& impl = *impl_;
    // The journal takes what a save would write.
    state.journal.Source(FileKind::kScene,
                         {[&impl](std::int32_t id, JournalDoc* doc) {
                              // Tells the journal by false that the document has been closed. The
                              // bytes are handed over as a pointer into the document, good only
                              // while it stays open and unchanged.
                              const auto it = impl.docs.find(id);
                              if (it == impl.docs.end()) {
                                  return false;
                              }
                              *doc = {it->second->modified, it->second->name.utf8,
                                      it->second->existed, &it->second->diskBytes};
                              return true;
                          },
                          [&impl](std::int32_t id) {
                              // `at` throws for an id that is not open, so this hook and the next
                              // are for documents the first hook has found.
                              return SavedText(impl.checks, *impl.docs.at(id));
                          },
                          // A scene at the size limit takes a tenth of a second and more to
                          // write: made on the journal's thread from the state now.
                          [&impl](std::int32_t id) {
                              return SavedTextLater(impl.checks, *impl.docs.at(id));
                          }});
    auto oldestDoc = [&impl]() -> SceneDoc* {
        SceneDoc* oldest = nullptr;
        for (const auto& [id, doc] : impl.docs) {
            // The front of an undo list is its oldest step, so comparing the fronts finds the
            // oldest of all: with fronts stamped 12, 7 and 30 it is the document with 7. Documents
            // without undo steps are passed over.
            if (!doc->undo.empty() &&
                (oldest == nullptr || doc->undo.front().stamp < oldest->undo.front().stamp)) {
                oldest = doc.get();
            }
        }
        return oldest;
    };
    state.scenes.bytes = [&impl] {
        // Added up anew on every call from the documents' own counts, so there is no total to keep
        // in step when one is closed.
        std::size_t bytes = 0;
        for (const auto& [id, doc] : impl.docs) {
            bytes += doc->bytes;
        }
        return bytes;
    };
    state.scenes.oldest = [oldestDoc]() -> std::uint64_t {
        const SceneDoc* doc = oldestDoc();
        // 0 stands for no undo step in any document.
        return doc != nullptr ? doc->undo.front().stamp : 0;
    };
    state.scenes.dropOldest = [oldestDoc]() -> std::size_t {
        SceneDoc* doc = oldestDoc();
        if (doc == nullptr) {
            return 0;
        }
        // What was freed is the drop in the document's own count, so DropStep has to keep `bytes`
        // up to date. With nothing to drop the answer is 0.
        const std::size_t before = doc->bytes;
        DropStep(*doc, doc->undo, 0);
        return before - doc->bytes;
    };
}

SceneDocuments::~SceneDocuments() {
    // The hooks refer to `impl_`, which is destroyed after this body, so they are taken back
    // first; a later call through them would reach freed memory.
    impl_->state.scenes = {};
    impl_->state.journal.Source(FileKind::kScene, {});
}

bool SceneDocuments::Handles(const std::string& path) {
    // "/api/scene/" is 11 characters long. Every path below it counts as a scene request, and
    // unknown ones are refused by GetRequest or PostRequest.
    return path == "/api/scenes" || path.compare(0, 11, "/api/scene/") == 0;
}

std::size_t SceneDocuments::OpenDocuments() const { return impl_->docs.size(); }

HttpResponse SceneDocuments::Get(const std::string& path) { return impl_->GetRequest(path); }

HttpResponse SceneDocuments::Post(const std::string& path, const json& body,
                                  std::vector<IntPoint>* vertices) {
    return impl_->PostRequest(path, body, vertices);
}

}  // namespace filigra::studio
