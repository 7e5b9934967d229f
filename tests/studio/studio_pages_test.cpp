// The pages that use the studio, timed by a clock the test drives: a page gone for the
// configured time has its unchanged documents closed and its changed ones kept as nobody's,
// which no preview of another page draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/studio/studio_fixture.h"

namespace filigra::studio {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr std::int64_t kTimeout = 60000;

class StudioPagesTest : public testing::StudioFixture {
protected:
    void SetUp() override {
        Serve("examples", [this](StudioConfig& config, StudioServices& services) {
            config.pageTimeoutMs = kTimeout;
            config.clockMs = [this] { return now_; };
            services.scenes = tools::ToolSceneServices(FILIGRA_TOOL_PATH);
        });
        // The definitions and patterns beside the scenes, as the served folder's own.
        for (const char* name : {"zigzag.KSP", "zigzag.KZS", "wave.KSP", "wave.KZS"}) {
            fs::copy_file(folder_ / "patterns" / name, folder_ / name);
        }
    }

    int Open(const std::string& kind, const std::string& name, const char* page) {
        json body = {{"name", name}};
        if (page != nullptr) {
            body["page"] = page;
        }
        return Ok("/api/" + kind + "/open", body)["doc"];
    }

    // Asked by requests that change nothing: a closed document is 404.
    bool IsOpen(const std::string& kind, int doc) {
        const HttpResponse answer =
            kind == "pattern"      ? Post("/api/pattern/draw", {{"doc", doc}})
            : kind == "definition" ? Post("/api/preview", {{"doc", doc},
                                                           {"vertices", {{10, 50}, {300, 50}}},
                                                           {"lengthBase", 40},
                                                           {"bandBase", 20}})
                                   : Post("/api/scene/edit", {{"doc", doc}, {"op", "redraw"}});
        EXPECT_TRUE(answer.status == 200 || answer.status == 404) << answer.body;
        return answer.status == 200;
    }

    json Alive(const char* page) { return Ok("/api/page/alive", {{"page", page}}); }

    std::int64_t now_ = 1000;
};

TEST_F(StudioPagesTest, AGonePagesUnchangedDocumentsCloseAndItsChangedOnesAreKept) {
    struct Doc {
        const char* kind;
        const char* name;
        const char* page;  // null: a request that names no page
        bool change;
        bool openAfter;  // once page A has gone
        int id = 0;
    };
    Doc docs[] = {
        {"pattern", "wave.KSP", "A", false, false},
        {"pattern", "zigzag.KSP", "A", true, true},
        {"definition", "wave.KZS", "A", false, false},
        {"definition", "zigzag.KZS", "A", true, true},
        {"scene", "hatch-basic.json", "A", false, false},
        {"scene", "lines.json", "A", true, true},
        {"pattern", "wave.KSP", "B", false, true},     // page B stays
        {"pattern", "wave.KSP", nullptr, false, true},  // nobody's from the start
    };
    for (Doc& d : docs) {
        d.id = Open(d.kind, d.name, d.page);
        if (!d.change) {
            continue;
        }
        const std::string kind = d.kind;
        if (kind == "pattern") {
            Ok("/api/pattern/edit", {{"doc", d.id}, {"op", "TranslateRecord"}, {"index", 0}, {"dx", 1}, {"dy", 0}});
        } else if (kind == "definition") {
            Ok("/api/definition/set", {{"doc", d.id}, {"comment", "changed"}});
        } else {
            Ok("/api/scene/edit", {{"doc", d.id}, {"op", "set"}, {"call", 0}, {"key", "lineRed"}, {"value", 1}});
        }
    }
    const json zigzagPreview = {{"page", "A"}, {"doc", docs[3].id}, {"vertices", {{10, 50}, {300, 50}}},
                                {"lengthBase", 40}, {"bandBase", 20}};
    EXPECT_EQ(Ok("/api/preview", zigzagPreview)["unsaved"], json::array({"zigzag.KSP"}));
    // Page A last heard at 1000; at the limit it is still there, one past it has gone.
    now_ = 1000 + kTimeout;
    Alive("B");
    for (const Doc& d : docs) {
        EXPECT_TRUE(IsOpen(d.kind, d.id)) << d.kind << " " << d.name << " at the limit";
    }
    now_ = 1000 + kTimeout + 1;
    const json kept = Alive("B")["kept"];
    for (const Doc& d : docs) {
        EXPECT_EQ(IsOpen(d.kind, d.id), d.openAfter) << d.kind << " " << d.name << " (" << (d.page ? d.page : "none") << ")";
    }
    EXPECT_EQ(kept, json::parse(R"([{"doc":)" + std::to_string(docs[1].id) +
                                R"(,"kind":"pattern","name":"zigzag.KSP"},{"doc":)" +
                                std::to_string(docs[3].id) +
                                R"(,"kind":"definition","name":"zigzag.KZS"},{"doc":)" +
                                std::to_string(docs[5].id) +
                                R"(,"kind":"scene","name":"lines.json"}])"));
    // The kept pattern is nobody's: even a page of the same name drawn afresh sees the file.
    EXPECT_EQ(Ok("/api/preview", zigzagPreview)["unsaved"], json::array());
    // Page B, heard at every step, stays; gone in its turn, its document closes.
    now_ += kTimeout + 1;
    Alive("C");
    EXPECT_FALSE(IsOpen("pattern", docs[6].id));
    EXPECT_TRUE(IsOpen("pattern", docs[7].id));
}

// The page is told to say it is still here well within the time it would be taken as gone.
TEST_F(StudioPagesTest, APageIsToldHowSoonToSayItIsStillHere) {
    const json alive = Alive("A");
    EXPECT_GE(alive["every"].get<std::int64_t>(), 500);
    EXPECT_LE(alive["every"].get<std::int64_t>(), kTimeout / 2);
    EXPECT_EQ(alive["kept"], json::array());
    EXPECT_EQ(Post("/api/page/alive", {{"page", std::string(65, 'p')}}).status, 400);
    EXPECT_EQ(Post("/api/page/alive", {{"page", std::string(64, 'p')}}).status, 200);
}

}  // namespace
}  // namespace filigra::studio
