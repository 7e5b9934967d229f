/*
 * Drives the platform's file calls against real files in a temporary folder and checks three
 * things together: what the call returned, what is now on disk, and how far the call counters
 * moved. The counters only run upward, so a test copies CallCounts() just before a step and
 * compares the difference. Locks also hold between handles of this one process, so a test that
 * wants a conflicting open to succeed must close the earlier handle first. The last tests arm
 * faults in the platform layer and hold its count of flushes against the number of fsync calls
 * that arrived here.
 */
#include "platform/files.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/fault_injection.h"
#include "tests/platform/temp_folder.h"

// Every fsync(2) of this program, counted here: this definition takes the place of the C
// library's for the whole test program, so the platform's own count of flushes can be
// held against the flushes the system was really asked for.
std::atomic<int> g_systemFsyncs{0};

// C linkage gives this function the plain symbol name, so calls to fsync from the platform code
// resolve to it. The count goes up before the flush is tried, so it tells how many were asked for,
// including those that fail.
extern "C" int fsync(int fd) {
    ++g_systemFsyncs;
    // The raw system call is needed because calling fsync by name would come back here without
    // end. It returns -1 and sets errno on failure just as the library function does, so callers
    // notice no difference.
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

namespace platform = filigra::platform;
using filigra::testing::Exists;
using filigra::testing::ReadWhole;
using filigra::testing::SizeOnDisk;
using filigra::testing::TempFolder;
using filigra::testing::WriteWhole;

// GoogleTest builds a new fixture for each test, so folder_ starts fresh and files left by one
// test cannot meet the names used by another.
class PosixFiles : public ::testing::Test {
protected:
    TempFolder folder_;
};

// Readers share a file with other readers and only with them; a writer shares it with
// nobody. (Other programs: FileLock.OnlyReadersShareAFileWithAnotherProgram.)
TEST_F(PosixFiles, ReadersShareAFileAndAWriterSharesItWithNobody) {
    const std::string path = folder_.File("held.txt");
    WriteWhole(path, "abc");
    // Each call is an open of its own, so the steps below set separate handles of one process
    // against each other.
    const auto open = [&path](platform::FileAccess access) {
        return platform::OpenExisting(path.c_str(), access);
    };
    const platform::FileHandle first = open(platform::FileAccess::kRead);
    ASSERT_NE(first, platform::kInvalidFile);
    const platform::FileHandle second = open(platform::FileAccess::kRead);
    EXPECT_NE(second, platform::kInvalidFile) << platform::LastFileError();

    // Taken once both readers are in, so that the differences below belong to the refused writer
    // alone.
    auto before = platform::CallCounts();
    EXPECT_EQ(open(platform::FileAccess::kReadWrite), platform::kInvalidFile);
    EXPECT_TRUE(platform::LastFileHeldElsewhere());
    // The refused open closed its descriptor again.
    auto after = platform::CallCounts();
    // The conflict shows only once the system has opened the file, so a refused open still counts
    // as one open and owes one close.
    EXPECT_EQ(after.opens - before.opens, 1u);
    EXPECT_EQ(after.closes - before.closes, 1u);
    // The readers go one at a time: the writer must stay refused while a single reader is left,
    // which shows that closing one handle does not drop the other's hold.
    EXPECT_TRUE(platform::CloseFile(second));
    EXPECT_EQ(open(platform::FileAccess::kReadWrite), platform::kInvalidFile)
        << "the first reader still has it";
    EXPECT_TRUE(platform::CloseFile(first));

    const platform::FileHandle writer = open(platform::FileAccess::kReadWrite);
    ASSERT_NE(writer, platform::kInvalidFile);
    before = platform::CallCounts();
    EXPECT_EQ(open(platform::FileAccess::kRead), platform::kInvalidFile);
    EXPECT_TRUE(platform::LastFileHeldElsewhere());
    EXPECT_EQ(open(platform::FileAccess::kReadWrite), platform::kInvalidFile);
    after = platform::CallCounts();
    // Two opens were refused since the copy was taken, one for reading and one for writing, hence
    // two opens and two closes.
    EXPECT_EQ(after.opens - before.opens, 2u);
    EXPECT_EQ(after.closes - before.closes, 2u);
    EXPECT_TRUE(platform::CloseFile(writer));

    const platform::FileHandle again = open(platform::FileAccess::kRead);
    ASSERT_NE(again, platform::kInvalidFile);
    EXPECT_TRUE(platform::CloseFile(again));
}

TEST_F(PosixFiles, AFolderOrAMissingFileIsNotOpened) {
    const auto before = platform::CallCounts();
    EXPECT_EQ(platform::OpenExisting(folder_.Path().c_str(), platform::FileAccess::kRead),
              platform::kInvalidFile);
    // The system does open a folder for reading, so the refusal comes with a descriptor already in
    // hand; the one close shows that it is given back.
    EXPECT_EQ(platform::CallCounts().closes - before.closes, 1u);
    EXPECT_EQ(platform::OpenExisting(folder_.File("missing").c_str(), platform::FileAccess::kRead),
              platform::kInvalidFile);
    EXPECT_EQ(platform::OpenExisting(nullptr, platform::FileAccess::kRead), platform::kInvalidFile);
    // A fifo is no file either, and opening it must not wait for a writer.
    const std::string fifo = folder_.File("fifo");
    // Nothing ever opens the writing end, so an open that blocked would hang the test here instead
    // of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(platform::OpenExisting(fifo.c_str(), platform::FileAccess::kRead),
              platform::kInvalidFile);
}

