// Where a pattern point lands that lies just past a vertex of the path, when an earlier
// shape of the same unit has already measured the path beyond that vertex: within the
// path-end tolerance it belongs to the segment before the vertex, past the tolerance to the
// one after it. Whole KazariSenDraw calls, compared as drawing traces.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/drawlib.h"
#include "kazarisen/kazarisen.h"
#include "render/trace_recorder.h"
#include "tests/platform/temp_folder.h"

namespace filigra {
namespace {

using testing::TempFolder;
using testing::WriteWhole;

std::string Line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    return "line " + std::to_string(x1) + ' ' + std::to_string(y1) + ' ' + std::to_string(x2) +
           ' ' + std::to_string(y2) + " pen 1 0 1 0\n";
}

// The path (0, 0)-(10, 0)-(10, 30) in two units of 20 (pattern length base 200 at width 20)
// and a band of 4. The start pattern's first line reaches x 100, across the vertex at 10;
// its second line ends at `end` percent of the unit, and its third starts there: the search
// for an end and the one for a start both meet the vertex with its sum already kept.
std::string Trace(const std::string& end) {
    TempFolder temp;
    const std::string folder = temp.Path() + "/";
    WriteWhole(temp.File("start.KSP"),
               "<LINE>[3][WIDTH=1][NP=2][XYLIST=0,100,100,100]\r\n"
               "<LINE>[3][WIDTH=1][NP=2][XYLIST=0,0," +
                   end + ",0]\r\n<LINE>[3][WIDTH=1][NP=2][XYLIST=" + end + ",100,100,100]\r\n");
    WriteWhole(temp.File("end.KSP"), "<LINE>[3][WIDTH=1][NP=2][XYLIST=0,50,100,50]\r\n");
    WriteWhole(temp.File("line.KZS"), "START=\"" + folder + "start.KSP\"\r\nMIDDLE=\"" + folder +
                                          "end.KSP\"\r\nEND=\"" + folder +
                                          "end.KSP\"\r\nHABA=20\r\n");
    std::vector<IntPoint> vertices = {{0, 0}, {10, 0}, {10, 30}};
    const std::string name = "line.KZS";
    KazariSenParams params{};
    std::memcpy(params.folder, folder.data(), folder.size());
    params.definitionName = name.c_str();
    params.definitionMode = 2;
    params.patternLengthBase = 200;
    params.bandWidthBase = 40;
    params.vertices = vertices.data();
    params.vertexCount = static_cast<std::int32_t>(vertices.size());
    Pen() = PenRecord{};
    Brush() = BrushRecord{};
    tools::TraceRecorder recorder;
    recorder.Install();
    const int result = KazariSenDraw(&params);
    recorder.Add("return KazariSenDraw " + std::to_string(result));
    return recorder.Text();
}

TEST(PathEndTolerance, APointJustPastAMeasuredVertexStaysOnTheSegmentBeforeIt) {
    // The first line of the start, along the band's far edge, bent at the vertex; the end
    // unit lies on the second segment.
    const std::string first = Line(0, 2, 8, 1) + Line(8, 1, 8, 10);
    const std::string end = Line(10, 10, 10, 30) + "return KazariSenDraw 1\n";
    // 50.0025 percent of 20 is 10.0005: 0.0005 past the vertex, within the tolerance of
    // 0.001. The second line ends on the first segment, at the joint's offset point (one
    // piece); the third starts there and bends at the vertex (two pieces).
    EXPECT_EQ(Trace("50.0025"),
              first + Line(0, -2, 11, -1) + Line(8, 1, 8, 1) + Line(8, 1, 8, 10) + end);
    // 50.0075 percent is 10.0015, past the tolerance: the second line ends on the second
    // segment (a second piece from the joint on), and the third lies wholly on it.
    EXPECT_EQ(Trace("50.0075"),
              first + Line(0, -2, 11, -1) + Line(11, -1, 11, -1) + Line(8, 1, 8, 10) + end);
}

}  // namespace
}  // namespace filigra
