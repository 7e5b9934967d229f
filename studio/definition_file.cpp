/*
 * Swaps chosen values inside the bytes of a definition text and leaves every other byte alone. A
 * first pass over the lines records where the value of each keyword lies, a second pairs those
 * places with the replacements asked for, and a last one copies the input with the replacements in
 * between. The result is handed over only after all the checks have passed, so on false the
 * caller's string is unchanged.
 */
#include "studio/definition_file.h"

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace filigra::studio {

namespace {

// The position here is also the index into the values and the spans, so the order must match the
// caller's array; kWidthKeyword marks the one value written without quotes.
const char* const kKeywords[5] = {"START=", "MIDDLE=", "END=", "COMMENT=", "HABA="};
constexpr int kWidthKeyword = 4;

// Offsets into the bytes, end excluded; for a quoted value they lie inside the quotes.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool found = false;
};

// The cast matters where char is signed: CP932 bytes from 0x80 up would be negative and pass for
// control characters.
bool Plain(const std::string& value, bool quoted) {
    for (const char c : value) {
        if (static_cast<unsigned char>(c) < 0x20 || (quoted && c == '"')) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool SpliceDefinition(const std::string& bytes, const std::string* const values[5],
                      std::string* out) {
    Span spans[5];
    std::size_t line = 0;
    while (line < bytes.size()) {
        std::size_t end = bytes.find('\n', line);
        const std::size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos) {
            end = bytes.size();
        }
        // The carriage return stays outside the span, so a CRLF line keeps its ending when the
        // value is replaced.
        if (end > line && bytes[end - 1] == '\r') {
            --end;
        }
        int keyword = -1;
        for (int k = 0; k < 5; ++k) {
            const std::size_t n = std::strlen(kKeywords[k]);
            if (bytes.compare(line, n, kKeywords[k]) == 0) {
                keyword = k;
                break;
            }
        }
        // An empty line matches no keyword either, so it makes the whole splice fail.
        if (keyword < 0 || spans[keyword].found) {
            return false;
        }
        Span& span = spans[keyword];
        span.found = true;
        span.begin = line + std::strlen(kKeywords[keyword]);
        span.end = end;
        if (keyword != kWidthKeyword) {
            // "value": the quotes stay, the text between them is the value.
            if (span.end - span.begin < 2 || bytes[span.begin] != '"' ||
                bytes[span.end - 1] != '"' ||
                bytes.find('"', span.begin + 1) != span.end - 1) {
                return false;
            }
            // For COMMENT="ab" at offset 0 the span goes from 8..12 to 9..11, leaving just ab.
            ++span.begin;
            --span.end;
        }
        line = next;
    }
    std::vector<std::pair<Span, const std::string*>> changes;
    for (int k = 0; k < 5; ++k) {
        if (values[k] == nullptr) {
            continue;
        }
        // A value can only replace one that is there: a keyword missing from the file is never
        // added.
        if (!spans[k].found || !Plain(*values[k], k != kWidthKeyword)) {
            return false;
        }
        changes.emplace_back(spans[k], values[k]);
    }
    std::string result;
    std::size_t at = 0;
    // The lines in file order, whatever order the keywords come in.
    while (!changes.empty()) {
        std::size_t first = 0;
        for (std::size_t i = 1; i < changes.size(); ++i) {
            if (changes[i].first.begin < changes[first].first.begin) {
                first = i;
            }
        }
        // With HABA=12 at offset 0 and the new value 7.5, this copies HABA=, then 7.5 goes in, and
        // copying resumes at offset 7.
        result.append(bytes, at, changes[first].first.begin - at);
        result += *changes[first].second;
        at = changes[first].first.end;
        changes.erase(changes.begin() + static_cast<std::ptrdiff_t>(first));
    }
    result.append(bytes, at, std::string::npos);
    *out = std::move(result);
    return true;
}

}  // namespace filigra::studio
