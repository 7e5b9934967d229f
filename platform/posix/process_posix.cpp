// The host program's folder and the keyboard on posix.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/posix/utf8_to_cp932.h"
#include "platform/process.h"

namespace filigra::platform {
namespace {

// Room for the link text of the executable; a longer one gives the empty folder.
constexpr std::size_t kLinkSize = 4096;

}  // namespace

void HostFolder(char* out, std::size_t size) {
    if (out == nullptr || size == 0) {
        return;
    }
    out[0] = '\0';
    char link[kLinkSize];
    const ssize_t got = readlink("/proc/self/exe", link, sizeof link);
    if (got <= 0 || static_cast<std::size_t>(got) >= sizeof link) {
        return;
    }
    std::size_t length = static_cast<std::size_t>(got);
    while (length > 0 && link[length - 1] != '/') {
        --length;
    }
    if (length == 0) {
        return;
    }
    if (!Utf8ToCp932(link, length, out, size)) {
        out[0] = '\0';
    }
}

void KeyboardState(unsigned char state[256]) {
    if (state != nullptr) {
        std::memset(state, 0, 256);  // no keyboard: every key is up
    }
}

bool EnvironmentValue(const char* name, char* out, std::size_t size) {
    if (out == nullptr || size == 0) {
        return false;
    }
    out[0] = '\0';
    const char* value = name != nullptr ? std::getenv(name) : nullptr;
    if (value == nullptr) {
        return false;
    }
    const std::size_t length = std::strlen(value);
    if (length >= size) {
        return false;
    }
    std::memcpy(out, value, length);
    out[length] = '\0';
    return true;
}

}  // namespace filigra::platform
