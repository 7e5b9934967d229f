// The definition documents of the studio: open, new, set (parts, comment, width), undo
// and redo, save and close; and the translation between a definition file and the state
// the page edits, which the catalogue and the preview share.
#pragma once

#include <memory>
#include <string>

#include "definition/definition.h"
#include "studio/studio_state.h"

namespace filigra::studio {

// The parts' names in answers and requests, in the order start, middle, end.
extern const char* const kPartNames[3];
// The widest HABA= a request may give.
constexpr double kMaxDefinitionWidth = 100000.0;

// The state of a loaded definition: its parts by their file names (looked for in the
// served folder only), its comment and its width.
DefinitionState StateOf(const StudioState& studio, KazariSenDef& definition);

// Fills the definition from the state: the parts from their CP932 paths (a part without
// one stays empty), the comment and the width.
void FillDefinition(const StudioState& studio, const DefinitionState& state,
                    KazariSenDef& definition, const std::string partPaths[3]);

class DefinitionDocuments {
public:
    explicit DefinitionDocuments(StudioState& state);

    json Open(const json& body);
    json New(const json& body);
    json Set(const json& body);
    json UndoRedo(const json& body, bool undo);
    // With `name`: saved under that name of the folder, which the document then keeps.
    json Save(const json& body);
    json Close(const json& body);

private:
    json DefinitionJson(DefinitionDoc& doc);
    // The document as its file (loaded into `definition`) was read: its state, the pattern
    // texts and comment as stored, its bytes and findings.
    void AsRead(DefinitionDoc& doc, KazariSenDef& definition);
    // The document opened (`definition`: its file, loaded when it exists) takes the journal's
    // state as an unsaved change.
    json Recover(std::unique_ptr<DefinitionDoc> doc, KazariSenDef& definition,
                 const JournalOffer& recovered, const json& body);
    json SaveAs(DefinitionDoc& doc, const json& body);

    StudioState& state_;
};

}  // namespace filigra::studio
