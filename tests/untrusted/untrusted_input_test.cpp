// Inputs the library cannot trust, across the folders: numbers that are no numbers in
// the files, host texts whose terminator lies far away, files that cannot be read. Each
// case is a row of docs/untrusted-input.md.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "definition/definition.h"
#include "foundation/buffered_file.h"
#include "hatch/hatch.h"
#include "host/drawlib.h"
#include "kazarisen/kazarisen.h"
#include "pattern/pattern.h"
#include "pattern/shape.h"
#include "tests/platform/temp_folder.h"
#include "render/trace_recorder.h"

namespace filigra {
namespace {

using testing::ReadWhole;
using testing::TempFolder;
using testing::WriteWhole;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// A decorative line from (0, 0) to (100, 0) of two units of 50 in a band of 20 (also
// with the width of a definition that cannot be read), whose three patterns are the file
// p.KSP, with the definition d.KZS, in a folder of its own.
class Line : public ::testing::Test {
protected:
    void SetUp() override {
        Pen() = PenRecord{};
        Brush() = BrushRecord{};
        folder_ = temp_.Path() + "/";
        WritePattern("<LINE>[3][WIDTH=10][NP=2][XYLIST=0,50,100,50]\r\n");
        WriteDefinition("20");
        std::memset(params_.folder, 0, sizeof params_.folder);
        std::memcpy(params_.folder, folder_.data(), folder_.size());
        params_.lineRed = 1;
        params_.definitionMode = 2;
        params_.definitionName = "d.KZS";
        params_.vertices = vertices_;
        params_.vertexCount = 2;
        params_.patternLengthBase = 500;
        params_.bandWidthBase = 200;
        recorder_.Install();
    }
    void WritePattern(const std::string& bytes) { WriteWhole(temp_.File("p.KSP"), bytes); }
    void WriteDefinition(const std::string& width) {
        const std::string p = "\"" + folder_ + "p.KSP\"\r\n";
        WriteWhole(temp_.File("d.KZS"),
                   "START=" + p + "MIDDLE=" + p + "END=" + p + "HABA=" + width + "\r\n");
    }
    std::string Run() {
        recorder_.Clear();
        const int result = KazariSenDraw(&params_);
        recorder_.Add("return " + std::to_string(result));
        return recorder_.Text();
    }

