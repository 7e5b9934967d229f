/*
 * Checks how FilePath takes a path apart and puts it together, and what it does with text too long
 * for its fields. SetFull followed by SplitFull or SplitToParts goes from the whole path to its
 * pieces; SetFromParts, SetFolderAndName, JoinFull and MakeWildcard go back to a full path. A cut
 * made at one step has to stay visible in FullTruncated after later steps, because a shortened
 * path could name a different file. The table tests build a fresh FilePath for each row, so no row
 * depends on the one before.
 */
#include "foundation/file_path.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

using filigra::FilePath;
using filigra::kPathSize;
using filigra::PathParts;

TEST(FilePath, StartsEmptyWithAnUnknownKind) {
    const FilePath path;
    EXPECT_STREQ(path.Full(), "");
    EXPECT_STREQ(path.Folder(), "");
    EXPECT_STREQ(path.Name(), "");
    EXPECT_STREQ(path.Description(), "????");
    EXPECT_STREQ(path.Extension(), "???");
    EXPECT_FALSE(path.FullTruncated());
}

// The separator stays at the end of the folder, so folder and name concatenated give the full path
// again. A colon ends the folder in "A:file", but in "C:\a:b" the backslash takes precedence and
// "a:b" is the name.
TEST(FilePath, SplitFullAtTheLastSeparator) {
    const struct {
        const char* full;
        const char* folder;
        const char* name;
        const char* why;
    } cases[] = {
        {"C:\\dir\\file.KSP", "C:\\dir\\", "file.KSP", "backslash"},
        {"A:file", "A:", "file", "drive only"},
        {"file.KSP", "", "file.KSP", "no separator"},
        {"/home/u/file.KSP", "/home/u/", "file.KSP", "slash"},
        {"C:\\a/b\\c/d.KSP", "C:\\a/b\\c/", "d.KSP", "mixed: the last of either"},
        {"C:\\dir\\", "C:\\dir\\", "", "a folder only"},
        // 表 (0x95 0x5C): its second byte does not separate.
        {"C:\\dir\\\x95\x5C.KSP", "C:\\dir\\", "\x95\x5C.KSP", "second byte 0x5C"},
        {"C:\\a:b", "C:\\", "a:b", "a colon after the backslash"},
    };
    for (const auto& c : cases) {
        FilePath path;
        path.SetFull(c.full);
        path.SplitFull();
        EXPECT_STREQ(path.Folder(), c.folder) << c.why;
        EXPECT_STREQ(path.Name(), c.name) << c.why;
    }
}

TEST(FilePath, SplitToPartsAndBack) {
    const struct {
        const char* full;
        const char* folder;
        const char* baseName;
        const char* extension;
        const char* why;
    } cases[] = {
        {"C:\\my.dir\\a.b.KSP", "C:\\my.dir\\", "a.b", ".KSP", "the last dot of the name"},
        {"C:\\my.dir\\file", "C:\\my.dir\\", "file", "", "a dot in the folder never counts"},
        {"C:\\dir\\a.1234567890", "C:\\dir\\", "a", ".1234567890", "11 bytes fit"},
        {"C:\\dir\\a.12345678901", "C:\\dir\\", "a.12345678901", "",
         "12 bytes do not: the name stays whole"},
        {"C:\\dir\\\x81\x2E", "C:\\dir\\", "\x81\x2E", "", "second byte 0x2E is no dot"},
        {"C:\\dir\\.KSP", "C:\\dir\\", "", ".KSP", "nothing before the dot"},
    };
    for (const auto& c : cases) {
        FilePath path;
        path.SetFull(c.full);
        PathParts parts;
        // Filling the parts first exposes a field that is left unwritten or without a terminator:
        // for "C:\my.dir\file" the extension must become "", not a run of '#'.
        std::memset(&parts, '#', sizeof parts);
        path.SplitToParts(&parts);
        EXPECT_STREQ(parts.folder, c.folder) << c.why;
        EXPECT_STREQ(parts.baseName, c.baseName) << c.why;
        EXPECT_STREQ(parts.extension, c.extension) << c.why;

        // The round trip works because the folder keeps its separator and the extension its dot,
        // so joining adds nothing between the parts.
        FilePath back;
        back.SetFromParts(parts);
        EXPECT_STREQ(back.Full(), c.full) << c.why;
        EXPECT_FALSE(back.FullTruncated()) << c.why;
    }
}

