// The steps that a save of a pattern and of a definition share: a file changed on disk
// since it was read is replaced only when the request says so, and the library's
// overwrite question is answered as the request says ("ok", "cancel", or "ask": answered
// Cancel, and the question handed to the page).
#pragma once

#include <functional>
#include <string>

#include "studio/studio_state.h"

namespace filigra::studio {

// Whether the save may go on to write: `confirm` asks the library's overwrite question.
// False with the answer for the page when the save goes no further.
bool BeforeSave(const StudioState& state, const CheckedName& name, bool existed,
                const std::string& diskBytes, const json& body,
                const std::function<bool()>& confirm, json* answer);

// The file a document is kept in: its checked name, whether it was on disk, its bytes then.
struct SavedFile {
    CheckedName* name;
    bool* existed;
    std::string* diskBytes;
};

// Save as: the document takes the name of the request's "name" for the save (the file
// there is asked about as any file is) and keeps it once the file is written; a save that
// goes no further, or throws, leaves the document with its old name. `named` follows each
// change of name where the document keeps it too; `save` is the document's own save.
json SaveUnderName(StudioState& state, FileKind kind, const json& body, const SavedFile& file,
                   const std::function<void(const CheckedName&)>& named,
                   const std::function<json(const json&)>& save);

}  // namespace filigra::studio
