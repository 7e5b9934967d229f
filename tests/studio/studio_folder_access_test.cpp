// The studio's file accesses, tried as another user of the machine would: a pattern
// replaced by a link to a file outside between its opening and its saving, links and
// FIFOs in the catalogue, a preview's part that has become a link out of the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "foundation/toolbox.h"
#include "studio/studio_api.h"
#include "studio/web_files.h"
#include "tests/studio/studio_fixture.h"
#include "tools/studio_services.h"

namespace filigra::studio {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A file outside the folder, as the system's password file would be; and a pattern
// outside it, which the catalogue or a preview must not draw.
const std::string kSecret = "root:x:0:0:the first line of a file outside:/root:/bin/sh\n";
const std::string kOutsidePattern = "<LINE>[3][WIDTH=5][NP=2][XYLIST=0,0,100,100]\r\n";
// A coordinate that only a pattern outside the folder has.
const std::string kOutsideMark = "54321";

using testing::ReadBytes;
using testing::WriteBytes;

class StudioFolderAccessTest : public testing::StudioFixture {
protected:
    void SetUp() override {
        Serve("examples/patterns");
        WriteBytes(root_ / "passwd", kSecret);
        WriteBytes(root_ / "outside.KSP", kOutsidePattern);
    }

    HttpResponse Send(const std::string& method, const std::string& path, const json& body) {
        HttpRequest request = Request(method, path, body.is_null() ? "" : body.dump());
        request.headers["content-type"] = "application/json";
        return api_->Handle(request);
    }

    void Swap(const std::string& name, const fs::path& target) {
        fs::remove(folder_ / name);
        fs::create_symlink(target, folder_ / name);
    }

