// filigra new scene: the starting scene of one hatch and one decorative line, every field
// of both records written, read back and drawn as the scene commands draw it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>
#include <string>

#include "tests/platform/temp_folder.h"
#include "tests/tools/tool_run.h"
#include "tools/commands.h"
#include "tools/scene.h"

namespace filigra::tools {
namespace {

using Json = nlohmann::json;

// Runs the tool's "new scene" command in temporary folders and checks its exit code, its messages
// and the file it leaves. Each test first writes a small pattern and definition, because the
// command refuses a definition it cannot use. Accepted scenes are parsed as JSON for their fields,
// and two tests also pass them to the trace command, which shows that what was written can be
// drawn. The refusal test reuses one scene path, so its order matters: the path must stay absent
// until the first accepted run creates it.
std::set<std::string> Keys(const Json& object) {
    std::set<std::string> keys;
    for (const auto& item : object.items()) {
        keys.insert(item.key());
    }
    return keys;
}

// One straight stroke along the middle of the band, from 0,50 to 100,50. A pattern this plain
// gives the decorative line something to draw with a single file.
const char kLineKsp[] = "<LINE>[3][WIDTH=10][NP=2][XYLIST=0,50,100,50]\r\n";
// Start, middle and end all name the same pattern, so line.KSP has to lie beside any definition
// written from this text, whatever the definition itself is called.
const char kLineKzs[] =
    "START=\"line.KSP\"\r\nMIDDLE=\"line.KSP\"\r\nEND=\"line.KSP\"\r\nCOMMENT=\"\"\r\nHABA=200\r\n";

TEST(NewScene, WritesEveryFieldOfBothRecords) {
    testing::TempFolder temp;
    testing::WriteWhole(temp.File("line.KSP"), kLineKsp);
    testing::WriteWhole(temp.File("line.KZS"), kLineKzs);
    // A second usable definition, so that the command has a choice to make; the message below must
    // name line.KZS.
    testing::WriteWhole(temp.File("more.KZS"), kLineKzs);
    const std::string file = temp.File("start.json");
    // Without --definition: the first definition of the scene's folder.
    const ToolRun run = Tool({"new", "scene", file});
    // Stops the test here on failure, since everything below reads the file this run should have
    // written.
    ASSERT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.out, file + ": new scene, one hatch and one decorative line (././line.KZS)\n");
    EXPECT_EQ(run.err, "");
    const Json scene = Json::parse(testing::ReadWhole(file));
    // The size is asserted before any indexing: operator[] on a const Json does not check that an
    // element exists, while at() throws.
    ASSERT_EQ(scene.at("calls").size(), 2u);
    EXPECT_EQ(scene["calls"][0]["call"], "HatchingDraw");
    // Compared as whole sets, so a field missing from the record fails the test and so does one
    // too many.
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

