// The file commands of the tool (check, show, list, hit, edit) on small fixtures, run in
// process through the command table.
#include <gtest/gtest.h>

#include <cairo.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/buffered_file.h"
#include "pattern/pattern.h"
#include "tests/platform/other_process.h"
#include "tests/platform/other_user.h"
#include "tests/platform/temp_folder.h"
#include "tests/tools/tool_run.h"
#include "tools/commands.h"
#include "tools/terminal_question.h"
#include "tools/terminal_text.h"

namespace filigra::tools {
namespace {

// FILIGRA_TEST_DATA comes from the build and must be something a path can be made from. The
// fixtures below it are shared by many tests, so a test that changes a file works on a copy or on
// its own text in a TempFolder.
const std::filesystem::path kCheckData = std::filesystem::path(FILIGRA_TEST_DATA) / "check";

// Returned as a string because the tool prints a file's name as it was given: the same text serves
// as the argument and as the start of the expected message.
std::string Data(const std::string& name) { return (kCheckData / name).string(); }

// Compares whole lines, not parts of them: "  HABA=    20" is not found in a line "  HABA=
// 200". Only the line feed is cut off, so a carriage return would stay in the line and make it
// differ. A last line without a line feed is compared too, and an empty text holds no line at all.
bool HasLine(const std::string& text, const std::string& line) {
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

// One row asks for one line. A file whose report must hold several lines has several rows with the
// same code, and the tool runs afresh for each.
struct CheckCase {
    const char* file;
    int code;
    const char* line;  // a line the report must hold
};

// Holds no state. As a parameterised fixture it makes each row a test of its own, so one wrong
// line does not hide the rows after it.
class CheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckTest, ReportsWhatTheReaderMet) {
    const CheckCase& c = GetParam();
    // The "/" at the end matters: the fallback name is the folder and the file name put together
    // as they are, with no separator added. MissingPatternNamesTheFallbackFolder shows the result
    // without one, "somewherenothing.KSP".
    const ToolRun run = Tool({"check", Data(c.file), "--folder", kCheckData.string() + "/"});
    EXPECT_EQ(run.code, c.code) << run.out << run.err;
    EXPECT_TRUE(HasLine(run.out, c.line)) << "missing: " << c.line << "\nin:\n" << run.out;
    // Findings belong to the report on standard output, even when the code is 1. Standard error
    // stays empty for a file that could be read.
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
    // "NP=16" and 16 pairs: a full record, nothing to notice.
    {"sixteen-points.KSP", 0, "  shape 0: bezier, 16 points, width 1, valid"},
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
    // An empty file reads as a pattern without shapes, and a save writes it back as it is.
    {"empty.KSP", 0, "  note: no shapes: the pattern draws nothing"},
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
     "  byte 65 (line 3, column 5): reading stopped: the quoted END= value opened here is not "
     "closed before the file ends, so it is not taken"},
    // "HABA=30" as the last bytes: the earlier "HABA=20" stands.
    {"width-without-end.KZS", 1,
     "  byte 116 (line 6, column 6): reading stopped: the HABA= value here ends the file, and it "
     "is taken only with a line end after it; the width stays 20"},
    {"width-not-number.KZS", 1,
     "  byte 112 (line 5, column 11): the HABA= value is not a number: the width stays 20"},
    {"comment-cut.KZS", 1,
     "  byte 138 (line 4, column 50): the COMMENT= value is longer than its field (39 bytes): "
     "only its first bytes are kept"},
    // What the reader does not take as written is a problem: the unclosed list swallows the
    // second block up to its "[3]", the rest of that block is skipped.
    {"unclosed-list.KSP", 1,
     "  byte 55 (line 2, column 10): skipped text: \"[WIDTH=10][NP=2][XYLIST=0,40,100,40]\" is "
     "outside any block or field: the reader passes over it and a save drops it"},
    {"unclosed-list.KSP", 1,
     "  byte 42 (line 1, column 43): number read only in part: XYLIST= "
     "\"50\\x0D\\x0A<LINE>[3\" is read as 50"},
    // Notes lose nothing: the file is clean.
    {"notes-only.KSP", 0,
     "  byte 0 (line 1, column 1): note: byte-order mark (EF BB BF) at the start of the file: "
     "skipped; the file is CP932 text and a save does not write it"},
    {"notes-only.KSP", 0, "  byte 19 (line 1, column 20): note: blank inside a value: \"1 0\": "
                          "the blank bytes are dropped"},
    // An unquoted END= is reported where it starts, not where its value was found.
    {"unquoted.KZS", 1,
     "  byte 43 (line 3, column 5): skipped text: \"clean.KSP\\x0D\\x0ACOMMENT=\" in the END= "
     "value's line is not in its quotes: the reader passes over it (a value without quotes "
     "takes the next quoted text in the file) and a save drops it"},
    {"unquoted.KZS", 1,
     "  byte 72 (line 5, column 6): number read only in part: HABA= \"12abc\" is read as 12"},
    // The width: a default is a note, widths that cannot draw a line are problems.
    {"width-missing.KZS", 0,
     "  byte 109 (line 5, column 1): note: no HABA= was read: the width is the default 20 (a "
     "tenth of the design width 200); a save writes it"},
    {"width-negative.KZS", 1,
     "  byte 114 (line 5, column 6): HABA= -5 cannot draw a line: a negative width gives "
     "negative units and band: the line is drawn as two units of half the path, with the band "
     "turned over"},
    {"width-huge.KZS", 1,
     "  byte 110 (line 5, column 6): HABA= 1e+11 cannot draw a line: the units and the band are "
     "width / 200 times the host's: at a base of 10000 pixels they no longer fit 32 bits, and "
     "the drawing's coordinates and pen widths overflow"},
    // Texts that are not CP932: UTF-8 from an editor, a byte that starts no character.
    {"utf8-comment.KZS", 1,
     "  byte 98 (line 4, column 10): the COMMENT= comment looks like UTF-8 text: the library "
     "takes its bytes as CP932, so it reads as \"\xE9\xAC\x9F\xEF\xBD\xBE\xE7\xB9\xA7\xE9"
     "\xA1\x94\xEF\xBD\xB7\\x9A\" (save the file as CP932 text)"},
    {"not-cp932-comment.KZS", 1,
     "  byte 99 (line 4, column 11): the COMMENT= comment is not CP932 text: byte 80 starts no "
     "CP932 character; the library keeps the bytes as they are"},
    // A byte-order mark is named as one.
    {"bom.KZS", 1,
     "  byte 0 (line 1, column 1): reading stopped: the file starts with a byte-order mark (EF "
     "BB BF), which the reader takes as part of the first keyword (\"START=\"): the whole file "
     "is ignored; save it as CP932 text without one"},
    // An unquoted END= and no quote after it: told at line 3, where the value starts.
    {"unquoted-end.KZS", 1,
     "  byte 65 (line 3, column 5): reading stopped: no quote opens the END= value before the "
     "file ends"},
    // The CP932 comment shown in the terminal's encoding.
    {"cp932-comment.KZS", 0, "  COMMENT= \"\xE9\xA3\xBE\xE3\x82\x8A\xE7\xB7\x9A\""},
};

// The tests are numbered by row, as in Fixtures/CheckTest.ReportsWhatTheReaderMet/0. A row put in
// the middle renumbers those after it, which matters to a filter that names one by its number.
INSTANTIATE_TEST_SUITE_P(Fixtures, CheckTest, ::testing::ValuesIn(kCheckCases));

// Pins the complete report, where the table above looks for single lines: the order of the five
// fields, their alignment and the verdict at the end. An additional line in the report fails here
// and nowhere in the table.
TEST(CheckCommand, DefinitionReportInFull) {
    const std::string folder = kCheckData.string() + "/";
    const ToolRun run = Tool({"check", Data("clean.KZS"), "--folder", folder});
    EXPECT_EQ(run.code, kExitOk);
    // All three parts of the definition name the same pattern, so one text ending in a line feed
    // serves three times. The stored path is a Windows one; only its last name, clean.KSP, is
    // joined to the folder.
    const std::string found =
        "\"C:\\Filigra\\clean.KSP\": not at the stored path; found in the "
        "folder as \"" +
        folder + "clean.KSP\", 2 shapes\n";
    EXPECT_EQ(run.out, Data("clean.KZS") +
                           ": definition file\n"
                           "  START=   " +
                           found + "  MIDDLE=  " + found + "  END=     " + found +
                           "  COMMENT= \"clean\"\n"
                           "  HABA=    20\n" +
                           Data("clean.KZS") + ": clean\n");
}

// A pattern that is in neither place counts as a problem, hence code 1, although the drawing has a
// substitute for it. The folder is given without a separator on purpose, and the line shows the
// exact name that was tried.
TEST(CheckCommand, MissingPatternNamesTheFallbackFolder) {
    const ToolRun run = Tool({"check", Data("missing-pattern.KZS"), "--folder", "somewhere"});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(HasLine(run.out,
                        "  END=     \"C:\\Filigra\\nothing.KSP\": not found (the stored "
                        "path, nor \"somewherenothing.KSP\" in the folder \"somewhere\"): the "
                        "built-in cross is drawn in its place"))
        << run.out;
}

TEST(CheckCommand, WorstFileDecidesTheExitCode) {
    // A clean file, one with problems and one that cannot be read: every file is
    // reported and the exit code is that of the worst.
    const ToolRun run =
        Tool({"check", Data("clean.KSP"), Data("field-count.KSP"), Data("absent.KSP")});
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_NE(run.out.find(Data("clean.KSP") + ": 2 shapes, clean\n"), std::string::npos);
    EXPECT_NE(run.out.find(Data("field-count.KSP") + ": 1 shape, 1 problem\n"), std::string::npos);
    EXPECT_EQ(run.err, "filigra: check: " + Data("absent.KSP") + ": No such file or directory\n");
}

TEST(CheckCommand, UsageErrors) {
    testing::TempFolder temp;
    std::filesystem::create_directory(temp.File("folder.KSP"));
    testing::WriteWhole(temp.File("notes"), "");
    const struct {
        std::vector<std::string> args;
        std::string err;  // what stderr holds
    } cases[] = {
        // Neither a pattern nor a definition by its extension.
        {{"check", Data("clean.txt")},
         "filigra: check: " + Data("clean.txt") +
             ": no such folder (nor the name of a pattern (.KSP) or definition "
             "(.KZS) file)\n"},
        // A folder with a pattern's extension.
        {{"check", temp.File("folder.KSP")},
         "filigra: check: " + temp.File("folder.KSP") + ": is a folder\n"},
        // A folder that is not there is named as a missing folder.
        {{"check", temp.File("patternz")},
         "filigra: check: " + temp.File("patternz") +
             ": no such folder (nor the name of a pattern (.KSP) or definition (.KZS) file)\n"},
        {{"check", temp.File("notes")},
         "filigra: check: " + temp.File("notes") +
             ": neither a folder nor the name of a pattern (.KSP) or definition (.KZS) file\n"},
        // The parser's own messages, under the command's name, with where its help is.
        {{"check"}, "filigra: check: FILE is required; see 'filigra check --help'\n"},
        {{"new", "definition", "x.KZS"},
         "filigra: new: --start is required; see 'filigra new definition --help'\n"},
        {{"render", "x.json"}, "filigra: render: --output is required; see 'filigra render --help'\n"},
        {{"hit", "x.KSP", "1", "2", "3"},
         "filigra: hit: The following argument was not expected: 3; see 'filigra hit --help'\n"},
        {{"new"}, "filigra: new: A subcommand is required; see 'filigra new --help'\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Tool(c.args);
        EXPECT_EQ(run.code, kExitUsage) << c.args.back();
        EXPECT_EQ(run.err, c.err);
    }
}

TEST(CheckCommand, NameInTheTerminalsEncodingReachesTheLibraryAsCp932) {
    // "飾り.KSP": the library takes CP932 names and opens them by their UTF-8 form.
    testing::TempFolder temp;
    // The name is written in UTF-8 bytes. It must come back in the report in the same bytes, so
    // the conversion to CP932 for the library may not leak into what is printed.
    const std::string file = temp.File("\xE9\xA3\xBE\xE3\x82\x8A.KSP");
    testing::WriteWhole(file, testing::ReadWhole(Data("clean.KSP")));
    const ToolRun run = Tool({"check", file});
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_NE(run.out.find(file + ": 2 shapes, clean\n"), std::string::npos) << run.out;
}

// The second search wants an indented line that starts with the command and goes on after a blank.
// The word "Example" alone, or a bare command name without arguments, does not satisfy it.
TEST(FileCommands, HelpOfEachCommandHasAnExample) {
    for (const char* command : {"check", "show", "list", "hit", "edit", "new", "preview"}) {
        const ToolRun run = Tool({command, "--help"});
        EXPECT_EQ(run.code, kExitOk) << command;
        EXPECT_NE(run.out.find("Example"), std::string::npos) << command;
        EXPECT_NE(run.out.find(std::string("  filigra ") + command + " "), std::string::npos)
            << command;
    }
}

// Bytes that cannot be converted, and control bytes, come out as a backslash, x and two upper-case
// hex digits, while the text around them is still converted. The third row shows why control bytes
// are included: ESC [2J would clear the reader's screen. Escaping is byte by byte, so after the
// unused byte A0 the "y" remains.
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

// ---- show ----

// A PNG file read back as pixels.
class PngPicture {
public:
    // cairo does not return null for a file it cannot read but a surface in an error state. The
    // constructor therefore cannot fail visibly, and Valid must be asked before a pixel is read.
    explicit PngPicture(const std::string& path)
        : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
    // Correct for the error surface too, which cairo lets its caller destroy like any other.
    ~PngPicture() { cairo_surface_destroy(surface_); }
    // The object owns one reference to the surface. A copy would hold the same pointer without a
    // reference of its own, and the two destructors would release it twice.
    PngPicture(const PngPicture&) = delete;
    PngPicture& operator=(const PngPicture&) = delete;

    // Tests put this in an ASSERT, not an EXPECT: a surface in an error state has no pixel data,
    // and At would go on to read through a null pointer.
    bool Valid() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
    int Width() const { return cairo_image_surface_get_width(surface_); }
    int Height() const { return cairo_image_surface_get_height(surface_); }
    // 0xRRGGBB of an opaque picture.
    std::uint32_t At(int x, int y) const {
        // cairo may hold back drawing of its own, and asks for a flush before the pixel memory is
        // read directly. There is no range check: x and y must lie inside Width and Height.
        cairo_surface_flush(surface_);
        // The stride is in bytes and can be larger than four times the width, so the row is found
        // on a byte pointer. Only then is the row read as 32-bit pixels, and x counts pixels.
        const unsigned char* row =
            cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
        // cairo keeps a pixel as a 32-bit number in the machine's byte order, with red above green
        // above blue. The mask drops the top byte, which is alpha or unused and not part of the
        // colour constants below.
        return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
    }

private:
    // Owned from construction to destruction and not null, also when the file could not be read.
    cairo_surface_t* surface_;
};

// These colours are mostly compared for equality, so a sampled pixel must be covered entirely or
// not at all. A point at the edge of a stroke can hold a blend and would match none of them.
constexpr std::uint32_t kWhitePixel = 0xFFFFFF;
constexpr std::uint32_t kRedPixel = 0xFF0000;
constexpr std::uint32_t kGreenPixel = 0x00FF00;
constexpr std::uint32_t kBlackPixel = 0x000000;
// Darker than the green of the marker squares, so a sample can tell a point's number from its
// marker.
constexpr std::uint32_t kNumberPixel = 0x008000;
// The two edges of the band, drawn across the whole picture.
constexpr std::uint32_t kGuidePixel = 0xC0C0C0;

TEST(ShowCommand, DrawsThroughTheFittedViewWithHighlightAndMarkers) {
    testing::TempFolder temp;
    const std::string png = temp.File("clean.png");
    // 200 x 100 pixels with a margin of 20: x 0..100 -> 20..180 (160 %), y 0..100 ->
    // 20..80 (60 %).
    const ToolRun run = Tool({"show", Data("clean.KSP"), "-o", png, "--size", "200x100",
                              "--highlight", "0", "--points", "1"});
    // An ASSERT, because without a successful run there is no PNG to open and the pixel checks
    // below would only add noise.
    ASSERT_EQ(run.code, kExitOk) << run.err;
    // The scales follow from the size and the margin: (200 - 40) / 100 is 160 % and (100 - 40) /
    // 100 is 60 %. Widths follow the band, 100 units high in the pattern and 60 pixels here, so
    // width 1 comes to 0.6 and is reported as the 1 pixel that is drawn.
    EXPECT_EQ(run.out, Data("clean.KSP") +
                           ": pattern file\n"
                           "  shape 0: line, 2 points, width 2, valid\n"
                           "  shape 1: bezier, 4 points, width 1, valid\n" +
                           png +
                           ": 200x100, view origin (20, 20), scale 160% x 60%; the band is 60 "
                           "pixels wide, so width 1 draws 1 pixel\n");
    PngPicture picture(png);
    ASSERT_TRUE(picture.Valid());
    EXPECT_EQ(picture.Width(), 200);
    EXPECT_EQ(picture.Height(), 100);
    // The line (0, 50)-(100, 50) in red over its black self; the curve's control point
    // (25, 0) off the curve marked at (60, 20) by a green square of half side 4.
    EXPECT_EQ(picture.At(100, 50), kRedPixel);
    // The control point (25, 0) lands at x = 20 + 25 * 1.6 = 60 and y = 20. The square around it
    // spans x 56 to 64 and y 16 to 24, so (64, 18) is on its right side and (62, 18) is inside it.
    EXPECT_EQ(picture.At(64, 18), kGreenPixel);
    EXPECT_EQ(picture.At(62, 18), kWhitePixel);  // the square is hollow
    // Its number, 1, in two strokes on the right of a digit above the marker's right.
    EXPECT_EQ(picture.At(70, 8), kNumberPixel);
    EXPECT_EQ(picture.At(66, 8), kWhitePixel);
    // The curve, not highlighted, in black where it is farthest from the line: its
    // point at t = 0.25 is (22.66, 35.94), in the view (56, 41).
    bool black = false;
    // The curve is only one pixel thick and may fall on a neighbour of the computed pixel, so a
    // field of 5 by 5 is searched. It covers y 39 to 43, well away from the line at y 50, so black
    // found here belongs to the curve.
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            black = black || picture.At(56 + dx, 41 + dy) == kBlackPixel;
        }
    }
    EXPECT_TRUE(black);
    // Below the band, whose lower edge is at y 80: the margin keeps the background.
    EXPECT_EQ(picture.At(100, 90), kWhitePixel);
}

