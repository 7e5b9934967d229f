// The list of definition files: entries, numbered files, the search and the marks.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "definition/definition.h"

namespace filigra {
namespace {

// Drives a DefinitionCatalogue through its calls and compares what it holds with plain text. Files
// go in by AddFile or AddNumberedFile, which split a name into base name and extension; entries
// come out by index, through Entry as one string. The two parameterised suites cover the splitting
// and the number ranges, the tests after them the size limits, growth, search and MarkNumbers.
// Each test builds its own catalogue, so its indexes start at 0. MarkNumbers reorders the entries,
// so an index found before it may name another entry afterwards.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Gives "none" when GetEntry refuses the index, so a table row can expect a refusal in the same
// field as an entry. An empty part shows as two bars side by side: the name "12" without an
// extension ends in |12||12.
std::string Entry(DefinitionCatalogue& catalogue, std::int32_t index) {
    DefinitionEntry entry{};
    if (catalogue.GetEntry(index, entry) == 0) {
        return "none";
    }
    return std::string(entry.folder) + "|" + entry.baseName + "|" + entry.extension + "|" +
           std::to_string(entry.number);
}

// `result` is the number read from the name, or -1 for a refusal. 0 is a valid number here, unlike
// in AddFile, where it means refused.
struct NumberedCase {
    const char* name;
    std::int32_t lowest;
    std::int32_t highest;
    std::int32_t result;
    const char* entry;  // what was added, or "none"
};

class NumberedFiles : public ::testing::TestWithParam<NumberedCase> {};

TEST_P(NumberedFiles, AddOnlyDigitNamesWithinTheRange) {
    const NumberedCase& c = GetParam();
    DefinitionCatalogue catalogue;
    EXPECT_EQ(catalogue.AddNumberedFile("C:\\D\\", c.name, c.lowest, c.highest), c.result);
    EXPECT_EQ(Entry(catalogue, 0), c.entry);
    EXPECT_EQ(catalogue.GetCount(), std::string(c.entry) == "none" ? 0 : 1);
}

// 4294967308 is 2^32 + 12: cut to 32 bits it would become 12 and pass the range 1 to 999.
// 2147483648 is one above kMax and would turn into kMin, which the widest range admits. That range
// admits -3 too, so its refusal comes from the minus sign, which is no digit. 007 keeps its zeros
// in the base name while its number is 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberedFiles,
    ::testing::Values(NumberedCase{"12.KZS", 1, 999, 12, "C:\\D\\|12|.KZS|12"},
                      NumberedCase{"1a.KZS", 1, 999, -1, "none"},
                      NumberedCase{"0.KZS", 1, 999, -1, "none"},
                      NumberedCase{"1000.KZS", 1, 999, -1, "none"},
                      NumberedCase{"007.KZS", 1, 999, 7, "C:\\D\\|007|.KZS|7"},
                      // An empty base name counts as 0.
                      NumberedCase{".KZS", 0, 999, 0, "C:\\D\\||.KZS|0"},
                      NumberedCase{"12", 1, 999, 12, "C:\\D\\|12||12"},
                      NumberedCase{"-3.KZS", kMin, kMax, -1, "none"},
                      NumberedCase{"2147483647.KZS", 0, kMax, kMax,
                                   "C:\\D\\|2147483647|.KZS|2147483647"},
                      // Values beyond 32 bits lie outside every range, and never wrap into one.
                      NumberedCase{"2147483648.KZS", kMin, kMax, -1, "none"},
                      NumberedCase{"4294967308.KZS", 1, 999, -1, "none"},
                      NumberedCase{"99999999999999999999999.KZS", kMin, kMax, -1, "none"},
                      // The extension does not fit 8 bytes, so it stays in the base name.
                      NumberedCase{"12.KZSPLUS", 1, 999, -1, "none"}));

struct FileCase {
    const char* name;
    const char* entry;
};

class Files : public ::testing::TestWithParam<FileCase> {};

TEST_P(Files, SplitAtTheLastDot) {
    DefinitionCatalogue catalogue;
    EXPECT_EQ(catalogue.AddFile("F\\", GetParam().name), 1);
    EXPECT_EQ(Entry(catalogue, 0), GetParam().entry);
}

// The extension's field has 8 bytes with its terminator, which is why 7 bytes with the dot are the
// most that is split off. In the last row the character's second byte is 5C, the code of a
// backslash; it has to stay in the base name.
INSTANTIATE_TEST_SUITE_P(
    Cases, Files,
    ::testing::Values(FileCase{"wave.KZS", "F\\|wave|.KZS|0"},
                      FileCase{"a.b.KZS", "F\\|a.b|.KZS|0"}, FileCase{"plain", "F\\|plain||0"},
                      FileCase{"a.KZSABC", "F\\|a|.KZSABC|0"},    // 7 bytes: fits
                      FileCase{"a.KZSABCD", "F\\|a.KZSABCD||0"},  // 8 bytes: kept whole
                      FileCase{"\x95\x5C.KZS", "F\\|\x95\x5C|.KZS|0"}));

TEST(DefinitionCatalogue, TextsTooLongForTheirFieldsAreRefused) {
    DefinitionCatalogue catalogue;
    // kPathSize bytes leave no room for the terminator; `fits` below is one byte shorter and is
    // taken both as folder and as name. It has no dot, so the whole name lands in the base name.
    const std::string longText(kPathSize, 'x');
    EXPECT_EQ(catalogue.AddFile(longText.c_str(), "a.KZS"), 0);
    EXPECT_EQ(catalogue.AddFile("F\\", longText.c_str()), 0);
    EXPECT_EQ(catalogue.AddNumberedFile("F\\", (std::string(kPathSize, '1')).c_str(), 0, kMax), -1);
    EXPECT_EQ(catalogue.GetCount(), 0);
    const std::string fits(kPathSize - 1, 'x');
    EXPECT_EQ(catalogue.AddFile(fits.c_str(), fits.c_str()), 1);
}

TEST(DefinitionCatalogue, GrowsBeyondItsFirstBlockAndReadsBackInOrder) {
    DefinitionCatalogue catalogue;
    for (int i = 0; i < 25; ++i) {
        // The result is the number read from the name, not the index; the two agree here because
        // the files are added in the order 0, 1, 2.
        ASSERT_EQ(catalogue.AddNumberedFile("F\\", (std::to_string(i) + ".KZS").c_str(), 0, 99), i);
    }
    ASSERT_EQ(catalogue.GetCount(), 25);
    for (int i = 0; i < 25; ++i) {
        char name[kPathSize] = "";
        ASSERT_EQ(catalogue.GetEntryName(i, name), 1);
        EXPECT_EQ(std::string(name), std::to_string(i));
    }
}

TEST(DefinitionCatalogue, OutOfRangeIndexesGiveZeroAndAnEmptyName) {
    DefinitionCatalogue catalogue;
    catalogue.AddFile("F\\", "a.KZS");
    // With one entry, index 1 is the first one past the end.
    for (const std::int32_t index : {-1, 1, kMin, kMax}) {
        DefinitionEntry entry{};
        // A planted letter and the text "kept" tell the two refusals apart: GetEntry empties the
        // base name, GetEntryName leaves the caller's buffer alone.
        entry.baseName[0] = 'z';
        EXPECT_EQ(catalogue.GetEntry(index, entry), 0) << index;
        EXPECT_EQ(entry.baseName[0], '\0') << index;
        char name[kPathSize] = "kept";
        EXPECT_EQ(catalogue.GetEntryName(index, name), 0) << index;
        EXPECT_STREQ(name, "kept") << index;
    }
}

TEST(DefinitionCatalogue, FindEntryIgnoresTheCaseOfSingleByteLetters) {
    DefinitionCatalogue catalogue;
    catalogue.AddFile("F\\", "Wave.KZS");
    catalogue.AddFile("G\\", "wave.KZS");
    catalogue.AddFile("F\\", "\x83\x41.KZS");  // ア, whose second byte is "A"
    // Entries 0 and 1 both match when case is ignored; the lower index wins, whatever the case
    // asked for.
    EXPECT_EQ(catalogue.FindEntry("WAVE"), 0);
    EXPECT_EQ(catalogue.FindEntry("wave"), 0);
    EXPECT_EQ(catalogue.FindEntry("wave.KZS"), -1);
    EXPECT_EQ(catalogue.FindEntry("\x83\x41"), 2);
    // 41 and 61 are "A" and "a" when taken alone, so folding case byte by byte would wrongly find
    // entry 2 here.
    EXPECT_EQ(catalogue.FindEntry("\x83\x61"), -1);  // another character, not ア in lower case
    EXPECT_EQ(catalogue.FindEntry(""), -1);
}

TEST(DefinitionCatalogue, MarkNumbersOrdersTheEntriesAndMarksTheRange) {
    DefinitionCatalogue catalogue;
    for (const char* name : {"5.KZS", "2.KZS", "9.KZS"}) {
        catalogue.AddNumberedFile("F\\", name, 0, 999);
    }
    std::vector<unsigned char> marks = {7, 7, 7, 7, 7, 7};  // one byte past the range
    // Byte i stands for the number 1 + i, so 2 and 5 set bytes 1 and 4, and the other bytes of the
    // range are cleared from 7 to 0. 9 lies outside the range and marks nothing, yet it is sorted
    // with the rest.
    catalogue.MarkNumbers(marks.data(), 1, 5);
    EXPECT_EQ(marks, (std::vector<unsigned char>{0, 1, 0, 0, 1, 7}));
    EXPECT_EQ(Entry(catalogue, 0), "F\\|2|.KZS|2");
    EXPECT_EQ(Entry(catalogue, 1), "F\\|5|.KZS|5");
    EXPECT_EQ(Entry(catalogue, 2), "F\\|9|.KZS|9");
}

// Position by position the first entry with the smallest number is swapped in, so
// entries of equal numbers need not keep their order.
TEST(DefinitionCatalogue, MarkNumbersSwapsTheFirstSmallestIntoPlace) {
    DefinitionCatalogue catalogue;
    catalogue.AddNumberedFile("A\\", "2.KZS", 0, 9);
    catalogue.AddNumberedFile("B\\", "2.KZS", 0, 9);
    catalogue.AddNumberedFile("C\\", "1.KZS", 0, 9);
    catalogue.AddFile("D\\", "x.KZS");  // number 0
    unsigned char marks[3] = {9, 9, 9};
    // From A2 B2 C1 D0, position 0 swaps A with D, giving D0 B2 C1 A2; position 1 swaps B with C,
    // giving D0 C1 B2 A2; position 2 already holds the first of the two 2s.
    catalogue.MarkNumbers(marks, 0, 2);
    EXPECT_EQ(std::vector<unsigned char>(marks, marks + 3), (std::vector<unsigned char>{1, 1, 1}));
    EXPECT_EQ(Entry(catalogue, 0), "D\\|x|.KZS|0");
    EXPECT_EQ(Entry(catalogue, 1), "C\\|1|.KZS|1");
    EXPECT_EQ(Entry(catalogue, 2), "B\\|2|.KZS|2");  // A went to the end with D's swap
    EXPECT_EQ(Entry(catalogue, 3), "A\\|2|.KZS|2");
}

TEST(DefinitionCatalogue, MarkNumbersOverAnEmptyRangeTouchesNoByte) {
    DefinitionCatalogue catalogue;
    catalogue.AddNumberedFile("F\\", "4.KZS", 0, 9);
    unsigned char marks[2] = {7, 7};
    // The highest number is below the lowest, so the range has no bytes, and the entry numbered 4
    // must not set one.
    catalogue.MarkNumbers(marks, 5, 4);
    EXPECT_EQ(marks[0], 7);
    EXPECT_EQ(marks[1], 7);
}

}  // namespace
}  // namespace filigra
