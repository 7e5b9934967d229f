// The studio's scenes, in process: documents made and edited one request at a time, the
// record's ranges refused with their reasons, the safe save, the tool's own pictures and
// trace of the saved file, and names and folders kept inside the served folder.
#include "studio/scene_documents.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "studio/json_helpers.h"
#include "studio/studio_api.h"
#include "studio/studio_state.h"
#include "tests/platform/temp_folder.h"
#include "tests/studio/studio_fixture.h"
#include "tests/tools/tool_run.h"
#include "tools/studio_services.h"

namespace filigra::studio {
namespace {

using Json = nlohmann::json;

constexpr const char* kDefinition =
    "START=\"line.KSP\"\r\nMIDDLE=\"line.KSP\"\r\nEND=\"line.KSP\"\r\nCOMMENT=\"\"\r\nHABA=200\r\n";
constexpr const char* kPattern = "<LINE>[3][WIDTH=4][NP=2][XYLIST=0,50,100,50]\r\n";

class SceneDocumentsTest : public testing::StudioFixture {
protected:
    void SetUp() override {
        // A served folder of the definition and pattern the starting scene's line names;
        // the estimate of the lines' drawing calls may be stood in for by a test.
        Serve("examples/patterns", {"plain.KSP"}, [this](StudioConfig& config, StudioServices& services) {
            config.maxBody = 8u << 20;
            services.scenes = tools::ToolSceneServices(FILIGRA_TOOL_PATH);
            auto estimate = services.scenes.estimateLineCalls;
            services.scenes.estimateLineCalls = [this, estimate](const SceneRecords& scene,
                                                                 const std::string& folder) {
                return estimate_ ? estimate_() : estimate(scene, folder);
            };
        });
        ::unlink(File("plain.KSP").c_str());
        testing::WriteBytes(File("line.KZS"), kDefinition);
        testing::WriteBytes(File("line.KSP"), kPattern);
    }

    // A request's answer: its status and its JSON (null for a picture).
    std::pair<int, Json> Post(const std::string& path, const Json& body) {
        last_ = StudioFixture::Post(path, body);
        const bool json = last_.contentType == "application/json";
        return {last_.status, json ? Json::parse(last_.body) : Json()};
    }
    Json Ok(const std::string& path, const Json& body) {
        auto [status, answer] = Post(path, body);
        EXPECT_EQ(status, 200) << path << " " << body.dump() << ": " << answer.dump();
        return answer;
    }
    HttpResponse Get(const std::string& path) { return api_->Handle(Request("GET", path)); }
    std::string File(const std::string& name) const { return (folder_ / name).string(); }
    // Beside the served folder, outside it.
    std::string Outside(const std::string& name) const { return (root_ / name).string(); }