TEST(ShowCommand, Errors) {
    testing::TempFolder temp;
    const std::string existing = temp.File("old.png");
    testing::WriteWhole(existing, "old");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        // An existing picture is not replaced without --force.
        {{"show", Data("clean.KSP"), "-o", existing},
         "filigra: show: " + existing + ": exists (use --force to replace it)\n"},
        {{"show", Data("clean.KSP"), "-o", temp.File("a.png"), "--highlight", "2"},
         "filigra: show: " + Data("clean.KSP") + ": no shape 2 (the shapes are 0 to 1)\n"},
        {{"show", Data("clean.KSP"), "-o", temp.File("a.gif")},
         "filigra: show: " + temp.File("a.gif") +
             ": unknown picture format (the name must end in .png, .svg or .pdf)\n"},
        {{"show", Data("clean.KSP"), "-o", temp.File("a.png"), "--size", "0x10"},
         "filigra: show: --size must be WIDTHxHEIGHT, each from 1 to 8192\n"},
        {{"show", Data("absent.KSP"), "-o", temp.File("a.png")},
         "filigra: show: " + Data("absent.KSP") + ": No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Tool(c.args);
        EXPECT_EQ(run.code, kExitUsage);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(testing::ReadWhole(existing), "old");
    EXPECT_FALSE(testing::Exists(temp.File("a.png")));
}

// ---- list ----

TEST(ListCommand, ListsBothCataloguesAndTheTakenNumbers) {
    testing::TempFolder temp;
    // The files are empty because the catalogue goes by names alone. The names mix both cases of
    // the extensions, a number with leading zeros, a name that only ends in digits and a file of
    // neither kind.
    for (const char* name :
         {"wave.KSP", "b.ksp", "5.KZS", "007.KZS", "12.kzs", "x12.KZS", "notes.txt"}) {
        testing::WriteWhole(temp.File(name), "");
    }
    // A folder is no file, whatever its name.
    std::filesystem::create_directory(temp.File("dir.KSP"));
    const ToolRun run = Tool({"list", temp.Path(), "--numbers", "1-20"});
    EXPECT_EQ(run.code, kExitOk) << run.err;
    // Names are sorted as text, so 12.kzs comes before 5.KZS, while the numbers are sorted by
    // value. x12.KZS is a definition but has no number. The free ranges hold 4 + 1 + 4 + 8 = 17
    // numbers, which with the 3 taken make the 20 asked for. A note is given where the name
    // differs from the plain number with .KZS, so 5.KZS has none.
    EXPECT_EQ(run.out, temp.Path() +
                           ": 2 pattern files, 4 definition files\n"
                           "patterns:\n"
                           "  b.ksp\n"
                           "  wave.KSP\n"
                           "definitions:\n"
                           "  007.KZS\n"
                           "  12.kzs\n"
                           "  5.KZS\n"
                           "  x12.KZS\n"
                           "numbered definition files 1-20:\n"
                           "  taken (3): 5, 7, 12\n"
                           "  free (17): 1-4, 6, 8-11, 13-20\n"
                           "note: 007.KZS: counts as 7, but the library asks for 7.KZS\n"
                           "note: 12.kzs: counts as 12, but the library asks for 12.KZS\n");
}

TEST(ListCommand, Errors) {
    testing::TempFolder temp;
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"list", temp.File("absent")},
         "filigra: list: " + temp.File("absent") + ": no such folder\n"},
        {{"list", temp.Path(), "--numbers", "9-1"},
         "filigra: list: --numbers must be FIRST-LAST, numbers of 0 and more with FIRST <= LAST, at "
         "most 1000000 numbers\n"},
        {{"list", temp.Path(), "--numbers", "0-2000000"},
         "filigra: list: --numbers must be FIRST-LAST, numbers of 0 and more with FIRST <= LAST, at "
         "most 1000000 numbers\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Tool(c.args);
        EXPECT_EQ(run.code, kExitUsage);
        EXPECT_EQ(run.err, c.err);
    }
}

