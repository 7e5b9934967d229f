// Real drawings imported and drawn by the library, compared by pixels with the same
// drawing's paths stroked by Cairo itself: icons of the Adwaita icon theme written by a
// vector editor (files this project did not write) and our own drawings.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The sink is declared only where Cairo is known to be there.
#define HAVE_CAIRO 1
#include <2geom/cairo-path-sink.h>
#include <2geom/svg-path-parser.h>
#include <2geom/transforms.h>

#include "pattern/pattern.h"
#include "render/cairo_sink.h"
#include "svg/svg_drawing.h"
#include "svg/svg_import.h"
#include "tests/svg/svg_cases.h"

namespace filigra::svg {
namespace {

// The library draws the pattern at this scale: 400 pixels to the unit's side.
constexpr double kScale = 4.0;
// Room around the unit on the picture: curves and pens reach beyond it.
constexpr int kMargin = 40;
constexpr int kSide = 400 + 2 * kMargin;
// A pixel counts as drawn when it is darker than this (0 ... 255).
constexpr int kInkBelow = 160;
// A drawn pixel of one picture matches when the other has a drawn pixel this near (in
// pixels, in both directions): the library's points are whole pixels and its pen widths
// whole multiples of the scale.
constexpr int kNear = 1;
// At most this share of the drawn pixels may match nothing.
constexpr double kMaxUnmatched = 0.01;

struct Picture {
    std::vector<unsigned char> ink;  // kSide * kSide, 1 where drawn
    int drawn = 0;
};

Picture InkOf(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    Picture picture;
    picture.ink.assign(kSide * kSide, 0);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const unsigned char* px = data + y * stride + x * 4;  // B G R A, opaque
            const int darkest = std::min({px[0], px[1], px[2]});
            if (darkest < kInkBelow) {
                picture.ink[y * kSide + x] = 1;
                ++picture.drawn;
            }
        }
    }
    return picture;
}

struct PngReader {
    const std::string* bytes;
    std::size_t at = 0;
    static cairo_status_t Read(void* self, unsigned char* data, unsigned int length) {
        auto* reader = static_cast<PngReader*>(self);
        if (reader->at + length > reader->bytes->size()) {
            return CAIRO_STATUS_READ_ERROR;
        }
        std::memcpy(data, reader->bytes->data() + reader->at, length);
        reader->at += length;
        return CAIRO_STATUS_SUCCESS;
    }
};

// The shapes drawn by the library's own drawing of a pattern, through the Cairo sink.
Picture LibraryPicture(const std::vector<ShapeRecord>& shapes) {
    Pattern pattern;
    for (const ShapeRecord& shape : shapes) {
        EXPECT_EQ(pattern.AppendRecord(shape), 1);
    }
    tools::PictureFrame frame;
    frame.left = -kMargin;
    frame.top = -kMargin;
    frame.width = kSide;
    frame.height = kSide;
    std::string png;
    std::string error;
    EXPECT_TRUE(tools::RenderPicture(
        tools::PictureFormat::kPng, frame, [&] { pattern.DrawAll(0, kScale); }, &png, &error))
        << error;
    PngReader reader{&png};
    cairo_surface_t* surface =
        cairo_image_surface_create_from_png_stream(&PngReader::Read, &reader);
    EXPECT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
    Picture picture = InkOf(surface);
    cairo_surface_destroy(surface);
    return picture;
}

struct Stroke {
    Geom::PathVector path;
    double width;
};

// Paths of a drawing whose viewBox is `view`, mapped onto the unit as import maps them,
// stroked by Cairo with their own widths, round caps and joins.
Picture CairoPicture(const Geom::Rect& view, const std::vector<Stroke>& strokes) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // A drawing unit is the centre of its pixel; the library's scale adds one unit of growth
    // from scale 2 on (pattern point p lands on p * 4 + 1).
    const double shift = kMargin + 0.5 + 1.0;
    const double unitX = 100.0 / view.width();
    const double unitY = 100.0 / view.height();
    const Geom::Affine toPicture = Geom::Affine(Geom::Translate(-view.left(), -view.top())) *
                                   Geom::Scale(unitX * kScale, unitY * kScale) *
                                   Geom::Translate(shift, shift);
    for (const Stroke& stroke : strokes) {
        Geom::CairoPathSink sink(cr);
        sink.feed(stroke.path * toPicture);
        cairo_set_line_width(cr, std::max(1.0, stroke.width * unitY * kScale));
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    Picture picture = InkOf(surface);
    cairo_surface_destroy(surface);
    return picture;
}

// The drawing's own paths as the reader gives them.
Picture CairoPicture(const Drawing& drawing) {
    std::vector<Stroke> strokes;
    for (const DrawnPath& path : drawing.paths) {
        strokes.push_back({path.geometry, path.strokeWidth});
    }
    return CairoPicture(Geom::Rect(drawing.viewX, drawing.viewY, drawing.viewX + drawing.viewWidth,
                                   drawing.viewY + drawing.viewHeight),
                        strokes);
}

