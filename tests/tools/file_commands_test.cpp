// The file commands of the tool (check, show, list, hit, edit) on small fixtures, run in
// process through the command table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/temp_folder.h"
#include "tools/commands.h"
#include "tools/terminal_text.h"

namespace filigra::tools {
namespace {

const std::filesystem::path kCheckData = std::filesystem::path(FILIGRA_TEST_DATA) / "check";

struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

ToolRun Tool(std::vector<std::string> args) {
    // Texts from files are shown in the locale's encoding; the C locale shows UTF-8.
    setenv("LC_ALL", "C", 1);
    args.insert(args.begin(), "filigra");
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    const int code = RunFiligra(static_cast<int>(argv.size()), argv.data(), out, err);
    return {code, out.str(), err.str()};
}

std::string Data(const std::string& name) {
    return (kCheckData / name).string();
}

bool HasLine(const std::string& text, const std::string& line) {
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

struct CheckCase {
    const char* file;
    int code;
    const char* line;  // a line the report must hold
};

class CheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckTest, ReportsWhatTheReaderMet) {
    const CheckCase& c = GetParam();
    const ToolRun run = Tool({"check", Data(c.file), "--folder", kCheckData.string()});
    EXPECT_EQ(run.code, c.code) << run.out << run.err;
    EXPECT_TRUE(HasLine(run.out, c.line)) << "missing: " << c.line << "\nin:\n" << run.out;
    EXPECT_EQ(run.err, "");
}

const CheckCase kCheckCases[] = {
    // The worked example: both shapes as read, nothing else.
    {"clean.KSP", 0, "  shape 1: bezier, 4 points, width 1, valid"},
    // "<CIRCLE>" after a good block: its "<...>" ends at byte 53 (line 2, column 8).
    {"unknown-header.KSP", 1,
     "  byte 53 (line 2, column 8): reading stopped: unknown header: a \"<...>\" that is "
     "neither <LINE> nor <BEZIER> (headers are upper case); the block being read and the "
     "rest of the file are not used"},
    // "[0]" ends the reading at its "]".
    {"field-count.KSP", 1,
     "  byte 54 (line 2, column 9): reading stopped: field count below 1: a block needs "
     "\"[n]\" with n of 1 or more; the block being read and the rest of the file are not used"},
    // "COLOUR=" is not a field of the table.
    {"unknown-keyword.KSP", 1,
     "  byte 71 (line 2, column 26): reading stopped: unknown keyword: a field that is not "
     "WIDTH=, NP= or XYLIST=, or a field count larger than the fields of its block; the block "
     "being read and the rest of the file are not used"},
    // The file ends in the middle of "XYLIST=": the offset is the file's size.
    {"end-inside.KSP", 1,
     "  byte 83 (line 2, column 38): reading stopped: file ended inside a block; the block "
     "being read and the rest of the file are not used"},
    // "NP=17" and 17 pairs: each is one notice; the shape keeps 16 points.
    {"too-many-points.KSP", 1,
     "  byte 26 (line 1, column 27): more than 16 points: a shape holds 16; the count is "
     "taken as 16 and later pairs overwrite point 15"},
    {"too-many-points.KSP", 1, "  shape 0: bezier, 16 points, width 1, valid"},
    // "WIDTH=wide" reads as 0, noticed at its "]".
    {"not-a-number.KSP", 1,
     "  byte 20 (line 1, column 21): value is not a number: it is taken as 0"},
    {"not-a-number.KSP", 1, "  shape 0: line, 2 points, width 0, valid"},
    // Validate's verdicts explained: a line of 3 points, a curve with a repeated point,
    // a curve of 2 points.
    {"invalid-shapes.KSP", 1,
     "  shape 0: line, 3 points, width 1, invalid: a line needs exactly 2 points, NP is 3; "
     "the editor leaves it out and saving stops at it"},
    {"invalid-shapes.KSP", 1,
     "  shape 1: bezier, 4 points, width 1, invalid: points 1 and 2 are the same (50, 50) "
     "(only point 0 may repeat, to close a curve); the editor leaves it out and saving stops "
     "at it"},
    {"invalid-shapes.KSP", 1,
     "  shape 2: bezier, 2 points, width 1, valid with 2 points, but a curve takes 4: the "
     "editor draws straight lines, a decorative line draws nothing of it"},
    {"empty.KSP", 1, "  no shapes: the pattern draws nothing"},
    // Definitions: stored paths of another system, found in the fallback folder.
    {"clean.KZS", 0, "  HABA=    20"},
    // "; note" is no keyword: the lines after it are not read.
    {"unknown-keyword.KZS", 1,
     "  byte 30 (line 2, column 1): reading stopped: \"; note\" is no keyword (START=, MIDDLE=, "
     "END=, COMMENT= or HABA= at the start of a line): this line and the rest of the file are "
     "ignored"},
    {"unknown-keyword.KZS", 1,
     "  MIDDLE=  not given: the line is drawn in red, with the built-in cross for this part"},
    {"no-closing-quote.KZS", 1,
     "  byte 86 (line 3, column 26): reading stopped: the file ended inside the quoted END= "
     "value, which is not taken"},
    // "HABA=30" as the last bytes: the earlier "HABA=20" stands.
    {"width-without-end.KZS", 1,
     "  byte 118 (line 6, column 8): reading stopped: the file ended right after the HABA= "
     "value, which needs a line end after it; the width stays 20"},
    {"width-not-number.KZS", 1,
     "  byte 112 (line 5, column 11): the HABA= value is not a number: the width stays 20"},
    {"comment-cut.KZS", 1,
     "  byte 138 (line 4, column 50): the COMMENT= value is longer than its field (39 bytes): "
     "only its first bytes are kept"},
    // The CP932 comment shown in the terminal's encoding.
    {"cp932-comment.KZS", 0, "  COMMENT= \"\xE9\xA3\xBE\xE3\x82\x8A\xE7\xB7\x9A\""},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, CheckTest, ::testing::ValuesIn(kCheckCases));

TEST(CheckCommand, MissingPatternNamesTheFallbackFolder) {
    const ToolRun run = Tool({"check", Data("missing-pattern.KZS"), "--folder", "somewhere"});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(HasLine(run.out,
                        "  END=     \"C:\\Filigra\\nothing.KSP\": not found (the stored "
                        "path, nor in the folder \"somewhere/\"): the built-in cross is "
                        "drawn in its place"))
        << run.out;
}

TEST(CheckCommand, WorstFileDecidesTheExitCode) {
    // A clean file, one with problems and one that cannot be read: every file is
    // reported and the exit code is that of the worst.
    const ToolRun run = Tool({"check", Data("clean.KSP"), Data("empty.KSP"), Data("absent.KSP")});
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_NE(run.out.find(Data("clean.KSP") + ": 2 shapes, clean\n"), std::string::npos);
    EXPECT_NE(run.out.find(Data("empty.KSP") + ": 0 shapes, 1 problem\n"), std::string::npos);
    EXPECT_EQ(run.err, "filigra: " + Data("absent.KSP") + ": No such file or directory\n");
}

TEST(CheckCommand, UsageErrors) {
    testing::TempFolder temp;
    std::filesystem::create_directory(temp.File("folder.KSP"));
    const struct {
        std::vector<std::string> args;
        std::string err;  // what stderr holds
    } cases[] = {
        // Neither a pattern nor a definition by its extension.
        {{"check", Data("clean.txt")},
         "filigra: " + Data("clean.txt") +
             ": not a pattern (.KSP) or definition (.KZS) file "
             "name\n"},
        // A folder with a pattern's extension.
        {{"check", temp.File("folder.KSP")},
         "filigra: " + temp.File("folder.KSP") + ": is a folder\n"},
        // No file at all.
        {{"check"}, "FILE is required"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Tool(c.args);
        EXPECT_EQ(run.code, kExitUsage) << c.args.back();
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
}

TEST(TerminalText, Cp932ToUtf8EscapesWhatCannotBeShown) {
    const struct {
        std::string cp932;
        std::string shown;
    } cases[] = {
        {"plain", "plain"},
        // "上書き" in CP932.
        {"\x8F\xE3\x8F\x91\x82\xAB", "\xE4\xB8\x8A\xE6\x9B\xB8\xE3\x81\x8D"},
        // Control bytes never reach the terminal.
        {"a\x1B[2Jb\r\n", "a\\x1B[2Jb\\x0D\\x0A"},
        // A lone lead byte at the end, and a byte CP932 does not use.
        {"x\x82", "x\\x82"},
        {"\xA0y", "\\xA0y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp932ToEncoding(c.cp932, "UTF-8"), c.shown) << c.cp932;
    }
}

}  // namespace
}  // namespace filigra::tools