// ---- hit ----

struct HitCase {
    // Text as typed on the command line. This way a row such as "-5" also tests that a negative
    // coordinate is not taken for an option.
    const char* x;
    const char* y;
    // Everything the command prints, compared as a whole.
    const char* out;
};

class HitTest : public ::testing::TestWithParam<HitCase> {};

// Finding nothing is an answer and not an error: the rows without a hit expect kExitOk and an
// empty standard error too.
TEST_P(HitTest, FindsShapeAndPoint) {
    const HitCase& c = GetParam();
    const ToolRun run = Tool({"hit", Data("clean.KSP"), c.x, c.y});
    EXPECT_EQ(run.code, kExitOk);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
}

const HitCase kHitCases[] = {
    // Both shapes start at (0, 50): the lower index wins the tie, and its point 0.
    {"0", "50", "shape 0: line, 2 points, width 2, valid\npoint 0 of shape 0: (0, 50)\n"},
    // On the line, 3 from its end: the line wins over the curve, and its point 1.
    {"97", "50", "shape 0: line, 2 points, width 2, valid\npoint 1 of shape 0: (100, 50)\n"},
    // On the line, far from its ends.
    {"40", "51",
     "shape 0: line, 2 points, width 2, valid\nno point of shape 0 within 4 of "
     "(40, 51)\n"},
    // Exactly 4 beyond the end that both shapes share: no hit.
    {"104", "50", "no shape within 4 of (104, 50)\n"},
    // 3.5 above that end: within 4 only once the shapes move by y's own fraction (at
    // y = 46, exactly 4 away, nothing is hit).
    {"100", "46.5", "shape 0: line, 2 points, width 2, valid\npoint 1 of shape 0: (100, 50)\n"},
    {"100", "46", "no shape within 4 of (100, 46)\n"},
    // On the curve away from the line; its control points are far.
    {"23", "36",
     "shape 1: bezier, 4 points, width 1, valid\nno point of shape 1 within 4 of "
     "(23, 36)\n"},
    {"-5", "-5", "no shape within 4 of (-5, -5)\n"},
};

