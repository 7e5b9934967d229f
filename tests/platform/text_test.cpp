/*
 * Checks from a table that FindLastSingleByte finds the last match among whole single-byte
 * characters, so a byte that is the second half of a two-byte character does not count.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

using filigra::platform::FindLastSingleByte;

struct FindCase {
    const char* text;
    char ch;
    int expected;  // offset of the match, -1 for none
    const char* why;
};

const FindCase kFindCases[] = {
    {"a\\b\\c", '\\', 3, "the last of two"},
    {"abc", 'x', -1, "absent"},
    {"", '\\', -1, "empty text"},
    {"\x95\x5C", '\\', -1, "second byte 0x5C of a two-byte character"},
    {"\x95\x5C\\", '\\', 2, "a real backslash after a two-byte character"},
    {"C:\\Dir\\\x95\x5C", '\\', 6, "two-byte character at the end of a path"},
    {"\x81\x2E.", '.', 2, "second byte 0x2E is not a dot"},
    {"\xB1\\", '\\', 1, "half-width katakana is a single byte"},
    {"ab\x95", '\x95', 2, "a lead byte at the very end is a character of its own"},
};

TEST(FindLastSingleByte, FindsOnlyWholeSingleByteCharacters) {
    for (const FindCase& c : kFindCases) {
        const char* found = FindLastSingleByte(c.text, c.ch);
        // Offsets are compared instead of pointers, so a failure prints a readable position; no
        // match becomes -1.
        const int offset = found == nullptr ? -1 : static_cast<int>(found - c.text);
        EXPECT_EQ(offset, c.expected) << c.why;
    }
    // A null text is taken as holding no match.
    EXPECT_EQ(FindLastSingleByte(nullptr, 'a'), nullptr);
}

}  // namespace
