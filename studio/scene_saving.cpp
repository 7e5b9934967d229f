#include "studio/scene_saving.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "studio/folder_files.h"
#include "studio/json_helpers.h"
#include "studio/scene_records.h"
#include "studio/scene_text.h"
#include "studio/studio_state.h"

namespace filigra::studio {

// The bytes a document's saves splice into, as the tool's reader reads them, in the page's
// shape: read once for as long as the bytes stay the same (a journal writes the save's text
// once a second while the document is changed, and the file as read is the larger part of
// that work).
struct SceneBase {
    std::string bytes;  // the document's readBytes, and its name, when this was made
    std::string name;
    bool reads = false;
    std::string error;  // why they do not read, when they do not
    nlohmann::ordered_json records;
};

namespace {

std::shared_ptr<const SceneBase> BaseOf(const SceneChecks& checks, const std::string& readBytes,
                                        const std::string& name, SceneBaseSlot& slot) {
    {
        std::lock_guard<std::mutex> lock(slot.mutex);
        if (slot.base != nullptr && slot.base->bytes == readBytes && slot.base->name == name) {
            return slot.base;
        }
    }
    auto base = std::make_shared<SceneBase>();
    base->bytes = readBytes;
    base->name = name;
    SceneRecords read;
    base->reads = checks.ReadText(readBytes, name, &read, &base->error);
    if (base->reads) {
        base->records = RecordsJson(read, checks.codec);
    }
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.base = base;
    return base;
}

std::string SaveText(const SceneChecks& checks, const SceneRecords& scene,
                     const std::string& readBytes, const std::string& name, SceneBaseSlot& slot,
                     std::string* error) {
    // The file as read with the changed values in place, when it reads back as the
    // document; else the whole scene in the studio's layout.
    std::string text;
    SceneRecords check;
    const std::shared_ptr<const SceneBase> base = BaseOf(checks, readBytes, name, slot);
    *error = base->error;
    if (!base->reads ||
        !SpliceScene(readBytes, base->records, RecordsJson(scene, checks.codec), &text) ||
        !checks.ReadText(text, name, &check, error) || !SameRecords(check, scene)) {
        text = RecordsText(scene, checks.codec);
        if (checks.ReadText(text, name, &check, error)) {
            error->clear();
        }
    }
    return text;
}

std::string Refused(const std::string& error) {
    return "not saved: the scene would not read back: " + error;
}

}  // namespace

std::string SceneSaveText(const SceneChecks& checks, const SceneDoc& doc, std::string* error) {
    return SaveText(checks, doc.current.scene, doc.readBytes, doc.name.utf8, *doc.base, error);
}

std::function<std::string()> SavedTextLater(const SceneChecks& checks, const SceneDoc& doc) {
    return [&checks, scene = doc.current.scene, readBytes = doc.readBytes, name = doc.name.utf8,
            slot = doc.base] {
        std::string error;
        std::string text = SaveText(checks, scene, readBytes, name, *slot, &error);
        if (!error.empty()) {
            throw Refusal(422, Refused(error));
        }
        return text;
    };
}

std::string SavedText(const SceneChecks& checks, const SceneDoc& doc) {
    std::string error;
    std::string text = SceneSaveText(checks, doc, &error);
    if (!error.empty()) {
        throw Refusal(422, Refused(error));
    }
    return text;
}

SceneJson SaveScene(const SceneChecks& checks, SceneDoc& doc, bool overwriteChanged) {
    const FolderFiles& files = checks.files;
    bool existsNow = false;
    const std::string now = files.Read(doc.name, &existsNow);
    if ((existsNow != doc.existed || now != doc.diskBytes) && !overwriteChanged) {
        return SceneJson{{"saved", false},
                {"changedOnDisk", true},
                {"message", "\"" + doc.name.utf8 +
                                "\" was changed on disk since it was opened: reload it, or "
                                "overwrite the other change"}};
    }
    const std::string text = SavedText(checks, doc);
    files.Replace(doc.name, FileKind::kScene, text);
    doc.diskBytes = files.Read(doc.name, &doc.existed);
    doc.readBytes = text;
    doc.modified = false;
    return nullptr;
}

void ReloadScene(const SceneChecks& checks, SceneDoc& doc) {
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
    SceneRecords scene;
    doc.readOnly = !checks.ReadText(bytes, doc.name.utf8, &scene, &doc.error);
    if (doc.readOnly) {
        scene = SceneRecords();
    }
    doc.readBytes = bytes;
    // The state before the reload stays an undo step.
    FirstState(checks.state, doc, std::move(scene), true);
    doc.lockedReason.clear();
    files.ReadOnly(doc.name, &doc.lockedReason);
}

}  // namespace filigra::studio
