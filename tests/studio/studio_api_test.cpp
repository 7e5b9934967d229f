// The studio's request handling in process, without sockets: the guards, the names, and
// every request over a temporary copy of the example patterns.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/toolbox.h"
#include "pattern/pattern.h"
#include "platform/confinement.h"
#include "studio/studio_api.h"
#include "studio/web_files.h"
#include "studio/worker.h"
#include "tests/studio/studio_fixture.h"
#include "tools/studio_services.h"

namespace filigra::studio {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The port is part of the session cookie's name, through TokenCookieName, and is also spelled out
// in kHost and in the Host and Origin texts of the tables below. Change them together, or every
// request is refused with 403.
constexpr int kPort = 8123;
// The wrong token in the guard table is 64 letters 'b', as long as this one, so that only the
// content differs. The prefix row there covers a difference in length.
const std::string kToken(64, 'a');
const std::string kHost = "127.0.0.1:8123";
// Small enough to be exceeded by a test body but large enough for the bodies of the other tests. A
// name of kMaxBody letters plus its JSON frame of 11 characters makes 4107 bytes, which gets 413.
constexpr std::size_t kMaxBody = 4096;

using testing::ReadBytes;
using testing::WriteBytes;

class StudioApiTest : public testing::StudioFixture {
protected:
    void SetUp() override {
        Serve("examples/patterns", [](StudioConfig& config, StudioServices&) {
            config.token = kToken;
            config.port = kPort;
            config.maxBody = kMaxBody;
        });
    }
    // The studio again, with smaller budgets of work, so that a test passes them with small
    // files.
    void Restart(double maxDrawingCalls, std::uint64_t maxListingBytes) {
        StudioFixture::Restart([=](StudioConfig& config, StudioServices&) {
            config.maxDrawingCalls = maxDrawingCalls;
            config.maxListingBytes = maxListingBytes;
        });
    }

    // The reason of a request that must be refused with `status`.
    std::string Refused(const std::string& path, const json& body, int status) {
        const HttpResponse response = Post(path, body);
        EXPECT_EQ(response.status, status) << path << " " << body.dump() << ": " << response.body;
        const json answer = json::parse(response.body, nullptr, false);
        // Falls back to the raw body when the answer has no "error" field, so a failed comparison
        // in the caller still shows what the server really sent.
        return answer.is_object() && answer.contains("error") ? answer["error"].get<std::string>()
                                                              : response.body;
    }

    // Maps 100 pattern units to 380 pixels, starting at pixel 50 on both axes: pixel = unit * 380
    // / 100 + 50. Unit 50 is pixel 240 and unit 25 is pixel 145. The hit tests below rely on these
    // numbers.
    static json View() {
        return {{"originX", 50}, {"originY", 50}, {"scaleX", 380}, {"scaleY", 380}};
    }

    // With `convert` false, a file that has problems still opens, but read-only; with true it
    // opens for editing. The answer holds the "doc" id that later requests must send.
    json OpenPattern(const std::string& name, bool convert = false) {
        return Ok("/api/pattern/open", {{"name", name}, {"convert", convert}, {"view", View()}});
    }

    ToolBox toolbox_;
};

// Returns the first header whose name matches exactly, upper and lower case included. A header
// that is absent and one that is empty both give "", which is how the tests check that a header is
// not sent.
std::string HeaderOf(const HttpResponse& response, const std::string& name) {
    for (const auto& [key, value] : response.headers) {
        if (key == name) {
            return value;
        }
    }
    return "";
}

// ---- the guards ----

TEST_F(StudioApiTest, EveryRequestNeedsTheTokenAndTheServersHost) {
    struct Case {
        const char* what;
        std::string method;
        std::string path;
        std::string header;  // the header to change
        std::string value;   // its value; "" removes it
        int status;
    };
    const Case cases[] = {
        {"the page's own file without the token", "GET", "/", "authorization", "", 200},
        {"a script without the token", "GET", "/web/main.js", "authorization", "", 200},
        {"the catalogue without the token", "GET", "/api/catalogue", "authorization", "", 403},
        {"the catalogue with a wrong token", "GET", "/api/catalogue", "authorization",
         "Bearer " + std::string(64, 'b'), 403},
        {"a change without the token", "POST", "/api/pattern/open", "authorization", "", 403},
        {"a token that is a prefix of the right one", "POST", "/api/pattern/open",
         "authorization", "Bearer " + kToken.substr(0, 10), 403},
        {"a foreign host (DNS rebinding)", "GET", "/", "host", "evil.example:8123", 403},
        {"the loopback address with another port", "GET", "/", "host", "127.0.0.1:9999", 403},
        {"no Host header", "GET", "/", "host", "", 403},
        {"localhost with the port", "GET", "/", "host", "localhost:8123", 200},
        {"a change from another site", "POST", "/api/pattern/open", "origin", "http://evil.example",
         403},
        {"a change from the rebinding name", "POST", "/api/pattern/open", "origin",
         "http://evil.example:8123", 403},
        {"a change that is no JSON (a form post)", "POST", "/api/pattern/open", "content-type",
         "application/x-www-form-urlencoded", 415},
        {"a change by GET", "GET", "/api/pattern/edit", "x", "", 405},
        {"a change by PUT", "PUT", "/api/pattern/open", "x", "", 405},
        {"a file that is not the page's", "GET", "/web/../../etc/passwd", "x", "", 404},
    };
    for (const Case& c : cases) {
        HttpRequest request = Request(c.method, c.path, R"({"name":"zigzag.KSP"})");
        // The token in the cookie the studio once set counts for nothing.
        request.headers["cookie"] = "filigra_token_" + std::to_string(kPort) + "=" + kToken;
        if (c.value.empty()) {
            request.headers.erase(c.header);
        } else {
            request.headers[c.header] = c.value;
        }
        const HttpResponse response = api_->Handle(request);
        EXPECT_EQ(response.status, c.status) << c.what << ": " << response.body;
        EXPECT_EQ(HeaderOf(response, "Access-Control-Allow-Origin"), "") << c.what;
        EXPECT_NE(HeaderOf(response, "Content-Security-Policy").find("script-src 'self'"),
                  std::string::npos)
            << c.what;
        if (c.status == 403) {
            EXPECT_EQ(api_->OpenDocuments(), 0u) << c.what << ": nothing was opened";
        }
    }
}

TEST_F(StudioApiTest, TheTokenInTheAddressIsLeftToThePageAndSetsNoCookie) {
    HttpRequest request = Request("GET", "/");
    request.headers.erase("authorization");
    request.query[kTokenName] = kToken;
    const HttpResponse response = api_->Handle(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(HeaderOf(response, "Set-Cookie"), "");
    // The token in the address lets nothing else in.
    request.path = "/api/catalogue";
    EXPECT_EQ(api_->Handle(request).status, 403);
    // The page itself.
    const HttpResponse page = api_->Handle(Request("GET", "/"));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<script type=\"module\" src=\"/web/main.js\">"), std::string::npos);
    EXPECT_EQ(page.body.find("http"), page.body.find("http://www.w3.org"))
        << "the page loads nothing from the network";
}

TEST_F(StudioApiTest, BadBodiesAreRefusedWithAReason) {
    // The body is a plain string, not json, because several rows cannot be built as a json value.
    struct Case {
        const char* what;
        std::string path;
        std::string body;
        int status;
        const char* reason;
    };
    // The status tells the kinds of refusal apart: 400 for a body that cannot be used, 404 for a
    // request or document that does not exist, 413 for size. The last row's number is the largest
    // unsigned 64-bit value. It still parses as a whole number, so the range check has to catch it
    // before it is narrowed to an id. No document is open in this test, so 77 is unknown.
    const Case cases[] = {
        {"malformed JSON", "/api/pattern/open", "{\"name\":", 400, "malformed JSON"},
        {"not an object", "/api/pattern/open", "[1,2]", 400, "JSON object"},
        {"a missing field", "/api/pattern/open", "{}", 400, "is missing"},
        {"a name that is no UTF-8", "/api/pattern/open", "{\"name\":\"\xff\xfe.KSP\"}", 400,
         "malformed JSON"},
        {"a wrong type", "/api/pattern/open", "{\"name\":5}", 400, "must be a text"},
        {"a body over the limit", "/api/pattern/open",
         "{\"name\":\"" + std::string(kMaxBody, 'x') + "\"}", 413, "larger than"},
        {"an unknown request", "/api/format-disk", "{}", 404, "no such request"},
        {"an unknown document", "/api/pattern/draw", "{\"doc\":77}", 404, "no open pattern 77"},
        {"a document id of the wrong type", "/api/pattern/draw", "{\"doc\":\"1\"}", 400,
         "whole number"},
        {"a huge number", "/api/pattern/draw", "{\"doc\":18446744073709551615}", 400, "lie from"},
    };
    for (const Case& c : cases) {
        const HttpResponse response = api_->Handle(Request("POST", c.path, c.body));
        EXPECT_EQ(response.status, c.status) << c.what << ": " << response.body;
        // Searches the raw body, in which a double quote inside a message would be escaped. None
        // of these reasons contains one; a reason that does needs the parsed text that Refused
        // returns.
        EXPECT_NE(response.body.find(c.reason), std::string::npos)
            << c.what << ": " << response.body;
    }
}

