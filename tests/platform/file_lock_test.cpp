// Who may have a file open beside whom, here and in another program, and why an open that
// cannot lock its file failed: held open elsewhere only when another holder has the lock,
// otherwise the system's own reason.
#include <dirent.h>
#include <errno.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/fault_injection.h"
#include "platform/files.h"
#include "tests/platform/other_process.h"
#include "tests/platform/temp_folder.h"

namespace {

namespace platform = filigra::platform;
namespace faults = filigra::platform::testing;

TEST(FileLock, AFailingLockGivesTheSystemsReason) {
    filigra::testing::TempFolder folder;
    const std::string path = folder.File("locked.KSP");
    filigra::testing::WriteWhole(path, "abc");
    const platform::FileHandle held =
        platform::OpenExisting(path.c_str(), platform::FileAccess::kReadWrite);
    ASSERT_NE(held, platform::kInvalidFile);
    EXPECT_EQ(platform::OpenExisting(path.c_str(), platform::FileAccess::kRead),
              platform::kInvalidFile);
    EXPECT_STREQ(platform::LastFileError(), "held open by another program; try again");
    EXPECT_TRUE(platform::LastFileHeldElsewhere());
    ASSERT_TRUE(platform::CloseFile(held));

    faults::FaultScope scope;
    for (const int error : {ENOLCK, ENOMEM, EBADF}) {
        faults::FailLocksWith(error);
        const auto before = platform::CallCounts();
        EXPECT_EQ(platform::OpenExisting(path.c_str(), platform::FileAccess::kReadWrite),
                  platform::kInvalidFile);
        EXPECT_STREQ(platform::LastFileError(), std::strerror(error));
        EXPECT_FALSE(platform::LastFileHeldElsewhere()) << "no other holder";
        EXPECT_EQ(platform::CallCounts().closes - before.closes, 1u) << "the descriptor is closed";
    }
    faults::FailLocksWith(0);
    const platform::FileHandle again =
        platform::OpenExisting(path.c_str(), platform::FileAccess::kRead);
    EXPECT_NE(again, platform::kInvalidFile);
    EXPECT_TRUE(platform::CloseFile(again));
}

// The ways the library has a file open: to read it, to write it, and as the old file of a
// save (OpenReplaced, held until the save is done).
enum class Use { kRead, kWrite, kSave };

const char* NameOf(Use use) {
    return use == Use::kRead ? "a reader" : use == Use::kWrite ? "a writer" : "a save";
}

// An open of `path` as `use` does; ReleaseOpen gives it back.
struct Open {
    platform::FileHandle file = platform::kInvalidFile;
    platform::ReplacedFile old;
};

bool TakeOpen(Use use, const std::string& path, Open* open) {
    if (use == Use::kSave) {
        return platform::OpenReplaced(path.c_str(), &open->old) && open->old.exists;
    }
    open->file =
        platform::OpenExisting(path.c_str(), use == Use::kRead ? platform::FileAccess::kRead
                                                               : platform::FileAccess::kReadWrite);
    return open->file != platform::kInvalidFile;
}

void ReleaseOpen(Open* open) {
    if (open->file != platform::kInvalidFile) {
        platform::CloseFile(open->file);
        open->file = platform::kInvalidFile;
    }
    platform::ReleaseReplaced(&open->old);
}

// While another program has a file open, this one may open it too only when both read it;
// any other open is refused as held elsewhere and changes nothing, and the file is free
// again once the other program lets it go.
TEST(FileLock, OnlyReadersShareAFileWithAnotherProgram) {
    filigra::testing::TempFolder folder;
    const std::string path = folder.File("shared.KZS");
    const std::string bytes = "START=\"a.KSP\"\r\n";
    filigra::testing::WriteWhole(path, bytes);
    for (const Use holder : {Use::kRead, Use::kWrite, Use::kSave}) {
        for (const Use opener : {Use::kRead, Use::kWrite, Use::kSave}) {
            const std::string row = std::string(NameOf(opener)) + " while " + NameOf(holder) +
                                    " in another program has the file";
            Open held;
            filigra::testing::HolderProcess other([&] { return TakeOpen(holder, path, &held); },
                                                  [&] { ReleaseOpen(&held); });
            ASSERT_TRUE(other.Holding()) << row;
            Open mine;
            const bool opened = TakeOpen(opener, path, &mine);
            const bool heldElsewhere = platform::LastFileHeldElsewhere();
            ReleaseOpen(&mine);
            if (holder == Use::kRead && opener == Use::kRead) {
                EXPECT_TRUE(opened) << row << ": " << platform::LastFileError();
            } else {
                EXPECT_FALSE(opened) << row;
                EXPECT_TRUE(heldElsewhere) << row << ": " << platform::LastFileError();
            }
            EXPECT_TRUE(other.Release()) << row;
            EXPECT_EQ(filigra::testing::ReadWhole(path), bytes) << row;
            EXPECT_EQ(filigra::testing::Names(folder.Path()).size(), 1u) << row;
            EXPECT_TRUE(TakeOpen(opener, path, &mine)) << row << ", let go";
            ReleaseOpen(&mine);
        }
    }
}

// Looks at every descriptor of this process, as lsof or a system monitor does from outside:
// each look holds the open file for a moment.
void LookAtTheDescriptors(const std::atomic<bool>& stop) {
    while (!stop.load()) {
        DIR* fds = ::opendir("/proc/self/fd");
        if (fds == nullptr) {
            return;
        }
        while (const dirent* entry = ::readdir(fds)) {
            char target[512];
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            (void)::readlink(link.c_str(), target, sizeof target);
        }
        ::closedir(fds);
    }
}

// A file closed is free for the next open of this process at once, also while others are
// looking at the process's descriptors (then the close alone would leave the lock for the
// moment of their look, and the next open would find the file held open elsewhere).
TEST(FileLock, AClosedFileIsFreeAtOnceWhileOthersLookAtTheDescriptors) {
    filigra::testing::TempFolder folder;
    const std::string path = folder.File("again.KSP");
    filigra::testing::WriteWhole(path, "abc");
    std::atomic<bool> stop{false};
    std::thread lookers[] = {std::thread(LookAtTheDescriptors, std::cref(stop)),
                             std::thread(LookAtTheDescriptors, std::cref(stop))};
    constexpr int kOpens = 50000;
    int refused = 0;
    for (int i = 0; i < kOpens; ++i) {
        // In turn an open for reading and the old file of a save, each closed at once.
        if (i % 2 == 0) {
            const platform::FileHandle file =
                platform::OpenExisting(path.c_str(), platform::FileAccess::kRead);
            refused += file == platform::kInvalidFile ? 1 : 0;
            platform::CloseFile(file);
        } else {
            platform::ReplacedFile old;
            refused += platform::OpenReplaced(path.c_str(), &old) && old.exists ? 0 : 1;
            platform::ReleaseReplaced(&old);
        }
    }
    stop.store(true);
    for (std::thread& looker : lookers) {
        looker.join();
    }
    EXPECT_EQ(refused, 0) << platform::LastFileError();
}

}  // namespace
