// Editing a pattern: records changed, moved and removed, drawing directly and through
// the view, highlighting, point markers, hit tests, and the pattern catalogue.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pattern/pattern.h"
#include "tests/pattern/pattern_fixtures.h"
#include "render/trace_recorder.h"

namespace filigra {
namespace {

using testing::Coordinates;
using testing::Line;
using testing::MakeRecord;
using testing::TraceLine;
using Trace = std::vector<std::string>;

// Colours are plain integers with red in the lowest byte and green in the next, so an override of
// (0, 255, 0) is recorded as 255 * 256 = 65280.
constexpr std::int32_t kRed = 255;
constexpr std::int32_t kGreen = 255 * 256;

// Every test starts with an empty pattern and a recorder that turns drawing into text lines, so
// drawing is checked by comparing text.
class PatternEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ResetPen takes no object, so what it resets lives outside the fixture and would
        // otherwise carry over from the test before.
        testing::ResetPen();
        recorder_.Install();
    }

    // Records of widths 1, 2, 3 ...: line i from (10 i, 0) to (10 i, 10).
    void AddLines(std::int32_t n) {
        // The width doubles as a name tag: record i carries width i + 1, so Widths() shows which
        // records are left and in what order. A failing ASSERT here leaves only this helper, not
        // the calling test.
        for (std::int32_t i = 0; i < n; ++i) {
            ASSERT_EQ(pattern_.AppendRecord(Line({10.0 * i, 0}, {10.0 * i, 10}, i + 1)), 1);
        }
    }
    std::vector<std::int32_t> Widths() {
        std::vector<std::int32_t> widths;
        ShapeRecord record;
        // GetRecord giving 0 past the last record ends the loop, so the list is read without
        // relying on GetCount.
        for (std::int32_t i = 0; pattern_.GetRecord(i, record); ++i) {
            widths.push_back(record.width);
        }
        return widths;
    }
    ShapeRecord Record(std::int32_t index) {
        ShapeRecord record;
        // If GetRecord fails, the caller gets zeros instead of indeterminate values. The check is
        // an EXPECT because an ASSERT cannot be used in a function that returns a value.
        std::memset(&record, 0, sizeof(record));
        EXPECT_EQ(pattern_.GetRecord(index, record), 1);
        return record;
    }

    tools::TraceRecorder recorder_;
    Pattern pattern_;
};

TEST_F(PatternEditTest, RemoveRecordMovesTheLaterRecordsDown) {
    struct Case {
        std::int32_t index;
        int result;
        std::vector<std::int32_t> widths;
        const char* why;
    };
    // The two refused indices are the nearest ones outside 0 to 2, and for them the widths must
    // come back unchanged.
    const Case cases[] = {
        {0, 1, {2, 3}, "the first of three: the others move down"},
        {2, 1, {1, 2}, "the last only shortens the list"},
        {1, 1, {1, 3}, "one in the middle"},
        {3, 0, {1, 2, 3}, "past the end"},
        {-1, 0, {1, 2, 3}, "negative"},
    };
    for (const Case& c : cases) {
        // One pattern serves all the cases, so it is emptied and refilled to three records before
        // each removal.
        pattern_.SetCount(0);
        AddLines(3);
        EXPECT_EQ(pattern_.RemoveRecord(c.index), c.result) << c.why;
        EXPECT_EQ(Widths(), c.widths) << c.why;
        // Neither emptying nor removing gives storage back: the capacity stays 10 while the count
        // goes between 0 and 3.
        EXPECT_EQ(pattern_.GetCapacity(), 10) << c.why;
    }
}

TEST_F(PatternEditTest, ReplaceRecordAndGetRecordAndShapeKeepToTheList) {
    AddLines(2);
    EXPECT_EQ(pattern_.ReplaceRecord(1, Line({0, 0}, {1, 1}, 9)), 1);
    // With two records, index 2 is one past the end. Replacing there is refused and does not
    // append, as the widths 1 and 9 on the next line show.
    EXPECT_EQ(pattern_.ReplaceRecord(2, Line({0, 0}, {1, 1}, 9)), 0);
    EXPECT_EQ(Widths(), (std::vector<std::int32_t>{1, 9}));

    ShapeRecord record;
    // The shape is compared by address: looking up a record hands out the same object that
    // ShapeForKind gives for its kind.
    EXPECT_EQ(pattern_.GetRecordAndShape(1, record), pattern_.ShapeForKind(kShapeKindLine));
    EXPECT_EQ(record.width, 9);
    EXPECT_EQ(pattern_.GetRecordAndShape(2, record), nullptr);
    ShapeRecord unknown = Line({0, 0}, {1, 1});
    unknown.kind = 4;
    ASSERT_EQ(pattern_.AppendRecord(unknown), 1);
    // Index 2 now holds a record, so this null comes from the kind having no shape, while the null
    // for index 2 above came from the missing record. Appending does not check the kind.
    EXPECT_EQ(pattern_.GetRecordAndShape(2, record), nullptr);
}

