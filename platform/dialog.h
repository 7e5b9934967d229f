// The library's one question to the user: a task-modal warning box with OK and Cancel.
#pragma once

namespace filigra::platform {

// Shows the question (texts in CP932) and returns 1 when OK was chosen, 0 otherwise.
// On posix the host answers through its installed handler; with none, the answer is
// Cancel.
int AskOkCancel(const char* text, const char* caption);

}  // namespace filigra::platform
