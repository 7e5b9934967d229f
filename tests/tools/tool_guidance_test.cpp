// What the tool tells a new user: each command's own help, messages that name the real cause,
// the exit codes of the drawing commands, and hit on real coordinates.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/temp_folder.h"
#include "tests/tools/tool_run.h"
#include "tools/commands.h"

namespace filigra::tools {
namespace {

using filigra::testing::TempFolder;

const std::string kExamples = std::string(FILIGRA_SOURCE_DIR) + "/examples/";

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ToolHelp, EachCommandShowsItsOwnHelp) {
    struct Case {
        std::vector<std::string> args;
        const char* usage;    // the usage line's start
        const char* example;  // a line of its examples
    };
    const Case cases[] = {
        {{"help", "edit", "translate"},
         "Usage: filigra edit FILE translate",
         "  filigra edit zigzag.KSP translate 0 5 -3 --yes"},
        {{"help", "edit", "add", "line"}, "Usage: filigra edit FILE add line", "add line 0 20"},
        {{"edit", "F.KSP", "add", "--help"}, "Usage: filigra edit FILE add", "add bezier 0 50"},
        {{"edit", "F.KSP", "set", "--help"}, "Usage: filigra edit FILE set", " set 0 --width 4"},
        {{"new", "pattern", "--help"}, "Usage: filigra new pattern", "  filigra new pattern empty"},
        {{"help", "new", "definition"},
         "Usage: filigra new definition",
         "  filigra new definition my-wave.KZS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ToolRun run = Tool(c.args);
        EXPECT_EQ(run.code, kExitOk) << run.err;
        EXPECT_TRUE(Has(run.out, c.usage)) << run.out;
        EXPECT_TRUE(Has(run.out, c.example)) << run.out;
        // The top-level example belongs to the top level only.
        EXPECT_FALSE(Has(run.out, "filigra trace examples/hatch-basic.json")) << run.out;
    }
}

// A definition whose three patterns are found but hold no shapes, and one that is missing.
class DrawingMessages : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(folder_.File("empty.KSP"), "");
        WriteFile(folder_.File("empty.KZS"),
                  "START=\"empty.KSP\"\r\nMIDDLE=\"empty.KSP\"\r\nEND=\"empty.KSP\"\r\n"
                  "COMMENT=\"\"\r\nHABA=200\r\n");
        WriteFile(folder_.File("empty.json"), Scene("empty.KZS"));
        WriteFile(folder_.File("missing.json"), Scene("missing.KZS"));
        WriteFile(folder_.File("small.json"), Scene("empty.KZS", 1));
    }
    static std::string Scene(const std::string& definition, int length = 40) {
        return "{\"calls\": [{\"call\": \"KazariSenDraw\", \"record\": {\"folder\": \"./x/\", "
               "\"definitionMode\": 0, \"definitionName\": \"" +
               definition + "\", \"vertices\": [[10, 10], [200, 10]], \"patternLengthBase\": " +
               std::to_string(length) + ", \"bandWidthBase\": 20}}]}";
    }
    TempFolder folder_;
};

TEST_F(DrawingMessages, NameTheCauseAndAgreeOnTheExitCode) {
    struct Case {
        std::vector<std::string> args;  // file names are made full below
        int code;
        const char* out;  // "" when standard output is not looked at
        const char* err;
    };
    const Case cases[] = {
        // Found, but its patterns hold no shapes: not a success to be silent about.
        {{"preview", "empty.KZS", "-o", "p.png"},
         kExitOk,
         "KazariSenDraw returned 1",
         "KazariSenDraw returned 1 but draws nothing: its patterns (\"empty.KSP\", "
         "\"empty.KSP\", \"empty.KSP\") hold no shapes"},
        {{"trace", "empty.json"}, kExitOk, "", "draws nothing: its patterns"},
        // A definition that cannot be used: drawn in red, exit code 1, as preview has it.
        {{"render", "missing.json", "-o", "m.png"},
         kExitCheckFailed,
         "m.png: 1 call of ",
         "call 0 KazariSenDraw returned 0: its definition cannot be used"},
        {{"trace", "missing.json"}, kExitCheckFailed, "return KazariSenDraw 0", "missing"},
        {{"render", "empty.json", "-o", "e.png"}, kExitOk, "e.png: 1 call of ", "draws nothing"},
        // The bases are named, not the definition or the folder rule; 2 is the smallest taken.
        {{"preview", "empty.KZS", "-o", "l.png", "--length", "1"},
         kExitUsage,
         "",
         "--length 1: must be at least 2 (the library draws nothing for a smaller pattern "
         "length)"},
        {{"preview", "empty.KZS", "-o", "b.png", "--band", "0"}, kExitUsage, "", "--band 0:"},
        {{"preview", "empty.KZS", "-o", "l2.png", "--length", "2", "--band", "2"},
         kExitOk,
         "",
         ""},
        {{"trace", "small.json"},
         kExitCheckFailed,
         "",
         "returned 0: patternLengthBase 1 below 2: the library refuses the record"},
        // A library file is no scene: say what it is and what reads it.
        {{"trace", "empty.KZS"},
         kExitUsage,
         "",
         "a definition file (.KZS), not a scene: 'filigra preview "},
        {{"render", "empty.KSP", "-o", "x.png"},
         kExitUsage,
         "",
         "a pattern file (.KSP), not a scene: 'filigra show "},
        {{"edit", "nope.KSP", "remove", "0"},
         kExitUsage,
         "",
         "nope.KSP: no such file (a new pattern is made with 'filigra new pattern "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        for (std::string& a : args) {
            if (a.find('.') != std::string::npos) {
                a = folder_.File(a);
            }
        }
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        EXPECT_TRUE(Has(run.out, c.out)) << run.out;
        EXPECT_TRUE(Has(run.err, c.err)) << run.err;
        // The folder rule is for a definition that was not found, never for the bases.
        if (Has(c.err, "--length") || Has(c.err, "patternLengthBase")) {
            EXPECT_FALSE(Has(run.err, "rule:")) << run.err;
        }
    }
}

TEST(HitCommand, TakesRealCoordinates) {
    // plain.KSP: one line from (0, 50) to (100, 50). A distance of 4 is no hit.
    struct Case {
        const char* x;
        const char* y;
        const char* expected;  // the last line of the answer
    };
    const Case cases[] = {
        {"50", "53.5", "no point of shape 0 within 4 of (50, 53.5)"},  // the shape, 3.5 away
        {"50", "53.99", "no point of shape 0 within 4 of (50, 53.99)"},
        {"50", "54", "no shape within 4 of (50, 54)"},
        {"50.5", "46.01", "no point of shape 0 within 4 of (50.5, 46.01)"},
        {"50", "45.99", "no shape within 4 of (50, 45.99)"},
        {"2.5", "52", "point 0 of shape 0: (0, 50)"},  // 3.2 from the point
        {"97.5", "47.5", "point 1 of shape 0: (100, 50)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.x) + " " + c.y);
        const ToolRun run = Tool({"hit", kExamples + "patterns/plain.KSP", c.x, c.y});
        EXPECT_EQ(run.code, kExitOk) << run.err;
        EXPECT_TRUE(Has(run.out, std::string(c.expected) + "\n")) << run.out;
    }
    for (const char* bad : {"nan", "1e10", "x"}) {
        const ToolRun run = Tool({"hit", kExamples + "patterns/plain.KSP", bad, "5"});
        EXPECT_EQ(run.code, kExitUsage) << bad;
    }
}

}  // namespace
}  // namespace filigra::tools