TEST_F(PatternEditTest, TranslateRecordMovesAllSixteenPoints) {
    ShapeRecord record = Line({1, 2}, {3, 4});
    // Points 2 to 15 lie beyond the line's own two, and are filled so that the test sees whether
    // they move as well.
    for (std::int32_t i = 2; i < kMaxShapePoints; ++i) {
        record.x[i] = i;
        record.y[i] = -i;
    }
    ASSERT_EQ(pattern_.AppendRecord(record), 1);
    EXPECT_EQ(pattern_.TranslateRecord(0, 10, -20), 1);
    std::vector<double> expected = {11, -18, 13, -16};
    // Point 2, for example, goes from (2, -2) to (12, -22).
    for (std::int32_t i = 2; i < kMaxShapePoints; ++i) {
        expected.push_back(i + 10.0);
        expected.push_back(-i - 20.0);
    }
    EXPECT_EQ(Coordinates(Record(0), kMaxShapePoints), expected);
    EXPECT_EQ(pattern_.TranslateRecord(1, 1, 1), 0);
}

TEST_F(PatternEditTest, PointOperationsTakeOnlyPointsBelowTheCount) {
    ASSERT_EQ(pattern_.AppendRecord(Line({-2.7, 3.9}, {5, 6})), 1);
    std::int32_t x = 0;
    std::int32_t y = 0;
    EXPECT_EQ(pattern_.GetPoint(0, 0, &x, &y), 1);
    EXPECT_EQ(x, -2);  // toward zero
    EXPECT_EQ(y, 3);
    EXPECT_EQ(pattern_.GetPoint(0, 2, &x, &y), 0);
    EXPECT_EQ(pattern_.GetPoint(0, -1, &x, &y), 0);
    EXPECT_EQ(pattern_.GetPoint(1, 0, &x, &y), 0);

    // The arguments are a distance, not a target: (5, 6) moved by (4, -6) gives (9, 0).
    EXPECT_EQ(pattern_.MovePoint(0, 1, 4, -6), 1);
    EXPECT_EQ(pattern_.MovePoint(0, 2, 4, -6), 0);
    // Three points are compared although the line has two, so that the refused move of point 2 is
    // seen to have left its slot at zero.
    EXPECT_EQ(Coordinates(Record(0), 3), (std::vector<double>{-2.7, 3.9, 9, 0, 0, 0}));

    // A record that claims more points than it holds: point 16 does not exist.
    ShapeRecord overfull = MakeRecord(kShapeKindBezier, {{0, 0}});
    overfull.pointCount = 40;
    ASSERT_EQ(pattern_.AppendRecord(overfull), 1);
    EXPECT_EQ(pattern_.MovePoint(1, 16, 1, 1), 0);
    // The limit is the smaller of the claimed count and the 16 slots: with a count of 40, point 15
    // is still readable and point 16 is not.
    EXPECT_EQ(pattern_.GetPoint(1, 15, &x, &y), 1);
    EXPECT_EQ(pattern_.HitTestPoints(1, 0, 0), 0);
    EXPECT_EQ(pattern_.DrawPointMarkers(1, 0, 0, 0), 1);
    // Four sides for each of 16 markers make 64 lines; following the claimed count of 40 would
    // have made 160.
    EXPECT_EQ(recorder_.Lines().size(), 16u * 4u);
}

TEST_F(PatternEditTest, ValidateRecordAsksTheShapeOfTheKind) {
    // Three kinds of answer are kept apart: 0 accepts the record, the 2 is the answer for a Bezier
    // record of two points, and -1 is given for kind 3.
    EXPECT_EQ(pattern_.ValidateRecord(Line({0, 0}, {1, 1})), 0);
    EXPECT_EQ(pattern_.ValidateRecord(MakeRecord(kShapeKindBezier, {{0, 0}, {1, 1}})), 2);
    EXPECT_EQ(pattern_.ValidateRecord(MakeRecord(3, {{0, 0}, {1, 1}})), -1);
}