// Each thread keeps the reason of its own last failure: another thread's failure, or its
// success, never stands in its place (the studio's journal writes beside its requests).
TEST_F(PosixFiles, TheReasonOfAFailureIsTheFailingThreadsOwn) {
    ASSERT_EQ(platform::OpenExisting(folder_.File("missing").c_str(), platform::FileAccess::kRead),
              platform::kInvalidFile);
    const std::string mine = platform::LastFileError();
    ASSERT_FALSE(mine.empty());
    std::string other;
    // The new thread must start with an empty reason although this one has already failed. It then
    // fails on a folder, not on a missing file, so that the two reasons differ and a shared one
    // would show. The join comes before other is read, so the two threads never touch it at once.
    std::thread([&] {
        EXPECT_STREQ(platform::LastFileError(), "");
        EXPECT_EQ(platform::OpenExisting(folder_.Path().c_str(), platform::FileAccess::kRead),
                  platform::kInvalidFile);
        other = platform::LastFileError();
    }).join();
    EXPECT_NE(other, mine);
    EXPECT_EQ(platform::LastFileError(), mine);
}

TEST_F(PosixFiles, ANameTooLongToConvertOpensNothing) {
    // 2000 two-byte characters become 6000 bytes of UTF-8.
    std::string name;
    // In CP932 the name is 4000 bytes; it is the conversion that takes it past 4096, the PATH_MAX
    // of Linux.
    for (int i = 0; i < 2000; ++i) {
        name += "\x94\x67";
    }
    EXPECT_FALSE(platform::CreateExclusive(folder_.File(name).c_str()));
    EXPECT_EQ(platform::OpenExisting(folder_.File(name).c_str(), platform::FileAccess::kRead),
              platform::kInvalidFile);
}

TEST_F(PosixFiles, NamesAreConvertedFromCp932OrTakenRaw) {
    struct NameCase {
        std::string cp932;   // the library's name
        std::string onDisk;  // the name the system sees
        const char* why;
    };
    const NameCase cases[] = {
        // 波線.KZS
        {"\x94\x67\x90\xFC.KZS", "\xE6\xB3\xA2\xE7\xB7\x9A.KZS", "CP932 name stored as UTF-8"},
        // 表.KSP: the second byte 0x5C is part of the character, not a separator.
        {"\x95\x5C.KSP", "\xE8\xA1\xA8.KSP", "second byte 0x5C"},
        {"\x80raw\xFD.KSP", "\x80raw\xFD.KSP", "not valid CP932: the raw bytes"},
        {"\x95", "\x95", "a lone lead byte: the raw byte"},
        {"a\\b.txt", "a\\b.txt", "a backslash is a byte of the name"},
    };
    // Creating, opening and deleting all use the CP932 name while the disk is checked under the
    // other one, so a call that converted names differently from the rest would fail its row.
    for (const NameCase& c : cases) {
        const std::string path = folder_.File(c.cp932);
        EXPECT_TRUE(platform::CreateExclusive(path.c_str())) << c.why;
        EXPECT_TRUE(Exists(folder_.File(c.onDisk))) << c.why;
        const platform::FileHandle file =
            platform::OpenExisting(path.c_str(), platform::FileAccess::kRead);
        EXPECT_NE(file, platform::kInvalidFile) << c.why;
        EXPECT_TRUE(platform::CloseFile(file)) << c.why;
        EXPECT_TRUE(platform::DeleteFileAt(path.c_str())) << c.why;
        EXPECT_FALSE(Exists(folder_.File(c.onDisk))) << c.why;
    }
}

