/*
 * Fills the two sets of functions through which the studio reaches the tool's codec, check, scene
 * reader and scene runner. A scene crosses this border in two forms: RecordsOf turns a parsed
 * Scene into the studio's records, with pointers cleared and what they led to stored beside them,
 * and SceneOf builds a Scene with its own storage again before a run or an estimate. A SceneError
 * from parsing or estimating is caught here and comes back as a text or a number.
 */
#include "tools/studio_services.h"

#include <memory>
#include <sstream>
#include <utility>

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
    // A file that cannot be checked still yields one line, put in both lists, so that the result
    // is never an empty list of findings that is also not clean.
    if (!FindFileFindings(path, folder, &found, &reason)) {
        findings.clean = false;
        findings.lines.push_back("filigra: " + path + ": " + reason);
        findings.lost.push_back(findings.lines.back());
        return findings;
    }
    findings.clean = found.Problems() == 0;
    for (const Finding& f : found.findings) {
        std::ostringstream line;
        // Printed one at a time, each finding gives a text of its own that can be sorted by its
        // level.
        PrintFindings(FileFindings{found.fileKind, found.shapes, {f}}, line);
        std::string text = line.str();
        // The cut counts on an indent of two characters and one line end: "  abc\n" has 6
        // characters, and 3 of them from position 2 give "abc".
        text = text.substr(2, text.size() - 3);  // the indent and the end of the line
        if (f.level == FindingLevel::kProblem) {
            // Copied here, before the move below takes the text away.
            findings.lost.push_back(text);
        }
        findings.lines.push_back(std::move(text));
    }
    return findings;
}

// The reader's scene as the studio holds it: each call's record and its vertex list.
studio::SceneRecords RecordsOf(const Scene& scene) {
    studio::SceneRecords records;
    records.canvas.given = scene.hasCanvas;
    records.canvas.width = scene.canvas.width;
    records.canvas.height = scene.canvas.height;
    for (int i = 0; i < 3; ++i) {
        records.canvas.background[i] = scene.canvas.background[i];
    }
    for (const auto& call : scene.calls) {
        auto record = std::make_shared<studio::SceneCallRecord>();
        record->hatch = call->Kind() == CallKind::kHatchingDraw;
        const IntRect* rect = nullptr;
        if (record->hatch) {
            record->hatching = call->Hatching();
            rect = record->hatching.limitRect;
            // The records outlive the scene they are read from, so no pointer into it may stay;
            // the rectangle's was taken first and is followed below.
            record->hatching.vertices = nullptr;
            record->hatching.limitRect = nullptr;
            // Both parts carry the same count, whichever kind the call is; the other branch does
            // the mirror of this.
            record->line.vertexCount = record->hatching.vertexCount;
        } else {
            record->line = call->KazariSen();
            rect = record->line.limitRect;
            if (record->line.definitionName != nullptr) {
                // Keeps a null name apart from an empty one: SceneOf sets a name only when this is
                // true.
                record->named = true;
                record->definitionName = record->line.definitionName;
            }
            record->line.vertices = nullptr;
            record->line.limitRect = nullptr;
            record->line.definitionName = nullptr;
            record->hatching.vertexCount = record->line.vertexCount;
        }
        if (rect != nullptr) {
            record->limited = true;
            record->limitRect = *rect;
        }
        records.calls.push_back(
            {std::move(record), std::make_shared<const std::vector<IntPoint>>(call->Vertices())});
    }
    return records;
}

// The studio's records as the reader would have made them: calls that own their storage.
Scene SceneOf(const studio::SceneRecords& records) {
    Scene scene;
    scene.hasCanvas = records.canvas.given;
    scene.canvas.width = records.canvas.width;
    scene.canvas.height = records.canvas.height;
    for (int i = 0; i < 3; ++i) {
        scene.canvas.background[i] = records.canvas.background[i];
    }
    for (const studio::SceneCall& c : records.calls) {
        const studio::SceneCallRecord& r = *c.record;
        auto call = std::make_unique<SceneCall>(r.hatch ? CallKind::kHatchingDraw
                                                        : CallKind::kKazariSenDraw);
        if (r.hatch) {
            // The whole record goes in before the setters below, because its cleared pointers
            // would otherwise overwrite what they set.
            call->Hatching() = r.hatching;
        } else {
            call->KazariSen() = r.line;
            if (r.named) {
                call->SetDefinitionName(r.definitionName);
            }
        }
        // The count comes from the record, not from the length of the list.
        call->SetVertices(*c.vertices, r.VertexCount());
        if (r.limited) {
            call->SetLimitRect(r.limitRect);
        }
        scene.calls.push_back(std::move(call));
    }
    return scene;
}

}  // namespace

studio::StudioServices ToolStudioServices() {
    studio::StudioServices services;
    services.codec.toCp932 = [](const std::string& utf8, std::string* cp932) {
        return Utf8ToCp932(utf8, cp932);
    };
    services.codec.toUtf8 = [](const std::string& cp932) {
        // Bytes that do not convert and control bytes come out escaped, a line feed as \x0A, so
        // the result need not turn back into the same bytes.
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
    services.readRecords = [](const std::string& text, const std::string& name,
                              studio::SceneRecords* records) {
        // An empty text means success. When parsing throws, the assignment is never reached and
        // the caller's records stay as they were.
        try {
            *records = RecordsOf(ParseScene(text, name));
        } catch (const SceneError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    services.runRecords = [](const studio::SceneRecords& records, const std::string& name,
                             const std::string& folder) {
        // Built anew for each run, so the run works on a scene of its own and the studio's records
        // stay const.
        Scene scene = SceneOf(records);
        const SceneTextRun run = RunReadScene(scene, name, folder);
        studio::SceneRun result;
        result.read = run.read;
        result.results = run.results;
        result.messages = run.messages;
        return result;
    };
    // RunToolProcess's result is passed on as a plain number, so both sides must use the same
    // value for a stopped run.
    static_assert(kToolStopped == studio::kCommandStopped, "a stopped run is told alike");
    // The tool's path is captured by value, since this function outlives the reference it came in
    // by.
    services.command = [tool](const std::vector<std::string>& args, std::size_t limit,
                              std::string* out, std::string* err) {
        return RunToolProcess(tool, args, out, err, limit);
    };
    services.startingScene = [] { return StartingSceneText(); };
    services.estimateLineCalls = [](const studio::SceneRecords& records,
                                    const std::string& folder) {
        bool lines = false;
        for (const studio::SceneCall& call : records.calls) {
            lines = lines || !call.record->hatch;
        }
        // An empty scene or one of hatches alone ends here, before a Scene is built.
        if (!lines) {
            return 0.0;  // the hatches are not counted
        }
        Scene scene = SceneOf(records);
        // SceneOf leaves the folder unset, and the estimate takes no folder of its own.
        scene.folder = folder;
        try {
            return EstimateLineCalls(scene);
        } catch (const SceneError&) {
            return 0.0;  // the folder cannot be entered: nothing is drawn
        }
    };
    return services;
}

}  // namespace filigra::tools
