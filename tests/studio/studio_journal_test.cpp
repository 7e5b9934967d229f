// The journal of unsaved documents, on a clock the test drives: each kind's state written as
// its save would write it, at most once a second; a next start offers each journal back with
// what differs, and recovers or discards it; a file changed on disk, a journal that does not
// read and a journal that cannot be written are each told, never applied or failed silently.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/tool_system.h"
#include "studio/journal.h"
#include "tests/studio/studio_fixture.h"

namespace filigra::studio {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// One change of a document of each kind, and a second one.
struct Kind {
    // Used as the route segment in "/api/" + kind + "/open", and as the text the tests compare
    // against to tell the kinds apart.
    const char* kind;
    const char* name;
    // The full route of an edit, held here because the definition's ends in "set" while the other
    // two end in "edit".
    const char* request;
    json change;  // without "doc"
    // Touches another value than change does (dy after dx, width after comment, lineGreen after
    // lineRed), so a journal's bytes show whether one edit or both had been made when it was
    // written.
    json again;
};

// The order matters: tests pick 0 for the pattern, 1 for the definition and 2 for the scene, whose
// journal is written on a thread of its own. Append new kinds at the end.
const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"pattern", "zigzag.KSP", "/api/pattern/edit",
         {{"op", "TranslateRecord"}, {"index", 0}, {"dx", 7}, {"dy", 0}},
         {{"op", "TranslateRecord"}, {"index", 0}, {"dx", 0}, {"dy", 3}}},
        {"definition", "zigzag.KZS", "/api/definition/set", {{"comment", "kept"}},
         {{"width", 321.5}}},
        {"scene", "lines.json", "/api/scene/edit",
         {{"op", "set"}, {"call", 0}, {"key", "lineRed"}, {"value", 9}},
         {{"op", "set"}, {"call", 0}, {"key", "lineGreen"}, {"value", 8}}},
    };
    return kinds;
}

// Each test acts as the browser page through posted requests, then looks at the files in journal_.
// Time moves only when a test adds to now_, so what is due can be placed to the millisecond
// without sleeping.
class StudioJournalTest : public testing::StudioFixture {
protected:
    void SetUp() override {
        Serve("examples", [this](StudioConfig& config, StudioServices& services) {
            journal_ = root_ / "state" / "filigra" / "studio" / "examples-0123";
            fs::create_directories(journal_);
            fs::permissions(journal_, fs::perms::owner_all);
            config.journalFolder = journal_.string() + "/";
            // Reads now_ at each call instead of copying it, so raising now_ in a test moves the
            // running studio's clock.
            config.clockMs = [this] { return now_; };
            services.scenes = tools::ToolSceneServices(FILIGRA_TOOL_PATH);
        });
        // The two pattern files lie in a subfolder of the examples. Copies at the top of the
        // served folder let the bare names in Kinds() reach them.
        for (const char* name : {"zigzag.KSP", "zigzag.KZS"}) {
            fs::copy_file(folder_ / "patterns" / name, folder_ / name);
        }
    }

    // The studio stopped as a kill stops it (nothing written at its end) and started again.
    void Crash() { Restart(nullptr); }

    // Gives back the document's number, which later requests must name. The keys of extra are
    // merged last, so they can add to the body or replace the page.
    int Open(const Kind& k, const json& extra = json::object()) {
        json body = {{"name", k.name}, {"page", "P"}};
        body.update(extra);
        return Ok(std::string("/api/") + k.kind + "/open", body)["doc"];
    }

    // Hands back the whole answer without checking it, because some callers need the warning
    // header as well as the status.
    HttpResponse Change(const Kind& k, int doc, const json& change) {
        json body = change;
        body["doc"] = doc;
        body["page"] = "P";
        return Post(k.request, body);
    }