TEST_F(StudioApiTest, NamesReachOnlyFilesOfTheServedFolder) {
    WriteBytes(root_ / "outside.KSP", "<LINE>[3][WIDTH=1][NP=2][XYLIST=0,0,1,1]\r\n");
    fs::create_symlink(root_ / "outside.KSP", folder_ / "link-out.KSP");
    fs::create_symlink(folder_ / "wave.KSP", folder_ / "link-in.KSP");
    fs::create_directory(folder_ / "folder.KSP");
    struct Case {
        std::string name;
        const char* reason;
    };
    const Case refused[] = {
        {"../outside.KSP", "folder separator"},
        {"..", "'..'"},
        {"x..KSP", "'..'"},
        {"/etc/passwd.KSP", "folder separator"},
        {"C:x.KSP", "drive letter"},
        {"sub\\x.KSP", "folder separator"},
        {std::string("x\0.KSP", 6), "NUL"},
        {"x\x01.KSP", "control character"},
        {"x.txt", "ends in .KSP"},
        {"", "empty"},
        {"\xf0\x9f\x98\x80.KSP", "CP932"},  // an emoji: no CP932 form
        {std::string(300, 'a') + ".KSP", "too long"},
        {"link-out.KSP", "is a link"},
        // Even a link that stays in the folder: one swapped in looks the same.
        {"link-in.KSP", "is a link"},
        {"folder.KSP", "not a plain file"},
        {"wave\xe3\x80\x9c.KSP", "spells like another"},  // U+301C: opened as U+FF5E
    };
    for (const Case& c : refused) {
        const std::string reason = Refused("/api/pattern/open", {{"name", c.name}}, 400);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << json(c.name) << ": " << json(reason);
    }
    EXPECT_EQ(api_->OpenDocuments(), 0u);
    // A Japanese name travels as UTF-8 to the library as CP932, whose posix files name the
    // system's (UTF-8) file.
    WriteBytes(folder_ / "波.KSP", ReadBytes(folder_ / "wave.KSP"));
    EXPECT_EQ(OpenPattern("波.KSP")["name"], "波.KSP");
}

// ---- the catalogue ----

// One listing reads a budget of bytes of files, and the definitions' thumbnails share one
// budget of drawing calls as their previews estimate them: past either the rest are listed
// by name with the reason, and the worker is not held for them. (The budgets are lowered so
// that small files pass them.)
TEST_F(StudioApiTest, TheCataloguesThumbnailsShareOneBudgetOfBytesAndDrawingCalls) {
    auto lines = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += "<LINE>[3][WIDTH=1][NP=2][XYLIST=0," + std::to_string(i % 100) + ",100," +
                    std::to_string(i % 100) + "]\r\n";
        }
        return text;
    };
    // Patterns of about 1.2 MB, of 1 MiB a listing reads: listed by name, the rest read.
    Restart(3000, 1u << 20);
    for (int i = 0; i < 2; ++i) {
        WriteBytes(folder_ / ("big" + std::to_string(i) + ".KSP"), lines(25000));
    }
    // Definitions along a pattern of 200 shapes: each thumbnail about 1 000 calls of 3 000.
    WriteBytes(folder_ / "small.KSP", lines(200));
    for (int i = 0; i < 12; ++i) {
        WriteBytes(folder_ / ("line" + std::to_string(i) + ".KZS"),
                  "START=\"small.KSP\"\r\nMIDDLE=\"small.KSP\"\r\nEND=\"small.KSP\"\r\n"
                  "COMMENT=\"\"\r\nHABA=200\r\n");
    }
    const HttpResponse response = api_->Handle(Request("GET", "/api/catalogue"));
    ASSERT_EQ(response.status, 200);
    const json catalogue = json::parse(response.body);
    std::map<std::string, int> counts;
    for (const char* kind : {"patterns", "definitions"}) {
        for (const json& item : catalogue[kind]) {
            const std::string note = item.value("drawingNote", "");
            const std::string why = note.find("bytes") != std::string::npos    ? "unread"
                                    : note.find("budget") != std::string::npos ? "undrawn"
                                                                               : "drawn";
            ++counts[std::string(kind) + " " + why];
        }
    }
    EXPECT_GT(counts["patterns drawn"], 0);
    EXPECT_EQ(counts["patterns unread"], 2) << "a pattern of 1.2 MB passes 1 MiB";
    EXPECT_GT(counts["definitions drawn"], 0);
    EXPECT_GT(counts["definitions undrawn"], 0) << "12 lines of 1 000 calls pass 3 000";
}

// Every byte a listing reads (the files listed, and what a definition's check, a thumbnail
// and a scene's drawing open beside them, each opening again) counts against the one
// budget of the request: at exactly the bytes the listing reads it is whole, one byte less
// and what the last opening belonged to is listed by its name with the reason.
TEST_F(StudioApiTest, EveryByteOfAListingCountsAgainstOneBudgetOfTheRequest) {
    json scene = json::parse(ReadBytes(fs::path(FILIGRA_SOURCE_DIR) / "examples/kazarisen-basic.json"));
    for (json& call : scene["calls"]) {
        call["record"]["folder"] = "././";
    }
    WriteBytes(folder_ / "a.json", scene.dump());
    WriteBytes(folder_ / "b.json", scene.dump());
    // The scenes drawn in process (no tool started for the list).
    StudioFixture::Restart([](StudioConfig&, StudioServices& services) {
        services.scenes = tools::ToolSceneServices("");
    });
    for (const std::string path : {"/api/catalogue", "/api/scenes"}) {
        SCOPED_TRACE(path);
        Restart(200000, 1u << 30);
        std::uint64_t spent = 0;
        json whole;
        {
            const platform::ReadBudget everything(1u << 30);
            const HttpResponse response = api_->Handle(Request("GET", path));
            ASSERT_EQ(response.status, 200);
            whole = json::parse(response.body);
            spent = everything.Spent();
        }
        // What the listing reads is more than its files: the definitions' patterns again.
        std::uint64_t listed = 0;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            const bool scene = entry.path().extension() == ".json";
            listed += scene == (path == "/api/scenes") ? fs::file_size(entry.path()) : 0;
        }
        EXPECT_GT(spent, listed) << whole.dump().substr(0, 3000);
        const char* kind = path == "/api/scenes" ? "scenes" : "definitions";
        const char* note = path == "/api/scenes" ? "notDrawn" : "drawingNote";
        for (const std::uint64_t budget : {spent, spent - 1}) {
            Restart(200000, budget);
            const json answer = json::parse(api_->Handle(Request("GET", path)).body);
            ASSERT_TRUE(answer.contains(kind)) << answer.dump();
            ASSERT_EQ(answer[kind].size(), whole[kind].size());
            std::vector<std::string> unread;
            for (std::size_t i = 0; i < answer[kind].size(); ++i) {
                const std::string why = answer[kind][i].value(note, "");
                if (why.find("read") != std::string::npos) {
                    unread.push_back(answer[kind][i]["name"]);
                } else {
                    EXPECT_EQ(answer[kind][i], whole[kind][i]);
                }
            }
            if (budget == spent) {
                EXPECT_EQ(answer, whole);
            } else {
                // The last one listed, read last.
                EXPECT_EQ(unread, std::vector<std::string>{whole[kind].back()["name"]});
            }
        }
    }
}

TEST_F(StudioApiTest, TheCatalogueListsEveryFileWithItsDrawingAndFindings) {
    const HttpResponse response = api_->Handle(Request("GET", "/api/catalogue"));
    // Stops the test here, since parsing an error page in the next line could throw and hide the
    // status.
    ASSERT_EQ(response.status, 200);
    const json catalogue = json::parse(response.body);
    // The expected counts are taken from the folder itself, so adding an example file does not
    // need a new number here.
    std::size_t patterns = 0;
    std::size_t definitions = 0;
    for (const auto& entry : fs::directory_iterator(folder_)) {
        const std::string ext = entry.path().extension().string();
        patterns += ext == ".KSP" ? 1 : 0;
        definitions += ext == ".KZS" ? 1 : 0;
    }
    ASSERT_EQ(catalogue["patterns"].size(), patterns);
    ASSERT_EQ(catalogue["definitions"].size(), definitions);
    // Holds for each pattern in the examples folder: it must draw at least one line and have no
    // findings. An example with deliberate problems has to be a definition, as broken.KZS is, or
    // this loop must make an exception for it.
    for (const json& pattern : catalogue["patterns"]) {
        EXPECT_FALSE(pattern["drawing"]["lines"].empty()) << pattern["name"];
        EXPECT_TRUE(pattern["clean"].get<bool>()) << pattern["name"];
    }
    // These flags prove that the loop met the two special files. Without them, the checks inside
    // the branches would pass unnoticed if a file were renamed.
    bool sawNumbered = false;
    bool sawBroken = false;
    for (const json& definition : catalogue["definitions"]) {
        if (definition["name"] == "5.KZS") {
            sawNumbered = true;
            EXPECT_EQ(definition["number"], 5);
        } else {
            // A definition other than 5.KZS must have no "number" field at all, not merely a null
            // or zero one. A second numbered example would need its own branch.
            EXPECT_FALSE(definition.contains("number")) << definition["name"];
        }
        if (definition["name"] == "broken.KZS") {
            sawBroken = true;
            EXPECT_FALSE(definition["clean"].get<bool>());
            EXPECT_FALSE(definition["findings"].empty());
        }
    }
    EXPECT_TRUE(sawNumbered);
    EXPECT_TRUE(sawBroken);
}

