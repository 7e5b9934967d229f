// filigra trace SCENE: every drawing call of a scene as one line of the drawing trace.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "render/trace_recorder.h"
#include "tools/along_scene.h"
#include "tools/commands.h"
#include "tools/definition_search.h"
#include "tools/scene.h"
#include "tools/scene_runner.h"

namespace filigra::tools {

// Registers the options of the trace command and returns the action that runs it. The action takes
// its scene either from a scene file or from a drawing with --along, then installs a recorder on
// standard output and runs the scene's calls through it. After each call a callback adds the
// result line and, for a decorative line, reports how its definition was searched for. Notes,
// reasons and errors go to io.err, so the trace stays free of them. The options are shared with
// the action because parsing fills them after this function has returned.
CommandAction SetUpTraceCommand(CLI::App& command) {
    auto scenePath = std::make_shared<std::string>();
    auto along = std::make_shared<AlongOptions>();
    auto as = std::make_shared<std::string>();
    command.add_option("SCENE", *scenePath, "The scene file (JSON, UTF-8)");
    command.add_option("--as", *as,
                       "Read SCENE as the scene file AS: its calls run in AS's folder and the "
                       "messages name AS (a copy of a scene kept elsewhere)");
    AddAlongOptions(command, along.get());
    command.footer(
        "Prints every call that reaches the drawing library, one line each, and after each\n"
        "export call a line \"return NAME RESULT\". The calls run with the scene file's folder\n"
        "as the working directory. Nothing but the trace goes to standard output.\n"
        "Exit codes: 0 traced, 1 traced but a decorative line cannot be used (KazariSenDraw\n"
        "returned 0 and drew it in red, or every pattern of its definition is missing; the\n"
        "reason on standard error), 2 bad usage or a scene that cannot be read.\n" +
        std::string(kAlongHelp) +
        "\n"
        "Example:\n"
        "  filigra trace examples/hatch-basic.json > hatch-basic.trace\n"
        "\n"
        "Along a drawing:\n"
        "  filigra trace --along examples/drawings/vine.svg \\\n"
        "      --definition examples/patterns/wave.KZS --bases 30 16");
    return [scenePath, along, as](CommandIo& io) {
        Scene scene;
        // Equal means that both sources are missing or both are given; either way there is no
        // single scene to run, and the message tells which case it is.
        if (scenePath->empty() == along->drawing.empty()) {
            io.err << (scenePath->empty()
                           ? "filigra: SCENE is required (or --along DRAWING.svg)\n"
                           : "filigra: give a SCENE or --along DRAWING.svg, not both\n");
            return kExitUsage;
        }
        if (!as->empty() && scenePath->empty()) {
            io.err << "filigra: --as names the scene file SCENE is read as; give a SCENE\n";
            return kExitUsage;
        }
        if (!along->drawing.empty()) {
            std::string error;
            if (!BuildAlongScene(*along, &scene, io.err, &error)) {
                io.err << "filigra: " << error << '\n';
                return kExitUsage;
            }
        } else {
            try {
                scene = ReadScene(*scenePath, *as);
            } catch (const SceneError& e) {
                io.err << "filigra: " << e.what() << '\n';
                return kExitUsage;
            }
        }
        for (const std::string& note : scene.notes) {
            io.err << "filigra: " << note << '\n';
        }
        const std::vector<std::string> folders = GivenFolders(scene);
        // The messages name the input by --as first, then by the drawing, then by the scene file.
        const std::string& input = !as->empty()         ? *as
                                   : scenePath->empty() ? along->drawing
                                                        : *scenePath;
        // Installed before RunScene so that the first call is already recorded.
        TraceRecorder recorder(&io.out);
        recorder.Install();
        bool unusable = false;  // a decorative line whose definition cannot be used
        try {
            std::size_t index = 0;
            RunScene(scene, [&](const SceneCall& call, std::int32_t result) {
                recorder.Add(std::string("return ") + call.ExportName() + ' ' +
                             std::to_string(result));
                // Why a line's definition or pattern was not found goes to the messages,
                // never into the trace.
                if (call.Kind() == CallKind::kKazariSenDraw) {
                    const bool cannot = ReportDefinitionSearch(
                        input, index, folders[index], call.KazariSen(), result, io.err);
                    // The report is made first and combined afterwards. Calling it to the right of
                    // || would skip the reasons for later lines once one line was unusable.
                    unusable = unusable || cannot;
                }
                // Counts calls of every kind, not only decorative lines, to stay in step with
                // folders.
                ++index;
            });
        } catch (const SceneError& e) {
            io.err << "filigra: " << e.what() << '\n';
            return kExitUsage;
        }
        // A trace that could not be written completely is no success.
        io.out.flush();
        // Flushing first brings out write errors still hidden in the buffer, and this failure
        // outranks an unusable line in the exit code.
        if (!io.out) {
            io.err << "filigra: cannot write the trace to standard output\n";
            return kExitUsage;
        }
        return unusable ? kExitCheckFailed : kExitOk;
    };
}

}  // namespace filigra::tools