// Drawn pixels of `a` with no drawn pixel of `b` within kNear.
int Unmatched(const Picture& a, const Picture& b) {
    int count = 0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            if (!a.ink[y * kSide + x]) {
                continue;
            }
            bool near = false;
            for (int dy = -kNear; dy <= kNear && !near; ++dy) {
                for (int dx = -kNear; dx <= kNear && !near; ++dx) {
                    const int u = x + dx;
                    const int v = y + dy;
                    near = u >= 0 && v >= 0 && u < kSide && v < kSide && b.ink[v * kSide + u];
                }
            }
            count += near ? 0 : 1;
        }
    }
    return count;
}

std::vector<std::filesystem::path> Drawings() {
    std::vector<std::filesystem::path> files;
    // The icons of the theme that a vector editor wrote (they carry its namespace or style).
    const std::filesystem::path legacy = "/usr/share/icons/Adwaita/scalable/legacy";
    if (std::filesystem::is_directory(legacy)) {
        for (const auto& entry : std::filesystem::directory_iterator(legacy)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            if (text.find("inkscape") != std::string::npos) {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    files.push_back(std::filesystem::path(FILIGRA_TEST_DATA) / "svg/every-element.svg");
    files.push_back(std::filesystem::path(FILIGRA_SOURCE_DIR) / "examples/drawings/sprig.svg");
    files.push_back(std::filesystem::path(FILIGRA_SOURCE_DIR) / "examples/drawings/vine.svg");
    return files;
}

TEST(Pixels, ImportedPatternDrawsAsCairoStrokesTheDrawing) {
    const std::vector<std::filesystem::path> files = Drawings();
    // adwaita-icon-theme (scripts/install-deps.sh) brings nine such icons.
    ASSERT_GE(files.size(), 3u + 9u) << "adwaita-icon-theme is not installed";
    for (const auto& file : files) {
        Drawing drawing;
        DrawingError error;
        ASSERT_TRUE(LoadDrawing(file.string(), &drawing, &error)) << file << ": " << error.reason;
        ImportedShapes imported;
        std::string reason;
        ASSERT_TRUE(DrawingToShapes(drawing, false, &imported, &reason)) << file << reason;
        ASSERT_FALSE(imported.shapes.empty()) << file;
        const Picture library = LibraryPicture(imported.shapes);
        const Picture cairo = CairoPicture(drawing);
        const int unmatched = Unmatched(library, cairo) + Unmatched(cairo, library);
        const double share = double(unmatched) / double(library.drawn + cairo.drawn);
        EXPECT_LE(share, kMaxUnmatched) << file.filename() << ": " << unmatched << " of "
                                        << library.drawn + cairo.drawn << " drawn pixels";
        std::printf("%-48s %4zu shapes, %6d + %6d drawn pixels, %5.3f %% unmatched\n",
                    file.filename().string().c_str(), imported.shapes.size(), library.drawn, cairo.drawn,
                    100.0 * share);
    }
}

// The small drawings of what a renderer draws (tests/svg/svg_cases.h): the pattern the import
// saves, drawn by the library, against Cairo's stroke of the path data SVG draws of each,
// written by hand rather than read by the reader.
TEST(Pixels, ImportedCasesDrawAsCairoStrokesWhatSvgDraws) {
    for (const testing::DrawnCase& c : testing::DrawnCases()) {
        const Geom::PathVector drawn = Geom::parse_svg_path(c.drawn);
        if (drawn.empty()) {
            continue;  // nothing drawn: the reader's test checks that nothing is imported
        }
        Drawing drawing;
        DrawingError error;
        ASSERT_TRUE(ParseDrawing(c.drawing.data(), c.drawing.size(), &drawing, &error))
            << c.what << ": " << error.reason;
        ImportedShapes imported;
        std::string reason;
        ASSERT_TRUE(DrawingToShapes(drawing, false, &imported, &reason)) << c.what << reason;
        const Picture library = LibraryPicture(imported.shapes);
        const Picture cairo = CairoPicture(Geom::Rect(0, 0, 100, 100), {{drawn, 2.0}});
        const int unmatched = Unmatched(library, cairo) + Unmatched(cairo, library);
        const double share = double(unmatched) / double(library.drawn + cairo.drawn);
        EXPECT_LE(share, kMaxUnmatched) << c.what << ": " << unmatched << " of "
                                        << library.drawn + cairo.drawn << " drawn pixels";
        std::printf("%-56s %3zu shapes, %6d + %6d drawn pixels, %5.3f %% unmatched\n", c.what,
                    imported.shapes.size(), library.drawn, cairo.drawn, 100.0 * share);
    }
}

}  // namespace
}  // namespace filigra::svg
