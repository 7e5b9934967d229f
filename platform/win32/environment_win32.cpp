// The process's environment on Windows, for the DLL and the tool alike.
#include <windows.h>

#include "platform/process.h"

namespace filigra::platform {

bool EnvironmentValue(const char* name, char* out, std::size_t size) {
    if (out == nullptr || size == 0) {
        return false;
    }
    out[0] = '\0';
    if (name == nullptr) {
        return false;
    }
    // No value is longer than this; the length of the value when it fits, else the size it
    // needs with its terminator.
    constexpr std::size_t kLongestValue = 32767;
    const DWORD room = static_cast<DWORD>(size <= kLongestValue ? size : kLongestValue + 1);
    ::SetLastError(ERROR_SUCCESS);  // an empty value gives 0 without setting an error
    const DWORD got = ::GetEnvironmentVariableA(name, out, room);
    if (got >= room || (got == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND)) {
        out[0] = '\0';
        return false;
    }
    return true;
}

}  // namespace filigra::platform
