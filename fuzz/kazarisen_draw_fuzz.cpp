// A whole KazariSenDraw call: its record, its polyline, the definition file it reads and
// the three pattern files that definition names, all taken from the input.
//
// Input: the record's values little-endian: vertexCount, patternLengthBase, bandWidthBase,
// definitionMode, lineRed, lineGreen, lineBlue, passValue (int32 each); a flags byte (1: a
// limiting rectangle, 2: an empty folder text, 4: a null definitionName, 8: a folder text
// of 271 bytes); the rectangle's left, top, right, bottom (int32 each). Then sections cut
// at each line "#~#": the vertices (x and y, int32 each), the definitionName text, the
// definition file, and the pattern files s.KSP, m.KSP and e.KSP. The files are written to
// the run's folder, which is the record's folder text; the definition file under every
// name the record can make the call read (a definitionName of mode 0, 1 or 4 to 99 is
// taken inside that folder unless it starts with "/").
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "definition/definition.h"
#include "foundation/toolbox.h"
#include "fuzz/fuzz_support.h"
#include "kazarisen/kazarisen.h"

namespace {

using filigra::fuzz::ByteReader;
using filigra::fuzz::CheckingSink;
using filigra::fuzz::Points;
using filigra::fuzz::Require;
using filigra::fuzz::RunFolder;
using filigra::fuzz::Sections;

// A record may ask for up to 2^31 units along a path; laying them is work, not a fault.
// Inputs whose unit count lies between this and the 32-bit range are not run; counts
// beyond the range (which the call must survive) are.
constexpr double kMostUnits = 20000.0;
constexpr double kInt32Range = 2147483648.0;

// A name the run may create a file under: inside the run's folder and not a folder.
bool WritableName(const std::string& name) {
    return !name.empty() && name.size() <= 200 && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// The unit count the call will work through for a definition width, or 0 when it is cut
// to two units (no number, or beyond 32 bits).
double Units(double totalLength, double width, std::int32_t base) {
    const double unit = width * base / 200.0;
    const double units = (totalLength + unit - 1.0) / unit;
    return units == units ? units : 0.0;
}

bool HeavyUnits(double units) {
    return std::fabs(units) > kMostUnits && std::fabs(units) < kInt32Range * 1.01;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    KazariSenParams params;
    std::memset(&params, 0xA5, sizeof params);  // the fields not read hold garbage
    const std::int32_t declared = in.Int();
    params.patternLengthBase = in.Int();
    params.bandWidthBase = in.Int();
    params.definitionMode = in.Int();
    params.lineRed = in.Int();
    params.lineGreen = in.Int();
    params.lineBlue = in.Int();
    params.passValue = in.Int();
    const std::uint8_t flags = in.Byte();
    IntRect limit;
    limit.left = in.Int();
    limit.top = in.Int();
    limit.right = in.Int();
    limit.bottom = in.Int();
    std::vector<std::string> sections = Sections(in.Rest(), in.RestSize());
    // A file whose section is missing is not written at all.
    const bool hasDefinition = sections.size() > 2;
    const bool hasFile[3] = {sections.size() > 3, sections.size() > 4, sections.size() > 5};
    if (sections.size() < 6) {
        sections.resize(6);
    }

    const Points points(declared, reinterpret_cast<const std::uint8_t*>(sections[0].data()),
                        sections[0].size());
    params.vertexCount = points.count;
    params.vertices = points.Data();
    params.limitRect = (flags & 1) != 0 ? &limit : nullptr;

    RunFolder& folder = RunFolder::Get();
    folder.Clear();
    const char* const patternNames[] = {"s.KSP", "m.KSP", "e.KSP"};
    for (int i = 0; i < 3; ++i) {
        if (hasFile[i]) {
            folder.Write(patternNames[i], sections[3 + i]);
        }
    }
    const std::string name = sections[1].substr(0, sections[1].find('\0'));
    const std::string& definition = sections[2];
    const std::int32_t mode = params.definitionMode;
    if (!hasDefinition) {
        // no definition file: the call must read none
    } else if (mode >= 100) {
        folder.Write(std::to_string(mode % 1000) + ".KZS", definition);
    } else if (WritableName(name)) {
        folder.Write(mode == 3 ? name + ".KZS" : name, definition);
    }
    std::string nameText = name;
    if (mode != 2 && mode != 3 && mode < 100 && (name.empty() || name[0] != '/')) {
        nameText = folder.Path() + name;
    }
    params.definitionName = (flags & 4) != 0 ? nullptr : nameText.c_str();

    std::string folderText = folder.Path();
    if ((flags & 2) != 0) {
        folderText.clear();
    } else if ((flags & 8) != 0) {
        folderText.assign(sizeof params.folder - 1, 'f');
    }
    std::memcpy(params.folder, folderText.c_str(), folderText.size() + 1);

    // The work the call will do: its unit count for the definition's width, or for the
    // width of a definition that cannot be read.
    if (points.count >= 2 && points.Data() != nullptr) {
        double total = 0.0;
        for (std::size_t i = 1; i < points.points.size(); ++i) {
            total += std::hypot(static_cast<double>(points.points[i].x) - points.points[i - 1].x,
                                static_cast<double>(points.points[i].y) - points.points[i - 1].y);
        }
        folder.Write("probe.KZS", definition);
        filigra::ToolBox tools;
        filigra::KazariSenDef probe;
        probe.Path().SetFull((folder.Path() + "probe.KZS").c_str());
        probe.Load();
        if (HeavyUnits(Units(total, probe.GetWidth(), params.patternLengthBase)) ||
            HeavyUnits(
                Units(total, filigra::KazariSenDef::kDefaultWidth, params.patternLengthBase))) {
            return -1;  // not added to the corpus
        }
    }

    CheckingSink sink;
    const std::int32_t result = KazariSenDraw(&params);
    if (std::getenv("FILIGRA_FUZZ_VERBOSE") != nullptr) {
        std::fprintf(stderr, "KazariSenDraw: %d, %llu drawing calls\n", static_cast<int>(result),
                     static_cast<unsigned long long>(sink.calls));
    }
    Require(result == 0 || result == 1, "KazariSenDraw returns 1 or 0");
    Require(sink.clipDepth == 0, "every clip that was started is ended");
    Require(std::memchr(params.folder, '\0', sizeof params.folder) != nullptr,
            "the folder text stays terminated");
    return 0;
}
