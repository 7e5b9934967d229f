// The conversion of a system text (UTF-8) to the library's CP932, shared by the posix files
// and the host folder.
#pragma once

#include <iconv.h>

#include <cstddef>

namespace filigra::platform {

// The UTF-8 text converted to CP932 into out (size bytes with the terminator); false
// when it cannot be converted or does not fit.
inline bool Utf8ToCp932(const char* text, std::size_t length, char* out, std::size_t size) {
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

}  // namespace filigra::platform
