// The Windows tool's system calls under Wine: a program started with arguments that it reads
// back as they were given, files replaced by a rename, private folders, and names outside the
// ANSI code page (the tests run with code page 932) through every call.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>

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
        for (const std::string& name : {kHangul, kCyrillic}) {
            RemoveByName(folder_ + name);
            RemoveFolderByName(folder_ + name);
        }
        _rmdir(folder_.c_str());
    }
    std::string folder_;
    // Names without a form in the ANSI code page 932 (Hangul has none in CP932; the Cyrillic
    // one has, and is for the checks that want a second name).
    const std::string kHangul = "\xEB\xAC\xB4\xEB\x8A\xAC.txt";           // 무늬.txt
    const std::string kCyrillic = "\xD1\x83\xD0\xB7\xD0\xBE\xD1\x80.txt";  // узор.txt
};

TEST_F(ToolSystemTest, ArgumentsReachTheProgramAsGiven) {
    const std::vector<std::string> args = {"plain",      "two words",
                                           "",           "a\"quote",
                                           "trailing\\", "back\\\\slashes\\\"q",
                                           "tab\there",  "C:\\Program Files\\x.json",
                                           kHangul,      "\xE6\xA8\xA1 " + kCyrillic};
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

TEST_F(ToolSystemTest, NamesOutsideTheAnsiCodePageReachTheSystem) {
    const std::string name = folder_ + kHangul;
    // Made, written, examined, listed, replaced by a rename, removed: the same file throughout.
    const int fd = OpenByName(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(_write(fd, "abc", 3), 3);
    _close(fd);
    struct stat info;
    ASSERT_EQ(StatByName(name, &info), 0);
    EXPECT_EQ(info.st_size, 3);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(AccessByName(name, R_OK), 0);
    EXPECT_EQ(FullPath(name), FullPath(folder_) + kHangul);
    std::vector<std::string> names;
    ASSERT_TRUE(FolderNames(folder_, &names));
    EXPECT_NE(std::find(names.begin(), names.end(), kHangul), names.end());
    std::string reason;
    ASSERT_TRUE(ReplaceByRename(name, folder_ + kCyrillic, &reason)) << reason;
    EXPECT_EQ(StatByName(name, &info), -1);
    ASSERT_EQ(StatByName(folder_ + kCyrillic, &info), 0);
    EXPECT_EQ(info.st_size, 3);
    EXPECT_EQ(RemoveByName(folder_ + kCyrillic), 0);
    EXPECT_EQ(StatByName(folder_ + kCyrillic, &info), -1);
    // A unique file beside such a name, and a folder of such a name.
    std::string unique = folder_ + kHangul + ".XXXXXX";
    const int made = MakeUniqueFile(&unique);
    ASSERT_GE(made, 0);
    _close(made);
    EXPECT_EQ(StatByName(unique, &info), 0);
    EXPECT_EQ(RemoveByName(unique), 0);
    std::string folder = folder_ + kCyrillic + "XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    ASSERT_EQ(StatByName(folder, &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(RemoveFolderByName(folder), 0);
    EXPECT_EQ(StatByName(folder, &info), -1);
    // Text that is not UTF-8 names nothing.
    EXPECT_EQ(OpenByName(folder_ + "\xFF", O_RDONLY), -1);
    EXPECT_EQ(errno, EILSEQ);
}

}  // namespace
}  // namespace filigra::platform
