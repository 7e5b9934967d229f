// The host program's folder and the keyboard on posix.
#include <iconv.h>
#include <unistd.h>

#include <cstring>

#include "platform/process.h"

namespace filigra::platform {
namespace {

// Room for the link text of the executable; a longer one gives the empty folder.
constexpr std::size_t kLinkSize = 4096;

// The UTF-8 text converted to CP932 into out (size bytes with the terminator); false
// when it cannot be converted or does not fit.
bool Utf8ToCp932(const char* text, std::size_t length, char* out, std::size_t size) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    char* in = const_cast<char*>(text);
    std::size_t inLeft = length;
    char* dest = out;
    std::size_t destLeft = size - 1;
    const std::size_t r = iconv(cd, &in, &inLeft, &dest, &destLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1) || inLeft != 0) {
        return false;
    }
    *dest = '\0';
    return true;
}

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

}  // namespace filigra::platform
