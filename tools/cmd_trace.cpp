// filigra trace SCENE: every drawing call of a scene as one line of the drawing trace.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "tools/commands.h"
#include "tools/scene.h"
#include "tools/scene_runner.h"
#include "render/trace_recorder.h"

namespace filigra::tools {

CommandAction SetUpTraceCommand(CLI::App& command) {
    auto scenePath = std::make_shared<std::string>();
    command.add_option("SCENE", *scenePath, "The scene file (JSON, UTF-8)")->required();
    command.footer(
        "Prints every call that reaches the drawing library, one line each, and after each\n"
        "export call a line \"return NAME RESULT\". The calls run with the scene file's folder\n"
        "as the working directory. Nothing but the trace goes to standard output.\n"
        "\n"
        "Example:\n"
        "  filigra trace examples/hatch-basic.json > hatch-basic.trace");
    return [scenePath](CommandIo& io) {
        Scene scene;
        try {
            scene = ReadScene(*scenePath);
        } catch (const SceneError& e) {
            io.err << "filigra: " << e.what() << '\n';
            return kExitUsage;
        }
        TraceRecorder recorder(&io.out);
        recorder.Install();
        try {
            RunScene(scene, [&recorder](const SceneCall& call, std::int32_t result) {
                recorder.Add(std::string("return ") + call.ExportName() + ' ' +
                             std::to_string(result));
            });
        } catch (const SceneError& e) {
            io.err << "filigra: " << e.what() << '\n';
            return kExitUsage;
        }
        // A trace that could not be written completely is no success.
        io.out.flush();
        if (!io.out) {
            io.err << "filigra: cannot write the trace to standard output\n";
            return kExitUsage;
        }
        return kExitOk;
    };
}

}  // namespace filigra::tools
