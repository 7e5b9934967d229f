// The pattern file: the reader's byte rules, the writer, the overwrite question, the
// fallback folder and the reader's observer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pattern/pattern.h"
#include "platform/fault_injection.h"
#include "platform/posix/posix_host.h"
#include "tests/pattern/pattern_fixtures.h"
#include "tests/platform/temp_folder.h"

namespace filigra {
namespace {

using filigra::testing::Line;
using filigra::testing::MakeRecord;
using filigra::testing::ReadWhole;
using filigra::testing::TempFolder;
using filigra::testing::WriteWhole;
using Records = std::vector<std::string>;

// These constants are built when the program starts, in the order written, so kWorked must stay
// below the two blocks it is joined from.
const std::string kWorkedLine = "<LINE>[3][WIDTH=2][NP=2][XYLIST=0,50,100,50]";
const std::string kWorkedBezier = "<BEZIER>[3][WIDTH=1][NP=4][XYLIST=0,50,25,0,75,100,100,50]";
const std::string kWorked = kWorkedLine + "\r\n" + kWorkedBezier + "\r\n";
// What Describe gives for the two blocks above; the two must be changed together.
const std::string kWorkedLineText = "L w2 n2: 0 50 100 50";
const std::string kWorkedBezierText = "B w1 n4: 0 50 25 0 75 100 100 50";

// A record as text: kind, width, count, then the points up to the last one not zero.
std::string Describe(const ShapeRecord& r) {
    // A kind that is neither line nor Bezier is shown by its number, so an unexpected kind still
    // gives a readable difference.
    std::string text = r.kind == kShapeKindLine     ? "L"
                       : r.kind == kShapeKindBezier ? "B"
                                                    : std::to_string(r.kind);
    text += " w" + std::to_string(r.width) + " n" + std::to_string(r.pointCount) + ":";
    // It stays -1 when all points are zero, and the text then ends at the colon, as in "L w0 n2:".
    // All 16 slots are searched, not just the counted ones, so points stored beyond the count show
    // up as well, while zero points at the end do not.
    std::int32_t last = -1;
    for (std::int32_t i = 0; i < kMaxShapePoints; ++i) {
        if (r.x[i] != 0.0 || r.y[i] != 0.0) {
            last = i;
        }
    }
    for (std::int32_t i = 0; i <= last; ++i) {
        char pair[64];
        // Ten significant digits, so 1234567890123456789 appears as 1.23456789e+18.
        std::snprintf(pair, sizeof(pair), " %.10g %.10g", r.x[i], r.y[i]);
        text += pair;
    }
    // The file format carries neither scale nor colour, so a record just read must have scale 1
    // and colour 0.
    if (r.scale != 1.0 || r.red != 0 || r.green != 0 || r.blue != 0) {
        text += " (not fresh)";
    }
    return text;
}

Records DescribeAll(Pattern& pattern) {
    Records out;
    ShapeRecord record;
    // The loop ends when GetRecord gives 0, so an empty list yields an empty result.
    for (std::int32_t i = 0; pattern.GetRecord(i, record); ++i) {
        out.push_back(Describe(record));
    }
    return out;
}

// The pattern and its temporary folder last for one test, and the tests that loop over cases reuse
// both from case to case.
class PatternFileTest : public ::testing::Test {
protected:
    // Without a name the bytes always go to p.ksp, so a second call replaces the file of the
    // first.
    std::string FileWith(const std::string& bytes, const std::string& name = "p.ksp") {
        const std::string path = folder_.File(name);
        WriteWhole(path, bytes);
        return path;
    }
    Records LoadBytes(const std::string& bytes) {
        pattern_.Path().SetFull(FileWith(bytes).c_str());
        // Load must give 1 for broken contents too: the result says that the file could be read,
        // not that all of it was understood. What was understood shows only in the records
        // returned.
        EXPECT_EQ(pattern_.Load(), 1);
        return DescribeAll(pattern_);
    }

