// Both saves, of a pattern and of a definition, keep the file they replace: who may write
// it, its mode, owner and group, its other names, and the link that leads to it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "definition/definition.h"
#include "pattern/pattern.h"
#include "tests/platform/other_user.h"
#include "tests/platform/temp_folder.h"

namespace filigra {
namespace {

using testing::Names;
using testing::Nobody;
using testing::OtherUser;
using testing::ReadWhole;
using testing::RunAs;
using testing::StatOf;
using testing::TempFolder;
using testing::WriteWhole;

// One of the two saves: what it writes, and a save to a path giving Save's result and
// SaveError.
struct Saver {
    const char* kind;
    const char* extension;
    std::string bytes;
    std::function<std::string(const std::string& path)> save;
};

std::string Outcome(int saved, const char* error) { return std::to_string(saved) + "|" + error; }

std::vector<Saver> Savers() {
    return {
        {"pattern", ".KSP", "<LINE>[3][WIDTH=2][NP=2][XYLIST=0,50,100,50]\r\n",
         [](const std::string& path) {
             Pattern pattern;
             ShapeRecord record = {};
             record.kind = 1;
             record.width = 2;
             record.pointCount = 2;
             record.x[0] = 0;
             record.y[0] = 50;
             record.x[1] = 100;
             record.y[1] = 50;
             pattern.AppendRecord(record);
             pattern.Path().SetFull(path.c_str());
             const int saved = pattern.Save();
             return Outcome(saved, pattern.SaveError());
         }},
        {"definition", ".KZS",
         "START=\"\"\r\nMIDDLE=\"\"\r\nEND=\"\"\r\nCOMMENT=\"kept\"\r\nHABA=20\r\n",
         [](const std::string& path) {
             KazariSenDef def;
             def.SetComment("kept");
             def.Path().SetFull(path.c_str());
             const int saved = def.Save();
             return Outcome(saved, def.SaveError());
         }},
    };
}

TEST(SaveKeepsTheFile, ModeOwnerGroupOtherNamesAndLinks) {
    const OtherUser other = Nobody();
    for (const Saver& saver : Savers()) {
        SCOPED_TRACE(saver.kind);
        TempFolder temp;
        const std::string file = temp.File(std::string("a") + saver.extension);
        const std::string old = "old\r\n";

        // Mode, owner and group.
        WriteWhole(file, old);
        if (other.found) {
            ASSERT_EQ(::chown(file.c_str(), other.uid, other.gid), 0);
        }
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        const struct stat before = StatOf(file);
        EXPECT_EQ(saver.save(file), "1|");
        EXPECT_EQ(ReadWhole(file), saver.bytes);
        const struct stat after = StatOf(file);
        EXPECT_EQ(after.st_mode & 07777, 0600u);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);

        // A second name: both names still name the file, which holds the new bytes.
        WriteWhole(file, old);
        const std::string second = temp.File(std::string("b") + saver.extension);
        ASSERT_EQ(::link(file.c_str(), second.c_str()), 0);
        EXPECT_EQ(saver.save(file), "1|");
        EXPECT_EQ(ReadWhole(second), saver.bytes);
        EXPECT_EQ(StatOf(file).st_ino, StatOf(second).st_ino);
        ::unlink(second.c_str());

        // A symbolic link to a file in another folder: that file is saved, beside itself.
        ASSERT_EQ(::mkdir(temp.File("other").c_str(), 0700), 0);
        const std::string real = temp.File(std::string("other/c") + saver.extension);
        const std::string link = temp.File(std::string("link") + saver.extension);
        WriteWhole(real, old);
        const std::string leadsTo = std::string("other/c") + saver.extension;
        ASSERT_EQ(::symlink(leadsTo.c_str(), link.c_str()), 0);
        EXPECT_EQ(saver.save(link), "1|");
        EXPECT_EQ(ReadWhole(real), saver.bytes);
        EXPECT_TRUE(S_ISLNK(StatOf(link).st_mode));
        EXPECT_EQ(Names(temp.File("other")), std::set<std::string>{leadsTo.substr(6)});
        EXPECT_EQ(Names(temp.Path()),
                  (std::set<std::string>{"a" + std::string(saver.extension),
                                         "link" + std::string(saver.extension), "other"}));
    }
}

// What the user could not open for writing is not replaced, and the save says why.
TEST(SaveKeepsTheFile, AnotherUsersReadOnlyFileIsNotReplaced) {
    const OtherUser other = Nobody();
    if (!other.found) {
        GTEST_SKIP() << other.missing;
    }
    for (const Saver& saver : Savers()) {
        SCOPED_TRACE(saver.kind);
        TempFolder temp;
        ASSERT_EQ(::chmod(temp.Path().c_str(), 0777), 0);
        const std::string file = temp.File(std::string("z") + saver.extension);
        WriteWhole(file, "old\r\n");
        ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
        const std::string result = RunAs(other, [&saver, &file] { return saver.save(file); });
        EXPECT_EQ(result, "0|cannot open the file for writing: read-only");
        EXPECT_EQ(ReadWhole(file), "old\r\n");
        EXPECT_EQ(StatOf(file).st_uid, 0u);
        EXPECT_EQ(Names(temp.Path()), std::set<std::string>{"z" + std::string(saver.extension)});
    }
}

}  // namespace
}  // namespace filigra
