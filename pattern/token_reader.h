// The pattern file's byte-level token rules: a blank byte (0x00-0x20) is dropped
// wherever it stands, and a token collects at most kTokenLimit significant bytes.
#pragma once

#include <cstdint>

#include "foundation/buffered_file.h"
#include "pattern/shape.h"

namespace filigra::detail {

struct Token {
    char text[kTokenLimit + 1] = {};
    std::int32_t length = 0;

    bool Full() const { return length >= kTokenLimit; }
    void Append(unsigned char c) {
        if (c > 0x20 && length < kTokenLimit) {
            text[length++] = static_cast<char>(c);
            text[length] = '\0';
        }
    }
};

// Reads bytes up to and including `target`. false when the file ended first.
inline bool SkipTo(BufferedFile& file, unsigned char target) {
    unsigned char c = 0;
    while (file.ReadByte(&c)) {
        if (c == target) {
            return true;
        }
    }
    return false;
}

// Collects significant bytes until `stop` has been read and appended, or the token is
// full. false when the file ended.
inline bool CollectThrough(BufferedFile& file, unsigned char stop, Token& token) {
    unsigned char c = 0;
    do {
        if (!file.ReadByte(&c)) {
            return false;
        }
        token.Append(c);
    } while (c != stop && !token.Full());
    return true;
}

// Collects significant bytes until `stop` has been read (not appended) or the token is
// full. false when the file ended.
inline bool CollectUntil(BufferedFile& file, unsigned char stop, Token& token) {
    unsigned char c = 0;
    while (!token.Full()) {
        if (!file.ReadByte(&c)) {
            return false;
        }
        if (c == stop) {
            return true;
        }
        token.Append(c);
    }
    return true;
}

// Whether the token starts with a number the conversions read (it holds no blanks).
bool HoldsNumber(const Token& token, bool real);

}  // namespace filigra::detail