    TempFolder folder_;
    Pattern pattern_;
};

struct ReadCase {
    const char* why;
    std::string bytes;
    Records records;
};

// Points of `count` pairs (i, 100 + i) for i from 0; 17 of them, and what a record keeps
// of those.
std::string Pairs(int count) {
    // Pairs(3) gives "0,100,1,101,2,102". The y is always x + 100, so a swapped or shifted value
    // is easy to see.
    std::string list;
    for (int i = 0; i < count; ++i) {
        list += (i ? "," : "") + std::to_string(i) + "," + std::to_string(100 + i);
    }
    return list;
}
std::string SeventeenPairs() { return Pairs(17); }
// Slots 0 to 14 hold their own pairs. The pair (15, 115) is put in the last slot and then replaced
// there by (16, 116), so 15 is missing from the text.
std::string FirstFifteenAndLast() {
    std::string text;
    for (int i = 0; i < 15; ++i) {
        text += " " + std::to_string(i) + " " + std::to_string(100 + i);
    }
    return text + " 16 116";
}

// The cases share one pattern of failure: the first thing the reader cannot accept drops the block
// being read and ends the reading, while blocks finished before it stay. A block is finished when
// the announced number of fields has been read, not when the next header appears.
const std::vector<ReadCase>& ReadCases() {
    // Values carry over from block to block. In the missing field case, the last line block gives
    // only NP=2, so it takes width 3 and four points from the Bezier block before it. In the odd
    // list case, 5,6,7 overwrites three of the four values 1,2,3,4 and leaves the 4. The 22-digit
    // coordinate keeps its first 19 digits, loses the 20th, and the remaining "12" becomes a value
    // of its own.
    static const std::vector<ReadCase> cases = {
        {"the worked example", kWorked, {kWorkedLineText, kWorkedBezierText}},
        {"no CR LF at all", kWorkedLine + kWorkedBezier, {kWorkedLineText, kWorkedBezierText}},
        {"an empty file", "", {}},
        {"a file without <", "WIDTH=2 [NP=2]\r\n", {}},
        {"bytes before, between blocks and between fields",
         "junk\r\n" + kWorkedLine + " ; x \r\n<LINE>[3] a [WIDTH=2]b[NP=2]\t[XYLIST=0,50,100,50]",
         {kWorkedLineText, kWorkedLineText}},
        {"blank bytes inside every token are dropped",
         "< LI\r\nNE >[ 3\t][WID TH=\x01 2][N\nP=2][XY LIST= 0 ,5 0,10\x1f"
         "0,50]",
         {"L w2 n2: 0 50 100 50"}},
        {"fields in any order", "<LINE>[3][XYLIST=0,50,100,50][NP=2][WIDTH=2]", {kWorkedLineText}},
        {"a repeated field: the last wins",
         "<LINE>[4][WIDTH=1][NP=2][WIDTH=7][XYLIST=0,50,100,50]",
         {"L w7 n2: 0 50 100 50"}},
        {"a missing field keeps the block before's value, WIDTH 1 at first",
         "<LINE>[2][NP=2][XYLIST=0,50,100,50]<BEZIER>[3][WIDTH=3][NP=4][XYLIST=1,2,3,4,5,6,7,8]"
         "<LINE>[1][NP=2]",
         {"L w1 n2: 0 50 100 50", "B w3 n4: 1 2 3 4 5 6 7 8", "L w3 n2: 1 2 3 4 5 6 7 8"}},
        {"a field count of 0 ends the reading and drops its block",
         kWorkedLine + "<LINE>[0][WIDTH=1]" + kWorkedLine,
         {kWorkedLineText}},
        {"a field count without a number reads as 0",
         kWorkedLine + "<LINE>[x]" + kWorkedLine,
         {kWorkedLineText}},
        {"a field count one too large meets the next block and stops",
         kWorkedLine + "<LINE>[4][WIDTH=2][NP=2][XYLIST=0,50,100,50]" + kWorkedLine,
         {kWorkedLineText}},
        {"a field count one too large at the end of the file",
         kWorkedLine + "<LINE>[4][WIDTH=2][NP=2][XYLIST=0,50,100,50]\r\n",
         {kWorkedLineText}},
        {"an unknown header ends the reading",
         kWorkedLine + "<CIRCLE>[1][NP=2]" + kWorkedLine,
         {kWorkedLineText}},
        {"a header in lower case is unknown",
         kWorkedLine + "<line>" + kWorkedLine,
         {kWorkedLineText}},
        {"an unknown keyword ends the reading",
         kWorkedLine + "<LINE>[1][COLOR=3]" + kWorkedLine,
         {kWorkedLineText}},
        {"a keyword in lower case is unknown", "<LINE>[1][np=2]", {}},
        {"the file ending inside the point list drops the block",
         kWorkedLine + "<LINE>[3][WIDTH=2][NP=2][XYLIST=0,50,10",
         {kWorkedLineText}},
        {"the file ending inside a header", kWorkedLine + "<LIN", {kWorkedLineText}},
        {"the file ending before the field count", kWorkedLine + "<LINE>", {kWorkedLineText}},
        {"the file ending inside a value", kWorkedLine + "<LINE>[1][WIDTH=2", {kWorkedLineText}},
        {"17 pairs: pair 16 is overwritten by pair 17 in point 15",
         "<BEZIER>[2][NP=16][XYLIST=" + SeventeenPairs() + "]",
         {"B w1 n16:" + FirstFifteenAndLast()}},
        {"NP above 16 is kept as 16, the block stays",
         "<BEZIER>[2][NP=17][XYLIST=" + SeventeenPairs() + "]",
         {"B w1 n16:" + FirstFifteenAndLast()}},
        {"an odd number of values: the last point keeps its y",
         "<LINE>[1][XYLIST=1,2,3,4]<LINE>[2][NP=2][XYLIST=5,6,7]",
         {"L w1 n0: 1 2 3 4", "L w1 n2: 5 6 7 4"}},
        {"NP 2 with three pairs stores three points",
         "<LINE>[2][NP=2][XYLIST=1,2,3,4,5,6]",
         {"L w1 n2: 1 2 3 4 5 6"}},
        {"values without a number read as 0",
         "<LINE>[3][WIDTH=abc][NP=][XYLIST=x,7,,9]",
         {"L w0 n0: 0 7 0 9"}},
        {"a negative NP is stored as read", "<LINE>[1][NP=-3]", {"L w1 n-3:"}},
        {"a token keeps its first 19 bytes; the rest is skipped",
         "<LINE>[2][WIDTH=0000000000000000000012][NP=2]",
         {"L w0 n2:"}},
        {"a value keeps 19 bytes, drops the next and reads on",
         "<LINE>[1][XYLIST=1234567890123456789012,5]",
         {"L w1 n0: 1.23456789e+18 12 5 0"}},
        {"bytes above 0x7F are significant", "<LI\x82NE>[1][NP=2]", {}},
    };
    return cases;
}

// One pattern reads the cases in turn, which also tests that nothing survives from one Load to the
// next: the empty file gives no records after the worked example, and the first block without a
// width gets 1 although the case before it ended with 7.
TEST_F(PatternFileTest, ReaderRules) {
    for (const ReadCase& c : ReadCases()) {
        EXPECT_EQ(LoadBytes(c.bytes), c.records) << c.why;
    }
}

TEST_F(PatternFileTest, LoadOfAMissingFileGivesZeroAndKeepsTheList) {
    // The fallback cross is only a quick way to have two records in the list, so that a Load which
    // emptied it would be noticed.
    ASSERT_EQ(pattern_.LoadFallbackCross(), 1);
    pattern_.Path().SetFull(folder_.File("missing.ksp").c_str());
    EXPECT_EQ(pattern_.Load(), 0);
    EXPECT_EQ(pattern_.GetCount(), 2);
}

TEST_F(PatternFileTest, SaveWritesTheWorkedExampleByteForByte) {
    ShapeRecord bezier = MakeRecord(kShapeKindBezier, {{0, 50}, {25, 0}, {75, 100}, {100, 50}});
    ASSERT_EQ(pattern_.AppendRecord(Line({0, 50}, {100, 50}, 2)), 1);
    ASSERT_EQ(pattern_.AppendRecord(bezier), 1);
    const std::string path = folder_.File("out.ksp");
    // The old file is longer than the new one, so any bytes left over from it would show in the
    // comparison.
    WriteWhole(path, "an older and much longer file that Save replaces entirely\r\n");
    pattern_.Path().SetFull(path.c_str());
    ASSERT_EQ(pattern_.Save(), 1);
    // The saved bytes are held against a stored file and against kWorked, which also keeps those
    // two in step with each other.
    EXPECT_EQ(ReadWhole(path), ReadWhole(FILIGRA_TEST_DATA "/pattern/worked_example.ksp"));
    EXPECT_EQ(ReadWhole(path), kWorked);

    // A second pattern reads the file back, so the records compared can only have come from the
    // file.
    Pattern back;
    back.Path().SetFull(path.c_str());
    ASSERT_EQ(back.Load(), 1);
    EXPECT_EQ(DescribeAll(back), (Records{kWorkedLineText, kWorkedBezierText}));
}

TEST_F(PatternFileTest, SaveWritesSixSignificantDigitsAndOnlyTheCountedPoints) {
    // 100 / 3 is written as 33.3333, and that is also what a later Load gets: a save and a load
    // may change a coordinate beyond its sixth digit.
    ShapeRecord line = Line({100.0 / 3.0, 12.5}, {100.0, -0.25});
    line.scale = 3.0;  // neither scale nor colour is stored
    line.red = 9;
    ShapeRecord bezier = MakeRecord(kShapeKindBezier, {{1, 2}, {3, 4}, {5, 6}});
    // The third point (5, 6) is still in the record but beyond the count, so it is not written and
    // is gone after loading.
    bezier.pointCount = 2;
    ShapeRecord unknown = Line({0, 0}, {1, 1});
    unknown.kind = 7;
    ASSERT_EQ(pattern_.AppendRecord(line), 1);
    ASSERT_EQ(pattern_.AppendRecord(unknown), 1);  // skipped
    ASSERT_EQ(pattern_.AppendRecord(bezier), 1);
    const std::string path = folder_.File("digits.ksp");
    pattern_.Path().SetFull(path.c_str());
    // A record of a kind without a shape is left out and the save still succeeds, unlike a record
    // that its shape refuses.
    ASSERT_EQ(pattern_.Save(), 1);
    EXPECT_EQ(ReadWhole(path),
              "<LINE>[3][WIDTH=1][NP=2][XYLIST=33.3333,12.5,100,-0.25]\r\n"
              "<BEZIER>[3][WIDTH=1][NP=2][XYLIST=1,2,3,4]\r\n");
    ASSERT_EQ(pattern_.Load(), 1);
    // Load put two records in place of the three that were in memory, since the skipped one never
    // reached the file.
    EXPECT_EQ(DescribeAll(pattern_),
              (Records{"L w1 n2: 33.3333 12.5 100 -0.25", "B w1 n2: 1 2 3 4"}));
}

TEST_F(PatternFileTest, ARecordOfMoreThanSixteenPairsSavesSixteen) {
    // NP=17 is stored as 16, so the saved block below says NP=16.
    LoadBytes("<BEZIER>[2][NP=17][XYLIST=" + SeventeenPairs() + "]");
    const std::string path = folder_.File("sixteen.ksp");
    pattern_.Path().SetFull(path.c_str());
    ASSERT_EQ(pattern_.Save(), 1);
    std::string list;
    for (int i = 0; i < 15; ++i) {
        list += std::to_string(i) + "," + std::to_string(100 + i) + ",";
    }
    // The field count is 3 and WIDTH=1 is written although the block read had only two fields: the
    // writer puts out the value in use, given or not.
    EXPECT_EQ(ReadWhole(path), "<BEZIER>[3][WIDTH=1][NP=16][XYLIST=" + list + "16,116]\r\n");
}

TEST_F(PatternFileTest, SaveStopsAtARecordItsShapeRefuses) {
    ASSERT_EQ(pattern_.AppendRecord(Line({0, 0}, {1, 1})), 1);
    // A line of three points is what the line shape refuses. It stands between two good records to
    // show that the save ends there instead of skipping it.
    ASSERT_EQ(pattern_.AppendRecord(MakeRecord(kShapeKindLine, {{0, 0}, {1, 1}, {2, 2}})), 1);
    ASSERT_EQ(pattern_.AppendRecord(Line({5, 5}, {6, 6})), 1);
    pattern_.Path().SetFull(folder_.File("refused.ksp").c_str());
    EXPECT_EQ(pattern_.Save(), 0);
    // The 5 can only come from the third record. The check holds whether the failed save left no
    // file or a partial one.
    EXPECT_EQ(ReadWhole(folder_.File("refused.ksp")).find("XYLIST=5"), std::string::npos);
}

TEST_F(PatternFileTest, SaveIntoAMissingFolderGivesZero) {
    ASSERT_EQ(pattern_.AppendRecord(Line({0, 0}, {1, 1})), 1);
    // Save does not create the folders in its path.
    pattern_.Path().SetFull(folder_.File("no/such/folder.ksp").c_str());
    EXPECT_EQ(pattern_.Save(), 0);
}

// A save that fails keeps the old file byte for byte and leaves no new file beside it:
// the new file replaces the old one only when it was written whole.
TEST_F(PatternFileTest, SaveWithAFailingWriteKeepsTheOldFile) {
    namespace faults = platform::testing;
    const faults::FaultScope scope;
    // About 2900 bytes: one whole buffer reaches the file before the flush.
    for (double x = 0.0; x < 50.0; x += 1.0) {
        ASSERT_EQ(pattern_.AppendRecord(Line({x, 10}, {x + 50, 90}, 3)), 1);
    }
    const std::string path = folder_.File("kept.ksp");
    const std::string old = kWorked;
    pattern_.Path().SetFull(path.c_str());
    const struct {
        // The number of writes that succeed before one fails, so 0 makes the very first fail and 1
        // lets a single one through.
        std::int64_t writesBeforeFailure;  // -1: no write fails
        bool failReplace;
        bool refusedRecord;
        const char* why;
    } cases[] = {
        {0, false, false, "the first whole buffer fails, as on a full disk"},
        {1, false, false, "the buffer is written, the flush fails"},
        {-1, true, false, "every write succeeds, the system refuses to replace the file"},
        {-1, false, true, "a record the shape refuses ends the save after others were written"},
    };
    for (const auto& c : cases) {
        // The old file is put back before the faults are switched on, as writing it could
        // otherwise fail too.
        WriteWhole(path, old);
        // The refused record goes to the end, behind 50 good ones, and stays in the pattern
        // afterwards. The case that adds it must therefore remain the last.
        if (c.refusedRecord) {
            ASSERT_EQ(pattern_.AppendRecord(MakeRecord(kShapeKindLine, {{0, 0}, {1, 1}, {2, 2}})),
                      1);
        }
        faults::FailWritesAfter(c.writesBeforeFailure);
        faults::FailReplacements(c.failReplace);
        EXPECT_EQ(pattern_.Save(), 0) << c.why;
        // The faults end right after the save, so they cannot touch the reading back or the next
        // case.
        faults::ClearFaults();
        EXPECT_EQ(ReadWhole(path), old) << c.why;
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
            static_cast<void>(entry);
            ++files;
        }
        // The one file is the old one. A second would be a partly written new file that the failed
        // save had left behind.
        EXPECT_EQ(files, 1) << c.why;
    }
    // This drops the refused record, leaving the 50 good ones; the same pattern then saves without
    // trouble once the faults are off.
    pattern_.SetCount(50);
    EXPECT_EQ(pattern_.Save(), 1);
    // The case that fails at the flush needs output longer than one buffer, so the test checks
    // that the file has really grown past 2048 bytes.
    EXPECT_GT(ReadWhole(path).size(), 2048u);
}

struct Question {
    int answer = 1;
    int asked = 0;
    std::string text;
    std::string caption;
    static int Ask(void* context, const char* text, const char* caption) {
        // The handler is a plain function, so the object it belongs to travels as the context
        // pointer given when it was installed.
        auto* self = static_cast<Question*>(context);
        ++self->asked;
        self->text = text;
        self->caption = caption;
        return self->answer;
    }
};

TEST_F(PatternFileTest, ConfirmOverwriteAsksOnlyAboutAnExistingFile) {
    Question question;
    // The handler is kept outside the pattern and points at a local object, so it has to be taken
    // out again before this test returns.
    FiligraSetQuestionHandler(&Question::Ask, &question);
    pattern_.Path().SetFull(folder_.File("new.ksp").c_str());
    EXPECT_EQ(pattern_.ConfirmOverwrite(), 1);
    // For a file that does not exist the result is 1 without any question, so the answer 1 alone
    // would not prove that nobody was asked.
    EXPECT_EQ(question.asked, 0);

    pattern_.Path().SetFull(FileWith(kWorked).c_str());
    EXPECT_EQ(pattern_.ConfirmOverwrite(), 1);
    EXPECT_EQ(question.asked, 1);
    // "ファイルがすでに存在します。" and "上書きしますか？" in CP932.
    EXPECT_EQ(question.text,
              "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x82\xb7\x82\xc5\x82\xc9\x91\xb6\x8d\xdd"
              "\x82\xb5\x82\xdc\x82\xb7\x81\x42");
    EXPECT_EQ(question.caption, "\x8f\xe3\x8f\x91\x82\xab\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48");
    question.answer = 0;
    EXPECT_EQ(pattern_.ConfirmOverwrite(), 0);
    FiligraSetQuestionHandler(nullptr, nullptr);
    // No handler: Cancel.
    EXPECT_EQ(pattern_.ConfirmOverwrite(), 0);
}

TEST_F(PatternFileTest, LoadFromEntryTriesTheFallbackFolderOnce) {
    ASSERT_TRUE(std::filesystem::create_directory(folder_.File("fallback")));
    WriteWhole(folder_.File("fallback/cross.KSP"), kWorkedLine);
    PathParts parts{};
    // The folder ends in a slash and the extension begins with a dot, as the full path is expected
    // to be simply the three parts joined.
    std::snprintf(parts.folder, sizeof(parts.folder), "%s/nowhere/", folder_.Path().c_str());
    std::snprintf(parts.baseName, sizeof(parts.baseName), "cross");
    std::snprintf(parts.extension, sizeof(parts.extension), ".KSP");
    const std::string fallback = folder_.File("fallback/");
    // The entry's own folder does not exist, so this 1 can only come from the second attempt in
    // the fallback folder.
    EXPECT_EQ(pattern_.LoadFromEntry(parts, fallback.c_str()), 1);
    EXPECT_EQ(DescribeAll(pattern_), (Records{kWorkedLineText}));
    // The path now names the file that was really loaded, not the one in the entry, and a later
    // Save would write there.
    EXPECT_EQ(std::string(pattern_.Path().Full()), fallback + "cross.KSP");

    // Found where the entry says: the fallback is not tried.
    std::snprintf(parts.folder, sizeof(parts.folder), "%s", fallback.c_str());
    // With a fallback folder that does not exist, success proves that the entry's own folder was
    // used.
    EXPECT_EQ(pattern_.LoadFromEntry(parts, "/nowhere/"), 1);
    EXPECT_EQ(std::string(pattern_.Path().Full()), fallback + "cross.KSP");

    // Neither: 0, the list as it was.
    std::snprintf(parts.baseName, sizeof(parts.baseName), "absent");
    EXPECT_EQ(pattern_.LoadFromEntry(parts, fallback.c_str()), 0);
    // The one record from the load before is still there, so two failed attempts do not empty the
    // list.
    EXPECT_EQ(pattern_.GetCount(), 1);
}

// Records what the reader reports, as texts.
class Log : public PatternReadObserver {
public:
    void OnRecord(std::int32_t index, const ShapeRecord&, std::uint32_t offset) override {
        // The offset is that of the byte that completed the record, which is the "]" of its last
        // field.
        events.push_back("record " + std::to_string(index) + " @" + std::to_string(offset));
    }
    // A notice leaves the reading going and the record is still stored; a stop below is the last
    // event of its load.
    void OnNotice(PatternReadIssue issue, std::uint32_t offset) override {
        events.push_back(std::string("notice ") + PatternReadIssueName(issue) + " @" +
                         std::to_string(offset));
    }
    void OnStop(PatternReadIssue issue, std::uint32_t offset) override {
        events.push_back(std::string("stop ") + PatternReadIssueName(issue) + " @" +
                         std::to_string(offset));
    }
    std::vector<std::string> events;
};

TEST_F(PatternFileTest, TheObserverHearsRecordsNoticesAndWhyReadingStopped) {
    struct Case {
        // An offset is the byte at which the reader could decide. The second record of the worked
        // example starts at 46, after 44 bytes and CR LF, and its 58 bytes end at 103. An unknown
        // keyword is known at its "=", here byte 15, and a file that ends too early is reported at
        // its length, 44 + 17 = 61.
        std::string bytes;
        std::vector<std::string> events;
        const char* why;
    };
    // kWorkedLine is 44 bytes; its "]" is at offset 43.
    const Case cases[] = {
        {kWorked, {"record 0 @43", "record 1 @103"}, "a normal end is no stop"},
        {kWorkedLine + "<CIRCLE>", {"record 0 @43", "stop unknown header @51"}, "header"},
        {kWorkedLine + "<LINE>[0]", {"record 0 @43", "stop field count below 1 @52"}, "count"},
        {"<LINE>[1][COLOR=", {"stop unknown keyword @15"}, "keyword"},
        {kWorkedLine + "<LINE>[3][WIDTH=2",
         {"record 0 @43", "stop file ended inside a block @61"},
         "end"},
        {"<LINE>[2][NP=20][WIDTH=x]",
         {"notice more than 16 points @15", "notice value is not a number @24", "record 0 @24"},
         "notices do not stop"},
        {"<BEZIER>[1][XYLIST=" + SeventeenPairs() + "]",
         {"notice more than 16 points @" + std::to_string(19 + SeventeenPairs().size()),
          "record 0 @" + std::to_string(19 + SeventeenPairs().size())},
         "17 pairs"},
        {"<BEZIER>[2][NP=16][XYLIST=" + Pairs(16) + "]",
         {"record 0 @" + std::to_string(26 + Pairs(16).size())},
         "16 points fill a record: nothing to notice"},
    };
    for (const Case& c : cases) {
        Log log;
        // The pattern keeps a pointer to this log, which lives for one round only, so the observer
        // is taken off again before the round ends.
        pattern_.SetReadObserver(&log);
        const Records observed = LoadBytes(c.bytes);
        pattern_.SetReadObserver(nullptr);
        EXPECT_EQ(log.events, c.events) << c.why;
        // The same bytes are read again with no observer and must give the same records, so
        // watching has no influence on the reading.
        EXPECT_EQ(LoadBytes(c.bytes), observed) << c.why << ": the observer changes nothing";
    }
}

// Records the findings, as "name @offset-end value" texts, and whether any loses.
class FindingLog : public PatternReadObserver {
public:
    // Only this method is overridden; the other reports fall back on what the base class does with
    // them.
    void OnFinding(const PatternFinding& f) override {
        char value[32];
        // Six digits at most, so the integer 2147483647 appears as 2.14748e+09 and an infinite
        // coordinate as inf.
        std::snprintf(value, sizeof value, "%g", f.value);
        findings.push_back(std::string(PatternFindingName(f.kind)) + " @" +
                           std::to_string(f.offset) + "-" + std::to_string(f.end) + " " + value);
        // One losing finding is enough, and later harmless ones do not clear the flag.
        loses = loses || PatternFindingLoses(f.kind);
    }
    std::vector<std::string> findings;
    bool loses = false;
};

TEST_F(PatternFileTest, TheObserverFindsWhatWasNotTakenAsWritten) {
    // The end offset is one past the last byte. In the case with nan, the value starts at 24 + 8 +
    // 2 = 34 and takes three bytes, which gives 34-37.
    const std::string np2 = "<LINE>[3][WIDTH=1][NP=2]";  // 24 bytes; XYLIST= starts at 24
    struct Case {
        const char* why;
        std::string bytes;
        std::vector<std::string> findings;
        bool loses;
    };
    // In the unclosed list the last value starts at 42 and runs to the "]" of the next block's
    // "[3]" at 54. It reads as 50, the first block is then complete, and the bytes from 55 to the
    // end at 91 are skipped text, so the second line is lost. A width of 22 digits keeps 18 zeros
    // and the 1, hence the value 1. A field that is merely not given takes the earlier value and
    // counts as no loss.
    const Case cases[] = {
        {"the worked example", kWorked, {}, false},
        {"an unclosed list swallows the next block up to its \"[3]\"",
         "<LINE>[3][WIDTH=10][NP=2][XYLIST=0,50,100,50\r\n<LINE>[3][WIDTH=10][NP=2][XYLIST=0,"
         "40,100,40]",
         {"blank inside a value @42-54 50", "number read only in part @42-54 50",
          "skipped text @55-91 0"},
         true},
        {"a number read in part", "<LINE>[3][WIDTH=10x0][NP=2][XYLIST=0,50,100,50]",
         {"number read only in part @16-20 10"}, true},
        {"widths and counts that are no integers",
         "<LINE>[3][WIDTH=1e400][NP=2x][XYLIST=0,50,100,50]<LINE>[3][WIDTH=12.5][NP=2]"
         "[XYLIST=0,50,100,50]",
         {"number read only in part @16-21 1", "number read only in part @26-28 2",
          "number read only in part @65-69 12"},
         true},
        {"integers and reals beyond their types",
         "<LINE>[3][WIDTH=99999999999][NP=2][XYLIST=0,1e999,100,1e-999]",
         {"number out of range @16-27 2.14748e+09", "number out of range @44-49 inf",
          "number out of range @54-60 0"},
         true},
        {"a coordinate written as not finite", np2 + "[XYLIST=0,nan,100,50]",
         {"not a finite number @34-37 nan"}, true},
        // The dropped "1" is followed by ",": an empty value (a notice) becomes x2.
        {"a coordinate of 20 bytes: its last byte is dropped, the rest shifts",
         np2 + "[XYLIST=0,50,100,50.00000000000000001,7]",
         {"value longer than 19 bytes @41-61 50", "points beyond NP= @63-64 2"},
         true},
        {"a 19-byte coordinate is whole", np2 + "[XYLIST=0,50,100,50.0000000000000001]", {}, false},
        {"a width of more than 19 bytes: the rest is skipped",
         "<LINE>[3][WIDTH=0000000000000000001234][NP=2][XYLIST=0,50,100,50]",
         {"value longer than 19 bytes @16-38 1"}, true},
        {"an odd list", np2 + "[XYLIST=0,50,100]",
         {"coordinate missing @40-41 2", "fewer points than NP= @40-41 2"}, true},
        {"fewer pairs than NP", np2 + "[XYLIST=0,50]", {"fewer points than NP= @36-37 2"}, true},
        {"pairs beyond NP", np2 + "[XYLIST=0,50,100,50,3,4]", {"points beyond NP= @47-48 2"},
         true},
        {"text between blocks and inside a block",
         "junk<LINE>x[3][WIDTH=1]y[NP=2][XYLIST=0,50,100,50]z",
         {"skipped text @0-4 0", "skipped text @10-11 0", "skipped text @23-24 0",
          "skipped text @50-51 0"},
         true},
        {"a field given twice", "<LINE>[4][WIDTH=1][WIDTH=2][NP=2][XYLIST=0,50,100,50]",
         {"field given twice @18-27 0"}, true},
        {"the notes lose nothing: a mark, blanks inside a number and a keyword, LF ends",
         "\xEF\xBB\xBF<LINE>[3][WID TH=1 0][NP=2][XYLIST=0,5 0,100,50]\n<LINE>[1][NP=2]\n",
         {"byte-order mark @0-3 0", "blank inside a value @13-20 0",
          "blank inside a value @20-23 10", "blank inside a value @40-43 50",
          "field not given @52-53 10", "field not given @52-53 2", "LF line end @51-52 0"},
         false},
        {"a list never given: NP points from nowhere", "<LINE>[2][WIDTH=1][NP=2]",
         {"field not given @0-1 0", "fewer points than NP= @0-1 2"}, true},
    };
    for (const Case& c : cases) {
        FindingLog log;
        // As in the test above, the log must be detached before it goes out of scope at the end of
        // the round.
        pattern_.SetReadObserver(&log);
        const Records observed = LoadBytes(c.bytes);
        pattern_.SetReadObserver(nullptr);
        EXPECT_EQ(log.findings, c.findings) << c.why;
        // Checked apart from the list, because findings may be present without any loss, as in the
        // case with the mark, the blanks and the LF ends.
        EXPECT_EQ(log.loses, c.loses) << c.why;
        EXPECT_EQ(LoadBytes(c.bytes), observed) << c.why << ": the observer changes nothing";
    }
}

TEST_F(PatternFileTest, LocateOffsetGivesLineAndColumn) {
    FilePath path;
    // Three lines of nine bytes in all, one ended by CR LF and one by LF alone, so both ways of
    // ending a line are met.
    path.SetFull(FileWith("ab\r\ncd\nef").c_str());
    struct Case {
        std::uint32_t offset;
        TextPosition expected;
    };
    const Case cases[] = {{0, {1, 1}}, {2, {1, 3}}, {4, {2, 1}}, {8, {3, 2}}, {50, {3, 3}}};
    for (const Case& c : cases) {
        // Zero is no valid line or column, so a position that was never filled in cannot pass the
        // comparison.
        TextPosition at{0, 0};
        ASSERT_EQ(LocateOffset(path, c.offset, &at), 1);
        EXPECT_EQ(at.line, c.expected.line) << c.offset;
        EXPECT_EQ(at.column, c.expected.column) << c.offset;
    }
}

}  // namespace
}  // namespace filigra
