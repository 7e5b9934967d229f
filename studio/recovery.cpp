/*
 * Shows what unsaved changes the journal still holds and how they differ from the files on disk,
 * and turns document bytes into library objects and back. List answers with the journal's offers
 * and with modified documents no page holds, each compared line by line with its file. The key it
 * gives an offer is what a later request sends back, as "recover" to take the changes up or as
 * "journal" to discard them. The library loads and saves by path, so bytes pass through a
 * short-lived file in the private folder.
 */
#include "studio/recovery.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/confinement.h"
#include "platform/files.h"

namespace filigra::studio {

namespace {

// What the offers show of the differences.
constexpr std::size_t kShownLines = 12;
// Counted in bytes of the converted text, before the ellipsis is added, so a shown line can end
// slightly longer.
constexpr std::size_t kShownLineBytes = 160;

// Splits at "\n" and drops one "\r" before it, so files differing only in line endings compare as
// equal. A final newline adds no empty line: "a\r\nb\n" gives "a" and "b", and empty input gives
// no lines.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        std::string line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

// The private folder's name for the library (CP932), ending in "/".
std::string PrivateFolder(const StudioState& state) {
    std::string folder;
    // With an empty folder the leaf names appended to it would become paths relative to the
    // working directory, so this is refused.
    if (state.config.tempFolder.empty() ||
        !state.services.codec.toCp932(state.config.tempFolder, &folder)) {
        throw Refusal(500, "the studio has no private folder");
    }
    return folder;
}

// List reads "kind", "name" and "doc" back from these items to find the file and the journal's
// bytes.
json KeptItem(const char* kind, std::int32_t id, const std::string& name) {
    return {{"doc", id}, {"kind", kind}, {"name", name}};
}

}  // namespace

// Trims the lines both sides share at the start and at the end, and reports everything between as
// removed, then added. For A B C against A X Y C, head and tail are both 1, giving "- 2: B", "+ 2:
// X", "+ 3: Y" and a changed count of 3. Equal lines inside that middle are listed too. The
// comparison uses the raw bytes; asText converts only the lines shown.
json Differences(const std::string& file, const std::string& document,
                 const std::function<std::string(const std::string&)>& asText) {
    const std::vector<std::string> before = Lines(file);
    const std::vector<std::string> after = Lines(document);
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) {
        ++head;
    }
    // Adding head to the test keeps a line from being matched twice. For A A against A, head is 1
    // and the tail stays 0, so the second A is reported as removed.
    std::size_t tail = 0;
    while (tail + head < before.size() && tail + head < after.size() &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
        ++tail;
    }
    json lines = json::array();
    std::size_t total = 0;
    const auto add = [&](const char* sign, std::size_t index, const std::string& line) {
        // Counted before the limit is tested, so "changed" covers the lines left out of the list
        // as well.
        ++total;
        if (lines.size() < kShownLines) {
            std::string text = asText(line);
            if (text.size() > kShownLineBytes) {
                text.resize(kShownLineBytes);
                // Bytes of the form 10xxxxxx continue a UTF-8 character. They are removed first,
                // then the lead byte they belonged to, so a multibyte character at the cut goes
                // even when it was complete.
                while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
                    text.pop_back();  // no character cut in two
                }
                if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) {
                    text.pop_back();
                }
                text += "…";
            }
            lines.push_back(std::string(sign) + " " + std::to_string(index + 1) + ": " + text);
        }
    };
    for (std::size_t i = head; i + tail < before.size(); ++i) {
        add("-", i, before[i]);
    }
    for (std::size_t i = head; i + tail < after.size(); ++i) {
        add("+", i, after[i]);
    }
    return {{"lines", std::move(lines)}, {"changed", total}};
}

// False means either that the temporary file could not be created or that load failed. The file is
// deleted once load returns, so load must have read all it needs by then.
bool LoadFromBytes(const StudioState& state, const std::string& leaf, const std::string& bytes,
                   const std::function<bool(const std::string& path)>& load) {
    const std::string path = PrivateFolder(state) + leaf;
    platform::DeleteFileAt(path.c_str());
    if (!platform::CreateConfined(path.c_str(), bytes)) {
        return false;
    }
    const bool loaded = load(path);
    platform::DeleteFileAt(path.c_str());
    return loaded;
}

std::string SavedBytes(const StudioState& state, const std::string& leaf,
                       const std::function<bool(const std::string& path)>& save) {
    const std::string path = PrivateFolder(state) + leaf;
    // A file left from an earlier call must not be read back as the result of this save.
    platform::DeleteFileAt(path.c_str());
    std::string bytes;
    const bool saved = save(path) && platform::ReadConfined(path.c_str(), kMaxJournalBytes, &bytes);
    platform::DeleteFileAt(path.c_str());
    if (!saved) {
        throw Refusal(500, std::string("the library wrote no file: ") + platform::LastFileError());
    }
    return bytes;
}