// ---- the pattern editor ----

TEST_F(StudioApiTest, EditsAreTheLibrarysOperationsWithUndoAndRedo) {
    const json opened = OpenPattern("zigzag.KSP");
    const int doc = opened["doc"];
    EXPECT_FALSE(opened["readOnly"].get<bool>());
    EXPECT_FALSE(opened["drawing"]["lines"].empty());
    // A click at pattern point (50, 50) in the view: shape 1's middle.
    const json hit = Ok("/api/pattern/hit",
                        {{"doc", doc}, {"view", View()}, {"x", 50 * 380 / 100 + 50}, {"y", 240}});
    // The click lies on the line but away from its ends, so the shape is found and the point is
    // -1, meaning none.
    EXPECT_EQ(hit["shape"], 1);
    EXPECT_EQ(hit["point"], -1);
    // Aims at pattern point (25, 5), which is pixel (145, 69). Shape 0 ends at this same point and
    // shape 1 starts there. With "selected" set to 1, the answer has to be point 0 of shape 1, not
    // point 1 of shape 0.
    const json onPoint = Ok("/api/pattern/hit", {{"doc", doc},
                                                 {"view", View()},
                                                 {"selected", 1},
                                                 {"x", 25 * 380 / 100 + 50},
                                                 {"y", 5 * 380 / 100 + 50}});
    EXPECT_EQ(onPoint["shape"], 1);
    EXPECT_EQ(onPoint["point"], 0);
    // A pixel stands for the pattern unit nearest to it: 163 is 29.7 units, 47 is -0.8.
    const std::pair<int, int> pixelUnits[] = {{163, 30}, {164, 30}, {162, 29}, {47, -1}, {49, 0}};
    // The pixels are chosen to tell rounding to the nearest from its neighbours. (162 - 50) / 3.8
    // is 29.5 minus a little, so 29. Cutting off the fraction would turn 163 into 29 and 47 into
    // 0; rounding down would turn 49, which is -0.3, into -1.
    for (const auto& [pixel, unit] : pixelUnits) {
        const json at =
            Ok("/api/pattern/hit", {{"doc", doc}, {"view", View()}, {"x", pixel}, {"y", pixel}});
        EXPECT_EQ(at["x"], unit) << pixel;
        EXPECT_EQ(at["y"], unit) << pixel;
    }
    // A drag in two steps is one undo step.
    const json edit = {{"doc", doc},        {"op", "MovePoint"}, {"index", 1},
                       {"point", 0},        {"dx", 4},           {"dy", 5},
                       {"group", "drag-1"}, {"view", View()},    {"selected", 1}};
    // Sent twice with the same "group", which joins both into one undo step. The distances add up,
    // as each is counted from where the last step ended: 25 + 4 + 4 = 33 and 5 + 5 + 5 = 15.
    Ok("/api/pattern/edit", edit);
    json state = Ok("/api/pattern/edit", edit);
    EXPECT_EQ(state["shapes"][1]["points"][0], json({33, 15}));
    EXPECT_EQ(state["undoSteps"], 1);
    EXPECT_TRUE(state["modified"].get<bool>());
    // Has no "group", so it becomes an undo step of its own. Both points of the shape move: (0,
    // 50) to (1, 49) and (25, 5) to (26, 4).
    state = Ok("/api/pattern/edit",
               {{"doc", doc}, {"op", "TranslateRecord"}, {"index", 0}, {"dx", 1}, {"dy", -1}});
    EXPECT_EQ(state["shapes"][0]["points"], json({{1, 49}, {26, 4}}));
    state = Ok("/api/pattern/edit", {{"doc", doc}, {"op", "RemoveRecord"}, {"index", 2}});
    EXPECT_EQ(state["shapes"].size(), 2u);
    // The drag, the shift and the removal: four edit requests so far, but three steps.
    EXPECT_EQ(state["undoSteps"], 3);
    // The three undos take the changes back in reverse order: the removed shape, the shift, and
    // then the whole drag at once, back to (25, 5).
    state = Ok("/api/pattern/undo", {{"doc", doc}});
    EXPECT_EQ(state["shapes"].size(), 3u);
    state = Ok("/api/pattern/undo", {{"doc", doc}});
    EXPECT_EQ(state["shapes"][0]["points"], json({{0, 50}, {25, 5}}));
    state = Ok("/api/pattern/undo", {{"doc", doc}});
    EXPECT_EQ(state["shapes"][1]["points"][0], json({25, 5}));
    EXPECT_FALSE(state["canUndo"].get<bool>());
    // An undo with an empty history is refused with 409 rather than answered with the unchanged
    // state.
    EXPECT_NE(Refused("/api/pattern/undo", {{"doc", doc}}, 409).find("nothing to undo"),
              std::string::npos);
    // One redo brings back the whole drag. The shift and the removal are still waiting, so
    // "canRedo" stays true.
    state = Ok("/api/pattern/redo", {{"doc", doc}});
    EXPECT_EQ(state["shapes"][1]["points"][0], json({33, 15}));
    EXPECT_TRUE(state["canRedo"].get<bool>());
    // A new change drops what could have been redone.
    state = Ok("/api/pattern/edit",
               {{"doc", doc}, {"op", "TranslateRecord"}, {"index", 0}, {"dx", 0}, {"dy", 0}});
    // The shift was by (0, 0): even an edit that moves nothing counts as a new change and clears
    // the two steps that were waiting.
    EXPECT_FALSE(state["canRedo"].get<bool>());
}

TEST_F(StudioApiTest, EditsOutOfRangeOrInvalidChangeNothing) {
    // One document serves the whole table. The limits in the reasons, such as "from 0 to 2" for
    // three shapes, hold only as long as no row changes it.
    const int doc = OpenPattern("zigzag.KSP")["doc"];
    struct Case {
        json edit;
        int status;
        const char* reason;
    };
    // Well-formed as a request, but a "line" takes two points and this has three. It gets past the
    // field checks and is refused as an invalid shape.
    const json line3 = {{"kind", "line"}, {"width", 2}, {"points", {{0, 0}, {1, 1}, {2, 2}}}};
    // 400 means that the request itself is wrong, by type, range or an unknown word. 422 means
    // that the request is well-formed but its shape is invalid. The value 1 << 30 is a whole
    // number and so reaches the range check, while 1.5 and "1" already fail on their type.
    const Case cases[] = {
        {{{"op", "MovePoint"}, {"index", 3}, {"point", 0}, {"dx", 1}, {"dy", 1}},
         400,
         "\"index\" must lie from 0 to 2"},
        {{{"op", "MovePoint"}, {"index", 0}, {"point", 2}, {"dx", 1}, {"dy", 1}},
         400,
         "\"point\" must lie from 0 to 1"},
        {{{"op", "MovePoint"}, {"index", 0}, {"point", 0}, {"dx", "1"}, {"dy", 1}},
         400,
         "\"dx\" must be a whole number"},
        {{{"op", "TranslateRecord"}, {"index", 0}, {"dx", 1.5}, {"dy", 1}}, 400, "whole number"},
        {{{"op", "TranslateRecord"}, {"index", 0}, {"dx", 1 << 30}, {"dy", 1}}, 400, "lie from"},
        {{{"op", "Explode"}}, 400, "\"op\" must be"},
        {{{"op", "AppendRecord"}, {"record", line3}}, 422, "not changed: invalid"},
        {{{"op", "AppendRecord"},
          {"record", {{"kind", "circle"}, {"width", 1}, {"points", json::array()}}}},
         400,
         "\"kind\" must be"},
        {{{"op", "AppendRecord"},
          {"record", {{"kind", "line"}, {"width", 1}, {"points", {{0, "a"}, {1, 1}}}}}},
         400,
         "must be a number"},
        {{{"op", "ReplaceRecord"}, {"index", 1}, {"record", line3}}, 422, "invalid"},
    };
    for (const Case& c : cases) {
        json body = c.edit;
        body["doc"] = doc;
        const std::string reason = Refused("/api/pattern/edit", body, c.status);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.edit.dump() << ": " << reason;
    }
    // A refused edit must leave no trace in the history either: no undo step and no modified mark.
    const json state = Ok("/api/pattern/draw", {{"doc", doc}});
    EXPECT_FALSE(state["canUndo"].get<bool>());
    EXPECT_FALSE(state["modified"].get<bool>());
}

