#include "studio/studio_state.h"

#include <limits>
#include <utility>

#include "platform/confinement.h"
#include "studio/json_helpers.h"

namespace filigra::studio {

StudioConfinement::StudioConfinement(const StudioConfig& config, const TextCodec& codec) {
    std::string folder;
    if (platform::Confined() || !codec.toCp932(config.folder, &folder)) {
        return;
    }
    std::string scratch;
    const bool hasScratch = !config.tempFolder.empty() && codec.toCp932(config.tempFolder, &scratch);
    mine_ = platform::ConfineTo(folder.c_str(), hasScratch ? scratch.c_str() : nullptr);
}

StudioConfinement::~StudioConfinement() {
    if (mine_) {
        platform::EndConfinement();
    }
}

StudioState::StudioState(StudioConfig c, StudioServices s)
    : config(std::move(c)),
      services(std::move(s)),
      confinement(config, services.codec),
      files(config.folder, services.codec) {}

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

PatternDoc* StudioState::UnsavedPattern(const std::string& utf8, const std::string& page) {
    if (page.empty()) {
        return nullptr;
    }
    PatternDoc* newest = nullptr;
    for (auto& [id, doc] : patterns) {
        if (doc->page == page && doc->modified && doc->name.utf8 == utf8) {
            newest = doc.get();
        }
    }
    return newest;
}

}  // namespace filigra::studio
