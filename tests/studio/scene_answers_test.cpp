// The scenes' answers to a fixed script of requests, byte for byte: every example scene
// opened and listed, each kind of edit (fields whole and real, the rectangle, the count,
// the vertices, the line's texts, calls added, moved and removed, presets, the canvas),
// refusals, undo and redo, a save, a reload, a scene the reader notes a colour of and one
// that does not read. The recorded answers are in tests/data/studio/scene_answers.txt; a run
// with FILIGRA_STUDIO_ANSWERS=<file> writes the answers it got to that file instead.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/studio/studio_fixture.h"
#include "tools/studio_services.h"

namespace filigra::studio {
namespace {

using nlohmann::json;
using testing::Fnv1a;

// Answers longer than this are recorded by their length and a hash.
constexpr std::size_t kLongBody = 400;

// Gathers one long transcript: the Post here hides the fixture's, sends the request through it and
// appends request and answer to the record. The test compares that text only once, at its end, so
// an answer that changes midway does not stop the script.
class SceneAnswersTest : public testing::StudioFixture {
protected:
    void SetUp() override {
        Serve("examples", [](StudioConfig&, StudioServices& services) {
            services.scenes = tools::ToolSceneServices(FILIGRA_TOOL_PATH);
        });
        // A scene with a lineRed of 300, more than a colour byte holds; it is opened sixth in the
        // script, then edited and saved.
        testing::WriteBytes(folder_ / "loud.json",
                            "{\"calls\": [{\"call\": \"HatchingDraw\", \"record\": {\"lineRed\": "
                            "300, \"vertices\": [[0, 0], [90, 0], [0, 90]], \"style1\": 1, "
                            "\"width1\": 1, \"spacing1\": 9, \"scale1\": 1.0}}]}\n");
        testing::WriteBytes(folder_ / "broken.json", "{\"calls\": [{\"call\": \"Nothing\"}]}\n");
    }

    void Post(const std::string& path, const json& body) {
        const HttpResponse response = StudioFixture::Post(path, body);
        // dump() writes an object's keys in sorted order, so the request's text does not depend on
        // the order in which the script lists them: {"doc", 2}, {"op", "redraw"} and the reverse
        // give the same line.
        Record(path + " " + body.dump(), response);
    }

    void Record(const std::string& request, const HttpResponse& response) {
        std::string body = response.body;
        // The folder's path is replaced before the body is measured and hashed, so neither the
        // text, the length nor the hash depends on where the folder lies. The search starts again
        // from the front each time and ends because the replacement does not contain the path.
        for (std::size_t at = body.find(folder_.string()); at != std::string::npos;
             at = body.find(folder_.string())) {
            body.replace(at, folder_.string().size(), "<folder>");
        }
        std::ostringstream out;
        out << "> " << request << "\n< " << response.status << " " << response.contentType << "\n< ";
        // A body of 400 bytes is still written out; one of 401 becomes its length and hash, which
        // show that an answer changed but not where.
        if (body.size() > kLongBody) {
            out << "[" << body.size() << " bytes, fnv1a " << Fnv1a(body) << "]";
        } else {
            out << body;
        }
        record_ += out.str() + "\n\n";
    }

