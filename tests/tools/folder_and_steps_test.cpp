// check on whole folders, several edit operations saved once, and convert.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/platform/temp_folder.h"
#include "tests/tools/tool_run.h"
#include "tools/commands.h"

namespace filigra::tools {
namespace {

using filigra::testing::TempFolder;

// One block the reader takes whole, spelled exactly as the tool writes it: the convert test
// compares the saved file with these bytes, so field order, spacing and the "\r\n" must match the
// writer's.
const std::string kLine = "<LINE>[3][WIDTH=2][NP=2][XYLIST=0,50,100,50]\r\n";
// Shapes 0 to 2, each starting where the one before ends. Their coordinates all differ, so the
// bytes left after an edit show which shapes survived and in what order.
const std::string kZigzag =
    "<LINE>[3][WIDTH=12][NP=2][XYLIST=0,50,25,5]\r\n"
    "<LINE>[3][WIDTH=12][NP=2][XYLIST=25,5,75,95]\r\n"
    "<LINE>[3][WIDTH=12][NP=2][XYLIST=75,95,100,50]\r\n";
// The reader stops at the unknown field: the second block is lost.
const std::string kUnclean = kLine + "<LINE>[3][WIDTH=2][COLOUR=3][XYLIST=0,0,100,100]\r\n";

// Binary mode keeps each "\r\n" as given. The temporary stream closes at the end of the statement,
// so the bytes are in the file before a tool run opens it.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Reads byte by byte without skipping white space, so line ends count in comparisons. A file that
// cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The runs share one folder and build on each other: first with a problem file, then without it,
// then with another folder for the definition's patterns.
TEST(CheckFolder, ChecksEveryLibraryFileWithTheFolderAsTheDefinitionsFolder) {
    TempFolder folder;
    const std::string f = folder.Path();
    // Serves twice: as a file to check and as the pattern that line.KZS names for its three parts.
    WriteFile(folder.File("a.KSP"), kLine);
    // The lower-case extension shows that library files are found whatever the case of their
    // ending.
    WriteFile(folder.File("b.ksp"), kUnclean);
    // Names its patterns by bare name: found only in the folder given to the line.
    WriteFile(folder.File("line.KZS"),
              "START=\"a.KSP\"\r\nMIDDLE=\"a.KSP\"\r\nEND=\"a.KSP\"\r\nCOMMENT=\"\"\r\nHABA=200\r\n");
    WriteFile(folder.File("notes.txt"), "not a library file");
    ::mkdir(folder.File("sub.KSP").c_str(), 0755);  // a folder, not a file

    const ToolRun all = Tool({"check", f});
    // One file with a problem is enough to fail the whole folder, although the other two are
    // clean.
    EXPECT_EQ(all.code, kExitCheckFailed) << all.out << all.err;
    EXPECT_TRUE(Has(all.out, f + "/a.KSP: 1 shape, clean\n")) << all.out;
    EXPECT_TRUE(Has(all.out, f + "/b.ksp: 1 shape, 1 problem\n")) << all.out;
    EXPECT_TRUE(Has(all.out, f + "/line.KZS: clean\n")) << all.out;
    EXPECT_TRUE(Has(all.out, f + ": 3 files, 2 clean, 1 with problems\n")) << all.out;
    EXPECT_FALSE(Has(all.out, "notes.txt")) << all.out;
    EXPECT_FALSE(Has(all.out, "sub.KSP")) << all.out;
    // The files in name order.
    EXPECT_LT(all.out.find("/a.KSP:"), all.out.find("/b.ksp:"));

    // Without the unclean file the folder is clean; --folder replaces the folder's own.
    std::filesystem::remove(folder.File("b.ksp"));
    // The trailing slash comes back in the summary line just as it was given, and the part about
    // problems is left out when there are none.
    const ToolRun clean = Tool({"check", f + "/"});
    EXPECT_EQ(clean.code, kExitOk) << clean.out << clean.err;
    EXPECT_TRUE(Has(clean.out, f + "/: 2 files, 2 clean\n")) << clean.out;
    // Only line.KZS depends on the folder for patterns, so a.KSP stays clean and the count is 1 of
    // 2.
    const ToolRun elsewhere = Tool({"check", f, "--folder", "/nonexistent-filigra/"});
    EXPECT_EQ(elsewhere.code, kExitCheckFailed) << elsewhere.out;
    EXPECT_TRUE(Has(elsewhere.out, f + ": 2 files, 1 clean, 1 with problems\n"))
        << elsewhere.out;

    // A folder with nothing to check succeeds, but the summary says why the count is 0.
    TempFolder empty;
    const ToolRun none = Tool({"check", empty.Path()});
    EXPECT_EQ(none.code, kExitOk);
    EXPECT_TRUE(Has(none.out, ": 0 files, 0 clean (no .KSP or .KZS files)\n")) << none.out;
}

TEST(EditSteps, MakesEveryOperationInOrderAndSavesOnceOrNotAtAll) {
    struct Case {
        std::vector<std::string> steps;
        std::string fileOfSteps;  // --from, when not empty
        int code;
        const char* message;  // in standard output (saved) or standard error
        std::string saved;    // the file afterwards
    };
    // In the first case move-point adds (0, 10) to point 0 of shape 1, turning 25,5 into 25,15,
    // and the removal comes last so it shifts no number used before it. In the third, remove 0
    // leaves shapes 0 and 1, so the line added from the file of steps becomes shape 2.
    const Case cases[] = {
        {{"set 0 --width 4", "move-point 1 0 0 10", "remove 2"},
         "",
         kExitOk,
         "shape 0 set to width 4; point 0 of shape 1 moved by (0, 10); shape 2 removed, saved "
         "with 2 shapes",
         "<LINE>[3][WIDTH=4][NP=2][XYLIST=0,50,25,5]\r\n"
         "<LINE>[3][WIDTH=12][NP=2][XYLIST=25,15,75,95]\r\n"},
        // Numbered as the steps before leave them: after remove 0, the last shape is 1.
        {{"remove 0", "remove 1"},
         "",
         kExitOk,
         "saved with 1 shape",
         "<LINE>[3][WIDTH=12][NP=2][XYLIST=25,5,75,95]\r\n"},
        {{"remove 0"},
         "# a comment line\r\n\r\n  \t# an indented one\r\n  add line 0 1 2 3 --width 2\r\n",
         kExitOk,
         "shape 0 removed; shape 2 added (line, 2 points, width 2)",
         "<LINE>[3][WIDTH=12][NP=2][XYLIST=25,5,75,95]\r\n"
         "<LINE>[3][WIDTH=12][NP=2][XYLIST=75,95,100,50]\r\n"
         "<LINE>[3][WIDTH=2][NP=2][XYLIST=0,1,2,3]\r\n"},
        // A step that fails leaves the file as it was, also after steps that worked.
        {{"remove 0", "remove 2"},
         "",
         kExitUsage,
         "step 2 \"remove 2\": no shape 2 (the shapes are 0 to 1); nothing is saved",
         kZigzag},
        {{"remove 0", "frob 1"}, "", kExitUsage, "step 2 \"frob 1\": not an operation", kZigzag},
        {{"translate 0 1"}, "", kExitUsage, "step 1 \"translate 0 1\": ", kZigzag},
        {{}, "", kExitUsage, "steps: no operation given", kZigzag},
    };
    for (const Case& c : cases) {
        // The leading :: is needed: inside filigra, plain testing would find filigra::testing, the
        // project's own helpers, and not GoogleTest.
        SCOPED_TRACE(::testing::PrintToString(c.steps) + c.fileOfSteps);
        TempFolder folder;
        const std::string file = folder.File("z.KSP");
        WriteFile(file, kZigzag);
        std::vector<std::string> args = {"edit", file, "steps"};
        // Each step stays one argument with its spaces inside, so the --width of "set 0 --width 4"
        // belongs to the step and not to the edit command.
        args.insert(args.end(), c.steps.begin(), c.steps.end());
        // Without text no --from is passed at all, so the last case runs with no step from either
        // source. With both, the steps on the command line run before those of the file.
        if (!c.fileOfSteps.empty()) {
            WriteFile(folder.File("steps.txt"), c.fileOfSteps);
            args.insert(args.end(), {"--from", folder.File("steps.txt")});
        }
        args.push_back("--yes");
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        // A saved edit reports on standard output and a refused one on standard error, so the exit
        // code expected picks the stream to search.
        EXPECT_TRUE(Has(c.code == kExitOk ? run.out : run.err, c.message)) << run.out << run.err;
        // Compares the whole file: in the failing cases this proves that a step which worked, such
        // as the first remove 0, did not reach the disk.
        EXPECT_EQ(ReadFile(file), c.saved);
    }
}

// The stages use the same file in turn: refused, cancelled, converted, then converted again. The
// first two must leave the bytes alone, or the later ones would start from something else.
TEST(EditConvert, SavesWhatTheReaderTookAfterListingWhatIsLost) {
    TempFolder folder;
    const std::string file = folder.File("u.KSP");
    WriteFile(file, kUnclean);
    // Other operations refuse the file and point to convert.
    const ToolRun refused = Tool({"edit", file, "remove", "0", "--yes"});
    EXPECT_EQ(refused.code, kExitCheckFailed);
    EXPECT_TRUE(Has(refused.err, "'filigra edit " + file + " convert' saves it")) << refused.err;
    EXPECT_EQ(ReadFile(file), kUnclean);
    // Without --yes and without a terminal: listed, not saved.
    const ToolRun cancelled = Tool({"edit", file, "convert"});
    EXPECT_EQ(cancelled.code, kExitCheckFailed);
    EXPECT_TRUE(Has(cancelled.err, "converting keeps the 1 shape as the library read it; what "
                                   "follows is dropped or changed:\n"))
        << cancelled.err;
    // The unknown keyword is COLOUR= in the second block, which is why only 1 shape is kept.
    EXPECT_TRUE(Has(cancelled.err, "reading stopped: unknown keyword")) << cancelled.err;
    EXPECT_EQ(ReadFile(file), kUnclean);

    const ToolRun converted = Tool({"edit", file, "convert", "--yes"});
    EXPECT_EQ(converted.code, kExitOk) << converted.err;
    EXPECT_TRUE(Has(converted.out, "converted (1 finding dropped or changed), saved with 1 shape"))
        << converted.out;
    // kUnclean is kLine followed by the block that is lost, so saving just the shape that was read
    // gives back kLine exactly.
    EXPECT_EQ(ReadFile(file), kLine);
    EXPECT_EQ(Tool({"check", file}).code, kExitOk);
    // A clean file is left alone.
    const ToolRun again = Tool({"edit", file, "convert", "--yes"});
    // Having nothing to do counts as success, so convert can be repeated on the same file.
    EXPECT_EQ(again.code, kExitOk);
    EXPECT_TRUE(Has(again.out, "clean already; nothing to convert, nothing saved")) << again.out;
}

}  // namespace
}  // namespace filigra::tools
