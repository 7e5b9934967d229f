// The catalogue's file requests in process: rename, duplicate and delete of patterns and
// definitions, their refusals (nothing in the folder changes), the open documents that
// follow a renamed or deleted file, and save as for definitions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "foundation/toolbox.h"
#include "platform/confinement.h"
#include "studio/security.h"
#include "tests/studio/studio_fixture.h"

namespace filigra::studio {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testing::ReadBytes;
using testing::WriteBytes;

// Every entry of the folder: its kind (f file, l link and where it leads, o other) and,
// for a file, its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    // Keyed by name in a map, so two snapshots compare equal whatever order the directory iterator
    // gives. Only the top level is walked: what lies inside a sub-folder is not recorded.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const fs::path& p = entry.path();
        const std::string name = p.filename().string();
        // symlink_status looks at the entry itself, not at what a link leads to. So wave-link.KSP
        // is recorded as "l wave.KSP", and a link pointed elsewhere counts as a change even if the
        // bytes behind it are the same.
        if (fs::is_symlink(fs::symlink_status(p))) {
            entries[name] = "l " + fs::read_symlink(p).string();
        } else if (fs::is_regular_file(fs::symlink_status(p))) {
            entries[name] = "f " + ReadBytes(p);
        } else {
            // A FIFO or a folder is noted by its presence alone. A FIFO must not reach ReadBytes:
            // opening one for reading blocks until someone opens it for writing, and the test
            // would hang.
            entries[name] = "o";
        }
    }
    return entries;
}

// Adds to the served copy the entries that the file requests must tell from a plain file: a link
// out of the folder, a link within it, a FIFO and a folder, each with a pattern's extension so
// that the name does not give it away.
class StudioFileRequestsTest : public testing::StudioFixture {
protected:
    void SetUp() override {
        Serve("examples/patterns", [](StudioConfig& config, StudioServices&) {
            config.maxBody = 1 << 16;
        });
        WriteBytes(root_ / "outside.KSP", "outside\r\n");
        // A relative target is resolved from the folder that holds the link, so this one leads to
        // the file just written in root_, and the next one stays inside the served folder.
        fs::create_symlink("../outside.KSP", folder_ / "out-link.KSP");
        fs::create_symlink("wave.KSP", folder_ / "wave-link.KSP");
        ::mkfifo((folder_ / "fifo.KSP").c_str(), 0600);
        fs::create_directory(folder_ / "folder.KSP");
    }

    ToolBox toolbox_;
};

