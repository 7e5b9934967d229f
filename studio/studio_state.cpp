/*
 * Sets up the state the studio's rooms share and does its bookkeeping: file confinement, lookup of
 * open documents by id, copying of a pattern's records and the memory budget. Construction
 * switches the confinement on before the files and the journal are set up, and the journal gets a
 * folder only when that worked. Undo steps carry stamps from one rising order, which
 * KeepWithinBudget compares across patterns, definitions and scenes.
 */
#include "studio/studio_state.h"

#include <chrono>
#include <limits>
#include <utility>

#include "platform/confinement.h"
#include "studio/json_helpers.h"

namespace filigra::studio {

namespace {

// The journal's folder as the library names it, when the studio's confinement holds it.
std::string JournalFolderOf(const StudioConfig& config, const TextCodec& codec,
                            const StudioConfinement& confinement) {
    std::string folder;
    // An empty name stands for no journal, and a confinement switched on by someone else counts as
    // none here.
    if (!confinement.SwitchedOn() || config.journalFolder.empty() ||
        !codec.toCp932(config.journalFolder, &folder)) {
        return "";
    }
    return folder;
}

}  // namespace

StudioConfinement::StudioConfinement(const StudioConfig& config, const TextCodec& codec) {
    std::string folder;
    // Returning early leaves mine_ false, so a confinement that was already on is not ended by
    // this object's destructor.
    if (platform::Confined() || !codec.toCp932(config.folder, &folder)) {
        return;
    }
    std::string scratch;
    // The private folder and the journal's are optional: one that is unset or does not convert is
    // passed as null, and the served folder is confined all the same.
    const bool hasScratch = !config.tempFolder.empty() && codec.toCp932(config.tempFolder, &scratch);
    std::string journal;
    const bool hasJournal =
        !config.journalFolder.empty() && codec.toCp932(config.journalFolder, &journal);
    mine_ = platform::ConfineTo(folder.c_str(), hasScratch ? scratch.c_str() : nullptr,
                                hasJournal ? journal.c_str() : nullptr);
}

StudioConfinement::~StudioConfinement() {
    if (mine_) {
        platform::EndConfinement();
    }
}

// Members are initialised in the order the header declares them, so the confinement is decided
// before the journal asks for it. The parameters have been moved from by then, hence the later
// initialisers read config and services. Destruction runs in reverse and ends the confinement
// after the files and journal.
StudioState::StudioState(StudioConfig c, StudioServices s)
    : config(std::move(c)),
      services(std::move(s)),
      confinement(config, services.codec),
      files(config.folder, services.codec),
      journal(JournalFolderOf(config, services.codec, confinement), config.clockMs) {
    journal.Timed(config.journalWritten);
    if (!config.journalProblem.empty()) {
        journal.NoJournal("unsaved changes are not kept against a crash: " +
                          config.journalProblem + ". Edits go on; save to keep them.");
    }
}

// Patterns and definitions draw on one series of ids but live in separate maps, so the id of an
// open definition gets a 404 here.
PatternDoc& StudioState::PatternOf(const json& body) {
    const std::int32_t id = Int(body, "doc", 1, std::numeric_limits<std::int32_t>::max());
    auto it = patterns.find(id);
    if (it == patterns.end()) {
        throw Refusal(404, "no open pattern " + std::to_string(id));
    }
    return *it->second;
}

DefinitionDoc& StudioState::DefinitionOf(const json& body) {
    const std::int32_t id = Int(body, "doc", 1, std::numeric_limits<std::int32_t>::max());
    auto it = definitions.find(id);
    if (it == definitions.end()) {
        throw Refusal(404, "no open definition " + std::to_string(id));
    }
    return *it->second;
}

std::vector<ShapeRecord> RecordsOf(Pattern& pattern) {
    std::vector<ShapeRecord> records;
    ShapeRecord record;
    // GetRecord returning false ends the loop; an empty pattern gives an empty list.
    for (std::int32_t i = 0; pattern.GetRecord(i, record); ++i) {
        records.push_back(record);
    }
    return records;
}

// The old records go first, so a failure does not bring them back: if the third of five is
// rejected, the pattern is left with two. A caller that may need the old ones takes RecordsOf
// before.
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

PatternDoc* StudioState::UnsavedPattern(const std::string& utf8, const std::string& page) {
    // Documents without a page all carry "", so an empty page must not match them.
    if (page.empty()) {
        return nullptr;
    }
    PatternDoc* newest = nullptr;
    // The map runs in rising id order, so of several matches the one with the highest id wins.
    for (auto& [id, doc] : patterns) {
        if (doc->page == page && doc->modified && doc->name.utf8 == utf8) {
            newest = doc.get();
        }
    }
    return newest;
}

std::int64_t StudioState::NowMs() const {
    if (config.clockMs) {
        return config.clockMs();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

std::size_t SnapshotBytes(const Snapshot& snapshot) {
    // Capacity, not size, because the vector's spare room takes memory too.
    return sizeof snapshot + snapshot.records.capacity() * sizeof(ShapeRecord);
}

std::size_t DefinitionBytes(const DefinitionState& state) {
    std::size_t bytes = sizeof state + state.comment.size();
    for (const std::string& part : state.parts) {
        bytes += part.size();
    }
    return bytes;
}

}  // namespace

Snapshot StudioState::SnapshotOf(Pattern& pattern) {
    // Stamps start at 1, which keeps 0 free to mean that there is no step.
    return {RecordsOf(pattern), nextStamp++};
}

// Open records and redo steps are counted but not dropped here, so the result can stay above the
// budget once the undo lists are empty.
std::size_t StudioState::KeepWithinBudget() {
    std::size_t used = scenes.bytes ? scenes.bytes() : 0;
    for (const auto& [id, doc] : patterns) {
        used += static_cast<std::size_t>(doc->pattern.GetCount()) * sizeof(ShapeRecord);
        for (const auto* steps : {&doc->undo, &doc->redo}) {
            for (const Snapshot& s : *steps) {
                used += SnapshotBytes(s);
            }
        }
    }
    for (const auto& [id, doc] : definitions) {
        used += DefinitionBytes(doc->state);
        for (const auto* steps : {&doc->undo, &doc->redo}) {
            for (const DefinitionState& s : *steps) {
                used += DefinitionBytes(s);
            }
        }
    }
    while (used > config.memoryBudget) {
        // The search starts from the scenes' oldest stamp. Only the front of each undo list is
        // looked at, so the lists must run oldest first. With scenes at 7, a pattern at 5 and a
        // definition at 3, the pattern is chosen, then the definition replaces it and clears it.
        // If neither pointer is set and the stamp is not 0, the step is the scenes'.
        std::uint64_t oldest = scenes.oldest ? scenes.oldest() : 0;
        PatternDoc* pattern = nullptr;
        DefinitionDoc* definition = nullptr;
        for (const auto& [id, doc] : patterns) {
            if (!doc->undo.empty() && (oldest == 0 || doc->undo.front().stamp < oldest)) {
                oldest = doc->undo.front().stamp;
                pattern = doc.get();
            }
        }
        for (const auto& [id, doc] : definitions) {
            if (!doc->undo.empty() && (oldest == 0 || doc->undo.front().stamp < oldest)) {
                oldest = doc->undo.front().stamp;
                definition = doc.get();
                pattern = nullptr;
            }
        }
        std::size_t freed = 0;
        if (definition != nullptr) {
            // Measured before the erase, which destroys the step.
            freed = DefinitionBytes(definition->undo.front());
            definition->undo.erase(definition->undo.begin());
        } else if (pattern != nullptr) {
            freed = SnapshotBytes(pattern->undo.front());
            pattern->undo.erase(pattern->undo.begin());
        } else if (oldest != 0) {
            freed = scenes.dropOldest();
        } else {
            break;  // no undo step is left to drop
        }
        // The sum is unsigned: with 100 in use and 120 freed it must stop at 0 instead of wrapping
        // round to a huge number.
        used -= std::min(used, freed);
    }
    return used;
}

}  // namespace filigra::studio