    // The journal files (and the runs' locks), by name, with their bytes.
    std::map<std::string, std::string> Journals(bool withLocks = false) {
        // Without this wait the listing below could run before a scene's write had reached the
        // folder, and a test would pass or fail by timing.
        api_->SettleJournal();  // the writes asked so far (a scene's on the journal's thread)
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(journal_)) {
            // A running studio keeps a lock file in the same folder. It is left out by default so
            // that the tests can count journals alone.
            if (withLocks || entry.path().extension() == ".journal") {
                files[entry.path().filename().string()] = testing::ReadBytes(entry.path());
            }
        }
        return files;
    }

    // The one journal's document bytes.
    std::string Journalled() {
        const auto files = Journals();
        EXPECT_EQ(files.size(), 1u);
        // EXPECT_EQ records the failure but goes on, so this return keeps begin() from being used
        // on an empty map.
        if (files.size() != 1) {
            return "";
        }
        JournalOffer offer;
        std::string reason;
        // Takes the journal apart with the studio's own reader, so that callers compare the
        // document's bytes alone, without the header that precedes them.
        EXPECT_TRUE(ReadJournal(files.begin()->second, &offer, &reason)) << reason;
        return offer.bytes;
    }

    json Offers() { return Ok("/api/recovery/list", {{"page", "P"}}); }

    // Gives the header's value, or an empty string when the answer carries no warning. The tests
    // use the empty string to check that a warning has gone.
    static std::string WarningOf(const HttpResponse& response) {
        for (const auto& [name, value] : response.headers) {
            if (name == kJournalWarningHeader) {
                return value;
            }
        }
        return "";
    }

    fs::path journal_;
    // The studio's time in milliseconds. Tests only add to it, so it never runs backwards.
    std::int64_t now_ = 5000;
};

TEST_F(StudioJournalTest, EachKindIsJournalledAsItsSaveWritesItAndTheSaveRemovesIt) {
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.kind);
        const int doc = Open(k);
        EXPECT_TRUE(Journals().empty()) << "nothing unsaved yet";
        ASSERT_EQ(Change(k, doc, k.change).status, 200);
        // Read before the save, since the save removes the journal. The bytes are then compared
        // with the file that the save wrote.
        const std::string journalled = Journalled();
        ASSERT_FALSE(journalled.empty());
        Ok(std::string("/api/") + k.kind + "/save", {{"doc", doc}, {"page", "P"}, {"answer", "ok"}});
        EXPECT_EQ(testing::ReadBytes(folder_ / k.name), journalled)
            << "the journal holds the bytes the save writes";
        EXPECT_TRUE(Journals().empty()) << "a save removes its journal";
        // A change closed unsaved (the page said discard) leaves nothing either.
        ASSERT_EQ(Change(k, doc, k.again).status, 200);
        // The clock has not moved since the first change was journalled, so this also checks that
        // a save ends the one second wait: the next change is written at once.
        EXPECT_EQ(Journals().size(), 1u);
        Ok(std::string("/api/") + k.kind + "/close", {{"doc", doc}, {"page", "P"}});
        EXPECT_TRUE(Journals().empty());
        // Puts the next kind's first change well clear of the writes made for this one.
        now_ += 10000;
    }
}

TEST_F(StudioJournalTest, ADocumentIsJournalledAtMostOnceASecond) {
    const Kind& k = Kinds()[0];
    const int doc = Open(k);
    ASSERT_EQ(Change(k, doc, k.change).status, 200);
    const std::string first = Journalled();
    // With an interval of 1000 the first write falls at 5000. The checks then stand at 5500 and
    // 5999, where nothing may be written, and at 6000, where the waiting change is due.
    now_ += 500;
    ASSERT_EQ(Change(k, doc, k.again).status, 200);
    EXPECT_EQ(Journalled(), first) << "half a second after the last write";
    now_ += kJournalIntervalMs - 500 - 1;
    // With false only the documents whose interval has passed are written. No edit is made here,
    // so the held change must be remembered from the earlier request.
    api_->WriteJournal(false);
    EXPECT_EQ(Journalled(), first) << "one millisecond before the second has passed";
    now_ += 1;
    api_->WriteJournal(false);
    const std::string second = Journalled();
    EXPECT_NE(second, first) << "a second after the last write";
    // A change due later is written at once when the studio stops.
    ASSERT_EQ(Change(k, doc, k.change).status, 200);
    EXPECT_EQ(Journalled(), second);
    // With true the interval is not waited for: the clock still stands at the second write, yet
    // the third change must reach the folder.
    api_->WriteJournal(true);
    EXPECT_NE(Journalled(), second);
}

// What a document's answer says of its contents.
json Contents(const std::string& kind, const json& state) {
    // A key that is missing gives null instead of throwing, so a wrong answer shows up as a failed
    // comparison in the test that asked.
    if (kind == "pattern") {
        return state.value("shapes", json());
    }
    if (kind == "definition") {
        // The braces build an array of two values, the comment and then the width, so that a
        // single comparison covers both fields that the definition's edits touch.
        return {state.value("comment", json()), state.value("width", json())};
    }
    return state.value("calls", json());
}