// Null means the request asks for no recovery, including when "recover" is not a string; a key
// that is given but cannot be used is refused instead.
const JournalOffer* RecoveredJournal(StudioState& state, const json& body, FileKind kind,
                                     const std::string& utf8) {
    if (!Has(body, "recover") || !body.at("recover").is_string()) {
        return nullptr;
    }
    const JournalOffer* offer = state.journal.Offer(Text(body, "recover"));
    if (offer == nullptr) {
        throw Refusal(404, "no such journal of unsaved changes (recovered or discarded already)");
    }
    if (!offer->readable) {
        throw Refusal(409, "the journal does not read (" + offer->unreadable +
                               "): it can only be discarded");
    }
    if (offer->kind != kind || offer->name != utf8) {
        Bad("the journal is of another document: " + std::string(KindName(offer->kind)) + " \"" +
            offer->name + "\"");
    }
    return offer;
}

// The request's body is not used.
json Recovery::List(const json&) {
    const auto asText = [this](FileKind kind) {
        return [this, kind](const std::string& line) {
            // The library's files are CP932; scenes are UTF-8.
            return kind == FileKind::kScene ? line : state_.Utf8(line);
        };
    };
    json journals = json::array();
    for (const auto& [key, offer] : state_.journal.Offers()) {
        json item = {{"journal", key}, {"readable", offer.readable}};
        if (!offer.readable) {
            item["problem"] = "the journal does not read: " + offer.unreadable;
            journals.push_back(std::move(item));
            continue;
        }
        item["kind"] = KindName(offer.kind);
        item["name"] = offer.name;
        item["existed"] = offer.existed;
        std::string now;
        bool exists = false;
        // A refusal over one offer's name or file is written into that item, so the remaining
        // offers are still listed.
        try {
            now = state_.files.Read(state_.files.Name(offer.name, offer.kind), &exists);
        } catch (const Refusal& refusal) {
            item["readable"] = false;
            item["problem"] = "the journal names a file the studio cannot open: " +
                              refusal.reason;
            journals.push_back(std::move(item));
            continue;
        }
        // The digest is computed only when existence and size already match. A file that appeared
        // where none existed when the changes were kept also counts as changed.
        const bool same = exists == offer.existed && now.size() == offer.baseSize &&
                          JournalDigest(now) == offer.baseDigest;
        item["changedOnDisk"] = !same;
        item["problem"] = same ? ""
                          : exists
                              ? "the file was changed on disk since these changes were kept: "
                                "recovering puts them in place of the file's new contents"
                              : "the file is no longer on disk";
        item["differences"] = Differences(now, offer.bytes, asText(offer.kind));
        journals.push_back(std::move(item));
    }
    json kept = json::array();
    for (const auto& [id, doc] : state_.patterns) {
        // An empty page marks a document that no page holds at present; unmodified ones have
        // nothing to recover.
        if (doc->page.empty() && doc->modified) {
            kept.push_back(KeptItem("pattern", id, doc->name.utf8));
        }
    }
    for (const auto& [id, doc] : state_.definitions) {
        if (doc->page.empty() && doc->modified) {
            kept.push_back(KeptItem("definition", id, doc->name.utf8));
        }
    }
    scenes_.Kept(&kept);
    for (json& item : kept) {
        const std::string kind = item["kind"];
        // Any kind other than these two strings is taken as a scene, so the strings must match
        // those given to KeptItem above.
        const FileKind k = kind == "pattern"      ? FileKind::kPattern
                           : kind == "definition" ? FileKind::kDefinition
                                                  : FileKind::kScene;
        std::string bytes;
        bool exists = false;
        const std::string now =
            state_.files.Read(state_.files.Name(item["name"].get<std::string>(), k), &exists);
        // Without journal bytes for the document, the item stays in the list but has no
        // "differences".
        if (state_.journal.Bytes(k, item["doc"].get<std::int32_t>(), &bytes)) {
            item["differences"] = Differences(now, bytes, asText(k));
        }
    }
    return {{"journals", std::move(journals)},
            {"kept", std::move(kept)},
            {"warning", state_.journal.Warning()}};
}

json Recovery::Discard(const json& body) {
    const std::string key = Text(body, "journal");
    // Looked up first so that discarding the same key twice answers 404 rather than reporting
    // success again.
    if (state_.journal.Offer(key) == nullptr) {
        throw Refusal(404, "no such journal of unsaved changes (recovered or discarded already)");
    }
    state_.journal.Discard(key);
    return {{"discarded", true}};
}

}  // namespace filigra::studio
