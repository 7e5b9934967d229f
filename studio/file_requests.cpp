/*
 * Carries out the rename, duplicate and delete requests on files that may be open as documents.
 * The kind and names are read from the body and checked first, then the file on disk is changed,
 * and only then are the open documents with that path updated and reported to the journal. A
 * refusal by the folder is thrown before any document is touched, so the documents never run ahead
 * of the disk. A document belongs to a file when their checked paths are equal.
 */
#include "studio/file_requests.h"

namespace filigra::studio {

namespace {

// The match is exact, and the function relies on Bad not returning, since no kind is left to give.
FileKind KindOf(const json& body) {
    const std::string kind = Text(body, "kind");
    if (kind == "pattern") {
        return FileKind::kPattern;
    }
    if (kind == "definition") {
        return FileKind::kDefinition;
    }
    Bad("\"kind\" must be \"pattern\" or \"definition\"");
}

// Both names of a rename or a duplicate, which must differ.
std::pair<CheckedName, CheckedName> Names(const StudioState& state, const json& body,
                                          FileKind kind) {
    CheckedName from = state.files.Name(Text(body, "name"), kind);
    CheckedName to = state.files.Name(Text(body, "to"), kind);
    // The checked paths are compared, not the request's texts. Without this test, an existing file
    // named twice would be refused as a conflict with itself.
    if (from.path == to.path) {
        Bad("\"" + to.utf8 + "\": the new name is the old one");
    }
    return {std::move(from), std::move(to)};
}

}  // namespace

// Gives an empty array when the file is not open, and several ids when more than one document has
// the path.
json FileRequests::Documents(FileKind kind, const CheckedName& name) const {
    json ids = json::array();
    if (kind == FileKind::kPattern) {
        for (const auto& [id, doc] : state_.patterns) {
            if (doc->name.path == name.path) {
                ids.push_back(id);
            }
        }
    } else {
        for (const auto& [id, doc] : state_.definitions) {
            if (doc->name.path == name.path) {
                ids.push_back(id);
            }
        }
    }
    return ids;
}

json FileRequests::Rename(const json& body) {
    const FileKind kind = KindOf(body);
    const auto [from, to] = Names(state_, body, kind);
    state_.files.Rename(from, to);
    // The documents still carry the old name at this point, so they are looked up by `from`; the
    // ids are gathered before the loop starts changing names.
    const json ids = Documents(kind, from);
    for (const json& id : ids) {
        const std::int32_t doc = id.get<std::int32_t>();
        if (kind == FileKind::kPattern) {
            PatternDoc& p = *state_.patterns.at(doc);
            p.name = to;
            // The pattern holds a path of its own besides the document's name, so both must change
            // together; for a definition, the name is all that is set.
            p.pattern.Path().SetFull(to.library.c_str());
            ++p.generation;
        } else {
            state_.definitions.at(doc)->name = to;
        }
        state_.journal.Changed(kind, doc);  // a journal kept names the file anew
    }
    return {{"renamed", true}, {"name", to.utf8}, {"documents", ids}};
}

json FileRequests::Duplicate(const json& body) {
    const FileKind kind = KindOf(body);
    const auto [from, to] = Names(state_, body, kind);
    // The copy is made from the file on disk, so unsaved edits in an open document are not in it,
    // and no document is opened or changed.
    state_.files.Duplicate(from, to);
    return {{"duplicated", true}, {"name", to.utf8}};
}

json FileRequests::Delete(const json& body) {
    const FileKind kind = KindOf(body);
    const CheckedName name = state_.files.Name(Text(body, "name"), kind);
    if (!Flag(body, "confirm")) {
        Bad("\"" + name.utf8 + "\": a delete must be confirmed (\"confirm\": true)");
    }
    state_.files.Delete(name);
    const json ids = Documents(kind, name);
    for (const json& id : ids) {
        const std::int32_t doc = id.get<std::int32_t>();
        if (kind == FileKind::kPattern) {
            PatternDoc& p = *state_.patterns.at(doc);
            // These three go together: there is no file, no bytes stand for one, and the document
            // counts as changed even if nobody had edited it.
            p.existed = false;
            p.diskBytes.clear();
            p.modified = true;
        } else {
            DefinitionDoc& d = *state_.definitions.at(doc);
            d.existed = false;
            d.diskBytes.clear();
            d.modified = true;
        }
        state_.journal.Changed(kind, doc);  // what the file held lives on in the document alone
    }
    return {{"deleted", true}, {"name", name.utf8}, {"documents", ids}};
}

}  // namespace filigra::studio
