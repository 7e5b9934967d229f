#include "tools/studio_services.h"

#include <sstream>

#include "tools/commands.h"
#include "tools/cp932_text.h"
#include "tools/file_findings.h"
#include "tools/file_report.h"
#include "tools/along_scene.h"
#include "tools/scene.h"
#include "tools/scene_services.h"
#include "tools/starting_scene.h"
#include "tools/terminal_text.h"

namespace filigra::tools {

namespace {

// The check's findings, one a line as the check prints them (without its indent, the
// file's name and the verdict); those of something lost also apart, for the offer to
// convert a file to edit it.
studio::CheckFindings CheckForStudio(const std::string& path, const std::string& folder) {
    studio::CheckFindings findings;
    FileFindings found;
    std::string reason;
    if (!FindFileFindings(path, folder, &found, &reason)) {
        findings.clean = false;
        findings.lines.push_back("filigra: " + path + ": " + reason);
        findings.lost.push_back(findings.lines.back());
        return findings;
    }
    findings.clean = found.Problems() == 0;
    for (const Finding& f : found.findings) {
        std::ostringstream line;
        PrintFindings(FileFindings{found.fileKind, found.shapes, {f}}, line);
        std::string text = line.str();
        text = text.substr(2, text.size() - 3);  // the indent and the end of the line
        if (f.level == FindingLevel::kProblem) {
            findings.lost.push_back(text);
        }
        findings.lines.push_back(std::move(text));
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
    services.command = [tool](const std::vector<std::string>& args, std::size_t limit,
                              std::string* out, std::string* err) {
        return RunToolProcess(tool, args, out, err, limit);
    };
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