TEST_F(PatternEditTest, DrawAllScalesCopiesAndTheOverrideColoursThem) {
    AddLines(2);
    // The factor applies to positions and to the pen width alike: the second line moves from x 10
    // to x 20, and its width goes from 2 to 4.
    pattern_.DrawAll(0, 2.0);
    EXPECT_EQ(recorder_.Lines(),
              (Trace{TraceLine(0, 0, 0, 20, 0, 2), TraceLine(20, 0, 20, 20, 0, 4)}));
    recorder_.Clear();
    pattern_.SetColourOverride(255, 0, 0);
    pattern_.DrawAll(0, 1.0);
    EXPECT_EQ(recorder_.Lines(),
              (Trace{TraceLine(0, 0, 0, 10, kRed, 1), TraceLine(10, 0, 10, 10, kRed, 2)}));
    // The stored records keep their colour and scale.
    const ShapeRecord stored = Record(1);
    // Read back after both draws, the record shows neither the override's red nor the factor 2, so
    // drawing worked on a copy.
    EXPECT_EQ(stored.red, 0);
    EXPECT_EQ(testing::ScaleOf(stored), 1.0);
}

TEST_F(PatternEditTest, DrawRecordAtAndAlternateMoveByTheOffset) {
    pattern_.SetColourOverride(0, 255, 0);
    pattern_.DrawRecordAt(0, Line({0, 0}, {5, 5}), 100, 200);
    // Success is 0 here and an unknown kind is -1, unlike the editing calls, where 1 means done.
    EXPECT_EQ(pattern_.DrawRecordAlternate(0, Line({0, 0}, {5, 5}), 1, 2), 0);
    EXPECT_EQ(pattern_.DrawRecordAlternate(0, MakeRecord(6, {{0, 0}, {5, 5}}), 1, 2), -1);
    pattern_.DrawRecord(0, MakeRecord(6, {{0, 0}, {5, 5}}));
    // Two lines for four calls: kind 6 draws nothing either way. The final 1 in the second line
    // tells alternate drawing from plain drawing.
    EXPECT_EQ(recorder_.Lines(),
              (Trace{TraceLine(100, 200, 105, 205, kGreen), TraceLine(1, 2, 6, 7, kGreen, 1, 1)}));
}

TEST_F(PatternEditTest, HighlightDrawsTheRecordInRedWithoutTheOverride) {
    ShapeRecord blue = Line({0, 0}, {5, 0});
    // Record, override and highlight have three different colours, so the recorded number tells
    // which of them was used.
    blue.blue = 255;
    ASSERT_EQ(pattern_.AppendRecord(blue), 1);
    pattern_.SetColourOverride(0, 255, 0);
    EXPECT_EQ(pattern_.HighlightRecord(0, 0, 10, 10), 1);
    EXPECT_EQ(pattern_.HighlightRecordAlternate(0, 0, 10, 10), 1);
    EXPECT_EQ(pattern_.HighlightRecord(1, 0, 10, 10), 0);
    EXPECT_EQ(recorder_.Lines(),
              (Trace{TraceLine(10, 10, 15, 10, kRed), TraceLine(10, 10, 15, 10, kRed, 1, 1)}));
    EXPECT_EQ(Record(0).blue, 255);
    EXPECT_EQ(Record(0).red, 0);
}

// Take the first point: (10, 20) times 2 is (20, 40), the offset makes it (120, 40), and half side
// 2 gives the corners 118 to 122 and 38 to 42.
TEST_F(PatternEditTest, PointMarkersAreGreenSquaresOfHalfSideScale) {
    ShapeRecord record = Line({10, 20}, {30, 40});
    record.scale = 2.0;
    ASSERT_EQ(pattern_.AppendRecord(record), 1);
    EXPECT_EQ(pattern_.DrawPointMarkers(0, 0, 100, 0), 1);
    EXPECT_EQ(pattern_.DrawPointMarkers(1, 0, 100, 0), 0);
    // Scaled points (20, 40) and (60, 80), squares of half side 2.
    EXPECT_EQ(recorder_.Lines(),
              (Trace{TraceLine(118, 38, 122, 38, kGreen), TraceLine(122, 38, 122, 42, kGreen),
                     TraceLine(122, 42, 118, 42, kGreen), TraceLine(118, 42, 118, 38, kGreen),
                     TraceLine(158, 78, 162, 78, kGreen), TraceLine(162, 78, 162, 82, kGreen),
                     TraceLine(162, 82, 158, 82, kGreen), TraceLine(158, 82, 158, 78, kGreen)}));
}

