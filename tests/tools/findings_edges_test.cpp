// The edges of what check and edit say of a file, and of the command line: which
// findings are notes and which are problems, the nearest-name hint's distance and limit,
// and "--" ending the options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/temp_folder.h"
#include "tests/tools/tool_run.h"
#include "tools/command_messages.h"
#include "tools/commands.h"
#include "tools/nearest_name.h"

namespace filigra::tools {
namespace {

const char kPattern[] = "<LINE>[3][WIDTH=1][NP=2][XYLIST=0,50,100,50]\r\n";

// A definition whose three parts are "P.KSP" (the name is replaced by the pattern's path
// in the test's folder), then the lines given.
std::string Definition(const std::string& tail) {
    return "START=\"P.KSP\"\r\nMIDDLE=\"P.KSP\"\r\nEND=\"P.KSP\"\r\n" + tail;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST(DefinitionFindings, NotesLeaveTheFileCleanAndLossesAreProblems) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string pattern;  // the bytes of the pattern
        int code;
        std::string line;  // the end of a line of the report
    };
    const Case cases[] = {
        {"the last line without a line end is read whole",
         Definition("HABA=20\r\nCOMMENT=\"last\""), kPattern, kExitOk,
         "(line 5, column 15): note: the file ends in the COMMENT= line, without a line "
         "end"},
        {"a keyword given twice loses its first value",
         Definition("COMMENT=\"one\"\r\nCOMMENT=\"two\"\r\nHABA=20\r\n"), kPattern,
         kExitCheckFailed,
         "(line 5, column 1): COMMENT= is given again: its value replaces the earlier "
         "one"},
        {"a negative width between -1 and 0", Definition("HABA=-0.5\r\n"), kPattern,
         kExitCheckFailed,
         "(line 4, column 6): HABA= -0.5 cannot draw a line: a negative width gives "
         "negative units and band: the line is drawn as two units of half the path, with the "
         "band turned over"},
        {"a width of 0", Definition("HABA=0\r\n"), kPattern, kExitCheckFailed,
         "(line 4, column 6): HABA= 0 cannot draw a line: a width of 0 gives units and "
         "a band of no size: the line is drawn as two units of half the path, flat on it"},
        {"a width just above 0 draws", Definition("HABA=0.5\r\n"), kPattern, kExitOk,
         "  HABA=    0.5"},
        // An empty pattern file is an empty pattern, which its own check calls clean; the
        // definition says that the part draws nothing.
        {"a pattern without shapes", Definition("HABA=20\r\n"), "", kExitOk,
         "  note: START=   \"P.KSP\": found at the stored path, 0 shapes: this part of the "
         "line draws nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempFolder temp;
        const std::string pattern = temp.File("p.KSP");
        testing::WriteWhole(pattern, c.pattern);
        testing::WriteWhole(temp.File("d.KZS"), ReplaceAll(c.bytes, "P.KSP", pattern));
        // The byte of a finding moves with the length of the pattern's path; its line and
        // column do not.
        const std::string line = ReplaceAll(c.line, "P.KSP", pattern);
        const ToolRun run = Tool({"check", temp.File("d.KZS")});
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        EXPECT_NE(run.out.find(line + "\n"), std::string::npos) << "missing: " << line << "\nin:\n"
                                                                << run.out;
    }
}

// What check calls a problem edit refuses to save over: a field given twice in a block
// would lose its first value.
TEST(EditCommand, AFieldGivenTwiceIsNotEdited) {
    testing::TempFolder temp;
    const std::string file = temp.File("twice.KSP");
    const std::string bytes = "<LINE>[4][WIDTH=1][WIDTH=2][NP=2][XYLIST=0,50,100,50]\r\n";
    testing::WriteWhole(file, bytes);
    const ToolRun check = Tool({"check", file});
    EXPECT_EQ(check.code, kExitCheckFailed) << check.out;
    const ToolRun run = Tool({"edit", file, "translate", "0", "1", "1", "--yes"});
    EXPECT_EQ(run.code, kExitCheckFailed) << run.err;
    EXPECT_NE(run.err.find("not edited: 'filigra check' does not call the file clean (1 problem)"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("WIDTH= appears again in the same block"), std::string::npos) << run.err;
    EXPECT_EQ(testing::ReadWhole(file), bytes);
}

TEST(EditDistance, CountsInsertionsDeletionsAndSubstitutionsAtOneEach) {
    const struct {
        const char* a;
        const char* b;
        std::size_t distance;
    } cases[] = {
        {"", "", 0},
        {"trace", "trace", 0},
        {"trace", "traces", 1},  // one inserted
        {"trace", "trce", 1},    // one deleted
        {"trace", "trice", 1},   // one substituted
        {"edit", "eidt", 2},     // two neighbours swapped: two substitutions, not one step
        {"", "list", 4},
        {"show", "", 4},
        {"kitten", "sitting", 3},  // two substitutions and an insertion
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EditDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(EditDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}

TEST(NearestName, TheFirstOfTheNearestUpToHalfTheNameDifferent) {
    const std::vector<std::string> names = {"trace", "track", "render", "edit"};
    const struct {
        const char* name;
        const char* nearest;
    } cases[] = {
        {"trac", "trace"},      // 1 from both trace and track: the first
        {"rander", "render"},   // 1 of 6
        {"ed", "edit"},         // 2 of 4 bytes: exactly half, still suggested
        {"e", ""},              // 3 of 4: more than half
        {"rendxyz", "render"},  // 3 of 7
        {"renxyzw", ""},        // 4 of 7
        {"edxy", "edit"},       // 2 of 4 with the same length
        {"exyz", ""},           // 3 of 4
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NearestName(c.name, names), c.nearest) << c.name;
    }
    EXPECT_EQ(NearestName("trace", {}), "");
}

// After "--" every argument is a file, also one that starts with '-'.
TEST(CommandLine, ArgumentsAfterTheDoubleDashAreNoOptions) {
    const ToolRun run = Tool({"trace", "--", "-x.json"});
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_EQ(run.err.rfind("filigra: trace: -x.json: cannot read", 0), 0u) << run.err;
    const ToolRun option = Tool({"trace", "-x.json"});
    EXPECT_EQ(option.code, kExitUsage);
    EXPECT_NE(option.err.find("unknown option '-x'"), std::string::npos) << option.err;
}

}  // namespace
}  // namespace filigra::tools

namespace filigra::tools {
namespace {

// Every message line of a command comes out under its name, however it is written: in
// pieces, or a prompt flushed before its line ends; other lines pass as they are.
TEST(CommandMessages, EveryMessageLineUnderTheCommandsName) {
    struct Piece {
        std::string text;
        bool flush;
    };
    const struct {
        const char* comment;
        std::vector<Piece> pieces;
        std::string seenAfterLastFlush;  // what the target holds after the last piece
    } cases[] = {
        {"a message", {{"filigra: a.KSP: missing\n", false}}, "filigra: edit: a.KSP: missing\n"},
        {"already named", {{"filigra: edit: x\n", false}}, "filigra: edit: x\n"},
        {"a detail line", {{"  tried \"a.KSP\"\n", false}}, "  tried \"a.KSP\"\n"},
        {"the tool's name mid-line", {{"x filigra: y\n", false}}, "x filigra: y\n"},
        {"in pieces", {{"fil", false}, {"igra: a", false}, {"\nfiligra: b\n", false}},
         "filigra: edit: a\nfiligra: edit: b\n"},
        {"a prompt flushed before its answer",
         {{"filigra: replace? ", true}},
         "filigra: edit: replace? "},
        {"a flush that cannot tell yet", {{"filig", true}}, ""},
        {"the rest of a prompted line", {{"filigra: q? ", true}, {"filigra: no\n", false}},
         "filigra: edit: q? filigra: no\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comment);
        std::ostringstream target;
        {
            CommandMessages messages(target, "edit");
            std::ostream err(&messages);
            for (const Piece& piece : c.pieces) {
                err << piece.text;
                if (piece.flush) {
                    err.flush();
                }
            }
            err.flush();
            EXPECT_EQ(target.str(), c.seenAfterLastFlush);
        }
    }
}

}  // namespace
}  // namespace filigra::tools
