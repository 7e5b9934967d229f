// The host program's folder and the keyboard on Windows.
#include <windows.h>

#include <cstring>

#include "platform/process.h"

namespace filigra::platform {

void HostFolder(char* out, std::size_t size) {
    HostFolderFromCommandLine(::GetCommandLineA(), out, size);
}

void KeyboardState(unsigned char state[256]) {
    if (state == nullptr) {
        return;
    }
    if (!::GetKeyboardState(state)) {
        std::memset(state, 0, 256);  // no state to be had: every key up
    }
}

}  // namespace filigra::platform
