// Reading scenes: every key into its record field, and every kind of bad scene refused with
// the file, the call's index and the key, exit code 2 and nothing on standard output.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/cp932_text.h"
#include "tools/scene.h"

namespace filigra::tools {
namespace {

// A scene of one call with the given record text.
std::string OneCall(const std::string& call, const std::string& record) {
    // The record text is pasted in as it stands, with no escaping or checking, so a test can pass
    // text that is not valid JSON, such as a bare NaN. The result stays on one line, and that
    // fixes the columns in the expected messages: with HatchingDraw, 47 characters come before the
    // record text, so its first key is at 1:48, and the value in "angle1": NaN, ten characters
    // further on, is at 1:58.
    return R"({"calls": [{"call": ")" + call + R"(", "record": {)" + record + "}}]}";
}
std::string Hatch(const std::string& record) { return OneCall("HatchingDraw", record); }
// KazariSenDraw is one character longer than HatchingDraw, so the first key of this record is at
// column 49, not 48. Expected messages with a column have to allow for that.
std::string KazariSen(const std::string& record) { return OneCall("KazariSenDraw", record); }

// Neighbouring keys get different values, so a value that lands in the field beside its own makes
// a check fail. A new record field needs a key here and a check below.
TEST(SceneTest, HatchingDrawKeysFillTheirFields) {
    const Scene scene =
        ParseScene(Hatch(R"("lineRed": 1, "lineGreen": 2, "lineBlue": 3, "passValue": 4,
                 "vertices": [[10, 11], [12, 13], [14, 15], [16, 17]], "vertexCount": 3,
                 "limitRect": [20, 21, 22, 23],
                 "style1": 5, "width1": 6, "spacing1": 7, "angle1": 8.5, "scale1": 9.25,
                 "style2": 10, "width2": 11, "spacing2": 12, "angle2": -13, "scale2": 14.75,
                 "fillBackground": 15, "backRed": 16, "backGreen": 17, "backBlue": 18)"),
                   "s.json");
    ASSERT_EQ(scene.calls.size(), 1u);
    EXPECT_FALSE(scene.hasCanvas);
    // The scene is const, but its calls are held through pointers, so the call itself can still be
    // bound to a non-const reference.
    SceneCall& call = *scene.calls[0];
    EXPECT_EQ(call.Kind(), CallKind::kHatchingDraw);
    const HatchingParams& r = call.Hatching();
    EXPECT_EQ(r.lineRed, 1);
    EXPECT_EQ(r.lineGreen, 2);
    EXPECT_EQ(r.lineBlue, 3);
    EXPECT_EQ(r.passValue, 4);
    // The array has four pairs and the key says 3: a count that is given wins over the size of the
    // array.
    EXPECT_EQ(r.vertexCount, 3);
    // ASSERT rather than EXPECT: a null pointer has to end the test here, before the next lines
    // read through it.
    ASSERT_NE(r.vertices, nullptr);
    EXPECT_EQ(r.vertices[0].x, 10);
    // The fourth point lies past vertexCount but is still stored, so a smaller count does not cut
    // the array short.
    EXPECT_EQ(r.vertices[3].y, 17);
    ASSERT_NE(r.limitRect, nullptr);
    EXPECT_EQ(r.limitRect->left, 20);
    EXPECT_EQ(r.limitRect->top, 21);
    EXPECT_EQ(r.limitRect->right, 22);
    EXPECT_EQ(r.limitRect->bottom, 23);
    EXPECT_EQ(r.style1, 5);
    EXPECT_EQ(r.width1, 6);
    EXPECT_EQ(r.spacing1, 7);
    // 8.5, 9.25 and 14.75 have exact binary forms, so the doubles can be compared for equality
    // without a tolerance.
    EXPECT_EQ(r.angle1, 8.5);
    EXPECT_EQ(r.scale1, 9.25);
    EXPECT_EQ(r.style2, 10);
    EXPECT_EQ(r.width2, 11);
    EXPECT_EQ(r.spacing2, 12);
    // The scene gives -13 without a decimal point: a double field takes a whole number too.
    EXPECT_EQ(r.angle2, -13.0);
    EXPECT_EQ(r.scale2, 14.75);
    EXPECT_EQ(r.fillBackground, 15);
    EXPECT_EQ(r.backRed, 16);
    EXPECT_EQ(r.backGreen, 17);
    EXPECT_EQ(r.backBlue, 18);
}

TEST(SceneTest, KazariSenDrawKeysFillTheirFields) {
    // "模様/" and "波.KZS" in UTF-8; the record holds them in CP932.
    const Scene scene =
        ParseScene(KazariSen(R"("folder": "模様/", "lineRed": 1, "lineGreen": 2, "lineBlue": 3,
                     "definitionMode": 4, "definitionName": "波.KZS", "passValue": 5,
                     "vertices": [[10, 11], [12, 13]], "patternLengthBase": 60,
                     "bandWidthBase": 30, "limitRect": [0, 1, 800, 600])"),
                   "s.json");
    ASSERT_EQ(scene.calls.size(), 1u);
    SceneCall& call = *scene.calls[0];
    EXPECT_EQ(call.Kind(), CallKind::kKazariSenDraw);
    EXPECT_STREQ(call.ExportName(), "KazariSenDraw");
    const KazariSenParams& r = call.KazariSen();
    // Each character becomes two bytes, and the second can look like ASCII: 0x6c is also the
    // letter l. The hex escape ends at the slash because a slash is no hex digit; a following
    // letter from a to f would be read as part of it.
    EXPECT_STREQ(r.folder, "\x96\xcd\x97\x6c/");
    ASSERT_NE(r.definitionName, nullptr);
    EXPECT_STREQ(r.definitionName, "\x94\x67.KZS");
    EXPECT_EQ(r.lineRed, 1);
    EXPECT_EQ(r.lineGreen, 2);
    EXPECT_EQ(r.lineBlue, 3);
    EXPECT_EQ(r.definitionMode, 4);
    EXPECT_EQ(r.passValue, 5);
    // The scene has no vertexCount key, so the 2 comes from the number of pairs in the array.
    EXPECT_EQ(r.vertexCount, 2);
    ASSERT_NE(r.vertices, nullptr);
    EXPECT_EQ(r.vertices[1].x, 12);
    EXPECT_EQ(r.patternLengthBase, 60);
    EXPECT_EQ(r.bandWidthBase, 30);
    ASSERT_NE(r.limitRect, nullptr);
    EXPECT_EQ(r.limitRect->right, 800);
}

// The first call has an empty record and the second has no record key at all; both are accepted
// and give a record of defaults. A missing call key, in contrast, is refused in the table of bad
// scenes further down.
TEST(SceneTest, MissingKeysAreZeroAndNull) {
    const Scene scene = ParseScene(
        R"({"canvas": {"width": 640, "height": 480, "background": [1, 2, 3]},
            "calls": [{"call": "HatchingDraw", "record": {}}, {"call": "KazariSenDraw"}]})",
        "s.json");
    EXPECT_TRUE(scene.hasCanvas);
    EXPECT_EQ(scene.canvas.width, 640);
    EXPECT_EQ(scene.canvas.height, 480);
    EXPECT_EQ(scene.canvas.background[2], 3);
    ASSERT_EQ(scene.calls.size(), 2u);
    const HatchingParams& h = scene.calls[0]->Hatching();
    EXPECT_EQ(h.vertexCount, 0);
    EXPECT_EQ(h.vertices, nullptr);
    EXPECT_EQ(h.limitRect, nullptr);
    EXPECT_EQ(h.scale1, 0.0);
    const KazariSenParams& k = scene.calls[1]->KazariSen();
    EXPECT_EQ(k.definitionName, nullptr);
    // A missing folder is an empty text that can be read at once, while a missing definitionName
    // is a null pointer that has to be tested first.
    EXPECT_EQ(k.folder[0], '\0');
    EXPECT_EQ(k.limitRect, nullptr);
}

