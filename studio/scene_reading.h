// A scene file read as the studio holds it (the records the tool's reader makes), and
// checked before the library draws it: no read outside the served folder, no drawing that
// would hold the one worker for long.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "studio/scene_services.h"

namespace filigra {
class KazariSenDef;
}  // namespace filigra

namespace filigra::studio {

// The answers keep the order of the fields as the files write them.
using SceneJson = nlohmann::ordered_json;

class FolderFiles;
struct StudioState;
struct TextCodec;

constexpr const char* kHatchingDraw = "HatchingDraw";
constexpr const char* kKazariSenDraw = "KazariSenDraw";
constexpr const char* kSceneExtension = ".json";
// The largest scene file the studio reads: far above any hand-made scene, and within what
// one answer can carry back.
constexpr std::size_t kMaxSceneBytes = 4u << 20;


// The reading and the checks of the scenes, over the state's files, codec and services.
class SceneChecks {
public:
    explicit SceneChecks(StudioState& state);

    StudioState& state;
    const FolderFiles& files;
    const TextCodec& codec;
    const SceneServices& services;

    // The scene of the file's bytes, or why they do not read (the reader's message with its
    // line and column).
    bool ReadText(const std::string& bytes, const std::string& name, SceneRecords* scene,
                  std::string* error) const;
    // Why the line's record would make the library read outside the served folder, or "".
    std::string LineOutside(const SceneCallRecord& record) const;
    // Why the studio does not draw the scene (a read outside the folder, a drawing that
    // would hold the worker for more than about a second, or more than `budget` drawing
    // calls), or "". The estimate of the drawing calls goes to *estimate.
    // The drawing calls of all the scene's calls together are estimated before any is
    // drawn (the lines' units times what a unit of each definition draws, the hatches'
    // lines) and held to `budget`, by default the studio's budget for one drawing.
    std::string NotDrawn(const SceneRecords& scene, double budget = -1,
                         double* estimate = nullptr) const;

private:
    bool Inside(const std::string& cp932Path) const;
    bool LoadLineDefinition(const SceneCallRecord& record, KazariSenDef* definition) const;
    std::string PatternsOutside(const SceneCallRecord& record) const;
    double UnitsOf(const SceneCall& call) const;

    std::string folderReal_;  // the served folder's real path, ending in "/"
};

}  // namespace filigra::studio
