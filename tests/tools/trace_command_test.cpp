// filigra trace on the golden scenes, compared byte for byte with their traces, and the
// tool's command line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/drawlib.h"
#include "tests/tools/tool_run.h"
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

class GoldenTraceTest : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenTraceTest, TraceMatchesByteForByte) {
    // The pen and brush are kept between calls; each trace starts from a fresh process's.
    Pen() = PenRecord{};
    Brush() = BrushRecord{};
    const std::filesystem::path scene = kScenes / (GetParam() + ".json");
    const ToolRun run = Tool({"trace", scene.string()});
    const std::string expected = ReadFile(kScenes / (GetParam() + ".trace"));
    // A decorative line whose definition cannot be used makes the exit code 1.
    EXPECT_EQ(run.code, expected.find("return KazariSenDraw 0\n") == std::string::npos
                            ? kExitOk
                            : kExitCheckFailed);
    EXPECT_EQ(run.out, expected);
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
        // Bare: the commands are listed.
        {{}, kExitUsage, "", "Subcommands:\n  trace "},
        {{"--help"}, kExitOk, "filigra trace examples/hatch-basic.json", ""},
        {{"trace", "--help"}, kExitOk, "Example:\n  filigra trace examples/hatch-basic.json", ""},
        {{"trace"}, kExitUsage, "", "SCENE is required"},
        {{"trace", "a.json", "b.json"}, kExitUsage, "", ""},
        {{"draw", "a.json"}, kExitUsage, "", ""},
        {{"trace", "--colour", "a.json"}, kExitUsage, "", ""},
        // Unknown names, with the nearest valid one.
        {{"trce", "a.json"},
         kExitUsage,
         "",
         "filigra: unknown command 'trce' (did you mean 'trace'?)"},
        {{"frobnicate"}, kExitUsage, "", "unknown command 'frobnicate' (the commands are trace, "},
        {{"edit", "F.KSP", "translte", "0", "1", "1"},
         kExitUsage,
         "",
         "unknown command 'translte' of 'filigra edit' (did you mean 'translate'?)"},
        {{"render", "s.json", "--ouput", "o.png"},
         kExitUsage,
         "",
         "unknown option '--ouput' for 'filigra render' (did you mean '--output'?)"},
        {{"list", ".", "--number", "1-9"},
         kExitUsage,
         "",
         "unknown option '--number' for 'filigra list' (did you mean '--numbers'?)"},
        // A negative number is no option; an option's value is no command.
        {{"edit", "/nonexistent/F.KSP", "translate", "0", "-1", "-2"},
         kExitUsage,
         "",
         "no such file (a new pattern is made with 'filigra new pattern /nonexistent/F.KSP')"},
        {{"show", "/nonexistent/F.KSP", "-o", "trce.png"}, kExitUsage, "", "No such file"},
        // The version, and help as a command.
        {{"--version"}, kExitOk, "filigra 0.1.0\n", ""},
        {{"help"}, kExitOk, "Run 'filigra help COMMAND'", ""},
        {{"help", "list"}, kExitOk, "Usage: filigra list [OPTIONS] FOLDER", ""},
        {{"help", "lst"}, kExitUsage, "", "unknown command 'lst' (did you mean 'list'?)"},
        // A command's usage names the arguments of the commands above it.
        {{"edit", "F.KSP", "translate", "--help"},
         kExitOk,
         "Usage: filigra edit FILE translate [OPTIONS] INDEX DX DY",
         ""},
        {{"edit", "F.KSP", "add", "line", "--help"},
         kExitOk,
         "Usage: filigra edit FILE add line [OPTIONS] COORDINATES...",
         ""},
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

namespace filigra::tools {
namespace {

// Why a decorative line found no definition or pattern: told on standard error, for each
// call that needs it, with the paths the library formed; the trace itself is unchanged.
class DefinitionSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("filigra_search_" +
                   std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "sub" / "dir.KZS");
        Write("sub/line.KSP", "<LINE>[3][WIDTH=10][NP=2][XYLIST=0,50,100,50]\r\n");
        // Names its pattern without a folder: found only through the record's folder.
        Write("sub/line.KZS",
              "START=\"line.KSP\"\r\nMIDDLE=\"line.KSP\"\r\nEND=\"line.KSP\"\r\nHABA=200\r\n");
        Write("sub/gone.KZS",
              "START=\"line.KSP\"\r\nMIDDLE=\"line.KSP\"\r\nEND=\"gone.KSP\"\r\nHABA=200\r\n");
        Write("sub/none.KZS",
              "START=\"a.KSP\"\r\nMIDDLE=\"b.KSP\"\r\nEND=\"c.KSP\"\r\nHABA=200\r\n");
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void Write(const std::string& name, const std::string& text) {
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }

    // Traces one KazariSenDraw call with the folder, mode and name given.
    ToolRun TraceLine(const std::string& folder, int mode, const std::string& name) {
        Write("scene.json", R"({"calls": [{"call": "KazariSenDraw", "record": {"folder": ")" +
                                folder + R"(", "definitionMode": )" + std::to_string(mode) +
                                R"(, "definitionName": ")" + name +
                                R"(", "vertices": [[0, 0], [200, 0]], "patternLengthBase": 40,
                  "bandWidthBase": 20}}]})");
        return Tool({"trace", (folder_ / "scene.json").string()});
    }

    std::filesystem::path folder_;
};