INSTANTIATE_TEST_SUITE_P(Points, HitTest, ::testing::ValuesIn(kHitCases));

// ---- edit ----

// Standard input taken from /dev/null for the test, so that no terminal is asked.
class NoTerminal {
public:
    // The copy of the descriptor must be taken first: putting /dev/null on standard input closes
    // what was there, and the destructor could not bring it back. The change holds for the whole
    // process, not just for the tool's code.
    NoTerminal() : saved_(::dup(STDIN_FILENO)) {
        // Needed only until it has been duplicated onto standard input; it is closed then, and
        // standard input stays open on its own.
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::close(null);
    }
    // Puts the saved input back before closing the copy. Later tests then see the same standard
    // input as before, also when a test returns early.
    ~NoTerminal() {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }
    // A copy would restore the input twice and close a descriptor number that may by then belong
    // to another file.
    NoTerminal(const NoTerminal&) = delete;
    NoTerminal& operator=(const NoTerminal&) = delete;

private:
    // A second descriptor for the original standard input, owned by this object.
    int saved_;
};

// Both texts are in the form in which the library saves: upper-case fields in this order, CR LF at
// the end, numbers without needless digits. An expected file can therefore be put together from
// them. The "[3]" counts the fields after it: WIDTH=, NP= and XYLIST=.
const std::string kCleanLine = "<LINE>[3][WIDTH=2][NP=2][XYLIST=0,50,100,50]\r\n";
const std::string kCleanBezier = "<BEZIER>[3][WIDTH=1][NP=4][XYLIST=0,50,25,0,75,100,100,50]\r\n";

// One run of the edit command on a file of its own, with everything it may change or print.
struct EditCase {
    const char* comment;
    std::vector<std::string> args;  // after "edit FILE"
    // In these rows 0 means saved, 1 that the edit was made but not saved, and 2 that the edit
    // itself was refused.
    int code;
    // The complete bytes. For a refused or unsaved edit this is the text from before.
    std::string file;  // the file afterwards
    // What follows the file's name on standard output; empty when nothing at all is printed.
    std::string out;
    std::string err;        // after "filigra: FILE: "
    // The default lets rows that start from the clean pattern leave this out. Since empty already
    // means the clean pattern, a file that is really empty needs the single blank as its mark.
    std::string initial{};  // the file before; the clean pattern when empty, "" when " "
};

TEST(EditCommand, EditsSavesOrLeavesTheFileUntouched) {
    NoTerminal noTerminal;
    const std::string clean = kCleanLine + kCleanBezier;
    const EditCase cases[] = {
        {"no terminal and no --yes: Cancel, nothing written",
         {"translate", "0", "1", "1"},
         1,
         clean,
         "",
         "not saved: the file exists and there is no terminal to ask whether to replace it "
         "(give --yes to replace it)\n"},
        {"translate with negative offsets",
         {"translate", "0", "-10", "5", "--yes"},
         0,
         "<LINE>[3][WIDTH=2][NP=2][XYLIST=-10,55,90,55]\r\n" + kCleanBezier,
         ": shape 0 moved by (-10, 5), saved with 2 shapes\n",
         ""},
        {"the curve's end moved onto its start: a closed curve",
         {"--yes", "move-point", "1", "3", "-100", "0"},
         0,
         kCleanLine + "<BEZIER>[3][WIDTH=1][NP=4][XYLIST=0,50,25,0,75,100,0,50]\r\n",
         ": point 3 of shape 1 moved by (-100, 0), saved with 2 shapes\n",
         ""},
        {"remove the first shape",
         {"remove", "0", "-y"},
         0,
         kCleanBezier,
         ": shape 0 removed, saved with 1 shape\n",
         ""},
        {"no such shape",
         {"remove", "2", "--yes"},
         2,
         clean,
         "",
         "no shape 2 (the shapes are 0 to 1)\n"},
        {"no such point",
         {"move-point", "0", "2", "1", "1", "--yes"},
         2,
         clean,
         "",
         "shape 0 has no point 2 (its points are 0 to 1)\n"},
        {"a coordinate of more than six significant digits is saved rounded",
         {"translate", "0", "0", "0", "--yes"},
         0,
         "<LINE>[3][WIDTH=2][NP=2][XYLIST=0,33.3333,100,50]\r\n",
         ": shape 0 moved by (0, 0), saved with 1 shape\n",
         "note: 1 coordinate was saved rounded to six significant digits\n",
         "<LINE>[3][WIDTH=2][NP=2][XYLIST=0,33.3333333,100,50]\r\n"},
        {"a line added at the end, coordinates as reals",
         {"add", "line", "0", "-5", "1e2", "2.5", "--width", "10", "--yes"},
         0,
         clean + "<LINE>[3][WIDTH=10][NP=2][XYLIST=0,-5,100,2.5]\r\n",
         ": shape 2 added (line, 2 points, width 10), saved with 3 shapes\n",
         ""},
        {"a curve of 7 points into an empty pattern, width 1 when none is given",
         {"add", "bezier", "0", "50", "10", "0", "20", "0", "30", "50", "40", "100", "50", "100",
          "60", "50", "--yes"},
         0,
         "<BEZIER>[3][WIDTH=1][NP=7][XYLIST=0,50,10,0,20,0,30,50,40,100,50,100,60,50]\r\n",
         ": shape 0 added (bezier, 7 points, width 1), saved with 1 shape\n",
         "",
         " "},
        {"a curve takes 3k + 1 points",
         {"add", "bezier", "0", "50", "50", "0", "100", "50", "--yes"},
         2,
         clean,
         "",
         "a curve takes 4, 7, 10, 13 or 16 points (cubic segments sharing their end points), "
         "not 3\n"},
        {"a shape its own kind refuses is not added",
         {"add", "line", "5", "5", "5", "5", "--yes"},
         2,
         clean,
         "",
         "not added: invalid: its two points are the same (5, 5); the editor leaves it out and "
         "saving stops at it\n"},
        {"set a width",
         {"set", "1", "--width", "7", "--yes"},
         0,
         kCleanLine + "<BEZIER>[3][WIDTH=7][NP=4][XYLIST=0,50,25,0,75,100,100,50]\r\n",
         ": shape 1 set to width 7, saved with 2 shapes\n",
         ""},
        {"set a point to reals",
         {"set", "1", "--point", "2", "70", "95.5", "--yes"},
         0,
         kCleanLine + "<BEZIER>[3][WIDTH=1][NP=4][XYLIST=0,50,25,0,70,95.5,100,50]\r\n",
         ": point 2 of shape 1 set to (70, 95.5), saved with 2 shapes\n",
         ""},
        {"set needs exactly one of its two changes",
         {"set", "0", "--width", "3", "--point", "0", "1", "1", "--yes"},
         2,
         clean,
         "",
         "give one of --width W and --point P X Y\n"},
        {"set a point the shape does not have",
         {"set", "0", "--point", "2", "1", "1", "--yes"},
         2,
         clean,
         "",
         "shape 0 has no point 2 (its points are 0 to 1)\n"},
        {"a line whose two points meet cannot be saved",
         {"move-point", "0", "1", "-100", "0", "--yes"},
         1,
         clean,
         "",
         "not saved: the library cannot save shape 0: line, 2 points, width 2, invalid: its two "
         "points are the same (0, 50); the editor leaves it out and saving stops at it\n"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.comment);
        testing::TempFolder temp;
        const std::string file = temp.File("edit.KSP");
        testing::WriteWhole(file, c.initial.empty() ? clean : c.initial == " " ? "" : c.initial);
        std::vector<std::string> args = {"edit", file};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(testing::ReadWhole(file), c.file);
        EXPECT_EQ(run.out, c.out.empty() ? "" : file + c.out);
        EXPECT_EQ(run.err,
                  c.err.empty() ? "" : "filigra: edit: " + file + ": " + c.err);
    }
}

