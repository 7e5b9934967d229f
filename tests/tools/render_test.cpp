// The Cairo sink and the render command: what lands on the picture, and the files it writes.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/drawing.h"
#include "render/cairo_sink.h"
#include "tools/commands.h"

namespace filigra::tools {
namespace {

constexpr std::int32_t kWhite = 0xFFFFFF;
constexpr std::int32_t kBlue = 0xFF0000;  // packed: blue in the third byte
constexpr std::int32_t kRed = 0x0000FF;   // packed: red in the low byte
constexpr std::int32_t kGreen = 0x00FF00;

// A rendered PNG read back as pixels of packed colour (red in the low byte).
class Picture {
public:
    explicit Picture(const std::string& png) {
        std::size_t offset = 0;
        struct Reader {
            const std::string* bytes;
            std::size_t* offset;
        } reader{&png, &offset};
        surface_ = cairo_image_surface_create_from_png_stream(
            [](void* closure, unsigned char* data, unsigned int length) {
                auto* r = static_cast<Reader*>(closure);
                if (*r->offset + length > r->bytes->size()) {
                    return CAIRO_STATUS_READ_ERROR;
                }
                r->bytes->copy(reinterpret_cast<char*>(data), length, *r->offset);
                *r->offset += length;
                return CAIRO_STATUS_SUCCESS;
            },
            &reader);
    }
    ~Picture() { cairo_surface_destroy(surface_); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    bool Valid() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
    int Width() const { return cairo_image_surface_get_width(surface_); }
    int Height() const { return cairo_image_surface_get_height(surface_); }
    std::int32_t At(int x, int y) const {
        cairo_surface_flush(surface_);
        const unsigned char* row =
            cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
        std::uint32_t argb;
        std::memcpy(&argb, row + 4 * x, 4);
        return std::int32_t(((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16));
    }

private:
    cairo_surface_t* surface_;
};

PenRecord MakePen(std::int32_t colour, std::int32_t width, std::int32_t style = 0) {
    return PenRecord{1, colour, width, style};
}

// Renders a PNG of the frame (0, 0, width, height) at the given scale on white.
std::string RenderPng(int width, int height, const std::function<void()>& draw,
                      double scale = 1.0) {
    PictureFrame frame;
    frame.width = width;
    frame.height = height;
    frame.scale = scale;
    frame.background = kWhite;
    std::string bytes;
    std::string error;
    EXPECT_TRUE(RenderPicture(PictureFormat::kPng, frame, draw, &bytes, &error)) << error;
    return bytes;
}

void Line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, PenRecord pen) {
    platform::DrawLineSegment(x1, y1, x2, y2, &pen);
}

TEST(CairoSink, LineLandsOnItsPixelsInThePenColourAndWidth) {
    const Picture picture(RenderPng(40, 20, [] { Line(5, 10, 30, 10, MakePen(kBlue, 3)); }));
    ASSERT_TRUE(picture.Valid());
    EXPECT_EQ(picture.At(15, 10), kBlue);   // on the line
    EXPECT_EQ(picture.At(15, 9), kBlue);    // width 3: one row above
    EXPECT_EQ(picture.At(15, 11), kBlue);   // and one below
    EXPECT_EQ(picture.At(15, 13), kWhite);  // beyond the width
    EXPECT_NE(picture.At(4, 10), kWhite);   // round cap: half a width past the end
    EXPECT_EQ(picture.At(36, 10), kWhite);
}

TEST(CairoSink, ScaleEnlargesWidthAndPosition) {
    const Picture picture(RenderPng(
        20, 10, [] { Line(2, 5, 15, 5, MakePen(kBlue, 1)); }, 3.0));
    ASSERT_EQ(picture.Width(), 60);
    ASSERT_EQ(picture.Height(), 30);
    // Unit 5 covers pixels 15 to 17 at scale 3.
    EXPECT_EQ(picture.At(30, 15), kBlue);
    EXPECT_EQ(picture.At(30, 17), kBlue);
    EXPECT_EQ(picture.At(30, 14), kWhite);
    EXPECT_EQ(picture.At(30, 18), kWhite);
}

// The paths of an SVG picture of 40 × 20 units beyond those of an empty one.
int SvgPaths(const std::function<void()>& draw) {
    const auto paths = [](const std::function<void()>& d) {
        PictureFrame frame;
        frame.width = 40;
        frame.height = 20;
        std::string bytes;
        std::string error;
        EXPECT_TRUE(RenderPicture(PictureFormat::kSvg, frame, d, &bytes, &error)) << error;
        int n = 0;
        for (std::size_t at = bytes.find("<path"); at != std::string::npos;
             at = bytes.find("<path", at + 1)) {
            ++n;
        }
        return n;
    };
    return paths(draw) - paths([] {});
}

TEST(CairoSink, SvgStrokesSolidLinesThatGoOnAsOnePath) {
    const PenRecord blue = MakePen(kBlue, 2);
    struct Case {
        const char* what;
        std::function<void()> draw;
        int paths;
    };
    const Case cases[] = {
        {"four lines end to end", [&] {
             Line(2, 2, 10, 8, blue); Line(10, 8, 18, 2, blue);
             Line(18, 2, 26, 8, blue); Line(26, 8, 26, 8, blue);
         }, 1},
        {"a gap between", [&] { Line(2, 2, 10, 8, blue); Line(11, 8, 18, 2, blue); }, 2},
        {"another colour", [&] { Line(2, 2, 10, 8, blue); Line(10, 8, 18, 2, MakePen(kRed, 2)); }, 2},
        {"another width", [&] { Line(2, 2, 10, 8, blue); Line(10, 8, 18, 2, MakePen(kBlue, 3)); }, 2},
        {"dashed: each its own", [&] {
             Line(2, 2, 10, 8, MakePen(kBlue, 2, 1)); Line(10, 8, 18, 2, MakePen(kBlue, 2, 1));
         }, 2},
        {"a rectangle between", [&] {
             Line(2, 2, 10, 8, blue);
             BrushRecord brush{1, kGreen};
             PenRecord off{0, 0, 1, 0};
             platform::FillRectangle(30, 10, 4, 4, 0, 0, &off, &brush);
             Line(10, 8, 18, 2, blue);
         }, 3},
        {"cut at the picture's edge", [&] { Line(2, 2, 10, 8, blue); Line(10, 8, 900, 8, blue); }, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SvgPaths(c.draw), c.paths) << c.what;
    }
}

TEST(CairoSink, SwitchedOffPenDrawsNoLine) {
    PenRecord pen = MakePen(kBlue, 3);
    pen.enabled = 0;
    const Picture picture(RenderPng(40, 20, [pen] { Line(5, 10, 30, 10, pen); }));
    EXPECT_EQ(picture.At(15, 10), kWhite);
}

TEST(CairoSink, RectangleFillsInBrushColourWithOutlineOnlyWhenPenIsOn) {
    struct Case {
        std::int32_t penEnabled;
        std::int32_t expectedBorder;
        const char* comment;
    };
    const Case cases[] = {
        {0, kGreen, "pen off: the border pixels are filled like the inside"},
        {1, kRed, "pen on: the border pixels carry the outline"},
    };
    for (const Case& c : cases) {
        const Picture picture(RenderPng(40, 40, [&c] {
            PenRecord pen = MakePen(kRed, 1);
            pen.enabled = c.penEnabled;
            BrushRecord brush{1, kGreen};
            platform::FillRectangle(10, 10, 20, 15, 0, 0, &pen, &brush);
        }));
        EXPECT_EQ(picture.At(20, 17), kGreen) << c.comment;
        EXPECT_EQ(picture.At(10, 17), c.expectedBorder) << c.comment;  // left column
        EXPECT_EQ(picture.At(29, 17), c.expectedBorder) << c.comment;  // left + width - 1
        EXPECT_EQ(picture.At(30, 17), kWhite) << c.comment;            // not covered
        EXPECT_EQ(picture.At(20, 9), kWhite) << c.comment;
    }
}

TEST(CairoSink, ClipPolygonLimitsDrawingUntilClipEnd) {
    const Picture picture(RenderPng(100, 100, [] {
        const IntPoint triangle[] = {{10, 10}, {90, 10}, {10, 90}};
        platform::ClipStart(0, 3, triangle, 0);
        PenRecord pen = MakePen(0, 1);
        pen.enabled = 0;
        BrushRecord brush{1, kGreen};
        platform::FillRectangle(0, 0, 100, 100, 0, 0, &pen, &brush);
        platform::ClipEnd();
        Line(80, 80, 95, 80, MakePen(kBlue, 1));  // after the clip: drawn outside
    }));
    EXPECT_EQ(picture.At(20, 20), kGreen);  // inside the triangle
    EXPECT_EQ(picture.At(70, 70), kWhite);  // outside it, inside the rectangle
    EXPECT_EQ(picture.At(5, 5), kWhite);
    EXPECT_EQ(picture.At(90, 80), kBlue);
}

TEST(CairoSink, SelfCrossingClipPolygonFollowsTheEvenOddRule) {
    const Picture picture(RenderPng(100, 100, [] {
        // A five-pointed star drawn in one stroke: its middle is enclosed twice.
        const IntPoint star[] = {{50, 5}, {79, 95}, {3, 39}, {97, 39}, {21, 95}};
        platform::ClipStart(0, 5, star, 0);
        PenRecord pen{0, 0, 1, 0};
        BrushRecord brush{1, kGreen};
        platform::FillRectangle(0, 0, 100, 100, 0, 0, &pen, &brush);
        platform::ClipEnd();
    }));
    EXPECT_EQ(picture.At(50, 20), kGreen);  // the top point, enclosed once
    EXPECT_EQ(picture.At(50, 55), kWhite);  // the middle, enclosed twice
}

TEST(CairoSink, FarCoordinatesStillDrawWhatIsVisible) {
    constexpr std::int32_t kFar = 2000000000;  // far beyond Cairo's fixed-point range
    const Picture picture(RenderPng(100, 100, [] {
        const IntPoint huge[] = {{-kFar, -kFar}, {kFar, -kFar}, {0, kFar}};
        platform::ClipStart(0, 3, huge, 0);
        PenRecord off{0, 0, 1, 0};
        BrushRecord brush{1, kGreen};
        platform::FillRectangle(-kFar, -kFar, kFar + 50, kFar + 50, 0, 0, &off, &brush);
        platform::ClipEnd();
        Line(-kFar, 50, kFar, 50, MakePen(kBlue, 3));
    }));
    EXPECT_EQ(picture.At(10, 10), kGreen);  // the fill reaches the visible corner
    EXPECT_EQ(picture.At(50, 50), kBlue);
    EXPECT_EQ(picture.At(60, 60), kWhite);  // the fill ends at 50, 50
}

TEST(CairoSink, LinesCutToThePictureKeepTheirDashes) {
    const Picture picture(RenderPng(400, 40, [] {
        // Dashed at width 2 repeats every 19 units: a line from -6004 is in step with
        // one from 0.
        Line(-6004, 10, 390, 10, MakePen(kBlue, 2, 1));
        Line(0, 30, 390, 30, MakePen(kBlue, 2, 1));
    }));
    int drawn = 0;
    for (int x = 0; x < 380; ++x) {
        EXPECT_EQ(picture.At(x, 10), picture.At(x, 30)) << x;
        drawn += picture.At(x, 30) != kWhite;
    }
    EXPECT_GT(drawn, 200);
    EXPECT_LT(drawn, 340);  // there are gaps
}

TEST(CairoSink, ClipOfFewerThanThreePointsHidesEverything) {
    const Picture picture(RenderPng(40, 20, [] {
        const IntPoint two[] = {{0, 0}, {40, 20}};
        platform::ClipStart(0, 2, two, 0);
        Line(5, 10, 30, 10, MakePen(kBlue, 3));
        platform::ClipEnd();
    }));
    EXPECT_EQ(picture.At(15, 10), kWhite);
}

TEST(CairoSink, ClipLeftOpenIsReplacedByTheNextOne) {
    const Picture picture(RenderPng(100, 20, [] {
        const IntPoint left[] = {{0, 0}, {50, 0}, {50, 20}, {0, 20}};
        const IntPoint right[] = {{50, 0}, {100, 0}, {100, 20}, {50, 20}};
        platform::ClipStart(0, 4, left, 0);
        platform::ClipStart(0, 4, right, 0);  // no ClipEnd in between
        Line(5, 10, 95, 10, MakePen(kBlue, 3));
        // no ClipEnd at all: the sink ends the clip when it goes
    }));
    EXPECT_EQ(picture.At(20, 10), kWhite);
    EXPECT_EQ(picture.At(80, 10), kBlue);
}

// The runs along row y, as lengths: undrawn, drawn, undrawn, ... starting with the blank
// before the line.
std::vector<int> RunsAlongRow(const Picture& picture, int y, int from, int to) {
    std::vector<int> runs;
    bool on = false;
    int length = 0;
    for (int x = from; x < to; ++x) {
        const bool drawn = picture.At(x, y) != kWhite;
        if (drawn != on) {
            runs.push_back(length);
            on = drawn;
            length = 0;
        }
        ++length;
    }
    return runs;  // the last, unfinished run is left out
}

TEST(CairoSink, PenStylesDrawDashesAndDotsInProportionToTheWidth) {
    constexpr int kWidth = 4;
    struct Case {
        std::int32_t style;
        const char* dashes;  // L a dash, d a dot, along the line; "" for solid
    };
    const Case cases[] = {
        {0, ""},      // solid
        {1, "LLLL"},  // dashed
        {2, "dddd"},  // dotted
        {3, "LdLd"},  // dash-dot
        {4, "LddL"},  // dash-dot-dot
        {9, ""},      // an unknown code draws solid
    };
    for (const Case& c : cases) {
        const Picture picture(
            RenderPng(400, 20, [&c] { Line(10, 10, 390, 10, MakePen(kBlue, kWidth, c.style)); }));
        std::vector<int> runs = RunsAlongRow(picture, 10, 0, 380);
        std::string seen;
        for (std::size_t i = 1; i < runs.size() && seen.size() < 4; i += 2) {
            // A dot is as long as the width; a dash several widths; every gap is shorter
            // than a dash and longer than a pixel.
            seen += runs[i] > 3 * kWidth ? 'L' : 'd';
            if (i + 1 < runs.size()) {
                EXPECT_GT(runs[i + 1], 1) << "style " << c.style;
                EXPECT_LT(runs[i + 1], 3 * kWidth) << "style " << c.style;
            }
        }
        EXPECT_EQ(seen, c.dashes) << "style " << c.style;
    }
}

TEST(CairoSink, DashesScaleWithTheWidth) {
    auto firstDash = [](std::int32_t width) {
        const Picture picture(
            RenderPng(400, 40, [width] { Line(10, 20, 390, 20, MakePen(kBlue, width, 1)); }));
        return RunsAlongRow(picture, 20, 0, 400).at(1);
    };
    EXPECT_NEAR(firstDash(6), 2 * firstDash(3), 2);  // up to the pixels at the caps
}

// ---- measuring ----

TEST(BoundsSink, MeasuresLinesWithWidthAndFillsWithinTheClip) {
    BoundsSink sink;
    sink.Install();
    Line(10, 20, 50, 20, MakePen(kBlue, 4));
    const IntPoint square[] = {{100, 100}, {120, 100}, {120, 120}, {100, 120}};
    platform::ClipStart(0, 4, square, 0);
    PenRecord pen{0, 0, 1, 0};
    BrushRecord brush{1, kGreen};
    platform::FillRectangle(0, 0, 500, 500, 0, 0, &pen, &brush);  // clipped to the square
    platform::ClipEnd();
    sink.Uninstall();
    const DrawnBounds& b = sink.Bounds();
    ASSERT_FALSE(b.empty);
    EXPECT_EQ(b.left, 8.5);  // 10 + 0.5 (pixel centre) - 2 (half the width)
    EXPECT_EQ(b.top, 18.5);
    EXPECT_EQ(b.right, 120.5);
    EXPECT_EQ(b.bottom, 120.5);

    const PictureFrame frame = FitFrame(b, 2.0, kWhite);
    int width = 0;
    int height = 0;
    std::string error;
    ASSERT_TRUE(PictureSize(frame, &width, &height, &error)) << error;
    EXPECT_EQ(frame.left, -2.0);  // floor(8.5 - 10)
    EXPECT_EQ(frame.top, 8.0);
    EXPECT_EQ(width, 2 * (131 - -2));
    EXPECT_EQ(height, 2 * (131 - 8));
}

TEST(BoundsSink, NothingDrawnLeavesTheBoundsEmpty) {
    BoundsSink sink;
    sink.Install();
    PenRecord off{0, 0, 1, 0};
    Line(0, 0, 10, 10, off);
    BrushRecord noBrush{0, 0};
    platform::FillRectangle(0, 0, 10, 10, 0, 0, &off, &noBrush);
    sink.Uninstall();
    EXPECT_TRUE(sink.Bounds().empty);
}

TEST(PictureSize, RefusesEmptyAndHugePictures) {
    struct Case {
        double width;
        double height;
        double scale;
        bool ok;
        const char* comment;
    };
    const Case cases[] = {
        {100, 50, 1.0, true, "plain"},
        {0, 50, 1.0, false, "no width"},
        {100, 50, 0.0, false, "scale 0"},
        {100, 50, std::nan(""), false, "scale not a number"},
        {kMaxPictureSide, 10, 1.0, true, "the largest side"},
        {kMaxPictureSide + 1, 10, 1.0, false, "one more"},
        {5000, 10, 2.0, false, "too large once scaled"},
        {4e9, 10, 1.0, false, "beyond int"},
    };
    for (const Case& c : cases) {
        PictureFrame frame;
        frame.width = c.width;
        frame.height = c.height;
        frame.scale = c.scale;
        int w = 0;
        int h = 0;
        std::string error;
        EXPECT_EQ(PictureSize(frame, &w, &h, &error), c.ok) << c.comment;
        EXPECT_EQ(error.empty(), c.ok) << c.comment;
    }
}

TEST(PictureFormat, ComesFromTheExtension) {
    struct Case {
        const char* path;
        bool ok;
        PictureFormat format;
    };
    const Case cases[] = {
        {"out.png", true, PictureFormat::kPng},
        {"dir/OUT.PNG", true, PictureFormat::kPng},  // any letter case
        {"a.b/out.svg", true, PictureFormat::kSvg},
        {"out.Pdf", true, PictureFormat::kPdf},
        {"out.jpg", false, PictureFormat::kPng},
        {"png", false, PictureFormat::kPng},          // no extension
        {"dir.png/out", false, PictureFormat::kPng},  // the dot is in a folder name
    };
    for (const Case& c : cases) {
        PictureFormat format = PictureFormat::kPng;
        EXPECT_EQ(PictureFormatOfPath(c.path, &format), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(format, c.format) << c.path;
        }
    }
}

// ---- the render command ----

// A folder of its own for each test, removed afterwards.
class RenderCommand : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::temp_directory_path() /
                  ("filigra-render-" + std::to_string(::getpid()) + "-" + info->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

    void WriteFile(const std::string& name, const std::string& text) const {
        std::ofstream(PathOf(name), std::ios::binary) << text;
    }
    std::string ReadFile(const std::string& name) const {
        std::ifstream in(PathOf(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Runs the tool with the arguments; the exit code, with the streams kept.
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), "filigra");
        std::vector<const char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(arg.c_str());
        }
        out_.str("");
        err_.str("");
        return RunFiligra(int(argv.size()), argv.data(), out_, err_);
    }

