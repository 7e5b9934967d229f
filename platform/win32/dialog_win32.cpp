// The overwrite question on Windows: a task-modal warning box with OK and Cancel.
#include <windows.h>

#include "platform/dialog.h"

namespace filigra::platform {

int AskOkCancel(const char* text, const char* caption) {
    const int answer =
        ::MessageBoxA(nullptr, text != nullptr ? text : "", caption != nullptr ? caption : "",
                      MB_OKCANCEL | MB_ICONWARNING | MB_TASKMODAL);
    return answer == IDOK ? 1 : 0;
}

}  // namespace filigra::platform
