// The definition file: reading, the reader's report, writing, the overwrite question.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "definition/definition.h"
#include "foundation/buffered_file.h"
#include "platform/fault_injection.h"
#include "platform/posix/posix_host.h"
#include "tests/platform/temp_folder.h"

namespace filigra {
namespace {

using testing::ReadWhole;
using testing::TempFolder;
using testing::WriteWhole;

// These tests check how a KazariSenDef is read from a file, reported on, written back and guarded
// against overwriting. Most reading tests push raw bytes through LoadBytes, which writes a real
// file in a temporary folder and calls Load, then compare the whole object as one line made by
// Summary. The reporting tests do the same with an observer attached and compare its collected
// text instead. The saving tests run the other way, from a filled object to the bytes on disk. The
// constants for the full file and its summary are shared by all three groups, so a change to one
// has to be matched in the other.
const std::string kFull =
    "START=\"C:\\P\\a.KSP\"\r\nMIDDLE=\"C:\\P\\b.KSP\"\r\nEND=\"C:\\P\\c.KSP\"\r\n"
    "COMMENT=\"x\"\r\nHABA=12.5\r\n";

// The bars show where a path was split, which a joined path would hide: C:\P\a.KSP comes out as
// C:\P\|a|.KSP. The folder keeps its closing backslash and the extension its dot.
std::string Parts(const PathParts& parts) {
    return std::string(parts.folder) + "|" + parts.baseName + "|" + parts.extension;
}

// Everything a definition holds, in one line.
std::string Summary(const KazariSenDef& def) {
    // The %g format gives at most six significant digits, so even a long result such as
    // -1.23457e-308 fits the 32 bytes with room to spare.
    char width[32];
    std::snprintf(width, sizeof width, "%g", def.GetWidth());
    // The ok flag turns 1 once all three patterns have a base name. A comment is not needed for
    // it, and a folder alone does not count, as the cases further down show.
    return "S=" + Parts(def.StartPattern()) + " M=" + Parts(def.MiddlePattern()) +
           " E=" + Parts(def.EndPattern()) + " C=" + def.GetComment() + " W=" + width +
           " ok=" + std::to_string(def.IsComplete());
}

// W=20 is the width of an untouched object. In the reading cases it therefore means that the file
// set no width, which is why no case uses 20 as a width in its bytes.
const std::string kEmpty = "S=|| M=|| E=|| C= W=20 ok=0";
const std::string kRead = "S=C:\\P\\|a|.KSP M=C:\\P\\|b|.KSP E=C:\\P\\|c|.KSP C=x W=12.5 ok=1";

class DefinitionFileTest : public ::testing::Test {
protected:
    // Writes the bytes to a file and loads it into def_; the result of Load.
    int LoadBytes(const std::string& bytes) {
        // The same file name is used for each call, so a second LoadBytes in one test replaces the
        // first file. def_ itself is not reset, and what an earlier call loaded is still in it.
        WriteWhole(folder_.File("d.KZS"), bytes);
        def_.Path().SetFull(folder_.File("d.KZS").c_str());
        return def_.Load();
    }