    std::filesystem::path folder_;
    std::ostringstream out_;
    std::ostringstream err_;
};

// A triangle hatched with horizontal lines at y 20, 30, ..., 110 from x 10 to 110, blue.
constexpr const char* kTriangleCalls = R"("calls": [
    { "call": "HatchingDraw",
      "record": { "lineBlue": 255, "vertices": [[10, 10], [110, 10], [10, 110]],
                  "style1": 1, "width1": 1, "spacing1": 10, "angle1": 0.0, "scale1": 1.0 } } ])";

std::string TriangleScene(bool withCanvas) {
    const std::string canvas =
        R"("canvas": { "width": 120, "height": 80, "background": [255, 255, 255] }, )";
    return "{ " + (withCanvas ? canvas : std::string()) + kTriangleCalls + " }";
}

TEST_F(RenderCommand, WritesEachFormatAtTheCanvasSizeTimesTheScale) {
    WriteFile("scene.json", TriangleScene(true));
    struct Case {
        const char* name;
        const char* scale;
        const char* header;  // the file's first bytes
        const char* size;    // how the file states its size (PNG: read back)
    };
    const Case cases[] = {
        {"a.png", "1", "\x89PNG\r\n\x1a\n", "120x80"},
        {"b.png", "2.5", "\x89PNG\r\n\x1a\n", "300x200"},
        {"c.svg", "1", "<?xml", "width=\"120pt\" height=\"80pt\""},
        {"d.pdf", "1", "%PDF-", "/MediaBox [ 0 0 120 80 ]"},
        {"e.PDF", "0.5", "%PDF-", "/MediaBox [ 0 0 60 40 ]"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run({"render", PathOf("scene.json"), "-o", PathOf(c.name), "--scale", c.scale}),
                  kExitOk)
            << c.name << ": " << err_.str();
        const std::string bytes = ReadFile(c.name);
        EXPECT_EQ(bytes.compare(0, std::strlen(c.header), c.header), 0) << c.name;
        if (bytes.compare(0, 4, "\x89PNG") == 0) {
            const Picture picture(bytes);
            ASSERT_TRUE(picture.Valid()) << c.name;
            EXPECT_EQ(std::to_string(picture.Width()) + "x" + std::to_string(picture.Height()),
                      c.size)
                << c.name;
        } else {
            EXPECT_NE(bytes.find(c.size), std::string::npos) << c.name;
        }
    }
}

