// The confinement on its own: names that leave the folder, links of every kind, FIFOs,
// devices, folders, hard links, names at the system's length limit and one past, files
// swapped under a save at its worst moment, and the program started in the folder. Each
// case runs with openat2 and with the walk of one component at a time.
#include "platform/confinement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <algorithm>
#include <future>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/platform/temp_folder.h"

namespace {

namespace platform = filigra::platform;
using filigra::testing::Exists;
using filigra::testing::ReadWhole;
using filigra::testing::TempFolder;
using filigra::testing::WriteWhole;

const std::string kSecret = "outside: the folder must never show this";

int OpenDescriptors() {
    return static_cast<int>(filigra::testing::Names("/proc/self/fd").size());
}

class Confinement : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        served_ = root_.File("served");
        ASSERT_EQ(::mkdir(served_.c_str(), 0755), 0);
        outside_ = root_.File("outside.txt");
        WriteWhole(outside_, kSecret);
        WriteWhole(In("plain.txt"), "plain");
        ASSERT_EQ(::mkdir(In("sub").c_str(), 0755), 0);
        WriteWhole(In("sub/inner.txt"), "inner");
        platform::testing::WalkComponents(GetParam());
        ASSERT_TRUE(platform::ConfineTo(served_.c_str())) << platform::LastFileError();
    }
    void TearDown() override {
        platform::EndConfinement();
        platform::testing::WalkComponents(false);
    }

    std::string In(const std::string& name) const { return served_ + "/" + name; }

    // The bytes read through the confinement, or "refused: REASON".
    static std::string Read(const std::string& name) {
        std::string bytes;
        if (!platform::ReadConfined(name.c_str(), 1 << 20, &bytes)) {
            return std::string("refused: ") + platform::LastFileError();
        }
        return bytes;
    }

    TempFolder root_;
    std::string served_;
    std::string outside_;
};

TEST_P(Confinement, OnlyPlainFilesBeneathTheFolderAreReadAndNoLinkIsFollowed) {
    ASSERT_EQ(::symlink(outside_.c_str(), In("link-out").c_str()), 0);
    ASSERT_EQ(::symlink("plain.txt", In("link-in").c_str()), 0);
    ASSERT_EQ(::symlink("sub", In("link-folder").c_str()), 0);
    ASSERT_EQ(::symlink("/proc/self/cwd", In("magic").c_str()), 0);
    ASSERT_EQ(::mkfifo(In("fifo").c_str(), 0644), 0);
    const bool devices = ::mknod(In("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const std::string link = std::string("refused: ") + platform::kLinkRefused;
    const std::string outside = std::string("refused: ") + platform::kOutsideFolder;
    const std::string notFile = "refused: not a regular file";
    struct Case {
        std::string name;
        std::string read;
    };
    std::vector<Case> cases = {
        {"plain.txt", "plain"},
        {In("plain.txt"), "plain"},
        {"./plain.txt", "plain"},
        {"sub/inner.txt", "inner"},
        {In("sub/inner.txt"), "inner"},
        {"../outside.txt", outside},
        {"sub/../../outside.txt", outside},
        {outside_, outside},
        {"/etc/passwd", outside},
        {served_ + "x/plain.txt", outside},  // a folder whose name only starts alike
        {"link-out", link},
        {"link-in", link},  // even to a plain file of the folder
        {"link-folder/inner.txt", link},
        {"magic/outside.txt", link},
        {"fifo", notFile},  // and the opening did not wait for a writer
        {"sub", notFile},
        {".", notFile},
        {"missing.txt", "refused: No such file or directory"},
    };
    if (devices) {
        cases.push_back({"null", notFile});
    }
    for (const Case& c : cases) {
        // A FIFO that held the opening would hang here: a writer then lets it go, and
        // the case fails.
        auto reading = std::async(std::launch::async, [&c] { return Read(c.name); });
        if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << c.name << ": the opening waited";
            const int writer = ::open(In("fifo").c_str(), O_WRONLY | O_NONBLOCK);
            reading.wait();
            ::close(writer);
            continue;
        }
        EXPECT_EQ(reading.get(), c.read) << c.name;
        // The library's opens alike.
        const platform::FileHandle file =
            platform::OpenExisting(c.name.c_str(), platform::FileAccess::kRead);
        EXPECT_EQ(file != platform::kInvalidFile, c.read.rfind("refused", 0) != 0) << c.name;
        if (file != platform::kInvalidFile) {
            platform::CloseFile(file);
        }
    }
    EXPECT_EQ(ReadWhole(outside_), kSecret);
}

TEST_P(Confinement, AFileWithOtherNamesIsReadButNeverWritten) {
    ASSERT_EQ(::link(outside_.c_str(), In("hard.txt").c_str()), 0);
    EXPECT_EQ(Read("hard.txt"), kSecret);  // the user linked it: it is shown
    platform::ConfinedEntry entry;
    ASSERT_TRUE(platform::ExamineConfined("hard.txt", &entry));
    EXPECT_EQ(entry.kind, platform::EntryKind::kFile);
    EXPECT_EQ(entry.names, 2u);
    EXPECT_EQ(platform::OpenExisting("hard.txt", platform::FileAccess::kReadWrite),
              platform::kInvalidFile);
    EXPECT_STREQ(platform::LastFileError(), platform::kHardLinked);
    platform::ReplacedFile old;
    EXPECT_FALSE(platform::OpenReplaced(In("hard.txt").c_str(), &old));
    EXPECT_STREQ(platform::LastFileError(), platform::kHardLinked);
    EXPECT_EQ(ReadWhole(outside_), kSecret);
}

// PATH_MAX counts the terminator: a name of PATH_MAX - 1 bytes is the longest the system
// takes, beneath the folder as anywhere; the walk refuses one byte more alike.
TEST_P(Confinement, ANameOfTheLongestLengthIsReadAndOneByteMoreIsRefused) {
    // Fifteen folders of 255 bytes and a file of 255: 15 * 256 + 255 = 4095 bytes.
    const std::string part(NAME_MAX, 'd');
    std::string name;
    int dir = ::open(served_.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 15; ++i) {
        ASSERT_EQ(::mkdirat(dir, part.c_str(), 0755), 0);
        const int next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(dir);
        dir = next;
        name += part + "/";
    }
    const std::string file(NAME_MAX, 'f');
    const int fd = ::openat(dir, file.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "deep", 4), 4);
    ::close(fd);
    ::close(dir);
    name += file;
    ASSERT_EQ(name.size(), static_cast<std::size_t>(PATH_MAX - 1));
    EXPECT_EQ(Read(name), "deep");
    EXPECT_EQ(Read("./" + name), "refused: File name too long");
    EXPECT_EQ(Read(name + "x"), "refused: File name too long");
}

