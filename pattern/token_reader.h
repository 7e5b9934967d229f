// The pattern file's byte-level token rules: a blank byte (0x00-0x20) is dropped
// wherever it stands, and a token collects at most kTokenLimit significant bytes.
#pragma once

#include <cstdint>

#include "foundation/buffered_file.h"
#include "pattern/pattern_read_observer.h"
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

// Where the bytes of a token lay, kept only for an observer (the watched forms below).
struct TokenSpan {
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::uint32_t start = kNone;  // the first byte read for the token
    std::uint32_t first = kNone;  // its first significant byte
    std::uint32_t last = kNone;   // its last significant byte
    std::uint32_t end = kNone;    // one past the last byte read for it, its stop excluded
    bool cut = false;             // the token filled before its stop was read

    void Saw(std::uint32_t offset, unsigned char c) {
        if (start == kNone) {
            start = offset;
        }
        end = offset + 1;
        if (c > 0x20) {
            if (first == kNone) {
                first = offset;
            }
            last = offset;
        }
    }
    // Blank bytes stood between significant ones and were dropped.
    bool BlankInside(const Token& token) const {
        return first != kNone && last - first + 1 > static_cast<std::uint32_t>(token.length);
    }
};

// The byte-order mark that some editors put at the start of a text file.
inline constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
inline constexpr std::uint32_t kByteOrderMarkSize = 3;

// What a watched skip passed over: the significant bytes, which are lost.
struct SkipSpan {
    std::uint32_t first = TokenSpan::kNone;       // the first significant byte
    std::uint32_t end = TokenSpan::kNone;         // one past the last
    std::uint32_t close = TokenSpan::kNone;       // the first "]" among them
    std::uint32_t afterClose = TokenSpan::kNone;  // the first significant byte after it
    std::uint32_t bom = 0;  // bytes of a byte-order mark at the file's start, not above
    bool Any() const { return first != TokenSpan::kNone; }
};

// Reads bytes up to and including `target`. false when the file ended first. Watched,
// the significant bytes before `target` are noted in *skipped.
template <bool kWatched = false>
inline bool SkipTo(BufferedFile& file, unsigned char target, SkipSpan* skipped = nullptr) {
    unsigned char c = 0;
    while (file.ReadByte(&c)) {
        if (c == target) {
            return true;
        }
        if constexpr (kWatched) {
            const std::uint32_t at = file.Consumed() - 1;
            if (at < kByteOrderMarkSize && at == skipped->bom && c == kByteOrderMark[at]) {
                ++skipped->bom;
                continue;
            }
            if (c > 0x20) {
                if (!skipped->Any()) {
                    skipped->first = at;
                }
                skipped->end = at + 1;
                if (skipped->close != TokenSpan::kNone && skipped->afterClose == TokenSpan::kNone) {
                    skipped->afterClose = at;
                }
                if (c == ']' && skipped->close == TokenSpan::kNone) {
                    skipped->close = at;
                }
            }
        }
    }
    return false;
}

// Collects significant bytes until `stop` has been read and appended, or the token is
// full. false when the file ended.
template <bool kWatched = false>
inline bool CollectThrough(BufferedFile& file, unsigned char stop, Token& token,
                           TokenSpan* span = nullptr) {
    unsigned char c = 0;
    do {
        if (!file.ReadByte(&c)) {
            return false;
        }
        if constexpr (kWatched) {
            span->Saw(file.Consumed() - 1, c);
        }
        token.Append(c);
    } while (c != stop && !token.Full());
    return true;
}

// Collects significant bytes until `stop` has been read (not appended) or the token is
// full. false when the file ended.
template <bool kWatched = false>
inline bool CollectUntil(BufferedFile& file, unsigned char stop, Token& token,
                         TokenSpan* span = nullptr) {
    unsigned char c = 0;
    while (!token.Full()) {
        if (!file.ReadByte(&c)) {
            return false;
        }
        if (c == stop) {
            return true;
        }
        if constexpr (kWatched) {
            span->Saw(file.Consumed() - 1, c);
        }
        token.Append(c);
    }
    if constexpr (kWatched) {
        span->cut = true;
    }
    return true;
}

// Whether the token starts with a number the conversions read (it holds no blanks).
bool HoldsNumber(const Token& token, bool real);

// Tells the observer how a value token that the integer (or real) conversion read as
// `stored` was taken: blank bytes inside it, a number read only in part, out of range,
// not finite. A token without a number is the reader's own notice.
void WatchValue(PatternReadObserver& observer, std::int32_t keyword, const Token& token,
                const TokenSpan& span, bool real, double stored);

}  // namespace filigra::detail