TEST_F(StudioApiTest, ThePanelsChangesAndTheRoundingWarning) {
    const int doc = OpenPattern("zigzag.KSP")["doc"];
    // Replaces a two-point line by a bezier with four points, so the kind, the width and the
    // number of points change in one edit. Whole-number coordinates leave the count of rounded
    // values at 0.
    json state = Ok(
        "/api/pattern/edit",
        {{"doc", doc},
         {"op", "ReplaceRecord"},
         {"index", 0},
         {"record",
          {{"kind", "bezier"}, {"width", 3}, {"points", {{0, 0}, {10, 10}, {20, 10}, {30, 0}}}}}});
    EXPECT_EQ(state["shapes"][0]["kind"], "bezier");
    EXPECT_EQ(state["shapes"][0]["verdict"], "valid");
    EXPECT_EQ(state["rounded"], 0);
    state =
        Ok("/api/pattern/edit",
           {{"doc", doc},
            {"op", "AppendRecord"},
            {"record", {{"kind", "line"}, {"width", 1}, {"points", {{1.23456789, 2}, {3, 4}}}}}});
    EXPECT_EQ(state["shapes"].size(), 4u);
    // The value 1.23456789 is the only one with a fraction, and it raises the count to 1. The edit
    // is accepted all the same: rounding is reported, not refused.
    EXPECT_EQ(state["rounded"], 1);
}

TEST_F(StudioApiTest, SavingAsksInThePageAndCancelWritesNothing) {
    const fs::path file = folder_ / "zigzag.KSP";
    const std::string before = ReadBytes(file);
    const int doc = OpenPattern("zigzag.KSP")["doc"];
    Ok("/api/pattern/edit",
       {{"doc", doc}, {"op", "MovePoint"}, {"index", 1}, {"point", 0}, {"dx", 10}, {"dy", 10}});
    json answer = Ok("/api/pattern/save", {{"doc", doc}, {"answer", "ask"}});
    EXPECT_FALSE(answer["saved"].get<bool>());
    EXPECT_EQ(answer["question"]["caption"], "上書きしますか？");
    EXPECT_EQ(answer["question"]["text"], "ファイルがすでに存在します。");
    EXPECT_EQ(ReadBytes(file), before);
    answer = Ok("/api/pattern/save", {{"doc", doc}, {"answer", "cancel"}});
    EXPECT_TRUE(answer["cancelled"].get<bool>());
    EXPECT_EQ(ReadBytes(file), before);
    answer = Ok("/api/pattern/save", {{"doc", doc}, {"answer", "ok"}});
    EXPECT_TRUE(answer["saved"].get<bool>());
    EXPECT_FALSE(answer["state"]["modified"].get<bool>());
    Pattern saved;
    saved.Path().SetFull(file.c_str());
    ASSERT_EQ(saved.Load(), 1);
    ShapeRecord record;
    ASSERT_EQ(saved.GetRecord(1, record), 1);
    EXPECT_EQ(record.x[0], 35.0);
    EXPECT_EQ(record.y[0], 15.0);
    EXPECT_EQ(saved.GetCount(), 3);
    EXPECT_EQ(Refused("/api/pattern/save", {{"doc", doc}, {"answer", "maybe"}}, 400),
              "\"answer\" must be \"ask\", \"ok\" or \"cancel\"");
}

TEST_F(StudioApiTest, SaveAsWritesTheNewNameAndTheDocumentKeepsIt) {
    const std::string before = ReadBytes(folder_ / "zigzag.KSP");
    const int doc = OpenPattern("zigzag.KSP")["doc"];
    Ok("/api/pattern/edit", {{"doc", doc}, {"op", "RemoveRecord"}, {"index", 0}});
    // An existing name is asked about first; Cancel leaves the document as it was.
    json answer = Ok("/api/pattern/save", {{"doc", doc}, {"answer", "ask"}, {"name", "wave.KSP"}});
    EXPECT_FALSE(answer["saved"].get<bool>());
    EXPECT_EQ(answer["question"]["name"], "wave.KSP");
    EXPECT_EQ(Ok("/api/pattern/draw", {{"doc", doc}})["name"], "zigzag.KSP");
    answer = Ok("/api/pattern/save", {{"doc", doc}, {"answer", "ask"}, {"name", "copy.KSP"}});
    EXPECT_TRUE(answer["saved"].get<bool>());
    EXPECT_EQ(answer["state"]["name"], "copy.KSP");
    EXPECT_EQ(ReadBytes(folder_ / "zigzag.KSP"), before);
    Pattern copy;
    copy.Path().SetFull((folder_ / "copy.KSP").string().c_str());
    ASSERT_TRUE(copy.Load());
    EXPECT_EQ(copy.GetCount(), 2);
    // The next save goes to the new name; a name outside the folder is refused.
    EXPECT_EQ(Ok("/api/pattern/draw", {{"doc", doc}})["name"], "copy.KSP");
    Refused("/api/pattern/save", {{"doc", doc}, {"name", "../out.KSP"}}, 400);
    EXPECT_EQ(Ok("/api/pattern/draw", {{"doc", doc}})["name"], "copy.KSP");
}

// A save as under the document's own name is its save: a change on disk since it was read
// is asked about, not read in as if the file were new to it.
TEST_F(StudioApiTest, SaveAsUnderTheDocumentsOwnNameKeepsAChangeOnDisk) {
    const fs::path file = folder_ / "zigzag.KSP";
    const int doc = OpenPattern("zigzag.KSP")["doc"];
    Ok("/api/pattern/edit", {{"doc", doc}, {"op", "RemoveRecord"}, {"index", 0}});
    const std::string other = "<LINE>[3][WIDTH=5][NP=2][XYLIST=0,0,100,100]\r\n";
    WriteBytes(file, other);
    const json answer =
        Ok("/api/pattern/save", {{"doc", doc}, {"answer", "ok"}, {"name", "zigzag.KSP"}});
    EXPECT_FALSE(answer.value("saved", true));
    EXPECT_TRUE(answer.value("changedOnDisk", false));
    EXPECT_EQ(ReadBytes(file), other);
}

// A save as that goes no further leaves the document's file where it was: its next save
// writes the old name, not the name it was offered.
TEST_F(StudioApiTest, ASaveAsThatGoesNoFurtherLeavesTheFileWhereItWas) {
    const std::string wave = ReadBytes(folder_ / "wave.KSP");
    const std::string zigzag = ReadBytes(folder_ / "zigzag.KSP");
    const int doc = OpenPattern("zigzag.KSP")["doc"];
    Ok("/api/pattern/edit", {{"doc", doc}, {"op", "RemoveRecord"}, {"index", 0}});
    for (const char* answer : {"ask", "cancel"}) {
        EXPECT_FALSE(Ok("/api/pattern/save", {{"doc", doc}, {"answer", answer}, {"name", "wave.KSP"}})
                         .value("saved", true))
            << answer;
    }
    EXPECT_TRUE(Ok("/api/pattern/save", {{"doc", doc}, {"answer", "ok"}})["saved"].get<bool>());
    EXPECT_EQ(ReadBytes(folder_ / "wave.KSP"), wave);
    EXPECT_NE(ReadBytes(folder_ / "zigzag.KSP"), zigzag);
}

TEST_F(StudioApiTest, AFileChangedOnDiskIsNeverOverwrittenSilently) {
    const fs::path file = folder_ / "zigzag.KSP";
    const int doc = OpenPattern("zigzag.KSP")["doc"];
    Ok("/api/pattern/edit", {{"doc", doc}, {"op", "RemoveRecord"}, {"index", 0}});
    const std::string other = "<LINE>[3][WIDTH=5][NP=2][XYLIST=0,0,100,100]\r\n";
    WriteBytes(file, other);
    json answer = Ok("/api/pattern/save", {{"doc", doc}, {"answer", "ok"}});
    EXPECT_FALSE(answer["saved"].get<bool>());
    EXPECT_TRUE(answer["changedOnDisk"].get<bool>());
    // The library's own question comes with it, for one dialog about both; asking it
    // writes nothing.
    EXPECT_EQ(answer["question"]["caption"], "上書きしますか？");
    EXPECT_EQ(ReadBytes(file), other);
    // Reload takes the other change (and the editor's state can be undone back).
    json state = Ok("/api/pattern/reload", {{"doc", doc}});
    EXPECT_EQ(state["shapes"].size(), 1u);
    EXPECT_FALSE(state["modified"].get<bool>());
    Ok("/api/pattern/undo", {{"doc", doc}});
    // Overwrite only when the request says so.
    WriteBytes(file, other + other);
    answer = Ok("/api/pattern/save", {{"doc", doc}, {"answer", "ok"}, {"overwriteChanged", true}});
    EXPECT_TRUE(answer["saved"].get<bool>());
    EXPECT_NE(ReadBytes(file), other + other);
}

TEST_F(StudioApiTest, AFileWithProblemsOpensReadOnlyUntilConverted) {
    WriteBytes(folder_ / "damaged.KSP",
              "<LINE>[3][WIDTH=12][NP=2][XYLIST=0,50,25,5]\r\n<CIRCLE>[1][R=5]\r\n");
    json state = OpenPattern("damaged.KSP");
    const int doc = state["doc"];
    EXPECT_TRUE(state["readOnly"].get<bool>());
    EXPECT_FALSE(state["clean"].get<bool>());
    EXPECT_FALSE(state["findings"].empty());
    EXPECT_NE(
        Refused("/api/pattern/edit", {{"doc", doc}, {"op", "RemoveRecord"}, {"index", 0}}, 409)
            .find("read-only"),
        std::string::npos);
    EXPECT_NE(Refused("/api/pattern/save", {{"doc", doc}, {"answer", "ok"}}, 409).find("read-only"),
              std::string::npos);
    state = OpenPattern("damaged.KSP", true);
    EXPECT_FALSE(state["readOnly"].get<bool>());
    Ok("/api/pattern/edit", {{"doc", state["doc"]}, {"op", "RemoveRecord"}, {"index", 0}});
}

