// The confinement on Windows, under Wine: names beneath the folder only, whatever they say; the
// library's files through it; nothing replaced by a create or a rename; the read limit and the
// read budget at their values and past them; a program started with its streams, the
// environment given and the folder as its working folder. Wine makes no reparse points: their
// refusal is not reached here.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/confinement.h"
#include "platform/files.h"

namespace filigra::platform {
namespace {

// Goes straight to Win32, so the bytes on disk owe nothing to the calls under test. CREATE_ALWAYS
// empties an existing file first, so a second write leaves only its own bytes. A failed ASSERT_NE
// leaves only this helper; the calling test runs on.
void Write(const std::string& path, const std::string& bytes) {
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD done = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    ::CloseHandle(file);
}

// Reads by the full path past the confinement, so a test can check what a call really did to a
// file, outside_ included. A file that can't be opened gives the text "(missing)", which no test
// writes as contents.
std::string Read(const std::string& path) {
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "(missing)";
    }
    // At most 256 bytes come back: enough for the short texts compared here, not for big.txt.
    char buffer[256];
    DWORD got = 0;
    ::ReadFile(file, buffer, sizeof buffer, &got, nullptr);
    ::CloseHandle(file);
    return std::string(buffer, got);
}

// Builds a real folder with one file in it and one below it, plus a file beside it that a wrongly
// accepted name would reach. The confinement belongs to the process, not to an object, so SetUp
// starts it last, once the files exist, and TearDown ends it before removing them.
class ConfinementTest : public ::testing::Test {
protected:
    void SetUp() override {
        char base[MAX_PATH + 1];
        ASSERT_GT(::GetTempPathA(MAX_PATH + 1, base), 0u);
        temp_ = base;
        // GetTempPathA ends its path with a backslash. Without this, folder_ would hold a doubled
        // separator and the size() + 1 offsets used below would cut names in the wrong place.
        while (!temp_.empty() && (temp_.back() == '\\' || temp_.back() == '/')) {
            temp_.pop_back();
        }
        // The process id keeps two runs at the same time out of each other's files.
        folder_ = temp_ + "\\filigra-confined-" + std::to_string(::GetCurrentProcessId());
        outside_ = temp_ + "\\filigra-outside-" + std::to_string(::GetCurrentProcessId()) + ".txt";
        Remove();  // what a run that stopped half-way left
        ASSERT_TRUE(::CreateDirectoryA(folder_.c_str(), nullptr));
        ASSERT_TRUE(::CreateDirectoryA((folder_ + "\\sub").c_str(), nullptr));
        // The six bytes of "inside" are what the limit, budget and size checks count on.
        Write(folder_ + "\\a.txt", "inside");
        Write(folder_ + "\\sub\\b.txt", "below");
        // It exists, so a refusal of its name can't be mistaken for a file that is merely missing.
        Write(outside_, "outside");
        ASSERT_TRUE(ConfineTo(folder_.c_str()));
    }
    void TearDown() override {
        EndConfinement();
        Remove();
    }
    // Files go before the folders, since RemoveDirectoryA removes only empty ones. Failures are
    // ignored because a test makes just some of these names; a test that makes a new name in the
    // folder has to add it here, or the folder stays and the next CreateDirectoryA with the same
    // process id fails.
    void Remove() {
        for (const char* name : {"a.txt", "h.txt", "n.txt", "m.txt", "t.tmp", "big.txt"}) {
            ::DeleteFileA((folder_ + "\\" + name).c_str());
        }
        ::DeleteFileA((folder_ + "\\sub\\b.txt").c_str());
        ::RemoveDirectoryA((folder_ + "\\sub").c_str());
        ::RemoveDirectoryA(folder_.c_str());
        ::DeleteFileA(outside_.c_str());
    }
    // With temp_ as C:\Temp (7 characters), the text from position 8 of
    // C:\Temp\filigra-outside-7.txt is filigra-outside-7.txt.
    std::string OutsideName() const { return outside_.substr(temp_.size() + 1); }