    TempFolder folder_;
    KazariSenDef def_;
};

// The framework builds a new fixture for each test, so def_ has seen no Load here. The reading
// cases rely on this starting state for everything their bytes leave out.
TEST_F(DefinitionFileTest, StartsEmptyWithWidthTwenty) { EXPECT_EQ(Summary(def_), kEmpty); }

// One row of the reading table: bytes become the file and expected is the Summary line after
// loading. The comment only tells the reader what the row is about; the test does not look at it.
struct ReadCase {
    const char* comment;
    std::string bytes;
    std::string expected;
};

class Reading : public DefinitionFileTest, public ::testing::WithParamInterface<ReadCase> {};

// Load gives 1 in each of these cases, even where reading stops early or the file is empty. The
// result tells that the file could be opened, not that it was complete; for that a caller has
// IsComplete.
TEST_P(Reading, ReadsWhatTheFileSets) {
    EXPECT_EQ(LoadBytes(GetParam().bytes), 1);
    EXPECT_EQ(Summary(def_), GetParam().expected);
}

// Both texts are longer than the fields they go into: 45 bytes against the 39 that a comment
// keeps, and 300 against the 259 that a path keeps.
const std::string k45 = "123456789012345678901234567890123456789012345";
const std::string k300(300, 'p');

// Lines are taken one after the other, and what was read before a stop remains. With "; note" as
// the second line, START is set, but the MIDDLE and HABA=30 after it are never reached, so the
// width stays 20. The two extension cases sit on either side of a limit: .patternfil is 11 bytes
// and fits 12 with its terminating zero, while .patternfile is 12 and would need 13, so the whole
// name goes into the base name.
INSTANTIATE_TEST_SUITE_P(
    Cases, Reading,
    ::testing::Values(
        ReadCase{"the five lines as written", kFull, kRead},
        ReadCase{"lower case keywords in the order HABA, END, MIDDLE, START",
                 "haba=12.5\r\nend=\"C:\\P\\c.KSP\"\r\nmiddle=\"C:\\P\\b.KSP\"\r\n"
                 "start=\"C:\\P\\a.KSP\"\r\ncomment=\"x\"\r\n",
                 kRead},
        ReadCase{"a blank line between two keywords is skipped",
                 "START=\"C:\\P\\a.KSP\"\r\n\r\nMIDDLE=\"C:\\P\\b.KSP\"\r\n\r\n\r\n"
                 "END=\"C:\\P\\c.KSP\"\r\nCOMMENT=\"x\"\r\nHABA=12.5\r\n",
                 kRead},
        ReadCase{"a line that is no keyword ends the reading",
                 "START=\"C:\\P\\a.KSP\"\r\n; note\r\nMIDDLE=\"C:\\P\\b.KSP\"\r\nHABA=30\r\n",
                 "S=C:\\P\\|a|.KSP M=|| E=|| C= W=20 ok=0"},
        ReadCase{"a keyword after a space is not one", "START=\"a.KSP\"\r\n HABA=30\r\n",
                 "S=|a|.KSP M=|| E=|| C= W=20 ok=0"},
        ReadCase{"a keyword without its = is not one", "HABA 30\r\nSTART=\"a.KSP\"\r\n", kEmpty},
        ReadCase{"no closing quote before the end: that pattern stays empty",
                 "START=\"C:\\P\\a.KSP\"\r\nMIDDLE=\"C:\\P\\b.KSP\"\r\nEND=\"C:\\P\\c.KSP\r\n",
                 "S=C:\\P\\|a|.KSP M=C:\\P\\|b|.KSP E=|| C= W=20 ok=0"},
        ReadCase{"HABA=30 as the very last bytes is not taken", "HABA=30", kEmpty},
        ReadCase{"HABA=30 with any byte after it is taken", "HABA=30\n",
                 "S=|| M=|| E=|| C= W=30 ok=0"},
        ReadCase{"a 45-byte comment keeps 39 bytes and reading goes on",
                 "COMMENT=\"" + k45 + "\"\r\nHABA=7\r\n",
                 "S=|| M=|| E=|| C=" + k45.substr(0, 39) + " W=7 ok=0"},
        ReadCase{"a comment cut off by the end of the file is not taken",
                 "COMMENT=\"x\"\r\nCOMMENT=\"abc", "S=|| M=|| E=|| C=x W=20 ok=0"},
        ReadCase{"ASCII text after the closing quote is skipped",
                 "START=\"a.KSP\" trailing words\r\nMIDDLE=\"b.KSP\"\r\n",
                 "S=|a|.KSP M=|b|.KSP E=|| C= W=20 ok=0"},
        ReadCase{"a path of 300 bytes is cut to 259 and the line's rest skipped",
                 "START=\"" + k300 + "\"\r\nHABA=5\r\n",
                 "S=|" + k300.substr(0, 259) + "| M=|| E=|| C= W=5 ok=0"},
        ReadCase{"a folder without a base name names no pattern",
                 "START=\"C:\\dir\\\"\r\nMIDDLE=\"a.KSP\"\r\nEND=\"a.KSP\"\r\n",
                 "S=C:\\dir\\|| M=|a|.KSP E=|a|.KSP C= W=20 ok=0"},
        ReadCase{"a name without a folder or an extension counts as present",
                 "START=\"a\"\r\nMIDDLE=\"b.KSP\"\r\nEND=\"c.KSP\"\r\n",
                 "S=|a| M=|b|.KSP E=|c|.KSP C= W=20 ok=1"},
        ReadCase{"an extension too long for its 12 bytes stays in the base name",
                 "START=\"C:\\P\\a.patternfile\"\r\n",
                 "S=C:\\P\\|a.patternfile| M=|| E=|| C= W=20 ok=0"},
        ReadCase{"an extension of 11 bytes with its dot fits", "START=\"C:\\P\\a.patternfil\"\r\n",
                 "S=C:\\P\\|a|.patternfil M=|| E=|| C= W=20 ok=0"},
        ReadCase{"the value's quote may follow on a later line", "START=\r\n\r\n\"a.KSP\"\r\n",
                 "S=|a|.KSP M=|| E=|| C= W=20 ok=0"},
        ReadCase{"the last occurrence of a keyword wins",
                 "HABA=30\r\nSTART=\"a.KSP\"\r\nHABA=40\r\nSTART=\"b.KSP\"\r\n",
                 "S=|b|.KSP M=|| E=|| C= W=40 ok=0"},
        ReadCase{"line ends of LF alone read the same",
                 "START=\"a.KSP\"\nMIDDLE=\"b.KSP\"\nEND=\"c.KSP\"\nHABA=10\n",
                 "S=|a|.KSP M=|b|.KSP E=|c|.KSP C= W=10 ok=1"},
        ReadCase{"blanks before the width and text after the number", "HABA=  12.5mm\r\n",
                 "S=|| M=|| E=|| C= W=12.5 ok=0"},
        ReadCase{"a width that is no number leaves the width as it was", "HABA=30\r\nHABA=wide\r\n",
                 "S=|| M=|| E=|| C= W=30 ok=0"},
        ReadCase{"a CP932 name whose second byte is a backslash is not split there",
                 "START=\"C:\\\x95\x5C.KSP\"\r\n", "S=C:\\|\x95\x5C|.KSP M=|| E=|| C= W=20 ok=0"},
        ReadCase{"an empty file sets nothing", "", kEmpty}));

// Loading merges into the object and does not clear it first. The second file holds only a width,
// so the patterns and the comment of the first remain and only W changes, from 12.5 to 3. Code
// that wants just the contents of one file needs a fresh object.
TEST_F(DefinitionFileTest, LoadOnlyOverwritesWhatTheFileSets) {
    ASSERT_EQ(LoadBytes(kFull), 1);
    ASSERT_EQ(LoadBytes("HABA=3\r\n"), 1);
    EXPECT_EQ(Summary(def_), "S=C:\\P\\|a|.KSP M=C:\\P\\|b|.KSP E=C:\\P\\|c|.KSP C=x W=3 ok=1");
}

// The full file is loaded first so that there is something to lose: had a failed Load cleared the
// object, the last check would see it.
TEST_F(DefinitionFileTest, AFileThatCannotBeOpenedGivesZeroAndChangesNothing) {
    ASSERT_EQ(LoadBytes(kFull), 1);
    def_.Path().SetFull(folder_.File("missing.KZS").c_str());
    EXPECT_EQ(def_.Load(), 0);
    def_.Path().SetFull(folder_.Path().c_str());  // a folder is not a file
    EXPECT_EQ(def_.Load(), 0);
    EXPECT_EQ(Summary(def_), kRead);
}

TEST_F(DefinitionFileTest, LoadEntryJoinsFolderBaseNameAndExtension) {
    WriteWhole(folder_.File("twelve.KZS"), kFull);
    PathParts parts{};
    // The parts are joined without adding anything between them, so the folder must bring its own
    // closing slash and the extension its own dot.
    const std::string folder = folder_.Path() + "/";
    std::snprintf(parts.folder, sizeof parts.folder, "%s", folder.c_str());
    std::snprintf(parts.baseName, sizeof parts.baseName, "twelve");
    std::snprintf(parts.extension, sizeof parts.extension, ".KZS");
    EXPECT_EQ(def_.LoadEntry(parts), 1);
    // LoadEntry also leaves the joined path in the object, so a later Save would go to the file
    // that was read.
    EXPECT_EQ(def_.Path().Full(), folder_.File("twelve.KZS"));
    EXPECT_EQ(Summary(def_), kRead);
}

// A folder and name that do not fit the path's 260 bytes name no file, even when the
// first 259 bytes happen to name one.
TEST_F(DefinitionFileTest, LoadEntryRefusesAPathTooLongForItsField) {
    const std::string folder = folder_.Path() + "/";
    // Folder and name together fill exactly 259 bytes. With .KZS the path needs 263, and cutting
    // it back to 259 would give precisely the file written on the next line, which holds a full
    // definition. An empty summary at the end proves that this file was not read by mistake.
    const std::string name(kPathSize - folder.size() - 1, 'n');
    WriteWhole(folder_.File(name), kFull);
    PathParts parts{};
    std::snprintf(parts.folder, sizeof parts.folder, "%s", folder.c_str());
    std::snprintf(parts.baseName, sizeof parts.baseName, "%s", name.c_str());
    std::snprintf(parts.extension, sizeof parts.extension, ".KZS");
    EXPECT_EQ(def_.LoadEntry(parts), 0);
    EXPECT_EQ(Summary(def_), kEmpty);
}

// The parts of a stored path with an over-long extension join back to that path.
TEST_F(DefinitionFileTest, AStoredLongExtensionStillNamesItsFile) {
    // The extension with its dot is 12 bytes, one too many for its field, so splitting leaves it
    // in the base name and the extension empty. Joining then gives the same text again.
    const std::string stored = folder_.File("a.patternfile");
    WriteWhole(stored, "x");
    ASSERT_EQ(LoadBytes("START=\"" + stored + "\"\r\n"), 1);
    FilePath joined;
    joined.SetFromParts(def_.StartPattern());
    EXPECT_EQ(std::string(joined.Full()), stored);
    // Equal text is not quite enough: opening the file also shows that the joined path is not
    // taken for one that was cut.
    BufferedFile file;
    EXPECT_EQ(file.OpenRead(joined), 1);
}

// The reader's report, as "kind@offset" items.
class RecordingObserver : public DefinitionReadObserver {
public:
    void OnDefinitionRead(const DefinitionReadEvent& event) override {
        // The names are looked up by the number of the event's kind, so their order must be that
        // of the enumeration. A kind added or moved there needs the same change here, or the
        // reports get wrong names.
        static const char* const kNames[] = {"cannot-open",
                                             "end",
                                             "unknown-keyword",
                                             "no-opening-quote",
                                             "no-closing-quote",
                                             "no-width",
                                             "width-without-end",
                                             "end-in-line",
                                             "cut",
                                             "not-a-number",
                                             "skipped",
                                             "across-lines",
                                             "repeated",
                                             "partly-read",
                                             "out-of-range",
                                             "no-haba",
                                             "lf"};
        text +=
            std::string(kNames[static_cast<int>(event.kind)]) + "@" + std::to_string(event.offset);
        // A negative keyword means that the event belongs to none. The others follow the order of
        // writing: 0 START, 1 MIDDLE, 2 END, 3 COMMENT, 4 HABA.
        if (event.keyword >= 0) {
            text += "#" + std::to_string(event.keyword);
        }
        if (event.text[0] != '\0') {
            text += std::string("'") + event.text + "'";
        }
        // The space also follows the last item, so each expected text in the table ends with one.
        text += " ";
    }
    std::string text;
};

// One row of the report table: expected is the observer's text, with the events in the order they
// arrived.
struct ReportCase {
    const char* comment;
    std::string bytes;
    std::string expected;
};

class Reporting : public DefinitionFileTest, public ::testing::WithParamInterface<ReportCase> {};

// The observer has to be set before LoadBytes, because the events arrive while Load runs.
TEST_P(Reporting, SaysWhereAndWhyReadingStopped) {
    RecordingObserver observer;
    def_.SetReadObserver(&observer);
    EXPECT_EQ(LoadBytes(GetParam().bytes), 1);
    EXPECT_EQ(observer.text, GetParam().expected);
}

// Offsets count bytes from the start of the file, line ends included. The full file has lines of
// 20, 21, 18, 13 and 11 bytes, hence end@83. A width of 45 digits is cut after 39, at offset 5 +
// 39 = 44, and the six digits left over are then read as a new line, which is no keyword. The
// no-haba and lf notes come after the event that ended the reading, and no-haba is left out once
// HABA= was seen, even without a usable width.
INSTANTIATE_TEST_SUITE_P(
    Cases, Reporting,
    ::testing::Values(
        ReportCase{"a whole file ends normally", kFull, "end@83 "},
        ReportCase{"an unknown line, at the start of its text", "HABA=1\r\n; note\r\nHABA=2\r\n",
                   "unknown-keyword@8'; note\r\nHABA=' "},
        ReportCase{"a keyword cut off by the end", "STA", "unknown-keyword@0'STA' no-haba@3#4 "},
        ReportCase{"no opening quote: told where the value starts", "START=\r\n", "no-opening-quote@6#0 no-haba@8#4 "},
        ReportCase{"no closing quote: told at the opening one", "MIDDLE=\"a.KSP", "no-closing-quote@7#1 no-haba@13#4 "},
        ReportCase{"the end right after the closing quote", "END=\"a\"", "end-in-line@7#2 no-haba@7#4 "},
        ReportCase{"no width", "HABA=\r\n", "no-width@5#4 "},
        ReportCase{"a width without a line end", "HABA=30", "width-without-end@5#4 "},
        ReportCase{"a cut comment", "COMMENT=\"" + k45 + "\"\r\n", "cut@49#3 end@57 no-haba@57#4 "},
        ReportCase{"a comment of exactly 39 bytes is not cut",
                   "COMMENT=\"" + k45.substr(0, 39) + "\"\r\n", "end@51 no-haba@51#4 "},
        ReportCase{"a width that is no number", "HABA=x\r\n", "not-a-number@7#4 end@8 "},
        // What an observer hears besides: each place where bytes were not taken as written.
        ReportCase{"a width read in part, its end swallowing a byte", "HABA=12abc\x82\r\n",
                   "partly-read@5#4 skipped@10#4 end@13 "},
        ReportCase{"blanks after a width lose nothing", "HABA=12  \r\n", "end@11 "},
        ReportCase{"a width beyond a double", "HABA=1e999\r\n", "out-of-range@5#4 end@12 "},
        ReportCase{"a width of more than 39 bytes", "HABA=" + std::string(45, '1') + "\r\n",
                   "cut@5#4 unknown-keyword@44'111111\r\n' "},
        ReportCase{"an unquoted value takes the next quoted text: told where it starts",
                   "END=a.KSP\r\nCOMMENT=\"c\"\r\nHABA=1\r\n", "skipped@4#2 end@32 "},
        ReportCase{"text after the closing quote", "END=\"a\" junk\r\nHABA=1\r\n",
                   "skipped@8#2 end@22 "},
        ReportCase{"a value without its closing quote runs into the next line",
                   "START=\"a\r\nEND=\"b\"\r\nHABA=1\r\n", "across-lines@8#0 skipped@15#0 end@27 "},
        ReportCase{"a keyword given twice", "HABA=1\r\nHABA=2\r\n", "repeated@8#4 end@16 "},
        // Every keyword, the first (code 0) too, at the start of its second line.
        ReportCase{"each text keyword given twice",
                   "START=\"a\"\r\nSTART=\"b\"\r\nMIDDLE=\"a\"\r\nMIDDLE=\"b\"\r\n"
                   "END=\"a\"\r\nEND=\"b\"\r\nCOMMENT=\"a\"\r\nCOMMENT=\"b\"\r\nHABA=1\r\n",
                   "repeated@11#0 repeated@34#1 repeated@55#2 repeated@77#3 end@98 "},
        ReportCase{"LF line ends are noted once", "HABA=1\nHABA=2\n", "repeated@7#4 end@14 lf@6 "}));

// A file that cannot be opened gives this one event and no no-haba after it, since nothing was
// read.
TEST_F(DefinitionFileTest, ReportsAFileThatCannotBeOpened) {
    RecordingObserver observer;
    def_.SetReadObserver(&observer);
    def_.Path().SetFull(folder_.File("missing.KZS").c_str());
    EXPECT_EQ(def_.Load(), 0);
    EXPECT_EQ(observer.text, "cannot-open@0 ");
}

// Fills def_ as the saving examples expect.
void FillExample(KazariSenDef& def) {
    FilePath split;
    split.SetFull("C:\\P\\a.KSP");
    split.SplitToParts(&def.StartPattern());
    split.SetFull("C:\\P\\b.KSP");
    split.SplitToParts(&def.MiddlePattern());
    split.SetFull("C:\\P\\c.KSP");
    split.SplitToParts(&def.EndPattern());
    def.SetComment("x");
    def.SetWidth(12.5);
}

TEST_F(DefinitionFileTest, SaveWritesTheFiveLinesAndLoadReadsThemBack) {
    FillExample(def_);
    const std::string path = folder_.File("saved.KZS");
    // 5000 bytes are far more than the 83 that Save writes, so any remainder of the old file would
    // show in the comparison.
    WriteWhole(path, std::string(5000, 'o'));  // the old file is replaced, not overwritten
    def_.Path().SetFull(path.c_str());
    EXPECT_EQ(def_.Save(), 1);
    EXPECT_EQ(ReadWhole(path), kFull);
    // A second object does the reading, so nothing can be left in it from the one that was saved.
    KazariSenDef back;
    back.Path().SetFull(path.c_str());
    EXPECT_EQ(back.Load(), 1);
    EXPECT_EQ(Summary(back), kRead);
}

// 200 / 3 is 66.666..., written as 66.6667, so a width can come back slightly changed after saving
// and loading. The patterns and the comment are empty here and still get their lines, with nothing
// between the quotes.
TEST_F(DefinitionFileTest, SaveWritesTheWidthWithSixSignificantDigits) {
    def_.SetWidth(200.0 / 3.0);
    def_.Path().SetFull(folder_.File("w.KZS").c_str());
    ASSERT_EQ(def_.Save(), 1);
    EXPECT_EQ(ReadWhole(folder_.File("w.KZS")),
              "START=\"\"\r\nMIDDLE=\"\"\r\nEND=\"\"\r\nCOMMENT=\"\"\r\nHABA=66.6667\r\n");
}

TEST_F(DefinitionFileTest, SaveIntoAMissingFolderGivesZero) {
    FillExample(def_);
    def_.Path().SetFull(folder_.File("no/such/folder.KZS").c_str());
    EXPECT_EQ(def_.Save(), 0);
}

// A save that fails (a full disk, a refused replacement) keeps the old file byte for byte
// and leaves no new file beside it.
TEST_F(DefinitionFileTest, SaveWithAFailingWriteKeepsTheOldFile) {
    namespace faults = platform::testing;
    const faults::FaultScope scope;
    FillExample(def_);
    const std::string path = folder_.File("kept.KZS");
    def_.Path().SetFull(path.c_str());
    // The first round fails the very first write, the second lets the writing pass and refuses the
    // replacement instead. Both ways of failing must end the same for the caller.
    for (const bool failReplace : {false, true}) {
        // The added "old" makes the file differ from what Save would write, so an overwritten file
        // cannot pass for a kept one.
        WriteWhole(path, kFull + "old");
        faults::FailWritesAfter(failReplace ? -1 : 0);
        faults::FailReplacements(failReplace);
        EXPECT_EQ(def_.Save(), 0) << failReplace;
        // The faults end before the checks, and so also before the last Save below, which has to
        // succeed.
        faults::ClearFaults();
        EXPECT_EQ(ReadWhole(path), kFull + "old") << failReplace;
        // The folder holds only kept.KZS. A new file left behind by the failed save would make the
        // count 2.
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
            static_cast<void>(entry);
            ++files;
        }
        EXPECT_EQ(files, 1) << failReplace;
    }
    // The same object saves normally after two failures, and the "old" at the end is gone.
    EXPECT_EQ(def_.Save(), 1);
    EXPECT_EQ(ReadWhole(path), kFull);
}

TEST_F(DefinitionFileTest, SetFileKindGivesTheDefinitionExtensionAndDescription) {
    def_.SetFileKind();
    // The extension is given without a dot here, unlike the one in PathParts, which includes it.
    EXPECT_STREQ(def_.Path().Extension(), "KZS");
    EXPECT_STREQ(def_.Path().Description(), "\x8f\xfc\x82\xe8\x90\xfc");  // 飾り線
}

// Stands in for the user: answer is what the handler returns, and asked collects each question so
// that the test can tell whether one was put at all.
struct Question {
    int answer = 0;
    std::vector<std::string> asked;
};

// The context is the pointer given when the handler was set. Caption and text are joined with a
// slash so that one comparison covers both and their order.
int Answer(void* context, const char* text, const char* caption) {
    auto* question = static_cast<Question*>(context);
    question->asked.push_back(std::string(caption) + "/" + text);
    return question->answer;
}

TEST_F(DefinitionFileTest, ConfirmOverwriteAsksOnlyAboutAnExistingFile) {
    Question question;
    FiligraSetQuestionHandler(Answer, &question);
    def_.Path().SetFull(folder_.File("q.KZS").c_str());
    // Without a file there is nothing to lose, so the result is 1 at once and the handler is not
    // called.
    EXPECT_EQ(def_.ConfirmOverwrite(), 1);
    EXPECT_TRUE(question.asked.empty());

    WriteWhole(folder_.File("q.KZS"), kFull);
    // The answer is still 0 from its initial value, so the user has refused.
    EXPECT_EQ(def_.ConfirmOverwrite(), 0);
    question.answer = 1;
    EXPECT_EQ(def_.ConfirmOverwrite(), 1);
    // 上書きしますか？ / ファイルがすでに存在します。
    const std::string expected =
        "\x8f\xe3\x8f\x91\x82\xab\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48/"
        "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x82\xb7\x82\xc5\x82\xc9"
        "\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb7\x81\x42";
    // Two entries for three calls so far: the first call found no file and asked nothing. This has
    // to be checked before the loop below, which adds four more questions.
    EXPECT_EQ(question.asked, (std::vector<std::string>{expected, expected}));

    // Only an answer of 1 (OK) lets the file be overwritten.
    const struct {
        int answer;
        int overwrite;
        const char* comment;
    } answers[] = {
        {1, 1, "OK"},
        {0, 0, "0: no"},
        {2, 0, "2, the usual Cancel code of a message box"},
        {-1, 0, "-1, the answer of a question that could not be asked"},
    };
    for (const auto& row : answers) {
        question.answer = row.answer;
        EXPECT_EQ(def_.ConfirmOverwrite(), row.overwrite) << row.comment;
    }

    // The handler holds a pointer to a local variable, so it is removed before the test returns; a
    // later question would otherwise reach a variable that no longer exists.
    FiligraSetQuestionHandler(nullptr, nullptr);
    EXPECT_EQ(def_.ConfirmOverwrite(), 0);  // nobody to ask: nothing is overwritten
}

}  // namespace
}  // namespace filigra