TEST_F(StudioJournalTest, ANextStartOffersEachJournalWithItsDifferencesAndRecoversIt) {
    std::map<std::string, std::string> before;  // the files as they were
    std::map<std::string, json> opened;         // the documents as opened
    std::map<std::string, json> last;           // as last changed, and journalled
    for (const Kind& k : Kinds()) {
        before[k.kind] = testing::ReadBytes(folder_ / k.name);
        const json state = Ok(std::string("/api/") + k.kind + "/open", {{"name", k.name}, {"page", "P"}});
        opened[k.kind] = Contents(k.kind, state);
        ASSERT_EQ(Change(k, state["doc"], k.change).status, 200);
        // Makes the second change due at once. Without the step the journal would hold only the
        // first change, and the recovered contents would not match last.
        now_ += kJournalIntervalMs;
        const HttpResponse again = Change(k, state["doc"], k.again);
        ASSERT_EQ(again.status, 200);
        last[k.kind] = Contents(k.kind, json::parse(again.body));
    }
    // All three documents are open with unsaved changes here. Nothing is written at the stop, so
    // the offers rest on what the edits themselves had journalled.
    Crash();
    const json offers = Offers();
    ASSERT_EQ(offers["journals"].size(), 3u) << offers.dump();
    for (const json& offer : offers["journals"]) {
        SCOPED_TRACE(offer.dump());
        EXPECT_TRUE(offer["readable"]);
        EXPECT_FALSE(offer["changedOnDisk"]);
        EXPECT_EQ(offer["problem"], "");
        EXPECT_GE(offer["differences"]["changed"].get<int>(), 2) << "a line out, a line in";
        EXPECT_FALSE(offer["differences"]["lines"].empty());
    }
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.kind);
        std::string key;
        for (const json& offer : offers["journals"]) {
            if (offer["name"] == k.name) {
                // The key is the journal's file name within the folder. It is sent back as
                // "recover" and is also used below to look for the file itself.
                key = offer["journal"];
            }
        }
        const std::string route = std::string("/api/") + k.kind;
        const json state = Ok(route + "/open", {{"name", k.name}, {"page", "P"}, {"recover", key}});
        EXPECT_TRUE(state["modified"]);
        EXPECT_EQ(Contents(k.kind, state), last[k.kind]) << "every journalled change is back";
        EXPECT_TRUE(fs::exists(journal_ / key)) << "the journal stays until saved";
        EXPECT_EQ(testing::ReadBytes(folder_ / k.name), before[k.kind]) << "nothing written";
        // Two edits were journalled, but one undo must lead back to the file as opened: recovery
        // puts the whole journalled state on as a single step.
        const json undone = Ok(route + "/undo", {{"doc", state["doc"]}, {"page", "P"}});
        EXPECT_EQ(Contents(k.kind, undone), opened[k.kind]) << "the file an undo step back";
        // Brings the recovered state back after the undo. Otherwise the save would write the
        // opened contents, and the last check of this loop would fail.
        Ok(route + "/redo", {{"doc", state["doc"]}, {"page", "P"}});
        Ok(route + "/save", {{"doc", state["doc"]}, {"page", "P"}, {"answer", "ok"}});
        EXPECT_FALSE(fs::exists(journal_ / key)) << "the save removed the recovered journal";
        EXPECT_NE(testing::ReadBytes(folder_ / k.name), before[k.kind]);
    }
    EXPECT_TRUE(Offers()["journals"].empty());
    EXPECT_TRUE(Journals().empty());
}