TEST(EditCommand, FileThatCheckDoesNotCallCleanIsNotEdited) {
    // Saving would write what the reader took: each file would lose or change something.
    const struct {
        const char* why;
        std::string bytes;
        std::string finding;  // a line of what edit prints
    } cases[] = {
        {"blocks after an unknown header are dropped", testing::ReadWhole(Data("unknown-header.KSP")),
         "  byte 53 (line 2, column 8): reading stopped: unknown header"},
        {"an unclosed list swallows the next block",
         "<LINE>[3][WIDTH=10][NP=2][XYLIST=0,50,100,50\r\n"
         "<LINE>[3][WIDTH=10][NP=2][XYLIST=0,40,100,40]\r\n",
         "  byte 55 (line 2, column 10): skipped text: \"[WIDTH=10][NP=2][XYLIST=0,40,100,40]\" "
         "is outside any block or field: the reader passes over it and a save drops it"},
        {"a width read in part", "<LINE>[3][WIDTH=10x0][NP=2][XYLIST=0,50,100,50]\r\n",
         "  byte 16 (line 1, column 17): number read only in part: WIDTH= \"10x0\" is read as 10 "
         "(an integer)"},
        {"pairs beyond NP= would not be saved",
         "<LINE>[3][WIDTH=1][NP=2][XYLIST=0,50,100,50,3,4]\r\n",
         "  byte 47 (line 1, column 48): points beyond NP=: the XYLIST= list gives 3 points but "
         "NP=2: those beyond NP are kept in the record, not written by a save"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        testing::TempFolder temp;
        const std::string file = temp.File("edit.KSP");
        testing::WriteWhole(file, c.bytes);
        const ToolRun run = Tool({"edit", file, "translate", "0", "1", "1", "--yes"});
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(testing::ReadWhole(file), c.bytes);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("filigra: edit: " + file + ": not edited: 'filigra check' does not "
                                "call the file clean (", 0),
                  0u)
            << run.err;
        EXPECT_NE(run.err.find(c.finding), std::string::npos) << run.err;
    }
}

TEST(EditCommand, NotesDoNotStopAnEdit) {
    // LF line ends and a byte-order mark lose nothing: the edit is saved in the library's form.
    testing::TempFolder temp;
    const std::string file = temp.File("edit.KSP");
    // A lone LF and the three bytes of the mark are the only departures from the saved form. The
    // hex escape ends at "<", which is no hex digit, so the literal needs no split there.
    testing::WriteWhole(file, "\xEF\xBB\xBF<LINE>[3][WIDTH=1][NP=2][XYLIST=0,50,100,50]\n");
    const ToolRun run = Tool({"edit", file, "translate", "0", "1", "1", "--yes"});
    EXPECT_EQ(run.code, 0) << run.err;
    // The mark is gone and the line end has become CR LF, as check announces for the mark. Both
    // points have moved by (1, 1).
    EXPECT_EQ(testing::ReadWhole(file), "<LINE>[3][WIDTH=1][NP=2][XYLIST=1,51,101,51]\r\n");
}

// The tool says why a save failed; here another user's read-only file, which the tool
// must not replace although the folder lets everyone write.
TEST(EditCommand, ASaveThatFailsSaysWhy) {
    const testing::OtherUser other = testing::Nobody();
    if (!other.found) {
        GTEST_SKIP() << other.missing;
    }
    testing::TempFolder temp;
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0777), 0);
    const std::string file = temp.File("z.KSP");
    const std::string bytes = testing::ReadWhole(Data("clean.KSP"));
    testing::WriteWhole(file, bytes);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    const std::string result = testing::RunAs(other, [&file] {
        const ToolRun run = Tool({"edit", file, "translate", "0", "1", "1", "--yes"});
        return std::to_string(run.code) + "|" + run.out + "|" + run.err;
    });
    EXPECT_EQ(result, "2||filigra: edit: " + file +
                          ": cannot save: cannot open the file for writing: read-only (the file "
                          "is left as it was)\n");
    EXPECT_EQ(testing::ReadWhole(file), bytes);
}

// A file that another program has open (reading or writing it) is not saved, and the tool
// says so, and that the save may be tried again; once it is let go, the same save goes ahead.
// (An edit of a file that another program writes stops earlier: it cannot read the file.)
TEST(EditCommand, ASaveOfAFileAnotherProgramHasOpenSaysTryAgain) {
    testing::TempFolder temp;
    const std::string file = temp.File("z.KSP");
    const std::string drawing = temp.File("d.svg");
    const std::string bytes = testing::ReadWhole(Data("clean.KSP"));
    testing::WriteWhole(drawing,
                        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 100'>"
                        "<line x2='100' y1='50' y2='50' stroke='black'/></svg>");
    const std::string held =
        "cannot save: cannot open the file for writing: held open by "
        "another program; try again";
    const struct {
        std::vector<std::string> args;
        platform::FileAccess holder;
        std::string err;
    } rows[] = {
        {{"edit", file, "translate", "0", "1", "1", "--yes"},
         platform::FileAccess::kRead,
         "filigra: edit: " + file + ": " + held + " (the file is left as it was)\n"},
        {{"import", drawing, "-o", file, "--yes"},
         platform::FileAccess::kRead,
         "filigra: import: " + file + ": " + held + "\n"},
        {{"import", drawing, "-o", file, "--yes"},
         platform::FileAccess::kReadWrite,
         "filigra: import: " + file + ": " + held + "\n"},
    };
    for (const auto& row : rows) {
        testing::WriteWhole(file, bytes);
        BufferedFile holder;
        FilePath path;
        path.SetFull(file.c_str());
        testing::HolderProcess other([&] { return holder.Open(path, row.holder) == 1; },
                                     [&] { holder.Close(); });
        ASSERT_TRUE(other.Holding()) << row.args[0];
        const ToolRun run = Tool(row.args);
        EXPECT_EQ(run.code, kExitUsage) << row.args[0];
        EXPECT_EQ(run.err, row.err);
        EXPECT_EQ(testing::ReadWhole(file), bytes) << row.args[0];
        EXPECT_TRUE(other.Release());
        const ToolRun again = Tool(row.args);
        EXPECT_EQ(again.code, kExitOk) << row.args[0] << ": " << again.err;
    }
}