const char kRule[] =
    "  rule: a folder is joined to a name by plain concatenation, so it must end with its "
    "separator";

TEST_F(DefinitionSearchTest, NamesEveryPathTriedAndWhyItFailed) {
    const std::string longName(256, 'n');
    struct Case {
        std::string folder;
        int mode;
        std::string name;
        std::string result;                 // the trace's last line
        std::vector<std::string> messages;  // expected in standard error; none: it is empty
        int code = -1;                      // the exit code when the result does not decide it
    } cases[] = {
        // The folder without its separator runs into the name.
        {"sub",
         2,
         "line.KZS",
         "return KazariSenDraw 0",
         {"call 0 KazariSenDraw returned 0: its definition cannot be used",
          "  definition: tried \"subline.KZS\" (definitionMode 2: folder + definitionName): "
          "missing",
          "  folder: \"sub\" as given; it does not end in its separator", kRule}},
        // Fewer than 3 characters: the host program's folder.
        {"./",
         3,
         "line",
         "return KazariSenDraw 0",
         {"  folder: \"./\" has fewer than 3 characters, so the library used the host "
          "program's folder \"",
          "line.KZS\" (definitionMode 3: folder + definitionName + \".KZS\"): missing"}},
        // Found: the pattern through the folder, after its stored path failed.
        {"sub/", 2, "line.KZS", "return KazariSenDraw 1", {}},
        // A missing end pattern: both of its paths, and the cross.
        {"sub/",
         2,
         "gone.KZS",
         "return KazariSenDraw 1",
         {"call 0 KazariSenDraw returned 1: a pattern is missing",
          "  END pattern: tried \"gone.KSP\" (the stored path): missing; tried "
          "\"sub/gone.KSP\" (folder + its name): missing",
          "    the built-in cross is drawn in its place", kRule}},
        // Every pattern missing: only crosses, so the line cannot be used although the call
        // returned 1.
        {"sub/",
         2,
         "none.KZS",
         "return KazariSenDraw 1",
         {"call 0 KazariSenDraw returned 1: every pattern is missing (START, MIDDLE and END), "
          "so the line cannot be used: it draws only the built-in crosses",
          "  START pattern: tried \"a.KSP\"", "  MIDDLE pattern: tried \"b.KSP\"",
          "  END pattern: tried \"c.KSP\""},
         kExitCheckFailed},
        {"sub/", 2, "dir.KZS", "return KazariSenDraw 0", {"\"sub/dir.KZS\"", "): a folder"}},
        // Numbered: the mode's last three digits.
        {"sub/",
         2007,
         "",
         "return KazariSenDraw 0",
         {"tried \"sub/7.KZS\" (definitionMode 2007: folder + \"7.KZS\""}},
        {"sub/",
         2,
         longName,
         "return KazariSenDraw 0",
         {"cut to the field size (259 bytes), so it names no file"}},
        {"sub/",
         2,
         "line.KSP",
         "return KazariSenDraw 0",
         {"  definition: \"sub/line.KSP\" is a pattern file (.KSP), not a definition (.KZS)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " " + std::to_string(c.mode) + " " + c.name.substr(0, 20));
        const ToolRun run = TraceLine(c.folder, c.mode, c.name);
        EXPECT_EQ(run.code, c.code >= 0                             ? c.code
                            : c.result == "return KazariSenDraw 0" ? kExitCheckFailed
                                                                   : kExitOk);
        EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1), c.result + "\n");
        EXPECT_EQ(run.out.find("tried"), std::string::npos);
        if (c.messages.empty()) {
            EXPECT_EQ(run.err, "");
        }
        for (const std::string& message : c.messages) {
            EXPECT_NE(run.err.find(message), std::string::npos) << message << "\nin:\n" << run.err;
        }
    }
}

TEST_F(DefinitionSearchTest, FileWithoutPermissionIsNamedSo) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    std::filesystem::permissions(folder_ / "sub" / "line.KZS", std::filesystem::perms::none);
    const ToolRun run = TraceLine("sub/", 2, "line.KZS");
    std::filesystem::permissions(folder_ / "sub" / "line.KZS", std::filesystem::perms::owner_all);
    EXPECT_NE(run.err.find("\"sub/line.KZS\" (definitionMode 2: folder + definitionName): no "
                           "permission"),
              std::string::npos)
        << run.err;
}

TEST_F(DefinitionSearchTest, RenderTellsTheSame) {
    TraceLine("sub", 2, "line.KZS");
    const std::string out = (folder_ / "out.png").string();
    const ToolRun run = Tool({"render", (folder_ / "scene.json").string(), "-o", out});
    EXPECT_EQ(run.code, kExitCheckFailed) << run.err;  // still drawn, in red
    EXPECT_TRUE(std::filesystem::exists(out));
    EXPECT_NE(run.err.find("  definition: tried \"subline.KZS\""), std::string::npos) << run.err;
    // Once, from the drawing pass; the first pass only measures.
    EXPECT_EQ(run.err.find("returned 0"), run.err.rfind("returned 0")) << run.err;
}

}  // namespace
}  // namespace filigra::tools