    std::function<double()> estimate_;
    HttpResponse last_;
};

TEST_F(SceneDocumentsTest, ANewSceneIsTheToolsStartingSceneDrawnLive) {
    Json state = Ok("/api/scene/new", {{"name", "s.json"}});
    ASSERT_EQ(state["calls"].size(), 2u);
    EXPECT_EQ(state["calls"][0]["call"], "HatchingDraw");
    EXPECT_EQ(state["calls"][1]["record"]["folder"], "././");
    EXPECT_EQ(state["results"], Json::array({1, 1}));
    EXPECT_TRUE(state["modified"].get<bool>());
    // The hatch's lines are drawn inside its clip; the line after it, without one.
    const Json& layers = state["drawing"]["layers"];
    ASSERT_GE(layers.size(), 2u);
    EXPECT_EQ(layers[0]["clip"], Json::array({40, 30, 240, 30, 240, 190, 40, 190}));
    EXPECT_TRUE(layers.back()["clip"].is_null());
    EXPECT_EQ(state["effects"][0]["angle2"],
              "lines at 135.0 degrees from horizontal, counter-clockwise on the page");
    // Saved, it is the file `filigra new scene` writes.
    Ok("/api/scene/save", {{"doc", state["doc"]}});
    const tools::ToolRun run = tools::Tool({"new", "scene", File("t.json")});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(testing::ReadBytes(File("s.json")).size() > 0, true);
    EXPECT_EQ(tools::Tool({"trace", File("s.json")}).out, tools::Tool({"trace", File("t.json")}).out);
}

// Every field set through the server: the range table's reasons reach the page, and a
// refused value changes nothing.
TEST_F(SceneDocumentsTest, FieldsOutOfTheRecordsRangeAreRefusedWithTheReason) {
    const Json state = Ok("/api/scene/new", {{"name", "s.json"}});
    const Json doc = state["doc"];
    struct Row {
        int call;
        const char* key;
        Json value;
        int status;
        const char* reason;
    };
    // The rows run in order on one document, so each sees the values taken before it. Here 400
    // means a value of the wrong type, a field the record does not have or a call index past the
    // last; 422 means a value the record or the served folder does not allow. In the refused
    // limitRect, left and right are both 50, which breaks left < right.
    const Row rows[] = {
        {0, "style1", 5, 200, ""},
        {0, "style1", 6, 422, "style1 must lie from 0 to 5: a style of 6 or more draws solid"},
        {0, "angle1", 30.5, 200, ""},
        {0, "angle1", 361, 422, "angle1 must lie from -360 to 360"},
        {0, "scale2", 0, 422, "scale2 must lie above 0 up to 1000"},
        {0, "width1", 1.5, 422, "width1 must be a whole number"},
        {0, "width1", "3", 400, "width1 must be a number"},
        {0, "lineRed", 256, 422, "low 8 bits"},
        {0, "limitRect", {50, 40, 200, 150}, 200, ""},
        {0, "limitRect", {50, 40, 50, 150}, 422, "left < right"},
        {0, "limitRect", nullptr, 200, ""},
        {0, "vertexCount", 4, 200, ""},
        {0, "vertexCount", 5, 422, "vertexCount must lie from 0 to the number of vertices (4)"},
        {0, "definitionMode", 2, 400, "is no field of a HatchingDraw record"},
        {1, "patternLengthBase", 1, 422, "refuses the record"},
        {1, "bandWidthBase", 2, 200, ""},
        {1, "definitionMode", 4000, 422, "definitionMode must lie from 0 to 3999"},
        {1, "definitionMode", 2, 200, ""},
        {1, "folder", "./", 422, "fewer than 3 characters"},
        {1, "folder", "abc", 422, "folder must end in /"},
        {1, "folder", "../", 422, "lies outside the served folder"},
        {1, "folder", "././", 200, ""},
        {1, "definitionName", "../../etc/x.KZS", 422, "lies outside the served folder"},
        {1, "definitionName", "line.KZS", 200, ""},
        {1, "angle1", 3, 400, "is no field of a KazariSenDraw record"},
        {2, "lineRed", 0, 400, "\"call\" must lie from 0 to 1"},
    };
    std::size_t steps = 0;
    for (const Row& row : rows) {
        auto [status, answer] = Post(
            "/api/scene/edit",
            {{"doc", doc}, {"op", "set"}, {"call", row.call}, {"key", row.key}, {"value", row.value}});
        EXPECT_EQ(status, row.status) << row.key << " " << row.value.dump() << ": " << answer.dump();
        if (status == 200) {
            ++steps;
            // A value taken must read back as it was sent. A refused one must give its reason
            // somewhere in the error text, so the table can hold just the telling part.
            EXPECT_EQ(answer["calls"][row.call]["record"][row.key], row.value) << row.key;
        } else {
            EXPECT_NE(answer["error"].get<std::string>().find(row.reason), std::string::npos)
                << row.key << ": " << answer["error"];
        }
    }
    // Only the values taken are undo steps.
    for (std::size_t i = 0; i < steps; ++i) {
        // Nine rows are taken. One sets folder to "././", which a new scene already has, so a set
        // that leaves the value as it was is an undo step too.
        Ok("/api/scene/undo", {{"doc", doc}});
    }
    // The ninth undo has emptied the history; had a refused row left a step, this undo would
    // succeed.
    EXPECT_EQ(Post("/api/scene/undo", {{"doc", doc}}).first, 409);
    const Json back = Ok("/api/scene/edit", {{"doc", doc}, {"op", "redraw"}});
    EXPECT_EQ(back["calls"], state["calls"]);
}

TEST_F(SceneDocumentsTest, VerticesCallsAndPresets) {
    const Json doc = Ok("/api/scene/new", {{"name", "s.json"}})["doc"];
    // A drag is one undo step.
    for (int x = 41; x <= 45; ++x) {
        // The five edits share the group "drag-1" and merge: one undo goes from x = 45 back to the
        // starting 40, not to 44, and one redo returns to 45.
        Ok("/api/scene/edit", {{"doc", doc}, {"op", "vertices"}, {"call", 0}, {"group", "drag-1"},
                               {"vertices", {{x, 30}, {240, 30}, {240, 190}, {40, 190}}}});
    }
    Json state = Ok("/api/scene/undo", {{"doc", doc}});
    EXPECT_EQ(state["calls"][0]["record"]["vertices"][0], Json::array({40, 30}));
    state = Ok("/api/scene/redo", {{"doc", doc}});
    EXPECT_EQ(state["calls"][0]["record"]["vertices"][0], Json::array({45, 30}));
    // A hatch keeps 3 vertices and a line 2; vertexCount follows the list.
    EXPECT_EQ(Post("/api/scene/edit", {{"doc", doc}, {"op", "vertices"}, {"call", 0},
                                       {"vertices", {{0, 0}, {10, 0}}}})
                  .first,
              422);
    // Two vertices are enough for a line, and vertexCount becomes 2 though the request does not
    // name it.
    state = Ok("/api/scene/edit", {{"doc", doc}, {"op", "vertices"}, {"call", 1},
                                   {"vertices", {{0, 0}, {100, 0}}}});
    EXPECT_EQ(state["calls"][1]["record"]["vertexCount"], 2);
    // One past the largest coordinate: 10000000 is accepted in the last test below.
    EXPECT_EQ(Post("/api/scene/edit", {{"doc", doc}, {"op", "vertices"}, {"call", 1},
                                       {"vertices", {{0, 0}, {10000001, 0}}}})
                  .first,
              400);
    // Reordered: the line is drawn first.
    state = Ok("/api/scene/edit", {{"doc", doc}, {"op", "move"}, {"call", 1}, {"to", 0}});
    EXPECT_EQ(state["calls"][0]["call"], "KazariSenDraw");
    EXPECT_TRUE(state["drawing"]["layers"][0]["clip"].is_null());
    // The new hatch goes to the end, giving line, dragged hatch, new hatch. Removing call 0 then
    // brings the dragged hatch to the front, which its first vertex (45,30) confirms below.
    state = Ok("/api/scene/edit", {{"doc", doc}, {"op", "add"}, {"call", "HatchingDraw"}});
    EXPECT_EQ(state["calls"].size(), 3u);
    state = Ok("/api/scene/edit", {{"doc", doc}, {"op", "remove"}, {"call", 0}});
    EXPECT_EQ(state["calls"][0]["call"], "HatchingDraw");
    // Presets change the sets only.
    state = Ok("/api/scene/edit", {{"doc", doc}, {"op", "preset"}, {"call", 0}, {"preset", "single"}});
    EXPECT_EQ(state["calls"][0]["record"]["style2"], 0);
    EXPECT_EQ(state["calls"][0]["record"]["vertices"][0], Json::array({45, 30}));
    state = Ok("/api/scene/edit", {{"doc", doc}, {"op", "preset"}, {"call", 0}, {"preset", "dashed"}});
    EXPECT_EQ(state["calls"][0]["record"]["style1"], 3);
    EXPECT_EQ(state["calls"][0]["record"]["style2"], 0);
    state = Ok("/api/scene/edit", {{"doc", doc}, {"op", "preset"}, {"call", 0}, {"preset", "cross"}});
    EXPECT_EQ(state["calls"][0]["record"]["angle1"], state["calls"][0]["record"]["angle2"]);
    EXPECT_EQ(Post("/api/scene/edit", {{"doc", doc}, {"op", "preset"}, {"call", 0}, {"preset", "x"}}).first, 400);
    // The canvas: 1 to 8192 a side.
    EXPECT_EQ(Post("/api/scene/edit", {{"doc", doc}, {"op", "canvas"}, {"width", 8193},
                                       {"height", 10}, {"background", {0, 0, 0}}})
                  .first,
              400);
    state = Ok("/api/scene/edit", {{"doc", doc}, {"op", "canvas"}, {"width", 8192}, {"height", 10},
                                   {"background", {1, 2, 3}}});
    EXPECT_EQ(state["canvas"]["background"], Json::array({1, 2, 3}));
}

// A scene's save is the library's save, as every other file's: the file's permissions stay,
// and nothing in the save's way (a FIFO or a link of an old temporary name, a link of a
// new one) is opened or followed; a scene with other names (hard links) is not written.
TEST_F(SceneDocumentsTest, ASceneSaveKeepsThePermissionsAndWritesThroughNothing) {
    const std::string outside = Outside("outside.txt");
    testing::WriteBytes(outside, "outside");
    const Json doc = Ok("/api/scene/new", {{"name", "s.json"}})["doc"];
    Ok("/api/scene/save", {{"doc", doc}});
    ASSERT_EQ(::chmod(File("s.json").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(File("s.json.saving").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(outside.c_str(), File("s.json.saving.tmp").c_str()), 0);
    Ok("/api/scene/edit", {{"doc", doc}, {"op", "set"}, {"call", 0}, {"key", "width1"}, {"value", 2}});
    EXPECT_TRUE(Ok("/api/scene/save", {{"doc", doc}})["saved"].get<bool>());
    EXPECT_EQ(::filigra::testing::StatOf(File("s.json")).st_mode & 07777, 0600u);
    EXPECT_EQ(Json::parse(testing::ReadBytes(File("s.json")))["calls"][0]["record"]["width1"], 2);
    EXPECT_EQ(testing::ReadBytes(outside), "outside");
    // Other names: shown, drawn, never written.
    ASSERT_EQ(::link(File("s.json").c_str(), Outside("other-name.json").c_str()), 0);
    const Json state = Ok("/api/scene/open", {{"name", "s.json"}});
    EXPECT_TRUE(state["readOnly"].get<bool>());
    EXPECT_NE(state.value("readOnlyReason", "").find("hard links"), std::string::npos);
    EXPECT_FALSE(state["drawing"].is_null());
    const std::string before = testing::ReadBytes(File("s.json"));
    EXPECT_EQ(Post("/api/scene/save", {{"doc", state["doc"]}, {"overwriteChanged", true}}).first,
              409);
    EXPECT_EQ(testing::ReadBytes(File("s.json")), before);
}

// Another program swaps the scene for a link to a scene outside while the tool traces it:
// the tool, started confined as the studio is, never reads the outside scene. A bounded
// number of traces (800), each checked.
TEST_F(SceneDocumentsTest, ASceneSwappedForALinkOutWhileItIsTracedShowsNothingOfIt) {
    const Json doc = Ok("/api/scene/new", {{"name", "s.json"}})["doc"];
    Ok("/api/scene/save", {{"doc", doc}});
    Json scene = Json::parse(testing::ReadBytes(File("s.json")));
    scene["calls"][0]["record"]["vertices"][0] = Json::array({41, 31});
    scene["calls"][0]["record"]["vertices"][1] = Json::array({241, 31});
    testing::WriteBytes(Outside("outside.json"), scene.dump());  // clip 41 31 241 31 ...
    ASSERT_EQ(::symlink(Outside("outside.json").c_str(), File("link.tmp").c_str()), 0);
    ASSERT_EQ(::link(File("s.json").c_str(), File("file.tmp").c_str()), 0);
    std::atomic<bool> done{false};
    std::thread other([&] {
        while (!done) {
            ::link(File("link.tmp").c_str(), File("link2.tmp").c_str());
            ::rename(File("link2.tmp").c_str(), File("s.json").c_str());
            ::link(File("file.tmp").c_str(), File("file2.tmp").c_str());
            ::rename(File("file2.tmp").c_str(), File("s.json").c_str());
        }
    });
    int outsideShown = 0;
    int traced = 0;
    for (int i = 0; i < 800; ++i) {
        auto [status, answer] = Post("/api/scene/trace", {{"doc", doc}});
        if (status == 200) {
            ++traced;
            outsideShown += answer["trace"].get<std::string>().find("41 31 241 31") != std::string::npos;
        }
    }
    done = true;
    other.join();
    EXPECT_GT(traced, 0);
    EXPECT_EQ(outsideShown, 0);
}

TEST_F(SceneDocumentsTest, SavedScenesAreDrawnAndTracedByTheToolItself) {
    const Json doc = Ok("/api/scene/new", {{"name", "s.json"}})["doc"];
    Ok("/api/scene/save", {{"doc", doc}});
    for (const char* format : {"png", "svg", "pdf"}) {
        auto [status, answer] = Post("/api/scene/picture", {{"doc", doc}, {"format", format}});
        ASSERT_EQ(status, 200) << format;
        const std::string bytes = last_.body;
        const std::string out = Outside("tool.") + format;
        // The tool as its own process, as a user runs it.
        const std::string command = std::string(FILIGRA_TOOL_PATH) + " render '" + File("s.json") +
                                    "' -o '" + out + "' --force";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // A PDF carries the second it was made in; everything else is the same bytes.
        auto timeless = [](std::string pdf) {
            const std::size_t at = pdf.find("/CreationDate (");
            if (at != std::string::npos) {
                pdf.erase(at, pdf.find(')', at) - at);
            }
            return pdf;
        };
        EXPECT_EQ(timeless(bytes), timeless(testing::ReadBytes(out))) << format;
        EXPECT_GT(bytes.size(), 100u);
    }
    EXPECT_EQ(Post("/api/scene/picture", {{"doc", doc}, {"format", "gif"}}).first, 400);
    // A line whose definition cannot be used is drawn in red: the picture is made all the
    // same, as the tool makes it.
    ::unlink(File("line.KZS").c_str());
    EXPECT_EQ(Post("/api/scene/picture", {{"doc", doc}, {"format", "png"}}).first, 200);
    EXPECT_EQ(Ok("/api/scene/trace", {{"doc", doc}})["exitCode"], 1);
    testing::WriteBytes(File("line.KZS"), kDefinition);
    const Json trace = Ok("/api/scene/trace", {{"doc", doc}});
    // The pen the library keeps between calls starts afresh in the tool's own process.
    const std::string traced = Outside("tool.trace");
    ASSERT_EQ(std::system((std::string(FILIGRA_TOOL_PATH) + " trace '" + File("s.json") + "' > '" +
                           traced + "'")
                              .c_str()),
              0);
    EXPECT_EQ(trace["trace"], testing::ReadBytes(traced));
    EXPECT_EQ(trace["exitCode"], 0);
}

// The unsaved state is drawn and traced by the tool too, from a private copy of what a save
// would write (never in the served folder, gone after the run), read as the scene's own
// file: its bytes and messages are those of the saved file once it is saved.
TEST_F(SceneDocumentsTest, TheUnsavedStateIsDrawnAndTracedFromAPrivateCopy) {
    auto entries = [](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    };
    const std::vector<std::string> served = entries(folder_.string());
    const Json doc = Ok("/api/scene/new", {{"name", "s.json"}})["doc"];
    // A scene never saved, and a saved one with an edit: the state the page shows.
    std::map<std::string, std::string> unsaved;
    for (int step = 0; step < 2; ++step) {
        if (step == 1) {
            Ok("/api/scene/save", {{"doc", doc}});
            Ok("/api/scene/edit",
               {{"doc", doc}, {"op", "set"}, {"call", 0}, {"key", "angle1"}, {"value", 30}});
            // A change on disk does not matter to the unsaved state.
            testing::WriteBytes(File("s.json"), testing::ReadBytes(File("s.json")) + " ");
        }
        for (const char* format : {"png", "svg"}) {
            auto [status, answer] = Post("/api/scene/picture", {{"doc", doc}, {"format", format}});
            ASSERT_EQ(status, 200) << format << " " << last_.body;
            EXPECT_GT(last_.body.size(), 100u);
            bool marked = false;
            for (const auto& [key, value] : last_.headers) {
                marked = marked || (key == "X-Filigra-Unsaved" && value == "1");
            }
            EXPECT_TRUE(marked);
            unsaved[format] = last_.body;
        }
        const Json trace = Ok("/api/scene/trace", {{"doc", doc}});
        EXPECT_EQ(trace["exitCode"], 0) << trace.dump();
        EXPECT_EQ(trace["unsaved"], true);
        unsaved["trace"] = trace["trace"];
        // Nothing of it in the served folder, nothing left in the private one.
        std::vector<std::string> now = served;
        if (step == 1) {
            now.push_back("s.json");
            std::sort(now.begin(), now.end());
        }
        std::vector<std::string> listed = entries(folder_.string());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, now);
        EXPECT_EQ(entries(temp_), std::vector<std::string>{});
    }
    // Saved, the saved file gives the same bytes.
    Ok("/api/scene/save", {{"doc", doc}, {"overwriteChanged", true}});
    for (const char* format : {"png", "svg"}) {
        ASSERT_EQ(Post("/api/scene/picture", {{"doc", doc}, {"format", format}}).first, 200);
        EXPECT_EQ(last_.body, unsaved[format]) << format;
        for (const auto& [key, value] : last_.headers) {
            EXPECT_NE(key, "X-Filigra-Unsaved");
        }
    }
    const Json trace = Ok("/api/scene/trace", {{"doc", doc}});
    EXPECT_EQ(trace["trace"], unsaved["trace"]);
    EXPECT_FALSE(trace.contains("unsaved"));
    // The messages name the scene, never the copy.
    Ok("/api/scene/edit", {{"doc", doc}, {"op", "set"}, {"call", 0}, {"key", "angle1"}, {"value", 20}});
    ::unlink(File("line.KZS").c_str());
    const Json broken = Ok("/api/scene/trace", {{"doc", doc}});
    EXPECT_EQ(broken["exitCode"], 1);
    EXPECT_NE(broken["messages"].dump().find("s.json"), std::string::npos) << broken["messages"];
    EXPECT_EQ(broken["messages"].dump().find("unsaved"), std::string::npos) << broken["messages"];
    EXPECT_EQ(broken["messages"].dump().find(temp_), std::string::npos) << broken["messages"];
}

// The picture and the trace are held to their budgets as the tool writes them: at the
// budget handed over, one byte less refused (413) with the reason.
TEST_F(SceneDocumentsTest, APictureAndATraceAreBoundedAsTheToolWritesThem) {
    Json doc = Ok("/api/scene/new", {{"name", "s.json"}})["doc"];
    ASSERT_EQ(Post("/api/scene/picture", {{"doc", doc}, {"format", "svg"}}).first, 200);
    const std::size_t picture = last_.body.size();
    const std::size_t trace = Ok("/api/scene/trace", {{"doc", doc}})["trace"].get<std::string>().size();
    for (const std::size_t less : {0, 1}) {
        Restart([&](StudioConfig& config, StudioServices&) {
            config.maxPictureBytes = picture - less;
            config.maxTraceBytes = trace - less;
        });
        doc = Ok("/api/scene/new", {{"name", "s.json"}})["doc"];
        auto [status, answer] = Post("/api/scene/picture", {{"doc", doc}, {"format", "svg"}});
        EXPECT_EQ(status, less == 0 ? 200 : 413) << answer.dump();
        EXPECT_EQ(Post("/api/scene/trace", {{"doc", doc}}).first, less == 0 ? 200 : 413);
        if (less == 1) {
            EXPECT_NE(answer["error"].get<std::string>().find("larger than"), std::string::npos);
        }
    }
}

TEST_F(SceneDocumentsTest, AFileChangedOnDiskIsNeverOverwrittenSilently) {
    const tools::ToolRun made = tools::Tool({"new", "scene", File("s.json")});
    ASSERT_EQ(made.code, 0);
    const Json doc = Ok("/api/scene/open", {{"name", "s.json"}})["doc"];
    Ok("/api/scene/edit", {{"doc", doc}, {"op", "set"}, {"call", 0}, {"key", "angle1"}, {"value", 30}});
    const std::string other = testing::ReadBytes(File("s.json")) + " ";
    testing::WriteBytes(File("s.json"), other);
    Json answer = Ok("/api/scene/save", {{"doc", doc}});
    EXPECT_EQ(answer["saved"], false);
    EXPECT_EQ(answer["changedOnDisk"], true);
    EXPECT_EQ(testing::ReadBytes(File("s.json")), other);
    answer = Ok("/api/scene/save", {{"doc", doc}, {"overwriteChanged", true}});
    EXPECT_EQ(answer["saved"], true);
    EXPECT_EQ(Json::parse(testing::ReadBytes(File("s.json")))["calls"][0]["record"]["angle1"], 30.0);
    EXPECT_EQ(answer["state"]["modified"], false);
    // Reopened, it is the scene saved.
    const Json again = Ok("/api/scene/open", {{"name", "s.json"}});
    EXPECT_EQ(again["calls"][0]["record"]["angle1"], 30.0);
}

// A change on disk of the same size is a change: the save asks, and the picture and the
// trace, which are of the file on disk, are refused until it is reloaded.
TEST_F(SceneDocumentsTest, AChangeOnDiskOfTheSameSizeIsAChange) {
    const Json doc = Ok("/api/scene/new", {{"name", "s.json"}})["doc"];
    Ok("/api/scene/save", {{"doc", doc}});
    EXPECT_EQ(Post("/api/scene/trace", {{"doc", doc}}).first, 200);
    const std::string saved = testing::ReadBytes(File("s.json"));
    std::string other = saved;
    const std::size_t at = other.find("\"angle1\":45.0");
    ASSERT_NE(at, std::string::npos) << saved;
    other.replace(at, 13, "\"angle1\":46.0");
    ASSERT_EQ(other.size(), saved.size());
    testing::WriteBytes(File("s.json"), other);
    EXPECT_EQ(Post("/api/scene/picture", {{"doc", doc}, {"format", "png"}}).first, 409);
    EXPECT_EQ(Post("/api/scene/trace", {{"doc", doc}}).first, 409);
    Ok("/api/scene/edit", {{"doc", doc}, {"op", "set"}, {"call", 0}, {"key", "angle1"}, {"value", 30}});
    const Json answer = Ok("/api/scene/save", {{"doc", doc}});
    EXPECT_EQ(answer.value("saved", true), false);
    EXPECT_EQ(answer.value("changedOnDisk", false), true);
    EXPECT_EQ(testing::ReadBytes(File("s.json")), other);
    // Reloaded, the file on disk is the document's again.
    Ok("/api/scene/reload", {{"doc", doc}});
    EXPECT_EQ(Post("/api/scene/trace", {{"doc", doc}}).first, 200);
}

TEST_F(SceneDocumentsTest, AFileThatDoesNotReadOpensReadOnlyWithTheReadersPosition) {
    testing::WriteBytes(File("bad.json"), "{\n  \"calls\": [\n    { \"call\": \"Hatch\" }\n  ]\n}\n");
    const Json state = Ok("/api/scene/open", {{"name", "bad.json"}});
    EXPECT_EQ(state["readOnly"], true);
    EXPECT_EQ(state["error"],
              "bad.json:3:7: call 0: call: expected \"HatchingDraw\" or \"KazariSenDraw\"");
    EXPECT_EQ(Post("/api/scene/edit", {{"doc", state["doc"]}, {"op", "add"}, {"call", "HatchingDraw"}}).first,
              409);
    EXPECT_EQ(Post("/api/scene/save", {{"doc", state["doc"]}}).first, 409);
    // The catalogue lists it with the reader's message.
    const HttpResponse list = Get("/api/scenes");
    const Json scenes = Json::parse(list.body)["scenes"];
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]["error"], state["error"]);
}

TEST_F(SceneDocumentsTest, NamesAndFoldersStayInsideTheServedFolder) {
    for (const char* name : {"../s.json", "a/s.json", "s.txt", "", "s..json"}) {
        EXPECT_EQ(Post("/api/scene/new", {{"name", name}}).first, 400) << name;
        EXPECT_EQ(Post("/api/scene/open", {{"name", name}}).first, 400) << name;
    }
    EXPECT_EQ(Post("/api/scene/open", {{"name", "none.json"}}).first, 404);
    // A scene whose line reads a definition outside the folder is not drawn.
    testing::WriteBytes(Outside("line.KZS"), kDefinition);
    testing::WriteBytes(File("out.json"),
                        "{\"calls\": [{\"call\": \"KazariSenDraw\", \"record\": {\"folder\": "
                        "\"../\", \"definitionMode\": 2, \"definitionName\": \"line.KZS\", "
                        "\"vertices\": [[0, 0], [100, 0]], \"patternLengthBase\": 10, "
                        "\"bandWidthBase\": 10}}]}");
    const Json state = Ok("/api/scene/open", {{"name", "out.json"}});
    ASSERT_TRUE(state["drawing"].is_null());
    EXPECT_EQ(state["messages"].at(0), "not drawn in the studio: call 0: folder: \"../\" lies outside the served folder");
    // A definition of the folder that names a pattern outside it: not drawn either.
    testing::WriteBytes(File("far.KZS"),
                        "START=\"../line.KSP\"\r\nMIDDLE=\"line.KSP\"\r\nEND=\"line.KSP\"\r\n"
                        "COMMENT=\"\"\r\nHABA=200\r\n");
    testing::WriteBytes(File("far.json"),
                        "{\"calls\": [{\"call\": \"KazariSenDraw\", \"record\": {\"folder\": "
                        "\"././\", \"definitionMode\": 2, \"definitionName\": \"far.KZS\", "
                        "\"vertices\": [[0, 0], [100, 0]], \"patternLengthBase\": 10, "
                        "\"bandWidthBase\": 10}}]}");
    const Json far = Ok("/api/scene/open", {{"name", "far.json"}});
    ASSERT_TRUE(far["drawing"].is_null());
    EXPECT_EQ(far["messages"].at(0),
              "not drawn in the studio: call 0: its definition names the pattern \"../line.KSP\", "
              "outside the served folder");
    // A new scene over an existing file only when confirmed.
    EXPECT_EQ(Post("/api/scene/new", {{"name", "out.json"}}).first, 409);
    EXPECT_EQ(Post("/api/scene/new", {{"name", "out.json"}, {"replace", true}}).first, 200);
    EXPECT_EQ(Post("/api/scene/edit", {{"doc", 999}, {"op", "redraw"}}).first, 404);
    EXPECT_EQ(Post("/api/scene/nothing", Json::object()).first, 404);
}

// A scene drawn live would hold the one worker for minutes: it is not drawn, with why.
TEST_F(SceneDocumentsTest, DrawingsTooLargeForTheStudioAreNotDrawn) {
    const Json doc = Ok("/api/scene/new", {{"name", "s.json"}})["doc"];
    // Three stretches of 10000000 make a line of 30000000 units, though each coordinate by itself
    // is within its range.
    Json state = Ok("/api/scene/edit", {{"doc", doc}, {"op", "vertices"}, {"call", 1},
                                        {"vertices", {{0, 0}, {10000000, 0}, {0, 0}, {10000000, 0}}}});
    ASSERT_TRUE(state["drawing"].is_null());
    EXPECT_NE(state["messages"].at(0).get<std::string>().find("units"), std::string::npos);
    // Without the undo the line would still be too large and could give the first message in place
    // of the hatch.
    Ok("/api/scene/undo", {{"doc", doc}});
    // Here it is the number of hatch lines needed for a triangle with two sides of 10000000 that
    // is too large.
    state = Ok("/api/scene/edit", {{"doc", doc}, {"op", "vertices"}, {"call", 0},
                                   {"vertices", {{0, 0}, {10000000, 0}, {0, 10000000}}}});
    ASSERT_TRUE(state["drawing"].is_null());
    EXPECT_NE(state["messages"].at(0).get<std::string>().find("lines"), std::string::npos);
}

// The largest scene file the studio opens is 4 MiB: at the limit it opens, one byte more
// opens read-only with the reason.
TEST_F(SceneDocumentsTest, AScene4MiBLongOpensAndOneByteMoreDoesNot) {
    constexpr std::size_t kLimit = 4u << 20;
    const std::string scene = "{\"calls\": []}";
    for (const std::size_t size : {kLimit, kLimit + 1}) {
        testing::WriteBytes(File("big.json"), scene + std::string(size - scene.size(), ' '));
        const Json state = Ok("/api/scene/open", {{"name", "big.json"}});
        EXPECT_EQ(state["readOnly"], size > kLimit) << size;
        EXPECT_EQ(state["error"].get<std::string>().find("larger than 4194304 bytes") !=
                      std::string::npos,
                  size > kLimit)
            << size << ": " << state["error"];
        Ok("/api/scene/close", {{"doc", state["doc"]}});
    }
}

// A scene of one call at a limit of what the studio draws live (200 000 hatch lines, 20 000
// units of a decorative line): drawn; one line or unit more: not drawn, with why.
TEST_F(SceneDocumentsTest, TheLimitsOfALiveDrawingHoldAtTheirValue) {
    // Set 1 at angle 0 draws one line per unit of height; set 2 is off.
    auto hatch = [](int height) {
        return "{\"calls\": [{\"call\": \"HatchingDraw\", \"record\": {\"vertices\": [[0, 0], "
               "[10, 0], [10, " + std::to_string(height) + "], [0, " + std::to_string(height) +
               "]], \"style1\": 1, \"width1\": 1, \"spacing1\": 1, \"angle1\": 0.0, "
               "\"scale1\": 1.0, \"style2\": 0, \"fillBackground\": 0}}]}";
    };
    // line.KZS has HABA=200: a unit is the pattern length base long.
    auto line = [](int length) {
        return "{\"calls\": [{\"call\": \"KazariSenDraw\", \"record\": {\"folder\": \"././\", "
               "\"definitionMode\": 2, \"definitionName\": \"line.KZS\", \"vertices\": [[0, 0], "
               "[" + std::to_string(length) + ", 0]], \"patternLengthBase\": 2, "
               "\"bandWidthBase\": 10}}]}";
    };
    struct Case {
        std::string scene;
        bool drawn;
        const char* reason;
    };
    const Case cases[] = {
        {hatch(200000), true, ""},
        {hatch(200001), false, "more than 200000 lines"},
        {line(40000), true, ""},
        {line(40002), false, "more than 20000 units"},
    };
    for (const Case& c : cases) {
        testing::WriteBytes(File("limit.json"), c.scene);
        const Json state = Ok("/api/scene/open", {{"name", "limit.json"}});
        ASSERT_EQ(state["readOnly"], false) << state["error"];
        EXPECT_EQ(!state["drawing"].is_null(), c.drawn) << c.scene;
        if (!c.drawn) {
            EXPECT_NE(state["messages"].at(0).get<std::string>().find(c.reason), std::string::npos)
                << state["messages"];
        }
        Ok("/api/scene/close", {{"doc", state["doc"]}});
    }
}

// The whole drawing is bounded before it starts: the lines' units times what a unit of each
// definition draws (its pattern's records counted, as `render --along` estimates) and the
// hatches' lines, all calls together; the scene list's thumbnails share one such budget.
TEST_F(SceneDocumentsTest, AScenesDrawingIsBoundedByItsEstimateBeforeItIsDrawn) {
    // The budget lowered, so that a small pattern passes it: a line of 1 000-record units.
    Restart([](StudioConfig& config, StudioServices&) { config.maxDrawingCalls = 20000; });
    std::string big;
    for (int i = 0; i < 1000; ++i) {
        big += "<LINE>[3][WIDTH=1][NP=2][XYLIST=0," + std::to_string(i % 100) + ",100," +
               std::to_string(i % 100) + "]\r\n";
    }
    testing::WriteBytes(File("big.KSP"), big);
    testing::WriteBytes(File("big.KZS"), "START=\"big.KSP\"\r\nMIDDLE=\"big.KSP\"\r\nEND=\"big.KSP\"\r\n"
                                         "COMMENT=\"\"\r\nHABA=200\r\n");
    const Json doc = Ok("/api/scene/new", {{"name", "s.json"}})["doc"];
    Ok("/api/scene/save", {{"doc", doc}});
    Json scene = Json::parse(testing::ReadBytes(File("s.json")));
    scene["calls"][1]["record"]["definitionName"] = "big.KZS";
    scene["calls"][1]["record"]["vertices"] = Json::array({Json::array({0, 250}), Json::array({2000, 250})});
    scene["calls"][1]["record"]["vertexCount"] = 2;
    testing::WriteBytes(File("big.json"), scene.dump());
    const Json opened = Ok("/api/scene/open", {{"name", "big.json"}});
    EXPECT_TRUE(opened["drawing"].is_null());
    EXPECT_NE(opened["messages"].dump().find("drawing calls"), std::string::npos)
        << opened["messages"].dump();
    const Json list = Json::parse(Get("/api/scenes").body);
    for (const Json& item : list["scenes"]) {
        EXPECT_EQ(item["drawing"].is_null(), item["name"] == "big.json") << item["name"];
    }

    // At the budget a scene is drawn, one call past it not. The estimate of the lines is
    // stood in for, on a scene of one line and no hatch.
    Ok("/api/scene/edit", {{"doc", doc}, {"op", "remove"}, {"call", 0}});
    double lineCalls = 0;
    estimate_ = [&lineCalls] { return lineCalls; };
    for (const double calls : {20000.0, 20001.0}) {
        lineCalls = calls;
        const Json state = Ok("/api/scene/edit", {{"doc", doc}, {"op", "redraw"}});
        EXPECT_EQ(state["drawing"].is_null(), calls > 20000.0) << calls;
    }
}

// The studio never changes its working folder, so a scene draws even when the folder it
// was started in has gone (its relative names are resolved beneath the served folder).
TEST_F(SceneDocumentsTest, DrawingAScenesLeavesTheWorkingFolderAlone) {
    char before[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    const std::string gone = Outside("gone");
    ASSERT_EQ(::mkdir(gone.c_str(), 0700), 0);
    ASSERT_EQ(::chdir(gone.c_str()), 0);
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    testing::WriteBytes(File("line.KZS"), kDefinition);
    const Json state = Ok("/api/scene/new", {{"name", "s.json"}});
    EXPECT_EQ(state["results"], Json::array({1, 1})) << state["messages"].dump();
    char after[4096];
    const bool stillGone = ::getcwd(after, sizeof after) == nullptr;
    EXPECT_TRUE(stillGone) << "the working folder was changed to " << after;
    ASSERT_EQ(::chdir(before), 0);
}

}  // namespace
}  // namespace filigra::studio