// "-o -": the picture alone on standard output, the file's bytes exactly; with --as a copy
// kept elsewhere is drawn as the scene file it names (that folder, that name in messages).
TEST_F(RenderCommand, ThePictureGoesToStandardOutputAndACopyIsDrawnAsItsFile) {
    WriteFile("scene.json", TriangleScene(true));
    for (const char* format : {"png", "svg"}) {
        const std::string file = std::string("a.") + format;
        ASSERT_EQ(Run({"render", PathOf("scene.json"), "-o", PathOf(file)}), kExitOk) << err_.str();
        ASSERT_EQ(Run({"render", PathOf("scene.json"), "-o", "-", "--format", format}), kExitOk)
            << err_.str();
        // Cairo numbers its SVG surfaces through the process: two runs in one differ there.
        const std::regex surface("surface[0-9]+");
        EXPECT_EQ(std::regex_replace(out_.str(), surface, "surface"),
                  std::regex_replace(ReadFile(file), surface, "surface"))
            << format;
        EXPECT_EQ(err_.str(), "");
    }
    // A line whose definition is missing beside the scene: the messages name the scene.
    std::filesystem::create_directories(folder_ / "elsewhere");
    const std::string line = R"({ "calls": [ { "call": "KazariSenDraw", "record": {
        "folder": "././", "definitionMode": 2, "definitionName": "gone.KZS",
        "patternLengthBase": 40, "bandWidthBase": 20, "vertices": [[10, 10], [100, 10]] } } ] })";
    WriteFile("line.json", line);
    WriteFile("elsewhere/copy.json", line);
    ASSERT_EQ(Run({"render", PathOf("line.json"), "-o", "-", "--format", "png"}), kExitCheckFailed);
    const std::string asItself = out_.str();
    const std::string saidItself = err_.str();
    ASSERT_EQ(Run({"render", PathOf("elsewhere/copy.json"), "--as", PathOf("line.json"), "-o", "-",
                   "--format", "png"}),
              kExitCheckFailed);
    EXPECT_EQ(out_.str(), asItself);
    EXPECT_EQ(err_.str(), saidItself);
    EXPECT_NE(saidItself.find(PathOf("line.json")), std::string::npos) << saidItself;
    // The definition beside the scene is found from the copy read as the scene.
    WriteFile("here.KSP", "<LINE>[3][WIDTH=4][NP=2][XYLIST=0,50,100,50]\r\n");
    WriteFile("here.KZS", "START=\"here.KSP\"\r\nMIDDLE=\"here.KSP\"\r\nEND=\"here.KSP\"\r\n"
                          "COMMENT=\"\"\r\nHABA=200\r\n");
    std::string found = line;
    found.replace(found.find("gone.KZS"), 8, "here.KZS");
    WriteFile("found.json", found);
    WriteFile("elsewhere/found.json", found);
    ASSERT_EQ(Run({"render", PathOf("found.json"), "-o", "-", "--format", "png"}), kExitOk)
        << err_.str();
    const std::string drawn = out_.str();
    ASSERT_EQ(Run({"render", PathOf("elsewhere/found.json"), "--as", PathOf("found.json"), "-o",
                   "-", "--format", "png"}),
              kExitOk)
        << err_.str();
    EXPECT_EQ(out_.str(), drawn);
    ASSERT_EQ(Run({"trace", PathOf("line.json")}), kExitCheckFailed);
    const std::string traced = out_.str() + err_.str();
    ASSERT_EQ(Run({"trace", PathOf("elsewhere/copy.json"), "--as", PathOf("line.json")}),
              kExitCheckFailed);
    EXPECT_EQ(out_.str() + err_.str(), traced);
    ASSERT_EQ(Run({"trace", PathOf("found.json")}), kExitOk);
    const std::string tracedFound = out_.str();
    ASSERT_EQ(Run({"trace", PathOf("elsewhere/found.json"), "--as", PathOf("found.json")}), kExitOk)
        << err_.str();
    EXPECT_EQ(out_.str(), tracedFound);
}

