// An open scene document and its undo: the states before and after, as steps that share
// what did not change (scene_steps.h), within the document's and the studio's limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "studio/scene_reading.h"
#include "studio/scene_steps.h"
#include "studio/security.h"

namespace filigra::studio {

struct SceneDoc {
    std::int32_t id = 0;
    std::string page;  // the page that opened it ("" when it did not say, or it has gone)
    CheckedName name;
    bool readOnly = false;
    std::string lockedReason;  // why it may only be read though it reads (hard links)
    std::string error;  // why the file does not read, when it does not
    bool modified = false;
    bool existed = false;
    std::string diskBytes;
    // The bytes the scene was read from (or last saved as): a save writes only the values
    // that changed into them (read again then, so that no state of them is kept beside).
    std::string readBytes;
    // The states before and after, sharing what did not change (scene_steps.h), the state
    // now (`current.scene`, the document's one scene), and the bytes all of them take
    // together.
    std::vector<SceneStep> undo;
    std::vector<SceneStep> redo;
    SceneStep current;
    std::size_t bytes = 0;
    std::string lastGroup;
};

// Drops the step at `index` of the list, with the bytes only it held.
void DropStep(SceneDoc& doc, std::vector<SceneStep>& steps, std::size_t index);
void ClearRedo(SceneDoc& doc);
// Refused (Refusal 409) when the document may only be read.
void Writable(const SceneDoc& doc);
// The document becomes `scene`: the state before is an undo step unless the change
// continues the last one's group (a drag), and redo is forgotten.
void ChangeScene(StudioState& state, SceneDoc& doc, SceneRecords scene, const std::string& group);
// The document's first state (opened, made new or reloaded: `keepBefore` keeps the state
// before as an undo step).
void FirstState(StudioState& state, SceneDoc& doc, SceneRecords scene, bool keepBefore);
// The last step undone (or redone); refused (409) when there is none.
void UndoOrRedo(StudioState& state, SceneDoc& doc, bool undo);
// The one place a scene document is marked changed by the user (an edit, an undo or a
// redo), after its state has become `doc.current`: the budget is kept there.
void MarkChanged(StudioState& state, SceneDoc& doc);

}  // namespace filigra::studio