    std::string record_;
};

// The script is one sequence over shared documents: later requests name documents by the order of
// opening and work on what earlier ones left. A request put in, taken out or moved can therefore
// change the answers after it as well as its own.
TEST_F(SceneAnswersTest, AFixedScriptOfSceneRequestsGetsTheRecordedAnswers) {
    Record("GET /api/scenes", api_->Handle(Request("GET", "/api/scenes")));
    int doc = 0;
    // The position in this list is the number used below: hatches.json 2, lines.json 4, loud.json
    // 6, broken.json 7. A new name belongs at the end, or those numbers must be changed too.
    for (const char* name : {"hatch-basic.json", "hatches.json", "kazarisen-basic.json",
                             "lines.json", "gallery.json", "loud.json", "broken.json"}) {
        Post("/api/scene/open", {{"name", name}});
        // Counts every open request, whatever its answer, so it stands at 7 after the loop.
        ++doc;
    }
    // hatches.json (doc 2): every kind of edit of a hatch.
    const json edits[] = {
        {{"doc", 2}, {"op", "set"}, {"call", 0}, {"key", "lineRed"}, {"value", 7}},
        {{"doc", 2}, {"op", "set"}, {"call", 0}, {"key", "angle1"}, {"value", 30.25}},
        {{"doc", 2}, {"op", "set"}, {"call", 0}, {"key", "scale2"}, {"value", 2}},
        {{"doc", 2}, {"op", "set"}, {"call", 0}, {"key", "style1"}, {"value", 9}},
        {{"doc", 2}, {"op", "set"}, {"call", 0}, {"key", "limitRect"}, {"value", {40, 30, 150, 120}}},
        {{"doc", 2}, {"op", "set"}, {"call", 0}, {"key", "limitRect"}, {"value", nullptr}},
        {{"doc", 2}, {"op", "set"}, {"call", 0}, {"key", "vertexCount"}, {"value", 4}},
        {{"doc", 2}, {"op", "vertices"}, {"call", 0}, {"vertices", {{10, 10}, {200, 20}, {90, 160}}}},
        {{"doc", 2}, {"op", "vertices"}, {"call", 0}, {"vertices", {{10, 10}, {200, 20}}}},
        // Vertices the door does not read into points: the refusals are those of any body.
        {{"doc", 2}, {"op", "vertices"}, {"call", 0}, {"vertices", {{-10000001, 0}, {1, 1}, {2, 0}}}},
        {{"doc", 2}, {"op", "vertices"}, {"call", 0}, {"vertices", {{10000001, 0}, {1, 1}, {2, 0}}}},
        {{"doc", 2}, {"op", "vertices"}, {"call", 0}, {"vertices", {{1.5, 0}, {1, 1}, {2, 0}}}},
        {{"doc", 2}, {"op", "vertices"}, {"call", 0}, {"vertices", {{1, 0, 3}, {1, 1}, {2, 0}}}},
        {{"doc", 2}, {"op", "vertices"}, {"call", 0}, {"vertices", "none"}},
        {{"doc", 2}, {"op", "vertices"}, {"call", 0}, {"vertices", {{1, 0}, nullptr, {2, 0}}}},
        {{"doc", 2}, {"op", "vertices"}, {"call", 0}, {"vertices", {{true, 0}, {1, 1}, {2, 0}}}},
        {{"doc", 2}, {"op", "vertices"}, {"call", 99}, {"vertices", {{0, 0}, {1, 1}, {2, 0}}}},
        {{"doc", 2}, {"op", "preset"}, {"call", 0}, {"preset", "cross"}},
        {{"doc", 2}, {"op", "preset"}, {"call", 0}, {"preset", "dotted"}},
        {{"doc", 2}, {"op", "add"}, {"call", "HatchingDraw"}},
        {{"doc", 2}, {"op", "add"}, {"call", "KazariSenDraw"}},
        {{"doc", 2}, {"op", "move"}, {"call", 0}, {"to", 2}},
        {{"doc", 2}, {"op", "remove"}, {"call", 1}},
        {{"doc", 2}, {"op", "canvas"}, {"width", 300}, {"height", 200}, {"background", {1, 2, 3}}},
        {{"doc", 2}, {"op", "canvas"}},
        {{"doc", 2}, {"op", "redraw"}},
        {{"doc", 2}, {"op", "nothing"}},
    };
    // The order matters: the calls added are there before the move and the removal, which go by a
    // call's index at that moment.
    for (const json& edit : edits) {
        Post("/api/scene/edit", edit);
    }
    // Two steps back and one forward, so the record holds answers from both directions of the
    // history.
    Post("/api/scene/undo", {{"doc", 2}});
    Post("/api/scene/undo", {{"doc", 2}});
    Post("/api/scene/redo", {{"doc", 2}});
    // lines.json (doc 4): the line's texts and numbers.
    const json lineEdits[] = {
        {{"doc", 4}, {"op", "set"}, {"call", 1}, {"key", "definitionName"}, {"value", "wave.KZS"}},
        {{"doc", 4}, {"op", "set"}, {"call", 1}, {"key", "folder"}, {"value", "../"}},
        {{"doc", 4}, {"op", "set"}, {"call", 1}, {"key", "folder"}, {"value", "././patterns/"}},
        {{"doc", 4}, {"op", "set"}, {"call", 0}, {"key", "bandWidthBase"}, {"value", 40}},
        {{"doc", 4}, {"op", "vertices"}, {"call", 0}, {"group", "g"}, {"vertices", {{40, 330}, {480, 324}}}},
        {{"doc", 4}, {"op", "vertices"}, {"call", 0}, {"group", "g"}, {"vertices", {{40, 320}, {480, 324}}}},
    };
    // The last two edits carry the same group "g" and differ only in the first point's y, 330 and
    // then 320; the single undo that follows records how such a pair is taken back.
    for (const json& edit : lineEdits) {
        Post("/api/scene/edit", edit);
    }
    Post("/api/scene/undo", {{"doc", 4}});
    Post("/api/scene/save", {{"doc", 4}});
    Post("/api/scene/edit", {{"doc", 6}, {"op", "set"}, {"call", 0}, {"key", "lineGreen"}, {"value", 3}});
    Post("/api/scene/save", {{"doc", 6}});
    Post("/api/scene/edit", {{"doc", 7}, {"op", "redraw"}});
    // Puts other bytes under the name of document 1 while it is open, so the save and the reload
    // after it are answered with a file that changed on disk.
    testing::WriteBytes(folder_ / "hatch-basic.json", testing::ReadBytes(folder_ / "hatches.json"));
    Post("/api/scene/save", {{"doc", 1}});
    Post("/api/scene/reload", {{"doc", 1}});
    Post("/api/scene/new", {{"name", "new.json"}});
    // The new scene is addressed as the document after the seven opened, 7 + 1 = 8.
    Post("/api/scene/save", {{"doc", doc + 1}});
    Record("GET /api/scenes", api_->Handle(Request("GET", "/api/scenes")));
    // The files of documents 4, 6 and 8 after their saves. Each is dressed as a response so that
    // Record treats its bytes like any answer: the folder's path replaced, a long text hashed.
    for (const char* name : {"lines.json", "loud.json", "new.json"}) {
        HttpResponse file;
        file.contentType = "text";
        file.body = testing::ReadBytes(folder_ / name);
        Record(std::string("file ") + name, file);
    }

    const std::string recorded = testing::fs::path(FILIGRA_SOURCE_DIR) / "tests/data/studio/scene_answers.txt";
    // With the variable set nothing is compared: the transcript is written out and the test ends
    // as skipped, not passed.
    if (const char* out = std::getenv("FILIGRA_STUDIO_ANSWERS")) {
        testing::WriteBytes(out, record_);
        GTEST_SKIP() << "answers written to " << out;
    }
    const std::string expected = testing::ReadBytes(recorded);
    EXPECT_EQ(record_, expected) << "FILIGRA_STUDIO_ANSWERS=/tmp/scene_answers.txt "
                                 << "to see the answers got";
}

}  // namespace
}  // namespace filigra::studio
