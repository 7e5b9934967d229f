// filigra show FILE.KSP -o PICTURE: a pattern drawn through its view onto a picture, one
// shape optionally highlighted and its points marked, with the list of its shapes.
#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "foundation/toolbox.h"
#include "pattern/pattern.h"
#include "render/cairo_sink.h"
#include "tools/commands.h"
#include "tools/file_report.h"

namespace filigra::tools {

namespace {

// Space around the pattern on the picture, in pixels.
constexpr std::int32_t kShowMargin = 20;
constexpr std::int32_t kDefaultSide = 400;
// The pattern's own square: x along the pattern's length, y across the band, in percent.
constexpr std::int32_t kPatternSquare = 100;
constexpr std::int32_t kNoShape = -1;
// The view's scale is a percentage, from 1 to this.
constexpr std::int64_t kPercent = 100;
constexpr std::int64_t kMaxViewPercent = 1000000;

struct ShowOptions {
    std::string pattern;
    std::string output;
    std::string size = std::to_string(kDefaultSide) + "x" + std::to_string(kDefaultSide);
    std::int32_t highlight = kNoShape;
    std::int32_t points = kNoShape;
    bool force = false;
};

// The integer a coordinate becomes in the view (truncated toward zero), kept to int32.
std::int32_t ViewInput(double value) {
    if (!TruncatesToInt32(value)) {
        return value > 0 ? std::numeric_limits<std::int32_t>::max()
                         : std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

// One axis of the view: the scale in percent and the origin that put the range
// [low, high] into `side` pixels with the margin on both sides.
void FitAxis(std::int64_t low, std::int64_t high, std::int32_t side, std::int32_t* scale,
             std::int32_t* origin) {
    const std::int64_t span = std::max<std::int64_t>(high - low, 1);
    const std::int64_t room = std::max<std::int64_t>(side - 2 * kShowMargin, 1);
    const std::int64_t percent =
        std::clamp<std::int64_t>(room * kPercent / span, 1, kMaxViewPercent);
    *scale = static_cast<std::int32_t>(percent);
    const std::int64_t o = kShowMargin - low * percent / kPercent;
    *origin = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        o, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Sets the view so that the pattern's square and every point of every shape fill the
// picture.
void FitView(Pattern& pattern, std::int32_t width, std::int32_t height) {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = kPatternSquare;
    std::int64_t bottom = kPatternSquare;
    ShapeRecord record;
    for (std::int32_t i = 0; pattern.GetRecord(i, record); ++i) {
        for (std::int32_t p = 0; p < UsablePoints(record); ++p) {
            left = std::min<std::int64_t>(left, ViewInput(record.x[p]));
            right = std::max<std::int64_t>(right, ViewInput(record.x[p]));
            top = std::min<std::int64_t>(top, ViewInput(record.y[p]));
            bottom = std::max<std::int64_t>(bottom, ViewInput(record.y[p]));
        }
    }
    std::int32_t scaleX = 0;
    std::int32_t scaleY = 0;
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    FitAxis(left, right, width, &scaleX, &originX);
    FitAxis(top, bottom, height, &scaleY, &originY);
    pattern.SetViewScale(scaleX, scaleY);
    pattern.SetViewOrigin(originX, originY);
}

// The record with its points where the view puts them, to be drawn directly at (0, 0):
// the highlight and the point markers then land on the shape drawn through the view.
ShapeRecord InView(const ShapeRecord& record, const ViewTransform& view) {
    ShapeRecord mapped = record;
    ViewTransform v = view;
    for (std::int32_t p = 0; p < UsablePoints(record); ++p) {
        Shape::ApplyView(ViewInput(record.x[p]), ViewInput(record.y[p]), v);
        mapped.x[p] = v.outX;
        mapped.y[p] = v.outY;
    }
    mapped.scale = 1.0;
    return mapped;
}

bool ParseSize(const std::string& text, std::int32_t* width, std::int32_t* height) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) {
        return false;
    }
    return ParseInt32(text.substr(0, x), width) && ParseInt32(text.substr(x + 1), height) &&
           *width >= 1 && *height >= 1 && *width <= kMaxPictureSide && *height <= kMaxPictureSide;
}

int Show(const ShowOptions& options, CommandIo& io) {
    ToolBox toolbox;
    auto fail = [&io](const std::string& file, const std::string& reason) {
        io.err << "filigra: " << file << ": " << reason << '\n';
        return kExitUsage;
    };
    PictureFormat format = PictureFormat::kPng;
    if (!PictureFormatOfPath(options.output, &format)) {
        return fail(options.output,
                    "unknown picture format (the name must end in .png, .svg or .pdf)");
    }
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (!ParseSize(options.size, &width, &height)) {
        io.err << "filigra: --size must be WIDTHxHEIGHT, each from 1 to " << kMaxPictureSide
               << '\n';
        return kExitUsage;
    }
    struct stat info;
    if (::stat(options.output.c_str(), &info) == 0 && !options.force) {
        return fail(options.output,
                    S_ISDIR(info.st_mode) ? "is a folder" : "exists (use --force to replace it)");
    }

    std::string reason = UnwritableOutputReason(options.output);
    if (!reason.empty()) {
        return fail(options.output, reason);
    }

    Pattern pattern;
    PatternReadLog log;
    if (!LoadPatternDocument(options.pattern, pattern, &log, &reason)) {
        return fail(options.pattern, reason);
    }
    const std::int32_t count = pattern.GetCount();
    for (const std::int32_t index : {options.highlight, options.points}) {
        if (index != kNoShape && (index < 0 || index >= count)) {
            return fail(options.pattern, "no shape " + std::to_string(index) +
                                             " (the shapes are 0 to " + std::to_string(count - 1) +
                                             ")");
        }
    }

    FitView(pattern, width, height);
    // Shapes drawn directly (highlight, markers) by a second document holding their
    // copies in view positions.
    Pattern overlay;
    ShapeRecord record;
    std::int32_t highlighted = kNoShape;
    std::int32_t marked = kNoShape;
    if (options.highlight != kNoShape && pattern.GetRecord(options.highlight, record) &&
        overlay.AppendRecord(InView(record, pattern.View()))) {
        highlighted = overlay.GetCount() - 1;
    }
    if (options.points != kNoShape && pattern.GetRecord(options.points, record) &&
        overlay.AppendRecord(InView(record, pattern.View()))) {
        marked = overlay.GetCount() - 1;
    }

    PictureFrame frame;
    frame.width = width;
    frame.height = height;
    std::string bytes;
    const bool drawn = RenderPicture(
        format, frame,
        [&] {
            pattern.DrawAllInView(0);
            if (highlighted != kNoShape) {
                overlay.HighlightRecord(highlighted, 0, 0, 0);
            }
            if (marked != kNoShape) {
                overlay.DrawPointMarkers(marked, 0, 0, 0);
            }
        },
        &bytes, &reason);
    if (!drawn) {
        return fail(options.output, reason);
    }
    reason = WritePictureFile(options.output, bytes, options.force);
    if (!reason.empty()) {
        return fail(options.output, reason);
    }

    io.out << options.pattern << ": pattern file\n";
    ReportPattern(pattern, log, io.out);
    const ViewTransform& view = pattern.View();
    io.out << options.output << ": " << width << 'x' << height << ", view origin (" << view.originX
           << ", " << view.originY << "), scale " << view.scaleXPercent << "% x "
           << view.scaleYPercent << "%\n";
    return kExitOk;
}

}  // namespace

CommandAction SetUpShowCommand(CLI::App& command) {
    auto options = std::make_shared<ShowOptions>();
    command.add_option("FILE", options->pattern, "The pattern file (.KSP)")->required();
    command.add_option("-o,--output", options->output, "The picture: OUT.png, OUT.svg or OUT.pdf")
        ->required();
    command.add_option("--highlight", options->highlight, "Draw shape N again in red")
        ->check(CLI::Range(0, std::numeric_limits<std::int32_t>::max()));
    command.add_option("--points", options->points, "Mark the points of shape N in green")
        ->check(CLI::Range(0, std::numeric_limits<std::int32_t>::max()));
    command.add_option("--size", options->size, "The picture's size in pixels, WIDTHxHEIGHT")
        ->capture_default_str();
    command.add_flag("--force", options->force, "Replace the output file if it exists");
    command.footer(
        "Draws the pattern through its view as a pattern editor shows it: the view's origin\n"
        "and scale are fitted so that the pattern's square (0 to 100 on both axes) and all\n"
        "of its points fill the picture. Shapes the editor leaves out (invalid ones, curves\n"
        "of 2 or 3 points) are not drawn, but can still be highlighted. Shapes are numbered\n"
        "from 0 in file order, as listed on standard output with their kind, point count,\n"
        "width and whether their shape takes them.\n"
        "\n"
        "Example:\n"
        "  filigra show examples/patterns/wave.KSP -o wave.png --highlight 0 --points 0");
    return [options](CommandIo& io) { return Show(*options, io); };
}

}  // namespace filigra::tools
