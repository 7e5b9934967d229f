/*
 * Turns scene text into a reader's message or a run's results, and runs the tool as a child
 * process. Text that parses goes on to RunReadScene, which gathers notes, call results and
 * definition search reports into one SceneTextRun. A SceneError from parsing or running comes back
 * as text in the answer.
 */
#include "tools/scene_services.h"

#include <sstream>

#include "platform/confinement.h"

#include "tools/commands.h"
#include "tools/definition_search.h"
#include "tools/scene.h"
#include "tools/scene_runner.h"

namespace filigra::tools {

std::string ReadSceneText(const std::string& text, const std::string& name) {
    try {
        ParseScene(text, name);
    } catch (const SceneError& e) {
        return e.what();
    }
    return "";
}

SceneTextRun RunSceneText(const std::string& text, const std::string& name,
                          const std::string& folder) {
    SceneTextRun run;
    Scene scene;
    try {
        scene = ParseScene(text, name);
    } catch (const SceneError& e) {
        run.error = e.what();
        return run;
    }
    return RunReadScene(scene, name, folder);
}

SceneTextRun RunReadScene(Scene& scene, const std::string& name, const std::string& folder) {
    SceneTextRun run;
    run.read = true;
    scene.folder = folder;
    std::ostringstream messages;
    for (const std::string& note : scene.notes) {
        messages << "filigra: " << note << '\n';
    }
    // Taken before RunScene changes the working directory; the callback looks entries up by call
    // position.
    const std::vector<std::string> folders = GivenFolders(scene);
    try {
        std::size_t index = 0;
        RunScene(scene, [&](const SceneCall& call, std::int32_t result) {
            run.results.push_back(result);
            if (call.Kind() == CallKind::kKazariSenDraw) {
                ReportDefinitionSearch(name, index, folders[index], call.KazariSen(), result,
                                       messages);
            }
            // Counts calls of both kinds: with a HatchingDraw at 0, a KazariSenDraw at 1 reads
            // folders[1].
            ++index;
        });
    } catch (const SceneError& e) {
        // If the folder cannot be entered, read stays true and error empty; the reason goes to
        // messages and results has no entries.
        messages << "filigra: " << e.what() << '\n';
    }
    run.messages = messages.str();
    return run;
}

int RunToolProcess(const std::string& tool, const std::vector<std::string>& args,
                   std::string* out, std::string* err, std::size_t limit) {
    // Confined as this process is, in the folder, with its standard streams alone and an
    // environment of its own: nothing of the studio's sockets, files or settings.
    const platform::ProgramRun run =
        platform::RunInFolder(tool, args, {"LC_ALL=C.UTF-8"}, limit);
    *out = run.out;
    *err = run.err;
    if (!run.started) {
        *out = "";
        *err = "cannot run " + tool + ": " + run.failure;
        return -1;
    }
    // Partial output is dropped and err replaced by the notice; at the default limit it says
    // 16777216 bytes.
    if (run.overflowed) {
        *out = "";
        *err = "filigra: the tool's answer passed " + std::to_string(limit) +
               " bytes; it was stopped\n";
        return kToolStopped;
    }
    return run.exitCode;
}

}  // namespace filigra::tools
