// The SVG commands of the tool: import's exit codes, messages and consent before
// replacing, export read back by import, and decorative lines along a drawing's paths as
// the same calls a scene of them makes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/temp_folder.h"
#include "tests/tools/tool_run.h"
#include "tools/commands.h"

namespace filigra::tools {
namespace {

using filigra::testing::Exists;
using filigra::testing::ReadWhole;
using filigra::testing::TempFolder;
using filigra::testing::WriteWhole;

// Each test writes small drawings, patterns or scenes into its own TempFolder, runs the tool's
// commands on them through Tool, and checks the exit code, the two output texts and the files left
// on disk. Later steps in a test often use what earlier ones wrote: a saved pattern is checked, an
// export is imported, a second run meets the first one's output file. Such steps cannot be
// reordered freely. The example patterns under this folder are only read; what the commands write
// goes to the temporary folder.
const std::string kExamples = std::string(FILIGRA_SOURCE_DIR) + "/examples";

// Matches a fragment, case-sensitively, so a message may gain text around the tested part without
// failing. An empty part is found in every text, so it would check nothing.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ImportCommand, ExitCodeSaysWhetherAnythingWasLeftOut) {
    TempFolder folder;
    const std::string clean = folder.File("clean.svg");
    const std::string filled = folder.File("filled.svg");
    const std::string broken = folder.File("broken.svg");
    // A single quadratic curve with a black stroke and no fill: nothing in its paint calls for a
    // note, which is why the run below can demand an empty err.
    WriteWhole(clean,
               "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>\n"
               "<path d='M 0 5 Q 5 0 10 5' fill='none' stroke='black'/></svg>\n");
    const std::string lost = folder.File("lost.svg");
    WriteWhole(filled,
               "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>\n"
               "<rect width='4' height='4'/>\n"
               "<path d='M 0 0 H 5' stroke='#f00' stroke-dasharray='1 1'/>\n"
               "<rect width='4' height='4' fill='none'/>\n"
               "<path d='M 0 1 H 5' stroke='black' opacity='0.5'/>\n</svg>\n");
    WriteWhole(lost,
               "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10' stroke='black'>\n"
               "<rect width='4' height='4' fill='red'/>\n<text>hi</text>\n"
               "<path d='M 0 0 L 5 5 L 3'/></svg>\n");
    WriteWhole(broken, "<svg xmlns='http://www.w3.org/2000/svg'>\n<path d='M 0 0'>\n</svg>\n");

    const ToolRun ok = Tool({"import", clean, "-o", folder.File("clean.KSP")});
    EXPECT_EQ(ok.code, kExitOk) << ok.err;
    EXPECT_EQ(ok.err, "");
    EXPECT_TRUE(Has(ok.out, "1 shape (0 lines, 1 curve)")) << ok.out;
    // The saved pattern reads clean.
    const ToolRun check = Tool({"check", folder.File("clean.KSP")});
    EXPECT_EQ(check.code, kExitOk) << check.out;
    EXPECT_TRUE(Has(check.out, "clean")) << check.out;

    // Paint is listed as notes; only geometry left out makes the exit code 1.
    const ToolRun painted = Tool({"import", filled, "-o", folder.File("filled.KSP")});
    EXPECT_EQ(painted.code, kExitOk) << painted.err;
    // The 10 x 10 viewBox is scaled to a pattern 100 units wide, a factor of 10, so a default
    // stroke-width of 1 becomes WIDTH=10.
    for (const char* line :
         {": line 2, column 1: <rect>: note: the fill black is not carried over",
          ": line 2, column 1: <rect>: note: is only filled: its outline gets WIDTH=10 from "
          "stroke-width 1 (SVG's default)",
          ": line 3, column 1: <path>: note: the stroke colour #f00 is not carried over",
          ": line 3, column 1: <path>: note: the stroke's dashes are not carried over",
          ": line 4, column 1: <rect>: note: neither stroked (stroke none) nor filled (fill "
          "none): draws nothing; left out",
          ": line 5, column 1: <path>: note: opacity 0.5 is not carried over"}) {
        EXPECT_TRUE(Has(painted.err, filled + line)) << line << "\n" << painted.err;
    }
    EXPECT_TRUE(Has(painted.out, "6 shapes (6 lines")) << painted.out;
    const ToolRun partial = Tool({"import", lost, "-o", folder.File("lost.KSP")});
    EXPECT_EQ(partial.code, kExitCheckFailed);
    EXPECT_TRUE(Has(partial.err, lost + ": line 3, column 1: <text>: text is not carried"))
        << partial.err;
    EXPECT_TRUE(Has(partial.err, lost + ": 2 things of its geometry were left out or changed"))
        << partial.err;
    // A partial import still saves what it could carry over; the exit code reports the loss and
    // does not mean that no file was written. The malformed drawing below, by contrast, leaves no
    // file.
    EXPECT_TRUE(Exists(folder.File("lost.KSP")));

