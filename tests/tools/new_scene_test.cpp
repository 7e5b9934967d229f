// filigra new scene: the starting scene of one hatch and one decorative line, every field
// of both records written, read back and drawn as the scene commands draw it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <string>

#include "tests/platform/temp_folder.h"
#include "tests/tools/tool_run.h"
#include "tools/commands.h"
#include "tools/scene.h"

namespace filigra::tools {
namespace {

using Json = nlohmann::json;

std::set<std::string> Keys(const Json& object) {
    std::set<std::string> keys;
    for (const auto& item : object.items()) {
        keys.insert(item.key());
    }
    return keys;
}

TEST(NewScene, WritesEveryFieldOfBothRecords) {
    testing::TempFolder temp;
    const std::string file = temp.File("start.json");
    const ToolRun run = Tool({"new", "scene", file});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.out, file + ": new scene, one hatch and one decorative line (././line.KZS)\n");
    const Json scene = Json::parse(testing::ReadWhole(file));
    ASSERT_EQ(scene.at("calls").size(), 2u);
    EXPECT_EQ(scene["calls"][0]["call"], "HatchingDraw");
    EXPECT_EQ(Keys(scene["calls"][0]["record"]),
              (std::set<std::string>{"lineRed", "lineGreen", "lineBlue", "passValue",
                                     "vertices", "vertexCount", "limitRect", "style1", "width1",
                                     "spacing1", "angle1", "scale1", "style2", "width2",
                                     "spacing2", "angle2", "scale2", "fillBackground",
                                     "backRed", "backGreen", "backBlue"}));
    EXPECT_EQ(scene["calls"][1]["call"], "KazariSenDraw");
    EXPECT_EQ(Keys(scene["calls"][1]["record"]),
              (std::set<std::string>{"folder", "lineRed", "lineGreen", "lineBlue",
                                     "definitionMode", "definitionName", "passValue",
                                     "vertices", "vertexCount", "patternLengthBase",
                                     "bandWidthBase", "limitRect"}));
    EXPECT_EQ(Keys(scene["canvas"]), (std::set<std::string>{"width", "height", "background"}));

    // Read as the scene commands read it; without its definition the line is drawn, in
    // red, and the hatch crosses its two sets.
    const Scene read = ReadScene(file);
    EXPECT_TRUE(read.notes.empty());
    const ToolRun trace = Tool({"trace", file});
    EXPECT_EQ(trace.code, kExitCheckFailed) << trace.err;  // the line cannot be used
    EXPECT_NE(trace.out.find("return HatchingDraw 1\n"), std::string::npos);
    EXPECT_NE(trace.out.find("return KazariSenDraw 0\n"), std::string::npos);
    EXPECT_NE(trace.out.find(" pen 1 255 "), std::string::npos);  // pure red
    // 45 degrees in both sets: one set falls to the right, the other rises.
    EXPECT_NE(trace.out.find("line 40 67 240 -132 pen 1 10485760 1 0\n"), std::string::npos)
        << trace.out;
    EXPECT_NE(trace.out.find("line 63 30 222 190 pen 1 10485760 1 0\n"), std::string::npos)
        << trace.out;

    // With its definition beside it, the line is drawn in its own colour.
    testing::WriteWhole(temp.File("line.KSP"), "");
    testing::WriteWhole(temp.File("line.KZS"),
                        "START=\"line.KSP\"\r\nMIDDLE=\"line.KSP\"\r\nEND=\"line.KSP\"\r\n"
                        "COMMENT=\"\"\r\nHABA=200\r\n");
    EXPECT_NE(Tool({"trace", file}).out.find("return KazariSenDraw 1\n"), std::string::npos);
}

TEST(NewScene, TheLinesFolderAndDefinitionAsGiven) {
    testing::TempFolder temp;
    const std::string file = temp.File("mine.JSON");
    const ToolRun run =
        Tool({"new", "scene", file, "--folder", "patterns/", "--definition", "wave.KZS"});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    const Json scene = Json::parse(testing::ReadWhole(file));
    EXPECT_EQ(scene["calls"][1]["record"]["folder"], "patterns/");
    EXPECT_EQ(scene["calls"][1]["record"]["definitionName"], "wave.KZS");
}

TEST(NewScene, Refusals) {
    testing::TempFolder temp;
    const std::string file = temp.File("s.json");
    struct Case {
        std::vector<std::string> args;
        std::string name;
        std::string reason;
    };
    const Case cases[] = {
        {{temp.File("s.txt")}, temp.File("s.txt"), "a scene file's name ends in .json"},
        {{temp.File("ab.jsn")}, temp.File("ab.jsn"), "a scene file's name ends in .json"},
        // A folder of 3 characters is kept by the library; one of 2 is replaced.
        {{file, "--folder", "ab"}, file,
         "--folder must hold at least 3 characters: the library replaces a shorter one with "
         "the host program's folder (write ././ for the scene's folder)"},
        {{file, "--folder", "abc"}, file,
         "--folder must end in / or \\: the library joins it to the name as it is"},
        {{file, "--definition", "wave.KSP"}, file,
         "--definition: a definition file's name ends in .KZS"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"new", "scene"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = Tool(args);
        if (c.reason.empty()) {
            EXPECT_EQ(run.code, kExitOk) << run.err;
            continue;
        }
        EXPECT_EQ(run.code, kExitUsage) << c.reason;
        EXPECT_EQ(run.err, "filigra: " + c.name + ": " + c.reason + "\n");
    }
    EXPECT_EQ(Tool({"new", "scene", file, "--folder", "ab/"}).code, kExitOk);
    // Never over an existing file.
    testing::WriteWhole(file, "{}");
    const ToolRun again = Tool({"new", "scene", file});
    EXPECT_EQ(again.code, kExitUsage);
    EXPECT_EQ(again.err, "filigra: " + file +
                             ": exists; nothing is overwritten (edit it, or remove it first)\n");
    EXPECT_EQ(testing::ReadWhole(file), "{}");
}

}  // namespace
}  // namespace filigra::tools
