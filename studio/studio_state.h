// The state that the studio's rooms share, held in one object that each room is given:
// the configuration and the tool's services, the checked files of the served folder, the
// open pattern and definition documents, and what the preview's private folder holds.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "definition/definition.h"
#include "pattern/pattern.h"
#include "studio/folder_files.h"
#include "studio/journal.h"
#include "studio/json_helpers.h"
#include "studio/studio_api.h"

namespace filigra::studio {

// Undo steps kept per document; the oldest go first.
constexpr std::size_t kMaxUndoSteps = 1000;

struct Snapshot {
    std::vector<ShapeRecord> records;
    std::uint64_t stamp = 0;  // when it was made, among every document's undo steps
};

struct PatternDoc {
    std::int32_t id = 0;
    std::string page;  // the page that opened it ("" when it did not say, or it has gone)
    CheckedName name;
    Pattern pattern;
    std::vector<Snapshot> undo;
    std::vector<Snapshot> redo;
    std::string lastGroup;
    bool readOnly = false;
    std::string lockedReason;  // why it may only be read whatever its findings (hard links)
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
    std::uint64_t stamp = 0;  // as an undo step: when it was made
};

struct DefinitionDoc {
    std::int32_t id = 0;
    std::string page;  // the page that opened it ("" when it did not say, or it has gone)
    CheckedName name;
    DefinitionState state;
    std::string stored[3];  // the pattern texts as the file stores them (UTF-8)
    // What the file said when it was read or last saved, so that a save changes only what
    // the user set: the state then, the pattern texts and the comment as stored (CP932),
    // and the bytes, which a save edits in place when `spliceable` (the file read clean).
    DefinitionState read;
    std::string storedCp932[3];
    std::string readComment;
    std::string readBytes;
    bool spliceable = false;
    bool readOnly = false;
    std::string lockedReason;  // why it may only be read whatever its findings (hard links)
    bool modified = false;
    bool existed = false;
    std::string diskBytes;
    CheckFindings findings;
    std::vector<DefinitionState> undo;
    std::vector<DefinitionState> redo;
};

// The process's file confinement (platform/confinement.h) for the served folder and the
// private folder: every file access of the process, the library's and the tools' it starts
// included, resolved by the system beneath them. Switched on while the studio's state
// lives, when none is on yet.
class StudioConfinement {
public:
    StudioConfinement(const StudioConfig& config, const TextCodec& codec);
    ~StudioConfinement();
    StudioConfinement(const StudioConfinement&) = delete;
    StudioConfinement& operator=(const StudioConfinement&) = delete;
    bool SwitchedOn() const { return mine_; }

private:
    bool mine_ = false;
};

struct StudioState {
    StudioState(StudioConfig c, StudioServices s);

    StudioConfig config;
    StudioServices services;
    // Before everything that opens files, and ended after it.
    StudioConfinement confinement;
    FolderFiles files;
    // The unsaved documents' journal in the studio's own state folder.
    Journal journal;
    std::map<std::int32_t, std::unique_ptr<PatternDoc>> patterns;
    std::map<std::int32_t, std::unique_ptr<DefinitionDoc>> definitions;
    std::int32_t nextId = 1;  // of the next document opened, pattern or definition
    // The preview's pattern files in the private folder: what each holds now.
    std::map<std::string, std::vector<ShapeRecord>> previewFiles;
    // And what the preview's definition file was last written from.
    std::string previewDefinition;

    // The documents' memory: every undo step is stamped in the order they are made; the
    // scenes, held by their own room, are asked through `scenes`.
    struct SceneLedger {
        std::function<std::size_t()> bytes;       // of the scenes and their steps
        std::function<std::uint64_t()> oldest;     // the oldest undo step's stamp, 0: none
        std::function<std::size_t()> dropOldest;   // drops it; the bytes freed
    };
    SceneLedger scenes;
    std::uint64_t nextStamp = 1;
    // The bytes the documents take now, after dropping the oldest undo steps of all of
    // them until it is within config.memoryBudget (or none are left).
    std::size_t KeepWithinBudget();
    // The state's records as an undo step, stamped now.
    Snapshot SnapshotOf(Pattern& pattern);

    // The pages heard from, with when they were last heard (StudioConfig::clockMs).
    std::map<std::string, std::int64_t> pagesSeen;
    std::int64_t NowMs() const;

    // The open document the body's "doc" names; refused (404) when none is open.
    PatternDoc& PatternOf(const json& body);
    DefinitionDoc& DefinitionOf(const json& body);

    // The pattern of that name that `page` has open and modified, whose unsaved records
    // that page's drawings of other documents use; null when there is none (every other
    // drawing takes the file as it is on disk).
    PatternDoc* UnsavedPattern(const std::string& utf8, const std::string& page);

    std::string Utf8(const std::string& cp932) const { return services.codec.toUtf8(cp932); }
    // What `filigra check` says of the file, once the name is checked again.
    CheckFindings Findings(const CheckedName& name) const {
        files.Check(name);
        return services.check(name.path, files.FolderCp932());
    }
};

// The pattern's records, in order.
std::vector<ShapeRecord> RecordsOf(Pattern& pattern);
// Replaces the pattern's records; false when one cannot be appended.
bool SetRecords(Pattern& pattern, const std::vector<ShapeRecord>& records);

}  // namespace filigra::studio