// Sends a table of requests straight to the request handling. No case may change the folder, so
// one snapshot taken before the first serves for them all and their order does not matter.
TEST_F(StudioFileRequestsTest, RefusalsChangeNothingInTheFolder) {
    struct Case {
        const char* request;
        json body;
        int status;
        const char* reason;  // a part of the refusal's words
    };
    const json p = "pattern";
    const json d = "definition";
    // The status tells the refusals apart: 409 for a target name that a plain file already has,
    // 404 for a source that is not there, 400 for a bad name, kind or missing field, a delete not
    // confirmed, or an entry that is no plain file. Renaming wave.KSP to itself expects 400 and
    // "old one", so that check has to win over the one for an existing target.
    const Case cases[] = {
        {"rename", {{"kind", p}, {"name", "wave.KSP"}, {"to", "zigzag.KSP"}}, 409, "exists"},
        {"rename", {{"kind", p}, {"name", "wave.KSP"}, {"to", "wave-link.KSP"}}, 400, "is a link"},
        {"rename", {{"kind", d}, {"name", "wave.KZS"}, {"to", "zigzag.KZS"}}, 409, "exists"},
        {"rename", {{"kind", p}, {"name", "missing.KSP"}, {"to", "new.KSP"}}, 404, "no such"},
        {"rename", {{"kind", p}, {"name", "wave.KSP"}, {"to", "wave.KSP"}}, 400, "old one"},
        {"rename", {{"kind", p}, {"name", "wave.KSP"}, {"to", "../new.KSP"}}, 400, ""},
        {"rename", {{"kind", p}, {"name", "wave.KSP"}, {"to", "sub/new.KSP"}}, 400, ""},
        {"rename", {{"kind", p}, {"name", "wave.KSP"}, {"to", "new.KZS"}}, 400, ""},
        {"rename", {{"kind", d}, {"name", "wave.KSP"}, {"to", "new.KZS"}}, 400, ""},
        {"rename", {{"kind", "image"}, {"name", "wave.KSP"}, {"to", "new.KSP"}}, 400, "kind"},
        {"rename", {{"kind", p}, {"name", "wave.KSP"}}, 400, "to"},
        {"rename", {{"kind", p}, {"name", "out-link.KSP"}, {"to", "new.KSP"}}, 400, "is a link"},
        {"rename", {{"kind", p}, {"name", "fifo.KSP"}, {"to", "new.KSP"}}, 400, "not a plain file"},
        {"rename", {{"kind", p}, {"name", "folder.KSP"}, {"to", "new.KSP"}}, 400, "folder"},
        {"rename", {{"kind", p}, {"name", "wave.KSP"}, {"to", "out-link.KSP"}}, 400, "is a link"},
        {"duplicate", {{"kind", p}, {"name", "wave.KSP"}, {"to", "zigzag.KSP"}}, 409, "exists"},
        {"duplicate", {{"kind", p}, {"name", "missing.KSP"}, {"to", "new.KSP"}}, 404, "no such"},
        {"duplicate", {{"kind", p}, {"name", "out-link.KSP"}, {"to", "new.KSP"}}, 400, "is a link"},
        {"duplicate", {{"kind", p}, {"name", "fifo.KSP"}, {"to", "new.KSP"}}, 400, "not a plain file"},
        {"duplicate", {{"kind", p}, {"name", "wave.KSP"}, {"to", "fifo.KSP"}}, 400, "not a plain file"},
        {"delete", {{"kind", p}, {"name", "wave.KSP"}}, 400, "confirmed"},
        {"delete", {{"kind", p}, {"name", "wave.KSP"}, {"confirm", false}}, 400, "confirmed"},
        {"delete", {{"kind", p}, {"name", "missing.KSP"}, {"confirm", true}}, 404, "no such"},
        {"delete", {{"kind", p}, {"name", "out-link.KSP"}, {"confirm", true}}, 400, "is a link"},
        {"delete", {{"kind", p}, {"name", "fifo.KSP"}, {"confirm", true}}, 400, "not a plain file"},
        {"delete", {{"kind", p}, {"name", "folder.KSP"}, {"confirm", true}}, 400, "folder"},
        // No link is renamed or deleted either, even one to a file of the folder.
        {"rename", {{"kind", p}, {"name", "wave-link.KSP"}, {"to", "new.KSP"}}, 400, "is a link"},
        {"delete", {{"kind", p}, {"name", "wave-link.KSP"}, {"confirm", true}}, 400, "is a link"},
        {"delete", {{"kind", p}, {"name", "../outside.KSP"}, {"confirm", true}}, 400, ""},
    };
    const auto before = Snapshot(folder_);
    // The snapshot holds out-link.KSP only as a link and its target, so a write through it would
    // go unnoticed there; the outside file's bytes need a check of their own.
    const std::string outside = ReadBytes(root_ / "outside.KSP");
    for (const Case& c : cases) {
        const HttpResponse response = Post(std::string("/api/file/") + c.request, c.body);
        EXPECT_EQ(response.status, c.status) << c.request << " " << c.body.dump();
        EXPECT_NE(response.body.find(c.reason), std::string::npos)
            << c.request << " " << c.body.dump() << ": " << response.body;
        EXPECT_EQ(Snapshot(folder_), before) << c.request << " " << c.body.dump();
    }
    EXPECT_EQ(ReadBytes(root_ / "outside.KSP"), outside);
}

