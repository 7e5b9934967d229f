// The served folder's files, checked when they are used: links that lead out
// of the folder or into a sub-folder, folders, FIFOs and devices under a name, a link
// swapped in after a file was read, and the length of the library's paths.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/file_path.h"
#include "studio/security.h"
#include "tools/studio_services.h"

namespace filigra::studio {
namespace {

namespace fs = std::filesystem;

const std::string kOutside = "the first line of a file outside\n";
const std::string kInside = "<LINE>[3][WIDTH=5][NP=2][XYLIST=0,0,100,100]\r\n";

void Put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class ServedFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("served-folder-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        folder_ = root_ / "patterns";
        fs::create_directories(folder_ / "sub");
        Put(root_ / "outside.txt", kOutside);
        Put(folder_ / "plain.KSP", kInside);
        Put(folder_ / "sub" / "deeper.KSP", kInside);
        fs::create_symlink(root_ / "outside.txt", folder_ / "out.KSP");
        fs::create_symlink("../outside.txt", folder_ / "relative-out.KSP");
        fs::create_symlink("plain.KSP", folder_ / "in.KSP");
        fs::create_symlink(folder_ / "in.KSP", folder_ / "chain.KSP");
        fs::create_symlink("../patterns/plain.KSP", folder_ / "round.KSP");
        fs::create_symlink("sub/deeper.KSP", folder_ / "into-sub.KSP");
        fs::create_symlink(root_ / "nothing.txt", folder_ / "broken.KSP");
        fs::create_directory(folder_ / "folder.KSP");
        ASSERT_EQ(::mkfifo((folder_ / "fifo.KSP").c_str(), 0600), 0);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
    fs::path folder_;
};

TEST_F(ServedFolderTest, ReadsOnlyPlainFilesOfTheFolderItself) {
    struct Case {
        const char* name;
        bool read;
        const char* reason;  // a part of the reason, when refused
    };
    const Case cases[] = {
        {"plain.KSP", true, ""},
        {"in.KSP", true, ""},     // a link to a file of the folder
        {"chain.KSP", true, ""},  // a link to such a link
        {"round.KSP", true, ""},  // a link that leaves the folder and comes back
        {"out.KSP", false, "leads out of the served folder"},
        {"relative-out.KSP", false, "leads out of the served folder"},
        {"into-sub.KSP", false, "sub-folder"},
        {"broken.KSP", false, "broken link"},
        {"folder.KSP", false, "folder"},
        {"fifo.KSP", false, "FIFO"},  // refused at once: nobody writes to it
        {"missing.KSP", false, ""},
    };
    ServedFolder folder(folder_.string());
    ASSERT_TRUE(folder.Opened());
    for (const Case& c : cases) {
        std::string bytes = "left over";
        std::string reason;
        EXPECT_EQ(folder.Read(c.name, &bytes, &reason), c.read) << c.name << ": " << reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
        EXPECT_EQ(reason.empty(), c.read || std::string(c.name) == "missing.KSP") << c.name;
        EXPECT_EQ(bytes, c.read ? kInside : "") << c.name << ": nothing of the file is given";
    }
}

TEST_F(ServedFolderTest, ADeviceUnderThePatternsNameIsRefused) {
    // Making a device node needs the right to; where it is missing there is nothing to try.
    if (::mknod((folder_ / "device.KSP").c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "no device node can be made here";
    }
    ServedFolder folder(folder_.string());
    std::string bytes;
    std::string reason;
    EXPECT_FALSE(folder.Read("device.KSP", &bytes, &reason));
    EXPECT_NE(reason.find("device"), std::string::npos) << reason;
}

// A file read, then replaced on disk by a link to a file outside: the next access is
// refused, and nothing of the outside file is given.
TEST_F(ServedFolderTest, ALinkSwappedInAfterReadingIsRefusedAtTheNextAccess) {
    ServedFolder folder(folder_.string());
    std::string bytes;
    std::string reason;
    std::string entry;
    ASSERT_TRUE(folder.Read("plain.KSP", &bytes, &reason));
    fs::remove(folder_ / "plain.KSP");
    fs::create_symlink(root_ / "outside.txt", folder_ / "plain.KSP");
    EXPECT_FALSE(folder.Resolve("plain.KSP", &entry, &reason));
    EXPECT_NE(reason.find("leads out"), std::string::npos) << reason;
    EXPECT_FALSE(folder.Read("plain.KSP", &bytes, &reason));
    EXPECT_EQ(bytes, "");
}

// The folder and the name together fill the library's path (259 bytes and its NUL), or
// one byte more.
TEST(CheckNameTest, TheFolderAndTheNameMayFillTheLibrarysPathExactly) {
    const TextCodec codec = tools::ToolStudioServices().codec;
    const std::string folder = "/tmp/" + std::string(200, 'f') + "/";
    for (const std::size_t total : {kPathSize - 1, kPathSize}) {
        const std::string name = std::string(total - folder.size() - 4, 'n') + ".KSP";
        CheckedName checked;
        std::string reason;
        const bool taken = CheckName(name, FileKind::kPattern, folder, folder, folder, codec,
                                     &checked, &reason);
        EXPECT_EQ(taken, total < kPathSize) << total << " bytes: " << reason;
        if (taken) {
            EXPECT_EQ(checked.library.size(), kPathSize - 1);
        } else {
            EXPECT_NE(reason.find("too long"), std::string::npos) << reason;
        }
    }
}

}  // namespace
}  // namespace filigra::studio