    std::string temp_;
    std::string folder_;
    std::string outside_;
};

TEST_F(ConfinementTest, NamesAreResolvedBeneathTheFolderOnly) {
    std::string forward = folder_;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    // Names that climb with ".." but end inside are read. Refused are those that end outside by
    // climbing, by a full path, from the root of the drive (substr(3) drops "C:\") or relative to
    // a drive ("C:name"), as well as a stream of a file within. The last case, folder_ + "x",
    // starts with the folder's own text, so a bare prefix comparison would let it in.
    const struct {
        std::string name;
        const char* reason;  // nullptr: read
    } cases[] = {
        {"a.txt", nullptr},
        {folder_ + "\\a.txt", nullptr},
        {forward + "/sub/b.txt", nullptr},
        {"sub\\..\\a.txt", nullptr},
        {".\\sub\\.\\b.txt", nullptr},
        {"..\\" + OutsideName(), kOutsideFolder},
        {"sub\\..\\..\\" + OutsideName(), kOutsideFolder},
        {outside_, kOutsideFolder},
        {"\\" + outside_.substr(3), kOutsideFolder},
        {outside_.substr(0, 2) + OutsideName(), kOutsideFolder},
        {"a.txt:hidden", kOutsideFolder},
        {folder_ + "x\\a.txt", kOutsideFolder},
    };
    for (const auto& c : cases) {
        std::string bytes;
        // The limit of 100 is above the size of both files, so it is never the cause of a refusal
        // here.
        const bool read = ReadConfined(c.name.c_str(), 100, &bytes);
        if (c.reason == nullptr) {
            EXPECT_TRUE(read) << c.name << ": " << LastFileError();
            EXPECT_FALSE(bytes.empty()) << c.name;
        } else {
            EXPECT_FALSE(read) << c.name;
            EXPECT_STREQ(LastFileError(), c.reason) << c.name;
            // The library's own opens are confined alike.
            EXPECT_EQ(OpenExisting(c.name.c_str(), FileAccess::kRead), kInvalidFile) << c.name;
            EXPECT_STREQ(LastFileError(), c.reason) << c.name;
        }
    }
}

TEST_F(ConfinementTest, AReadStopsAtItsLimit) {
    std::string bytes;
    // The limit is inclusive: six bytes pass at 6 and are refused at 5.
    EXPECT_TRUE(ReadConfined("a.txt", 6, &bytes));
    EXPECT_EQ(bytes, "inside");
    EXPECT_FALSE(ReadConfined("a.txt", 5, &bytes));
    EXPECT_STREQ(LastFileError(), kTooLargeToRead);
    // The string held "inside" from the first read, so this shows that a refused read clears it
    // rather than leaving old bytes.
    EXPECT_TRUE(bytes.empty());
    // A folder has no bytes to read: the name lies inside, yet the call fails.
    EXPECT_FALSE(ReadConfined("sub", 100, &bytes));
}

// Each opening for reading is charged the file's size, ReadConfined's too; one past what is
// left is refused with nothing charged and its handle closed (the open for writing with no
// sharing that follows finds no other handle); an opening for writing is not charged.
TEST_F(ConfinementTest, ReadingWithinABudgetIsRefusedOneBytePastIt) {
    // Stays alive around the inner budget, to show that a nested budget's charges reach the one
    // around it.
    ReadBudget outer(100);
    {
        // Room for exactly two openings of the six-byte a.txt: one by ReadConfined, one by
        // OpenExisting.
        ReadBudget budget(6 + 6);
        std::string bytes;
        EXPECT_TRUE(ReadConfined("a.txt", 100, &bytes)) << LastFileError();
        EXPECT_EQ(bytes, "inside");
        const FileHandle file = OpenExisting("a.txt", FileAccess::kRead);
        ASSERT_NE(file, kInvalidFile) << LastFileError();
        CloseFile(file);
        EXPECT_EQ(budget.Left(), 0u);
        // Six bytes are asked for with none left. The refused read also clears the "inside" of the
        // first one.
        EXPECT_FALSE(ReadConfined("a.txt", 100, &bytes));
        EXPECT_STREQ(LastFileError(), kReadBudgetUsed);
        EXPECT_TRUE(bytes.empty());
        EXPECT_EQ(OpenExisting("a.txt", FileAccess::kRead), kInvalidFile);
        EXPECT_STREQ(LastFileError(), kReadBudgetUsed);
        // One refusal from ReadConfined and one from OpenExisting; neither adds to the 12 bytes
        // spent.
        EXPECT_EQ(budget.Refusals(), 2u);
        EXPECT_EQ(budget.Spent(), 12u);
        // With the budget at zero, creating a file still works: only reading is counted.
        EXPECT_TRUE(CreateConfined("n.txt", "written"));
        const FileHandle written = OpenExisting("a.txt", FileAccess::kReadWrite);
        EXPECT_NE(written, kInvalidFile) << LastFileError();
        CloseFile(written);
    }
    // The inner 12 bytes were charged here too, but its two refusals weren't: this budget still
    // had 88 left.
    EXPECT_EQ(outer.Spent(), 12u);
    EXPECT_EQ(outer.Refusals(), 0u);
    // One byte short of a.txt. The outer budget could pay, yet the smaller one refuses, and the
    // outer stays at 12: a refusal charges neither.
    ReadBudget last(5);
    std::string bytes;
    EXPECT_FALSE(ReadConfined("a.txt", 100, &bytes));
    EXPECT_STREQ(LastFileError(), kReadBudgetUsed);
    EXPECT_EQ(outer.Spent(), 12u);
}

TEST_F(ConfinementTest, NeitherACreateNorARenameReplacesAFile) {
    EXPECT_FALSE(CreateConfined("a.txt", "new"));
    EXPECT_TRUE(CreateConfined("n.txt", "new"));
    EXPECT_EQ(Read(folder_ + "\\n.txt"), "new");
    // The target exists as a file, then as a folder, then lies outside. After all three n.txt must
    // still be there, as the last rename needs it.
    EXPECT_FALSE(RenameConfined("n.txt", "a.txt"));
    EXPECT_FALSE(RenameConfined("n.txt", "sub"));
    EXPECT_FALSE(RenameConfined("n.txt", "..\\m.txt"));
    EXPECT_EQ(Read(folder_ + "\\a.txt"), "inside");
    EXPECT_TRUE(RenameConfined("n.txt", "m.txt"));
    EXPECT_EQ(Read(folder_ + "\\m.txt"), "new");
}

TEST_F(ConfinementTest, AFileMadeIsWrittenThroughItsHandleAndPutInPlace) {
    // Creating exclusively fails on a name already taken, so a temporary file can't take over
    // someone else's.
    EXPECT_FALSE(CreateExclusive("a.txt"));
    // The order of a save: make the temporary file, write it, sync it, close it, and only then put
    // it over the old one. Until the last step a.txt keeps its old contents whole.
    ASSERT_TRUE(CreateExclusive("t.tmp"));
    const FileHandle file = OpenExisting("t.tmp", FileAccess::kReadWrite);
    ASSERT_NE(file, kInvalidFile);
    std::uint32_t written = 0;
    ASSERT_TRUE(WriteTo(file, "saved", 5, &written));
    ASSERT_TRUE(SyncFile(file));
    ASSERT_TRUE(CloseFile(file));
    // Unlike RenameConfined, this call does replace an existing file.
    ASSERT_TRUE(ReplaceFileWith("t.tmp", "a.txt"));
    EXPECT_EQ(Read(folder_ + "\\a.txt"), "saved");
    EXPECT_FALSE(ReplaceFileWith("a.txt", "sub"));  // never over a folder
    EXPECT_TRUE(DeleteFileAt("a.txt"));
    EXPECT_EQ(Read(folder_ + "\\a.txt"), "(missing)");
    // Deleting is confined as well; the plain read that follows shows the outside file untouched.
    EXPECT_FALSE(DeleteFileAt(outside_.c_str()));
    EXPECT_EQ(Read(outside_), "outside");
}

// A hard link is a second name of the same file, and that name may lie outside the folder, so a
// write through the inner name would change a file out there. Reading changes nothing and stays
// allowed.
TEST_F(ConfinementTest, AFileWithOtherNamesIsOpenedForReadingOnly) {
    // Not every file system has hard links; without them there is nothing to test.
    if (!::CreateHardLinkA((folder_ + "\\h.txt").c_str(), (folder_ + "\\a.txt").c_str(),
                           nullptr)) {
        GTEST_SKIP() << "no hard links here";
    }
    const FileHandle written = OpenExisting("h.txt", FileAccess::kReadWrite);
    EXPECT_EQ(written, kInvalidFile);
    EXPECT_STREQ(LastFileError(), kHardLinked);
    // Reached only when the expectation above failed: the handle is closed so that it can't
    // disturb the opening for reading.
    if (written != kInvalidFile) {
        CloseFile(written);
    }
    const FileHandle file = OpenExisting("h.txt", FileAccess::kRead);
    EXPECT_NE(file, kInvalidFile);
    CloseFile(file);
    ConfinedEntry entry;
    ASSERT_TRUE(ExamineConfined("h.txt", &entry));
    // Both a.txt and h.txt are counted, whichever of the two is asked about.
    EXPECT_EQ(entry.names, 2u);
}

TEST_F(ConfinementTest, EntriesAreExaminedAndListed) {
    ConfinedEntry entry;
    ASSERT_TRUE(ExamineConfined("a.txt", &entry));
    EXPECT_EQ(entry.kind, EntryKind::kFile);
    EXPECT_EQ(entry.size, 6u);
    EXPECT_EQ(entry.names, 1u);
    EXPECT_GT(entry.modified, 0);
    ASSERT_TRUE(ExamineConfined("sub", &entry));
    EXPECT_EQ(entry.kind, EntryKind::kFolder);
    // A missing entry is an answer, not a failure: the call succeeds and says kMissing. It fails
    // for a name outside.
    ASSERT_TRUE(ExamineConfined("none.txt", &entry));
    EXPECT_EQ(entry.kind, EntryKind::kMissing);
    EXPECT_FALSE(ExamineConfined(outside_.c_str(), &entry));
    std::vector<ConfinedEntry> entries;
    ASSERT_TRUE(ListConfined(&entries));
    std::vector<std::string> names;
    for (const ConfinedEntry& e : entries) {
        // The slash marks folders, so one comparison checks both names and kinds.
        names.push_back(e.name + (e.kind == EntryKind::kFolder ? "/" : ""));
    }
    // Sorted so that the check doesn't hang on the order of the listing. b.txt must not appear:
    // only the folder's own entries are listed, not those below.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "sub/"}));
}

// A full path, since the programs are started with an environment that has no PATH to search.
std::string Shell() {
    char system[MAX_PATH + 1];
    const UINT got = ::GetSystemDirectoryA(system, sizeof system);
    return std::string(system, got) + "\\cmd.exe";
}

TEST_F(ConfinementTest, AProgramGetsTheFolderTheEnvironmentGivenAndItsStreams) {
    // "cd" without an argument prints the working folder, which must be the confined one.
    ProgramRun run = RunInFolder(Shell(), {"/c", "cd"}, {"ONLY=this"}, 4096);
    ASSERT_TRUE(run.started) << run.failure;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find(folder_), std::string::npos) << run.out;
    run = RunInFolder(Shell(), {"/c", "set"}, {"ONLY=this"}, 4096);
    ASSERT_TRUE(run.started) << run.failure;
    EXPECT_NE(run.out.find("ONLY=this"), std::string::npos) << run.out;
    // Added to the environment by the run itself; TEMP, which the caller's list doesn't name, must
    // not be inherited.
    EXPECT_NE(run.out.find(std::string(kConfinementVariable) + "=" + folder_), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("TEMP="), std::string::npos) << run.out;
    // The file's bytes are sent to the error stream and the exit code is set to 3, so a mix-up of
    // the two streams or a lost code would show.
    run = RunInFolder(Shell(), {"/c", "type a.txt 1>&2 & exit 3"}, {}, 4096);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, "inside");
    EXPECT_FALSE(run.overflowed);
}

