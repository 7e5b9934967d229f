#include "tools/scene_services.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/tool_system.h"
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
    run.read = true;
    scene.folder = folder;
    std::ostringstream messages;
    for (const std::string& note : scene.notes) {
        messages << "filigra: " << note << '\n';
    }
    const std::vector<std::string> folders = GivenFolders(scene);
    try {
        std::size_t index = 0;
        RunScene(scene, [&](const SceneCall& call, std::int32_t result) {
            run.results.push_back(result);
            if (call.Kind() == CallKind::kKazariSenDraw) {
                ReportDefinitionSearch(name, index, folders[index], call.KazariSen(), result,
                                       messages);
            }
            ++index;
        });
    } catch (const SceneError& e) {
        messages << "filigra: " << e.what() << '\n';
    }
    run.messages = messages.str();
    return run;
}

namespace {

std::string ReadAndRemove(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    ::unlink(path.c_str());
    return all.str();
}

}  // namespace

int RunToolProcess(const std::string& tool, const std::string& scratch,
                   const std::vector<std::string>& args, std::string* out, std::string* err) {
    const std::string outPath = scratch + "tool.out";
    const std::string errPath = scratch + "tool.err";
    std::string failure;
    const int code = platform::RunProgram(tool, args, outPath, errPath, &failure);
    if (code < 0 && !failure.empty()) {
        ::unlink(outPath.c_str());
        ::unlink(errPath.c_str());
        *out = "";
        *err = "cannot run " + tool + ": " + failure;
        return -1;
    }
    *out = ReadAndRemove(outPath);
    *err = ReadAndRemove(errPath);
    return code;
}

}  // namespace filigra::tools