    // Read as the scene commands read it: the line is drawn in its own colour, and the
    // hatch crosses its two sets.
    const Scene read = ReadScene(file);
    EXPECT_TRUE(read.notes.empty());
    const ToolRun trace = Tool({"trace", file});
    EXPECT_EQ(trace.code, kExitOk) << trace.err;
    EXPECT_NE(trace.out.find("return HatchingDraw 1\n"), std::string::npos);
    EXPECT_NE(trace.out.find("return KazariSenDraw 1\n"), std::string::npos);
    // Colours are packed with red in the low byte, so 255 is full red, the colour a line gets when
    // its definition cannot be used. Its absence shows that line.KZS was really read.
    EXPECT_EQ(trace.out.find(" pen 1 255 "), std::string::npos);  // nothing pure red
    // 45 degrees in both sets: one set falls to the right, the other rises.
    EXPECT_NE(trace.out.find("line 40 67 240 -132 pen 1 10485760 1 0\n"), std::string::npos)
        << trace.out;
    // y grows downwards: this line falls from 30 to 190, while the one above rises from 67 to
    // -132. The pen colour 10485760 is 160 * 65536, which is blue 160 with no red or green.
    EXPECT_NE(trace.out.find("line 63 30 222 190 pen 1 10485760 1 0\n"), std::string::npos)
        << trace.out;
}

// --definition as typed from the current folder, wherever the scene goes: the record's
// folder leads from the scene's folder to the definition's, and the line draws.
TEST(NewScene, TheDefinitionAsTypedFromTheCurrentFolder) {
    testing::TempFolder temp;
    std::filesystem::create_directories(temp.File("defs/deep"));
    std::filesystem::create_directories(temp.File("scenes"));
    testing::WriteWhole(temp.File("defs/line.KSP"), kLineKsp);
    testing::WriteWhole(temp.File("defs/line.KZS"), kLineKzs);
    // The folder expected is the way from the scene to the definition, not from the current
    // folder. Typed in defs, ../scenes/up.json with line.KZS gives ../defs/. A definition beside
    // the scene gives ././ because a folder of two characters such as ./ would be replaced by the
    // library. An absolute definition keeps its absolute folder.
    struct Case {
        std::string cwd;         // relative to the temporary folder
        std::string scene;       // as typed
        std::string definition;  // as typed
        std::string folder;      // the record's folder written
    } cases[] = {
        {"defs", "here.json", "line.KZS", "././"},
        {"defs", "dot.json", "./line.KZS", "././"},
        {"defs", "../scenes/up.json", "line.KZS", "../defs/"},
        {"scenes", "s.json", "../defs/line.KZS", "../defs/"},
        {"", "top.json", "defs/line.KZS", "./defs/"},
        {"defs/deep", "../../scenes/far.json", "../line.KZS", "../defs/"},
        {"", "scenes/abs.json", temp.File("defs/line.KZS"), temp.File("defs") + "/"},
    };
    // The current folder belongs to the whole process, so it is kept here and put back after the
    // loop. The checks in the loop are EXPECTs, which let a failing case run on to that point.
    const std::filesystem::path before = std::filesystem::current_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cwd + ": " + c.scene + " " + c.definition);
        std::filesystem::current_path(temp.File(c.cwd));
        // The note about the folder is looked for in the output of --verbose; the first test,
        // without it, expects an empty error stream.
        const ToolRun run =
            Tool({"new", "scene", c.scene, "--definition", c.definition, "--verbose"});
        EXPECT_EQ(run.code, kExitOk) << run.err;
        EXPECT_NE(run.err.find("filigra: new: note: the line's record has folder \"" +
                               c.folder + "\""),
                  std::string::npos)
            << run.err;
        // The scene's path is as typed, so this read and the trace below must come before the
        // current folder changes again.
        const Json scene = Json::parse(testing::ReadWhole(c.scene));
        EXPECT_EQ(scene["calls"][1]["record"]["folder"], c.folder);
        EXPECT_EQ(scene["calls"][1]["record"]["definitionName"], "line.KZS");
        // Shows that the folder is followed from the scene. For far.json, ../defs/ taken from the
        // current folder defs/deep would lead to defs/defs, which does not exist.
        const ToolRun trace = Tool({"trace", c.scene});
        EXPECT_EQ(trace.code, kExitOk) << trace.err;
        EXPECT_EQ(trace.err, "");
    }
    std::filesystem::current_path(before);
}