TEST_P(Confinement, EveryReadClosesItsDescriptor) {
    ASSERT_EQ(::mkfifo(In("fifo").c_str(), 0644), 0);
    const int before = OpenDescriptors();
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(Read("plain.txt"), "plain");
        EXPECT_NE(Read("fifo").rfind("refused", 0), std::string::npos);
        EXPECT_NE(Read("../outside.txt").rfind("refused", 0), std::string::npos);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_P(Confinement, AReadPastTheLimitIsRefused) {
    std::string bytes;
    EXPECT_TRUE(platform::ReadConfined("plain.txt", 5, &bytes));
    EXPECT_EQ(bytes, "plain");
    EXPECT_FALSE(platform::ReadConfined("plain.txt", 4, &bytes));
    EXPECT_STREQ(platform::LastFileError(), platform::kTooLargeToRead);
    EXPECT_EQ(bytes, "");
}

// A budget of bytes charges every plain file opened for reading (the library's opens too)
// its whole size, each opening again: at exactly what is left it is read, one byte past it
// refused with the reason and nothing taken. A budget within another charges both; writing
// is not charged.
TEST_P(Confinement, ReadingWithinABudgetIsRefusedOneBytePastIt) {
    platform::ReadBudget outer(100);
    {
        platform::ReadBudget budget(5 + 5);
        EXPECT_EQ(Read("plain.txt"), "plain");
        const platform::FileHandle file =
            platform::OpenExisting(In("plain.txt").c_str(), platform::FileAccess::kRead);
        ASSERT_NE(file, platform::kInvalidFile) << platform::LastFileError();
        platform::CloseFile(file);
        EXPECT_EQ(budget.Left(), 0u);
        EXPECT_EQ(Read("plain.txt"), std::string("refused: ") + platform::kReadBudgetUsed);
        EXPECT_EQ(platform::OpenExisting(In("plain.txt").c_str(), platform::FileAccess::kRead),
                  platform::kInvalidFile);
        EXPECT_EQ(budget.Refusals(), 2u);
        EXPECT_EQ(budget.Spent(), 10u);
        EXPECT_TRUE(platform::CreateConfined("made.txt", "written"));
        const platform::FileHandle written =
            platform::OpenExisting(In("plain.txt").c_str(), platform::FileAccess::kReadWrite);
        EXPECT_NE(written, platform::kInvalidFile) << platform::LastFileError();
        platform::CloseFile(written);
    }
    EXPECT_EQ(outer.Spent(), 10u);
    EXPECT_EQ(outer.Refusals(), 0u);
    platform::ReadBudget last(4);
    EXPECT_EQ(Read("plain.txt"), std::string("refused: ") + platform::kReadBudgetUsed);
    EXPECT_EQ(outer.Spent(), 10u);
}

// A save as the library makes it, its new file swapped for a link out and for a hard link
// out at the worst moment: between its making and its opening, and before its rename.
TEST_P(Confinement, ASavesNewFileSwappedForALinkWritesNothingOutside) {
    ASSERT_EQ(::link(outside_.c_str(), root_.File("outside-hard.txt").c_str()), 0);
    for (const bool hard : {false, true}) {
        const std::string target = In("saved.txt");
        WriteWhole(target, "old");
        const std::string temp = In("saved.txt~1.tmp");
        ASSERT_TRUE(platform::CreateExclusive(temp.c_str())) << platform::LastFileError();
        // Another program takes the new file's name.
        ASSERT_EQ(::unlink(temp.c_str()), 0);
        if (hard) {
            ASSERT_EQ(::link(outside_.c_str(), temp.c_str()), 0);
        } else {
            ASSERT_EQ(::symlink(outside_.c_str(), temp.c_str()), 0);
        }
        const platform::FileHandle file =
            platform::OpenExisting(temp.c_str(), platform::FileAccess::kReadWrite);
        ASSERT_NE(file, platform::kInvalidFile) << "the file made is handed over";
        std::uint32_t written = 0;
        EXPECT_TRUE(platform::WriteTo(file, "new", 3, &written));
        EXPECT_TRUE(platform::SyncFile(file));
        EXPECT_TRUE(platform::CloseFile(file));
        EXPECT_FALSE(platform::ReplaceFileWith(temp.c_str(), target.c_str()))
            << "the name no longer holds the file written";
        EXPECT_EQ(ReadWhole(outside_), kSecret) << (hard ? "hard" : "symbolic");
        EXPECT_EQ(ReadWhole(target), "old") << (hard ? "hard" : "symbolic");
        ASSERT_EQ(::unlink(temp.c_str()), 0);
    }
}

TEST_P(Confinement, ASaveInTheFolderKeepsWorking) {
    const std::string target = In("saved.txt");
    WriteWhole(target, "old");
    ::chmod(target.c_str(), 0600);
    char real[4096];
    ASSERT_TRUE(platform::FindSaveTarget(target.c_str(), real, sizeof real));
    platform::ReplacedFile old;
    ASSERT_TRUE(platform::OpenReplaced(real, &old)) << platform::LastFileError();
    const std::string temp = In("saved.txt~1.tmp");
    ASSERT_TRUE(platform::CreateExclusive(temp.c_str()));
    const platform::FileHandle file =
        platform::OpenExisting(temp.c_str(), platform::FileAccess::kReadWrite);
    ASSERT_NE(file, platform::kInvalidFile);
    EXPECT_TRUE(platform::MatchReplaced(temp.c_str(), file, &old));
    std::uint32_t written = 0;
    EXPECT_TRUE(platform::WriteTo(file, "new", 3, &written));
    EXPECT_TRUE(platform::SyncFile(file));
    EXPECT_TRUE(platform::CloseFile(file));
    EXPECT_TRUE(platform::ReplaceFileWith(temp.c_str(), real)) << platform::LastFileError();
    platform::ReleaseReplaced(&old);
    EXPECT_EQ(ReadWhole(target), "new");
    EXPECT_EQ(filigra::testing::StatOf(target).st_mode & 07777, 0600u);
    EXPECT_FALSE(Exists(temp));
    // A link in the save's place is refused, not followed.
    ASSERT_EQ(::symlink(outside_.c_str(), In("link.txt").c_str()), 0);
    EXPECT_FALSE(platform::FindSaveTarget(In("link.txt").c_str(), real, sizeof real));
    EXPECT_STREQ(platform::LastFileError(), platform::kLinkRefused);
    EXPECT_FALSE(platform::DeleteFileAt(outside_.c_str()));
    EXPECT_TRUE(Exists(outside_));
}

// A name made, deleted by another program and made again is the new file: it is the one
// written and put in place.
TEST_P(Confinement, ANewFileMadeAgainUnderItsNameIsTheOneWritten) {
    const std::string target = In("again.txt");
    const std::string temp = In("again.txt~1.tmp");
    ASSERT_TRUE(platform::CreateExclusive(temp.c_str()));
    ASSERT_EQ(::unlink(temp.c_str()), 0);
    ASSERT_TRUE(platform::CreateExclusive(temp.c_str()));
    const platform::FileHandle file =
        platform::OpenExisting(temp.c_str(), platform::FileAccess::kReadWrite);
    ASSERT_NE(file, platform::kInvalidFile);
    std::uint32_t written = 0;
    EXPECT_TRUE(platform::WriteTo(file, "new", 3, &written));
    EXPECT_TRUE(platform::CloseFile(file));
    EXPECT_TRUE(platform::ReplaceFileWith(temp.c_str(), target.c_str())) << platform::LastFileError();
    EXPECT_EQ(ReadWhole(target), "new");
}

TEST_P(Confinement, MadeAndRenamedFilesNeverReplaceAnything) {
    ASSERT_EQ(::symlink(outside_.c_str(), In("link.txt").c_str()), 0);
    EXPECT_TRUE(platform::CreateConfined("new.txt", "new"));
    EXPECT_EQ(ReadWhole(In("new.txt")), "new");
    EXPECT_FALSE(platform::CreateConfined("new.txt", "again"));
    EXPECT_FALSE(platform::CreateConfined("link.txt", "through"));
    EXPECT_FALSE(platform::CreateConfined("../made.txt", "out"));
    EXPECT_FALSE(Exists(root_.File("made.txt")));
    EXPECT_FALSE(platform::RenameConfined("new.txt", "plain.txt"));
    EXPECT_FALSE(platform::RenameConfined("new.txt", "../moved.txt"));
    EXPECT_TRUE(platform::RenameConfined("new.txt", "moved.txt"));
    EXPECT_EQ(ReadWhole(In("moved.txt")), "new");
    EXPECT_EQ(ReadWhole(In("plain.txt")), "plain");
    EXPECT_EQ(ReadWhole(outside_), kSecret);
}

// One spelling: a system name is listed with its CP932 name only when that name leads back
// to it. U+301C and U+FF5E are both CP932's 0x8160, which leads back to U+FF5E.
TEST_P(Confinement, ANameWithoutOneCp932SpellingIsListedAsSuch) {
    WriteWhole(In("a\xe3\x80\x9c.txt"), "wave dash");            // U+301C
    WriteWhole(In("b\xef\xbd\x9e.txt"), "fullwidth tilde");      // U+FF5E
    WriteWhole(In("c\xc3\xa9.txt"), "no CP932 form");            // U+00E9
    WriteWhole(In("d\xe6\xbc\xa2.txt"), "kanji");                // U+6F22
    std::vector<platform::ConfinedEntry> entries;
    ASSERT_TRUE(platform::ListConfined(&entries));
    std::map<std::string, platform::ConfinedEntry> bySystem;
    for (const auto& entry : entries) {
        bySystem[entry.systemName] = entry;
    }
    EXPECT_FALSE(bySystem["a\xe3\x80\x9c.txt"].cp932);
    EXPECT_TRUE(bySystem["b\xef\xbd\x9e.txt"].cp932);
    EXPECT_EQ(bySystem["b\xef\xbd\x9e.txt"].name, "b\x81\x60.txt");
    EXPECT_FALSE(bySystem["c\xc3\xa9.txt"].cp932);
    EXPECT_EQ(bySystem["d\xe6\xbc\xa2.txt"].name, "d\x8a\xbf.txt");
    EXPECT_EQ(bySystem["sub"].kind, platform::EntryKind::kFolder);
    // The CP932 name opens the file it was listed for.
    EXPECT_EQ(Read("b\x81\x60.txt"), "fullwidth tilde");
}

TEST_P(Confinement, AProgramGetsItsStreamsAMinimalEnvironmentAndTheFolder) {
    const int inherited = ::open(outside_.c_str(), O_RDONLY);  // without O_CLOEXEC
    ASSERT_GE(inherited, 0);
    const platform::ProgramRun run = platform::RunInFolder(
        "/bin/sh",
        // The shell's open descriptors, found with built-ins alone (a glob's folder or a
        // pipeline's pipe would be the shell's own for a moment), then what 0 to 2 lead to.
        {"-c", "n=0; while [ $n -lt 1024 ]; do [ -e /proc/$$/fd/$n ] && echo $n; n=$((n + 1)); done; "
               "for n in 0 1 2; do readlink /proc/$$/fd/$n | sed 's/:.*//'; done; pwd; env | sort; "
               "cat plain.txt"},
        {"LANG=C"}, 1 << 16);
    ::close(inherited);
    ASSERT_TRUE(run.started) << run.failure;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    char real[PATH_MAX];
    ASSERT_NE(::realpath(served_.c_str(), real), nullptr);
    std::string expected = "0\n1\n2\n/dev/null\npipe\npipe\n" + std::string(real) + "\n";
    std::vector<std::string> environment = {
        std::string(platform::kConfinementVariable) + "=" + real + "/", "LANG=C", "PWD=" + std::string(real)};
    std::sort(environment.begin(), environment.end());
    for (const std::string& line : environment) {
        expected += line + "\n";
    }
    expected += "plain";
    EXPECT_EQ(run.out, expected);
    // A program that does not stop talking is stopped at the limit.
    const platform::ProgramRun talker = platform::RunInFolder("/usr/bin/yes", {}, {}, 1 << 16);
    EXPECT_TRUE(talker.overflowed);
    EXPECT_EQ(talker.exitCode, -1);
    EXPECT_LE(talker.out.size(), static_cast<std::size_t>(1 << 16));
}

TEST_P(Confinement, AStateFolderIsConfinedAlikeListedByItsNameAndNotGivenToPrograms) {
    platform::EndConfinement();
    const std::string state = root_.File("state");
    ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((state + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(outside_.c_str(), (state + "/link").c_str()), 0);
    ASSERT_TRUE(platform::ConfineTo(served_.c_str(), nullptr, state.c_str()))
        << platform::LastFileError();
    // Made exclusively, flushed, renamed into place: all beneath the state folder's handle.
    const std::string fresh = state + "/a.journal.new";
    const std::string journal = state + "/a.journal";
    ASSERT_TRUE(platform::CreateConfined(fresh.c_str(), "kept")) << platform::LastFileError();
    EXPECT_FALSE(platform::CreateConfined(fresh.c_str(), "again")) << "never over a file";
    ASSERT_TRUE(platform::ReplaceFileWith(fresh.c_str(), journal.c_str()))
        << platform::LastFileError();
    EXPECT_EQ(Read(journal), "kept");
    EXPECT_EQ(Read(state + "/link"), std::string("refused: ") + platform::kLinkRefused);
    EXPECT_EQ(Read(state + "/../outside.txt"),
              std::string("refused: ") + platform::kOutsideFolder);
    // A relative name is the served folder's, never the state folder's.
    ASSERT_TRUE(platform::CreateConfined("relative.txt", "served"));
    EXPECT_TRUE(Exists(In("relative.txt")));
    EXPECT_FALSE(Exists(state + "/relative.txt"));
    // Listed by its name as given, with or without the separator; no other folder is.
    for (const std::string& name : {state, state + "/"}) {
        std::vector<platform::ConfinedEntry> entries;
        ASSERT_TRUE(platform::ListConfined(&entries, name.c_str())) << name;
        std::vector<std::string> names;
        for (const auto& entry : entries) {
            names.push_back(entry.name);
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"a.journal", "link", "sub"})) << name;
    }
    for (const std::string& name : {state + "/sub", root_.File(""), std::string("state")}) {
        std::vector<platform::ConfinedEntry> entries;
        EXPECT_FALSE(platform::ListConfined(&entries, name.c_str())) << name;
    }
    // A program started is confined to the served folder alone.
    const platform::ProgramRun run = platform::RunInFolder(
        "/bin/sh", {"-c", std::string("echo \"$") + platform::kConfinementVariable + "\""}, {},
        1 << 16);
    char real[PATH_MAX];
    ASSERT_NE(::realpath(served_.c_str(), real), nullptr);
    EXPECT_EQ(run.out, std::string(real) + "/\n");
}

INSTANTIATE_TEST_SUITE_P(ByOpenat2AndByWalk, Confinement, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Walk" : "Openat2";
                         });

TEST(ConfinementOff, NothingIsConfinedUntilAskedAndAFolderCannotBeALink) {
    EXPECT_FALSE(platform::Confined());
    std::string bytes;
    EXPECT_FALSE(platform::ReadConfined("anything", 10, &bytes));
    TempFolder root;
    ASSERT_EQ(::mkdir(root.File("real").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("real", root.File("link").c_str()), 0);
    EXPECT_FALSE(platform::ConfineTo(root.File("link").c_str()));
    EXPECT_FALSE(platform::Confined());
    EXPECT_TRUE(platform::ConfineTo(root.File("real").c_str()));
    EXPECT_FALSE(platform::ConfineTo(root.File("real").c_str())) << "once only";
    platform::EndConfinement();
}

}  // namespace