TEST_F(RenderCommand, HatchLinesShowInsideTheClipPolygonAndNowhereOutside) {
    WriteFile("scene.json", TriangleScene(true));
    ASSERT_EQ(Run({"render", PathOf("scene.json"), "-o", PathOf("out.png")}), kExitOk)
        << err_.str();
    const Picture picture(ReadFile("out.png"));
    ASSERT_TRUE(picture.Valid());
    EXPECT_EQ(picture.At(20, 20), kBlue);   // line y 20, inside the triangle
    EXPECT_EQ(picture.At(60, 40), kBlue);   // line y 40
    EXPECT_EQ(picture.At(20, 25), kWhite);  // between two lines
    // Each line runs over the whole bounding rectangle; beyond the slanted edge
    // (x + y > 120) nothing may show, with a pixel of room for the smoothed edge.
    for (int y = 20; y < 80; y += 10) {
        for (int x = 122 - y; x < 120; ++x) {
            EXPECT_EQ(picture.At(x, y), kWhite) << x << ", " << y;
        }
    }
}

TEST_F(RenderCommand, DecorativeLineShowsAlongItsPathAndInRedWhenItsDefinitionFails) {
    // A pattern of one straight line along the middle of the band, 10 % of its width.
    WriteFile("plain.KSP", "<LINE>[3][WIDTH=10][NP=2][XYLIST=0,50,100,50]\r\n");
    WriteFile("plain.KZS",
              "START=\"plain.KSP\"\r\nMIDDLE=\"plain.KSP\"\r\nEND=\"plain.KSP\"\r\nHABA=200\r\n");
    // Names its start pattern only: drawn in red, the other units as crosses.
    WriteFile("incomplete.KZS", "START=\"plain.KSP\"\r\nHABA=200\r\n");
    const std::string folder = folder_.string() + "/";
    auto scene = [&folder](const char* definition) {
        return R"({ "canvas": { "width": 240, "height": 100 }, "calls": [
            { "call": "KazariSenDraw",
              "record": { "folder": ")" +
               folder + R"(", "lineBlue": 255,
                          "definitionMode": 2, "definitionName": ")" +
               definition + R"(",
                          "vertices": [[20, 50], [220, 50]],
                          "patternLengthBase": 40, "bandWidthBase": 30 } } ] })";
    };
    struct Case {
        const char* definition;
        std::int32_t onPath;  // the colour on the path, between the units' ends
        const char* comment;
        int code;  // 1: drawn, but the definition cannot be used
    };
    const Case cases[] = {
        {"plain.KZS", kBlue, "the line colour, 3 pixels wide", kExitOk},
        {"incomplete.KZS", kWhite, "red; a cross in unit 100 to 140 is off the path at 110",
         kExitCheckFailed},
    };
    for (const Case& c : cases) {
        WriteFile("scene.json", scene(c.definition));
        ASSERT_EQ(Run({"render", PathOf("scene.json"), "-o", PathOf("out.png"), "--force"}),
                  c.code)
            << err_.str();
        const Picture picture(ReadFile("out.png"));
        ASSERT_TRUE(picture.Valid());
        int red = 0;
        int blue = 0;
        for (int y = 0; y < picture.Height(); ++y) {
            for (int x = 0; x < picture.Width(); ++x) {
                red += picture.At(x, y) == kRed;
                blue += picture.At(x, y) == kBlue;
            }
        }
        const bool valid = c.onPath == kBlue;
        EXPECT_EQ(picture.At(110, 51), c.onPath)
            << c.comment;                                     // on the path, units of 40 from x 20
        EXPECT_EQ(picture.At(110, 45), kWhite) << c.comment;  // off the path
        EXPECT_EQ(blue > 0, valid) << c.comment;
        EXPECT_EQ(red > 0, !valid) << c.comment;
    }
}