TEST(NewScene, TheLinesFolderAndDefinitionAsGiven) {
    testing::TempFolder temp;
    std::filesystem::create_directories(temp.File("patterns"));
    testing::WriteWhole(temp.File("patterns/line.KSP"), kLineKsp);
    testing::WriteWhole(temp.File("patterns/wave.KZS"), kLineKzs);
    // The extension is accepted in capitals too.
    const std::string file = temp.File("mine.JSON");
    // With --folder, the definition is a bare name within that folder, and both go into the record
    // unchanged: patterns/ does not become ./patterns/.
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
    testing::WriteWhole(temp.File("line.KSP"), kLineKsp);
    testing::WriteWhole(temp.File("line.KZS"), kLineKzs);
    // Names all three patterns, but none of the files exists. half.KZS below is the other kind of
    // failure: its pattern exists, but the middle and end are not named.
    testing::WriteWhole(temp.File("none.KZS"),
                        "START=\"a.KSP\"\r\nMIDDLE=\"b.KSP\"\r\nEND=\"c.KSP\"\r\nHABA=200\r\n");
    testing::WriteWhole(temp.File("half.KZS"), "START=\"line.KSP\"\r\n");
    std::filesystem::create_directories(temp.File("empty"));
    struct Case {
        std::vector<std::string> args;
        // The path the message must begin with, which is also the scene that must not exist
        // afterwards.
        std::string name;
        std::string reason;
    } cases[] = {
        {{temp.File("s.txt")}, temp.File("s.txt"), "a scene file's name ends in .json"},
        {{temp.File("ab.jsn")}, temp.File("ab.jsn"), "a scene file's name ends in .json"},
        // A folder of 3 characters is kept by the library; one of 2 is replaced.
        {{file, "--folder", "ab"}, file,
         "--folder must hold at least 3 characters: the library replaces a shorter one with "
         "the host program's folder (write ././ for the scene's folder)"},
        {{file, "--folder", "abc"}, file,
         "--folder must end in / or \\: the library joins it to the name as it is"},
        {{file, "--definition", temp.File("wave.KSP")}, file,
         "--definition: a definition file's name ends in .KZS"},
        // A definition that is not there, in a folder without any, one that is not complete.
        {{file, "--definition", temp.File("gone.KZS")}, file,
         "the line's definition " + temp.File("gone.KZS") + ": No such file or directory"},
        {{temp.File("empty/s.json")}, temp.File("empty/s.json"),
         "no definition (.KZS) in " + temp.File("empty") +
             " for the line; give one with --definition FILE.KZS (or make one with 'filigra "
             "new definition')"},
        {{file, "--definition", temp.File("half.KZS")}, file,
         "the line's definition " + temp.File("half.KZS") + " cannot be used (see 'filigra "
         "check " + temp.File("half.KZS") + "'); nothing written"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"new", "scene"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.code, kExitUsage) << c.reason;
        // Only the first line is compared, so further lines may follow it. Without any newline,
        // npos + 1 wraps to 0 and the empty string fails the comparison. The folder "ab" breaks
        // both folder rules and must report its length, so that rule is checked first.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
                  "filigra: new: " + c.name + ": " + c.reason + "\n");
        EXPECT_FALSE(std::filesystem::exists(c.name));
    }
    // A definition whose patterns are none of them found: each one named.
    const ToolRun none = Tool({"new", "scene", file, "--definition", temp.File("none.KZS")});
    EXPECT_EQ(none.code, kExitUsage);
    // rfind with position 0 can match only at the very start, so this tests the beginning of the
    // message and leaves the details after it to the next check.
    EXPECT_EQ(none.err.rfind("filigra: new: " + file + ": the line's definition " +
                                 temp.File("none.KZS") +
                                 " names no pattern that is found; nothing written\n",
                             0),
              0u)
        << none.err;
    EXPECT_NE(none.err.find("  END pattern: tried \"c.KSP\""), std::string::npos) << none.err;
    EXPECT_FALSE(std::filesystem::exists(file));

    // The same path is accepted once the arguments are right, so the refusals above did not come
    // from the path itself.
    EXPECT_EQ(Tool({"new", "scene", file, "--folder", "././", "--definition", "line.KZS"}).code, kExitOk);
    // Never over an existing file.
    testing::WriteWhole(file, "{}");
    // The definition is a usable one, which leaves the existing file as the reason to refuse. Its
    // content was replaced by {} so that any write would show in the last check.
    const ToolRun again = Tool({"new", "scene", file, "--definition", temp.File("line.KZS")});
    EXPECT_EQ(again.code, kExitUsage);
    EXPECT_EQ(again.err, "filigra: new: " + file +
                             ": exists; nothing is overwritten (edit it, or remove it first)\n");
    EXPECT_EQ(testing::ReadWhole(file), "{}");
}

}  // namespace
}  // namespace filigra::tools
