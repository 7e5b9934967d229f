// The values the studio lets each record field take: every limit at its value and one past
// it, and the words for a hatch's angle against what the library draws.
#include "studio/scene_fields.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hatch/hatch.h"
#include "render/trace_recorder.h"

namespace filigra::studio {
namespace {

struct RangeRow {
    SceneCallKind kind;
    const char* key;
    double value;
    const char* refusal;  // a part of the refusal, or "" when the value is taken
};

constexpr SceneCallKind kHatch = SceneCallKind::kHatch;
constexpr SceneCallKind kLine = SceneCallKind::kLine;

const RangeRow kRangeRows[] = {
    // Colours: the low byte is all the library uses.
    {kHatch, "lineRed", 0, ""},
    {kHatch, "lineRed", 255, ""},
    {kHatch, "lineRed", 256, "low 8 bits"},
    {kHatch, "backBlue", -1, "low 8 bits"},
    {kLine, "lineBlue", 255, ""},
    {kLine, "lineBlue", 256, "low 8 bits"},
    // Styles: 0 is off, 1 to 5 the five styles; beyond draws as 0 or as 1.
    {kHatch, "style1", 0, ""},
    {kHatch, "style1", -1, "turns the set off"},
    {kHatch, "style2", 5, ""},
    {kHatch, "style2", 6, "draws solid lines"},
    {kHatch, "style1", 2.5, "whole number"},
    // Widths and spacings: 0 is off.
    {kHatch, "width1", 0, ""},
    {kHatch, "width1", -1, "turns the set off"},
    {kHatch, "width2", 10000, ""},
    {kHatch, "width2", 10001, "covers any picture"},
    {kHatch, "spacing1", 1000000, ""},
    {kHatch, "spacing1", 1000001, "never meet a picture"},
    {kHatch, "spacing2", -1, "turns the set off"},
    // Angles: one turn either way.
    {kHatch, "angle1", 360, ""},
    {kHatch, "angle1", 360.5, "repeats every 360 degrees"},
    {kHatch, "angle2", -360, ""},
    {kHatch, "angle2", -360.5, "repeats every 360 degrees"},
    {kHatch, "angle1", 12.25, ""},
    // Scales: above 0, at most 1000.
    {kHatch, "scale1", 0, "draws nothing"},
    {kHatch, "scale1", 0.001, ""},
    {kHatch, "scale2", 1000, ""},
    {kHatch, "scale2", 1000.5, "single line or none"},
    // The background flag.
    {kHatch, "fillBackground", 1, ""},
    {kHatch, "fillBackground", 2, "every value other than 0 fills"},
    {kHatch, "fillBackground", -1, "0 or 1"},
    // Modes: 0 to 3999.
    {kLine, "definitionMode", 0, ""},
    {kLine, "definitionMode", -1, "as 0 does"},
    {kLine, "definitionMode", 3999, ""},
    {kLine, "definitionMode", 4000, "same file as with 1000"},
    // Bases: the library refuses a record with one below 2.
    {kLine, "patternLengthBase", 2, ""},
    {kLine, "patternLengthBase", 1, "refuses the record"},
    {kLine, "bandWidthBase", 100000, ""},
    {kLine, "bandWidthBase", 100001, "outgrows any picture"},
    // Read by nothing: the whole 32-bit range.
    {kLine, "passValue", -2147483648.0, ""},
    {kHatch, "passValue", 2147483647.0, ""},
};

TEST(SceneFields, RangeTable) {
    for (const RangeRow& row : kRangeRows) {
        const FieldRange* field = FindField(row.kind, row.key);
        ASSERT_NE(field, nullptr) << row.key;
        const std::string refusal = RefuseValue(*field, row.value);
        if (row.refusal[0] == '\0') {
            EXPECT_EQ(refusal, "") << row.key << " " << row.value;
        } else {
            EXPECT_NE(refusal.find(row.refusal), std::string::npos)
                << row.key << " " << row.value << ": " << refusal;
            EXPECT_EQ(refusal.compare(0, std::strlen(row.key), row.key), 0) << refusal;
        }
    }
}

// Every number field of both records has its row, and nothing else does.
TEST(SceneFields, EveryNumberFieldOfBothRecords) {
    std::vector<std::string> hatch;
    for (const FieldRange& f : HatchFields()) {
        hatch.push_back(f.key);
        EXPECT_GT(std::strlen(f.meaning), 0u) << f.key;
    }
    EXPECT_EQ(hatch, (std::vector<std::string>{
                         "lineRed", "lineGreen", "lineBlue", "style1", "width1", "spacing1",
                         "angle1", "scale1", "style2", "width2", "spacing2", "angle2", "scale2",
                         "fillBackground", "backRed", "backGreen", "backBlue", "passValue"}));
    std::vector<std::string> line;
    for (const FieldRange& f : LineFields()) {
        line.push_back(f.key);
    }
    EXPECT_EQ(line, (std::vector<std::string>{"lineRed", "lineGreen", "lineBlue",
                                              "definitionMode", "patternLengthBase",
                                              "bandWidthBase", "passValue"}));
    EXPECT_EQ(FindField(kLine, "angle1"), nullptr);
    EXPECT_EQ(FindField(kHatch, "definitionMode"), nullptr);
}

TEST(SceneFields, VerticesCountAndLimitRectangle) {
    const std::vector<IntPoint> two = {{0, 0}, {10, 0}};
    const std::vector<IntPoint> three = {{0, 0}, {10, 0}, {0, 10}};
    EXPECT_NE(RefuseVertices(kHatch, two), "");
    EXPECT_EQ(RefuseVertices(kHatch, three), "");
    EXPECT_EQ(RefuseVertices(kLine, two), "");
    EXPECT_NE(RefuseVertices(kLine, {{0, 0}}), "");
    EXPECT_EQ(RefuseVertices(kLine, {{0, 0}, {10000000, -10000000}}), "");
    EXPECT_NE(RefuseVertices(kLine, {{0, 0}, {10000001, 0}}), "");
    EXPECT_NE(RefuseVertices(kLine, {{0, -10000001}, {0, 0}}), "");
    EXPECT_EQ(RefuseVertices(kLine, std::vector<IntPoint>(100000, IntPoint{1, 2})), "");
    EXPECT_NE(RefuseVertices(kLine, std::vector<IntPoint>(100001, IntPoint{1, 2})), "");

    EXPECT_EQ(RefuseVertexCount(3, 3), "");
    EXPECT_EQ(RefuseVertexCount(0, 3), "");
    EXPECT_NE(RefuseVertexCount(4, 3), "");
    EXPECT_NE(RefuseVertexCount(-1, 3), "");

    EXPECT_EQ(RefuseLimitRect({0, 0, 1, 1}), "");
    EXPECT_NE(RefuseLimitRect({0, 0, 0, 1}), "");
    EXPECT_NE(RefuseLimitRect({0, 5, 1, 5}), "");
    EXPECT_NE(RefuseLimitRect({1, 0, 0, 1}), "");
    EXPECT_EQ(RefuseLimitRect({-10000000, 0, 10000000, 1}), "");
    EXPECT_NE(RefuseLimitRect({-10000001, 0, 1, 1}), "");
}

// The lines the first or second set draws over a 100 x 100 square at an angle.
std::vector<std::string> SetLines(bool second, double angle) {
    const IntPoint square[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    HatchingParams record;
    std::memset(&record, 0, sizeof record);
    record.vertexCount = 4;
    record.vertices = square;
    (second ? record.style2 : record.style1) = 1;
    (second ? record.width2 : record.width1) = 1;
    (second ? record.spacing2 : record.spacing1) = 10;
    (second ? record.scale2 : record.scale1) = 1.0;
    (second ? record.angle2 : record.angle1) = angle;
    tools::TraceRecorder recorder;
    recorder.Install();
    HatchingDraw(&record);
    recorder.Uninstall();
    std::vector<std::string> lines;
    for (const std::string& l : recorder.Lines()) {
        if (l.compare(0, 5, "line ") == 0) {
            lines.push_back(l);
        }
    }
    return lines;
}

TEST(SceneFields, AngleEffectSaysWhatTheHatchDraws) {
    struct Row {
        bool second;
        double angle;
        const char* effect;
    };
    const Row rows[] = {
        {false, 0.0, "lines at 0.0 degrees"},
        {false, 30.0, "lines at 30.0 degrees"},
        {false, 180.0, "lines at 0.0 degrees"},
        {false, 84.0, "lines at 84.0 degrees"},
        {false, 85.0, "draws nothing"},
        {false, 90.0, "draws nothing"},
        {true, 0.0, "lines at 90.0 degrees"},
        // The second set turns like the first, a quarter turn on: 120 lies on the first
        // set's 30, and the same angle in both sets crosses at right angles.
        {true, 120.0, "lines at 30.0 degrees"},
        {true, 30.0, "lines at 120.0 degrees"},
        {true, 84.0, "lines at 174.0 degrees"},
        {true, 85.0, "draws nothing"},
        {true, 90.0, "draws nothing"},
    };
    for (const Row& row : rows) {
        const std::string effect = AngleEffect(row.second, row.angle);
        EXPECT_EQ(effect.compare(0, std::strlen(row.effect), row.effect), 0)
            << row.second << " " << row.angle << ": " << effect;
        const bool nothing = effect.find("draws nothing") != std::string::npos;
        EXPECT_EQ(SetLines(row.second, row.angle).empty(), nothing)
            << row.second << " " << row.angle;
    }
    // Parallel sets: the second at 120 draws the first set's lines at 30.
    const std::vector<std::string> first = SetLines(false, 30.0);
    const std::vector<std::string> second = SetLines(true, 120.0);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    auto slope = [](const std::string& line) {
        int x1, y1, x2, y2;
        std::sscanf(line.c_str(), "line %d %d %d %d", &x1, &y1, &x2, &y2);
        return static_cast<double>(y2 - y1) / (x2 - x1);
    };
    EXPECT_NEAR(slope(first[0]), slope(second[0]), 0.02);
}

}  // namespace
}  // namespace filigra::studio
