// A scene saved (with the changed-on-disk check; the file as read with only the changed
// values written in, else the whole scene in the studio's layout) and reloaded from disk.
#pragma once

#include <functional>
#include <string>

#include "studio/scene_reading.h"
#include "studio/scene_undo.h"

namespace filigra::studio {

// The bytes a save of the document would write now, and "" in *error; or, when they would
// not read back as a scene, the reader's message in *error.
std::string SceneSaveText(const SceneChecks& checks, const SceneDoc& doc, std::string* error);
// The same made later, on another thread, from the document's state now: its records (whose
// parts no change alters: a change makes new ones) and a copy of the bytes it was read from.
// `checks` must outlive the work. The work is refused (422) as SavedText is.
std::function<std::string()> SavedTextLater(const SceneChecks& checks, const SceneDoc& doc);
// Saves the document: null when saved, else the answer that it was not (the file changed on
// disk and `overwriteChanged` was not given). Refused (422) when it would not read back.
SceneJson SaveScene(const SceneChecks& checks, SceneDoc& doc, bool overwriteChanged);
// The text a save of the document writes now. Refused (422) when it would not read back.
std::string SavedText(const SceneChecks& checks, const SceneDoc& doc);
// The document read again from its file; the state before stays an undo step. Refused
// (404) when the file has gone.
void ReloadScene(const SceneChecks& checks, SceneDoc& doc);

}  // namespace filigra::studio
