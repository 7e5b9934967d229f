// filigra preview LINE.KZS -o OUT: a definition drawn by KazariSenDraw along a polyline, as a
// host would draw it, without a scene.
#include <CLI/CLI.hpp>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kazarisen/kazarisen_drawer.h"
#include "platform/tool_system.h"
#include "render/cairo_sink.h"
#include "render/output_file.h"
#include "tools/commands.h"
#include "tools/definition_search.h"
#include "tools/file_report.h"
#include "tools/record_folder.h"
#include "tools/scene.h"
#include "tools/scene_runner.h"

namespace filigra::tools {

namespace {

struct PreviewOptions {
    std::string definition;
    std::string output;
    std::vector<std::string> path;
    std::string folder;
    std::int32_t length = 60;
    std::int32_t band = 30;
    double scale = 1.0;
    bool force = false;
    bool verbose = false;
};

// The polyline drawn when none is given: four vertices, two bends.
const IntPoint kDefaultPath[] = {{20, 80}, {160, 40}, {300, 90}, {440, 50}};

// Splits at the first comma, so "20,80" becomes the texts "20" and "80". The point is written only
// when both halves parse; on failure the caller's value is left as it was.
bool ParsePoint(const std::string& text, IntPoint* point) {
    const std::size_t comma = text.find(',');
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (comma == std::string::npos || !ParseInt32(text.substr(0, comma), &x) ||
        !ParseInt32(text.substr(comma + 1), &y)) {
        return false;
    }
    *point = IntPoint{x, y};
    return true;
}

// The record's folder: the given one, else the definition's own folder, either named from
// the current folder as typed (a pattern not at its stored path is then looked for there).
std::string RecordFolder(const PreviewOptions& options, std::string* utf8, std::string* reason) {
    const std::string typed =
        options.folder.empty() ? FolderOfTyped(options.definition) : options.folder;
    if (!RecordFolderFor(typed, "", utf8, reason)) {
        return "";
    }
    std::string cp932;
    if (!LibraryName(*utf8, &cp932, reason)) {
        return "";
    }
    if (cp932.size() >= FILIGRA_FOLDER_SIZE) {
        *reason = "the folder does not fit the record's field (give a shorter one with --folder)";
        return "";
    }
    return cp932;
}

int Preview(const PreviewOptions& options, CommandIo& io) {
    auto fail = [&io](const std::string& file, const std::string& reason) {
        io.err << "filigra: " << file << ": " << reason << '\n';
        return kExitUsage;
    };
    const std::string& name = options.definition;
    const LibraryFileKind kind = FileKindOfName(name);
    if (kind != LibraryFileKind::kDefinition) {
        return fail(name, kind == LibraryFileKind::kPattern
                              ? "a pattern file (.KSP), not a definition (.KZS); 'filigra show' "
                                "draws a pattern"
                              : "not a definition file: the name must end in .KZS");
    }
    std::string reason = UnreadableReason(name);
    if (!reason.empty()) {
        return fail(name, reason);
    }
    {
        std::ifstream in(std::filesystem::u8path(name), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        const std::size_t first = text.find_first_not_of(" \t\r\n");
        if (first != std::string::npos && text[first] == '<') {
            return fail(name, "holds the blocks of a pattern file, not a definition");
        }
    }
    PictureFormat format = PictureFormat::kPng;
    if (!PictureFormatOfPath(options.output, &format)) {
        return fail(options.output,
                    "unknown picture format (the name must end in .png, .svg or .pdf)");
    }
    if (!std::isfinite(options.scale) || options.scale <= 0.0) {
        io.err << "filigra: --scale must be a number above 0\n";
        return kExitUsage;
    }
    struct stat info;
    if (platform::StatByName(options.output, &info) == 0 && (!options.force || S_ISDIR(info.st_mode))) {
        return fail(options.output,
                    S_ISDIR(info.st_mode) ? "is a folder" : "exists (use --force to replace it)");
    }
    reason = UnwritableOutputReason(options.output);
    if (!reason.empty()) {
        return fail(options.output, reason);
    }

    // The library refuses smaller bases before it looks at the definition.
    const std::int32_t smallest = KazariSenDrawer::kSmallestBase;
    struct Base {
        const char* option;
        const char* what;
        std::int32_t value;
    };
    for (const Base& base : {Base{"--length", "pattern length", options.length},
                             Base{"--band", "band width", options.band}}) {
        if (base.value < smallest) {
            io.err << "filigra: " << base.option << ' ' << base.value << ": must be at least "
                   << smallest << " (the library draws nothing for a smaller " << base.what
                   << ")\n";
            return kExitUsage;
        }
    }

    std::vector<IntPoint> vertices;
    for (const std::string& text : options.path) {
        IntPoint point{};
        if (!ParsePoint(text, &point)) {
            io.err << "filigra: --path: \"" << text << "\" is no point X,Y of two integers\n";
            return kExitUsage;
        }
        vertices.push_back(point);
    }
    if (options.path.empty()) {
        vertices.assign(std::begin(kDefaultPath), std::end(kDefaultPath));
    } else if (vertices.size() < 2) {
        io.err << "filigra: --path needs at least two points\n";
        return kExitUsage;
    }

    std::string definitionName;
    if (!LibraryName(name, &definitionName, &reason)) {
        return fail(name, reason);
    }
    std::string folderText;
    const std::string folder = RecordFolder(options, &folderText, &reason);
    if (folder.empty()) {
        return fail(options.folder.empty() ? name : options.folder, reason);
    }
    if (options.verbose) {
        io.err << "filigra: note: the record has definitionMode 0, definitionName \"" << name
               << "\" (from the current folder) and folder \"" << folderText << "\" ("
               << (options.folder.empty() ? "the definition's folder" : "--folder")
               << ", from the current folder)\n";
    }
    SceneCall call(CallKind::kKazariSenDraw);
    KazariSenParams& record = call.KazariSen();
    folder.copy(record.folder, sizeof record.folder - 1);
    record.definitionMode = 0;  // the name is the whole path
    record.patternLengthBase = options.length;
    record.bandWidthBase = options.band;
    call.SetDefinitionName(definitionName);
    const auto count = static_cast<std::int32_t>(vertices.size());
    call.SetVertices(std::move(vertices), count);

    BoundsSink bounds;
    bounds.Install();
    RunCall(call);
    bounds.Uninstall();
    const PictureFrame frame = FitFrame(bounds.Bounds(), options.scale, 0xFFFFFF);
    std::int32_t result = 0;
    std::string bytes;
    if (!RenderPicture(
            format, frame, [&] { result = RunCall(call); }, &bytes, &reason)) {
        return fail(options.output, reason);
    }
    const bool unusable =
        ReportDefinitionSearch(name, 0, folder, call.KazariSen(), result, io.err);
    reason = WriteOutputFile(options.output, bytes, options.force);
    if (!reason.empty()) {
        return fail(options.output, reason);
    }
    io.out << options.output << ": " << name << " along " << count << " points, pattern length "
           << options.length << ", band width " << options.band << ", KazariSenDraw returned "
           << result << '\n';
    return unusable ? kExitCheckFailed : kExitOk;
}

}  // namespace

CommandAction SetUpPreviewCommand(CLI::App& command) {
    auto options = std::make_shared<PreviewOptions>();
    command.add_option("FILE", options->definition, "The definition file (.KZS)")->required();
    command.add_option("-o,--output", options->output, "The picture: OUT.png, OUT.svg or OUT.pdf")
        ->required();
    command.add_option("--path", options->path,
                       "The polyline's vertices X,Y ... (default 20,80 160,40 300,90 440,50)");
    command
        .add_option("--length", options->length,
                    "The record's pattern length for a definition of width 200")
        ->capture_default_str();
    command
        .add_option("--band", options->band,
                    "The record's band width for a definition of width 200")
        ->capture_default_str();
    command.add_option("--folder", options->folder,
                       "The record's folder, from the current folder (default: the "
                       "definition's own folder)");
    command.add_option("--scale", options->scale,
                       "Pixels (PNG) or points (SVG, PDF) per drawing unit; default 1");
    command.add_flag("--force", options->force, "Replace the output file if it exists");
    command.add_flag("--verbose", options->verbose,
                     "Say how the record's folder and definition name were formed");
    command.footer(
        "Draws the definition with KazariSenDraw along the polyline, in black on white, the\n"
        "picture fitted to what was drawn, as 'filigra render' draws a scene with one such\n"
        "call (definitionMode 0: FILE is the whole path). Stored pattern paths are opened\n"
        "from the current folder, else by their name in the record's folder. A definition\n"
        "that cannot be used is drawn in red, and the tool says on standard error which\n"
        "files the library tried. Exit codes: 0 drawn, 1 drawn but KazariSenDraw returned 0\n"
        "or every pattern of the definition is missing, 2 bad usage or a file that cannot be\n"
        "read or written.\n"
        "\n"
        "Examples:\n"
        "  filigra preview examples/patterns/wave.KZS -o wave-line.png\n"
        "  filigra preview examples/patterns/chain.KZS -o chain.png --path 0,0 200,0 200,150");
    return [options](CommandIo& io) { return Preview(*options, io); };
}

}  // namespace filigra::tools
