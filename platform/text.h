// CP932 (Shift-JIS) text rules shared by every platform.
#pragma once

namespace filigra::platform {

// A byte 0x81-0x9F or 0xE0-0xFC starts a two-byte character.
inline bool IsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The last single-byte character equal to ch in a CP932 text, or nullptr; the second
// byte of a two-byte character never matches, and a lead byte at the very end of the
// text is taken as a character of its own.
const char* FindLastSingleByte(const char* text, char ch);

}  // namespace filigra::platform