// An edit through a symbolic link edits the file the link leads to; the link stays.
TEST(EditCommand, AnEditThroughALinkEditsTheFileItLeadsTo) {
    testing::TempFolder temp;
    const std::string file = temp.File("real.KSP");
    testing::WriteWhole(file, testing::ReadWhole(Data("clean.KSP")));
    const std::string link = temp.File("link.KSP");
    // The target is relative and is resolved in the folder of the link, so the link is valid
    // whatever the working folder of the test is.
    ASSERT_EQ(::symlink("real.KSP", link.c_str()), 0);
    const ToolRun run = Tool({"edit", link, "remove", "1", "--yes"});
    EXPECT_EQ(run.code, 0) << run.err;
    char text[64] = {};
    // readlink returns the length, 8 for "real.KSP", and writes no terminating zero. The array
    // starts as zeros and one byte is held back from the call, so the text is terminated for the
    // comparison below.
    EXPECT_EQ(::readlink(link.c_str(), text, sizeof text - 1), 8);
    EXPECT_STREQ(text, "real.KSP");
    // Read back through the library from the real name: one of the two shapes is left. Had the
    // edit replaced the link with a new file, real.KSP would still hold two.
    Pattern pattern;
    pattern.Path().SetFull(file.c_str());
    ASSERT_EQ(pattern.Load(), 1);
    EXPECT_EQ(pattern.GetCount(), 1);
}

// ---- the overwrite question in the terminal ----

constexpr int kNoTerminal = -2;