TEST_F(RenderCommand, WithoutCanvasThePictureFitsWhatWasDrawn) {
    WriteFile("scene.json", TriangleScene(false));
    ASSERT_EQ(Run({"render", PathOf("scene.json"), "-o", PathOf("out.png")}), kExitOk)
        << err_.str();
    const Picture picture(ReadFile("out.png"));
    ASSERT_TRUE(picture.Valid());
    // The lines cover x 10.5 to 110.5 within the clip (pixel centres) and y 20 (the top of
    // the first line) to 110.5; the margin of 10 goes round that, on whole units.
    EXPECT_EQ(picture.Width(), 121);
    EXPECT_EQ(picture.Height(), 111);
    EXPECT_EQ(picture.At(20, 10), kBlue);  // the frame starts at (0, 10): line y 20
}

TEST_F(RenderCommand, LeavesAnExistingOutputAloneWithoutForce) {
    WriteFile("scene.json", TriangleScene(true));
    WriteFile("out.png", "keep me");
    EXPECT_EQ(Run({"render", PathOf("scene.json"), "-o", PathOf("out.png")}), kExitUsage);
    EXPECT_NE(err_.str().find(PathOf("out.png")), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("--force"), std::string::npos) << err_.str();
    EXPECT_EQ(ReadFile("out.png"), "keep me");

    EXPECT_EQ(Run({"render", PathOf("scene.json"), "-o", PathOf("out.png"), "--force"}), kExitOk)
        << err_.str();
    EXPECT_TRUE(Picture(ReadFile("out.png")).Valid());
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_),
                            std::filesystem::directory_iterator()),
              2);
}

