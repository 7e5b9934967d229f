// The studio's documents at their edges: a file changed on disk in place, a save asked
// without an answer, a file another program has open, the depth of undo, and what a reload
// makes of a file that changed.
// Driven through the request handling over a temporary copy of the example patterns.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "foundation/buffered_file.h"
#include "tests/platform/other_process.h"
#include "tests/studio/studio_fixture.h"

namespace filigra::studio {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testing::ReadBytes;
using testing::WriteBytes;

class StudioDocuments : public testing::StudioFixture {
protected:
    void SetUp() override { Serve("examples/patterns"); }

    int Open(const std::string& kind, const std::string& name) {
        return Ok("/api/" + kind + "/open", {{"name", name}})["doc"];
    }

    // One change of each kind of document: a shape moved by (1, 0), a new comment.
    json Change(const std::string& kind, int doc, int step) {
        if (kind == "pattern") {
            return Ok(
                "/api/pattern/edit",
                {{"doc", doc}, {"op", "TranslateRecord"}, {"index", 0}, {"dx", 1}, {"dy", 0}});
        }
        return Ok("/api/definition/set", {{"doc", doc}, {"comment", "c" + std::to_string(step)}});
    }

};

// Another program's change that keeps the file's length (one digit) is still a change: the
// save stops and says so, and the other change stays on disk.
TEST_F(StudioDocuments, AChangeOnDiskThatKeepsTheLengthIsSeen) {
    const struct {
        const char* kind;
        const char* name;
        const char* from;
        const char* to;
    } cases[] = {
        {"pattern", "zigzag.KSP", "WIDTH=12", "WIDTH=13"},
        {"definition", "zigzag.KZS", "HABA=200", "HABA=300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const fs::path file = folder_ / c.name;
        const int doc = Open(c.kind, c.name);
        Change(c.kind, doc, 1);
        std::string other = ReadBytes(file);
        const std::size_t at = other.find(c.from);
        ASSERT_NE(at, std::string::npos);
        other.replace(at, std::string(c.from).size(), c.to);
        ASSERT_EQ(other.size(), ReadBytes(file).size());
        WriteBytes(file, other);
        const std::string save = std::string("/api/") + c.kind + "/save";
        const json answer = Ok(save, {{"doc", doc}, {"answer", "ok"}});
        EXPECT_FALSE(answer["saved"].get<bool>());
        EXPECT_TRUE(answer.value("changedOnDisk", false)) << answer.dump();
        EXPECT_EQ(ReadBytes(file), other);
        // Overwriting on purpose writes the studio's version.
        EXPECT_TRUE(Ok(save, {{"doc", doc}, {"answer", "ok"}, {"overwriteChanged", true}})["saved"]
                        .get<bool>());
        EXPECT_NE(ReadBytes(file), other);
    }
}

// A save that says nothing of the answer asks the library's question and writes nothing.
TEST_F(StudioDocuments, ASaveWithoutAnAnswerAsksAndWritesNothing) {
    for (const char* kind : {"pattern", "definition"}) {
        SCOPED_TRACE(kind);
        const std::string name = std::string("zigzag.") + (kind[0] == 'p' ? "KSP" : "KZS");
        const std::string before = ReadBytes(folder_ / name);
        const int doc = Open(kind, name);
        Change(kind, doc, 1);
        const json answer = Ok(std::string("/api/") + kind + "/save", {{"doc", doc}});
        EXPECT_FALSE(answer["saved"].get<bool>());
        EXPECT_FALSE(answer.contains("cancelled")) << answer.dump();
        ASSERT_TRUE(answer.contains("question")) << answer.dump();
        EXPECT_EQ(answer["question"]["caption"], "上書きしますか？");
        EXPECT_EQ(answer["question"]["name"], name);
        EXPECT_EQ(ReadBytes(folder_ / name), before);
    }
}

// Undo keeps the last 1000 steps; a step beyond them drops the oldest. Step k leaves shape 0
// moved by k (a pattern) or the comment "ck" (a definition).
TEST_F(StudioDocuments, UndoKeepsExactlyAThousandStepsAndDropsTheOldestFirst) {
    constexpr int kKept = 1000;
    for (const char* kind : {"pattern", "definition"}) {
        for (const int steps : {kKept, kKept + 1}) {
            SCOPED_TRACE(std::string(kind) + ", " + std::to_string(steps) + " steps");
            const std::string name = std::string("zigzag.") + (kind[0] == 'p' ? "KSP" : "KZS");
            const int doc = Open(kind, name);
            for (int step = 1; step <= steps; ++step) {
                Change(kind, doc, step);
            }
            json state;
            for (int undone = 0; undone < kKept; ++undone) {
                const HttpResponse response =
                    Post(std::string("/api/") + kind + "/undo", {{"doc", doc}});
                ASSERT_EQ(response.status, 200) << "undo " << undone + 1 << ": " << response.body;
                state = json::parse(response.body);
            }
            EXPECT_FALSE(state["canUndo"].get<bool>());
            EXPECT_EQ(Post(std::string("/api/") + kind + "/undo", {{"doc", doc}}).status, 409);
            // What the oldest kept step started from: the file itself, or step 1.
            const int oldest = steps - kKept;
            if (kind[0] == 'p') {
                EXPECT_EQ(state["shapes"][0]["points"][0], json({oldest, 50}));
            } else {
                EXPECT_EQ(state["comment"], oldest == 0 ? "zigzag" : "c" + std::to_string(oldest));
            }
            Ok(std::string("/api/") + kind + "/close", {{"doc", doc}});
        }
    }
}

// Reload reads the file as it is now: a file that another program made unclean opens
// read-only again, and one made clean again is editable.
TEST_F(StudioDocuments, ReloadDecidesReadOnlyAfresh) {
    const fs::path file = folder_ / "zigzag.KSP";
    const std::string clean = ReadBytes(file);
    const int doc = Open("pattern", "zigzag.KSP");
    json state = Ok("/api/pattern/draw", {{"doc", doc}});
    ASSERT_FALSE(state["readOnly"].get<bool>());
    WriteBytes(file, clean + "<CIRCLE>[1][R=5]\r\n");
    state = Ok("/api/pattern/reload", {{"doc", doc}});
    EXPECT_TRUE(state["readOnly"].get<bool>());
    EXPECT_FALSE(state["clean"].get<bool>());
    EXPECT_EQ(
        Post("/api/pattern/edit", {{"doc", doc}, {"op", "RemoveRecord"}, {"index", 0}}).status,
        409);
    WriteBytes(file, clean);
    state = Ok("/api/pattern/reload", {{"doc", doc}});
    EXPECT_FALSE(state["readOnly"].get<bool>());
    Ok("/api/pattern/edit", {{"doc", doc}, {"op", "RemoveRecord"}, {"index", 0}});
}

// A keyword given twice loses the first value on a save: the definition opens read-only,
// and its changes are refused until it is converted.
TEST_F(StudioDocuments, ADefinitionWithAKeywordGivenTwiceOpensReadOnly) {
    WriteBytes(folder_ / "twice.KZS",
              "START=\"zigzag.KSP\"\r\nMIDDLE=\"zigzag.KSP\"\r\nEND=\"zigzag.KSP\"\r\n"
              "COMMENT=\"one\"\r\nCOMMENT=\"two\"\r\nHABA=200\r\n");
    const json state = Ok("/api/definition/open", {{"name", "twice.KZS"}});
    EXPECT_TRUE(state["readOnly"].get<bool>());
    EXPECT_FALSE(state["clean"].get<bool>());
    EXPECT_EQ(Post("/api/definition/set", {{"doc", state["doc"]}, {"comment", "x"}}).status, 409);
    EXPECT_EQ(Post("/api/definition/save", {{"doc", state["doc"]}, {"answer", "ok"}}).status, 409);
}

// A save of a file that another program has open (reading or writing it) is refused with
// 409 and the advice to try again, writes nothing and leaves the document modified; once
// the other program lets go, the same save goes ahead.
TEST_F(StudioDocuments, ASaveOfAFileAnotherProgramHasOpenIsRefusedUntilItLetsGo) {
    const struct {
        const char* kind;
        const char* name;
        platform::FileAccess holder;
    } rows[] = {
        {"pattern", "zigzag.KSP", platform::FileAccess::kRead},
        {"definition", "plain.KZS", platform::FileAccess::kRead},
        {"definition", "plain.KZS", platform::FileAccess::kReadWrite},
    };
    int step = 0;
    for (const auto& row : rows) {
        const std::string kind = row.kind;
        const fs::path file = folder_ / row.name;
        const std::string before = ReadBytes(file);
        const int doc = Open(kind, row.name);
        Change(kind, doc, ++step);
        BufferedFile holder;
        FilePath path;
        path.SetFull(file.c_str());
        filigra::testing::HolderProcess other([&] { return holder.Open(path, row.holder) == 1; },
                                     [&] { holder.Close(); });
        ASSERT_TRUE(other.Holding()) << row.name;
        const HttpResponse refused =
            Post("/api/" + kind + "/save", {{"doc", doc}, {"answer", "ok"}});
        EXPECT_EQ(refused.status, 409) << row.name;
        EXPECT_EQ(json::parse(refused.body, nullptr, false).value("error", refused.body),
                  "\"" + std::string(row.name) +
                      "\": not saved: held open by another program; try again");
        EXPECT_EQ(ReadBytes(file), before) << row.name;
        EXPECT_TRUE(other.Release());
        const json saved = Ok("/api/" + kind + "/save", {{"doc", doc}, {"answer", "ok"}});
        EXPECT_TRUE(saved.value("saved", false)) << row.name;
        EXPECT_NE(ReadBytes(file), before) << row.name;
        Ok("/api/" + kind + "/close", {{"doc", doc}});
    }
}

}  // namespace
}  // namespace filigra::studio