TEST_F(StudioJournalTest, DiscardingAJournalRemovesItAndAFileChangedSinceIsSaidSo) {
    const Kind& k = Kinds()[1];
    const int doc = Open(k);
    ASSERT_EQ(Change(k, doc, k.change).status, 200);
    Crash();
    // One added newline is enough to make the file differ from the one the journal was begun on.
    // It is added while the journal waits, after the restart and before the list is asked for.
    testing::WriteBytes(folder_ / k.name, testing::ReadBytes(folder_ / k.name) + "\n");
    json offers = Offers();
    ASSERT_EQ(offers["journals"].size(), 1u);
    const json offer = offers["journals"][0];
    EXPECT_TRUE(offer["readable"]);
    // The journal still reads, so it is offered all the same. The change on disk is told beside it
    // and does not withdraw the offer.
    EXPECT_TRUE(offer["changedOnDisk"]);
    EXPECT_NE(offer["problem"].get<std::string>().find("changed on disk"), std::string::npos);
    Ok("/api/recovery/discard", {{"journal", offer["journal"]}, {"page", "P"}});
    EXPECT_TRUE(Journals().empty());
    EXPECT_TRUE(Offers()["journals"].empty());
    // A key that has been discarded is unknown from then on, both to a second discard and to an
    // open that wants to recover it.
    EXPECT_EQ(Post("/api/recovery/discard", {{"journal", offer["journal"]}}).status, 404);
    EXPECT_EQ(Post("/api/definition/open",
                   {{"name", k.name}, {"recover", offer["journal"]}}).status, 404);
}

TEST_F(StudioJournalTest, AJournalThatDoesNotReadIsOfferedAndNeverApplied) {
    const Kind& k = Kinds()[0];
    const int doc = Open(k);
    ASSERT_EQ(Change(k, doc, k.change).status, 200);
    const std::string whole = Journals().begin()->second;
    // The header ends at the first empty line. Skipping its two newlines leaves the bare document,
    // which serves below as a file that was never a journal.
    const std::string body = whole.substr(whole.find("\n\n") + 2);
    std::string flipped = whole;
    // Flips the lowest bit of the last byte. The length stays right, so a check of length alone
    // would let it through and only the digest can tell.
    flipped.back() = static_cast<char>(flipped.back() ^ 1);
    const std::map<std::string, std::string> broken = {
        {"a-cut.journal", whole.substr(0, whole.size() - 1)},
        {"b-added.journal", whole + "x"},
        {"c-flipped.journal", flipped},
        {"d-foreign.journal", body},
        {"e-empty.journal", ""},
    };
    // What each is said to be.
    const std::map<std::string, std::string> said = {
        {"a-cut.journal", "cut short"},       {"b-added.journal", "added to"},
        {"c-flipped.journal", "digest"},      {"d-foreign.journal", "not a journal"},
        {"e-empty.journal", "not a journal"}, {"f-folder.journal", "not a plain file"},
    };
    for (const auto& [name, bytes] : broken) {
        testing::WriteBytes(journal_ / name, bytes);
    }
    // A folder with a journal's name must be listed as well, and must not stop the listing of the
    // others.
    fs::create_directory(journal_ / "f-folder.journal");
    Crash();
    const json offers = Offers();
    // Five broken files, the folder and the one good journal from the edit make seven.
    ASSERT_EQ(offers["journals"].size(), broken.size() + 2) << offers.dump();
    int unreadable = 0;
    for (const json& offer : offers["journals"]) {
        const std::string key = offer["journal"];
        if (offer["readable"]) {
            EXPECT_EQ(broken.count(key), 0u) << key;
            continue;
        }
        ++unreadable;
        EXPECT_NE(offer["problem"].get<std::string>().find("does not read"), std::string::npos);
        // The reason must be the one that belongs to this file, so the different kinds of damage
        // are not lumped together. A key that is not in the table throws here and fails the test.
        EXPECT_NE(offer["problem"].get<std::string>().find(said.at(key)), std::string::npos)
            << offer["problem"];
        const HttpResponse refused =
            Post("/api/pattern/open", {{"name", k.name}, {"recover", key}});
        // 409 means that the journal is there but cannot be used, unlike the 404 for a key that is
        // not known. The discard that follows must work even so, for the folder too.
        EXPECT_EQ(refused.status, 409) << key << ": " << refused.body;
        Ok("/api/recovery/discard", {{"journal", key}});
    }
    EXPECT_EQ(unreadable, static_cast<int>(broken.size()) + 1);
    // The served pattern is compared with its source, which shows that none of the refused
    // recoveries touched it.
    EXPECT_EQ(testing::ReadBytes(folder_ / k.name),
              testing::ReadBytes(fs::path(FILIGRA_SOURCE_DIR) / "examples/patterns" / k.name));
}

