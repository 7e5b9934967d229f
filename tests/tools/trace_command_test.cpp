// filigra trace on the golden scenes, compared byte for byte with their traces, and the
// tool's command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/drawlib.h"
#include "tools/commands.h"
#include "tools/scene.h"
#include "tools/scene_runner.h"

namespace filigra::tools {
namespace {

const std::filesystem::path kScenes = std::filesystem::path(FILIGRA_TEST_DATA) / "scenes";

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every scene in tests/data/scenes that has a trace beside it.
std::vector<std::string> GoldenScenes() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kScenes)) {
        const std::filesystem::path& p = entry.path();
        if (p.extension() == ".json" &&
            std::filesystem::exists(std::filesystem::path(p).replace_extension(".trace"))) {
            names.push_back(p.stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

ToolRun Tool(std::vector<std::string> args) {
    args.insert(args.begin(), "filigra");
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    const int code = RunFiligra(static_cast<int>(argv.size()), argv.data(), out, err);
    return {code, out.str(), err.str()};
}

class GoldenTraceTest : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenTraceTest, TraceMatchesByteForByte) {
    // The pen and brush are kept between calls; each trace starts from a fresh process's.
    Pen() = PenRecord{};
    Brush() = BrushRecord{};
    const std::filesystem::path scene = kScenes / (GetParam() + ".json");
    const ToolRun run = Tool({"trace", scene.string()});
    EXPECT_EQ(run.code, kExitOk);
    EXPECT_EQ(run.out, ReadFile(kScenes / (GetParam() + ".trace")));
    // What the tool notes about the scene goes to the messages only.
    std::istringstream messages(run.err);
    for (std::string line; std::getline(messages, line);) {
        EXPECT_TRUE(line.rfind("filigra: ", 0) == 0 || line.rfind("  ", 0) == 0) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, GoldenTraceTest, ::testing::ValuesIn(GoldenScenes()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(TraceCommandTest, GoldenScenesArePresent) { EXPECT_GE(GoldenScenes().size(), 5u); }

TEST(TraceCommandTest, CommandLine) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;  // expected in standard output ("" for none at all)
        std::string err;  // expected in standard error
    } cases[] = {
        {{}, kExitUsage, "", "A subcommand is required"},
        {{"--help"}, kExitOk, "filigra trace examples/hatch-basic.json", ""},
        {{"trace", "--help"}, kExitOk, "Example:\n  filigra trace examples/hatch-basic.json", ""},
        {{"trace"}, kExitUsage, "", "SCENE is required"},
        {{"trace", "a.json", "b.json"}, kExitUsage, "", ""},
        {{"draw", "a.json"}, kExitUsage, "", ""},
        {{"trace", "--colour", "a.json"}, kExitUsage, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ToolRun run = Tool(c.args);
        EXPECT_EQ(run.code, c.code);
        if (c.out.empty()) {
            EXPECT_EQ(run.out, "");
        } else {
            EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        }
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
}

TEST(TraceCommandTest, TraceThatCannotBeWrittenIsAnError) {
    const std::string scene = (kScenes / "hatch-single.json").string();
    const char* argv[] = {"filigra", "trace", scene.c_str()};
    std::ostream unwritable(nullptr);  // every write fails
    std::ostringstream err;
    EXPECT_EQ(RunFiligra(3, argv, unwritable, err), kExitUsage);
    EXPECT_NE(err.str().find("cannot write the trace"), std::string::npos) << err.str();
}

TEST(TraceCommandTest, CallsRunInTheScenesFolder) {
    const std::filesystem::path before = std::filesystem::current_path();
    Scene scene = ReadScene((kScenes / "hatch-single.json").string());
    std::vector<std::filesystem::path> seen;
    RunScene(scene, [&seen](const SceneCall&, std::int32_t) {
        seen.push_back(std::filesystem::current_path());
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::filesystem::canonical(seen[0]), std::filesystem::canonical(kScenes));
    EXPECT_EQ(std::filesystem::current_path(), before);
}

}  // namespace
}  // namespace filigra::tools