TEST_F(StudioApiTest, NewPatternsAndDefinitionsHaveCheckedNames) {
    EXPECT_NE(Refused("/api/pattern/new", {{"name", "zigzag.KSP"}}, 409).find("exists"),
              std::string::npos);
    EXPECT_NE(Refused("/api/pattern/new", {{"name", "a/b.KSP"}}, 400).find("separator"),
              std::string::npos);
    EXPECT_NE(Refused("/api/definition/new", {{"name", "line.KSP"}}, 400).find(".KZS"),
              std::string::npos);
    const json state = Ok("/api/pattern/new", {{"name", "zigzag.KSP"}, {"replace", true}});
    EXPECT_TRUE(state["modified"].get<bool>());
    const int doc = Ok("/api/pattern/new", {{"name", "fresh.KSP"}})["doc"];
    Ok("/api/pattern/edit",
       {{"doc", doc},
        {"op", "AppendRecord"},
        {"record", {{"kind", "line"}, {"width", 4}, {"points", {{0, 50}, {100, 50}}}}}});
    // No file yet: nothing to ask.
    const json answer = Ok("/api/pattern/save", {{"doc", doc}, {"answer", "ask"}});
    EXPECT_TRUE(answer["saved"].get<bool>());
    EXPECT_EQ(ReadBytes(folder_ / "fresh.KSP"), "<LINE>[3][WIDTH=4][NP=2][XYLIST=0,50,100,50]\r\n");
}

// The selected curve's highlight lies on the curve as it is drawn, far zoomed in: every
// step of its red dashed course within a few pixels of the true cubic, not the library's
// 20 chords of whole units; its control polygon is the thin red dashed line through its
// points.
TEST_F(StudioApiTest, TheSelectedCurvesHighlightFollowsTheCurveAsDrawn) {
    WriteBytes(folder_ / "tight.KSP", "<BEZIER>[3][WIDTH=4][NP=4][XYLIST=40,110,40,30,60,30,60,110]\r\n");
    // 100 pixels a unit; the curve's top (50, 50) at (240, 240).
    const json view = {{"originX", -4760}, {"originY", -4760}, {"scaleX", 10000}, {"scaleY", 10000}};
    const int doc = Ok("/api/pattern/open", {{"name", "tight.KSP"}, {"view", View()}})["doc"];
    const json drawing = Ok("/api/pattern/draw", {{"doc", doc}, {"view", view}, {"selected", 0}})["drawing"];
    const auto cubic = [](double t, int axis) {
        const double p[2][4] = {{40, 40, 60, 60}, {110, 30, 30, 110}};
        const double s = 1 - t;
        return (s * s * s * p[axis][0] + 3 * s * s * t * p[axis][1] + 3 * s * t * t * p[axis][2] +
                t * t * t * p[axis][3]) * 100 - 4760;
    };
    // The distance from a point of the view to the cubic, sampled finely.
    std::vector<std::pair<double, double>> samples;
    for (int k = 0; k <= 20000; ++k) {
        const double x = cubic(k / 20000.0, 0);
        const double y = cubic(k / 20000.0, 1);
        if (std::fabs(x - 240) < 450 && std::fabs(y - 240) < 450) {
            samples.emplace_back(x, y);
        }
    }
    const auto away = [&](double x, double y) {
        double nearest = 1e300;
        for (const auto& [sx, sy] : samples) {
            nearest = std::min(nearest, std::hypot(x - sx, y - sy));
        }
        return nearest;
    };
    int course = 0;
    int polygon = 0;
    double farthest = 0;
    const json& lines = drawing["lines"];
    for (std::size_t i = 0; i + 4 < lines.size(); i += 5) {
        const json& pen = drawing["pens"][lines[i + 4].get<std::size_t>()];
        if (pen[0] != "#ff0000" || pen[2] != 1) {
            continue;  // the drawing itself, the markers
        }
        const double x = lines[i + 2];
        const double y = lines[i + 3];
        if (pen[1] == 1) {
            ++polygon;
            continue;
        }
        ++course;
        // The part in the picture (480 pixels and a margin) is what is seen: each step's end
        // and middle (where a chord strays farthest).
        const double mx = (x + lines[i].get<double>()) / 2;
        const double my = (y + lines[i + 1].get<double>()) / 2;
        if (std::fabs(mx - 240) < 400 && std::fabs(my - 240) < 400) {
            farthest = std::max({farthest, away(x, y), away(mx, my)});
        }
    }
    EXPECT_EQ(polygon, 3) << "one line for each side of the control polygon";
    EXPECT_GT(course, 1000) << "steps of a few pixels along a curve some 12 000 pixels long";
    EXPECT_LT(farthest, 2.0) << "the highlight's steps off the curve";
}

// ---- definitions and the preview ----

json PreviewBody(int doc) {
    // A valid request for a horizontal line of 290 pixels, for the tests to change one field at a
    // time. The colour is blue so that the library's red cross for missing parts can be told from
    // the line itself.
    return {{"doc", doc},       {"vertices", {{10, 50}, {300, 50}}},
            {"lengthBase", 40}, {"bandBase", 20},
            {"alignment", 0},   {"colour", {0, 0, 255}}};
}

// The colour of line `index` of a drawing.
std::string LineColour(const json& drawing, std::size_t index) {
    return drawing["pens"][drawing["lines"][index * 5 + 4].get<std::size_t>()][0];
}

bool AnyRed(const json& drawing) {
    // Steps through the lines in groups of five numbers; a drawing without lines gives false.
    for (std::size_t i = 0; i * 5 < drawing["lines"].size(); ++i) {
        if (LineColour(drawing, i) == "#ff0000") {
            return true;
        }
    }
    return false;
}

TEST_F(StudioApiTest, ANewDefinitionFromThreePatternsAndItsPreview) {
    const json made = Ok("/api/definition/new", {{"name", "mine.KZS"}});
    // A new line starts at a width that shows at the preview's bases, not the hairline of
    // the library's HABA=20.
    EXPECT_EQ(made["width"], 200.0);
    const int doc = made["doc"];
    json preview = Ok("/api/preview", PreviewBody(doc));
    EXPECT_EQ(preview["result"], 0);
    EXPECT_TRUE(AnyRed(preview["drawing"])) << "the cross of the missing parts, in red";
    EXPECT_EQ(preview["missing"].size(), 3u);
    json state = Ok("/api/definition/set", {{"doc", doc},
                                            {"start", "arrow-tail.KSP"},
                                            {"middle", "arrow-shaft.KSP"},
                                            {"end", "arrow-head.KSP"},
                                            {"comment", "矢印の線"},
                                            {"width", 200}});
    EXPECT_TRUE(state["missing"].empty());
    preview = Ok("/api/preview", PreviewBody(doc));
    EXPECT_EQ(preview["result"], 1);
    EXPECT_FALSE(AnyRed(preview["drawing"]));
    EXPECT_EQ(LineColour(preview["drawing"], 0), "#0000ff");
    // The alignments of the numbered modes move the band.
    json opposite = PreviewBody(doc);
    opposite["alignment"] = 1;
    EXPECT_NE(Ok("/api/preview", opposite)["drawing"], preview["drawing"]);
    // Undo and redo of the definition's changes.
    Ok("/api/definition/set", {{"doc", doc}, {"end", ""}});
    EXPECT_EQ(Ok("/api/definition/undo", {{"doc", doc}})["end"], "arrow-head.KSP");
    EXPECT_EQ(Ok("/api/definition/redo", {{"doc", doc}})["end"], "");
    EXPECT_EQ(Ok("/api/definition/undo", {{"doc", doc}})["end"], "arrow-head.KSP");
    const json answer = Ok("/api/definition/save", {{"doc", doc}, {"answer", "ask"}});
    EXPECT_TRUE(answer["saved"].get<bool>());
    EXPECT_EQ(ReadBytes(folder_ / "mine.KZS"),
              "START=\"arrow-tail.KSP\"\r\nMIDDLE=\"arrow-shaft.KSP\"\r\nEND=\"arrow-head.KSP\"\r\n"
              "COMMENT=\"\x96\xee\x88\xf3\x82\xcc\x90\xfc\"\r\nHABA=200\r\n");
    // Opened again, the comment reads back as it was typed.
    EXPECT_EQ(Ok("/api/definition/open", {{"name", "mine.KZS"}})["comment"], "矢印の線");
}