TEST_F(PosixFiles, CreateExclusiveOnlyWhenAbsent) {
    const std::string path = folder_.File("new.txt");
    const auto before = platform::CallCounts();
    EXPECT_TRUE(platform::CreateExclusive(path.c_str()));
    EXPECT_EQ(platform::CallCounts().closes - before.closes, 1u);  // closed at once
    EXPECT_EQ(SizeOnDisk(path), 0);
    // The file gets contents so that a second creation which emptied it would be noticed; a size
    // of 0 would look the same either way.
    WriteWhole(path, "kept");
    EXPECT_FALSE(platform::CreateExclusive(path.c_str()));
    EXPECT_EQ(ReadWhole(path), "kept");
    // Missing parent folders are not made along the way: the creation just fails.
    EXPECT_FALSE(platform::CreateExclusive(folder_.File("no/such/folder").c_str()));
    EXPECT_FALSE(platform::DeleteFileAt(folder_.File("missing").c_str()));
}

TEST_F(PosixFiles, ReadWriteSizeAndCountedCalls) {
    const std::string path = folder_.File("data.bin");
    ASSERT_TRUE(platform::CreateExclusive(path.c_str()));
    platform::FileHandle file =
        platform::OpenExisting(path.c_str(), platform::FileAccess::kReadWrite);
    ASSERT_NE(file, platform::kInvalidFile);
    auto before = platform::CallCounts();
    std::uint32_t written = 0;
    EXPECT_TRUE(platform::WriteTo(file, "hello", 5, &written));
    EXPECT_EQ(written, 5u);
    // Starts at a value that is not the answer, so the 0 checked below can only have been stored
    // by FileSize.
    std::uint32_t high = 99;
    EXPECT_EQ(platform::FileSize(file, &high), 5u);
    EXPECT_EQ(high, 0u);
    EXPECT_TRUE(platform::CloseFile(file));
    auto after = platform::CallCounts();
    EXPECT_EQ(after.writes - before.writes, 1u);
    EXPECT_EQ(after.closes - before.closes, 1u);

    // The writer had to be closed before this, or the open would be refused. A new handle also
    // starts at the first byte, where the old one stood after the fifth.
    file = platform::OpenExisting(path.c_str(), platform::FileAccess::kRead);
    ASSERT_NE(file, platform::kInvalidFile);
    before = platform::CallCounts();
    char buffer[16] = {};
    std::uint32_t got = 0;
    // Asking for 16 bytes of a 5-byte file is a success, not an error; got tells how much of the
    // buffer is filled.
    EXPECT_TRUE(platform::ReadFrom(file, buffer, sizeof buffer, &got));
    EXPECT_EQ(std::string(buffer, got), "hello");
    EXPECT_EQ(platform::CallCounts().reads - before.reads, 1u);
    // Writing to a file opened for reading fails.
    EXPECT_FALSE(platform::WriteTo(file, "x", 1, &written));
    // It still held 5 from the earlier write, so this shows that a failed write sets the count to
    // 0 and leaves no stale value.
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(platform::CloseFile(file));
    EXPECT_EQ(platform::FileSize(platform::kInvalidFile, &high), platform::kInvalidFileSize);
}

TEST_F(PosixFiles, ReplaceFileWithPutsOneFileInTheOthersPlace) {
    const std::string from = folder_.File("\x94\x67.tmp");  // 波.tmp
    const std::string to = folder_.File("target.KSP");
    // The file is laid down under its UTF-8 name while the move is given the CP932 one, so the
    // move succeeds only if it converts its source name.
    WriteWhole(folder_.File("\xE6\xB3\xA2.tmp"), "new");
    WriteWhole(to, "old");
    EXPECT_TRUE(platform::ReplaceFileWith(from.c_str(), to.c_str()));
    EXPECT_EQ(ReadWhole(to), "new");
    EXPECT_FALSE(Exists(folder_.File("\xE6\xB3\xA2.tmp")));
    EXPECT_FALSE(platform::ReplaceFileWith(from.c_str(), to.c_str()));  // nothing left to move
    // A move whose source is missing leaves the target as it was.
    EXPECT_EQ(ReadWhole(to), "new");
}

}  // namespace

