#include "tools/studio_services.h"

#include <sstream>

#include "tools/commands.h"
#include "tools/cp932_text.h"
#include "tools/file_report.h"
#include "tools/along_scene.h"
#include "tools/scene.h"
#include "tools/scene_services.h"
#include "tools/starting_scene.h"
#include "tools/terminal_text.h"

namespace filigra::tools {

namespace {

// The check's report without its first and last lines (the file's name and the
// verdict): one finding a line, as the check indents them.
studio::CheckFindings CheckForStudio(const std::string& path, const std::string& folder) {
    std::ostringstream out;
    std::ostringstream err;
    CommandIo io{out, err};
    const int code = CheckFile(path, folder, io);
    studio::CheckFindings findings;
    findings.clean = code == kExitOk;
    for (const std::ostringstream* stream : {&out, &err}) {
        std::istringstream lines(stream->str());
        std::string line;
        while (std::getline(lines, line)) {
            if (line.compare(0, 2, "  ") == 0) {
                findings.lines.push_back(line.substr(2));
            } else if (stream == &err) {
                findings.lines.push_back(line);
            }
        }
    }
    return findings;
}

}  // namespace

studio::StudioServices ToolStudioServices() {
    studio::StudioServices services;
    services.codec.toCp932 = [](const std::string& utf8, std::string* cp932) {
        return Utf8ToCp932(utf8, cp932);
    };
    services.codec.toUtf8 = [](const std::string& cp932) {
        return Cp932ToEncoding(cp932, "UTF-8");
    };
    services.check = &CheckForStudio;
    services.judgeShape = [](Pattern& pattern, const ShapeRecord& record) {
        return JudgeShape(pattern, record).text;
    };
    services.roundedCoordinates = [](Pattern& pattern) { return RoundedCoordinates(pattern); };
    return services;
}

studio::SceneServices ToolSceneServices(const std::string& tool) {
    studio::SceneServices services;
    services.read = &ReadSceneText;
    services.run = [](const std::string& text, const std::string& name,
                      const std::string& folder) {
        const SceneTextRun run = RunSceneText(text, name, folder);
        studio::SceneRun result;
        result.read = run.read;
        result.error = run.error;
        result.results = run.results;
        result.messages = run.messages;
        return result;
    };
    static_assert(kToolStopped == studio::kCommandStopped, "a stopped run is told alike");
    services.command = [tool](const std::vector<std::string>& args, std::string* out,
                              std::string* err) { return RunToolProcess(tool, args, out, err); };
    services.startingScene = [] { return StartingSceneText(); };
    services.estimateLineCalls = [](const std::string& text, const std::string& name,
                                    const std::string& folder) {
        try {
            Scene scene = ParseScene(text, name);
            scene.folder = folder;
            return EstimateLineCalls(scene);
        } catch (const SceneError&) {
            return 0.0;  // a scene that does not read draws nothing
        }
    };
    return services;
}

}  // namespace filigra::tools