TEST_F(StudioJournalTest, AJournalThatCannotBeWrittenIsAWarningAndTheEditGoesOn) {
    struct Case {
        const char* what;
        // An index into Kinds(). The scene is paired with the failing replacement, so a failure on
        // the journal's own thread is covered too.
        int kind;
        std::function<void()> fail;
    };
    const fs::path journal = journal_;
    // The case that removes the folder stands last: the folder is not made again, so a case after
    // it would have nowhere to write its journal.
    const std::vector<Case> cases = {
        {"the library's write fails (a full disk)", 0,
         [] { platform::testing::FailWritesAfter(0); }},
        {"the journal's replacement fails", 2, [] { platform::testing::FailReplacements(true); }},
        {"the folder has gone", 1, [journal] { fs::remove_all(journal); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Kind& k = Kinds()[c.kind];
        const int doc = Open(k);
        platform::testing::FaultScope faults;
        // The fault starts only after the document is open, so that it strikes the journal's write
        // and not the reading of the file.
        c.fail();
        const HttpResponse changed = Change(k, doc, k.change);
        // The edit itself must succeed whatever becomes of its journal. The failure travels beside
        // the answer, in a header.
        EXPECT_EQ(changed.status, 200) << changed.body;
        // A scene is written on the journal's thread: its failure is told by the answers
        // after it; the other kinds' by the edit's own answer already.
        if (std::string(k.kind) != "scene") {
            EXPECT_NE(WarningOf(changed).find("cannot be kept in the journal"), std::string::npos)
                << WarningOf(changed);
        }
        // Lets a scene's write come to its end, so that the failure is known before the next
        // request is answered.
        api_->SettleJournal();
        const HttpResponse next = Post("/api/recovery/list", {{"page", "P"}});
        EXPECT_NE(WarningOf(next).find("cannot be kept in the journal"), std::string::npos)
            << WarningOf(next);
        EXPECT_NE(Offers()["warning"], "");
        platform::testing::ClearFaults();
        // With the folder gone there is nothing to recover from, so the second half of the round
        // is left out for that case.
        if (!fs::exists(journal)) {
            continue;
        }
        // Once it can be written again, the next change due is, and the warning goes.
        now_ += kJournalIntervalMs;
        ASSERT_EQ(Change(k, doc, k.again).status, 200);
        api_->SettleJournal();
        const HttpResponse after = Post("/api/recovery/list", {{"page", "P"}});
        EXPECT_EQ(WarningOf(after), "");
        EXPECT_EQ(Offers()["warning"], "");
        // Closing drops the unsaved document and its journal, so that the next case starts with
        // neither.
        Ok(std::string("/api/") + k.kind + "/close", {{"doc", doc}});
    }
}

// Holds the scene reader on every thread but the test's own (the journal's) while shut.
class Gate {
public:
    void Shut() { Set(false); }
    void Open() { Set(true); }
    // Opens the gate when a failed ASSERT leaves the test early, so that a held write is not left
    // waiting for good.
    ~Gate() { Open(); }
    void PassOnOtherThreads() {
        // The test's own thread reads scenes too, when it opens and edits them. Held here, it
        // could never reach Open(), and the test would hang.
        if (std::this_thread::get_id() == owner_) {
            return;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // With the gate open, the wait below returns without letting go of the mutex, so
        // AwaitHeld() sees a count above zero only for a thread that was really held.
        ++waiting_;
        // Wakes AwaitHeld(). Held writers and the waiting test share one condition variable, so
        // notify_all is needed: notify_one could wake the wrong side.
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        --waiting_;
    }
    // Until a write is held at the gate.
    void AwaitHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return waiting_ > 0; });
    }

private:
    // Opening does not wait for the held threads to leave. Let the writes settle before shutting
    // again, as the test does through Journalled(), or a slow thread may find the gate shut once
    // more and still be counted.
    void Set(bool open) {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = open;
        changed_.notify_all();
    }
    // Taken when the gate is built, so the gate must be made on the thread that runs the test.
    const std::thread::id owner_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    int waiting_ = 0;
};

