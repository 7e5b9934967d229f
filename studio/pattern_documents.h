// The pattern documents of the studio: open, new, draw, hit, edit, undo and redo, save,
// reload and close. A document's state goes back to the page as JSON with its shapes, its
// findings and, when the request gives a view, its drawing.
#pragma once

#include "studio/studio_state.h"

namespace filigra::studio {

class PatternDocuments {
public:
    explicit PatternDocuments(StudioState& state);

    json Open(const json& body);
    json New(const json& body);
    // The document's state, drawn through the body's view when it gives one (with
    // `beside`, the patterns drawn before and after it along a line too).
    json Draw(const json& body);
    // The shape and point under a place of the view.
    json Hit(const json& body);
    json Edit(const json& body);
    json UndoRedo(const json& body, bool undo);
    // With `name`: saved under that name of the folder, which the document then keeps.
    json Save(const json& body);
    json Reload(const json& body);
    json Close(const json& body);

private:
    json State(PatternDoc& doc, const json& body);
    json ShapesJson(PatternDoc& doc);
    json Add(std::unique_ptr<PatternDoc> doc, const json& body);
    ShapeRecord RecordOf(PatternDoc& doc, const json& value);
    json SaveAs(PatternDoc& doc, const json& body);
    json Beside(const json& body);

    StudioState& state_;
};

}  // namespace filigra::studio
