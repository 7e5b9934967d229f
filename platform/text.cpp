// CP932 text rules shared by every platform.
#include "platform/text.h"

namespace filigra::platform {

const char* FindLastSingleByte(const char* text, char ch) {
    if (text == nullptr) {
        return nullptr;
    }
    const char* last = nullptr;
    const char* p = text;
    while (*p != '\0') {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (IsLeadByte(c) && p[1] != '\0') {
            p += 2;  // a two-byte character: its second byte is never a match
            continue;
        }
        if (*p == ch) {
            last = p;
        }
        ++p;
    }
    return last;
}

}  // namespace filigra::platform