TEST_F(StudioJournalTest, AScenesJournalIsWrittenAsItStoodAtTheChangeWhileTheEditsGoOn) {
    Gate gate;
    Restart([&gate](StudioConfig&, StudioServices& services) {
        // The real reader is copied out first. Calling services.scenes.readRecords from within its
        // replacement would call the replacement again without end.
        auto read = services.scenes.readRecords;
        services.scenes.readRecords = [&gate, read](const std::string& text, const std::string& name,
                                                    SceneRecords* records) {
            gate.PassOnOtherThreads();
            return read(text, name, records);
        };
    });
    const Kind& k = Kinds()[2];
    const int doc = Open(k);
    // Shut only once the document is open, so that the write held is the one that the next change
    // asks for.
    gate.Shut();
    // The edit is answered while its journal's write is held; the next edit changes the
    // document under the write.
    ASSERT_EQ(Change(k, doc, k.change).status, 200);
    // Makes sure that the write has begun before the next edit. Otherwise that edit might come
    // first, and the test would not show that the write keeps its own state.
    gate.AwaitHeld();
    ASSERT_EQ(Change(k, doc, k.again).status, 200);
    gate.Open();
    const json written = json::parse(Journalled());
    EXPECT_EQ(written["calls"][0]["record"]["lineRed"], 9);
    EXPECT_NE(written["calls"][0]["record"]["lineGreen"], 8) << "the state of the write's own change";
    // A change due while a write is held is written after it, not a round later.
    const auto blue = [&](int value) {
        return json{{"op", "set"}, {"call", 0}, {"key", "lineBlue"}, {"value", value}};
    };
    gate.Shut();
    now_ += kJournalIntervalMs;
    ASSERT_EQ(Change(k, doc, blue(7)).status, 200);
    gate.AwaitHeld();
    // The clock passes the interval while the write of 7 is still held, so 6 is due as well. Once
    // the gate opens the journal must end at 6 with no further request to prompt it.
    now_ += kJournalIntervalMs;
    ASSERT_EQ(Change(k, doc, blue(6)).status, 200);
    gate.Open();
    EXPECT_EQ(json::parse(Journalled())["calls"][0]["record"]["lineBlue"], 6);
    // A save while a write is held: the write ends, then its journal goes.
    gate.Shut();
    now_ += kJournalIntervalMs;
    ASSERT_EQ(Change(k, doc, k.change).status, 200);
    gate.AwaitHeld();
    // The save is answered while the gate is still shut, so it cannot be waiting for the held
    // write. The journal's removal must come after that write, or the write would put the file
    // back.
    Ok("/api/scene/save", {{"doc", doc}, {"page", "P"}, {"answer", "ok"}});
    gate.Open();
    EXPECT_TRUE(Journals().empty());
}

TEST_F(StudioJournalTest, ADocumentWhoseFileIsRenamedOrDeletedIsJournalledUnderItsNewState) {
    const Kind& k = Kinds()[0];
    const int doc = Open(k);
    ASSERT_EQ(Change(k, doc, k.change).status, 200);
    Ok("/api/file/rename", {{"kind", "pattern"}, {"name", k.name}, {"to", "moved.KSP"}});
    now_ += kJournalIntervalMs;  // within the second of the change: written once it has passed
    api_->WriteJournal(false);
    JournalOffer offer;
    std::string reason;
    ASSERT_TRUE(ReadJournal(Journals().begin()->second, &offer, &reason)) << reason;
    EXPECT_EQ(offer.name, "moved.KSP") << "the journal names the file anew";
    // A file deleted under an unchanged document: the document alone holds it now.
    Open(Kinds()[1]);
    EXPECT_EQ(Journals().size(), 1u);
    Ok("/api/file/delete", {{"kind", "definition"}, {"name", Kinds()[1].name}, {"confirm", true}});
    // The delete journals the document at once. The clock has not moved and the document was never
    // edited, but its contents are no longer on disk.
    EXPECT_EQ(Journals().size(), 2u);
    Crash();
    const json offers = Offers();
    ASSERT_EQ(offers["journals"].size(), 2u) << offers.dump();
    for (const json& item : offers["journals"]) {
        if (item["name"] == Kinds()[1].name) {
            // The journal remembers that there was no file when it was written. Still having none
            // is therefore no change on disk, and the offer must not be marked as one.
            EXPECT_FALSE(item["existed"]);
            EXPECT_FALSE(item["changedOnDisk"]) << "not on disk then, nor now";
            const json state = Ok("/api/definition/open", {{"name", Kinds()[1].name},
                                                           {"recover", item["journal"]}});
            EXPECT_EQ(state["comment"], "zigzag") << "the deleted file's contents are back";
        }
    }
}

