/*
 * Turns a document's records back into file text and keeps the document in step with its file. The
 * text is built from the bytes last read and is read again before it is used, so a save writes
 * only what the reader accepts. SaveScene compares the disk with diskBytes, while splicing starts
 * from readBytes; saving and reloading must therefore renew both.
 */
#include "studio/scene_saving.h"

#include <string>
#include <utility>

#include "studio/folder_files.h"
#include "studio/json_helpers.h"
#include "studio/scene_records.h"
#include "studio/scene_text.h"
#include "studio/studio_state.h"

namespace filigra::studio {

namespace {

std::string SaveText(const SceneChecks& checks, const SceneRecords& scene,
                     const std::string& readBytes, const std::string& name, std::string* error) {
    // The file as read with the changed values in place, when it reads back as the
    // document; else the whole scene in the studio's layout.
    std::string text;
    SceneRecords check;
    SceneRecords read;
    error->clear();
    // The order matters, as each step uses the result of the one before: parse the old bytes,
    // splice in the differences, parse the outcome, compare it with the records. A failure at any
    // step leads to the full layout.
    if (!checks.ReadText(readBytes, name, &read, error) ||
        !SpliceScene(readBytes, RecordsJson(read, checks.codec), RecordsJson(scene, checks.codec),
                     &text) ||
        !checks.ReadText(text, name, &check, error) || !SameRecords(check, scene)) {
        text = RecordsText(scene, checks.codec);
        if (checks.ReadText(text, name, &check, error)) {
            // A failed attempt above may have left its message, and callers take a non-empty error
            // as a refusal.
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
    return SaveText(checks, doc.current.scene, doc.readBytes, doc.name.utf8, error);
}

std::function<std::string()> SavedTextLater(const SceneChecks& checks, const SceneDoc& doc) {
    // Everything taken from the document is captured by value, so later edits to it don't reach
    // the work; `checks` alone is held by reference. A refusal is thrown when the function runs,
    // not when it is made.
    return [&checks, scene = doc.current.scene, readBytes = doc.readBytes, name = doc.name.utf8] {
        std::string error;
        std::string text = SaveText(checks, scene, readBytes, name, &error);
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
    // Existence is compared besides the bytes, so a file that has appeared or vanished since
    // counts as changed too.
    if ((existsNow != doc.existed || now != doc.diskBytes) && !overwriteChanged) {
        return SceneJson{{"saved", false},
                {"changedOnDisk", true},
                {"message", "\"" + doc.name.utf8 +
                                "\" was changed on disk since it was opened: reload it, or "
                                "overwrite the other change"}};
    }
    // Made before the file is touched: a refusal thrown here leaves both the file and the document
    // as they were.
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
        // Thrown before the first assignment to the document, which so keeps its state when the
        // file is gone.
        throw Refusal(404, "\"" + doc.name.utf8 + "\": no such scene in the folder");
    }
    doc.diskBytes = bytes;
    doc.existed = true;
    doc.modified = false;
    doc.error.clear();
    SceneRecords scene;
    doc.readOnly = !checks.ReadText(bytes, doc.name.utf8, &scene, &doc.error);
    if (doc.readOnly) {
        // Drops whatever the reader had filled in before it failed, so an unreadable file gives an
        // empty scene.
        scene = SceneRecords();
    }
    doc.readBytes = bytes;
    // The state before the reload stays an undo step.
    FirstState(checks.state, doc, std::move(scene), true);
    doc.lockedReason.clear();
    files.ReadOnly(doc.name, &doc.lockedReason);
}

}  // namespace filigra::studio