// The count is limited only from above, by the size of the array. Zero and negative counts, down
// to the smallest 32-bit value, reach the record unchanged, so code that uses the record has to
// cope with them.
TEST(SceneTest, VertexCountMayBeSmallerThanTheArray) {
    struct Case {
        const char* record;
        // The smallest value is spelt -2147483647 - 1 in the table because 2147483648 does not fit
        // a 32-bit int before the minus sign is applied.
        std::int32_t count;
        // The pointer follows the array and not the count: one pair with a count of 0 keeps its
        // pointer, while an empty array gives null, just as a JSON null does.
        bool hasArray;
    } cases[] = {
        {R"("vertices": [[1, 2], [3, 4], [5, 6]])", 3, true},  // the array's size
        {R"("vertices": [[1, 2], [3, 4], [5, 6]], "vertexCount": 2)", 2, true},
        {R"("vertices": [[1, 2]], "vertexCount": 0)", 0, true},
        {R"("vertices": [[1, 2]], "vertexCount": -2147483648)", -2147483647 - 1, true},
        {R"("vertices": null, "vertexCount": -1)", -1, false},
        {R"("vertices": [])", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        const Scene scene = ParseScene(Hatch(c.record), "s.json");
        EXPECT_EQ(scene.calls[0]->Hatching().vertexCount, c.count);
        EXPECT_EQ(scene.calls[0]->Hatching().vertices != nullptr, c.hasArray);
    }
}

TEST(SceneTest, TextsMustFitTheirFieldsInCp932) {
    // 135 two-byte characters are 270 bytes, 136 are 272: the folder field holds 271.
    std::string fits;
    std::string tooLong;
    for (int i = 0; i < 135; ++i) {
        fits += "模";
    }
    // One more character goes from 270 to 272 bytes and so steps over the limit of 271. In UTF-8
    // the text that fits already takes 135 * 3 = 405 bytes, so the length has to be measured after
    // the conversion to CP932.
    tooLong = fits + "模";
    const Scene scene = ParseScene(KazariSen("\"folder\": \"" + fits + "\""), "s.json");
    EXPECT_EQ(std::strlen(scene.calls[0]->KazariSen().folder), 270u);
    EXPECT_THROW(ParseScene(KazariSen("\"folder\": \"" + tooLong + "\""), "s.json"), SceneError);
    // The definition name goes into 260-byte path fields: 259 bytes fit.
    const std::string name259(259, 'n');
    EXPECT_NO_THROW(ParseScene(KazariSen("\"definitionName\": \"" + name259 + "\""), "s.json"));
    // The piece "n\"" adds the 260th byte of the name and then the closing quote of the JSON text.
    EXPECT_THROW(ParseScene(KazariSen("\"definitionName\": \"" + name259 + "n\""), "s.json"),
                 SceneError);
}

// Conversion is all or nothing: a character without a CP932 form and a malformed UTF-8 sequence
// both make it return false, with no substitute character put in.
TEST(Cp932TextTest, Conversion) {
    struct Case {
        const char* utf8;
        bool ok;
        const char* cp932;
    } cases[] = {
        {"", true, ""},
        {"wave.KZS", true, "wave.KZS"},
        {"模様", true, "\x96\xcd\x97\x6c"},
        {"\xef\xbd\xb1", true, "\xb1"},  // half-width katakana A: one byte
        {"C:\\x\\", true, "C:\\x\\"},
        {"\xf0\x9f\x98\x80", false, ""},  // an emoji: no CP932 form
        {"\xc3\xa9", false, ""},          // e with acute: no CP932 form
        {"\xff", false, ""},              // not UTF-8
        {"\xe6\xa8", false, ""},          // a cut-off sequence
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string out;
        EXPECT_EQ(Utf8ToCp932(c.utf8, &out), c.ok);
        // The output is compared only after a success. What it holds after a failure is not fixed
        // by this test, so callers should go by the return value.
        if (c.ok) {
            EXPECT_EQ(out, c.cp932);
        }
    }
}

// Runs the tool on a scene file written to a folder of the test's own.
class BadSceneTest : public ::testing::Test {
protected:
    // The folder carries the test's name, so tests of this fixture that run at the same time do
    // not write over each other's bad.json. A folder that already exists is accepted.
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("filigra_bad_scene_" +
                   std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(folder_);
    }
    // This runs after a failed assertion as well, so a failing test still removes its folder.
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Runs the whole trace command inside the test process, with string streams in place of the
    // standard ones, and returns its exit code. Each call overwrites the same bad.json, so one
    // test can go through many scenes in turn.
    int Trace(const std::string& text, std::string* out, std::string* err) {
        const std::string path = (folder_ / "bad.json").string();
        // Binary mode keeps each newline a single byte on every platform. The stream is a
        // temporary that closes at the end of this statement, so the text is on disk before the
        // tool opens the file.
        std::ofstream(path, std::ios::binary) << text;
        // The array points into path, which therefore has to live until RunFiligra returns. The 3
        // passed below is the number of entries here, program name included.
        const char* argv[] = {"filigra", "trace", path.c_str()};
        std::ostringstream o;
        std::ostringstream e;
        const int code = RunFiligra(3, argv, o, e);
        *out = o.str();
        *err = e.str();
        return code;
    }

    std::filesystem::path folder_;
};

// Positions are line and column, both counted from 1, and they point at the key's opening quote or
// at the text that could not be read. In {"calls": [], "title": "x"} the first 14 characters end
// with the space after the comma, so title is reported at 1:15.
TEST_F(BadSceneTest, EveryFaultNamesTheFileTheCallAndTheKey) {
    struct Case {
        std::string scene;
        // This is searched for as a part of the error, so a case may leave out the position or the
        // end of the message. The case with zzzzzz ends in a newline to show that no suggestion
        // follows when no valid key is near.
        std::string message;  // expected in the error, after the file name
    } cases[] = {
        // JSON syntax: line and column.
        {"{\n  \"calls\": [\n  }\n}", "bad.json:3:3: "},
        {"", "bad.json:1:1: "},
        {Hatch(R"("angle1": NaN)"), "bad.json:1:58: call 0: angle1: syntax error"},
        {Hatch(R"("scale1": Infinity)"), "call 0: scale1: syntax error"},
        {Hatch(R"("scale1": -Infinity)"), "call 0: scale1: syntax error"},
        {R"({"calls": []} [])", "bad.json:1:15: "},
        // Numbers beyond a double.
        {Hatch(R"("angle1": 1e400)"), "bad.json: call 0: angle1: number too large for a double"},
        {Hatch(R"("vertices": [[0, -1e999]])"), "call 0: vertices: number too large"},
        // Unknown keys, at every level.
        {Hatch(R"("widht1": 1)"),
         "bad.json:1:48: call 0: widht1: unknown key of a HatchingDraw record (did you mean "
         "'width1'?)"},
        {Hatch(R"("folder": "a/")"), "call 0: folder: unknown key of a HatchingDraw record"},
        {KazariSen(R"("style1": 1)"), "call 0: style1: unknown key of a KazariSenDraw record"},
        {R"({"calls": [{"call": "HatchingDraw", "recrod": {}}]})", "call 0: recrod: unknown key"},
        {R"({"calls": [], "title": "x"})", "bad.json:1:15: title: unknown key"},
        {R"({"canvas": {"depth": 1}, "calls": []})", "canvas: depth: unknown key"},
        // The key's own line and column, the nearest valid key where one is near.
        {"{\n  \"calls\": [],\n  \"canvs\": {}\n}",
         "bad.json:3:3: canvs: unknown key (did you mean 'canvas'?)"},
        {"{\"calls\": [\n {\"call\": \"KazariSenDraw\",\n  \"record\": {\"definitonName\": "
         "\"a\"}}]}",
         "bad.json:3:14: call 0: definitonName: unknown key of a KazariSenDraw record (did you "
         "mean 'definitionName'?)"},
        {R"({"calls": [{"call": "HatchingDraw", "recrod": {}}]})",
         "bad.json:1:37: call 0: recrod: unknown key (did you mean 'record'?)"},
        {R"({"calls": [{"call": "HatchingDraw"}, 7]})",
         "bad.json:1:38: call 1: expected an object"},
        {R"({"calls": [], "zzzzzz": 1})", "bad.json:1:15: zzzzzz: unknown key\n"},
        // Canvas colours are read whole: 0 to 255 only.
        {R"({"canvas": {"background": [256, 0, 0]}, "calls": []})",
         "canvas: background: a colour component is 0 to 255, not 256"},
        {R"({"canvas": {"background": [0, -1, 0]}, "calls": []})",
         "canvas: background: a colour component is 0 to 255, not -1"},
        {Hatch(R"("width1": 1, "width1": 2)"), "call 0: width1: key given twice"},
        // The call's index.
        {R"({"calls": [{"call": "HatchingDraw"}, {"call": "HatchingDraw", "record": {"x": 1}}]})",
         "call 1: x: unknown key"},
        {R"({"calls": [{"call": "HatchDraw"}]})", "call 0: call: expected \"HatchingDraw\""},
        {R"({"calls": [{"record": {}}]})", "call 0: call: missing"},
        {R"({"calls": [{"call": "HatchingDraw", "record": 5}]})", "call 0: record: expected"},
        {R"({"calls": [7]})", "call 0: expected an object"},
        // Wrong types.
        {Hatch(R"("width1": "1")"), "call 0: width1: expected an integer"},
        {Hatch(R"("width1": 1.5)"), "call 0: width1: not an integer"},
        {Hatch(R"("width1": true)"), "call 0: width1: expected an integer"},
        {Hatch(R"("angle1": "45")"), "call 0: angle1: expected a number"},
        {Hatch(R"("angle1": null)"), "call 0: angle1: expected a number"},
        {Hatch(R"("vertices": [[1, 2, 3]])"), "call 0: vertices: expected an array of [x, y]"},
        {Hatch(R"("vertices": [[1, 2.5]])"), "call 0: vertices: not an integer"},
        {Hatch(R"("vertices": {"x": 1})"), "call 0: vertices: expected an array"},
        {Hatch(R"("limitRect": [1, 2, 3])"), "call 0: limitRect: expected [left, top"},
        {KazariSen(R"("folder": null)"), "call 0: folder: expected a text"},
        {KazariSen(R"("definitionName": 3)"), "call 0: definitionName: expected a text"},
        {R"({"calls": {}})", "bad.json:1:2: calls: expected an array"},
        {R"({"canvas": {"background": [1, 2]}, "calls": []})", "canvas: background: expected"},
        {"[]", "bad.json: a scene is an object"},
        {"{}", "bad.json: calls: missing"},
        // Out of the signed 32-bit range.
        {Hatch(R"("width1": 2147483648)"), "call 0: width1: out of the signed 32-bit range"},
        {Hatch(R"("width1": -2147483649)"), "call 0: width1: out of the signed 32-bit range"},
        {Hatch(R"("width1": 99999999999999999999999)"), "call 0: width1: out of the signed"},
        {Hatch(R"("width1": 1e10)"), "call 0: width1: out of the signed 32-bit range"},
        {Hatch(R"("limitRect": [0, 0, 4294967296, 1])"), "call 0: limitRect: out of the signed"},
        {R"({"canvas": {"width": 1e12}, "calls": []})", "canvas: width: out of the signed"},
        // A count past the array.
        {Hatch(R"("vertices": [[0, 0], [1, 0], [0, 1]], "vertexCount": 4)"),
         "call 0: vertexCount: larger than the vertices array (3)"},
        {Hatch(R"("vertexCount": 1)"), "call 0: vertexCount: larger than the vertices array (0)"},
        // Texts.
        {KazariSen(R"("definitionName": "\ud83d\ude00.KZS")"),
         "call 0: definitionName: the text has a character that CP932 cannot represent"},
        {KazariSen(R"("folder": "a\u0000b")"), "call 0: folder: the text holds U+0000"},
        {KazariSen("\"folder\": \"" + std::string(272, 'f') + "\""),
         "call 0: folder: the text does not fit its field (271 bytes in CP932)"},
        {KazariSen("\"definitionName\": \"\xff\""), "call 0: definitionName: syntax error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        std::string out;
        std::string err;
        EXPECT_EQ(Trace(c.scene, &out, &err), kExitUsage);
        // One case has a valid call 0 and a bad call 1 and still expects no output, so the whole
        // scene has to be read before any of the trace is written.
        EXPECT_EQ(out, "");
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // Many of the expected messages begin at the call's index, so the file name needs a check
        // of its own.
        EXPECT_NE(err.find("bad.json"), std::string::npos) << err;
    }
}

// A colour outside 0 to 255 is refused in the canvas but accepted in a record, where it brings a
// note on the error stream and leaves the exit code at success. The note gives the low byte: 300 -
// 256 = 44, and -1 has all bits set, which gives 255.
TEST_F(BadSceneTest, ColourThatTheLibraryReadsInPartIsNoted) {
    std::string out;
    std::string err;
    EXPECT_EQ(Trace(Hatch(R"("lineRed": 300, "lineGreen": 255, "backBlue": -1)"), &out, &err),
              kExitOk);
    // The trace is still written: a note does not stop the run.
    EXPECT_NE(out, "");
    EXPECT_NE(err.find("bad.json:1:48: call 0: lineRed: note: 300 is outside 0 to 255: the "
                       "library uses only its low byte, 44\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("call 0: backBlue: note: -1 is outside 0 to 255: the library uses only "
                       "its low byte, 255\n"),
              std::string::npos)
        << err;
    // 255 is the last value inside the range, so it must bring no note.
    EXPECT_EQ(err.find("lineGreen"), std::string::npos) << err;
}

TEST_F(BadSceneTest, UnreadableFiles) {
    // These paths are passed to the tool directly, because Trace would first write a readable
    // bad.json. The fixture's folder exists but missing.json is never written there, and the
    // folder itself is a path that exists without being a file, so it gets a reason of its own.
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {(folder_ / "missing.json").string(), "missing.json: cannot read"},
        {folder_.string(), "cannot read: is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const char* argv[] = {"filigra", "trace", c.path.c_str()};
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunFiligra(3, argv, out, err), kExitUsage);
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
}

}  // namespace
}  // namespace filigra::tools