TEST_F(StudioJournalTest, TheJournalsOfARunThatStillLivesAreNotOffered) {
    const Kind& k = Kinds()[0];
    const int doc = Open(k);
    ASSERT_EQ(Change(k, doc, k.change).status, 200);
    const auto files = Journals(true);
    std::string journal;
    std::string lock;
    for (const auto& [name, bytes] : files) {
        (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0 ? lock : journal) = name;
    }
    EXPECT_FALSE(lock.empty()) << "a run holds its lock";
    // Another studio on the folder, still running: its lock held, its journal beside.
    testing::WriteBytes(journal_ / "other.lock", "");
    // The bytes are a copy of the first run's journal, so only the name "other", shared with the
    // lock, can mark it as belonging to the living run.
    testing::WriteBytes(journal_ / "other-p1.journal", files.at(journal));
    const int held = ::open((journal_ / "other.lock").c_str(), O_RDWR);
    // A flock belongs to the open file and not to the process, so the studio under test meets it
    // as another's lock though both run in this process. A lock made by fcntl would not stand in
    // its way.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    Crash();
    std::vector<std::string> offered;
    json offers = Offers();
    for (const json& offer : offers["journals"]) {
        offered.push_back(offer["journal"]);
    }
    EXPECT_EQ(offered, std::vector<std::string>{journal}) << "the living run's journal is its own";
    EXPECT_TRUE(fs::exists(journal_ / "other.lock"));
    // The restart clears away the lock of a run that has ended, but keeps that run's journal to
    // offer it.
    EXPECT_FALSE(fs::exists(journal_ / lock)) << "the ended run's lock is gone";
    // Once it has ended (killed: its lock file left, free), its journal is offered.
    ::close(held);
    Crash();
    offered.clear();
    offers = Offers();
    for (const json& offer : offers["journals"]) {
        offered.push_back(offer["journal"]);
    }
    // The first journal was neither recovered nor discarded, so it outlasts a second restart and
    // is offered again beside the new one.
    EXPECT_EQ(offered, (std::vector<std::string>{journal, "other-p1.journal"}));
    EXPECT_FALSE(fs::exists(journal_ / "other.lock"));
}

TEST_F(StudioJournalTest, AKeptDocumentIsOfferedAndTakenUpByTheNextPage) {
    Restart([](StudioConfig& config, StudioServices&) { config.pageTimeoutMs = 1000; });
    const Kind& k = Kinds()[0];
    const int doc = Open(k);
    ASSERT_EQ(Change(k, doc, k.change).status, 200);
    // One millisecond more than the page timeout since P last asked for anything, so P counts as
    // gone and its unsaved document is kept for another page.
    now_ += 1001;
    const json offers = Ok("/api/recovery/list", {{"page", "Q"}});
    ASSERT_EQ(offers["kept"].size(), 1u) << offers.dump();
    EXPECT_EQ(offers["kept"][0]["doc"], doc);
    EXPECT_FALSE(offers["kept"][0]["differences"]["lines"].empty());
    EXPECT_EQ(Journals().size(), 1u) << "a kept document stays journalled";
    // Here "recover" carries the document's number and not a journal's name, since the document
    // still lives in the running studio.
    const json taken = Ok("/api/pattern/open", {{"name", k.name}, {"page", "Q"}, {"recover", doc}});
    EXPECT_EQ(taken["doc"], doc) << "the same document, not a new one";
    EXPECT_TRUE(taken["modified"]);
    EXPECT_TRUE(Ok("/api/recovery/list", {{"page", "Q"}})["kept"].empty());
    // Q has just taken the document and is still within its timeout, so it is no longer free for
    // R.
    EXPECT_EQ(Post("/api/pattern/open", {{"name", k.name}, {"page", "R"}, {"recover", doc}}).status,
              404)
        << "taken up once";
    // Opened again by its name, by a page that did not ask about it, it is the same document.
    now_ += 1001;
    // Any request from S would do to show that it is there. The clock has passed Q's timeout, so
    // the document is kept once more.
    Ok("/api/page/alive", {{"page", "S"}});
    EXPECT_EQ(Ok("/api/pattern/open", {{"name", k.name}, {"page", "S"}})["doc"], doc)
        << "Q gone, its kept document is taken up by S's open";
    EXPECT_NE(Ok("/api/pattern/open", {{"name", k.name}, {"page", "Q"}})["doc"], doc)
        << "S's own: another page's open is a document of its own";
    // S's own now: its preview draws it.
    const json preview = Ok("/api/pattern/draw",
                            {{"doc", Open(k)},
                             {"page", "S"},
                             {"view", {{"originX", 0}, {"originY", 0}, {"scaleX", 100}, {"scaleY", 100}}},
                             {"beside", {{"before", k.name}, {"after", ""}}}});
    // The picture is asked for by S, and S holds unsaved changes to the file named under "before",
    // so that name must be listed. The empty "after" adds nothing.
    EXPECT_EQ(preview["beside"]["unsaved"], json::array({k.name}));
}

