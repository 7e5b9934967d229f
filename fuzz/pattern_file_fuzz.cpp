// The pattern file reader: the input is a pattern file. It is loaded, every record is
// drawn along a bent path in each band alignment, and the list is saved; a list that saved
// whole must read back to a list that saves to the same bytes.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/toolbox.h"
#include "fuzz/fuzz_support.h"
#include "pattern/pattern.h"

namespace {

using filigra::PathSegment;
using filigra::Pattern;
using filigra::Placement;
using filigra::fuzz::CheckingSink;
using filigra::fuzz::Require;
using filigra::fuzz::RunFolder;

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A prepared path as the decorative line prepares one: lengths, unit directions, the
// quarter-turned offsets (averaged at the joints), and one spare record for the output
// points of a shape that crosses every vertex.
std::vector<PathSegment> BentPath() {
    const double vertices[][2] = {{0, 0}, {120, 30}, {180, -60}, {60, -150}, {300, -150}};
    const int count = sizeof vertices / sizeof vertices[0];
    std::vector<PathSegment> path(count + 1);
    const filigra::ToolBox& tools = filigra::Tools();
    for (int i = 0; i < count; ++i) {
        path[i].x = vertices[i][0];
        path[i].y = vertices[i][1];
    }
    for (int i = 0; i + 1 < count; ++i) {
        PathSegment& s = path[i];
        s.length = tools.UnitDirection(s.x, s.y, path[i + 1].x, path[i + 1].y, &s.dirX, &s.dirY);
        s.remaining = s.length;
        s.offsetX = s.dirX;
        s.offsetY = s.dirY;
        tools.RotateQuarter(0.0, 0.0, &s.offsetX, &s.offsetY);
    }
    path[count - 1].dirX = path[count - 2].dirX;
    path[count - 1].dirY = path[count - 2].dirY;
    path[count - 1].offsetX = path[count - 2].offsetX;
    path[count - 1].offsetY = path[count - 2].offsetY;
    for (int i = 1; i + 1 < count; ++i) {
        double mx = 0.0;
        double my = 0.0;
        tools.UnitDirection(-path[i - 1].dirX, -path[i - 1].dirY, path[i].dirX, path[i].dirY, &mx,
                            &my);
        path[i].offsetX = my;
        path[i].offsetY = -mx;
    }
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RunFolder& folder = RunFolder::Get();
    folder.Clear();
    folder.Write("in.KSP", std::string(reinterpret_cast<const char*>(data), size));
    folder.Remember("out.KSP");
    folder.Remember("again.KSP");

    filigra::ToolBox tools;
    CheckingSink sink;
    Pattern pattern;
    pattern.Path().SetFull((folder.Path() + "in.KSP").c_str());
    Require(pattern.Load() == 1, "a file that opens loads");

    filigra::ShapeRecord record;
    for (std::int32_t i = 0; pattern.GetRecord(i, record); ++i) {
        Require(record.pointCount <= filigra::kMaxShapePoints, "a record holds 16 points");
    }

    for (std::int32_t alignment = 0; alignment < 3; ++alignment) {
        std::vector<PathSegment> path = BentPath();
        Placement placement{};
        placement.patternLength = 250.0;
        placement.bandWidth = 40.0;
        placement.alignment = alignment;
        placement.segments = path.data();
        placement.segmentCount = static_cast<std::int32_t>(path.size()) - 1;
        placement.penWidth = -1;
        pattern.DrawAtPlacement(placement);
    }

    pattern.Path().SetFull((folder.Path() + "out.KSP").c_str());
    if (pattern.Save() != 1) {
        return 0;
    }
    const std::string saved = ReadWhole(folder.Path() + "out.KSP");
    Pattern again;
    again.Path().SetFull((folder.Path() + "out.KSP").c_str());
    Require(again.Load() == 1, "a saved file loads");
    again.Path().SetFull((folder.Path() + "again.KSP").c_str());
    if (again.Save() != 1) {
        // Six significant digits can merge points that differed: a shape its handler
        // accepted may then be refused. That is the format, not a fault.
        bool refused = false;
        for (std::int32_t i = 0; again.GetRecord(i, record); ++i) {
            filigra::Shape* shape = again.ShapeForKind(record.kind);
            refused = refused || (shape != nullptr && shape->Validate(record) < 0);
        }
        Require(refused, "a list read from a saved file saves unless a shape is refused");
        return 0;
    }
    Require(ReadWhole(folder.Path() + "again.KSP") == saved, "saving is stable");
    return 0;
}
