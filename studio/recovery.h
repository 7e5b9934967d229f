// Unsaved documents offered back to a page: the journals an earlier run of the studio left
// (studio/journal.h) and the documents kept open, modified, of pages that have gone. The
// page asks for the offers, shows each with what differs from the file on disk and asks
// "recover" or "discard". A journal that does not read, or whose file was changed on disk
// since it was written, is offered with that said; an unreadable one is never applied.
//
// Recovering goes through the document's own open request, with `recover`: a journal's key
// (the document is opened from the file, then takes the journal's state as an unsaved
// change, its undo step back to the file) or the id of a kept document (the page takes it
// up as its own).
#pragma once

#include <functional>
#include <string>

#include "studio/json_helpers.h"
#include "studio/scene_documents.h"
#include "studio/studio_state.h"

namespace filigra::studio {

class Recovery {
public:
    Recovery(StudioState& state, SceneDocuments& scenes) : state_(state), scenes_(scenes) {}

    // {journals: [{journal, kind, name, readable, problem, changedOnDisk, existed,
    //   differences}], kept: [{doc, kind, name, differences}], warning}
    json List(const json& body);
    // Removes the journal `journal`.
    json Discard(const json& body);

private:
    StudioState& state_;
    SceneDocuments& scenes_;
};

// The journal a request's `recover` names for a document of `kind` named `utf8`: null when
// the request recovers no journal; refused when there is no such journal, it is of another
// document or it does not read.
const JournalOffer* RecoveredJournal(StudioState& state, const json& body, FileKind kind,
                                     const std::string& utf8);

// The kept document (nobody's, modified) of `docs` that the request's `recover` names, or,
// without `recover`, the one of the name opened: taken up by the request's page, so that the
// unsaved changes a closed page left are where the file is opened again, not beside it. Null
// when there is none (a journal to recover, or a plain open).
template <typename Docs>
auto* TakeKept(Docs& docs, const json& body) {
    using Doc = typename Docs::mapped_type::element_type;
    Doc* kept = nullptr;
    if (Has(body, "recover") && body.at("recover").is_number_integer()) {
        const auto it = docs.find(Int(body, "recover", 1, 0x7fffffff));
        if (it == docs.end() || !it->second->page.empty() || !it->second->modified) {
            throw Refusal(404, "that document is no longer kept");
        }
        kept = it->second.get();
    } else if (!Has(body, "recover") && Has(body, "name") && body.at("name").is_string()) {
        const std::string& name = body.at("name").template get_ref<const std::string&>();
        for (auto& [id, doc] : docs) {
            if (doc->page.empty() && doc->modified && doc->name.utf8 == name) {
                kept = doc.get();
            }
        }
    }
    if (kept != nullptr) {
        kept->page = PageOf(body);
    }
    return kept;
}

// The bytes as the library reads them from a file: written to the private folder under
// `leaf`, `load` given the file's name (CP932), the file removed. False when `load` fails
// or the bytes cannot be written.
bool LoadFromBytes(const StudioState& state, const std::string& leaf, const std::string& bytes,
                   const std::function<bool(const std::string& path)>& load);
// The bytes that `save` (the library's save to the given CP932 name) writes, made in the
// private folder under `leaf`; a Refusal when it writes none.
std::string SavedBytes(const StudioState& state, const std::string& leaf,
                       const std::function<bool(const std::string& path)>& save);

// What differs between the file's bytes and the document's, line by line: the lines that
// differ between the common beginning and end, each "- N: text" (the file's line N) or
// "+ N: text" (the document's), at most a few and each cut short.
json Differences(const std::string& file, const std::string& document,
                 const std::function<std::string(const std::string&)>& asText);

}  // namespace filigra::studio