    TempFolder temp_;
    std::string folder_;
    IntPoint vertices_[2] = {{0, 0}, {100, 0}};
    KazariSenParams params_{};
    tools::TraceRecorder recorder_;
};

// The value a coordinate takes when no 32-bit integer holds it, as the x86 conversion gives.
constexpr std::int32_t kIndefinite = kMin;
constexpr std::int32_t kLineColour = 1;
constexpr std::int32_t kRed = 255;

std::string Seg(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                std::int32_t colour, std::int32_t width) {
    return "line " + std::to_string(x1) + ' ' + std::to_string(y1) + ' ' + std::to_string(x2) +
           ' ' + std::to_string(y2) + " pen 1 " + std::to_string(colour) + ' ' +
           std::to_string(width) + " 0\n";
}

// The fallback cross on both units, in the given colour.
std::string Crosses(std::int32_t colour) {
    return Seg(0, -10, 49, 9, colour, 1) + Seg(0, 9, 49, -10, colour, 1) +
           Seg(50, -10, 99, 9, colour, 1) + Seg(50, 9, 99, -10, colour, 1);
}

// A width of NaN or infinity leaves the unit count no number: two units of half the path,
// in a band of no finite width, whose points all take the indefinite value.
TEST_F(Line, AWidthThatIsNoFiniteNumberDrawsWithoutFault) {
    const std::string degenerate =
        Seg(kIndefinite, kIndefinite, kIndefinite, kIndefinite, kLineColour, 1);
    for (const char* width : {"nan", "inf", "-inf", "1e999", "-1e999"}) {
        WriteDefinition(width);
        EXPECT_EQ(Run(), degenerate + degenerate + "return 1\n") << width;
    }
}

TEST_F(Line, PatternCoordinatesThatAreNoFiniteNumberDrawWithoutFault) {
    const std::string i = std::to_string(kIndefinite);
    const struct {
        const char* points;
        std::string trace;
        const char* why;
    } cases[] = {
        {"nan,50,100,50", "", "an x of NaN lies on no part of the path: nothing drawn"},
        {"inf,50,100,50", "", "nor does an infinite x"},
        {"0,nan,100,50",
         Seg(kIndefinite, kIndefinite, 50, 0, kLineColour, 2) +
             Seg(kIndefinite, kIndefinite, 100, 0, kLineColour, 2),
         "a y of NaN: the point takes the indefinite value"},
        {"-1e999,50,100,50",
         Seg(kIndefinite, kIndefinite, 50, 0, kLineColour, 2) +
             Seg(kIndefinite, kIndefinite, 100, 0, kLineColour, 2),
         "an x of minus infinity (1e999 reads as infinity)"},
        {"0,1e999,100,-inf",
         Seg(kIndefinite, kIndefinite, kIndefinite, kIndefinite, kLineColour, 2) +
             Seg(kIndefinite, kIndefinite, kIndefinite, kIndefinite, kLineColour, 2),
         "infinite ys"},
    };
    for (const auto& c : cases) {
        WritePattern(std::string("<LINE>[3][WIDTH=10][NP=2][XYLIST=") + c.points + "]\r\n");
        EXPECT_EQ(Run(), c.trace + "return 1\n") << c.why;
    }
}

// "nan", "inf" and "1e999" read as NaN and infinity; saving writes them as "%Lg" does, and
// that text reads back to the same values.
TEST(NonFiniteNumbers, SaveAndReadBackInBothFiles) {
    TempFolder temp;
    WriteWhole(temp.File("in.KSP"), "<LINE>[3][WIDTH=1][NP=2][XYLIST=nan,inf,-inf,1e999]");
    Pattern pattern;
    pattern.Path().SetFull(temp.File("in.KSP").c_str());
    ASSERT_EQ(pattern.Load(), 1);
    pattern.Path().SetFull(temp.File("out.KSP").c_str());
    ASSERT_EQ(pattern.Save(), 1);
    EXPECT_EQ(ReadWhole(temp.File("out.KSP")),
              "<LINE>[3][WIDTH=1][NP=2][XYLIST=nan,inf,-inf,inf]\r\n");
    Pattern back;
    back.Path().SetFull(temp.File("out.KSP").c_str());
    ASSERT_EQ(back.Load(), 1);
    ShapeRecord r;
    ASSERT_EQ(back.GetRecord(0, r), 1);
    const double x0 = r.x[0], y0 = r.y[0], x1 = r.x[1], y1 = r.y[1];  // packed fields
    EXPECT_TRUE(std::isnan(x0));
    EXPECT_EQ(y0, HUGE_VAL);
    EXPECT_EQ(x1, -HUGE_VAL);
    EXPECT_EQ(y1, HUGE_VAL);

    for (const char* width : {"nan", "1e999"}) {
        WriteWhole(temp.File("in.KZS"), std::string("HABA=") + width + "\r\n");
        KazariSenDef def;
        def.Path().SetFull(temp.File("in.KZS").c_str());
        ASSERT_EQ(def.Load(), 1);
        def.Path().SetFull(temp.File("out.KZS").c_str());
        ASSERT_EQ(def.Save(), 1);
        const std::string text = ReadWhole(temp.File("out.KZS"));
        EXPECT_EQ(text.substr(text.find("HABA=")),
                  std::string("HABA=") + (width[0] == 'n' ? "nan" : "inf") + "\r\n");
        KazariSenDef back;
        back.Path().SetFull(temp.File("out.KZS").c_str());
        ASSERT_EQ(back.Load(), 1);
        EXPECT_EQ(std::isnan(back.GetWidth()), width[0] == 'n') << width;
        EXPECT_EQ(std::isinf(back.GetWidth()), width[0] != 'n') << width;
    }
}

// The library cannot tell how far a host's text reaches; it reads a definitionName no
// further than a path holds (260 bytes) and so never past an unterminated name of that
// length. Such a name names no file: the line is drawn as unusable.
TEST_F(Line, ADefinitionNameWithoutANearTerminatorIsReadNoFurtherThanAPath) {
    // Exactly 300 bytes and no terminator: a read past them is caught by the sanitizer.
    const std::unique_ptr<char[]> name(new char[300]);
    std::memset(name.get(), 'n', 300);
    params_.definitionName = name.get();
    for (const std::int32_t mode : {0, 2, 3}) {
        params_.definitionMode = mode;
        EXPECT_EQ(Run(), Crosses(kRed) + "return 0\n") << mode;
    }
}

// A folder field with no terminator in its 272 bytes is cut where a path ends: it names no
// file, and it is not replaced by the host folder (it is not shorter than 3 bytes).
TEST_F(Line, AFolderWithoutTerminatorNamesNoFileAndIsKept) {
    std::memset(params_.folder, 'f', sizeof params_.folder);
    EXPECT_EQ(Run(), Crosses(kRed) + "return 0\n");
    EXPECT_EQ(std::string(params_.folder, sizeof params_.folder),
              std::string(sizeof params_.folder, 'f'));
}

// A file that another open is writing, a folder where the file should be, or no file at
// all: a pattern falls back to the cross in the line colour, a definition makes the line
// red. A file that another open only reads draws as if nobody had it open.
TEST_F(Line, FilesThatCannotBeReadGiveTheCross) {
    const std::string drawn = Run();
    ASSERT_NE(drawn.find("return 1\n"), std::string::npos);
    const struct {
        const char* file;
        const char* how;  // "read", "written", "folder" or "missing"
        std::string trace;
    } cases[] = {
        {"p.KSP", "read", drawn},
        {"p.KSP", "written", Crosses(kLineColour) + "return 1\n"},
        {"p.KSP", "folder", Crosses(kLineColour) + "return 1\n"},
        {"d.KZS", "read", drawn},
        {"d.KZS", "written", Crosses(kRed) + "return 0\n"},
        {"d.KZS", "folder", Crosses(kRed) + "return 0\n"},
        {"d.KZS", "missing", Crosses(kRed) + "return 0\n"},
    };
    for (const auto& c : cases) {
        SetUp();
        const std::string how = c.how;
        const std::string path = temp_.File(c.file);
        BufferedFile holder;
        FilePath held;
        held.SetFull(path.c_str());
        if (how == "read") {
            ASSERT_EQ(holder.OpenRead(held), 1);
        } else if (how == "written") {
            ASSERT_EQ(holder.OpenReadWrite(held), 1);
        } else {
            ASSERT_EQ(::unlink(path.c_str()), 0);
            if (how == "folder") {
                ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            }
        }
        EXPECT_EQ(Run(), c.trace) << c.file << ' ' << c.how;
        holder.Close();
        ::rmdir(path.c_str());
    }
}

// Found by fuzzing (fuzz/regressions/pattern_file_fuzz/rounding-merges-bezier-points): a
// file keeps six significant digits, so two points that differ only beyond them become
// one. The curve saves, but its copy read back has two equal points and is refused.
TEST(PatternRoundTrip, PointsThatDifferBeyondSixDigitsMergeWhenSaved) {
    TempFolder temp;
    WriteWhole(temp.File("in.KSP"),
               "<BEZIER>[3][WIDTH=1][NP=4][XYLIST=0,0,10.0000001,5,10.0000002,5,30,0]");
    Pattern pattern;
    pattern.Path().SetFull(temp.File("in.KSP").c_str());
    ASSERT_EQ(pattern.Load(), 1);
    pattern.Path().SetFull(temp.File("out.KSP").c_str());
    EXPECT_EQ(pattern.Save(), 1);
    EXPECT_EQ(ReadWhole(temp.File("out.KSP")),
              "<BEZIER>[3][WIDTH=1][NP=4][XYLIST=0,0,10,5,10,5,30,0]\r\n");
    Pattern back;
    back.Path().SetFull(temp.File("out.KSP").c_str());
    ASSERT_EQ(back.Load(), 1);
    EXPECT_EQ(back.GetCount(), 1);
    back.Path().SetFull(temp.File("again.KSP").c_str());
    EXPECT_EQ(back.Save(), 0);
    EXPECT_FALSE(testing::Exists(temp.File("again.KSP")));  // nothing half written
}

// passValue is handed on and read by nothing: any value draws the same.
TEST_F(Line, PassValueChangesNothingThatIsDrawn) {
    const std::string line = Run();
    EXPECT_EQ(line,
              Seg(0, 0, 50, 0, kLineColour, 2) + Seg(50, 0, 100, 0, kLineColour, 2) + "return 1\n");
    const IntPoint square[] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
    HatchingParams hatch{};
    hatch.vertexCount = 4;
    hatch.vertices = square;
    hatch.style1 = 1;
    hatch.width1 = 1;
    hatch.spacing1 = 10;
    hatch.scale1 = 1.0;
    recorder_.Clear();
    HatchingDraw(&hatch);
    const std::string hatched = recorder_.Text();
    EXPECT_NE(hatched, "");
    for (const std::int32_t pass : {kMin, -1, 1, std::numeric_limits<std::int32_t>::max()}) {
        params_.passValue = pass;
        EXPECT_EQ(Run(), line) << pass;
        hatch.passValue = pass;
        recorder_.Clear();
        HatchingDraw(&hatch);
        EXPECT_EQ(recorder_.Text(), hatched) << pass;
    }
}

// Found by fuzzing (fuzz/regressions/kazarisen_draw_fuzz/pattern-point-far-ahead): a
// pattern point far beyond its unit made every point of every unit walk the path from the
// front again. With the running sums kept, each search finds what the walk finds, adds
// up each record once per front, and knows a distance beyond the path's reach at once.
TEST(FindSegment, AFarPointIsFoundWithoutAddingThePathUpAgain) {
    std::vector<PathSegment> path(100);
    for (std::size_t i = 0; i < path.size(); ++i) {
        path[i].remaining = i == 0 ? 0.25 : 1.0 + static_cast<double>(i % 3) / 7.0;
    }
    double sums[100] = {};
    FrontSums front{sums, 0, 1e300};
    Placement walk{};
    walk.segments = path.data();
    walk.segmentCount = static_cast<std::int32_t>(path.size());
    Placement kept = walk;
    kept.frontSums = &front;
    const double distances[] = {0.0, 0.25,  0.2501, 1.25,  1.2509, 1.2511, 60.0,
                                3.0, 100.0, 119.0,  119.9, 1e9,    -5.0,   std::nan("")};
    for (const double d : distances) {
        EXPECT_EQ(Shape::FindSegment(kept, d), Shape::FindSegment(walk, d)) << d;
    }
    EXPECT_EQ(front.count, 100);  // every record added up once, by the search for 1e9

    front.count = 0;  // a new front
    front.reach = 10.0;
    EXPECT_EQ(Shape::FindSegment(kept, 1e9), -1);
    EXPECT_EQ(front.count, 0);  // beyond the reach: nothing added up
    EXPECT_EQ(Shape::FindSegment(kept, 3.0), Shape::FindSegment(walk, 3.0));
    EXPECT_EQ(front.count, 4);  // only up to the record that holds the distance, 3
}

}  // namespace
}  // namespace filigra
