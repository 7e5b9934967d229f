// The shipped examples read as they are meant to: every pattern file whole and valid, every
// definition complete with patterns that are found, except the one broken on purpose.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "definition/definition.h"
#include "pattern/pattern.h"
#include "tests/platform/temp_folder.h"
#include "tests/tools/tool_run.h"
#include "tools/scene.h"
#include "tools/scene_runner.h"

namespace filigra {
namespace {

// Has to stay above kPatterns, which is built from it: objects like these are initialised in the
// order they are written in the file.
const std::filesystem::path kExamples = std::filesystem::path(FILIGRA_SOURCE_DIR) / "examples";
const std::filesystem::path kPatterns = kExamples / "patterns";
// The folder that the example scenes give their records, relative to the examples.
constexpr const char* kRecordFolder = "patterns/";
// Misspells END= to show the red cross.
constexpr const char* kBrokenOnPurpose = "broken.KZS";

// Returns bare file names, not paths, so callers put the folder they need in front. The extension
// includes its dot and is matched by exact case.
std::vector<std::string> FilesEndingIn(const std::string& extension) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kPatterns)) {
        const std::string name = entry.path().filename().string();
        // The length test comes first so that the subtraction can't wrap below zero. For
        // broken.KZS the comparison starts at 10 - 4 = 6, the dot.
        if (name.size() > extension.size() &&
            name.compare(name.size() - extension.size(), extension.size(), extension) == 0) {
            names.push_back(name);
        }
    }
    // A directory is listed in no particular order; sorting keeps runs and their failure messages
    // alike.
    std::sort(names.begin(), names.end());
    return names;
}

// Collects notices and stops alike in one string, so a file read without any issue leaves it
// empty, and a failing comparison prints each issue with its offset.
class StopRecorder : public PatternReadObserver {
public:
    void OnNotice(PatternReadIssue issue, std::uint32_t offset) override {
        problems +=
            std::string(PatternReadIssueName(issue)) + " at " + std::to_string(offset) + "; ";
    }
    void OnStop(PatternReadIssue issue, std::uint32_t offset) override { OnNotice(issue, offset); }
    std::string problems;
};

TEST(Examples, EveryPatternFileReadsWholeAndValid) {
    const std::vector<std::string> names = FilesEndingIn(".KSP");
    ASSERT_GE(names.size(), 10u);
    for (const std::string& name : names) {
        std::string text;
        {
            // Closed before the library opens the file, which it shares with nobody (on
            // Windows an open stream would make its open fail).
            std::ifstream in(kPatterns / name, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        const auto blocks = std::count(text.begin(), text.end(), '<');

        Pattern pattern;
        StopRecorder recorder;
        pattern.SetReadObserver(&recorder);
        pattern.Path().SetFull((kPatterns / name).string().c_str());
        ASSERT_EQ(pattern.Load(), 1) << name;
        EXPECT_EQ(recorder.problems, "") << name;
        EXPECT_EQ(pattern.GetCount(), blocks) << name;
        for (std::int32_t i = 0; i < pattern.GetCount(); ++i) {
            ShapeRecord record;
            pattern.GetRecord(i, record);
            EXPECT_GE(pattern.ValidateRecord(record), 0) << name << " shape " << i;
        }
    }
}

TEST(Examples, EveryDefinitionNamesPatternsThatAreFound) {
    const std::vector<std::string> names = FilesEndingIn(".KZS");
    ASSERT_GE(names.size(), 10u);
    // The scenes run in the examples folder; so does this.
    tools::WorkingFolder folder(kExamples.string());
    // The definition paths are relative, so the folder object above has to live until this loop
    // ends.
    for (const std::string& name : names) {
        KazariSenDef definition;
        definition.Path().SetFull((std::string(kRecordFolder) + name).c_str());
        ASSERT_EQ(definition.Load(), 1) << name;
        const bool broken = name == kBrokenOnPurpose;
        EXPECT_EQ(definition.IsComplete(), broken ? 0 : 1) << name;
        for (const PathParts* parts :
             {&definition.StartPattern(), &definition.MiddlePattern(), &definition.EndPattern()}) {
            // An empty base name means that the definition gives no pattern for this part. Only
            // the broken example may have that, and the parts it does name must still load like
            // the others.
            if (parts->baseName[0] == '\0') {
                EXPECT_TRUE(broken) << name;
                continue;
            }
            Pattern pattern;
            EXPECT_EQ(pattern.LoadFromEntry(*parts, kRecordFolder), 1)
                << name << ": " << parts->baseName;
            EXPECT_GT(pattern.GetCount(), 0) << name << ": " << parts->baseName;
        }
    }
}

TEST(Examples, EverySceneReadsAndEveryCallSucceedsButTheBrokenLine) {
    int scenes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kExamples)) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        ++scenes;
        const std::string name = entry.path().filename().string();
        tools::Scene scene = tools::ReadScene(entry.path().string());
        EXPECT_FALSE(scene.calls.empty()) << name;
        // Made anew for each scene and gone at the end of the pass, because the calls run relative
        // to their own scene's folder.
        tools::WorkingFolder folder(scene.folder);
        for (const auto& call : scene.calls) {
            // The kind is tested first, so the definition name is only asked of a call that is a
            // KazariSen drawing.
            const bool broken = call->Kind() == tools::CallKind::kKazariSenDraw &&
                                std::string(call->KazariSen().definitionName) == kBrokenOnPurpose;
            // The broken line is expected to return exactly 0, so the test also fails if that call
            // starts to succeed.
            EXPECT_EQ(tools::RunCall(*call), broken ? 0 : 1) << name << ": " << call->ExportName();
        }
    }
    // Only .json files directly in the examples folder are counted, since the listing doesn't
    // descend. The minimum keeps an empty folder from passing.
    EXPECT_GE(scenes, 5);
}

// Every pattern that examples/README.md calls the import of a drawing is what today's import
// of that drawing writes, byte for byte: a change of the SVG import shows here, and the
// pattern is made again with the command the message gives.
TEST(Examples, EveryImportTheReadmeNamesIsTodaysImport) {
    std::ifstream in(kExamples / "README.md", std::ios::binary);
    const std::string readme{std::istreambuf_iterator<char>(in), {}};
    const std::regex command("`filigra import ([^ `]+) -o ([^ `]+)`");
    testing::TempFolder temp;
    int imports = 0;
    for (std::sregex_iterator it(readme.begin(), readme.end(), command), end; it != end; ++it) {
        ++imports;
        const std::string drawing = (kExamples / (*it)[1].str()).string();
        const std::string pattern = (kExamples / (*it)[2].str()).string();
        SCOPED_TRACE(drawing);
        const std::string made = temp.File("import-" + std::to_string(imports) + ".KSP");
        const tools::ToolRun run = tools::Tool({"import", drawing, "-o", made});
        ASSERT_EQ(run.code, tools::kExitOk) << run.err;
        EXPECT_EQ(testing::ReadWhole(made), testing::ReadWhole(pattern))
            << pattern << " is not today's import of " << drawing
            << "; make it again from the project root with\n  build/dev/tools/filigra import "
            << "examples/" << (*it)[1].str() << " -o examples/" << (*it)[2].str() << " --yes";
    }
    EXPECT_GE(imports, 1) << "examples/README.md names no import";
}

}  // namespace
}  // namespace filigra
