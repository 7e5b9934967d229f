// The entries of a folder held by its handle (Windows), under Wine: one name of the folder
// itself, never over an existing entry, plain files only, the read limit at its value and past.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/tool/folder_entries_win32.h"

namespace filigra::platform::win32 {
namespace {

// The calls under test take the folder's handle and a bare name, never a path; path_ serves only
// to set up and clear away. sub.KSP is a folder named like a file, so that a check of the name
// alone would be fooled.
class FolderEntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t base[MAX_PATH + 1];
        ASSERT_GT(::GetTempPathW(MAX_PATH + 1, base), 0u);
        // GetTempPathW ends its path with a backslash, so the name follows directly.
        path_ = std::wstring(base) + L"filigra-entries-" + std::to_wstring(::GetCurrentProcessId());
        ASSERT_TRUE(::CreateDirectoryW(path_.c_str(), nullptr));
        ASSERT_TRUE(::CreateDirectoryW((path_ + L"\\sub.KSP").c_str(), nullptr));
        folder_ = OpenFolder(path_);
        ASSERT_NE(folder_, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        // TearDown runs even when an ASSERT stopped SetUp, so the handle may never have been
        // opened. It is closed first because an open handle keeps the folder from going away.
        if (folder_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(folder_);
        }
        for (const wchar_t* name : {L"a.KSP", L"b.KSP", L"c.KSP"}) {
            ::DeleteFileW((path_ + L"\\" + name).c_str());
        }
        ::RemoveDirectoryW((path_ + L"\\sub.KSP").c_str());
        ::RemoveDirectoryW(path_.c_str());
    }

    std::wstring path_;
    HANDLE folder_ = INVALID_HANDLE_VALUE;
    std::string reason_;
};

TEST_F(FolderEntriesTest, MadeReadRenamedNeverOverAnEntry) {
    ASSERT_EQ(CreateEntry(folder_, L"a.KSP", "abc", &reason_), EntryResult::kDone) << reason_;
    // An entry in the way has its own result, kExists, so a caller can tell it from a refusal and
    // try another name.
    EXPECT_EQ(CreateEntry(folder_, L"a.KSP", "xyz", &reason_), EntryResult::kExists);
    std::string bytes;
    ASSERT_EQ(ReadEntry(folder_, L"a.KSP", 100, &bytes, &reason_), EntryResult::kDone);
    EXPECT_EQ(bytes, "abc");  // the second create changed nothing

    ASSERT_EQ(CreateEntry(folder_, L"b.KSP", "b", &reason_), EntryResult::kDone);
    // Both files must survive this: b.KSP keeps its "b", and a.KSP is still there for the rename
    // that succeeds.
    EXPECT_EQ(RenameEntry(folder_, L"a.KSP", L"b.KSP", &reason_), EntryResult::kExists);
    ASSERT_EQ(ReadEntry(folder_, L"b.KSP", 100, &bytes, &reason_), EntryResult::kDone);
    EXPECT_EQ(bytes, "b");
    ASSERT_EQ(RenameEntry(folder_, L"a.KSP", L"c.KSP", &reason_), EntryResult::kDone) << reason_;
    EXPECT_EQ(ReadEntry(folder_, L"a.KSP", 100, &bytes, &reason_), EntryResult::kMissing);
    ASSERT_EQ(ReadEntry(folder_, L"c.KSP", 100, &bytes, &reason_), EntryResult::kDone);
    EXPECT_EQ(bytes, "abc");
    // A source that isn't there is kMissing, and no d.KSP is made, so TearDown needn't know that
    // name.
    EXPECT_EQ(RenameEntry(folder_, L"missing.KSP", L"d.KSP", &reason_), EntryResult::kMissing);
}

TEST_F(FolderEntriesTest, OnlyPlainFilesOfTheFolderItself) {
    EntryInfo info;
    ASSERT_EQ(ExamineEntry(folder_, L"sub.KSP", &info, &reason_), EntryResult::kDone);
    EXPECT_EQ(info.kind, EntryKind::kFolder);
    std::string bytes;
    EXPECT_EQ(ReadEntry(folder_, L"sub.KSP", 100, &bytes, &reason_), EntryResult::kRefused);
    EXPECT_EQ(reason_, "a folder, not a plain file");
    EXPECT_EQ(RenameEntry(folder_, L"sub.KSP", L"c.KSP", &reason_), EntryResult::kRefused);
    // A name is one entry: no separator, no drive, no climbing out.
    for (const wchar_t* name :
         {L"..\\a.KSP", L"sub.KSP\\a.KSP", L"sub.KSP/a.KSP", L"C:a.KSP", L"..", L""}) {
        // Only "not done" is asked for, as the exact result may differ from name to name.
        EXPECT_NE(CreateEntry(folder_, name, "x", &reason_), EntryResult::kDone) << name;
        EXPECT_NE(ReadEntry(folder_, name, 100, &bytes, &reason_), EntryResult::kDone) << name;
    }
    // Succeeds only if the loop left no a.KSP behind; a create that had cut a bad name down to its
    // last part would show up here as kExists.
    ASSERT_EQ(CreateEntry(folder_, L"a.KSP", "x", &reason_), EntryResult::kDone);
    // The new name is held to the same rule as the old one: a good source doesn't excuse a target
    // that climbs out.
    EXPECT_EQ(RenameEntry(folder_, L"a.KSP", L"..\\b.KSP", &reason_), EntryResult::kRefused);
    ASSERT_EQ(ExamineEntry(folder_, L"a.KSP", &info, &reason_), EntryResult::kDone);
    EXPECT_EQ(info.kind, EntryKind::kFile);
    EXPECT_EQ(info.size, 1u);
    EXPECT_EQ(info.names, 1u);
    ASSERT_EQ(ExamineEntry(folder_, L"none.KSP", &info, &reason_), EntryResult::kMissing);
}

TEST_F(FolderEntriesTest, ReadLimitAtItsValueAndOnePast) {
    // 70000 bytes lie past 65536, so a reader that takes 64 KiB at a time needs more than one
    // piece.
    ASSERT_EQ(CreateEntry(folder_, L"a.KSP", std::string(70000, 'k'), &reason_),
              EntryResult::kDone);
    std::string bytes;
    EXPECT_EQ(ReadEntry(folder_, L"a.KSP", 70000, &bytes, &reason_), EntryResult::kDone);
    EXPECT_EQ(bytes.size(), 70000u);
    // One byte too many refuses the whole read and empties the string, which still held the 70000
    // bytes; no cut-off part is handed back.
    EXPECT_EQ(ReadEntry(folder_, L"a.KSP", 69999, &bytes, &reason_), EntryResult::kRefused);
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace filigra::platform::win32
