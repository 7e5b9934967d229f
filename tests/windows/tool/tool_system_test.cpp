// The Windows tool's system calls under Wine: a program started with arguments that its C
// runtime splits back as they were given, files replaced by a rename, private folders.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/tool_system.h"

namespace filigra::platform {
namespace {

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ToolSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = MakePrivateFolder("filigra-system-");
        ASSERT_FALSE(folder_.empty());
        ASSERT_EQ(folder_.back(), '/');
    }
    void TearDown() override {
        for (const char* name : {"out", "err", "a", "b"}) {
            std::remove((folder_ + name).c_str());
        }
        _rmdir(folder_.c_str());
    }
    std::string folder_;
};

TEST_F(ToolSystemTest, ArgumentsReachTheProgramAsGiven) {
    const std::vector<std::string> args = {"plain",      "two words",
                                           "",           "a\"quote",
                                           "trailing\\", "back\\\\slashes\\\"q",
                                           "tab\there",  "C:\\Program Files\\x.json"};
    std::string error;
    const int code = RunProgram(FILIGRA_ECHO_ARGS, args, folder_ + "out", folder_ + "err", &error);
    EXPECT_EQ(code, 0) << error;
    std::string expected;
    for (const std::string& a : args) {
        expected += a + "\r\n";  // the child's stdout is in text mode
    }
    EXPECT_EQ(ReadWhole(folder_ + "out"), expected);
    EXPECT_EQ(ReadWhole(folder_ + "err"), std::to_string(args.size()) + "\r\n");
    // Its exit code comes back.
    EXPECT_EQ(RunProgram(FILIGRA_ECHO_ARGS, {"one"}, folder_ + "out", folder_ + "err", &error), 7);
    // A program that cannot be started: -1 with the reason.
    EXPECT_EQ(RunProgram(folder_ + "missing.exe", {}, folder_ + "out", folder_ + "err", &error),
              -1);
    EXPECT_FALSE(error.empty());
}

TEST_F(ToolSystemTest, ARenameReplacesTheFileAndKeepsNothingOfTheOld) {
    std::ofstream(folder_ + "a", std::ios::binary) << "new";
    std::ofstream(folder_ + "b", std::ios::binary) << "old, longer";
    std::string reason;
    ASSERT_TRUE(ReplaceByRename(folder_ + "a", folder_ + "b", &reason)) << reason;
    EXPECT_EQ(ReadWhole(folder_ + "b"), "new");
    EXPECT_EQ(FullPath(folder_ + "a"), "");
    EXPECT_FALSE(ReplaceByRename(folder_ + "a", folder_ + "b", &reason));
    EXPECT_FALSE(reason.empty());
}

TEST_F(ToolSystemTest, PrivateFoldersAreNewAndNamesAreFull) {
    const std::string other = MakePrivateFolder("filigra-system-");
    ASSERT_FALSE(other.empty());
    EXPECT_NE(other, folder_);
    _rmdir(other.c_str());
    const std::string full = FullPath(folder_);
    EXPECT_NE(full.find(':'), std::string::npos) << full;   // a drive
    EXPECT_EQ(full.find('\\'), std::string::npos) << full;  // folders separated by '/'
    EXPECT_FALSE(OwnProgramPath().empty());
    unsigned char a[32] = {};
    unsigned char b[32] = {};
    ASSERT_TRUE(RandomBytes(a, sizeof a));
    ASSERT_TRUE(RandomBytes(b, sizeof b));
    EXPECT_NE(std::string(a, a + 32), std::string(b, b + 32));
}

}  // namespace
}  // namespace filigra::platform
