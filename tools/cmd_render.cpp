// filigra render SCENE -o OUT: every drawing call of a scene drawn with Cairo onto a PNG,
// SVG or PDF picture.
#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/tool_system.h"
#include "render/cairo_sink.h"
#include "tools/along_scene.h"
#include "tools/commands.h"
#include "tools/definition_search.h"
#include "tools/file_report.h"
#include "render/output_file.h"
#include "tools/scene.h"
#include "tools/scene_runner.h"

namespace filigra::tools {

namespace {

struct RenderOptions {
    std::string scene;
    std::string output;
    std::string format;  // with "-o -"
    std::string as;      // the scene file SCENE is read as
    double scale = 1.0;
    bool force = false;
    AlongOptions along;
};

// Packs red into the lowest byte, then green, then blue: a background of 255, 128, 0 becomes
// 0x0080FF. The masks keep a component outside 0 to 255 from spilling into its neighbours.
std::int32_t PackCanvasColour(const Canvas& canvas) {
    return (canvas.background[0] & 0xFF) | ((canvas.background[1] & 0xFF) << 8) |
           ((canvas.background[2] & 0xFF) << 16);
}

int Render(const RenderOptions& options, CommandIo& io) {
    auto fail = [&io](const std::string& file, const std::string& reason) {
        io.err << "filigra: " << file << ": " << reason << '\n';
        return kExitUsage;
    };
    // "-o -": the picture goes to standard output, in the format --format names.
    const bool toStandardOutput = options.output == "-";
    PictureFormat format = PictureFormat::kPng;
    if (toStandardOutput) {
        if (!PictureFormatOfPath("-." + options.format, &format)) {
            return fail(options.output, "give the picture's format with --format png, svg or pdf");
        }
    } else if (!PictureFormatOfPath(options.output, &format)) {
        return fail(options.output,
                    "unknown picture format (the name must end in .png, .svg "
                    "or .pdf)");
    } else if (!options.format.empty()) {
        return fail(options.output, "--format is for -o - (a file's format is its extension)");
    }
    if (!options.as.empty() && options.scene.empty()) {
        io.err << "filigra: --as names the scene file SCENE is read as; give a SCENE\n";
        return kExitUsage;
    }
    if (!std::isfinite(options.scale) || options.scale <= 0.0) {
        io.err << "filigra: --scale must be a number above 0\n";
        return kExitUsage;
    }
    // The calls run in the scene's folder; the output is named from here.
    std::error_code error;
    const std::string output =
        toStandardOutput
            ? ""
            : std::filesystem::absolute(std::filesystem::u8path(options.output), error).u8string();
    if (error) {
        return fail(options.output, error.message());
    }
    std::string reason;
    struct stat info;
    if (!toStandardOutput && platform::StatByName(output, &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return fail(options.output, "is a folder");
        }
        if (!options.force) {
            return fail(options.output, "exists (use --force to replace it)");
        }
    }

    reason = toStandardOutput ? "" : UnwritableOutputReason(output);
    if (!reason.empty()) {
        return fail(options.output, reason);
    }

    Scene scene;
    if (options.scene.empty() == options.along.drawing.empty()) {
        io.err << (options.scene.empty()
                       ? "filigra: SCENE is required (or --along DRAWING.svg)\n"
                       : "filigra: give a SCENE or --along DRAWING.svg, not both\n");
        return kExitUsage;
    }
    const std::string& input = !options.as.empty()  ? options.as
                               : options.scene.empty() ? options.along.drawing
                                                       : options.scene;
    if (!options.along.drawing.empty()) {
        std::string error;
        if (!BuildAlongScene(options.along, &scene, io.err, &error)) {
            io.err << "filigra: " << error << '\n';
            return kExitUsage;
        }
    } else {
        try {
            scene = ReadScene(options.scene, options.as);
        } catch (const SceneError& e) {
            io.err << "filigra: " << e.what() << '\n';
            return kExitUsage;
        }
    }

    const std::vector<std::string> folders = GivenFolders(scene);
    std::string bytes;
    int unusable = 0;  // decorative lines whose definition cannot be used
    PictureFrame frame;
    try {
        if (scene.hasCanvas) {
            frame.width = scene.canvas.width;
            frame.height = scene.canvas.height;
            frame.scale = options.scale;
            frame.background = PackCanvasColour(scene.canvas);
        } else {
            BoundsSink bounds;
            bounds.Install();
            RunScene(scene, nullptr);
            bounds.Uninstall();
            frame = FitFrame(bounds.Bounds(), options.scale, PackCanvasColour(Canvas{}));
            if (bounds.Bounds().empty) {
                io.err << "filigra: " << input << ": note: nothing was drawn\n";
            }
        }
        const auto draw = [&scene, &io, &input, &folders, &unusable] {
            std::size_t index = 0;
            RunScene(scene, [&](const SceneCall& call, std::int32_t result) {
                if (call.Kind() == CallKind::kKazariSenDraw) {
                    unusable += ReportDefinitionSearch(input, index, folders[index],
                                                       call.KazariSen(), result, io.err)
                                    ? 1
                                    : 0;
                } else if (result == 0) {
                    io.err << "filigra: " << input << ": note: call " << index << ' '
                           << call.ExportName() << " returned 0\n";
                }
                ++index;
            });
        };
        if (!RenderPicture(format, frame, draw, &bytes, &reason)) {
            return fail(input, reason);
        }
    } catch (const SceneError& e) {
        io.err << "filigra: " << e.what() << '\n';
        return kExitUsage;
    }

    if (toStandardOutput) {
        // The picture alone: nothing else goes to standard output.
        io.out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        io.out.flush();
        if (!io.out) {
            io.err << "filigra: cannot write the picture to standard output\n";
            return kExitUsage;
        }
        return unusable > 0 ? kExitCheckFailed : kExitOk;
    }
    reason = WriteOutputFile(output, bytes, options.force);
    if (!reason.empty()) {
        return fail(options.output, reason);
    }
    int width = 0;
    int height = 0;
    PictureSize(frame, &width, &height, &reason);
    const std::size_t calls = scene.calls.size();
    io.out << options.output << ": " << calls << (calls == 1 ? " call" : " calls") << " of "
           << input << ", " << width << " x " << height
           << (format == PictureFormat::kPng ? " pixels" : " points");
    if (unusable > 0) {
        io.out << "; " << unusable << (unusable == 1 ? " decorative line" : " decorative lines")
               << " that cannot be used (drawn in red, or only crosses)";
    }
    io.out << '\n';
    return unusable > 0 ? kExitCheckFailed : kExitOk;
}

}  // namespace

CommandAction SetUpRenderCommand(CLI::App& command) {
    auto options = std::make_shared<RenderOptions>();
    command.add_option("SCENE", options->scene, "The scene file (JSON, UTF-8)");
    command.add_option("-o,--output", options->output,
                       "The picture: OUT.png, OUT.svg or OUT.pdf, or - for standard output")
        ->required();
    command.add_option("--format", options->format,
                       "With -o -: the picture's format, png, svg or pdf");
    command.add_option("--as", options->as,
                       "Read SCENE as the scene file AS: its calls run in AS's folder and the "
                       "messages name AS (a copy of a scene kept elsewhere)");
    command.add_option("--scale", options->scale,
                       "Pixels (PNG) or points (SVG, PDF) per drawing unit; default 1");
    command.add_flag("--force", options->force, "Replace the output file if it exists");
    AddAlongOptions(command, &options->along);
    command.footer(
        "Draws every call of the scene as the host's drawing library would: clip polygons\n"
        "(even-odd rule), rectangle fills, and lines in the pen's colour, width and style\n"
        "with round caps. The picture has the size and background of the scene's canvas, or\n"
        "is fitted to what was drawn, on white. A side may be at most " +
        std::to_string(kMaxPictureSide) +
        " pixels.\n"
        "An existing output file is left alone unless --force is given. The calls run with\n"
        "the scene file's folder as the working directory; OUT is named from here. With\n"
        "-o - the picture alone goes to standard output, in the format --format names.\n"
        "Exit codes: 0 drawn, 1 drawn but a decorative line cannot be used (KazariSenDraw\n"
        "returned 0 and drew it in red, or every pattern of its definition is missing; the\n"
        "reason on standard error), 2 bad usage or input that cannot be read or written.\n" +
        std::string(kAlongHelp) +
        "\n"
        "Example:\n"
        "  filigra render examples/hatches.json -o hatches.png --scale 2\n"
        "\n"
        "Along a drawing:\n"
        "  filigra render --along examples/drawings/vine.svg \\\n"
        "      --definition examples/patterns/wave.KZS -o vine-wave.png --bases 30 16");
    return [options](CommandIo& io) { return Render(*options, io); };
}

}  // namespace filigra::tools
