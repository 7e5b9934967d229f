// A scene saved (with the changed-on-disk check; the file as read with only the changed
// values written in, else the whole scene in the studio's layout) and reloaded from disk.
#pragma once

#include "studio/scene_reading.h"
#include "studio/scene_undo.h"

namespace filigra::studio {

// Saves the document: null when saved, else the answer that it was not (the file changed on
// disk and `overwriteChanged` was not given). Refused (422) when it would not read back.
SceneJson SaveScene(const SceneChecks& checks, SceneDoc& doc, bool overwriteChanged);
// The bytes a save writes: the file as read with the changed values in place, when it reads
// back as the document; else the whole scene in the studio's layout. Refused (422) when it
// would not read back.
std::string SceneSaveText(const SceneChecks& checks, const SceneDoc& doc);
// The document read again from its file; the state before stays an undo step. Refused
// (404) when the file has gone.
void ReloadScene(const SceneChecks& checks, SceneDoc& doc);

}  // namespace filigra::studio