TEST_F(ConfinementTest, AProgramIsToldTheFolderByItsFullNameWhenGivenARelativeOne) {
    // SetUp has confined the process to the full name; that has to end before the relative one is
    // tried.
    EndConfinement();
    char current[MAX_PATH + 1];
    const DWORD got = ::GetCurrentDirectoryA(sizeof current, current);
    // The working folder belongs to the whole process. The result of ConfineTo is kept and
    // asserted only after the old folder is back, so a failure can't leave later tests running in
    // temp_.
    ASSERT_TRUE(::SetCurrentDirectoryA(temp_.c_str()));
    const bool confined = ConfineTo(folder_.substr(temp_.size() + 1).c_str());
    ::SetCurrentDirectoryA(std::string(current, got).c_str());
    ASSERT_TRUE(confined) << LastFileError();
    const ProgramRun run = RunInFolder(Shell(), {"/c", "set"}, {}, 4096);
    // The line end pins the whole value: a longer path that merely begins with folder_ would not
    // match.
    EXPECT_NE(run.out.find(std::string(kConfinementVariable) + "=" + folder_ + "\r\n"),
              std::string::npos)
        << run.out;
}

TEST_F(ConfinementTest, AStateFolderIsConfinedAlikeListedByItsNameAndNotGivenToPrograms) {
    EndConfinement();
    // Lies beside folder_, not in it, so it is reachable only because ConfineTo is told of it.
    const std::string state = temp_ + "\\filigra-state-" + std::to_string(::GetCurrentProcessId());
    ::CreateDirectoryA(state.c_str(), nullptr);
    ASSERT_TRUE(ConfineTo(folder_.c_str(), nullptr, state.c_str())) << LastFileError();
    // Made under a new name and then moved into place, both by full names, since the state folder
    // is not the one that relative names start from.
    const std::string fresh = state + "\\j.journal.new";
    const std::string journal = state + "\\j.journal";
    EXPECT_TRUE(CreateConfined(fresh.c_str(), "kept")) << LastFileError();
    EXPECT_TRUE(ReplaceFileWith(fresh.c_str(), journal.c_str())) << LastFileError();
    std::string bytes;
    EXPECT_TRUE(ReadConfined(journal.c_str(), 100, &bytes));
    EXPECT_EQ(bytes, "kept");
    // Climbing out of the state folder is refused just as from the confined one.
    EXPECT_FALSE(ReadConfined((state + "\\..\\" + OutsideName()).c_str(), 100, &bytes));
    std::vector<ConfinedEntry> entries;
    ASSERT_TRUE(ListConfined(&entries, state.c_str())) << LastFileError();
    // One entry: the .new name is gone once it has replaced the journal's.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "j.journal");
    // The parent of both folders is neither of them, so it can't be listed.
    EXPECT_FALSE(ListConfined(&entries, temp_.c_str()));
    const ProgramRun run = RunInFolder(Shell(), {"/c", "set"}, {}, 4096);
    // The value is exactly folder_, with no word of the state folder.
    EXPECT_NE(run.out.find(std::string(kConfinementVariable) + "=" + folder_ + "\r\n"),
              std::string::npos)
        << run.out;
    // The fixture's Remove doesn't know the state folder, so the test clears it up itself.
    // TearDown ends the confinement once more, so ending it twice has to work.
    EndConfinement();
    ::DeleteFileA(journal.c_str());
    ::RemoveDirectoryA(state.c_str());
}

TEST_F(ConfinementTest, AProgramIsStoppedPastItsOutputLimit) {
    Write(folder_ + "\\big.txt", std::string(200000, 'x'));
    // The limit is inclusive: output of exactly 200000 bytes is kept whole, and one byte less of
    // room stops the program.
    ProgramRun run = RunInFolder(Shell(), {"/c", "type big.txt"}, {}, 200000);
    ASSERT_TRUE(run.started) << run.failure;
    EXPECT_FALSE(run.overflowed);
    EXPECT_EQ(run.out.size(), 200000u);
    run = RunInFolder(Shell(), {"/c", "type big.txt"}, {}, 199999);
    EXPECT_TRUE(run.overflowed);
    // A stopped program has no exit code of its own; -1 stands in its place.
    EXPECT_EQ(run.exitCode, -1);
}

}  // namespace
}  // namespace filigra::platform
