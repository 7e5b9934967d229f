#include "studio/scene_saving.h"

#include <string>
#include <utility>

#include "studio/folder_files.h"
#include "studio/json_helpers.h"
#include "studio/scene_text.h"
#include "studio/studio_state.h"

namespace filigra::studio {

SceneJson SaveScene(const SceneChecks& checks, SceneDoc& doc, bool overwriteChanged) {
    const FolderFiles& files = checks.files;
    bool existsNow = false;
    const std::string now = files.Read(doc.name, &existsNow);
    if ((existsNow != doc.existed || now != doc.diskBytes) && !overwriteChanged) {
        return {{"saved", false},
                {"changedOnDisk", true},
                {"message", "\"" + doc.name.utf8 +
                                "\" was changed on disk since it was opened: reload it, or "
                                "overwrite the other change"}};
    }
    const std::string text = SceneSaveText(checks, doc);
    files.Replace(doc.name, FileKind::kScene, text);
    doc.diskBytes = files.Read(doc.name, &doc.existed);
    doc.readBytes = text;
    doc.readScene = doc.scene;
    doc.modified = false;
    return nullptr;
}

std::string SceneSaveText(const SceneChecks& checks, const SceneDoc& doc) {
    std::string text;
    SceneJson check;
    std::string error;
    if (!SpliceScene(doc.readBytes, doc.readScene, doc.scene, &text) ||
        !checks.ReadText(text, doc.name.utf8, &check, &error) || check != doc.scene) {
        text = SceneText(doc.scene);
        if (!checks.ReadText(text, doc.name.utf8, &check, &error)) {
            throw Refusal(422, "not saved: the scene would not read back: " + error);
        }
    }
    return text;
}

void ReloadScene(const SceneChecks& checks, SceneDoc& doc) {
    using Json = SceneJson;
    const FolderFiles& files = checks.files;
    bool exists = false;
    const std::string bytes = files.Read(doc.name, &exists);
    if (!exists) {
        throw Refusal(404, "\"" + doc.name.utf8 + "\": no such scene in the folder");
    }
    doc.diskBytes = bytes;
    doc.existed = true;
    doc.modified = false;
    doc.error.clear();
    doc.readOnly = !checks.ReadText(bytes, doc.name.utf8, &doc.scene, &doc.error);
    if (doc.readOnly) {
        doc.scene = {{"canvas", nullptr}, {"calls", Json::array()}};
    }
    doc.readBytes = bytes;
    doc.readScene = doc.scene;
    // The state before the reload stays an undo step.
    SceneStep next = StepOf(doc.scene, &doc.current, &doc.bytes);
    next.stamp = checks.state.nextStamp++;
    doc.undo.push_back(std::move(doc.current));
    doc.current = std::move(next);
    ClearRedo(doc);
    checks.state.KeepWithinBudget();
    doc.lockedReason.clear();
    files.ReadOnly(doc.name, &doc.lockedReason);
}

}  // namespace filigra::studio
