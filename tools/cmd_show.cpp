// filigra show FILE.KSP -o PICTURE: a pattern drawn through its view onto a picture, one
// shape optionally highlighted and its points marked, with the list of its shapes.
#include <CLI/CLI.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "foundation/toolbox.h"
#include "host/drawlib.h"
#include "pattern/pattern.h"
#include "platform/tool_system.h"
#include "render/cairo_sink.h"
#include "render/output_file.h"
#include "render/pattern_view.h"
#include "tools/commands.h"
#include "tools/file_report.h"

namespace filigra::tools {

namespace {

// Space around the pattern on the picture, in pixels.
constexpr std::int32_t kShowMargin = 20;
constexpr std::int32_t kDefaultSide = 400;
// Stands for an option that was not given. The range checks on --highlight and --points start at
// 0, so a user cannot enter it.
constexpr std::int32_t kNoShape = -1;
// The guides (band edges, unit ends), the point markers and their numbers.
constexpr std::int32_t kGuideColour = 0xC0C0C0;
constexpr std::int32_t kSolidStyle = 0;
constexpr std::int32_t kDottedStyle = 2;
constexpr std::int32_t kMarkerHalfSide = 4;
constexpr std::int32_t kNumberColour = 0x008000;
constexpr std::int32_t kWhite = 0xFFFFFF;
constexpr std::int32_t kDigitWidth = 5;
constexpr std::int32_t kDigitHeight = 9;

struct ShowOptions {
    std::string pattern;
    std::string output;
    std::string size = std::to_string(kDefaultSide) + "x" + std::to_string(kDefaultSide);
    std::int32_t highlight = kNoShape;
    std::int32_t points = kNoShape;
    bool force = false;
};

// Changes the shared pen and brush and does not put the old settings back, so later drawing starts
// from this grey pen, one pixel wide, until something sets another.
void SetGuidePen(std::int32_t style) {
    Brush().enabled = 0;
    PenRecord& pen = Pen();
    pen.enabled = 1;
    pen.colour = kGuideColour;
    pen.width = 1;
    pen.style = style;
}

// The band's two edges (y 0 and 100) across the picture, solid, and the unit's two ends
// (x 0 and 100) between them, dotted.
void DrawUnitSquare(const ViewTransform& view, std::int32_t pictureWidth) {
    // ApplyView writes its result into the transform it is given, hence the copy of the constant
    // view. The first corner must be read out before the second call overwrites outX and outY.
    ViewTransform v = view;
    Shape::ApplyView(0, 0, v);
    const std::int32_t left = v.outX;
    const std::int32_t top = v.outY;
    Shape::ApplyView(kPatternSquare, kPatternSquare, v);
    const std::int32_t right = v.outX;
    const std::int32_t bottom = v.outY;
    SetGuidePen(kSolidStyle);
    DrawLineSegment(0, top, pictureWidth - 1, top);
    DrawLineSegment(0, bottom, pictureWidth - 1, bottom);
    SetGuidePen(kDottedStyle);
    DrawLineSegment(left, top, left, bottom);
    DrawLineSegment(right, top, right, bottom);
}

// One decimal digit of seven strokes, its top left corner at (x, y).
void DrawDigit(std::int32_t digit, std::int32_t x, std::int32_t y) {
    // Bits for the strokes top, upper right, lower right, bottom, lower left, upper left,
    // middle.
    static const unsigned char kStrokes[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                               0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    // The cell sizes count pixels, while strokes are given by their end positions: 5 pixels run
    // from 0 to 4, and 9 run from 0 through the middle at 4 down to 8.
    const std::int32_t w = kDigitWidth - 1;
    const std::int32_t h = (kDigitHeight - 1) / 2;
    const std::int32_t ends[7][4] = {{0, 0, w, 0},         {w, 0, w, h},     {w, h, w, 2 * h},
                                     {0, 2 * h, w, 2 * h}, {0, h, 0, 2 * h}, {0, 0, 0, h},
                                     {0, h, w, h}};
    for (int stroke = 0; stroke < 7; ++stroke) {
        // Bit n of the digit's entry switches on row n of ends, so both tables must keep the same
        // stroke order. The digit indexes the table unchecked and has to be 0 to 9.
        if ((kStrokes[digit] >> stroke) & 1) {
            DrawLineSegment(x + ends[stroke][0], y + ends[stroke][1], x + ends[stroke][2],
                            y + ends[stroke][3]);
        }
    }
}

// A marker square at every point of the record (in view positions), numbered as
// move-point numbers them, the number above the marker's right.
void DrawNumberedMarkers(const ShapeRecord& record) {
    for (std::int32_t p = 0; p < UsablePoints(record); ++p) {
        const std::int32_t cx = ViewInput(record.x[p]);
        const std::int32_t cy = ViewInput(record.y[p]);
        Pattern::DrawMarkerSquare(cx, cy, kMarkerHalfSide);
        Brush().enabled = 0;
        Pen().colour = kNumberColour;
        const std::string digits = std::to_string(p);
        std::int32_t x = cx + kMarkerHalfSide + 2;
        // For a point at (100, 100) the number starts at (106, 86) and its lowest stroke lies at y
        // 94, just above a marker that reaches 4 pixels up to 96.
        const std::int32_t y = cy - kMarkerHalfSide - kDigitHeight - 1;
        // On a white ground, so that a number over a wide line stays readable.
        Pen().enabled = 0;
        // The pen is off during the fill so that the ground gets no outline; afterwards the two
        // swap back for the strokes. The number 12 gets a ground 2 * 7 + 1 = 15 pixels wide and 9
        // + 2 = 11 high.
        Brush().enabled = 1;
        Brush().colour = kWhite;
        FillRectangle(x - 1, y - 1,
                      static_cast<std::int32_t>(digits.size()) * (kDigitWidth + 2) + 1,
                      kDigitHeight + 2);
        Brush().enabled = 0;
        Pen().enabled = 1;
        for (const char c : digits) {
            DrawDigit(c - '0', x, y);
            x += kDigitWidth + 2;
        }
    }
}

// Splits at the first x of either case, so "640x480" gives 640 and 480. The limits are compared
// only once both sides have parsed. On false the outputs may already have been written to, so a
// caller must not use them.
bool ParseSize(const std::string& text, std::int32_t* width, std::int32_t* height) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) {
        return false;
    }
    return ParseInt32(text.substr(0, x), width) && ParseInt32(text.substr(x + 1), height) &&
           *width >= 1 && *height >= 1 && *width <= kMaxPictureSide && *height <= kMaxPictureSide;
}

// Tests the output name, the size and the output's place before loading the pattern, so a mistake
// there is reported without reading it. The picture is built in memory and handed to
// WriteOutputFile last, so a failed load or drawing never gets as far as replacing an existing
// picture. A failure returns kExitUsage with its reason on io.err, and io.out stays empty.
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
    // Without --force a folder and an existing file are both refused, each with its own reason.
    // With --force this test lets either pass and leaves the decision to UnwritableOutputReason.
    if (platform::StatByName(options.output, &info) == 0 && !options.force) {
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
    // The upper limit is known only now that the pattern is loaded: with 3 shapes, 0 to 2 pass.
    // The drawing below relies on this when it uses the two indexes.
    for (const std::int32_t index : {options.highlight, options.points}) {
        if (index != kNoShape && (index < 0 || index >= count)) {
            return fail(options.pattern, "no shape " + std::to_string(index) +
                                             " (the shapes are 0 to " + std::to_string(count - 1) +
                                             ")");
        }
    }

    FitView(pattern, width, height, kShowMargin);
    const ViewTransform& view = pattern.View();
    // Every shape drawn directly by a second document holding its copy in view positions,
    // with the pen width a decorative line gives it for a band as wide as the picture's.
    Pattern overlay;
    ShapeRecord record;
    // Every record is appended in file order and none is skipped, because shape N must have the
    // same index in the overlay: --highlight and --points are looked up there, not in the pattern.
    for (std::int32_t i = 0; pattern.GetRecord(i, record); ++i) {
        ShapeRecord mapped = InView(record, view);
        // The pen width comes from the unmapped record and the vertical scale, since the band is
        // measured along y.
        mapped.width = LinePenWidth(record.width, view.scaleYPercent);
        if (!overlay.AppendRecord(mapped)) {
            return fail(options.pattern, "out of memory");
        }
    }

    PictureFrame frame;
    frame.width = width;
    frame.height = height;
    std::string bytes;
    const bool drawn = RenderPicture(
        format, frame,
        [&] {
            // Later drawing covers earlier drawing, so the guides go underneath, then the shapes,
            // then the highlighted shape, and the numbered markers on top.
            DrawUnitSquare(view, width);
            for (std::int32_t i = 0; overlay.GetRecord(i, record); ++i) {
                overlay.DrawRecord(0, record);
            }
            if (options.highlight != kNoShape) {
                overlay.HighlightRecord(options.highlight, 0, 0, 0);
            }
            // The shape is fetched anew because the loop above used the same record variable for
            // the other shapes.
            if (options.points != kNoShape && overlay.GetRecord(options.points, record)) {
                DrawNumberedMarkers(record);
            }
        },
        &bytes, &reason);
    if (!drawn) {
        return fail(options.output, reason);
    }
    reason = WriteOutputFile(options.output, bytes, options.force);
    if (!reason.empty()) {
        return fail(options.output, reason);
    }

    io.out << options.pattern << ": pattern file\n";
    ReportPattern(pattern, log, io.out);
    // The band spans 100 units, so its width in pixels equals the vertical scale in percent: at
    // 250% it is 250 pixels wide.
    io.out << options.output << ": " << width << 'x' << height << ", view origin (" << view.originX
           << ", " << view.originY << "), scale " << view.scaleXPercent << "% x "
           << view.scaleYPercent << "%; the band is " << view.scaleYPercent
           << " pixels wide, so width 1 draws " << LinePenWidth(1, view.scaleYPercent)
           << (LinePenWidth(1, view.scaleYPercent) == 1 ? " pixel\n" : " pixels\n");
    return kExitOk;
}

}  // namespace

// The parser keeps references to the option fields and fills them after this function has
// returned. The returned action therefore holds the shared pointer, which keeps the fields alive
// until the command runs.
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
        "of its points fill the picture. The band's edges (y 0 and 100) are drawn in grey\n"
        "across the picture, the unit's ends (x 0 and 100) dotted. Each shape is drawn as\n"
        "the editor draws it (a curve of 2 or 3 points as straight lines; an invalid shape\n"
        "not at all, though it can be highlighted), with the pen width a decorative line\n"
        "gives it for a band as wide as the picture's: WIDTH= percent of the band. --points\n"
        "marks each point of the shape with a square and its number, the POINT that\n"
        "'filigra edit FILE move-point INDEX POINT DX DY' takes. Shapes are numbered from 0\n"
        "in file order, as listed on standard output with their kind, point count, width and\n"
        "whether their shape takes them.\n"
        "\n"
        "Example:\n"
        "  filigra show examples/patterns/wave.KSP -o wave.png --highlight 0 --points 0");
    return [options](CommandIo& io) { return Show(*options, io); };
}

}  // namespace filigra::tools