// The preview draws a line of up to 20 000 units; one unit more is refused with why.
TEST_F(StudioApiTest, ThePreviewDrawsALineOf20000UnitsAndNoMore) {
    const int doc = Ok("/api/definition/new", {{"name", "mine.KZS"}})["doc"];
    Ok("/api/definition/set", {{"doc", doc}, {"middle", "arrow-shaft.KSP"}, {"width", 200}});
    // At HABA=200 a unit is the length base long.
    json body = PreviewBody(doc);
    body["lengthBase"] = 2;
    body["vertices"] = {{0, 0}, {40000, 0}};
    EXPECT_FALSE(Ok("/api/preview", body)["drawing"]["lines"].empty());
    body["vertices"] = {{0, 0}, {40002, 0}};
    EXPECT_NE(Refused("/api/preview", body, 422).find("more than 20000 units"), std::string::npos);
}

TEST_F(StudioApiTest, DefinitionValuesAreChecked) {
    const int doc = Ok("/api/definition/new", {{"name", "mine.KZS"}})["doc"];
    struct Case {
        json change;
        const char* reason;
    };
    // The comment's limit counts CP932 bytes, not characters: 40 letters are too many, and so are
    // 20 Japanese characters. A double quote is refused because the file puts the comment between
    // double quotes. Widths of -1 and 0 are both refused, but with different reasons.
    const Case cases[] = {
        {{{"start", "../wave.KSP"}}, "folder separator"},
        {{{"start", "nothing.KSP"}}, "no such pattern"},
        {{{"start", "wave.KZS"}}, ".KSP"},
        {{{"comment", std::string(40, 'x')}}, "40 bytes"},
        {{{"comment", "波波波波波波波波波波波波波波波波波波波波"}}, "40 bytes"},  // 20 x 2 bytes
        {{{"comment", "a \"quote\""}}, "double quote"},
        {{{"comment", "😀"}}, "CP932"},
        {{{"width", -1}}, "\"width\" must lie from"},
        {{{"width", 0}}, "above 0"},
        {{{"width", "wide"}}, "must be a number"},
    };
    for (const Case& c : cases) {
        json body = c.change;
        body["doc"] = doc;
        const std::string reason = Refused("/api/definition/set", body, 400);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.change.dump() << ": " << reason;
    }
    // 39 bytes fit.
    EXPECT_EQ(
        Ok("/api/definition/set", {{"doc", doc}, {"comment", std::string(39, 'x')}})["comment"],
        std::string(39, 'x'));
    struct PreviewCase {
        const char* key;
        json value;
        const char* reason;
    };
    // Each row replaces one field of a valid preview request, except "format", which PreviewBody
    // leaves out and the row adds. One vertex is too few for a line, and a vertex needs both of
    // its coordinates.
    const PreviewCase previews[] = {
        {"vertices", {{1, 1}}, "from 2 to"},
        {"vertices", {{1, 1}, {2}}, "[x, y]"},
        {"vertices", {{1, 1}, {2, 100000000}}, "lie from"},
        {"lengthBase", 1, "lie from 2"},
        {"alignment", 3, "lie from 0 to 2"},
        {"colour", {0, 0, 256}, "lie from 0 to 255"},
        {"format", "pdf", "\"format\" must be"},
    };
    // A long line in tiny units would keep the library drawing for minutes.
    Ok("/api/definition/set", {{"doc", doc}, {"width", 0.001}});
    // Gets 422 and not 400: each value is allowed by itself, and only the length of the line
    // together with the tiny width asks for too many units.
    EXPECT_NE(Refused("/api/preview", PreviewBody(doc), 422).find("more than 20000 units"),
              std::string::npos);
    // The width of 0.001 is still set, so an unchanged body would get 422 here. That the rows get
    // 400 shows that the request's fields are checked before the units are counted.
    for (const PreviewCase& c : previews) {
        json body = PreviewBody(doc);
        body[c.key] = c.value;
        const std::string reason = Refused("/api/preview", body, 400);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.key << ": " << reason;
    }
}

// The preview's definition file is written again only when it changed: every change of
// the definition still reaches the drawing, and going back to a state draws it as before.
TEST_F(StudioApiTest, ThePreviewFollowsEveryChangeOfTheDefinition) {
    const int doc = Ok("/api/definition/new", {{"name", "follow.KZS"}})["doc"];
    Ok("/api/definition/set", {{"doc", doc},
                               {"start", "arrow-tail.KSP"},
                               {"middle", "arrow-shaft.KSP"},
                               {"end", "arrow-head.KSP"}});
    const json full = Ok("/api/preview", PreviewBody(doc));
    ASSERT_EQ(full["result"], 1);
    struct Step {
        json change;
        int result;
        bool sameAsFull;
    };
    const Step steps[] = {
        {{{"width", 100}}, 1, false},
        {{{"width", 100}}, 1, false},
        {{{"width", 200}}, 1, true},
        {{{"comment", "x"}}, 1, true},
        {{{"end", ""}}, 0, false},
        {{{"end", "arrow-head.KSP"}}, 1, true},
        {{{"middle", "zigzag.KSP"}}, 1, false},
    };
    for (const Step& step : steps) {
        json change = step.change;
        change["doc"] = doc;
        Ok("/api/definition/set", change);
        const json preview = Ok("/api/preview", PreviewBody(doc));
        EXPECT_EQ(preview["result"], step.result) << step.change.dump();
        EXPECT_EQ(preview["drawing"] == full["drawing"], step.sameAsFull) << step.change.dump();
    }
}

// A preview draws the patterns as they are on disk, except the asking page's own unsaved
// ones, which its answer names; another page, a request naming no page and the pattern
// editor's neighbours in another page see the file, and the file itself is not written.
TEST_F(StudioApiTest, ThePreviewDrawsOnlyTheAskingPagesUnsavedPatterns) {
    const auto of = [](json body, const char* page) {
        if (page != nullptr) {
            body["page"] = page;
        }
        return body;
    };
    const int definition = Ok("/api/definition/open", of({{"name", "zigzag.KZS"}}, "A"))["doc"];
    const json before = Ok("/api/preview", of(PreviewBody(definition), "A"));
    EXPECT_EQ(before["result"], 1);
    EXPECT_EQ(before["unsaved"], json::array());
    const std::string onDisk = ReadBytes(folder_ / "zigzag.KSP");
    const json besideBody = {{"view", View()}, {"beside", {{"before", "zigzag.KSP"}}}};
    const int plain = Ok("/api/pattern/open", of({{"name", "plain.KSP"}}, "B"))["doc"];
    json besideAsked = of(besideBody, "B");
    besideAsked["doc"] = plain;
    const json besideBefore = Ok("/api/pattern/draw", besideAsked)["beside"];
    ASSERT_TRUE(besideBefore["before"].is_object());
    const int pattern =
        Ok("/api/pattern/open", of({{"name", "zigzag.KSP"}, {"view", View()}}, "A"))["doc"];
    Ok("/api/pattern/edit",
       {{"doc", pattern}, {"op", "TranslateRecord"}, {"index", 1}, {"dx", 0}, {"dy", 30}});
    const json mine = Ok("/api/preview", of(PreviewBody(definition), "A"));
    EXPECT_NE(mine["drawing"], before["drawing"]);
    EXPECT_EQ(mine["unsaved"], json::array({"zigzag.KSP"}));
    for (const char* other : {"B", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(other == nullptr ? "no page" : other);
        const json theirs = Ok("/api/preview", of(PreviewBody(definition), other));
        EXPECT_EQ(theirs["drawing"], before["drawing"]);
        EXPECT_EQ(theirs["unsaved"], json::array());
    }
    EXPECT_EQ(Ok("/api/pattern/draw", besideAsked)["beside"], besideBefore);
    EXPECT_EQ(besideBefore["unsaved"], json::array());
    // In the page that has it open and modified, its neighbour is the unsaved one, named.
    besideAsked["page"] = "A";
    const json besideMine = Ok("/api/pattern/draw", besideAsked)["beside"];
    EXPECT_NE(besideMine["before"], besideBefore["before"]);
    EXPECT_EQ(besideMine["unsaved"], json::array({"zigzag.KSP"}));
    EXPECT_EQ(ReadBytes(folder_ / "zigzag.KSP"), onDisk);
    // Undone, the preview is as before.
    Ok("/api/pattern/undo", {{"doc", pattern}});
    EXPECT_EQ(Ok("/api/preview", of(PreviewBody(definition), "A"))["drawing"], before["drawing"]);
}

TEST_F(StudioApiTest, ThePreviewDownloadsAsPngAndSvg) {
    const int doc = Ok("/api/definition/open", {{"name", "wave.KZS"}})["doc"];
    json body = PreviewBody(doc);
    // With "format" the answer is the picture itself and no JSON, so the test uses Post, as Ok
    // would try to parse it.
    body["format"] = "png";
    HttpResponse response = Post("/api/preview", body);
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.contentType, "image/png");
    // The four bytes are the start of the PNG signature. The explicit length keeps the comparison
    // to these bytes and ignores the binary data after them.
    EXPECT_EQ(response.body.compare(0, 4, "\x89PNG"), 0);
    body["format"] = "svg";
    response = Post("/api/preview", body);
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.contentType, "image/svg+xml");
    EXPECT_NE(response.body.find("<svg"), std::string::npos);
    EXPECT_NE(HeaderOf(response, "Content-Disposition").find("attachment"), std::string::npos);
}

