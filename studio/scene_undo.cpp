/*
 * Moves a scene document between its states: an edit pushes the current state onto the undo list,
 * and undo or redo carries it to the opposite list. The document's byte count follows each state
 * made or dropped, and changes end by keeping the studio's budget, after `current` is in place.
 */
#include "studio/scene_undo.h"

#include <algorithm>
#include <utility>

#include "studio/json_helpers.h"
#include "studio/studio_state.h"

namespace filigra::studio {

void DropStep(SceneDoc& doc, std::vector<SceneStep>& steps, std::size_t index) {
    // Measured before the erase, while the step still exists, and clamped so that the unsigned
    // count stops at 0 rather than wrapping.
    doc.bytes -= std::min(doc.bytes, OwnBytes(steps[index].scene));
    steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(index));
}

void ClearRedo(SceneDoc& doc) {
    while (!doc.redo.empty()) {
        DropStep(doc, doc.redo, doc.redo.size() - 1);
    }
}

void Writable(const SceneDoc& doc) {
    if (!doc.lockedReason.empty()) {
        throw Refusal(409, "\"" + doc.name.utf8 + "\" is open " + doc.lockedReason);
    }
    if (doc.readOnly) {
        throw Refusal(409, "\"" + doc.name.utf8 + "\" does not read, so it is open read-only: " +
                               doc.error);
    }
}

void ChangeScene(StudioState& state, SceneDoc& doc, SceneRecords scene, const std::string& group) {
    SceneStep next;
    // Counted before the move below takes `scene`, and against the current scene, which must still
    // be in place.
    doc.bytes += MadeBytes(scene, &doc.current.scene);
    next.scene = std::move(scene);
    next.stamp = state.nextStamp++;
    // An empty group never merges. Three calls in a row with a new group "drag" push one undo
    // step: the second and third only replace the current state.
    if (group.empty() || group != doc.lastGroup) {
        doc.undo.push_back(std::move(doc.current));
        if (doc.undo.size() > kMaxUndoSteps) {
            DropStep(doc, doc.undo, 0);
        }
    } else {
        // Its parts that the next state shares stay.
        doc.bytes -= std::min(doc.bytes, OwnBytes(doc.current.scene));
    }
    doc.current = std::move(next);
    doc.lastGroup = group;
    ClearRedo(doc);
    MarkChanged(state, doc);
}

void MarkChanged(StudioState& state, SceneDoc& doc) {
    doc.modified = true;
    state.journal.Changed(FileKind::kScene, doc.id);
    state.KeepWithinBudget();
}

void FirstState(StudioState& state, SceneDoc& doc, SceneRecords scene, bool keepBefore) {
    SceneStep next;
    doc.bytes += MadeBytes(scene, keepBefore ? &doc.current.scene : nullptr);
    next.scene = std::move(scene);
    next.stamp = state.nextStamp++;
    if (keepBefore) {
        doc.undo.push_back(std::move(doc.current));
        ClearRedo(doc);
    }
    doc.current = std::move(next);
    // With the group forgotten, the next edit pushes its own undo step.
    doc.lastGroup.clear();
    state.KeepWithinBudget();
}

void UndoOrRedo(StudioState& state, SceneDoc& doc, bool undo) {
    std::vector<SceneStep>& from = undo ? doc.undo : doc.redo;
    std::vector<SceneStep>& to = undo ? doc.redo : doc.undo;
    if (from.empty()) {
        throw Refusal(409, undo ? "nothing to undo" : "nothing to redo");
    }
    // The state only changes lists, so the byte count stays as it is.
    to.push_back(std::move(doc.current));
    doc.current = std::move(from.back());
    from.pop_back();
    doc.lastGroup.clear();
    MarkChanged(state, doc);
}

}  // namespace filigra::studio
