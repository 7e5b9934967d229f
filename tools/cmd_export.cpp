// filigra export PATTERN.KSP -o PATTERN.svg: a pattern as an SVG drawing on its unit that a
// vector editor opens, and that import reads back to the same shapes.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "foundation/toolbox.h"
#include "pattern/pattern.h"
#include "svg/svg_export.h"
#include "tools/commands.h"
#include "tools/file_report.h"
#include "render/output_file.h"

namespace filigra::tools {

namespace {

// Filled by the command line parser through references bound in SetUpExportCommand.
struct ExportOptions {
    std::string pattern;
    std::string output;
    bool force = false;
};

// Reads the pattern, marks which shapes can be drawn, writes the drawing and only then reports
// what is missing from it. Partial results are therefore still written, with kExitCheckFailed as
// the sign.
int Export(const ExportOptions& options, CommandIo& io) {
    ToolBox toolbox;
    Pattern pattern;
    PatternReadLog log;
    std::string reason;
    if (!LoadPatternFile(options.pattern, pattern, &log, &reason)) {
        io.err << "filigra: " << options.pattern << ": " << reason << '\n';
        return kExitUsage;
    }
    // shapes and valid run in parallel, one entry per record in pattern order, so the indices that
    // come back in skipped fit both shapes and the pattern.
    std::vector<ShapeRecord> shapes;
    std::vector<bool> valid;
    ShapeRecord record;
    for (std::int32_t i = 0; pattern.GetRecord(i, record); ++i) {
        shapes.push_back(record);
        // A kind without a handler counts as not valid, and the null test keeps ShapeIsValid from
        // being called for it.
        valid.push_back(pattern.ShapeForKind(record.kind) != nullptr &&
                        ShapeIsValid(pattern, record));
    }
    std::vector<int> skipped;
    const std::string text = svg::PatternToSvg(shapes, valid, &skipped);
    // An empty string means the file was written; anything else is the reason it was not.
    reason = WriteOutputFile(options.output, text, options.force);
    if (!reason.empty()) {
        io.err << "filigra: " << options.output << ": " << reason << '\n';
        return kExitUsage;
    }
    // With 5 shapes and 2 skipped this prints "3 of 5".
    io.out << options.output << ": " << shapes.size() - skipped.size() << " of " << shapes.size()
           << " shapes from " << options.pattern << '\n';
    int problems = 0;
    for (const int index : skipped) {
        io.err << "filigra: " << options.pattern << ": "
               << ShapeLine(pattern, index, shapes[static_cast<std::size_t>(index)])
               << ": not written\n";
        ++problems;
    }
    // Comes after the writing because reader issues do not prevent an export; they only add a
    // warning and change the exit code.
    if (log.IssueCount() > 0) {
        io.err << "filigra: " << options.pattern
               << ": the file does not read as written; only what was read is exported (see "
                  "'filigra check "
               << options.pattern << "')\n";
        ++problems;
    }
    // Only whether the count is above zero matters; its size is not reported.
    return problems > 0 ? kExitCheckFailed : kExitOk;
}

}  // namespace

// The returned action shares ownership of the options, so the fields bound here still exist when
// parsing fills them and when Export reads them.
CommandAction SetUpExportCommand(CLI::App& command) {
    auto options = std::make_shared<ExportOptions>();
    command.add_option("FILE", options->pattern, "The pattern file (.KSP)")->required();
    command.add_option("-o,--output", options->output, "The drawing to write (.svg)")->required();
    command.add_flag("--force", options->force, "Replace the output file if it exists");
    command.footer(
        "Writes the pattern as an SVG drawing of 400 x 400 pixels whose viewBox is the unit\n"
        "(0 0 100 100): the band edges y = 0 and y = 100 on a layer of their own (\"band\n"
        "edges\", left out by import), and one path per shape on the layer \"shapes\", with\n"
        "the shape's WIDTH as its stroke width. A LINE is M x0 y0 L x1 y1; a BEZIER M and one\n"
        "C per curve; a curve of 2 or 3 points the straight lines the library draws for it.\n"
        "Shapes the library does not take are not written and are listed. The coordinates\n"
        "are written as the pattern file writes them, so import reads the same shapes back.\n"
        "Exit codes: 0 written, 1 written without some shapes, 2 bad usage or a file that\n"
        "cannot be read or written.\n"
        "\n"
        "Example:\n"
        "  filigra export examples/patterns/wave.KSP -o wave.svg");
    return [options](CommandIo& io) { return Export(*options, io); };
}

}  // namespace filigra::tools