TEST_F(PatternEditTest, AMarkerOfScaleOneHalfHasHalfSideZero) {
    ShapeRecord record = Line({10, 20}, {30, 40});
    record.scale = 0.5;
    // Point 1 scaled by 0.5 is (15, 20). The half side 0.5 becomes the integer 0, so the four
    // sides are still drawn, as lines of no length.
    pattern_.DrawPointMarker(0, record, 1, 0, 0);
    pattern_.DrawPointMarker(0, record, 2, 0, 0);  // no such point: nothing
    EXPECT_EQ(recorder_.Lines(),
              (Trace{TraceLine(15, 20, 15, 20, kGreen), TraceLine(15, 20, 15, 20, kGreen),
                     TraceLine(15, 20, 15, 20, kGreen), TraceLine(15, 20, 15, 20, kGreen)}));
}

TEST_F(PatternEditTest, DrawAllInViewUsesTheViewOperations) {
    AddLines(2);
    pattern_.SetViewScale(200, 50);
    pattern_.SetViewOrigin(5, 5);
    pattern_.MoveViewOrigin(-5, 15);
    pattern_.DrawAllInView(0);
    EXPECT_EQ(recorder_.Lines(),
              (Trace{TraceLine(0, 20, 0, 25, 0, 1), TraceLine(20, 20, 20, 25, 0, 2)}));
    pattern_.ResetView();
    EXPECT_EQ(pattern_.View().originY, 0);
    EXPECT_EQ(pattern_.View().scaleXPercent, 100);
}

TEST_F(PatternEditTest, HitTestShapesTakesTheNearestBelowFourAndTheLowerOnATie) {
    // Two horizontal lines at y 0 and y 6; a point at y 3 is 3 from both.
    ASSERT_EQ(pattern_.AppendRecord(Line({0, 0}, {100, 0})), 1);
    ASSERT_EQ(pattern_.AppendRecord(Line({0, 6}, {100, 6})), 1);
    struct Case {
        std::int32_t x, y, expected;
        const char* why;
    };
    const Case cases[] = {
        {50, 3, 0, "a tie: the lower index"},
        {50, 4, 1, "nearer to the second"},
        {50, -4, -1, "exactly 4.0 is no hit"},
        {50, -3, 0, "3.0 is a hit"},
        {200, 0, -1, "beyond the ends no distance applies"},
    };
    for (const Case& c : cases) {
        // At (50, 4) the first line is 4 away and the second 2, so index 1 wins; at (50, 3) both
        // are 3 away and the earlier record stays.
        EXPECT_EQ(pattern_.HitTestShapes(c.x, c.y), c.expected) << c.why;
    }
    // The scan ends at a record whose kind has no shape.
    pattern_.SetCount(0);
    ASSERT_EQ(pattern_.AppendRecord(MakeRecord(9, {{0, 0}, {100, 0}})), 1);
    ASSERT_EQ(pattern_.AppendRecord(Line({0, 0}, {100, 0})), 1);
    // The line at index 1 is only 1 away from the point, yet is not reached: a record without a
    // shape stops the search instead of being passed over.
    EXPECT_EQ(pattern_.HitTestShapes(50, 1), -1);
}

TEST_F(PatternEditTest, HitTestPointsComparesTheUnscaledPoints) {
    ShapeRecord record = MakeRecord(kShapeKindBezier, {{0, 0}, {10, 0}, {10, 10}, {20, 0}});
    record.scale = 3.0;
    ASSERT_EQ(pattern_.AppendRecord(record), 1);
    // Drawn at scale 3, point 1 would stand at (30, 0). The hit near (10, 0) shows that the scale
    // is left out here, unlike in the point markers.
    EXPECT_EQ(pattern_.HitTestPoints(0, 11, 1), 1);
    EXPECT_EQ(pattern_.HitTestPoints(0, 10, 5), -1);  // 5 from two points
    EXPECT_EQ(pattern_.HitTestPoints(0, 10, 7), 2);
    EXPECT_EQ(pattern_.HitTestPoints(0, 24, 0), -1);  // exactly 4.0
    // A missing record gives the same -1 as a miss, so the result alone does not tell the two
    // apart.
    EXPECT_EQ(pattern_.HitTestPoints(1, 0, 0), -1);
}

TEST_F(PatternEditTest, SetFileKindNamesThePatternFile) {
    pattern_.SetFileKind();
    // "飾り線パターン" in CP932.
    EXPECT_STREQ(pattern_.Path().Description(),
                 "\x8f\xfc\x82\xe8\x90\xfc\x83\x70\x83\x5e\x81\x5b\x83\x93");
    // This extension has no dot, while the catalogue's entries keep the dot in theirs.
    EXPECT_STREQ(pattern_.Path().Extension(), "KSP");
}

