/*
 * Checks a table that pairs integer codes with short texts held in fixed-size fields. The first
 * two tests pin the five entries a new table starts with and the exact-match lookups in both
 * directions. The other two add entries, through AddKeyword or as raw records through AppendEntry,
 * and read them back with the same lookups. Each test builds its own table.
 */
#include "foundation/record_array.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

using filigra::KeywordEntry;
using filigra::KeywordTable;

TEST(KeywordTable, HoldsThePatternFileKeywordsInOrder) {
    KeywordTable table;
    // A record is a 4-byte code followed by a 20-byte text field, hence 24.
    EXPECT_EQ(table.GetElementSize(), 24);
    EXPECT_EQ(table.GetGrowthStep(), 10);
    EXPECT_EQ(table.GetCount(), 5);
    const struct {
        std::int32_t code;
        const char* text;
    } expected[] = {
        {1, "<LINE>"}, {2, "<BEZIER>"}, {101, "WIDTH="}, {111, "NP="}, {112, "XYLIST="}};
    const auto* entries = static_cast<const KeywordEntry*>(table.Lock());
    ASSERT_NE(entries, nullptr);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(entries[i].code, expected[i].code);
        EXPECT_STREQ(entries[i].text, expected[i].text);
    }
    table.Unlock();
}

TEST(KeywordTable, LooksUpWholeTextsAndCodes) {
    KeywordTable table;
    const struct {
        const char* text;
        int found;
        std::int32_t code;
    } texts[] = {
        {"WIDTH=", 1, 101}, {"XYLIST=", 1, 112},
        {"<LINE>", 1, 1},   {"width=", 0, -7},  // case matters
        {"WIDTH", 0, -7},                       // the equals sign belongs to the keyword
        {"WIDTH==", 0, -7}, {"", 0, -7},
    };
    for (const auto& c : texts) {
        // The marker -7 is no code in the table, so the rows that expect it show that a miss
        // leaves the output unwritten.
        std::int32_t code = -7;
        EXPECT_EQ(table.CodeOfText(c.text, &code), c.found) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
    }

    char out[KeywordEntry::kTextSize] = "unchanged";
    EXPECT_EQ(table.TextOfCode(2, out), 1);
    EXPECT_STREQ(out, "<BEZIER>");
    std::strcpy(out, "unchanged");
    EXPECT_EQ(table.TextOfCode(3, out), 0);
    EXPECT_STREQ(out, "unchanged");
}

TEST(KeywordTable, AddKeywordTakesAtMostNineteenBytesAndGrows) {
    KeywordTable table;
    const char nineteen[] = "ABCDEFGHIJKLMNOPQRS";
    EXPECT_EQ(table.AddKeyword(500, nineteen), 1);
    EXPECT_EQ(table.AddKeyword(501, "ABCDEFGHIJKLMNOPQRST"), 0);  // 20 bytes: no terminator room
    EXPECT_EQ(table.AddKeyword(502, nullptr), 0);
    for (std::int32_t code = 600; code < 610; ++code) {
        ASSERT_EQ(table.AddKeyword(code, "K"), 1);
    }
    // Five initial entries, the 19-byte one and ten times "K" make 16; the two refused calls add
    // nothing. One growth step of 10 takes the capacity from 10 to 20.
    EXPECT_EQ(table.GetCount(), 16);
    EXPECT_EQ(table.GetCapacity(), 20);
    char out[KeywordEntry::kTextSize];
    EXPECT_EQ(table.TextOfCode(500, out), 1);
    EXPECT_STREQ(out, nineteen);
    std::int32_t code = 0;
    EXPECT_EQ(table.CodeOfText("K", &code), 1);
    EXPECT_EQ(code, 600);  // the first match counts
    EXPECT_EQ(table.TextOfCode(112, out), 1);
    EXPECT_STREQ(out, "XYLIST=");
}

TEST(KeywordTable, AnEntryWithoutTerminatorIsReadWithinItsField) {
    KeywordTable table;
    KeywordEntry entry;
    entry.code = 700;
    std::memset(entry.text, 'Z', sizeof entry.text);
    // AppendEntry takes the record as it is, so a text that fills its field can get in past the
    // length check of AddKeyword.
    ASSERT_EQ(table.AppendEntry(&entry), 1);
    char out[KeywordEntry::kTextSize + 4];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(table.TextOfCode(700, out), 1);
    EXPECT_EQ(std::strlen(out), 19u);
    // The lookup may write 20 bytes at most: 19 letters and the terminator. The byte after them
    // must keep its filler.
    EXPECT_EQ(out[20], '#');

    // A count beyond the capacity never reads past the block.
    table.SetCount(1000);
    // No entry has code 9999, so the search runs to its very end, which must be set by the
    // capacity and not by the count of 1000.
    EXPECT_EQ(table.TextOfCode(9999, out), 0);
}

}  // namespace
