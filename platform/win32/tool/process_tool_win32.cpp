// The program's own folder and the keyboard for the Windows tool. The folder is the one of
// the tool's own file, as on posix (a host program's folder is read from its command line).
#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/process.h"

namespace filigra::platform {

void HostFolder(char* out, std::size_t size) {
    if (out == nullptr || size == 0) {
        return;
    }
    out[0] = '\0';
    std::vector<wchar_t> path(MAX_PATH);
    DWORD got = 0;
    for (;;) {
        got = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (got == 0) {
            return;
        }
        if (got < path.size()) {
            break;
        }
        if (path.size() >= 32768) {
            return;
        }
        path.resize(path.size() * 2);
    }
    DWORD length = got;
    while (length > 0 && path[length - 1] != L'\\' && path[length - 1] != L'/') {
        --length;
    }
    if (length == 0) {
        return;
    }
    // The library's names are CP932: a folder without a CP932 form gives the empty text.
    BOOL lossy = FALSE;
    const int n =
        ::WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, path.data(), static_cast<int>(length), out,
                              static_cast<int>(size - 1), nullptr, &lossy);
    if (n <= 0 || lossy) {
        out[0] = '\0';
        return;
    }
    out[n] = '\0';
}

void KeyboardState(unsigned char state[256]) {
    if (state != nullptr) {
        std::memset(state, 0, 256);  // a command line tool has no keyboard: every key up
    }
}

}  // namespace filigra::platform
