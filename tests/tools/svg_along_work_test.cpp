// Decorative lines along a drawing: the drawing calls worked out before drawing, and the
// refusal past the budget before anything is drawn; the canvas of --size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/temp_folder.h"
#include "tests/tools/tool_run.h"
#include "tools/commands.h"

namespace filigra::tools {
namespace {

using filigra::testing::Exists;
using filigra::testing::ReadWhole;
using filigra::testing::TempFolder;
using filigra::testing::WriteWhole;

const std::string kExamples = std::string(FILIGRA_SOURCE_DIR) + "/examples";
const std::string kSprig = kExamples + "/patterns/sprig.KZS";

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::size_t DrawingCalls(const std::string& trace) {
    std::size_t calls = 0;
    for (std::size_t at = 0; at < trace.size();) {
        const std::size_t end = trace.find('\n', at);
        calls += trace.compare(at, 7, "return ") == 0 ? 0 : 1;
        at = end == std::string::npos ? trace.size() : end + 1;
    }
    return calls;
}

// "about N drawing calls" of the refusal.
double Estimate(const std::string& err) {
    const std::size_t at = err.find("about ");
    std::string digits;
    for (std::size_t i = at + 6; i < err.size() && err[i] != 'd'; ++i) {
        if (err[i] >= '0' && err[i] <= '9') {
            digits += err[i];
        }
    }
    return digits.empty() ? -1 : std::stod(digits);
}

// The estimate is of the calls the lines then make: asked with a budget of one call, the
// refusal gives it; drawn, the trace counts them.
TEST(AlongWork, EstimateIsOfTheCallsTheLinesMake) {
    const std::string vine = kExamples + "/drawings/vine.svg";
    for (const std::vector<std::string>& bases :
         {std::vector<std::string>{"40", "20"}, {"10", "10"}, {"100", "30"}}) {
        const ToolRun traced =
            Tool({"trace", "--along", vine, "--definition", kSprig, "--bases", bases[0], bases[1]});
        ASSERT_EQ(traced.code, kExitOk) << traced.err;
        const ToolRun refused = Tool({"trace", "--along", vine, "--definition", kSprig, "--bases",
                                      bases[0], bases[1], "--max-calls", "1"});
        EXPECT_EQ(refused.code, kExitUsage);
        const double calls = double(DrawingCalls(traced.out));
        const double estimate = Estimate(refused.err);
        EXPECT_GE(estimate, calls * 0.9) << bases[0] << ": " << refused.err;
        EXPECT_LE(estimate, calls * 1.1) << bases[0] << ": " << refused.err;
    }
}

// The estimate counts what each vertex adds (a straight pattern is cut at every bend) and the
// work of units that draw nothing: neither is left out of the budget.
TEST(AlongWork, EstimateCountsTheVerticesAndTheUnitsThatDrawNothing) {
    TempFolder folder;
    // 1 000 bends, 4 units apart: the plain line makes about ten times the calls of the
    // straight line of the same length.
    std::string d = "M 0 50";
    for (int i = 0; i < 1000; ++i) {
        d += i % 2 == 0 ? " l 4 3" : " l 4 -3";
    }
    const std::string zigzag = folder.File("zigzag.svg");
    WriteWhole(zigzag, "<svg xmlns='http://www.w3.org/2000/svg' width='4100' height='100'><path d='" +
                           d + "' stroke='black' fill='none'/></svg>");
    const std::string plain = kExamples + "/patterns/plain.KZS";
    const ToolRun traced = Tool({"trace", "--along", zigzag, "--definition", plain});
    ASSERT_EQ(traced.code, kExitOk) << traced.err;
    const double calls = double(DrawingCalls(traced.out));
    const ToolRun refused =
        Tool({"trace", "--along", zigzag, "--definition", plain, "--max-calls", "1"});
    const double estimate = Estimate(refused.err);
    EXPECT_GE(estimate, calls * 0.9) << refused.err;
    EXPECT_LE(estimate, calls * 1.1) << refused.err;

    // Patterns without shapes: 200 units drawing nothing, each costing the drawer a call.
    WriteWhole(folder.File("empty.KSP"), "");
    const std::string nothing = folder.File("nothing.KZS");
    WriteWhole(nothing,
               "START=\"empty.KSP\"\r\nMIDDLE=\"empty.KSP\"\r\nEND=\"empty.KSP\"\r\nCOMMENT=\"\"\r\n"
               "HABA=200\r\n");
    const std::string straight = folder.File("straight.svg");
    WriteWhole(straight, "<svg xmlns='http://www.w3.org/2000/svg' width='8000' height='100'>"
                         "<path d='M 0 50 H 8000' stroke='black' fill='none'/></svg>");
    const ToolRun empty =
        Tool({"trace", "--along", straight, "--definition", nothing, "--max-calls", "1"});
    EXPECT_EQ(empty.code, kExitUsage) << empty.err;
    EXPECT_TRUE(Has(empty.err, "(200 units of 40 along 8 000 canvas units of path)")) << empty.err;
    EXPECT_GE(Estimate(empty.err), 198) << empty.err;
}

// A small file of long paths on a large canvas is refused at once with the figures and the
// option that allows more; nothing is drawn or written. The budget holds at its value.
TEST(AlongWork, DrawingOverTheBudgetIsRefusedBeforeDrawing) {
    TempFolder folder;
    const std::string drawing = folder.File("zigzag.svg");
    std::string d;
    for (int i = 0; i < 300; ++i) {
        d += "M0 0 L8000 8000 L0 8000 L8000 0 ";
    }
    WriteWhole(drawing,
               "<svg xmlns='http://www.w3.org/2000/svg' width='8000' height='8000'>"
               "<path d='" +
                   d + "' stroke='black' fill='none'/></svg>");
    const std::string picture = folder.File("zigzag.png");
    const ToolRun refused =
        Tool({"render", "--along", drawing, "--definition", kSprig, "-o", picture});
    EXPECT_EQ(refused.code, kExitUsage);
    EXPECT_TRUE(Has(refused.err,
                    "229 800 units of 40 along 9 188 225 canvas units of path), "
                    "more than the 2 000 000 allowed; nothing drawn (--max-calls N"))
        << refused.err;
    EXPECT_FALSE(Exists(picture));
    const ToolRun traced = Tool({"trace", "--along", drawing, "--definition", kSprig});
    EXPECT_EQ(traced.code, kExitUsage);
    EXPECT_EQ(traced.out, "");

    // One path of 3 units: the budget is met at the estimate and missed one below it.
    const std::string small = folder.File("small.svg");
    WriteWhole(small,
               "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
               "<path d='M 10 50 H 130' stroke='black'/></svg>");
    const ToolRun over =
        Tool({"trace", "--along", small, "--definition", kSprig, "--max-calls", "1"});
    const double estimate = Estimate(over.err);
    ASSERT_GT(estimate, 1) << over.err;
    const std::string at = std::to_string(static_cast<long>(estimate));
    const std::string below = std::to_string(static_cast<long>(estimate) - 1);
    EXPECT_EQ(Tool({"trace", "--along", small, "--definition", kSprig, "--max-calls", at}).code,
              kExitOk);
    EXPECT_EQ(Tool({"trace", "--along", small, "--definition", kSprig, "--max-calls", below}).code,
              kExitUsage);
}

// --size gives the canvas the paths are flattened on: the same drawing on a canvas twice its
// size gives the vertices at twice their places, and the picture has that size.
TEST(AlongWork, SizeGivesTheCanvasBeforeFlattening) {
    TempFolder folder;
    const std::string drawing = folder.File("small.svg");
    WriteWhole(drawing,
               "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10' "
               "viewBox='0 0 20 10'><path d='M 1 5 H 19' stroke='black'/></svg>");
    const std::string scene = folder.File("large.json");
    const ToolRun large =
        Tool({"trace", "--along", drawing, "--definition", kSprig, "--size", "40"});
    ASSERT_EQ(large.code, kExitOk) << large.err;
    const ToolRun both =
        Tool({"trace", "--along", drawing, "--definition", kSprig, "--size", "40x20"});
    EXPECT_EQ(both.out, large.out);
    const ToolRun plain = Tool({"trace", "--along", drawing, "--definition", kSprig});
    EXPECT_NE(plain.out, large.out);
    const std::string picture = folder.File("large.png");
    ASSERT_EQ(
        Tool({"render", "--along", drawing, "--definition", kSprig, "--size", "40", "-o", picture})
            .code,
        kExitOk);
    const std::string png = ReadWhole(picture);
    ASSERT_GT(png.size(), 24u);
    const auto be32 = [&png](std::size_t at) {
        return (std::uint32_t(std::uint8_t(png[at])) << 24) |
               (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(png[at + 2])) << 8) |
               std::uint32_t(std::uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 40u);
    EXPECT_EQ(be32(20), 20u);
    for (const char* bad : {"0", "100001", "20x", "x20", "-5"}) {
        EXPECT_EQ(Tool({"trace", "--along", drawing, "--definition", kSprig, "--size", bad}).code,
                  kExitUsage)
            << bad;
    }
    EXPECT_EQ(Tool({"trace", "--along", drawing, "--definition", kSprig, "--size", "100000"}).code,
              kExitOk);
}

}  // namespace
}  // namespace filigra::tools