// The built tool run on a terminal of its own, with `typed` waiting as its input; its
// exit code, and what the terminal showed in `shown`.
int RunOnTerminal(const std::vector<std::string>& args, const std::string& typed,
                  std::string* shown) {
    // Holds pointers into args, not copies, so args must stay unchanged until the tool has been
    // started. It is built before the fork, which leaves the child nothing to allocate for it.
    std::vector<const char*> argv = {FILIGRA_TOOL_PATH};
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    // execv finds the end of the list by this null.
    argv.push_back(nullptr);
    int terminal = -1;
    // In the child the new terminal is already standard input, output and error. In the parent,
    // `terminal` is the other side, where what is written arrives as typed input and what is read
    // is what the screen would show.
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    // The locale is set in the child alone and leaves the tests' own environment as it is. execv
    // returns only if it fails; _exit then ends the child with 127, without running the exit
    // handlers it inherited from the test program.
    if (child == 0) {
        ::setenv("LC_ALL", "C", 1);
        ::execv(argv[0], const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    if (child < 0) {
        return kNoTerminal;
    }
    // The terminal keeps the line until the tool reads it.
    if (::write(terminal, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
        return -1;
    }
    char buffer[512];
    // Reads to the end before waiting for the child, because a child whose output nobody takes
    // could block on a full terminal and not end. On Linux the end shows as a read error once the
    // child's side is closed, not as 0, and the condition stops on both. The typed line is part of
    // the text, since the terminal echoes it.
    for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) {
        shown->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit code and gives -1, which matches no expected code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(EditCommand, AsksInTheTerminal) {
    // The question in UTF-8. It is expected in this form although the tool runs in the C locale.
    const std::string prompt =
        "\xE4\xB8\x8A\xE6\x9B\xB8\xE3\x81\x8D\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99\xE3\x81\x8B"
        "\xEF\xBC\x9F";  // "上書きしますか？"
    const struct {
        const char* typed;
        int code;
        bool saved;
    } cases[] = {
        {"ok\n", 0, true},
        {"cancel\n", 1, false},
    };
    for (const auto& c : cases) {
        testing::TempFolder temp;
        const std::string file = temp.File("edit.KSP");
        const std::string clean = kCleanLine + kCleanBezier;
        testing::WriteWhole(file, clean);
        std::string shown;
        // No --yes, so the question must decide. Both rows make the same edit and differ only in
        // the answer typed.
        const int code = RunOnTerminal({"edit", file, "remove", "0"}, c.typed, &shown);
        if (code == kNoTerminal) {
            GTEST_SKIP() << "no pseudo-terminal can be opened here";
        }
        EXPECT_EQ(code, c.code) << shown;
        EXPECT_NE(shown.find(prompt), std::string::npos) << shown;
        EXPECT_EQ(testing::ReadWhole(file), c.saved ? kCleanBezier : clean) << c.typed;
    }
}

// The answer is taken without regard to case or to blanks around it, and the word must match as a
// whole: "okay" is not "ok". A word without a line end still counts, as "yes" shows. An empty line
// or the end of the input keeps the file, so the answer that changes nothing is the default.
TEST(TerminalQuestion, AnswersFromTheLineTyped) {
    const struct {
        std::string typed;
        int answer;
    } cases[] = {
        {"ok\n", 1},     {" OK \n", 1}, {"y\n", 1}, {"yes", 1}, {"o\n", 1},
        {"cancel\n", 0}, {"no\n", 0},   {"\n", 0},  {"", 0},  // the end of the input
        {"okay\n", 0},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.typed);
        std::ostringstream prompt;
        // Stays in force for the process after this test. The C locale names no encoding for
        // Japanese text, and the prompt is expected in UTF-8 all the same.
        setenv("LC_ALL", "C", 1);
        // "ファイルがすでに存在します。" and "上書きしますか？" as the library passes them.
        const int answer = AskInTerminal(
            in, prompt,
            "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x82\xb7\x82\xc5\x82\xc9\x91\xb6\x8d\xdd"
            "\x82\xb5\x82\xdc\x82\xb7\x81\x42",
            "\x8f\xe3\x8f\x91\x82\xab\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48", "a.KSP");
        EXPECT_EQ(answer, c.answer) << c.typed;
        EXPECT_NE(prompt.str().find("\na.KSP exists: replace it? [OK/Cancel] (ok, o, yes or y "
                                    "replaces it; anything else, or Enter, keeps it): "),
                  std::string::npos);
        // The first line of the prompt has the library's two texts in the reverse of the order in
        // which they are passed: the question, then the statement that the file exists, then the
        // name in brackets. The English line tested above follows it.
        EXPECT_EQ(prompt.str().substr(0, prompt.str().find('\n')),
                  "\xE4\xB8\x8A\xE6\x9B\xB8\xE3\x81\x8D\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99\xE3"
                  "\x81\x8B\xEF\xBC\x9F "
                  "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x81\x8C\xE3\x81\x99\xE3"
                  "\x81\xA7\xE3\x81\xAB\xE5\xAD\x98\xE5\x9C\xA8\xE3\x81\x97\xE3\x81\xBE\xE3\x81"
                  "\x99\xE3\x80\x82 (a.KSP)");
    }
}

TEST(TerminalQuestion, HandlerAnswersThePatternsQuestionWhileInstalled) {
    testing::TempFolder temp;
    const std::string file = temp.File("q.KSP");
    testing::WriteWhole(file, kCleanLine);
    Pattern pattern;
    pattern.Path().SetFull(file.c_str());
    std::istringstream in("ok\n");
    std::ostringstream prompt;
    {
        // The question answers for the library only while this object lives, so the braces are
        // part of the test: each block ends one handler before the next begins.
        OverwriteQuestion question(QuestionMode::kAskInTerminal, in, prompt, "q.KSP");
        EXPECT_EQ(pattern.ConfirmOverwrite(), 1);
        EXPECT_TRUE(question.Asked());
        EXPECT_NE(prompt.str().find("(q.KSP)\nq.KSP exists: replace it? [OK/Cancel]"),
                  std::string::npos);
    }
    {
        // The stream was used up by the first question. A 1 here can only come from the mode, not
        // from a line that was read.
        OverwriteQuestion question(QuestionMode::kAnswerOk, in, prompt, "q.KSP");
        EXPECT_EQ(pattern.ConfirmOverwrite(), 1);
    }
    // Once removed, the library's own answer: Cancel.
    EXPECT_EQ(pattern.ConfirmOverwrite(), 0);
}

TEST(ShowCommand, DrawsAsTheLineWouldWithTheBandAndTheUnit) {
    testing::TempFolder temp;
    const std::string pattern = temp.File("wide.KSP");
    // A line of width 30 and a curve of 3 points, which the editor draws as straight lines.
    testing::WriteWhole(pattern,
                        "<LINE>[3][WIDTH=30][NP=2][XYLIST=0,50,100,50]\r\n"
                        "<BEZIER>[3][WIDTH=1][NP=3][XYLIST=0,0,50,100,100,0]\r\n");
    const std::string png = temp.File("wide.png");
    const ToolRun run = Tool({"show", pattern, "-o", png, "--size", "200x100"});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    PngPicture picture(png);
    ASSERT_TRUE(picture.Valid());
    // View: x 0..100 -> 20..180, y 0..100 -> 20..80. The band is 60 pixels, so width 30
    // draws 18 (y 41 to 59); drawn 30 pixels wide it would reach y 65.
    EXPECT_EQ(picture.At(150, 57), kBlackPixel);
    // Width 30 in a band of 60 pixels gives 30 * 60 / 100 = 18, that is 9 on each side of y 50.
    // This pixel is 12 away and must be free.
    EXPECT_EQ(picture.At(150, 62), kWhitePixel);
    // The band's edges across the picture, outside the unit too.
    EXPECT_EQ(picture.At(5, 20), kGuidePixel);
    // x 5 and x 195 lie in the margins, outside the unit from 20 to 180. The two samples together
    // cover both edges and both sides.
    EXPECT_EQ(picture.At(195, 80), kGuidePixel);
    // Between the edges the margin stays empty: the line is drawn within its unit only and does
    // not run on to the border.
    EXPECT_EQ(picture.At(5, 50), kWhitePixel);
    // The 3-point curve: its first straight piece (20, 20)-(60, 80) passes (40, 50).
    EXPECT_LT(picture.At(40, 50) & 0xFF, 0x80u);
}

TEST(PatternCommands, RefuseWhatIsNoPatternFile) {
    testing::TempFolder temp;
    const std::string definition = temp.File("line.KZS");
    const std::string text = temp.File("notes.txt");
    const std::string inside = temp.File("definition.KSP");  // a definition's text
    const std::string empty = temp.File("empty.KSP");
    const std::string kDefinitionText = "START=\"a.KSP\"\r\nMIDDLE=\"a.KSP\"\r\nEND=\"a.KSP\"\r\n";
    testing::WriteWhole(definition, kDefinitionText);
    testing::WriteWhole(text, kCleanLine);
    testing::WriteWhole(inside, kDefinitionText);
    testing::WriteWhole(empty, "");
    const std::string png = temp.File("out.png");
    const std::string kNotDefinition =
        "a definition file (.KZS), not a pattern file (.KSP); 'filigra check' reads definitions";
    const std::string kNoBlock =
        "not a pattern file: it holds no block (a pattern file is a list of blocks such as "
        "<LINE>[3][WIDTH=1][NP=2][XYLIST=0,50,100,50])";
    const struct {
        std::vector<std::string> args;
        std::string file;
        std::string reason;
    } cases[] = {
        {{"show", definition, "-o", png}, definition, kNotDefinition},
        {{"hit", definition, "1", "1"}, definition, kNotDefinition},
        {{"edit", definition, "remove", "0", "--yes"}, definition, kNotDefinition},
        {{"show", text, "-o", png}, text, "not a pattern file: the name must end in .KSP"},
        {{"show", inside, "-o", png}, inside, kNoBlock},
        {{"hit", inside, "1", "1"}, inside, kNoBlock},
        {{"edit", inside, "add", "line", "0", "0", "1", "1", "--yes"}, inside, kNoBlock},
        // A definition is wanted.
        {{"preview", inside, "-o", png},
         inside,
         "a pattern file (.KSP), not a definition (.KZS); 'filigra show' draws a pattern"},
        {{"new", "definition", temp.File("new.KZS"), "--start", definition, "--middle", inside,
          "--end", inside},
         temp.File("new.KZS"),
         "--start " + definition +
             ": a pattern file's name ends in .KSP (this names a "
             "definition file)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ToolRun run = Tool(c.args);
        EXPECT_EQ(run.code, kExitUsage);
        EXPECT_EQ(run.err, "filigra: " + c.args[0] + ": " + c.file + ": " + c.reason + "\n");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(testing::ReadWhole(inside), kDefinitionText);
    EXPECT_FALSE(std::filesystem::exists(png));
    // An empty pattern file is a pattern without shapes.
    EXPECT_EQ(Tool({"show", empty, "-o", png}).code, kExitOk);
}

TEST(PictureCommands, OutputThatCannotBeWrittenIsRefusedBeforeAnythingIsRead) {
    testing::TempFolder temp;
    testing::WriteWhole(temp.File("plain"), "");
    // The input is missing too: the output is checked first.
    const std::string absent = temp.File("absent");
    const struct {
        std::string command;
        std::string output;
        std::string reason;
    } cases[] = {
        {"show", temp.File("no/such/out.png"),
         "cannot be written: its folder " + temp.File("no/such") + " does not exist"},
        {"render", temp.File("no/such/out.png"),
         "cannot be written: its folder " + temp.File("no/such") + " does not exist"},
        {"preview", temp.File("plain/out.png"),
         "cannot be written: " + temp.File("plain") + " is not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string input = absent + (c.command == "show"     ? ".KSP"
                                            : c.command == "render" ? ".json"
                                                                    : ".KZS");
        if (c.command == "preview") {
            testing::WriteWhole(input, "START=\"a.KSP\"\r\n");  // preview reads its name first
        }
        const ToolRun run = Tool({c.command, input, "-o", c.output});
        EXPECT_EQ(run.code, kExitUsage);
        EXPECT_EQ(run.err, "filigra: " + c.command + ": " + c.output + ": " + c.reason + "\n");
    }
}

TEST(NewCommand, MakesPatternAndDefinitionThroughTheLibrary) {
    testing::TempFolder temp;
    const std::string pattern = temp.File("mine.KSP");
    ToolRun run = Tool({"new", "pattern", pattern});
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.out, pattern + ": new pattern file, no shapes\n");
    EXPECT_EQ(testing::ReadWhole(pattern), "");
    // Never over an existing file.
    testing::WriteWhole(pattern, kCleanLine);
    run = Tool({"new", "pattern", pattern});
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_EQ(run.err, "filigra: new: " + pattern +
                           ": exists; nothing is overwritten (edit it, or remove it first)\n");
    EXPECT_EQ(testing::ReadWhole(pattern), kCleanLine);

    const std::string definition = temp.File("mine.KZS");
    // Patterns that are not there yet are written with --allow-missing.
    run = Tool({"new", "definition", definition, "--start", "patterns/a.KSP", "--middle", "b.KSP",
                "--end", "c.ksp", "--comment", "\xe9\xa3\xbe\xe3\x82\x8a", "--width", "12.5",
                "--allow-missing"});
    EXPECT_EQ(run.code, kExitOk) << run.err;
    // The comment in CP932, as the library writes its five lines.
    EXPECT_EQ(testing::ReadWhole(definition),
              "START=\"patterns/a.KSP\"\r\nMIDDLE=\"b.KSP\"\r\nEND=\"c.ksp\"\r\n"
              "COMMENT=\"\x8f\xfc\x82\xe8\"\r\nHABA=12.5\r\n");
    EXPECT_NE(Tool({"check", definition}).out.find("  COMMENT= \"\xe9\xa3\xbe\xe3\x82\x8a\"\n"),
              std::string::npos);

    const std::string other = temp.File("other.KZS");
    testing::WriteWhole(temp.File("a.KSP"), "");  // found beside the new definition
    const struct {
        std::vector<std::string> extra;
        std::string reason;
    } refused[] = {
        {{"--start", "a\"b.KSP"}, "--start: a pattern name cannot hold a quote or a line end"},
        {{"--start", "a.txt"}, "--start a.txt: a pattern file's name ends in .KSP"},
        {{"--start", "\xf0\x9f\x98\x80.KSP"},
         "--start: the name has characters that the library's code page (CP932) cannot hold"},
        {{"--start", "a.KSP", "--comment", std::string(40, 'c')},
         "--comment: at most 39 bytes in CP932, without a quote or a line end"},
        {{"--start", "a.KSP", "--width", "0"},
         "--width must be a number above 0 (200 draws the host's sizes as given)"},
        {{"--start", "a.KSP", "--width", "nan"},
         "--width must be a number above 0 (200 draws the host's sizes as given)"},
        // Found neither from the current folder nor beside the definition: the nearest named.
        {{"--start", "b.KSP"},
         "--start b.KSP: no pattern file b.KSP nor " + temp.File("b.KSP") +
             " (did you mean " + temp.File("a.KSP") +
             "?); --allow-missing writes the name all the same"},
        {{"--start", temp.File("zzzzzz.KSP")},
         "--start " + temp.File("zzzzzz.KSP") + ": no pattern file " + temp.File("zzzzzz.KSP") +
             "; --allow-missing writes the name all the same"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args = {"new",   "definition", other,  "--middle",
                                         "a.KSP", "--end",      "a.KSP"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        run = Tool(args);
        EXPECT_EQ(run.code, kExitUsage);
        EXPECT_EQ(run.err, "filigra: new: " + other + ": " + c.reason + "\n");
        EXPECT_FALSE(std::filesystem::exists(other));
    }
    run = Tool({"new", "pattern", temp.File("mine.KZS2")});
    EXPECT_EQ(run.err,
              "filigra: new: " + temp.File("mine.KZS2") + ": a pattern file's name ends in .KSP\n");
}

TEST(PreviewCommand, DrawsTheDefinitionAlongThePath) {
    testing::TempFolder temp;
    testing::WriteWhole(temp.File("line.KSP"), "<LINE>[3][WIDTH=10][NP=2][XYLIST=0,50,100,50]\r\n");
    // Names its patterns without a folder: found beside the definition, the record's folder.
    testing::WriteWhole(
        temp.File("line.KZS"),
        "START=\"line.KSP\"\r\nMIDDLE=\"line.KSP\"\r\nEND=\"line.KSP\"\r\nHABA=200\r\n");
    testing::WriteWhole(
        temp.File("gone.KZS"),
        "START=\"gone.KSP\"\r\nMIDDLE=\"gone.KSP\"\r\nEND=\"gone.KSP\"\r\nHABA=200\r\n");
    const std::string png = temp.File("line.png");
    ToolRun run = Tool({"preview", temp.File("line.KZS"), "-o", png, "--path", "0,0", "200,0"});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, png + ": " + temp.File("line.KZS") +
                           " along 2 points, pattern length 60, band width 30, KazariSenDraw "
                           "returned 1\n");
    {
        // Fitted to the line from (0, 0) to (200, 0), 3 pixels wide with round ends, and a
        // margin of 10.
        PngPicture picture(png);
        ASSERT_TRUE(picture.Valid());
        EXPECT_EQ(picture.Width(), 223);
        EXPECT_EQ(picture.At(110, 10), kBlackPixel);
    }
    // Every pattern missing: drawn as crosses, said which, and the line cannot be used.
    run = Tool({"preview", temp.File("gone.KZS"), "-o", temp.File("gone.png")});
    EXPECT_EQ(run.code, kExitCheckFailed);
    EXPECT_NE(run.err.find("KazariSenDraw returned 1: every pattern is missing (START, MIDDLE "
                           "and END), so the line cannot be used"),
              std::string::npos)
        << run.err;
    EXPECT_NE(
        run.err.find("START pattern: tried \"gone.KSP\" (the stored path): missing; tried \"" +
                     temp.File("gone.KSP") + "\" (folder + its name): missing"),
        std::string::npos)
        << run.err;
    run = Tool({"preview", temp.File("line.KZS"), "-o", temp.File("p.png"), "--path", "1,2"});
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_EQ(run.err, "filigra: preview: --path needs at least two points\n");
    run =
        Tool({"preview", temp.File("line.KZS"), "-o", temp.File("p.png"), "--path", "1;2", "3,4"});
    EXPECT_EQ(run.err, "filigra: preview: --path: \"1;2\" is no point X,Y of two integers\n");
    EXPECT_FALSE(std::filesystem::exists(temp.File("p.png")));
}

TEST(ListCommand, NumbersNoModeReachesAreNamed) {
    testing::TempFolder temp;
    // One number that a mode can reach and one that none can. A mode of 1234 would read the file
    // for 234, its last three digits, and so 1234.KZS is not opened by any.
    for (const char* name : {"7.KZS", "1234.KZS"}) {
        testing::WriteWhole(temp.File(name), "");
    }
    const ToolRun run = Tool({"list", temp.Path(), "--numbers", "1-1500"});
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_TRUE(HasLine(run.out,
                        "note: numbers from 1000 on are reached by no definition mode: a mode "
                        "of 100 and more reads the file of its last three digits (mode 2005 "
                        "reads 5.KZS)"))
        << run.out;
    EXPECT_TRUE(
        HasLine(run.out, "note: 1234.KZS: counts as 1234, which no definition mode reaches"))
        << run.out;
    // The note about large numbers depends on the range asked for, not on the files present:
    // 1234.KZS is still in the folder, but a range that ends at 999 says nothing of 1000.
    EXPECT_EQ(Tool({"list", temp.Path(), "--numbers", "1-999"}).out.find("1000"),
              std::string::npos);
}

TEST(CheckCommand, ShortFolderIsTheHostProgramsAsForTheLibrary) {
    const ToolRun run = Tool({"check", Data("clean.KZS"), "--folder", "."});
    EXPECT_NE(run.err.find("filigra: check: note: --folder . has fewer than 3 characters: the library "
                           "looks in the host program's folder "),
              std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace filigra::tools