// An SVG drawing's paths come back on its canvas, every subpath of every element, each
// named by its id, else its stroke or fill as the drawing gives it, else its element, with
// a count where a name comes again; the points kept to 1/64 of a pixel, not whole pixels.
TEST_F(StudioApiTest, TheSvgPathsOfADrawingAreTheLinesToPreviewAlong) {
    const json paths = Ok("/api/preview/paths",
                          {{"svg", "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100' "
                                   "viewBox='0 0 100 50' fill='none' stroke='black'>"
                                   "<style>.leaf { stroke: #204080 }</style>"
                                   "<path id='stem' d='M10 10 L90 10 L90.2 10.1 M10 40 H60'/>"
                                   "<path class='leaf' d='M10.1 20.01 L50.3 20.2'/>"
                                   "<path stroke='red' d='M0 30 L5 30'/>"
                                   "<g stroke='none' fill='#0f0'><rect x='60' y='30' width='5' height='5'/></g>"
                                   "<path class='leaf' d='M10 45 C 20 35 30 55 40 45'/>"
                                   "<text>x</text></svg>"}});
    ASSERT_EQ(paths["paths"].size(), 6u);
    const json& p = paths["paths"];
    struct Named {
        const char* name;
        const char* id;
        const char* stroke;
        const char* fill;
    };
    const Named named[] = {
        {"stem", "stem", "black", nullptr},      {"stem (2)", "stem", "black", nullptr},
        {"stroke #204080", nullptr, "#204080", nullptr}, {"stroke red", nullptr, "red", nullptr},
        {"fill #0f0", nullptr, nullptr, "#0f0"}, {"stroke #204080 (2)", nullptr, "#204080", nullptr},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p[i]["name"], named[i].name);
        EXPECT_EQ(p[i].contains("id") ? p[i]["id"].get<std::string>() : "", named[i].id ? named[i].id : "");
        EXPECT_EQ(p[i].contains("stroke") ? p[i]["stroke"].get<std::string>() : "",
                  named[i].stroke ? named[i].stroke : "");
        EXPECT_EQ(p[i].contains("fill") ? p[i]["fill"].get<std::string>() : "",
                  named[i].fill ? named[i].fill : "");
    }
    // Twice the user units (the canvas is 200 wide), the tiny last step kept: 90.2 → 180.4,
    // on the grid of 1/64 (180.40625).
    EXPECT_EQ(p[0]["points"], json({20.0, 20.0, 180.0, 20.0, 180.40625, 20.203125}));
    EXPECT_EQ(p[1]["points"], json({20.0, 80.0, 120.0, 80.0}));
    EXPECT_EQ(p[2]["points"], json({20.203125, 40.015625, 100.59375, 40.40625}));
    // The curve: within a sixteenth of a pixel of the cubic, so more than a few chords, and
    // its points are not whole pixels.
    const json& curve = p[5]["points"];
    ASSERT_GT(curve.size(), 2u * 8);
    bool fractional = false;
    for (std::size_t i = 0; i + 1 < curve.size(); i += 2) {
        const double x = curve[i];
        fractional = fractional || x != std::floor(x);
        EXPECT_EQ(x * 64, std::floor(x * 64)) << "on the grid";
    }
    EXPECT_TRUE(fractional);
    // Its middle point (t = 1/2 at x = 50) on the curve: y = 2 * 45 at the cubic's middle.
    bool near = false;
    for (std::size_t i = 0; i + 1 < curve.size(); i += 2) {
        near = near || (std::fabs(curve[i].get<double>() - 50) < 1e-9 &&
                        std::fabs(curve[i + 1].get<double>() - 90) < 1.0 / 64);
    }
    EXPECT_TRUE(near) << curve.dump();
    EXPECT_EQ(paths["width"], 200.0);
    EXPECT_EQ(paths["notes"].size(), 1u) << "the text is not a path";
    struct Refused422 {
        std::string svg;
        std::string reason;
    };
    // 10 000 paths: a path of `points` points used ten times over four levels of groups.
    const auto tenThousand = [](int points, const std::string& more) {
        std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                          "width='100' height='10'><defs><path id='g0' d='M0 0";
        for (int i = 1; i < points; ++i) {
            svg += " L" + std::to_string(i) + " 0";
        }
        svg += "'/>";
        for (int level = 1; level <= 4; ++level) {
            svg += "<g id='g" + std::to_string(level) + "'>";
            for (int i = 0; i < 10; ++i) {
                svg += "<use xlink:href='#g" + std::to_string(level - 1) + "'/>";
            }
            svg += "</g>";
        }
        return svg + "</defs><use xlink:href='#g4'/>" + more + "</svg>";
    };
    // 100 000 vertices and 10 000 paths; one line more past either.
    const std::string limit = tenThousand(10, "");
    const std::string many = tenThousand(10, "<path d='M0 5 L9 5'/>");
    const std::string morePaths = tenThousand(2, "<path d='M0 5 L9 5'/>");
    const json atLimit = Ok("/api/preview/paths", {{"svg", limit}});
    EXPECT_EQ(atLimit["paths"].size(), 10000u);
    EXPECT_EQ(atLimit["paths"][0]["points"].size(), 20u);
    EXPECT_EQ(atLimit["paths"][9999]["name"], "g0 (10000)");
    const Refused422 cases[] = {
        {"<svg", "the drawing"},
        {"<svg xmlns='http://www.w3.org/2000/svg'><path d='M0 0 L1 1'/></svg>", "neither a width"},
        {many, "more than 100000 vertices"},
        {morePaths, "more than 10000 paths"},
    };
    for (const Refused422& c : cases) {
        EXPECT_NE(Refused("/api/preview/paths", {{"svg", c.svg}}, 422).find(c.reason), std::string::npos)
            << c.reason;
    }
    EXPECT_NE(Refused("/api/preview/paths", {{"svg", 5}}, 400).find("svg"), std::string::npos);
}

// Several lines in one preview (a drawing's paths at once): drawn one after the other, the
// drawing is the lines' own drawings in turn, and a download holds them all. Up to 10 000
// lines and 100 000 vertices all lines together; one more of either is refused.
TEST_F(StudioApiTest, ThePreviewDrawsAlongSeveralLinesAtOnce) {
    StudioFixture::Restart([](StudioConfig& config, StudioServices&) { config.maxBody = 4u << 20; });
    const int doc = Ok("/api/definition/open", {{"name", "zigzag.KZS"}})["doc"];
    json body = PreviewBody(doc);
    const json first = {{10, 50}, {300, 50}};
    const json second = {{20, 150}, {200, 220}, {320, 160}};
    const json one = Ok("/api/preview", body)["drawing"];
    body["vertices"] = second;
    const json other = Ok("/api/preview", body)["drawing"];
    body.erase("vertices");
    body["lines"] = {first, second};
    const json both = Ok("/api/preview", body)["drawing"];
    ASSERT_EQ(both["pens"], one["pens"]);
    json joined = one["lines"];
    joined.insert(joined.end(), other["lines"].begin(), other["lines"].end());
    EXPECT_EQ(both["lines"], joined);
    body["format"] = "svg";
    const HttpResponse picture = Post("/api/preview", body);
    ASSERT_EQ(picture.status, 200);
    body["lines"] = {first};
    const HttpResponse alone = Post("/api/preview", body);
    ASSERT_EQ(alone.status, 200);
    EXPECT_GT(picture.body.size(), alone.body.size() + 200) << "the second line is in it";
    body.erase("format");

    // At the limits a request goes on to be drawn (here refused for its units); past them
    // it is refused as asked wrongly.
    body["lengthBase"] = 2;
    const json longLine = {{0, 0}, {100, 0}};
    body["lines"] = json(std::vector<json>(10000, longLine));
    EXPECT_NE(Refused("/api/preview", body, 422).find("the lines of length"), std::string::npos);
    body["lines"].push_back(longLine);
    EXPECT_NE(Refused("/api/preview", body, 400).find("from 1 to 10000 lines"), std::string::npos);
    json half = json::array();
    for (int i = 0; i < 50000; ++i) {
        half.push_back({i, 0});
    }
    body["lines"] = {half, half};
    EXPECT_NE(Refused("/api/preview", body, 422).find("the lines of length"), std::string::npos);
    body["lines"][1].push_back({0, 1});
    EXPECT_NE(Refused("/api/preview", body, 400).find("100000 points, all lines together"),
              std::string::npos);
    body["lines"] = json::array();
    EXPECT_NE(Refused("/api/preview", body, 400).find("lines"), std::string::npos);
    body["lines"] = {{{0, 0}}};
    EXPECT_NE(Refused("/api/preview", body, 400).find("from 2 to"), std::string::npos);
}

// The width of a PNG picture, from its header.
std::uint32_t PngWidth(const std::string& png) {
    std::uint32_t width = 0;
    for (int i = 16; i < 20; ++i) {
        width = width << 8 | static_cast<std::uint8_t>(png[i]);
    }
    return width;
}

