/*
 * Holds the studio's open definitions and answers the requests that open, edit, undo, save and
 * close them. A document lives in state_.definitions under its id and carries two versions: the
 * current values, and the ones last read or saved. PrepareWrite compares the two, and both a save
 * and the journal build their bytes from it, so what the user never touched goes back as it was
 * read. An edit replaces the whole state and pushes the old one on the undo list.
 */
#include "studio/definition_documents.h"

#include <utility>

#include "foundation/file_path.h"
#include "foundation/toolbox.h"
#include "platform/files.h"
#include "studio/definition_file.h"
#include "studio/recovery.h"
#include "studio/saving.h"

namespace filigra::studio {

// The order is shared by the three-element arrays here: index 0 is the start, 1 the middle, 2 the
// end. The words are also the keys Set reads from a request.
const char* const kPartNames[3] = {"start", "middle", "end"};

namespace {

// The most bytes of a comment: the file's field with its terminating zero.
constexpr std::size_t kMaxCommentBytes = KazariSenDef::kCommentSize - 1;

// A stored pattern text as the studio names it: its file name, looked for in the
// served folder only.
std::string PartName(const StudioState& studio, const PathParts& parts) {
    return studio.Utf8(std::string(parts.baseName) + parts.extension);
}

// A lock is reported before read-only, because opening with "convert" lifts only the second. Set
// and Save call this before they change the document.
void Writable(const DefinitionDoc& doc) {
    if (!doc.lockedReason.empty()) {
        throw Refusal(409, "\"" + doc.name.utf8 + "\" is open " + doc.lockedReason);
    }
    if (doc.readOnly) {
        throw Refusal(409, "\"" + doc.name.utf8 + "\" is open read-only: convert it to edit it");
    }
}

// HABA= of a new definition: units of 60 and a band of 30 pixels at the preview's bases.
constexpr double kNewDefinitionWidth = 200.0;

// Every change of a definition ends here.
void Changed(StudioState& state, DefinitionDoc& doc) {
    // The journal's callbacks find the document by its id, so it must already be in
    // state_.definitions, with its new state in place, when this is called.
    doc.modified = true;
    state.journal.Changed(FileKind::kDefinition, doc.id);
}

// What a save of the document writes: the pattern texts, the comment and HABA as the file
// will hold them (each as read unless the user set it), the values the user set, and the
// library's definition filled in for a save of the whole file.
struct DefinitionWrite {
    std::string names[3];
    std::string comment;
    std::string width;
    // Null means keep what was read. The pointers lead into this same struct, so it may not be
    // copied or moved once PrepareWrite has filled it.
    const std::string* changed[5] = {};
    KazariSenDef definition;
};

void PrepareWrite(const StudioState& state, const DefinitionDoc& doc, DefinitionWrite* write) {
    write->comment = doc.readComment;
    for (int p = 0; p < 3; ++p) {
        // The comparison is with the values read, not with a record of edits: a part changed from
        // A to B and back to A counts as untouched, and its stored text, folder included, is
        // written again.
        if (doc.state.parts[p] == doc.read.parts[p]) {
            write->names[p] = doc.storedCp932[p];
        } else {
            state.services.codec.toCp932(doc.state.parts[p], &write->names[p]);
            write->changed[p] = &write->names[p];
        }
    }
    if (doc.state.comment != doc.read.comment) {
        state.services.codec.toCp932(doc.state.comment, &write->comment);
        write->changed[KazariSenDef::kComment] = &write->comment;
    }
    if (doc.state.width != doc.read.width) {
        char text[ToolBox::kRealTextSize];
        write->width = Tools().FormatReal(doc.state.width, text);
        write->changed[KazariSenDef::kWidth] = &write->width;
    }
    write->definition.Path().SetFull(doc.name.library.c_str());
    // FillDefinition puts in the comment converted back from UTF-8; the SetComment after it lays
    // the chosen bytes over that, so an untouched comment keeps the bytes that were read. The
    // order matters.
    FillDefinition(state, doc.state, write->definition, write->names);
    write->definition.SetComment(write->comment.c_str());
    if (write->changed[KazariSenDef::kWidth] == nullptr) {
        write->definition.SetWidth(doc.read.width);
    }
}

}  // namespace

// The callbacks keep the bare this pointer, so this object must outlive the journal's use of them.
DefinitionDocuments::DefinitionDocuments(StudioState& state) : state_(state) {
    // The journal takes what a save would write: the file as read with the values set in
    // place, else the library's whole file.
    state_.journal.Source(
        FileKind::kDefinition,
        {[this](std::int32_t id, JournalDoc* doc) {
             // An id closed in the meantime is answered with false, while the next callback uses
             // at(), which throws for an unknown id. The diskBytes pointer leads into the document
             // and lasts no longer than it.
             const auto it = state_.definitions.find(id);
             if (it == state_.definitions.end()) {
                 return false;
             }
             *doc = {it->second->modified, it->second->name.utf8, it->second->existed,
                     &it->second->diskBytes};
             return true;
         },
         [this](std::int32_t id) {
             const DefinitionDoc& doc = *state_.definitions.at(id);
             DefinitionWrite write;
             PrepareWrite(state_, doc, &write);
             std::string spliced;
             if (doc.spliceable && SpliceDefinition(doc.readBytes, write.changed, &spliced)) {
                 return spliced;
             }
             // The path given here replaces the one PrepareWrite set, so the library writes there
             // and not over the user's file.
             return SavedBytes(state_, "journal.KZS", [&write](const std::string& path) {
                 write.definition.Path().SetFull(path.c_str());
                 return write.definition.Save() != 0;
             });
         },
         {}});
}

DefinitionState StateOf(const StudioState& studio, KazariSenDef& definition) {
    DefinitionState state;
    state.parts[0] =
        definition.HasStartPattern() ? PartName(studio, definition.StartPattern()) : "";
    state.parts[1] =
        definition.HasMiddlePattern() ? PartName(studio, definition.MiddlePattern()) : "";
    state.parts[2] = definition.HasEndPattern() ? PartName(studio, definition.EndPattern()) : "";
    state.comment = studio.Utf8(definition.GetComment());
    state.width = definition.GetWidth();
    return state;
}

// The pattern texts come from partPaths, in CP932; state.parts is not looked at. PrepareWrite can
// so pass full stored paths as well as bare names.
void FillDefinition(const StudioState& studio, const DefinitionState& state,
                    KazariSenDef& definition, const std::string partPaths[3]) {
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
    studio.services.codec.toCp932(state.comment, &comment);
    definition.SetComment(comment.c_str());
    definition.SetWidth(state.width);
}

json DefinitionDocuments::DefinitionJson(DefinitionDoc& doc) {
    json missing = json::array();
    for (int p = 0; p < 3; ++p) {
        if (doc.state.parts[p].empty() || !state_.files.PatternPath(doc.state.parts[p], nullptr)) {
            missing.push_back(kPartNames[p]);
        }
    }
    // "stored" is the text as last read or saved and changes only with a save, while "start",
    // "middle" and "end" follow the edits.
    json state = {{"doc", doc.id},
                  {"kind", "definition"},
                  {"name", doc.name.utf8},
                  {"readOnly", doc.readOnly || !doc.lockedReason.empty()},
                  {"modified", doc.modified},
                  {"start", doc.state.parts[0]},
                  {"middle", doc.state.parts[1]},
                  {"end", doc.state.parts[2]},
                  {"stored", {doc.stored[0], doc.stored[1], doc.stored[2]}},
                  {"comment", doc.state.comment},
                  {"width", doc.state.width},
                  {"missing", std::move(missing)},
                  {"findings", doc.findings.lines},
                  {"lost", doc.findings.lost},
                  {"clean", doc.findings.clean},
                  {"canUndo", !doc.undo.empty()},
            {"undoSteps", doc.undo.size()},
                  {"canRedo", !doc.redo.empty()}};
    if (!doc.lockedReason.empty()) {
        state["readOnlyReason"] = doc.lockedReason;
    }
    return state;
}

json DefinitionDocuments::Open(const json& body) {
    if (DefinitionDoc* kept = TakeKept(state_.definitions, body)) {
        return DefinitionJson(*kept);
    }
    const CheckedName name = state_.files.Name(Text(body, "name"), FileKind::kDefinition);
    const JournalOffer* recovered =
        RecoveredJournal(state_, body, FileKind::kDefinition, name.utf8);
    auto doc = std::make_unique<DefinitionDoc>();
    doc->name = name;
    doc->diskBytes = state_.files.Read(name, &doc->existed);
    // A missing file is refused only when there is nothing to recover: kept changes may belong to
    // a new definition that was never saved.
    if (!doc->existed && recovered == nullptr) {
        throw Refusal(404, "\"" + name.utf8 + "\": no such definition in the folder");
    }
    KazariSenDef definition;
    definition.Path().SetFull(name.library.c_str());
    if (doc->existed && !definition.Load()) {
        throw Refusal(409, "\"" + name.utf8 + "\": the library cannot open it");
    }
    if (recovered != nullptr) {
        return Recover(std::move(doc), definition, *recovered, body);
    }
    AsRead(*doc, definition);
    // Findings make the document read-only unless the request asks to convert. AsRead must have
    // run, as it fills them in.
    doc->readOnly = !doc->findings.clean && !Flag(body, "convert");
    state_.files.ReadOnly(name, &doc->lockedReason);
    doc->id = state_.nextId++;
    doc->page = PageOf(body);
    DefinitionDoc& ref = *doc;
    state_.definitions[ref.id] = std::move(doc);
    return DefinitionJson(ref);
}

// Makes the library's reading the baseline: afterwards state equals read, so PrepareWrite finds
// nothing changed. Needs doc.name and doc.diskBytes filled in.
void DefinitionDocuments::AsRead(DefinitionDoc& doc, KazariSenDef& definition) {
    doc.state = StateOf(state_, definition);
    const PathParts* stored[3] = {&definition.StartPattern(), &definition.MiddlePattern(),
                                  &definition.EndPattern()};
    for (int p = 0; p < 3; ++p) {
        doc.storedCp932[p] =
            std::string(stored[p]->folder) + stored[p]->baseName + stored[p]->extension;
        doc.stored[p] = state_.Utf8(doc.storedCp932[p]);
    }
    doc.read = doc.state;
    doc.readComment = definition.GetComment();
    doc.readBytes = doc.diskBytes;
    doc.findings = state_.Findings(doc.name);
    // A file read with findings is written whole by the library when converted.
    doc.spliceable = doc.findings.clean;
}

json DefinitionDocuments::Recover(std::unique_ptr<DefinitionDoc> doc, KazariSenDef& definition,
                                  const JournalOffer& recovered, const json& body) {
    DefinitionState state;
    if (!LoadFromBytes(state_, "recovered.KZS", recovered.bytes, [&](const std::string& path) {
            KazariSenDef kept;
            kept.Path().SetFull(path.c_str());
            if (!kept.Load()) {
                return false;
            }
            state = StateOf(state_, kept);
            return true;
        })) {
        throw Refusal(409, "\"" + doc->name.utf8 + "\": the library cannot read the kept changes");
    }
    if (doc->existed) {
        // The file gives the baseline and the first undo step; the recovered values replace the
        // state only below, so a later save still compares them with the file.
        AsRead(*doc, definition);
        // The file's state an undo step back.
        doc->undo.push_back(doc->state);
        doc->undo.back().stamp = state_.nextStamp++;
    }
    state_.files.ReadOnly(doc->name, &doc->lockedReason);
    doc->state = state;
    doc->id = state_.nextId++;
    doc->page = PageOf(body);
    DefinitionDoc& ref = *doc;
    state_.definitions[ref.id] = std::move(doc);
    Changed(state_, ref);
    state_.journal.Adopt(recovered.key, FileKind::kDefinition, ref.id);
    return DefinitionJson(ref);
}

json DefinitionDocuments::New(const json& body) {
    const CheckedName name = state_.files.Name(Text(body, "name"), FileKind::kDefinition);
    if (state_.files.Exists(name) && !Flag(body, "replace")) {
        throw Refusal(409, "\"" + name.utf8 + "\" exists: confirm to replace it on saving");
    }
    auto doc = std::make_unique<DefinitionDoc>();
    doc->name = name;
    // Nothing is written yet. When a file of this name exists, its bytes are kept for BeforeSave,
    // but its parts, comment and width are not taken over.
    doc->diskBytes = state_.files.Read(name, &doc->existed);
    doc->modified = true;
    // The library's own default (HABA=20) makes a band of 3 pixels at the preview's band
    // base of 30: a hairline. A new line starts where its patterns can be seen.
    doc->state.width = kNewDefinitionWidth;
    doc->id = state_.nextId++;
    doc->page = PageOf(body);
    DefinitionDoc& ref = *doc;
    state_.definitions[ref.id] = std::move(doc);
    return DefinitionJson(ref);
}

json DefinitionDocuments::Set(const json& body) {
    DefinitionDoc& doc = state_.DefinitionOf(body);
    Writable(doc);
    // The edits gather in a copy, so a request refused half way leaves the document and its undo
    // list as they were.
    DefinitionState state = doc.state;
    for (int p = 0; p < 3; ++p) {
        if (Has(body, kPartNames[p])) {
            const std::string part = Text(body, kPartNames[p]);
            if (!part.empty()) {
                state_.files.Name(part, FileKind::kPattern);
                if (!state_.files.PatternPath(part, nullptr)) {
                    throw Refusal(400, "\"" + part + "\": no such pattern in the folder");
                }
            }
            state.parts[p] = part;
        }
    }
    if (Has(body, "comment")) {
        const std::string comment = Text(body, "comment");
        std::string cp932;
        if (!state_.services.codec.toCp932(comment, &cp932)) {
            Bad("the comment has characters that the library's code page (CP932) cannot "
                "hold");
        }
        // The limit counts bytes, not characters: a kanji takes two in CP932, so 19 of them make
        // 38 bytes and fit, while 20 make 40 and are refused.
        if (cp932.size() > kMaxCommentBytes) {
            Bad("the comment takes " + std::to_string(cp932.size()) +
                " bytes in CP932; at most 39 fit");
        }
        for (const char c : cp932) {
            // Testing single bytes works because the second byte of a double-byte CP932 character
            // is never below 0x40. Without the cast, where char is signed, a lead byte such as
            // 0x82 would be negative and count as a control character.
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
    // Pushed only now that the values have passed. The step holds the state before the edit;
    // beyond kMaxUndoSteps the oldest one, at the front, goes.
    doc.undo.push_back(doc.state);
    doc.undo.back().stamp = state_.nextStamp++;
    if (doc.undo.size() > kMaxUndoSteps) {
        doc.undo.erase(doc.undo.begin());
    }
    // These states followed from the one just left, so redoing them would discard this edit.
    doc.redo.clear();
    doc.state = state;
    Changed(state_, doc);
    state_.KeepWithinBudget();
    return DefinitionJson(doc);
}

json DefinitionDocuments::UndoRedo(const json& body, bool undo) {
    DefinitionDoc& doc = state_.DefinitionOf(body);
    std::vector<DefinitionState>& from = undo ? doc.undo : doc.redo;
    std::vector<DefinitionState>& to = undo ? doc.redo : doc.undo;
    if (from.empty()) {
        throw Refusal(409, undo ? "nothing to undo" : "nothing to redo");
    }
    // With undo steps A, B and the state C, an undo leaves step A, state B and redo step C; a redo
    // reverses it. One step moves across each time, so the total stays the same and needs no limit
    // here.
    to.push_back(doc.state);
    to.back().stamp = state_.nextStamp++;
    doc.state = from.back();
    from.pop_back();
    // Marks the document modified even when the step leads back to the saved values.
    Changed(state_, doc);
    return DefinitionJson(doc);
}

json DefinitionDocuments::Save(const json& body) {
    DefinitionDoc& doc = state_.DefinitionOf(body);
    Writable(doc);
    if (Has(body, "name")) {
        return SaveAs(doc, body);
    }
    // What the user did not set is written as it was read.
    DefinitionWrite write;
    PrepareWrite(state_, doc, &write);
    KazariSenDef& definition = write.definition;
    const std::string(&names)[3] = write.names;
    const std::string& comment = write.comment;
    json answer;
    if (!BeforeSave(
            state_, doc.name, doc.existed, doc.diskBytes, body,
            [&] { return definition.ConfirmOverwrite() != 0; }, &answer)) {
        return answer;
    }
    // The name may have become a link out of the folder since the file was read.
    state_.files.Check(doc.name);
    std::string spliced;
    // Splicing puts only the set values into the bytes that were read. Where that is not possible,
    // the library writes the whole file from definition.
    if (doc.spliceable && SpliceDefinition(doc.readBytes, write.changed, &spliced)) {
        state_.files.Replace(doc.name, FileKind::kDefinition, spliced);
    } else if (!definition.Save()) {
        if (definition.SaveHeldElsewhere()) {
            // Another program reads or writes the file: nothing changed, and a later save may do.
            throw Refusal(409,
                          "\"" + doc.name.utf8 + "\": not saved: " + platform::kHeldElsewhereText);
        }
        throw Refusal(500, "\"" + doc.name.utf8 + "\": the library could not write the file");
    }
    // The file is read back so that diskBytes and readBytes hold what is really there, and the
    // next splice starts from them. A failed write has thrown before this point, leaving the
    // document modified.
    doc.diskBytes = state_.files.Read(doc.name, &doc.existed);
    doc.modified = false;
    for (int p = 0; p < 3; ++p) {
        doc.storedCp932[p] = names[p];
        doc.stored[p] = state_.Utf8(names[p]);
    }
    // From here the saved values are the baseline, so a second save without edits finds nothing
    // changed.
    doc.read = doc.state;
    doc.readComment = comment;
    doc.readBytes = doc.diskBytes;
    doc.spliceable = true;
    doc.findings = state_.Findings(doc.name);
    return {{"saved", true}, {"state", DefinitionJson(doc)}};
}

json DefinitionDocuments::SaveAs(DefinitionDoc& doc, const json& body) {
    return SaveUnderName(
        state_, FileKind::kDefinition, body, {&doc.name, &doc.existed, &doc.diskBytes},
        [](const CheckedName&) {},
        [this](const json& rest) { return Save(rest); });
}

json DefinitionDocuments::Close(const json& body) {
    // The map owns the document, so this drops its undo steps and any unsaved edits without
    // asking.
    state_.definitions.erase(state_.DefinitionOf(body).id);
    return {{"closed", true}};
}

}  // namespace filigra::studio
