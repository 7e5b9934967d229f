// Saving through a replacement: the old file is replaced only by a wholly written new one.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/buffered_file.h"
#include "foundation/file_path.h"
#include "platform/fault_injection.h"
#include "tests/platform/other_process.h"
#include "tests/platform/other_user.h"
#include "tests/platform/temp_folder.h"

namespace {

namespace faults = filigra::platform::testing;
using filigra::BufferedFile;
using filigra::FilePath;
using filigra::testing::HolderProcess;
using filigra::testing::Names;
using filigra::testing::Nobody;
using filigra::testing::OtherUser;
using filigra::testing::ReadWhole;
using filigra::testing::RunAs;
using filigra::testing::StatOf;
using filigra::testing::TempFolder;
using filigra::testing::WriteWhole;

constexpr std::uint32_t kBuffer = BufferedFile::kBufferSize;

std::string LinkText(const std::string& path) {
    char text[4096];
    const ssize_t length = ::readlink(path.c_str(), text, sizeof text);
    return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : "<no link>";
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
    const char kFull[] = "cannot write the new file: No space left on device";
    const struct {
        std::int64_t writesBeforeFailure;  // -1: writes succeed
        bool failReplace;
        std::uint32_t length;
        const char* error;  // what ReplacementError says
        const char* why;
    } cases[] = {
        {0, false, 3 * kBuffer, kFull, "the first whole buffer fails, as on a full disk"},
        {1, false, 3 * kBuffer, kFull, "the second buffer fails; later ones succeed again"},
        {0, false, 10, kFull, "only the flush writes, and it fails"},
        {2, false, 2 * kBuffer + 1, kFull, "the two buffers succeed, the flush of one byte fails"},
        {-1, true, 10,
         "cannot put the new file in the old one's place: refused (a failure armed by a test)",
         "every write succeeds, the system refuses to replace"},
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
        EXPECT_STREQ(file_.ReplacementError(), c.error) << c.why;
        EXPECT_FALSE(file_.ReplacementDamagedTarget()) << c.why;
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
    EXPECT_EQ(Save("dir.KSP", "x"), -1);  // a folder is no file to replace
    EXPECT_STREQ(file_.ReplacementError(), "cannot open the file for writing: not a regular file");
    EXPECT_FALSE(file_.ReplacementHeldElsewhere());
    EXPECT_EQ(Names(folder_.Path()), std::set<std::string>{"dir.KSP"});
    EXPECT_EQ(Save("missing/a.KSP", "x"), -1);  // no folder to write into
    FilePath cut;
    cut.SetFull(std::string(filigra::kPathSize + 5, 'c').c_str());
    EXPECT_EQ(file_.OpenReplacement(cut), 0);
    EXPECT_EQ(file_.OpenReplacement(FilePath()), 0);
    EXPECT_FALSE(file_.ReplacementPending());
}

// A save while another program reads or writes the file is refused before anything is
// written, says that the file is held (so that the same save may be tried again) and
// changes nothing; a save under way in another program keeps every reader and every other
// save out until it is done.
TEST_F(Replacement, ASaveAndAnotherProgramsOpensOfTheFileExcludeEachOther) {
    WriteWhole(folder_.File("t.KSP"), "old");
    for (const auto access :
         {filigra::platform::FileAccess::kRead, filigra::platform::FileAccess::kReadWrite}) {
        const char* row = access == filigra::platform::FileAccess::kRead ? "a reader" : "a writer";
        BufferedFile held;
        HolderProcess other([&] { return held.Open(PathOf("t.KSP"), access) == 1; },
                            [&] { held.Close(); });
        ASSERT_TRUE(other.Holding()) << row;
        EXPECT_EQ(Save("t.KSP", "new"), -1) << row;
        EXPECT_STREQ(file_.ReplacementError(),
                     "cannot open the file for writing: held open by another program; try again")
            << row;
        EXPECT_TRUE(file_.ReplacementHeldElsewhere()) << row;
        EXPECT_TRUE(other.Release()) << row;
        EXPECT_EQ(ReadWhole(folder_.File("t.KSP")), "old") << row;
        EXPECT_EQ(Names(folder_.Path()), std::set<std::string>{"t.KSP"}) << row;
    }

    BufferedFile saving;
    HolderProcess other([&] { return saving.OpenReplacement(PathOf("t.KSP")) == 1; },
                        [&] {
                            saving.BeginWrite();
                            saving.Write("theirs", 6);
                            saving.CommitReplacement();
                        });
    ASSERT_TRUE(other.Holding());
    BufferedFile reader;
    EXPECT_EQ(reader.OpenRead(PathOf("t.KSP")), 0);
    EXPECT_TRUE(filigra::platform::LastFileHeldElsewhere()) << filigra::platform::LastFileError();
    EXPECT_EQ(Save("t.KSP", "mine"), -1);
    EXPECT_TRUE(file_.ReplacementHeldElsewhere());
    EXPECT_TRUE(other.Release());
    EXPECT_EQ(ReadWhole(folder_.File("t.KSP")), "theirs");
    EXPECT_EQ(Save("t.KSP", "mine"), 1);
    EXPECT_FALSE(file_.ReplacementHeldElsewhere());
    EXPECT_EQ(ReadWhole(folder_.File("t.KSP")), "mine");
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

// The new file takes the old one's place with its permission bits, owner and group: a
// private file stays private, and a file of another user stays that user's.
TEST_F(Replacement, TheNewFileKeepsTheOldOnesModeOwnerAndGroup) {
    const OtherUser other = Nobody();
    const struct {
        mode_t mode;
        bool otherOwner;  // given to "nobody" first (root may give a file to anyone)
        const char* why;
    } cases[] = {
        {0600, false, "private stays private (a save made it 0644 before)"},
        {0640, false, "readable by the group only"},
        {0755, false, "executable bits are kept too"},
        {0444, false, "read-only for everyone, yet root may write it"},
        {0640, true, "another user's file stays that user's, with its group"},
        {02775, true, "the set-group-id bit, which a change of owner clears, comes back"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.otherOwner && !other.found) {
            std::printf("skipped \"%s\": %s\n", c.why, other.missing.c_str());
            continue;
        }
        const std::string path = folder_.File("a.KSP");
        WriteWhole(path, "old");
        if (c.otherOwner) {
            ASSERT_EQ(::chown(path.c_str(), other.uid, other.gid), 0);
        }
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        const struct stat before = StatOf(path);
        EXPECT_EQ(Save("a.KSP", "new"), 1) << file_.ReplacementError();
        const struct stat after = StatOf(path);
        EXPECT_EQ(ReadWhole(path), "new");
        EXPECT_NE(after.st_ino, before.st_ino);  // a new file, put in the old one's place
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(Names(folder_.Path()), std::set<std::string>{"a.KSP"});
        ::unlink(path.c_str());
    }
}

// A file with a second name is written in place: both names keep naming one file, which
// holds the new bytes.
TEST_F(Replacement, AFileWithASecondNameIsWrittenInPlace) {
    const std::string path = folder_.File("a.KSP");
    WriteWhole(path, std::string(5000, 'o'));  // longer than the new bytes: cut to them
    ASSERT_EQ(::link(path.c_str(), folder_.File("b.KSP").c_str()), 0);
    const struct stat before = StatOf(path);
    const std::string bytes = std::string(3 * kBuffer, 'n') + "end";
    EXPECT_EQ(Save("a.KSP", bytes), 1) << file_.ReplacementError();
    const struct stat after = StatOf(path);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(ReadWhole(path), bytes);
    EXPECT_EQ(ReadWhole(folder_.File("b.KSP")), bytes);
    EXPECT_EQ(Names(folder_.Path()), (std::set<std::string>{"a.KSP", "b.KSP"}));
}

// A save through a symbolic link writes the file the link leads to, beside that file, and
// the link stays a link.
TEST_F(Replacement, ASymbolicLinkIsFollowedAndStaysALink) {
    const std::string top = folder_.Path();
    ASSERT_EQ(::mkdir((top + "/other").c_str(), 0700), 0);
    const struct {
        std::vector<std::pair<std::string, std::string>> links;  // name, what it leads to
        std::string file;  // the file the save must write, under the folder
        bool exists;       // whether it exists before the save
        const char* why;
    } cases[] = {
        {{{"link.KSP", "a.KSP"}}, "a.KSP", true, "a link beside its file"},
        {{{"link.KSP", "other/b.KSP"}}, "other/b.KSP", true, "a link into another folder"},
        {{{"link.KSP", top + "/other/b.KSP"}}, "other/b.KSP", true, "a link by a full path"},
        {{{"link.KSP", "mid.KSP"}, {"mid.KSP", "other/b.KSP"}},
         "other/b.KSP",
         true,
         "a link to a link"},
        {{{"link.KSP", "other/new.KSP"}},
         "other/new.KSP",
         false,
         "a link to a file not made yet: the save makes it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        for (const char* name : {"a.KSP", "other/b.KSP"}) {
            WriteWhole(top + "/" + name, "old");
        }
        for (const auto& link : c.links) {
            ASSERT_EQ(::symlink(link.second.c_str(), (top + "/" + link.first).c_str()), 0);
        }
        const std::set<std::string> namesHere = Names(top);
        std::set<std::string> namesThere = Names(top + "/other");
        if (!c.exists) {
            namesThere.insert("new.KSP");
        }
        EXPECT_EQ(Save("link.KSP", "new"), 1) << file_.ReplacementError();
        EXPECT_EQ(ReadWhole(top + "/" + c.file), "new");
        for (const auto& link : c.links) {
            EXPECT_EQ(LinkText(top + "/" + link.first), link.second);
        }
        // Every other file as it was, and nothing left beside either file.
        for (const char* name : {"a.KSP", "other/b.KSP"}) {
            if (c.file != name) {
                EXPECT_EQ(ReadWhole(top + "/" + name), "old") << name;
            }
        }
        EXPECT_EQ(Names(top), namesHere);
        EXPECT_EQ(Names(top + "/other"), namesThere);
        for (const auto& link : c.links) {
            ::unlink((top + "/" + link.first).c_str());
        }
        ::unlink((top + "/other/new.KSP").c_str());
    }
}

TEST_F(Replacement, ALinkThatLeadsNowhereIsNotSaved) {
    const std::string top = folder_.Path();
    ASSERT_EQ(::symlink("l2.KSP", (top + "/l1.KSP").c_str()), 0);
    ASSERT_EQ(::symlink("l1.KSP", (top + "/l2.KSP").c_str()), 0);
    EXPECT_EQ(Save("l1.KSP", "new"), -1);
    EXPECT_STREQ(file_.ReplacementError(),
                 "cannot follow the link to the file: Too many levels of symbolic links");
    EXPECT_EQ(Names(top), (std::set<std::string>{"l1.KSP", "l2.KSP"}));
    EXPECT_EQ(LinkText(top + "/l1.KSP"), "l2.KSP");
}

// The library names files in CP932: a link may lead to a system name (UTF-8) that has such a
// name, or to one that has none, which is not saved rather than saved under another name.
TEST_F(Replacement, ALinkLeadsToTheFileOnlyThroughItsCp932Name) {
    const std::string top = folder_.Path();
    const std::string wave = "\xE6\xB3\xA2\xE7\xB7\x9A.KSP";  // 波線.KSP
    WriteWhole(top + "/" + wave, "old");
    ASSERT_EQ(::symlink(wave.c_str(), (top + "/jp.KSP").c_str()), 0);
    EXPECT_EQ(Save("jp.KSP", "new"), 1) << file_.ReplacementError();
    EXPECT_EQ(ReadWhole(top + "/" + wave), "new");

    const std::string umlaut = "\xC3\xBC.KSP";  // ü.KSP: no CP932 form, and its bytes read as
    WriteWhole(top + "/" + umlaut, "old");      // two CP932 characters of another name
    ASSERT_EQ(::symlink(umlaut.c_str(), (top + "/de.KSP").c_str()), 0);
    EXPECT_EQ(Save("de.KSP", "new"), -1);
    EXPECT_STREQ(file_.ReplacementError(),
                 "cannot follow the link to the file: the file the link leads to has a name "
                 "without a CP932 form");
    EXPECT_EQ(ReadWhole(top + "/" + umlaut), "old");
    EXPECT_EQ(Names(top), (std::set<std::string>{wave, umlaut, "jp.KSP", "de.KSP"}));
}

// What another user may do with root's files and with their own, in a folder that
// everyone may write: a file they cannot open for writing is not replaced; a file whose
// owner or group a new file cannot have is written in place.
TEST_F(Replacement, AnotherUserReplacesOnlyWhatTheyMayWrite) {
    const OtherUser other = Nobody();
    if (!other.found) {
        GTEST_SKIP() << other.missing;
    }
    ASSERT_EQ(::chmod(folder_.Path().c_str(), 0755), 0);
    const std::string shared = folder_.File("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    const std::string path = shared + "/z.KSP";
    enum Outcome { kRefused, kReplaced, kInPlace };
    const struct {
        bool ownFile;  // the other user's own file (else root's)
        gid_t group;   // kept as given; 0 is root's group, which the user is not in
        mode_t mode;
        mode_t folderMode;
        Outcome outcome;
        const char* error;
        const char* why;
    } cases[] = {
        {false, 0, 0444, 0777, kRefused, "cannot open the file for writing: read-only",
         "root's read-only file (replaced before, and given to the user)"},
        {false, 0, 0644, 0777, kRefused, "cannot open the file for writing: Permission denied",
         "root's file that only root may write"},
        {false, 0, 0666, 0777, kInPlace, "",
         "root's file that everyone may write stays root's: written in place"},
        {true, 0, 0660, 0777, kInPlace, "",
         "the user's own file in root's group, which the user cannot give"},
        {true, other.gid, 0600, 0777, kReplaced, "", "the user's own private file"},
        {false, 0, 0666, 0755, kRefused, "cannot create a new file beside it: Permission denied",
         "a folder the user cannot write: no new file, and no writing in place without one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
        ::unlink(path.c_str());
        WriteWhole(path, "old");
        ASSERT_EQ(::chown(path.c_str(), c.ownFile ? other.uid : 0, c.group), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        const struct stat before = StatOf(path);
        const std::string result = RunAs(other, [&path] {
            BufferedFile file;
            FilePath target;
            target.SetFull(path.c_str());
            if (file.OpenReplacement(target) == 0) {
                return std::string("refused|") + file.ReplacementError();
            }
            file.BeginWrite();
            file.WriteText("new");
            const int committed = file.CommitReplacement();
            return std::to_string(committed) + "|" + file.ReplacementError();
        });
        const struct stat after = StatOf(path);
        const std::string expected =
            c.outcome == kRefused ? std::string("refused|") + c.error : std::string("1|");
        EXPECT_EQ(result, expected);
        EXPECT_EQ(ReadWhole(path), c.outcome == kRefused ? "old" : "new");
        EXPECT_EQ(after.st_ino == before.st_ino, c.outcome != kReplaced);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(Names(shared), std::set<std::string>{"z.KSP"});
    }
}

// The new bytes are on the disk before the rename gives them the old name, and the rename
// is on the disk before the save returns: a file flush and a folder flush. A flush that
// fails leaves the old file.
TEST_F(Replacement, TheNewBytesReachTheDiskBeforeTheyTakeTheName) {
    WriteWhole(folder_.File("a.KSP"), "old");
    std::uint64_t before = filigra::platform::CallCounts().syncs;
    EXPECT_EQ(Save("a.KSP", "new"), 1);
    EXPECT_EQ(filigra::platform::CallCounts().syncs - before, 2u);  // the file, its folder

    ASSERT_EQ(::link(folder_.File("a.KSP").c_str(), folder_.File("b.KSP").c_str()), 0);
    before = filigra::platform::CallCounts().syncs;
    EXPECT_EQ(Save("a.KSP", "in place"), 1);
    EXPECT_EQ(filigra::platform::CallCounts().syncs - before, 2u);  // the new file, the old
    EXPECT_EQ(ReadWhole(folder_.File("b.KSP")), "in place");

    for (const char* name : {"a.KSP", "c.KSP"}) {  // in place, and replaced
        WriteWhole(folder_.File("c.KSP"), "old c");
        faults::FailSyncs(true);
        EXPECT_EQ(Save(name, "newer"), 0) << name;
        faults::ClearFaults();
        EXPECT_STREQ(file_.ReplacementError(),
                     "cannot flush the new file to the disk: Input/output error");
        EXPECT_EQ(ReadWhole(folder_.File(name)), name[0] == 'a' ? "in place" : "old c");
        EXPECT_EQ(Names(folder_.Path()), (std::set<std::string>{"a.KSP", "b.KSP", "c.KSP"}));
    }
}

// Writing in place comes last, once the new file is whole on the disk. A failure before
// the first byte reaches the old file (no room) leaves it as it was; a failure after that
// keeps the new file, whose name the error gives.
TEST_F(Replacement, AFailureWhileWritingInPlaceLosesNothing) {
    const std::string path = folder_.File("a.KSP");
    const std::string old(20000, 'o');
    const std::string bytes(10000, 'n');
    // 10000 bytes go to the new file in 5 writes (4 whole buffers and the flush); the old
    // file then takes them in pieces of 8192 bytes.
    const struct {
        std::int64_t writesBeforeFailure;
        bool damaged;
        const char* why;
    } cases[] = {
        {5, false, "the first write into the old file fails"},
        {6, true, "the second write into the old file fails"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        WriteWhole(path, old);
        ::unlink(folder_.File("b.KSP").c_str());
        ASSERT_EQ(::link(path.c_str(), folder_.File("b.KSP").c_str()), 0);
        ASSERT_EQ(file_.OpenReplacement(PathOf("a.KSP")), 1);
        faults::FailWritesAfter(c.writesBeforeFailure);
        file_.BeginWrite();
        file_.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        EXPECT_EQ(file_.CommitReplacement(), 0);
        faults::ClearFaults();
        EXPECT_EQ(file_.ReplacementDamagedTarget(), c.damaged);
        const std::string error = file_.ReplacementError();
        std::set<std::string> names = Names(folder_.Path());
        names.erase("a.KSP");
        names.erase("b.KSP");
        if (!c.damaged) {
            EXPECT_EQ(error, "cannot write the file in place: No space left on device");
            EXPECT_EQ(ReadWhole(path), old);
            EXPECT_TRUE(names.empty());
            continue;
        }
        ASSERT_EQ(names.size(), 1u);
        const std::string kept = folder_.File(*names.begin());
        EXPECT_EQ(error,
                  "writing the file in place failed (No space left on device): it is "
                  "damaged; its new contents are kept in " +
                      kept);
        EXPECT_EQ(ReadWhole(kept), bytes);
        ::unlink(kept.c_str());
    }
}

}  // namespace