// A download's scale: the picture grows with it; one too large is refused with the largest
// scale that fits, which then works, and a thousandth more does not.
TEST_F(StudioApiTest, APictureDownloadIsDrawnAtTheChosenScale) {
    const int doc = Ok("/api/definition/open", {{"name", "wave.KZS"}})["doc"];
    json body = PreviewBody(doc);
    body["format"] = "png";
    const HttpResponse one = Post("/api/preview", body);
    ASSERT_EQ(one.status, 200);
    body["scale"] = 2;
    const HttpResponse two = Post("/api/preview", body);
    ASSERT_EQ(two.status, 200);
    EXPECT_NEAR(PngWidth(two.body), 2.0 * PngWidth(one.body), 1.0);
    body["scale"] = 100;
    const HttpResponse large = Post("/api/preview", body);
    ASSERT_EQ(large.status, 422);
    const json refused = json::parse(large.body);
    EXPECT_NE(refused["error"].get<std::string>().find("download at a scale of at most"),
              std::string::npos);
    const double largest = refused["largestScale"];
    body["scale"] = largest;
    const HttpResponse fits = Post("/api/preview", body);
    ASSERT_EQ(fits.status, 200);
    EXPECT_LE(PngWidth(fits.body), 8192u);
    EXPECT_GT(PngWidth(fits.body), 8100u);
    body["scale"] = largest + 0.001;
    EXPECT_EQ(Post("/api/preview", body).status, 422);
    for (const double bad : {0.0099, 100.001}) {
        body["scale"] = bad;
        EXPECT_NE(Refused("/api/preview", body, 400).find("\"scale\" must lie from"),
                  std::string::npos);
    }
}

// The drawing calls of a preview are estimated before it is drawn (its patterns' shapes
// counted by a trial unit): a long line of patterns of many shapes is refused at any scale,
// on the page and as a download, and a short one is drawn. (The budget is lowered so that
// small patterns pass it.)
TEST_F(StudioApiTest, APreviewIsBoundedByItsDrawingCallsBeforeItIsDrawn) {
    Restart(5000, 2u << 20);
    std::string big;
    for (int i = 0; i < 200; ++i) {
        big += "<LINE>[3][WIDTH=1][NP=2][XYLIST=0," + std::to_string(i % 100) + ",100," +
               std::to_string(i % 100) + "]\r\n";
    }
    WriteBytes(folder_ / "big.KSP", big);
    const int doc = Ok("/api/definition/new", {{"name", "big.KZS"}})["doc"];
    Ok("/api/definition/set", {{"doc", doc}, {"start", "big.KSP"}, {"middle", "big.KSP"},
                               {"end", "big.KSP"}});
    json body = PreviewBody(doc);
    body["vertices"] = {{0, 50}, {3000, 50}};
    for (const char* format : {"", "svg", "png"}) {
        for (const double scale : {0.01, 1.0}) {
            if (format[0] != '\0') {
                body["format"] = format;
                body["scale"] = scale;
            }
            const std::string reason = Refused("/api/preview", body, 422);
            EXPECT_NE(reason.find("drawing calls"), std::string::npos) << format << ": " << reason;
        }
    }
    body.erase("format");
    body.erase("scale");
    body["vertices"] = {{0, 50}, {100, 50}};
    EXPECT_EQ(Post("/api/preview", body).status, 200);
}

TEST_F(StudioApiTest, AClosedDocumentIsForgotten) {
    const int pattern = OpenPattern("wave.KSP")["doc"];
    const int definition = Ok("/api/definition/open", {{"name", "wave.KZS"}})["doc"];
    // Patterns and definitions are counted together.
    EXPECT_EQ(api_->OpenDocuments(), 2u);
    Ok("/api/pattern/close", {{"doc", pattern}});
    Ok("/api/definition/close", {{"doc", definition}});
    EXPECT_EQ(api_->OpenDocuments(), 0u);
    // An id that was valid until the close gets the same 404 as one that was never given out.
    Refused("/api/pattern/draw", {{"doc", pattern}}, 404);
    Refused("/api/definition/set", {{"doc", definition}, {"comment", "x"}}, 404);
}

TEST_F(StudioApiTest, ADefinitionWithProblemsOpensReadOnly) {
    const json state = Ok("/api/definition/open", {{"name", "broken.KZS"}});
    EXPECT_TRUE(state["readOnly"].get<bool>());
    EXPECT_NE(Refused("/api/definition/set", {{"doc", state["doc"]}, {"comment", "x"}}, 409)
                  .find("read-only"),
              std::string::npos);
    // Opening with "convert" lifts the read-only state for definitions just as it does for
    // patterns.
    EXPECT_FALSE(Ok("/api/definition/open", {{"name", "broken.KZS"}, {"convert", true}})["readOnly"]
                     .get<bool>());
}

}  // namespace
}  // namespace filigra::studio

namespace filigra::studio {
namespace {

// Several tabs at once: requests from many threads run one at a time, all on the one
// worker thread.
TEST(LibraryWorkerTest, WorkFromManyThreadsRunsOneAtATimeOnOneThread) {
    LibraryWorker worker;
    // Plain variables without a lock or atomics, on purpose part of the test: they add up
    // correctly only if the worker runs one piece of work at a time.
    int inside = 0;
    int most = 0;
    long total = 0;
    std::set<std::thread::id> threads;
    std::vector<std::thread> callers;
    constexpr int kCallers = 8;
    constexpr int kCalls = 200;
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&] {
            for (int i = 0; i < kCalls; ++i) {
                // Run has to wait until its work is done. The lambda refers to local variables,
                // and the total is read right after the callers are joined, so work still waiting
                // then would be missing from it.
                worker.Run([&] {
                    // Counts this piece of work as inside before taking the maximum. If two pieces
                    // overlapped, the second could see 2, and `most` would keep that value after
                    // both have left.
                    most = std::max(most, ++inside);
                    threads.insert(std::this_thread::get_id());
                    ++total;
                    --inside;
                });
            }
        });
    }
    for (std::thread& t : callers) {
        t.join();
    }
    // Eight callers with 200 calls each make 1600; a smaller total means that work was lost or
    // that two increments collided.
    EXPECT_EQ(total, kCallers * kCalls);
    EXPECT_EQ(most, 1);
    EXPECT_EQ(threads.size(), 1u);
    // The one thread is not the test's own, so the work is handed over and not simply run under a
    // lock by whoever calls.
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    // What the work throws reaches the caller.
    EXPECT_THROW(worker.Run([] { throw std::runtime_error("x"); }), std::runtime_error);
}

}  // namespace
}  // namespace filigra::studio

namespace filigra::studio {
namespace {

TEST(HostGuardTest, AnotherAddressOnlyWhenListenedOn) {
    struct Case {
        const char* bind;
        const char* host;
        bool allowed;
    };
    // Listening on another address adds that address to the loopback names and opens nothing else.
    // The host must match as a whole: the rows with port 81234 and with a further name after the
    // port both begin with an allowed text, so comparing only the beginning would let them in.
    // Upper and lower case do not matter, and an IPv6 address stands in brackets.
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1:8123", true},
        {"127.0.0.1", "LOCALHOST:8123", true},
        {"127.0.0.1", "127.0.0.1", false},  // no port
        {"127.0.0.1", "127.0.0.1:81234", false},
        {"127.0.0.1", "10.0.0.7:8123", false},
        {"10.0.0.7", "10.0.0.7:8123", true},  // --address: that address too
        {"10.0.0.7", "127.0.0.1:8123", true},
        {"10.0.0.7", "10.0.0.8:8123", false},
        {"::1", "[::1]:8123", true},
        {"127.0.0.1", "127.0.0.1:8123.evil.example", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HostGuard(c.bind, kPort).HostAllowed(c.host), c.allowed)
            << c.bind << " " << c.host;
    }
    // An origin is compared with its scheme, so https is refused even with the right address and
    // port. Browsers send the word "null" for pages without an origin of their own, such as
    // sandboxed frames, and it is refused too.
    EXPECT_TRUE(HostGuard("127.0.0.1", kPort).OriginAllowed("http://localhost:8123"));
    EXPECT_FALSE(HostGuard("127.0.0.1", kPort).OriginAllowed("https://127.0.0.1:8123"));
    EXPECT_FALSE(HostGuard("127.0.0.1", kPort).OriginAllowed("null"));
}

TEST(TokenTest, TwoTokensOf256RandomBits) {
    std::string a;
    std::string b;
    // Stops the test if no token could be made, as the checks below would then compare strings
    // that mean nothing.
    ASSERT_TRUE(MakeToken(&a));
    ASSERT_TRUE(MakeToken(&b));
    // Each byte is written as two lower-case hexadecimal digits, which the search for any other
    // character confirms.
    EXPECT_EQ(a.size(), 2 * kTokenBytes);
    EXPECT_GE(kTokenBytes * 8, 128u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
    EXPECT_TRUE(SameSecret(a, a));
    EXPECT_FALSE(SameSecret(a, b));
    // Texts of different length are not the same, even if one is the beginning of the other.
    EXPECT_FALSE(SameSecret(a, a.substr(0, 63)));
    // Two empty texts do not count as equal, so a missing token can never match a secret that was
    // left empty.
    EXPECT_FALSE(SameSecret("", ""));
}

}  // namespace
}  // namespace filigra::studio
