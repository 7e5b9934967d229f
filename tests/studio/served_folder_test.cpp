// The served folder's files through the confinement: links of every kind (none is
// followed), folders, FIFOs and devices under a name, hard links, a link swapped in after
// a file was read, one spelling of names, and the length of the library's paths.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/file_path.h"
#include "platform/confinement.h"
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
        ASSERT_TRUE(platform::ConfineTo(folder_.c_str()));
    }
    void TearDown() override {
        platform::EndConfinement();
        fs::remove_all(root_);
    }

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
        // No link is followed, not even one to a file of the folder.
        {"in.KSP", false, "a link"},
        {"chain.KSP", false, "a link"},
        {"round.KSP", false, "a link"},
        {"out.KSP", false, "a link"},
        {"relative-out.KSP", false, "a link"},
        {"into-sub.KSP", false, "a link"},
        {"broken.KSP", false, "a link"},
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

// A file with another name (a hard link, here to a file outside the folder) is read, and
// said to be read-only.
TEST_F(ServedFolderTest, AFileWithOtherNamesIsReadAndSaidReadOnly) {
    ASSERT_EQ(::link((root_ / "outside.txt").c_str(), (folder_ / "hard.KSP").c_str()), 0);
    ServedFolder folder(folder_.string());
    std::string bytes;
    std::string reason;
    EXPECT_TRUE(folder.Read("hard.KSP", &bytes, &reason)) << reason;
    EXPECT_EQ(bytes, kOutside);
    EXPECT_TRUE(folder.ReadOnlyReason("hard.KSP", &reason));
    EXPECT_NE(reason.find("hard links"), std::string::npos) << reason;
    EXPECT_FALSE(folder.ReadOnlyReason("plain.KSP", &reason));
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
    EXPECT_NE(reason.find("a link"), std::string::npos) << reason;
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
        const bool taken =
            CheckName(name, FileKind::kPattern, folder, folder, codec, &checked, &reason);
        EXPECT_EQ(taken, total < kPathSize) << total << " bytes: " << reason;
        if (taken) {
            EXPECT_EQ(checked.library.size(), kPathSize - 1);
        } else {
            EXPECT_NE(reason.find("too long"), std::string::npos) << reason;
        }
    }
}

// The name checked is the CP932 name opened: a character that CP932 spells like another
// one (U+301C WAVE DASH is CP932's 0x8160, which is U+FF5E) or cannot hold is refused.
TEST(CheckNameTest, ANameHasOneSpellingInTheLibrarysCodePage) {
    const TextCodec codec = tools::ToolStudioServices().codec;
    struct Case {
        const char* name;
        const char* reason;  // "" when taken
    };
    const Case cases[] = {
        {"b\xef\xbd\x9e.KSP", ""},                  // U+FF5E FULLWIDTH TILDE
        {"d\xe6\xbc\xa2.KSP", ""},                  // U+6F22, a kanji
        {"a\xe3\x80\x9c.KSP", "spells like another"},  // U+301C WAVE DASH
        {"c\xc3\xa9.KSP", "cannot hold"},           // U+00E9
    };
    for (const Case& c : cases) {
        CheckedName checked;
        std::string reason;
        const bool taken = CheckName(c.name, FileKind::kPattern, "/tmp/f/", "/tmp/f/", codec,
                                     &checked, &reason);
        EXPECT_EQ(taken, c.reason[0] == '\0') << c.name << ": " << reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
        if (taken) {
            EXPECT_EQ(codec.toUtf8(checked.cp932), c.name);
        }
    }
}

}  // namespace
}  // namespace filigra::studio