TEST(FilePath, JoinsFolderNameAndExtension) {
    FilePath path;
    PathParts parts = {"C:\\dir\\", "a", ".KSP"};
    path.SetFromParts(parts);
    EXPECT_STREQ(path.Full(), "C:\\dir\\a.KSP");
    EXPECT_STREQ(path.Folder(), "C:\\dir\\");
    EXPECT_STREQ(path.Name(), "a.KSP");

    // Unlike PathParts, whose extension carries its own dot, SetExtension and AppendExtension take
    // the text without one; the dot is added when the wildcard or the name is formed.
    path.SetFolder("C:\\dir\\");
    path.SetExtension("KSP");
    path.MakeWildcard();
    EXPECT_STREQ(path.Full(), "C:\\dir\\*.KSP");

    path.SetName("abc");
    path.AppendExtension("KZS");
    EXPECT_STREQ(path.Name(), "abc.KZS");
    path.JoinFull();
    EXPECT_STREQ(path.Full(), "C:\\dir\\abc.KZS");

    path.SetFolderAndName("D:\\x\\", "y.KSP");
    EXPECT_STREQ(path.Full(), "D:\\x\\y.KSP");
    EXPECT_FALSE(path.FullTruncated());

    // 飾り線 (CP932) as a description.
    path.SetDescription("\x8F\xFC\x82\xE8\x90\xFC");
    EXPECT_STREQ(path.Description(), "\x8F\xFC\x82\xE8\x90\xFC");
}

// Texts that do not fit are cut inside their fields, and a full path formed from a cut
// text is marked so that it names no file.
class FilePathTooLong : public ::testing::Test {
protected:
    static std::string Text(std::size_t length, char c = 'a') { return std::string(length, c); }
};

// The limit is kPathSize - 1 bytes plus the terminator: 259 bytes fit, and 260 are cut to 259 and
// marked. A later SetFull that fits clears the mark, so an object can be reused.
TEST_F(FilePathTooLong, SetFullCutsAndMarks) {
    FilePath path;
    path.SetFull(Text(kPathSize - 1).c_str());
    EXPECT_FALSE(path.FullTruncated());
    EXPECT_EQ(std::strlen(path.Full()), kPathSize - 1);
    path.SetFull(Text(kPathSize).c_str());
    EXPECT_TRUE(path.FullTruncated());
    EXPECT_EQ(std::strlen(path.Full()), kPathSize - 1);
    path.SetFull("C:\\ok");
    EXPECT_FALSE(path.FullTruncated());
}

