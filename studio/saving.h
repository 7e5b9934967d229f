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

}  // namespace filigra::studio