// The rename itself refuses to replace a name that appears after the check.
TEST(ServedFolderChangesTest, ARenameNeverReplacesAndANewFileNeverGoesOverAnother) {
    const fs::path folder = fs::temp_directory_path() /
                            ("studio-files-served-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "a.KSP") << "a";
    std::ofstream(folder / "b.KSP") << "b";
    // fs::exists follows links and says false for this one, so a check made with it would take the
    // name for free, and an ordinary create through the link would make the target. Create has to
    // count the link itself as a taken name.
    fs::create_symlink("/nonexistent-target", folder / "dangling.KSP");
    ASSERT_TRUE(platform::ConfineTo(folder.c_str()));
    // Called directly, without the request handling in front, so the refusals below come from
    // ServedFolder itself. Rename and Create return 0 for success and a status such as 409 for a
    // refusal.
    ServedFolder served(folder.string() + "/");
    std::string reason;
    EXPECT_EQ(served.Rename("a.KSP", "b.KSP", &reason), 409) << reason;
    EXPECT_EQ(served.Create("b.KSP", "new", &reason), 409) << reason;
    EXPECT_EQ(served.Create("dangling.KSP", "new", &reason), 409) << reason;
    EXPECT_EQ(ReadBytes(folder / "a.KSP"), "a");
    EXPECT_EQ(ReadBytes(folder / "b.KSP"), "b");
    EXPECT_FALSE(fs::exists(fs::path("/nonexistent-target")));
    EXPECT_EQ(served.Rename("a.KSP", "c.KSP", &reason), 0) << reason;
    EXPECT_EQ(served.Create("d.KSP", "d", &reason), 0) << reason;
    EXPECT_EQ(ReadBytes(folder / "c.KSP"), "a");
    EXPECT_EQ(ReadBytes(folder / "d.KSP"), "d");
    EXPECT_FALSE(fs::exists(folder / "a.KSP"));
    platform::EndConfinement();
    fs::remove_all(folder);
}

// The edit lives in the document alone until the save, so file and document differ at the rename.
// Each must arrive under the new name with its own contents: the file with its old bytes, the
// document with its edit and its undo.
TEST_F(StudioFileRequestsTest, ARenamedOpenDocumentKeepsItsEditsUnderTheNewName) {
    const std::string wave = ReadBytes(folder_ / "wave.KSP");
    const int doc = Ok("/api/pattern/open", {{"name", "wave.KSP"}})["doc"];
    Ok("/api/pattern/edit", {{"doc", doc}, {"op", "RemoveRecord"}, {"index", 0}});
    // A name without its extension is refused by the server; the page adds it.
    EXPECT_EQ(Post("/api/file/rename", {{"kind", "pattern"}, {"name", "wave.KSP"}, {"to", "wave2"}})
                  .status,
              400);
    const json renamed =
        Ok("/api/file/rename", {{"kind", "pattern"}, {"name", "wave.KSP"}, {"to", "wave2.KSP"}});
    EXPECT_EQ(renamed["documents"], json::array({doc}));
    EXPECT_FALSE(fs::exists(folder_ / "wave.KSP"));
    EXPECT_EQ(ReadBytes(folder_ / "wave2.KSP"), wave);
    const json state = Ok("/api/pattern/draw", {{"doc", doc}});
    EXPECT_EQ(state["name"], "wave2.KSP");
    EXPECT_TRUE(state["modified"].get<bool>());
    EXPECT_TRUE(state["canUndo"].get<bool>());
    // The save goes to the new name (asked, as any existing file is), never the old one.
    EXPECT_TRUE(Ok("/api/pattern/save", {{"doc", doc}, {"answer", "ok"}})["saved"].get<bool>());
    EXPECT_FALSE(fs::exists(folder_ / "wave.KSP"));
    // Record 0 was removed in the document, so a save that reached wave2.KSP must leave bytes
    // other than those read at the start.
    EXPECT_NE(ReadBytes(folder_ / "wave2.KSP"), wave);
    // A definition's document follows its file too.
    const int def = Ok("/api/definition/open", {{"name", "wave.KZS"}, {"convert", true}})["doc"];
    EXPECT_EQ(Ok("/api/file/rename",
                 {{"kind", "definition"}, {"name", "wave.KZS"}, {"to", "wave2.KZS"}})["documents"],
              json::array({def}));
    EXPECT_EQ(Ok("/api/definition/set", {{"doc", def}, {"comment", "x"}})["name"], "wave2.KZS");
}

TEST_F(StudioFileRequestsTest, ADuplicateHasTheSameBytesAndTheOriginalStays) {
    for (const auto& [kind, from, to] :
         {std::tuple{"pattern", "broken-copy.KSP", "dup.KSP"},
          std::tuple{"definition", "broken.KZS", "dup.KZS"}}) {
        // `from` is a const char*, and comparing it with the literal directly would compare
        // addresses. Only the pattern is written here; the definition is taken from the copied
        // examples.
        if (std::string(from) == "broken-copy.KSP") {
            // A file with problems is copied as it is, its problems included.
            std::ofstream(folder_ / from, std::ios::binary) << "<LINE>[3][WIDTH=x]\r\n";
        }
        const std::string bytes = ReadBytes(folder_ / from);
        const json answer = Ok("/api/file/duplicate", {{"kind", kind}, {"name", from}, {"to", to}});
        EXPECT_EQ(answer["name"], to);
        EXPECT_EQ(ReadBytes(folder_ / to), bytes) << kind;
        EXPECT_EQ(ReadBytes(folder_ / from), bytes) << kind;
    }
}

// The documents are never edited here, so the pattern's modified state can come only from the
// delete.
TEST_F(StudioFileRequestsTest, ADeletedOpenDocumentStaysOpenUnsavedAndASaveWritesItAgain) {
    const int doc = Ok("/api/pattern/open", {{"name", "zigzag.KSP"}})["doc"];
    const json answer =
        Ok("/api/file/delete", {{"kind", "pattern"}, {"name", "zigzag.KSP"}, {"confirm", true}});
    EXPECT_EQ(answer["documents"], json::array({doc}));
    EXPECT_FALSE(fs::exists(folder_ / "zigzag.KSP"));
    EXPECT_TRUE(Ok("/api/pattern/draw", {{"doc", doc}})["modified"].get<bool>());
    // Nothing there to replace: the save writes without a question.
    EXPECT_TRUE(Ok("/api/pattern/save", {{"doc", doc}, {"answer", "ask"}})["saved"].get<bool>());
    EXPECT_TRUE(fs::exists(folder_ / "zigzag.KSP"));
    const int def = Ok("/api/definition/open", {{"name", "zigzag.KZS"}})["doc"];
    Ok("/api/file/delete", {{"kind", "definition"}, {"name", "zigzag.KZS"}, {"confirm", true}});
    EXPECT_FALSE(fs::exists(folder_ / "zigzag.KZS"));
    // Had the file still been there, "ask" would have brought the question and no save, as in the
    // save-as test below; a save at once means that the name was seen to be free.
    EXPECT_TRUE(Ok("/api/definition/save", {{"doc", def}, {"answer", "ask"}})["saved"].get<bool>());
    EXPECT_TRUE(fs::exists(folder_ / "zigzag.KZS"));
}

// The document takes the new name only once the save has succeeded: a question or a refusal leaves
// the name as it was.
TEST_F(StudioFileRequestsTest, SaveAsOfADefinitionWritesTheNewNameAndTheDocumentKeepsIt) {
    const std::string before = ReadBytes(folder_ / "wave.KZS");
    const int doc = Ok("/api/definition/open", {{"name", "wave.KZS"}, {"convert", true}})["doc"];
    Ok("/api/definition/set", {{"doc", doc}, {"comment", "copy"}});
    // An existing name is asked about; Cancel keeps the old name.
    json answer = Ok("/api/definition/save", {{"doc", doc}, {"answer", "ask"}, {"name", "zigzag.KZS"}});
    EXPECT_FALSE(answer["saved"].get<bool>());
    EXPECT_EQ(answer["question"]["name"], "zigzag.KZS");
    // A set with nothing to set serves to read the document's state back without changing it.
    EXPECT_EQ(Ok("/api/definition/set", {{"doc", doc}})["name"], "wave.KZS");
    answer = Ok("/api/definition/save", {{"doc", doc}, {"answer", "ask"}, {"name", "copy.KZS"}});
    EXPECT_TRUE(answer["saved"].get<bool>());
    EXPECT_EQ(answer["state"]["name"], "copy.KZS");
    // The comment was changed before the save, so an edit that leaked into the file the document
    // was opened from would show here.
    EXPECT_EQ(ReadBytes(folder_ / "wave.KZS"), before);
    EXPECT_NE(ReadBytes(folder_ / "copy.KZS").find("copy"), std::string::npos);
    EXPECT_EQ(Post("/api/definition/save", {{"doc", doc}, {"name", "../out.KZS"}}).status, 400);
    EXPECT_EQ(Ok("/api/definition/set", {{"doc", doc}})["name"], "copy.KZS");
}

// The seams: the units before and after this one are the library's drawings of the named
// patterns through the same view, an open document's unsaved state included.
TEST_F(StudioFileRequestsTest, TheUnitsBesideAreTheLibrarysDrawingsOfTheNamedPatterns) {
    const json view = {{"originX", 50}, {"originY", 50}, {"scaleX", 380}, {"scaleY", 380}};
    const int doc = Ok("/api/pattern/open", {{"name", "wave.KSP"}, {"view", view}})["doc"];
    // Neither neighbour is open yet, so both are drawn from their files.
    const json state =
        Ok("/api/pattern/draw", {{"doc", doc}, {"view", view}, {"selected", 0},
                                 {"beside", {{"before", "wave-start.KSP"}, {"after", "wave-end.KSP"}}}});
    const json drawing = state["drawing"];
    // Opened for page "P", which the last draws rely on: unsaved changes show beside another unit
    // only in the page that has the document open.
    const int end =
        Ok("/api/pattern/open", {{"name", "wave-end.KSP"}, {"view", view}, {"page", "P"}})["doc"];
    const int start = Ok("/api/pattern/open", {{"name", "wave-start.KSP"}, {"view", view}})["doc"];
    // These draws pass no "selected" while the one above passes 0, so equality also shows that the
    // highlight does not spread to the units beside.
    EXPECT_EQ(state["beside"]["before"], Ok("/api/pattern/draw", {{"doc", start}, {"view", view}})["drawing"]);
    EXPECT_EQ(state["beside"]["after"], Ok("/api/pattern/draw", {{"doc", end}, {"view", view}})["drawing"]);
    // Guards the two checks above: if both patterns gave the same drawing, before and after could
    // be exchanged and still pass.
    EXPECT_NE(state["beside"]["before"], state["beside"]["after"]);
    // The open end, changed and not saved, is drawn as it is now in the page that has it
    // open (elsewhere as on disk); the unit's own drawing keeps its view and highlight.
    Ok("/api/pattern/edit", {{"doc", end}, {"op", "RemoveRecord"}, {"index", 0}});
    const json elsewhere =
        Ok("/api/pattern/draw", {{"doc", doc}, {"view", view}, {"selected", 0},
                                 {"beside", {{"before", ""}, {"after", "wave-end.KSP"}}}});
    // No page was given, so wave-end.KSP comes from disk, where the removal of record 0 was never
    // saved: the drawing is the one from before the edit.
    EXPECT_EQ(elsewhere["beside"]["after"], state["beside"]["after"]);
    const json again =
        Ok("/api/pattern/draw", {{"doc", doc}, {"view", view}, {"selected", 0}, {"page", "P"},
                                 {"beside", {{"before", ""}, {"after", "wave-end.KSP"}}}});
    EXPECT_EQ(again["drawing"], drawing);
    EXPECT_TRUE(again["beside"]["before"].is_null());
    EXPECT_EQ(again["beside"]["after"], Ok("/api/pattern/draw", {{"doc", end}, {"view", view}})["drawing"]);
    // A missing pattern is no drawing; names outside the folder and FIFOs are refused.
    EXPECT_TRUE(Ok("/api/pattern/draw", {{"doc", doc}, {"view", view},
                                         {"beside", {{"after", "missing.KSP"}}}})["beside"]["after"]
                    .is_null());
    // A missing pattern gives null with status 200, but these are errors of the request: a name
    // that leaves the folder, a link out of it, a FIFO, a "beside" that is a string and not an
    // object, and a name that is a number.
    for (const json& beside : {json{{"after", "../outside.KSP"}}, json{{"before", "out-link.KSP"}},
                               json{{"after", "fifo.KSP"}}, json("wave.KSP"), json{{"after", 3}}}) {
        EXPECT_EQ(Post("/api/pattern/draw", {{"doc", doc}, {"view", view}, {"beside", beside}}).status, 400)
            << beside.dump();
    }
}

}  // namespace
}  // namespace filigra::studio
