// filigra sheet: the files of a folder drawn in a grid with their names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cairo.h>

#include <cstdint>
#include <cstring>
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

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

const std::string kLine = "<LINE>[3][WIDTH=20][NP=2][XYLIST=0,50,100,50]\r\n";
const std::string kDefinition =
    "START=\"a.KSP\"\r\nMIDDLE=\"a.KSP\"\r\nEND=\"a.KSP\"\r\nCOMMENT=\"\"\r\nHABA=200\r\n";

// Counts the pixels of a cell (column, row of the grid) that are mostly red, and those that
// are grey to black, in the sheet's picture part (above the name) or its name strip.
struct CellInk {
    int red = 0;
    int dark = 0;
};
CellInk Ink(cairo_surface_t* sheet, int column, int row, bool label) {
    const int x0 = 10 + column * 210;
    const int y0 = 10 + row * 232 + (label ? 200 : 0);
    const int height = label ? 22 : 200;
    const unsigned char* data = cairo_image_surface_get_data(sheet);
    const int stride = cairo_image_surface_get_stride(sheet);
    CellInk ink;
    for (int y = y0 + 2; y < y0 + height - 2; ++y) {
        for (int x = x0 + 2; x < x0 + 198; ++x) {
            std::uint32_t p = 0;
            std::memcpy(&p, data + y * stride + x * 4, 4);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            ink.red += r - g > 40 && r - b > 40 ? 1 : 0;
            ink.dark += r < 160 && g < 160 && b < 160 ? 1 : 0;
        }
    }
    return ink;
}

TEST(SheetCommand, DrawsEveryFileInAGridWithItsName) {
    TempFolder folder;
    WriteFile(folder.File("a.KSP"), kLine);
    WriteFile(folder.File("b.KZS"), kDefinition);
    WriteFile(folder.File("c.KZS"), "START=\"gone.KSP\"\r\nHABA=200\r\n");  // red
    WriteFile(folder.File("notes.txt"), "left out");
    ASSERT_EQ(::mkdir(folder.File("d.KSP").c_str(), 0700), 0);  // a folder, left out
    const std::string out = folder.File("sheet.png");
    const ToolRun run = Tool({"sheet", folder.Path(), "-o", out, "--columns", "2"});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    EXPECT_NE(run.out.find(": 3 files of " + folder.Path() +
                           " in 2 columns, 430 x 474 pixels; 1 definition drawn in red"),
              std::string::npos)
        << run.out;
    cairo_surface_t* sheet = cairo_image_surface_create_from_png(out.c_str());
    ASSERT_EQ(cairo_surface_status(sheet), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(sheet), 430);
    EXPECT_EQ(cairo_image_surface_get_height(sheet), 474);
    // a.KSP, b.KZS in the first row, c.KZS below: each drawn and named; only c.KZS in red.
    const struct {
        int column, row;
        bool red;
    } cells[] = {{0, 0, false}, {1, 0, false}, {0, 1, true}};
    for (const auto& c : cells) {
        SCOPED_TRACE(std::to_string(c.column) + "," + std::to_string(c.row));
        const CellInk picture = Ink(sheet, c.column, c.row, false);
        EXPECT_GT(picture.dark + picture.red, 100) << picture.dark << " " << picture.red;
        EXPECT_EQ(picture.red > 20, c.red) << picture.red;
        EXPECT_GT(Ink(sheet, c.column, c.row, true).dark, 10);
    }
    EXPECT_EQ(Ink(sheet, 1, 1, false).dark + Ink(sheet, 1, 1, true).dark, 0);  // no 4th file
    cairo_surface_destroy(sheet);

    // It exists now: replaced only with --force.
    EXPECT_EQ(Tool({"sheet", folder.Path(), "-o", out}).code, kExitUsage);
    EXPECT_EQ(Tool({"sheet", folder.Path(), "-o", out, "--force"}).code, kExitOk);
}

TEST(SheetCommand, RefusesWhatItCannotDraw) {
    TempFolder folder;
    WriteFile(folder.File("a.KSP"), kLine);
    TempFolder empty;
    const std::string out = folder.File("s.png");
    const struct {
        std::vector<std::string> args;
        int code;
        const char* err;
    } cases[] = {
        {{"sheet", empty.Path(), "-o", out}, kExitUsage, "holds no pattern (.KSP) or definition"},
        {{"sheet", folder.Path(), "-o", folder.File("s.svg")}, kExitUsage, "must end in .png"},
        {{"sheet", folder.File("a.KSP"), "-o", out}, kExitUsage, "not a folder"},
        {{"sheet", folder.Path(), "-o", out, "--columns", "0"}, kExitUsage, "--columns must be"},
        {{"sheet", folder.Path(), "-o", out, "--columns", "41"}, kExitUsage, "--columns must be"},
        {{"sheet", folder.Path(), "-o", folder.File("s40.png"), "--columns", "40"}, kExitOk, ""},
        {{"sheet", folder.Path(), "-o", folder.File("s1.png"), "--columns", "1"}, kExitOk, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ToolRun run = Tool(c.args);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    // A definition that holds a pattern's blocks is not drawn: its cell says so, exit 1.
    WriteFile(folder.File("b.KZS"), kLine);
    const ToolRun run = Tool({"sheet", folder.Path(), "-o", folder.File("t.png")});
    EXPECT_EQ(run.code, kExitCheckFailed);
    EXPECT_NE(run.out.find("; 1 not drawn (see 'filigra check')"), std::string::npos) << run.out;
}

TEST(SheetCommand, KeepsToTheLargestPictureAndShowsAnyName) {
    // One column of cells 232 pixels high: 35 files make 8130 pixels, 36 would make 8362.
    TempFolder folder;
    for (int i = 0; i < 35; ++i) {
        WriteFile(folder.File("p" + std::to_string(100 + i) + ".KSP"), kLine);
    }
    // A name that is not UTF-8 (CP932 bytes) is named in its cell, its bytes as "?"; the
    // commands that draw a cell take no such name, so the cell says it cannot be drawn.
    WriteFile(folder.File("p\x82\xa0.KSP"), kLine);
    TempFolder out;
    const ToolRun tall = Tool({"sheet", folder.Path(), "-o", out.File("a.png"), "--columns", "1"});
    EXPECT_EQ(tall.code, kExitUsage);
    EXPECT_NE(tall.err.find("36 files make a sheet taller than 8192 pixels"), std::string::npos)
        << tall.err;
    std::filesystem::remove(folder.File("p100.KSP"));
    const ToolRun fits = Tool({"sheet", folder.Path(), "-o", out.File("b.png"), "--columns", "1"});
    EXPECT_EQ(fits.code, kExitCheckFailed) << fits.err;
    EXPECT_NE(fits.out.find("35 files of " + folder.Path() +
                            " in 1 column, 220 x 8130 pixels; 1 not drawn"),
              std::string::npos)
        << fits.out;
    // The last cell: its note in red, its name under it.
    cairo_surface_t* sheet = cairo_image_surface_create_from_png(out.File("b.png").c_str());
    ASSERT_EQ(cairo_surface_status(sheet), CAIRO_STATUS_SUCCESS);
    EXPECT_GT(Ink(sheet, 0, 34, false).red, 10);
    EXPECT_GT(Ink(sheet, 0, 34, true).dark, 10);
    cairo_surface_destroy(sheet);
}

}  // namespace
}  // namespace filigra::tools
