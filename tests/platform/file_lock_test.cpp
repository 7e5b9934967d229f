// Why an open that cannot lock its file failed: "held open elsewhere" only when another
// holder has the lock, otherwise the system's own reason.
#include <errno.h>

#include <cstring>
#include <string>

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

}  // namespace