    ToolBox toolbox_;
};

json View() { return {{"originX", 50}, {"originY", 50}, {"scaleX", 380}, {"scaleY", 380}}; }

// Opened, then replaced on disk by a link to a file outside: saving ("changed on disk",
// overwrite) and reloading are refused with the reason, and the outside file is kept.
TEST_F(StudioFolderAccessTest, ALinkSwappedInBetweenOpenAndSaveIsRefused) {
    const int doc = Ok("/api/pattern/open", {{"name", "zigzag.KSP"}, {"view", View()}})["doc"];
    Ok("/api/pattern/edit",
       {{"doc", doc}, {"op", "TranslateRecord"}, {"index", 0}, {"dx", 1}, {"dy", 0}, {"view", View()}});
    for (const fs::path& outside : {root_ / "passwd", root_ / "outside.KSP"}) {
        Swap("zigzag.KSP", outside);
        const std::string before = ReadBytes(outside);
        for (const char* request : {"/api/pattern/save", "/api/pattern/reload"}) {
            const HttpResponse response =
                Send("POST", request,
                     {{"doc", doc}, {"answer", "ok"}, {"overwriteChanged", true}, {"view", View()}});
            EXPECT_EQ(response.status, 400) << request << ": " << response.body;
            EXPECT_NE(response.body.find("is a link"), std::string::npos)
                << request << ": " << response.body;
            EXPECT_EQ(response.body.find("root:x"), std::string::npos) << response.body;
        }
        EXPECT_EQ(ReadBytes(outside), before) << outside;
    }
    // A link into a sub-folder is refused the same way.
    fs::create_directory(folder_ / "sub");
    fs::copy_file(root_ / "outside.KSP", folder_ / "sub" / "inner.KSP");
    Swap("zigzag.KSP", folder_ / "sub" / "inner.KSP");
    const HttpResponse response =
        Send("POST", "/api/pattern/save", {{"doc", doc}, {"answer", "ok"}, {"overwriteChanged", true}});
    EXPECT_EQ(response.status, 400) << response.body;
    EXPECT_NE(response.body.find("is a link"), std::string::npos) << response.body;
    EXPECT_EQ(ReadBytes(folder_ / "sub" / "inner.KSP"), kOutsidePattern);
}

// Names that are no plain files of the folder: listed as refused with the reason, with no
// contents, no findings and no drawing; opening them is refused at once.
TEST_F(StudioFolderAccessTest, TheCatalogueListsLinksOutFifosAndFoldersAsRefused) {
    fs::create_symlink(root_ / "passwd", folder_ / "x.KSP");
    fs::create_symlink(root_ / "outside.KSP", folder_ / "drawn.KSP");
    fs::create_directory(folder_ / "sub");
    fs::copy_file(root_ / "outside.KSP", folder_ / "sub" / "inner.KSP");
    fs::create_symlink(folder_ / "sub" / "inner.KSP", folder_ / "inner.KSP");
    ASSERT_EQ(::mkfifo((folder_ / "pipe.KSP").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((folder_ / "pipe.KZS").c_str(), 0600), 0);
    fs::create_directory(folder_ / "folder.KSP");
    fs::create_symlink("zigzag.KSP", folder_ / "alias.KSP");  // stays in the folder

    const HttpResponse response = Send("GET", "/api/catalogue", nullptr);
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.body.find("root:x"), std::string::npos) << "nothing of the outside file";
    const json catalogue = json::parse(response.body);
    std::set<std::string> listed;
    for (const json& item : catalogue["patterns"]) {
        listed.insert(item["name"].get<std::string>());
    }
    for (const char* name : {"x.KSP", "drawn.KSP", "inner.KSP", "pipe.KSP", "folder.KSP"}) {
        EXPECT_EQ(listed.count(name), 0u) << name << " is not drawn";
    }
    EXPECT_EQ(listed.count("alias.KSP"), 0u) << "a link that stays in the folder: refused too";
    std::map<std::string, std::string> refused;
    for (const json& item : catalogue["refused"]) {
        EXPECT_EQ(item.size(), 3u) << item.dump() << ": a name, a kind and a reason only";
        refused[item["name"].get<std::string>()] = item["reason"].get<std::string>();
    }
    const std::map<std::string, std::string> expected = {
        {"x.KSP", "is a link"},
        {"drawn.KSP", "is a link"},
        {"inner.KSP", "is a link"},
        {"alias.KSP", "is a link"},
        {"pipe.KSP", "FIFO"},
        {"pipe.KZS", "FIFO"},
        {"folder.KSP", "folder"}};
    EXPECT_EQ(refused.size(), expected.size());
    for (const auto& [name, reason] : expected) {
        EXPECT_NE(refused[name].find(reason), std::string::npos) << name << ": " << refused[name];
        const std::string request = name.find(".KZS") != std::string::npos
                                        ? "/api/definition/open"
                                        : "/api/pattern/open";
        const HttpResponse opened = Send("POST", request, {{"name", name}, {"view", View()}});
        EXPECT_EQ(opened.status, 400) << name << ": " << opened.body;
    }
}

// A part of a definition that becomes a link to a pattern outside after it was chosen is
// drawn as missing (the red cross), never from the outside file.
TEST_F(StudioFolderAccessTest, APreviewsPartThatBecameALinkOutIsMissing) {
    const int doc = Ok("/api/definition/new", {{"name", "mine.KZS"}})["doc"];
    Ok("/api/definition/set",
       {{"doc", doc}, {"start", "zigzag.KSP"}, {"middle", "zigzag.KSP"}, {"end", "zigzag.KSP"}});
    const json body = {{"doc", doc},       {"vertices", {{10, 50}, {300, 50}}},
                       {"lengthBase", 40}, {"bandBase", 20},
                       {"alignment", 0},   {"colour", {0, 0, 255}}};
    Swap("zigzag.KSP", root_ / "outside.KSP");
    const json preview = Ok("/api/preview", body);
    EXPECT_EQ(preview["result"], 0);
    EXPECT_EQ(preview["missing"].size(), 3u) << preview["missing"].dump();
    // Back in the folder, the part is drawn.
    fs::remove(folder_ / "zigzag.KSP");
    fs::copy_file(fs::path(FILIGRA_SOURCE_DIR) / "examples" / "patterns" / "zigzag.KSP",
                  folder_ / "zigzag.KSP");
    EXPECT_EQ(Ok("/api/preview", body)["result"], 1);
}

// A pattern with another name (a hard link, here of a file outside the folder) is shown
// and drawn read-only with the reason; no save, edit or conversion writes through it.
TEST_F(StudioFolderAccessTest, AFileWithOtherNamesIsShownReadOnlyAndNeverWritten) {
    ASSERT_EQ(::link((root_ / "outside.KSP").c_str(), (folder_ / "hard.KSP").c_str()), 0);
    for (const bool convert : {false, true}) {
        const json state =
            Ok("/api/pattern/open", {{"name", "hard.KSP"}, {"view", View()}, {"convert", convert}});
        EXPECT_TRUE(state["readOnly"].get<bool>());
        EXPECT_NE(state.value("readOnlyReason", "").find("hard links"), std::string::npos)
            << state.dump();
        EXPECT_EQ(state["shapes"].size(), 1u) << "drawn";
        const int doc = state["doc"];
        for (const char* request : {"/api/pattern/edit", "/api/pattern/save"}) {
            const HttpResponse response =
                Send("POST", request,
                     {{"doc", doc}, {"op", "RemoveRecord"}, {"index", 0}, {"answer", "ok"},
                      {"overwriteChanged", true}});
            EXPECT_EQ(response.status, 409) << request << ": " << response.body;
            EXPECT_NE(response.body.find("hard links"), std::string::npos) << response.body;
        }
    }
    EXPECT_EQ(ReadBytes(root_ / "outside.KSP"), kOutsidePattern);
    EXPECT_EQ(fs::hard_link_count(root_ / "outside.KSP"), 2u);
}

// Another program swaps a pattern between its own file and a link out while the studio
// opens it again and again: no answer ever carries the outside file, and it is never
// written. A bounded number of tries, each checked.
TEST_F(StudioFolderAccessTest, APatternSwappedForALinkOutWhileItIsOpenedShowsNothingOfIt) {
    const fs::path name = folder_ / "wave.KSP";
    std::ofstream(root_ / "race.KSP", std::ios::binary)
        << "<LINE>[3][WIDTH=5][NP=2][XYLIST=0,0," << kOutsideMark << ",0]\r\n";
    fs::create_symlink(root_ / "race.KSP", folder_ / "link.tmp");
    fs::copy_file(name, folder_ / "file.tmp");
    std::atomic<bool> done{false};
    std::atomic<int> swaps{0};
    std::thread other([&] {
        while (!done) {
            // The name is always there: a link, then a file, each put in place in one step.
            ::link((folder_ / "link.tmp").c_str(), (folder_ / "link2.tmp").c_str());
            ::rename((folder_ / "link2.tmp").c_str(), name.c_str());
            ::link((folder_ / "file.tmp").c_str(), (folder_ / "file2.tmp").c_str());
            ::rename((folder_ / "file2.tmp").c_str(), name.c_str());
            ++swaps;
        }
    });
    int shownOutside = 0;
    for (int i = 0; i < 3000; ++i) {
        const HttpResponse opened =
            Send("POST", "/api/pattern/open", {{"name", "wave.KSP"}, {"view", View()}});
        if (opened.status == 200) {
            const json state = json::parse(opened.body);
            shownOutside += opened.body.find(kOutsideMark) != std::string::npos;
            Send("POST", "/api/pattern/close", {{"doc", state["doc"]}});
        }
    }
    done = true;
    other.join();
    EXPECT_GT(swaps.load(), 0);
    EXPECT_EQ(shownOutside, 0);
    EXPECT_EQ(ReadBytes(root_ / "outside.KSP"), kOutsidePattern);
}

}  // namespace
}  // namespace filigra::studio
