// Why an open that cannot lock its file failed: "held open elsewhere" only when another
// holder has the lock, otherwise the system's own reason.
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
#include "tests/platform/temp_folder.h"

namespace {

namespace platform = filigra::platform;
namespace faults = filigra::platform::testing;

TEST(FileLock, AFailingLockGivesTheSystemsReason) {
    filigra::testing::TempFolder folder;
    const std::string path = folder.File("locked.KSP");
    filigra::testing::WriteWhole(path, "abc");
    const platform::FileHandle held =
        platform::OpenExisting(path.c_str(), platform::FileAccess::kRead);
    ASSERT_NE(held, platform::kInvalidFile);
    EXPECT_EQ(platform::OpenExisting(path.c_str(), platform::FileAccess::kRead),
              platform::kInvalidFile);
    EXPECT_STREQ(platform::LastFileError(), "held open elsewhere");
    ASSERT_TRUE(platform::CloseFile(held));

    faults::FaultScope scope;
    for (const int error : {ENOLCK, ENOMEM, EBADF}) {
        faults::FailLocksWith(error);
        const auto before = platform::CallCounts();
        EXPECT_EQ(platform::OpenExisting(path.c_str(), platform::FileAccess::kReadWrite),
                  platform::kInvalidFile);
        EXPECT_STREQ(platform::LastFileError(), std::strerror(error));
        EXPECT_EQ(platform::CallCounts().closes - before.closes, 1u) << "the descriptor is closed";
    }
    faults::FailLocksWith(0);
    const platform::FileHandle again =
        platform::OpenExisting(path.c_str(), platform::FileAccess::kRead);
    EXPECT_NE(again, platform::kInvalidFile);
    EXPECT_TRUE(platform::CloseFile(again));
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