TEST_F(FilePathTooLong, APathJoinedFromACutPartIsMarked) {
    const std::string longText = Text(300);
    const struct {
        void (*form)(FilePath&, const char*);
        const char* why;
    } forms[] = {
        {[](FilePath& p, const char* t) { p.SetFolderAndName(t, "a.KSP"); }, "long folder"},
        {[](FilePath& p, const char* t) { p.SetFolderAndName("C:\\", t); }, "long name"},
        {[](FilePath& p, const char* t) {
             // The short folder replaces the long one before the join, so the cut text left at
             // that point is the name.
             p.SetFolder(t);
             p.SetName("x");
             p.SetFolder("C:\\");
             p.SetName(t);
             p.JoinFull();
         },
         "JoinFull after a long name"},
        {[](FilePath& p, const char* t) {
             p.SetFolder("C:\\");
             p.SetName(t + 42);  // 258 bytes fit the name, but not with ".KZS"
             p.AppendExtension("KZS");
             p.JoinFull();
         },
         "AppendExtension past the field"},
        {[](FilePath& p, const char* t) {
             p.SetFolder(t + 100);  // 200 bytes
             p.SetName(t + 200);    // 100 bytes: each fits, together they do not
             p.JoinFull();
         },
         "folder and name together too long"},
        {[](FilePath& p, const char* t) {
             p.SetFolder(t);
             p.SetExtension("KSP");
             p.MakeWildcard();
         },
         "wildcard of a long folder"},
        {[](FilePath& p, const char*) {
             // "C:\*.KSP" would fit easily, so the length of the result cannot reveal the cut; the
             // mark has to come from the extension.
             p.SetFolder("C:\\");
             p.SetExtension("KSPX");  // the kind's extension holds 3 bytes
             p.MakeWildcard();
         },
         "wildcard of a cut extension"},
        {[](FilePath& p, const char* t) {
             // Without a separator the whole cut path becomes the name, and the mark must follow
             // it through SplitFull and the new folder into JoinFull.
             p.SetFull(t);
             p.SplitFull();
             p.SetFolder("C:\\");
             p.JoinFull();
         },
         "the name split from a cut full path"},
    };
    for (const auto& f : forms) {
        FilePath path;
        f.form(path, longText.c_str());
        EXPECT_TRUE(path.FullTruncated()) << f.why;
        // Lengths below the field sizes show that each text still ends inside its field after a
        // cut.
        EXPECT_LT(std::strlen(path.Full()), kPathSize) << f.why;
        EXPECT_LT(std::strlen(path.Folder()), kPathSize) << f.why;
        EXPECT_LT(std::strlen(path.Name()), kPathSize) << f.why;
        EXPECT_LT(std::strlen(path.Extension()), filigra::kKindExtensionSize) << f.why;
    }
}

// There is room for 259 bytes, but byte 259 would be the first half of the 130th character. Left
// alone it would pair with whatever is appended next, so the cut falls back to 258.
TEST_F(FilePathTooLong, CutsNeverSplitATwoByteCharacter) {
    // 表 repeated: 130 characters, 260 bytes; the field keeps 129 whole ones.
    std::string text;
    for (int i = 0; i < 130; ++i) {
        text += "\x95\x5C";
    }
    FilePath path;
    path.SetFull(text.c_str());
    EXPECT_TRUE(path.FullTruncated());
    EXPECT_EQ(std::strlen(path.Full()), 258u);
}

TEST_F(FilePathTooLong, PartsOfACutPathOrUnterminatedPartsNameNoFile) {
    FilePath path;
    path.SetFull(("C:\\dir\\" + Text(300) + ".KSP").c_str());
    PathParts parts;
    // Splitting a cut path yields three empty parts, so a caller cannot rebuild a plausible but
    // wrong path from them.
    path.SplitToParts(&parts);
    EXPECT_STREQ(parts.folder, "");
    EXPECT_STREQ(parts.baseName, "");
    EXPECT_STREQ(parts.extension, "");

    // Reading such a field as an ordinary string would run past its end, so SetFromParts has to
    // stop at the field's size and count the text as cut.
    std::memset(&parts, 'q', sizeof parts);  // no terminator in any field
    FilePath joined;
    joined.SetFromParts(parts);
    EXPECT_TRUE(joined.FullTruncated());
    EXPECT_LT(std::strlen(joined.Full()), kPathSize);

    // The initializer zeroes the rest of each array, so filling all but the last byte leaves
    // baseName terminated. Each part fits its own field, but 3 + 259 + 4 = 266 bytes exceed the
    // 259 available.
    PathParts fits = {"C:\\", "b", ".KSP"};
    std::memset(fits.baseName, 'b', sizeof fits.baseName - 1);  // 259 bytes
    joined.SetFromParts(fits);
    EXPECT_TRUE(joined.FullTruncated());  // with folder and extension: too long
}

}  // namespace