namespace {

namespace faults = filigra::platform::testing;

TEST_F(PosixFiles, InjectedFaultsFailWritesAfterACountAndReplacements) {
    faults::FaultScope scope;
    const std::string path = folder_.File("w.bin");
    WriteWhole(path, "");
    const platform::FileHandle file =
        platform::OpenExisting(path.c_str(), platform::FileAccess::kReadWrite);
    ASSERT_NE(file, platform::kInvalidFile);
    std::uint32_t written = 99;
    // The number is how many writes still pass: with 1, "ab" goes through and both "cd" and "ef"
    // fail, until -1 turns the fault off. "gh" then lands right behind "ab", giving "abgh", so a
    // failed write neither leaves bytes nor moves the position.
    faults::FailWritesAfter(1);
    EXPECT_TRUE(platform::WriteTo(file, "ab", 2, &written));
    EXPECT_FALSE(platform::WriteTo(file, "cd", 2, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(platform::WriteTo(file, "ef", 2, &written));
    faults::FailWritesAfter(-1);
    EXPECT_TRUE(platform::WriteTo(file, "gh", 2, &written));
    EXPECT_TRUE(platform::CloseFile(file));
    EXPECT_EQ(ReadWhole(path), "abgh");

    WriteWhole(folder_.File("from"), "new");
    faults::FailReplacements(true);
    EXPECT_FALSE(platform::ReplaceFileWith(folder_.File("from").c_str(), path.c_str()));
    EXPECT_EQ(ReadWhole(path), "abgh");
    faults::ClearFaults();
    // The same move works once the faults are cleared, so the refused one had left its source in
    // place as well as its target.
    EXPECT_TRUE(platform::ReplaceFileWith(folder_.File("from").c_str(), path.c_str()));
    EXPECT_EQ(ReadWhole(path), "new");
}

// The count of flushes stands for flushes the system did: each one counted is an fsync of
// the file or of its folder, and one that fails is not counted.
TEST_F(PosixFiles, EveryCountedFlushIsAnFsyncOfTheSystem) {
    platform::testing::FaultScope faults;
    const std::string path = folder_.File("flushed.txt");
    WriteWhole(path, "abc");
    const platform::FileHandle file =
        platform::OpenExisting(path.c_str(), platform::FileAccess::kReadWrite);
    ASSERT_NE(file, platform::kInvalidFile);
    // Both counters are copied after the open, directly before the flush, so nothing else falls
    // between the copies and the check.
    std::uint64_t counted = platform::CallCounts().syncs;
    int asked = g_systemFsyncs;
    EXPECT_TRUE(platform::SyncFile(file));
    EXPECT_EQ(platform::CallCounts().syncs - counted, 1u);
    EXPECT_EQ(g_systemFsyncs - asked, 1) << "the file's flush reached the system";
    EXPECT_TRUE(platform::CloseFile(file));

    // A move flushes the folder that holds the new name.
    const std::string from = folder_.File("new.txt");
    WriteWhole(from, "def");
    counted = platform::CallCounts().syncs;
    asked = g_systemFsyncs;
    EXPECT_TRUE(platform::ReplaceFileWith(from.c_str(), path.c_str()));
    // The folder's flush is the only one a move makes. The contents of the new file are not
    // flushed by it, so a caller who needs them on disk has to call SyncFile before the move.
    EXPECT_EQ(platform::CallCounts().syncs - counted, 1u);
    EXPECT_EQ(g_systemFsyncs - asked, 1) << "the folder's flush reached the system";

    // An armed failure asks the system nothing and counts nothing.
    const platform::FileHandle again =
        platform::OpenExisting(path.c_str(), platform::FileAccess::kReadWrite);
    ASSERT_NE(again, platform::kInvalidFile);
    platform::testing::FailSyncs(true);
    // Copied anew after the fault is armed; both must then stay exactly equal, which shows the
    // failure is returned before fsync is reached.
    counted = platform::CallCounts().syncs;
    asked = g_systemFsyncs;
    EXPECT_FALSE(platform::SyncFile(again));
    EXPECT_EQ(platform::CallCounts().syncs, counted);
    EXPECT_EQ(g_systemFsyncs, asked);
    platform::testing::FailSyncs(false);
    EXPECT_TRUE(platform::CloseFile(again));
}

}  // namespace