TEST(PatternCatalogue, SplitsNamesAtTheLastDotAndFindsThemIgnoringCase) {
    PatternCatalogue catalogue;
    struct Case {
        const char* name;
        const char* baseName;
        const char* extension;
    };
    // Only the last dot splits, and the extension keeps it. A name that begins with its only dot
    // has an empty base name, and a name without a dot has an empty extension.
    const Case cases[] = {
        {"wave.KSP", "wave", ".KSP"},
        {"two.dots.ksp", "two.dots", ".ksp"},
        {"plain", "plain", ""},
        {".KSP", "", ".KSP"},
        // "波" (0x94 0x67) and "ソ" (0x83 0x5C, a backslash as second byte).
        {"\x94\x67\x83\x5c.KSP", "\x94\x67\x83\x5c", ".KSP"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(catalogue.AddFile("/p/", c.name), 1) << c.name;
    }
    ASSERT_EQ(catalogue.GetCount(), 5);
    for (std::int32_t i = 0; i < 5; ++i) {
        PathParts parts;
        ASSERT_EQ(catalogue.GetEntry(i, parts), 1);
        EXPECT_STREQ(parts.folder, "/p/");
        EXPECT_STREQ(parts.baseName, cases[i].baseName);
        EXPECT_STREQ(parts.extension, cases[i].extension);
    }
    EXPECT_EQ(catalogue.FindEntry("WAVE"), 0);
    EXPECT_EQ(catalogue.FindEntry("Two.Dots"), 1);
    // The search compares base names alone, so a name given with its extension matches nothing.
    EXPECT_EQ(catalogue.FindEntry("wave.KSP"), -1);
    EXPECT_EQ(catalogue.FindEntry("\x94\x67\x83\x5c"), 4);
    // Only ASCII letters fold: the second byte 0x67 of "波" is no "g".
    EXPECT_EQ(catalogue.FindEntry("\x94\x47\x83\x5c"), -1);

    char name[kPathSize] = "kept";
    EXPECT_EQ(catalogue.GetEntryName(2, name), 1);
    EXPECT_STREQ(name, "plain");
    // On a bad index GetEntryName leaves the caller's buffer as it was, whereas GetEntry below
    // empties the base name.
    EXPECT_EQ(catalogue.GetEntryName(5, name), 0);
    EXPECT_STREQ(name, "plain");
    PathParts parts;
    std::strcpy(parts.baseName, "old");
    EXPECT_EQ(catalogue.GetEntry(-1, parts), 0);
    EXPECT_STREQ(parts.baseName, "");
}

TEST(PatternCatalogue, RefusesANameWhosePartsDoNotFit) {
    PatternCatalogue catalogue;
    EXPECT_EQ(catalogue.AddFile("/p/", "long.extension1"), 1);  // 11 bytes with the dot
    EXPECT_EQ(catalogue.AddFile("/p/", "long.extension12"), 0);
    // A folder of 259 bytes is the longest accepted. A longer part is refused outright rather than
    // cut, and the count of 2 below shows that nothing was added for it.
    EXPECT_EQ(catalogue.AddFile(std::string(259, 'f').c_str(), "a.KSP"), 1);
    EXPECT_EQ(catalogue.AddFile(std::string(260, 'f').c_str(), "a.KSP"), 0);
    EXPECT_EQ(catalogue.AddFile("/p/", (std::string(260, 'n') + ".KSP").c_str()), 0);
    EXPECT_EQ(catalogue.GetCount(), 2);
    for (std::int32_t i = 0; i < 25; ++i) {
        // The same name is added 25 times and counted 25 times: the catalogue neither merges
        // duplicates nor stops at a small fixed number.
        ASSERT_EQ(catalogue.AddFile("/p/", "x.KSP"), 1);
    }
    EXPECT_EQ(catalogue.GetCount(), 27);
}

TEST(PatternCatalogue, EntryLabelStandsInForAnEmptyName) {
    PathParts parts{};
    char label[kPathSize];
    // The zeroed parts have an empty base name, for which the label becomes twelve asterisks; any
    // folder or extension plays no part in the expected texts.
    PatternCatalogue::EntryLabel(parts, label);
    EXPECT_STREQ(label, "************");
    std::strcpy(parts.baseName, "wave");
    PatternCatalogue::EntryLabel(parts, label);
    EXPECT_STREQ(label, "wave");
}

}  // namespace
}  // namespace filigra
