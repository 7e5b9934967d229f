#include "tools/scene_services.h"

#include <sstream>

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

int RunSceneCommand(const std::vector<std::string>& args, std::string* out, std::string* err) {
    std::vector<const char*> argv = {"filigra"};
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::ostringstream o;
    std::ostringstream e;
    const int code = RunFiligra(static_cast<int>(argv.size()), argv.data(), o, e);
    *out = o.str();
    *err = e.str();
    return code;
}

}  // namespace filigra::tools