    const ToolRun bad = Tool({"import", broken, "-o", folder.File("broken.KSP")});
    EXPECT_EQ(bad.code, kExitUsage);
    EXPECT_TRUE(Has(bad.err, broken + ": line 3, column")) << bad.err;
    EXPECT_TRUE(Has(bad.err, "not well-formed XML")) << bad.err;
    EXPECT_FALSE(Exists(folder.File("broken.KSP")));

    const ToolRun missing = Tool({"import", folder.File("none.svg"), "-o", folder.File("n.KSP")});
    EXPECT_EQ(missing.code, kExitUsage);
    EXPECT_TRUE(Has(missing.err, "No such file")) << missing.err;
    // The drawing is the one imported successfully above, so only the output's extension can be
    // the reason for this refusal.
    const ToolRun badName = Tool({"import", clean, "-o", folder.File("clean.txt")});
    EXPECT_EQ(badName.code, kExitUsage);
    EXPECT_TRUE(Has(badName.err, "ends in .KSP")) << badName.err;
}

// An existing pattern is replaced only with consent; without a terminal and without --yes
// the answer is Cancel and the file stays as it was.
TEST(ImportCommand, ReplacesAnExistingFileOnlyWithYes) {
    TempFolder folder;
    const std::string drawing = folder.File("d.svg");
    const std::string pattern = folder.File("p.KSP");
    WriteWhole(drawing,
               "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 100'>"
               "<line x2='100' y1='50' y2='50' stroke='black'/></svg>");
    // Not a pattern at all, just a marker: finding it unchanged after the refusal shows that the
    // file was not touched.
    WriteWhole(pattern, "old");
    const ToolRun refused = Tool({"import", drawing, "-o", pattern});
    EXPECT_EQ(refused.code, kExitUsage);
    EXPECT_TRUE(Has(refused.err, "give --yes")) << refused.err;
    EXPECT_EQ(ReadWhole(pattern), "old");
    const ToolRun replaced = Tool({"import", drawing, "-o", pattern, "--yes"});
    EXPECT_EQ(replaced.code, kExitOk) << replaced.err;
    // The viewBox is already 100 x 100, so the numbers pass through unscaled: the missing x1 is 0,
    // giving 0,50 to 100,50, and the default stroke-width of 1 stays WIDTH=1. The comparison is of
    // whole bytes, the CR LF at the end included.
    EXPECT_EQ(ReadWhole(pattern), "<LINE>[3][WIDTH=1][NP=2][XYLIST=0,50,100,50]\r\n");
}

// export, then import of what it wrote, saves the same file; export does not overwrite
// unasked.
TEST(ExportCommand, ImportOfTheExportSavesTheSameFile) {
    TempFolder folder;
    const std::string original = kExamples + "/patterns/sprig.KSP";
    const std::string svg = folder.File("sprig.svg");
    const ToolRun exported = Tool({"export", original, "-o", svg});
    ASSERT_EQ(exported.code, kExitOk) << exported.err;
    EXPECT_TRUE(Has(ReadWhole(svg), "inkscape:groupmode=\"layer\""));
    const ToolRun again = Tool({"export", original, "-o", svg});
    EXPECT_EQ(again.code, kExitUsage);
    EXPECT_TRUE(Has(again.err, "exists (use --force")) << again.err;
    EXPECT_EQ(Tool({"export", original, "-o", svg, "--force"}).code, kExitOk);

    const ToolRun imported = Tool({"import", svg, "-o", folder.File("back.KSP")});
    ASSERT_EQ(imported.code, kExitOk) << imported.err;
    // Compared byte for byte, so the order of the shapes, the way numbers are written and the line
    // ends must all survive the round trip, not just the look of the pattern.
    EXPECT_EQ(ReadWhole(folder.File("back.KSP")), ReadWhole(original));
}

// trace --along makes the calls that a scene of the drawing's polylines makes: the same
// records, so the same trace.
TEST(AlongCommand, TracesTheCallsOfTheSceneOfItsPolylines) {
    TempFolder folder;
    const std::string drawing = folder.File("paths.svg");
    // At twice the size, 110,60 becomes 220,120. The polyline is moved before it is scaled: 20,70
    // becomes 20,80 by the translate, then 40,160. The last path is about 0.14 long, 0.28 on the
    // canvas.
    WriteWhole(drawing,
               "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='200' "
               "viewBox='0 0 200 100'>\n"
               "<path d='M 10 20 L 110 20 L 110 60' stroke='#ff8000' fill='none'/>\n"
               "<g transform='translate(0 10)'><polyline points='20,70 80,70'/></g>\n"
               "<path d='M 5 5 L 5.1 5.1'/>\n"  // shorter than a unit on the canvas: no call
               "</svg>\n");
    // Ends in a slash because it is used both as the record's folder and as the start of the path
    // given to --definition.
    const std::string folderText = kExamples + "/patterns/";
    const std::string scene = folder.File("paths.json");
    // The colour text must hold at least one field: it is set between two commas, and an empty
    // string would leave invalid JSON. The bases 30 and 12 have to equal those passed to --bases
    // below, or the traces differ.
    const auto call = [&](const std::string& colour, const std::string& vertices) {
        return "{\"call\": \"KazariSenDraw\", \"record\": {\"folder\": \"" + folderText + "\", " +
               colour +
               ", \"definitionMode\": 2, \"definitionName\": \"wave.KZS\", \"vertices\": " +
               vertices + ", \"patternLengthBase\": 30, \"bandWidthBase\": 12}}";
    };
    // The viewBox fits the canvas at twice its size.
    WriteWhole(scene, "{\"calls\": [" +
                          call("\"lineRed\": 255, \"lineGreen\": 128, \"lineBlue\": 0",
                               "[[20, 40], [220, 40], [220, 120]]") +
                          ", " + call("\"lineRed\": 0", "[[40, 160], [160, 160]]") + "]}");
    const ToolRun along = Tool({"trace", "--along", drawing, "--definition",
                                folderText + "wave.KZS", "--bases", "30", "12"});
    ASSERT_EQ(along.code, kExitOk) << along.err;
    const ToolRun expected = Tool({"trace", scene});
    ASSERT_EQ(expected.code, kExitOk) << expected.err;
    EXPECT_EQ(along.out, expected.out);
    // Equal traces alone could also come from calls that failed in the same way in both runs; this
    // shows that a call returned 1.
    EXPECT_TRUE(Has(along.out, "return KazariSenDraw 1"));

    // The same calls drawn: a picture of the drawing's size, not replaced unasked.
    const std::string picture = folder.File("paths.png");
    // Kept as one list so that the second run is exactly the first again: the only difference is
    // that the picture now exists.
    const std::vector<std::string> render = {
        "render", "--along", drawing, "--definition", folderText + "wave.KZS", "-o", picture};
    EXPECT_EQ(Tool(render).code, kExitOk);
    // A PNG file begins with one non-text byte, followed by these three letters.
    EXPECT_EQ(ReadWhole(picture).substr(1, 3), "PNG");
    EXPECT_EQ(Tool(render).code, kExitUsage);

    const ToolRun noDefinition = Tool({"trace", "--along", drawing});
    EXPECT_EQ(noDefinition.code, kExitUsage);
    EXPECT_TRUE(Has(noDefinition.err, "--definition")) << noDefinition.err;
    EXPECT_EQ(Tool({"trace", scene, "--along", drawing, "--definition", "x.KZS"}).code, kExitUsage);
    EXPECT_EQ(Tool({"trace"}).code, kExitUsage);
}

// The definition named as the user types it, from wherever the tool runs: every line finds
// its definition and its patterns (a "./" folder would send the library to the host
// program's folder and draw every line red), and --verbose says which folder was given.
TEST(AlongCommand, TheDefinitionAsTypedFromTheCurrentFolder) {
    TempFolder folder;
    std::filesystem::create_directories(folder.File("defs/deep"));
    WriteWhole(folder.File("defs/line.KSP"), "<LINE>[3][WIDTH=10][NP=2][XYLIST=0,50,100,50]\r\n");
    // The patterns are given by bare name, so they are found only if the definition's folder is
    // resolved correctly from each current folder tried below.
    WriteWhole(folder.File("defs/line.KZS"),
               "START=\"line.KSP\"\r\nMIDDLE=\"line.KSP\"\r\nEND=\"line.KSP\"\r\nHABA=200\r\n");
    WriteWhole(folder.File("defs/paths.svg"),
               "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='100'>"
               "<path d='M 10 50 L 290 50' fill='none' stroke='black'/></svg>\n");
    const struct {
        std::string cwd;
        std::string definition;
        std::string folder;  // the record's folder
    } cases[] = {
        {"defs", "line.KZS", "././"},
        {"defs", "./line.KZS", "././"},
        {"defs", "././line.KZS", "././"},
        {"defs/deep", "../line.KZS", "../"},
        {"", "defs/line.KZS", "./defs/"},
        {"", folder.File("defs/line.KZS"), folder.File("defs") + "/"},
    };
    // The current folder belongs to the whole process, so it is put back after the loop. The loop
    // uses EXPECT and not ASSERT, since a failed ASSERT would return at once and leave later tests
    // running inside this temporary folder.
    const std::filesystem::path before = std::filesystem::current_path();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cwd + ": " + c.definition);
        std::filesystem::current_path(folder.File(c.cwd));
        const ToolRun run = Tool({"trace", "--along", folder.File("defs/paths.svg"),
                                  "--definition", c.definition, "--verbose"});
        EXPECT_EQ(run.code, kExitOk) << run.err;
        // The whole of err is compared, so the note has to appear once for the run and nothing
        // else may be printed beside it.
        EXPECT_EQ(run.err, "filigra: trace: note: --definition " + c.definition +
                               ": each line's record has folder \"" + c.folder +
                               "\" (the definition's folder, from the current folder), "
                               "definitionMode 2 and definitionName \"line.KZS\"\n");
        EXPECT_TRUE(Has(run.out, "return KazariSenDraw 1")) << run.out;
        EXPECT_FALSE(Has(run.out, " pen 1 255 ")) << run.out;  // nothing in red
        // Every round writes the same p.png, so from the second round on the command needs
        // --force.
        const ToolRun preview = Tool({"preview", c.definition, "-o", folder.File("p.png"),
                                      "--force"});
        EXPECT_EQ(preview.code, kExitOk) << preview.err;
        EXPECT_EQ(preview.err, "");
    }
    std::filesystem::current_path(before);
}

TEST(SvgCommands, HelpGivesAnExample) {
    for (const char* command : {"import", "export", "render", "trace"}) {
        const ToolRun help = Tool({command, "--help"});
        EXPECT_EQ(help.code, kExitOk);
        EXPECT_TRUE(Has(help.out, "Example")) << command;
    }
    EXPECT_TRUE(Has(Tool({"render", "--help"}).out, "--along"));
}

}  // namespace
}  // namespace filigra::tools
