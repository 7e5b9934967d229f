// Saving through a replacement: the old file is replaced only by a wholly written new one.
#include <dirent.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "foundation/buffered_file.h"
#include "foundation/file_path.h"
#include "platform/fault_injection.h"
#include "tests/platform/temp_folder.h"

namespace {

namespace faults = filigra::platform::testing;
using filigra::BufferedFile;
using filigra::FilePath;
using filigra::testing::ReadWhole;
using filigra::testing::TempFolder;
using filigra::testing::WriteWhole;

constexpr std::uint32_t kBuffer = BufferedFile::kBufferSize;

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.insert(name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

class Replacement : public ::testing::Test {
protected:
    FilePath PathOf(const std::string& name) const {
        FilePath path;
        path.SetFull(folder_.File(name).c_str());
        return path;
    }
    // Writes `bytes` through a replacement of `name`; the result of the commit.
    int Save(const std::string& name, const std::string& bytes) {
        if (file_.OpenReplacement(PathOf(name)) == 0) {
            return -1;
        }
        file_.BeginWrite();
        file_.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        return file_.CommitReplacement();
    }

    faults::FaultScope faults_;
    TempFolder folder_;
    BufferedFile file_;
};

TEST_F(Replacement, ACommitPutsTheNewBytesInTheTargetsPlaceAndLeavesNothingElse) {
    WriteWhole(folder_.File("a.KSP"), "old contents");
    const std::string bytes(kBuffer + 100, 'n');
    ASSERT_EQ(file_.OpenReplacement(PathOf("a.KSP")), 1);
    EXPECT_TRUE(file_.ReplacementPending());
    // The target is untouched until the commit; the new file stands beside it, with an
    // extension that no listing of the target's kind takes for its own.
    const std::set<std::string> names = Names(folder_.Path());
    ASSERT_EQ(names.size(), 2u);
    const std::string replacement = *names.begin() == "a.KSP" ? *names.rbegin() : *names.begin();
    EXPECT_EQ(replacement.rfind("a.KSP~", 0), 0u) << replacement;
    EXPECT_EQ(replacement.substr(replacement.size() - 4), ".tmp") << replacement;
    file_.BeginWrite();
    EXPECT_EQ(file_.Write(bytes.data(), kBuffer + 100), 1);
    EXPECT_EQ(ReadWhole(folder_.File("a.KSP")), "old contents");
    EXPECT_EQ(file_.CommitReplacement(), 1);
    EXPECT_FALSE(file_.ReplacementPending());
    EXPECT_FALSE(file_.IsOpen());
    EXPECT_EQ(ReadWhole(folder_.File("a.KSP")), bytes);
    EXPECT_EQ(Names(folder_.Path()), std::set<std::string>{"a.KSP"});
    EXPECT_EQ(file_.CommitReplacement(), 0);  // nothing pending any more
}

TEST_F(Replacement, AMissingTargetIsCreated) {
    EXPECT_EQ(Save("new.KZS", "START=\r\n"), 1);
    EXPECT_EQ(ReadWhole(folder_.File("new.KZS")), "START=\r\n");
    EXPECT_EQ(Names(folder_.Path()), std::set<std::string>{"new.KZS"});
}

// Whatever fails, the old file stays byte for byte and no new file is left behind.
TEST_F(Replacement, AnyFailureKeepsTheOldFileAndRemovesTheNewOne) {
    const struct {
        std::int64_t writesBeforeFailure;  // -1: writes succeed
        bool failReplace;
        std::uint32_t length;
        const char* why;
    } cases[] = {
        {0, false, 3 * kBuffer, "the first whole buffer fails, as on a full disk"},
        {1, false, 3 * kBuffer, "the second buffer fails; later ones succeed again"},
        {0, false, 10, "only the flush writes, and it fails"},
        {2, false, 2 * kBuffer + 1, "the two buffers succeed, the flush of one byte fails"},
        {-1, true, 10, "every write succeeds, the system refuses to replace"},
    };
    const std::string old(5000, 'o');
    for (const auto& c : cases) {
        WriteWhole(folder_.File("a.KSP"), old);
        ASSERT_EQ(file_.OpenReplacement(PathOf("a.KSP")), 1) << c.why;
        faults::FailWritesAfter(c.writesBeforeFailure);
        faults::FailReplacements(c.failReplace);
        file_.BeginWrite();
        const std::string bytes(c.length, 'n');
        file_.Write(bytes.data(), c.length);
        if (c.writesBeforeFailure == 1) {
            faults::ClearFaults();  // a failure once is enough to refuse the commit
            file_.Write(bytes.data(), c.length);
        }
        EXPECT_EQ(file_.CommitReplacement(), 0) << c.why;
        faults::ClearFaults();
        EXPECT_EQ(ReadWhole(folder_.File("a.KSP")), old) << c.why;
        EXPECT_EQ(Names(folder_.Path()), std::set<std::string>{"a.KSP"}) << c.why;
    }
}

TEST_F(Replacement, AbandonCloseAndDestructionKeepTheOldFile) {
    WriteWhole(folder_.File("a.KSP"), "old");
    const std::string bytes(kBuffer + 1, 'n');
    for (int way = 0; way < 3; ++way) {
        {
            BufferedFile file;
            ASSERT_EQ(file.OpenReplacement(PathOf("a.KSP")), 1);
            file.BeginWrite();
            file.Write(bytes.data(), kBuffer + 1);
            if (way == 0) {
                file.AbandonReplacement();
            } else if (way == 1) {
                EXPECT_EQ(file.Close(), 1);
            }  // way 2: the destructor abandons it
            EXPECT_EQ(file.ReplacementPending(), way == 2) << way;
        }
        EXPECT_EQ(ReadWhole(folder_.File("a.KSP")), "old") << way;
        EXPECT_EQ(Names(folder_.Path()), std::set<std::string>{"a.KSP"}) << way;
    }
}

TEST_F(Replacement, ATargetThatCannotBeReplacedIsLeftAsItWas) {
    ASSERT_EQ(::mkdir(folder_.File("dir.KSP").c_str(), 0700), 0);
    EXPECT_EQ(Save("dir.KSP", "x"), 0);  // a folder is no file to replace
    EXPECT_EQ(Names(folder_.Path()), std::set<std::string>{"dir.KSP"});
    EXPECT_EQ(Save("missing/a.KSP", "x"), -1);  // no folder to write into
    FilePath cut;
    cut.SetFull(std::string(filigra::kPathSize + 5, 'c').c_str());
    EXPECT_EQ(file_.OpenReplacement(cut), 0);
    EXPECT_EQ(file_.OpenReplacement(FilePath()), 0);
    EXPECT_FALSE(file_.ReplacementPending());
}

// A target name of 259 bytes leaves no room for the mark: the new file is named after the
// folder alone, and the target is still replaced.
TEST_F(Replacement, ATargetOfTheLongestNameIsReplaced) {
    const std::string folder = folder_.Path() + "/";
    const std::string name(filigra::kPathSize - 1 - folder.size(), 'L');
    WriteWhole(folder + name, "old");
    EXPECT_EQ(Save(name, "new"), 1);
    EXPECT_EQ(ReadWhole(folder + name), "new");
    EXPECT_EQ(Names(folder_.Path()), std::set<std::string>{name});
}

}  // namespace