// The journal's folder: beneath $XDG_STATE_HOME when it is a full name, else beneath
// ~/.local/state; each part this user's alone; one for each served folder.
TEST(StudioStateFolder, EachServedFolderHasItsOwnBeneathTheUsersStateFolder) {
    // The process number keeps test runs that go on side by side out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("studio-state-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home");
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    const char* state = std::getenv("XDG_STATE_HOME");
    // Copied because a later setenv may overwrite or free what getenv pointed to. After this,
    // state is only compared with null.
    const std::string stateBefore = state != nullptr ? state : "";
    ::setenv("HOME", (root / "home").c_str(), 1);
    const std::string a = JournalFolderName("/work/a/patterns/");
    EXPECT_EQ(a, JournalFolderName("/work/a/patterns")) << "with or without its separator";
    EXPECT_NE(a, JournalFolderName("/work/b/patterns")) << "the same name elsewhere";
    EXPECT_EQ(a.rfind("patterns-", 0), 0u) << a;
    // The name's last part is three bytes for one character, then a space and an x. Each of the
    // first four bytes becomes _, which gives "____x-" before the part that tells folders apart.
    EXPECT_EQ(JournalFolderName("/work/\xe6\xbc\xa2 x").rfind("____x-", 0), 0u)
        << "a byte that is not a letter, a digit, - or _ is _";
    // Kept as a named string because a case below holds its c_str(), which must stay valid through
    // the loop.
    const std::string xdg = (root / "xdg").string();
    struct Case {
        const char* state;  // null: unset
        fs::path expected;
    };
    const Case cases[] = {
        {nullptr, root / "home/.local/state/filigra/studio" / a},
        {"relative/state", root / "home/.local/state/filigra/studio" / a},
        {xdg.c_str(), root / "xdg/filigra/studio" / a},
    };
    // A part that is there already with others' permissions is made this user's alone.
    fs::create_directories(root / "xdg/filigra");
    // Mode 0755, set before the loop. The third case goes through this folder and must bring it
    // down to 0700.
    fs::permissions(root / "xdg/filigra", fs::perms::owner_all | fs::perms::group_read |
                                              fs::perms::group_exec | fs::perms::others_read |
                                              fs::perms::others_exec);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state != nullptr ? c.state : "(unset)");
        if (c.state != nullptr) {
            ::setenv("XDG_STATE_HOME", c.state, 1);
        } else {
            ::unsetenv("XDG_STATE_HOME");
        }
        std::string reason;
        const std::string folder = platform::OwnStateFolder({"filigra", "studio", a}, &reason);
        EXPECT_EQ(folder, c.expected.string() + "/") << reason;
        // Climbs from the innermost folder and stops below "state" or "xdg", so the three parts
        // asked for are checked and the user's own base folder is not.
        for (fs::path part = c.expected; part.filename() != "state" && part.filename() != "xdg";
             part = part.parent_path()) {
            EXPECT_EQ(fs::status(part).permissions() & fs::perms::all, fs::perms::owner_all)
                << part;
        }
    }
    // A part that is a link is refused.
    ::setenv("XDG_STATE_HOME", (root / "linked").c_str(), 1);
    fs::create_directories(root / "linked");
    // The link leads to a folder that the third case has just made 0700 and that belongs to this
    // user, so the refusal can come only from its being a link.
    fs::create_directory_symlink(root / "xdg/filigra", root / "linked/filigra");
    std::string reason;
    EXPECT_EQ(platform::OwnStateFolder({"filigra", "studio", a}, &reason), "");
    EXPECT_NE(reason.find("not a folder of this user's own"), std::string::npos) << reason;
    ::setenv("HOME", home.c_str(), 1);
    // A variable that was not set must be unset again. Setting it to an empty string would leave
    // the tests that follow with a different environment.
    if (state != nullptr) {
        ::setenv("XDG_STATE_HOME", stateBefore.c_str(), 1);
    } else {
        ::unsetenv("XDG_STATE_HOME");
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace filigra::studio