TEST_F(RenderCommand, ErrorsNameTheFileAndTheReason) {
    WriteFile("scene.json", TriangleScene(true));
    WriteFile("broken.json", "{ \"calls\": [ ");
    std::filesystem::create_directories(folder_ / "folder.png");
    struct Case {
        std::vector<std::string> args;
        std::string named;   // the file the message names
        const char* reason;  // part of the reason
    };
    const Case cases[] = {
        {{PathOf("scene.json"), "-o", PathOf("out.gif")}, PathOf("out.gif"), "format"},
        {{PathOf("missing.json"), "-o", PathOf("out.png")}, PathOf("missing.json"), "cannot read"},
        {{PathOf("broken.json"), "-o", PathOf("out.png")}, PathOf("broken.json"), ""},
        {{PathOf("scene.json"), "-o", PathOf("folder.png"), "--force"},
         PathOf("folder.png"),
         "folder"},
        {{PathOf("scene.json"), "-o", PathOf("no/such/out.png")},
         PathOf("no/such/out.png"),
         "does not exist"},
        {{PathOf("scene.json"), "-o", PathOf("out.png"), "--scale", "0"}, "--scale", "above 0"},
        {{PathOf("scene.json"), "-o", PathOf("out.png"), "--scale", "100"},
         "scene.json",
         "at most"},
        {{PathOf("scene.json"), "-o", "-"}, "-", "--format png, svg or pdf"},
        {{PathOf("scene.json"), "-o", "-", "--format", "gif"}, "-", "--format png, svg or pdf"},
        {{PathOf("scene.json"), "-o", PathOf("out.png"), "--format", "png"},
         PathOf("out.png"),
         "--format is for -o -"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "render");
        EXPECT_EQ(Run(args), kExitUsage) << c.named;
        EXPECT_NE(err_.str().find(c.named), std::string::npos) << err_.str();
        EXPECT_NE(err_.str().find(c.reason), std::string::npos) << err_.str();
        EXPECT_FALSE(std::filesystem::exists(PathOf("out.png"))) << c.named;
    }
}

}  // namespace
}  // namespace filigra::tools
