// The pattern document: its record list, the fallback cross and drawing along a path.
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

using testing::Line;
using testing::PathFixture;
using testing::TraceLine;
using Trace = std::vector<std::string>;

TEST(Pattern, StartsEmptyWithAFreshView) {
    Pattern pattern;
    EXPECT_EQ(pattern.GetCount(), 0);
    // The 16 x and 16 y doubles take 256 of these bytes; the other fields share the remaining 32.
    EXPECT_EQ(pattern.GetElementSize(), 288);
    EXPECT_EQ(pattern.GetGrowthStep(), 10);
    EXPECT_EQ(pattern.View().originX, 0);
    EXPECT_EQ(pattern.View().originY, 0);
    EXPECT_EQ(pattern.View().scaleXPercent, 100);
    EXPECT_EQ(pattern.View().scaleYPercent, 100);
    EXPECT_NE(pattern.ShapeForKind(kShapeKindLine), nullptr);
    EXPECT_NE(pattern.ShapeForKind(kShapeKindBezier), nullptr);
    EXPECT_NE(pattern.ShapeForKind(1), pattern.ShapeForKind(2));
    // Kinds 0 and 3 lie just outside the two known kinds, so a lookup there must give null rather
    // than a neighbouring shape.
    EXPECT_EQ(pattern.ShapeForKind(0), nullptr);
    EXPECT_EQ(pattern.ShapeForKind(3), nullptr);
}

TEST(Pattern, InitRecordSetsTheDefaultsAndLeavesThePoints) {
    Pattern pattern;
    ShapeRecord record;
    // The filler makes every field hold junk, so a default that InitRecord failed to set would
    // show. The two points are written afterwards as marks it must leave alone.
    std::memset(&record, 0x5a, sizeof(record));
    record.x[15] = 7.0;
    record.y[0] = -2.0;
    pattern.InitRecord(record);
    EXPECT_EQ(record.kind, 0);
    EXPECT_EQ(record.pointCount, 0);
    EXPECT_EQ(record.width, 1);
    EXPECT_EQ(testing::ScaleOf(record), 1.0);
    EXPECT_EQ(record.red + record.green + record.blue, 0);
    const double x15 = record.x[15];
    const double y0 = record.y[0];
    EXPECT_EQ(x15, 7.0);
    EXPECT_EQ(y0, -2.0);
}

TEST(Pattern, KeepsRecordsInOrderPastTheGrowthStep) {
    Pattern pattern;
    for (std::int32_t i = 0; i < 25; ++i) {
        // The index serves as both width and second x, so a record lost or moved when the list
        // grows is noticed.
        ASSERT_EQ(pattern.AppendRecord(Line({0, 0}, {1.0 * i, 1}, i)), 1);
    }
    EXPECT_EQ(pattern.GetCount(), 25);
    // Capacity grows in steps of 10, so 25 records need three steps.
    EXPECT_EQ(pattern.GetCapacity(), 30);
    ShapeRecord record;
    for (std::int32_t i = 0; i < 25; ++i) {
        ASSERT_EQ(pattern.GetRecord(i, record), 1);
        EXPECT_EQ(record.width, i);
        EXPECT_EQ(testing::Coordinates(record, 2), (std::vector<double>{0, 0, 1.0 * i, 1}));
    }
    // Indexes 25 and -1 sit on either side of the valid 0 to 24; the marker width shows that a
    // failed read leaves the caller's record as it was.
    record.width = -5;
    EXPECT_EQ(pattern.GetRecord(25, record), 0);
    EXPECT_EQ(pattern.GetRecord(-1, record), 0);
    EXPECT_EQ(record.width, -5);
}

TEST(Pattern, TheFallbackCrossIsTwoBlackDiagonals) {
    Pattern pattern;
    // This earlier record must vanish: a count of 2 below, not 3, shows that the cross replaces
    // the list.
    ASSERT_EQ(pattern.AppendRecord(Line({5, 5}, {6, 6}, 9)), 1);
    ASSERT_EQ(pattern.LoadFallbackCross(), 1);
    ASSERT_EQ(pattern.GetCount(), 2);
    const std::vector<double> expected[2] = {{0, 0, 99, 99}, {0, 99, 99, 0}};
    for (std::int32_t i = 0; i < 2; ++i) {
        ShapeRecord record;
        ASSERT_EQ(pattern.GetRecord(i, record), 1);
        EXPECT_EQ(record.kind, kShapeKindLine);
        EXPECT_EQ(record.pointCount, 2);
        EXPECT_EQ(testing::Coordinates(record, 2), expected[i]);
        EXPECT_EQ(record.width, 1);
        EXPECT_EQ(testing::ScaleOf(record), 1.0);
        EXPECT_EQ(record.red + record.green + record.blue, 0);
    }
}

class PatternAlongPath : public ::testing::Test {
protected:
    void SetUp() override {
        // Pen and brush outlive a single test, so each one starts from zeroed ones.
        testing::ResetPen();
        recorder_.Install();
        path_.Get().red = 255;
    }

    tools::TraceRecorder recorder_;
    Pattern pattern_;
    // Pattern length 200 and band 20 stretch a 100-unit pattern by 2 along the path and by 0.2
    // across it.
    PathFixture path_{{{0, 0}, {1000, 0}}, {0, -1}, 200, 20};
};

TEST_F(PatternAlongPath, AnEmptyPatternDrawsNothing) {
    pattern_.DrawAtPlacement(path_.Get());
    EXPECT_TRUE(recorder_.Lines().empty());
    EXPECT_EQ(path_.Get().penWidth, -1);
}

TEST_F(PatternAlongPath, DrawsEveryShapeWithThePenOfThePlacement) {
    ASSERT_EQ(pattern_.LoadFallbackCross(), 1);
    ShapeRecord wide = Line({0, 50}, {100, 50}, 50);
    wide.blue = 255;  // the record's colour is not used along the path
    ASSERT_EQ(pattern_.AppendRecord(wide), 1);
    ShapeRecord unknown = Line({0, 50}, {100, 50});
    unknown.kind = 5;
    ASSERT_EQ(pattern_.AppendRecord(unknown), 1);
    // Pattern y 50 falls on the path itself. For the cross, x 99 gives 99 * 2 = 198, y 0 gives
    // -10, and y 99 gives 49 * 0.2 = 9.8, which is cut to 9.
    pattern_.DrawAtPlacement(path_.Get());
    // Band 20: the cross gets width 20 * 1 / 100 -> 1, the wide line 20 * 50 / 100.
    EXPECT_EQ(recorder_.Lines(),
              (Trace{TraceLine(0, -10, 198, 9, 255, 1), TraceLine(0, 9, 198, -10, 255, 1),
                     TraceLine(0, 0, 200, 0, 255, 10)}));
    // The wide line's width stays: the record of kind 5 after it neither draws nor sets the pen
    // width.
    EXPECT_EQ(path_.Get().penWidth, 10);
}

}  // namespace
}  // namespace filigra
