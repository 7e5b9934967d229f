// filigra import DRAWING.svg -o PATTERN.KSP: the drawing's paths as the shapes of a pattern,
// saved through the library's pattern document.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>

#include "foundation/toolbox.h"
#include "pattern/pattern.h"
#include "svg/svg_drawing.h"
#include "svg/svg_import.h"
#include "platform/tool_system.h"
#include "tools/commands.h"
#include "tools/file_report.h"
#include "tools/terminal_question.h"

namespace filigra::tools {

namespace {

// Notes beyond this many are counted, not listed.
constexpr std::size_t kMaxListedNotes = 100;

// CLI11 writes into these fields while it parses and Import reads them afterwards, so the defaults
// here are the answer for a flag that was not given.
struct ImportOptions {
    std::string drawing;
    std::string output;
    bool fit = false;
    bool yes = false;
};

// Lists what was not carried over, paint as notes; returns how many of them lost or changed
// geometry.
std::size_t ListNotes(const std::string& name, const std::vector<svg::DrawingNote>& notes,
                      std::ostream& err) {
    // Counts geometry notes alone: three fills and one clipped path would give 1 if the clipping
    // is marked as lost geometry and the fills are not.
    std::size_t lost = 0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        lost += notes[i].geometryLost ? 1 : 0;
        // The limit holds back the printing, not the loop: notes past it must still reach the
        // count above, because the exit code depends on it.
        if (i < kMaxListedNotes) {
            err << "filigra: "
                << svg::DrawingMessage(name, notes[i].line, notes[i].column,
                                       "<" + notes[i].element + ">: " +
                                           (notes[i].geometryLost ? "" : "note: ") +
                                           notes[i].reason)
                << '\n';
        }
    }
    // With 103 notes, 100 are listed and this line says "and 3 more not listed"; with exactly 100
    // it stays silent.
    if (notes.size() > kMaxListedNotes) {
        err << "filigra: " << name << ": and " << notes.size() - kMaxListedNotes
            << " more not listed\n";
    }
    return lost;
}

// Both names are checked before the drawing is read, and the pattern is built whole in memory
// before the library is asked to write. A return through `fail` therefore means that no save
// succeeded, which is what kExitUsage tells the caller.
int Import(const ImportOptions& options, CommandIo& io) {
    // Stays the first local: locals are destroyed in reverse order, so it outlives the pattern
    // made further down.
    ToolBox toolbox;
    auto fail = [&io](const std::string& file, const std::string& reason) {
        io.err << "filigra: " << file << ": " << reason << '\n';
        return kExitUsage;
    };
    if (FileKindOfName(options.output) != LibraryFileKind::kPattern) {
        return fail(options.output, "a pattern file's name ends in .KSP");
    }
    // The library gets the CP932 form of the name, while messages keep the name as typed in
    // `options.output`.
    std::string cp932;
    std::string reason;
    if (!LibraryName(options.output, &cp932, &reason)) {
        return fail(options.output, reason);
    }

    svg::Drawing drawing;
    svg::DrawingError fault;
    // A fault in the drawing has a line and a column, so it is worded by DrawingMessage and not by
    // `fail`, which knows just a file and a reason.
    if (!svg::LoadDrawing(options.drawing, &drawing, &fault)) {
        io.err << "filigra: "
               << svg::DrawingMessage(options.drawing, fault.line, fault.column, fault.reason)
               << '\n';
        return kExitUsage;
    }
    svg::ImportedShapes imported;
    if (!svg::DrawingToShapes(drawing, options.fit, &imported, &reason)) {
        return fail(options.drawing, reason);
    }
    // Notes of reading come first, then those of the conversion. They are joined before listing so
    // that one limit of kMaxListedNotes covers both and one count decides the exit code.
    std::vector<svg::DrawingNote> notes = drawing.notes;
    notes.insert(notes.end(), imported.notes.begin(), imported.notes.end());
    std::size_t leftOut = ListNotes(options.drawing, notes, io.err);

    Pattern pattern;
    int lines = 0;
    int curves = 0;
    for (const ShapeRecord& shape : imported.shapes) {
        // The record is first set up by the pattern that will hold it. Kind, point count, width
        // and points are then taken from the imported shape; whatever else a record holds keeps
        // what InitRecord gave it.
        ShapeRecord record;
        pattern.InitRecord(record);
        record.kind = shape.kind;
        record.pointCount = shape.pointCount;
        record.width = shape.width;
        // Copies the full arrays and not just the first pointCount entries, so the unused places
        // also match the imported shape.
        for (std::int32_t p = 0; p < kMaxShapePoints; ++p) {
            record.x[p] = shape.x[p];
            record.y[p] = shape.y[p];
        }
        // Tested before appending, so one bad shape costs itself and not the whole file.
        // GetCount() in the message is the index the shape would have had.
        if (!ShapeIsValid(pattern, record)) {
            // Import never makes such a record; should one slip through, Save would stop at it.
            io.err << "filigra: " << options.drawing << ": a shape the library cannot hold ("
                   << ShapeLine(pattern, pattern.GetCount(), record) << ") left out\n";
            // Counted with the lost geometry, so the run ends in kExitCheckFailed even when the
            // notes alone reported no loss.
            ++leftOut;
            continue;
        }
        // A full pattern ends the import with nothing saved, unlike a single invalid shape, which
        // is skipped.
        if (!pattern.AppendRecord(record)) {
            return fail(options.output, "the pattern cannot hold more shapes");
        }
        (record.kind == kShapeKindLine ? lines : curves) += 1;
    }
    // Also reached when every shape was left out above. It comes before the overwrite question, so
    // an existing file is not replaced by an empty pattern.
    if (pattern.GetCount() == 0) {
        return fail(options.drawing, "no path of the drawing gives a shape; nothing saved");
    }

    // ConfirmOverwrite and Save take no file name, so the path has to be set before either is
    // called.
    pattern.Path().SetFull(cp932.c_str());
    // --yes wins even at a terminal. With neither --yes nor a terminal the answer is Cancel, so a
    // script does not hang waiting for input.
    const QuestionMode mode = options.yes                   ? QuestionMode::kAnswerOk
                              : platform::InputIsTerminal() ? QuestionMode::kAskInTerminal
                                                            : QuestionMode::kAnswerCancel;
    // Has to exist before ConfirmOverwrite is called, because that call carries neither the mode
    // nor the streams. It is a named local so that it is still there while the question is asked.
    OverwriteQuestion question(mode, std::cin, io.err, options.output);
    if (!pattern.ConfirmOverwrite()) {
        // The mode tells the two refusals apart: under kAnswerCancel nobody was asked, so the
        // message points to --yes.
        return fail(options.output,
                    mode == QuestionMode::kAnswerCancel
                        ? "not saved: the file exists and there is no terminal to ask whether "
                          "to replace it (give --yes to replace it)"
                        : "not saved: replacing the file was cancelled");
    }
    // SaveError may have no text; the fallback keeps the message from ending after "cannot save:
    // ".
    if (!pattern.Save()) {
        const std::string why = pattern.SaveError();
        return fail(options.output,
                    "cannot save: " +
                        (why.empty() ? std::string("the library could not write the file") : why));
    }
    // count(1, "shape", "shapes") gives "1 shape"; 0 and 2 take the plural.
    const auto count = [](int n, const char* one, const char* many) {
        return std::to_string(n) + ' ' + (n == 1 ? one : many);
    };
    // Each appended record raised either `lines` or `curves`, so the two numbers in brackets add
    // up to the shape count.
    io.out << options.output << ": " << count(pattern.GetCount(), "shape", "shapes") << " ("
           << count(lines, "line", "lines") << ", " << count(curves, "curve", "curves")
           << ") from " << options.drawing << '\n';
    // The pattern is already saved here; the exit code alone sets this apart from a complete
    // import. Paint notes are not in `leftOut`, so a drawing that lost just its gradients still
    // ends in kExitOk.
    if (leftOut > 0) {
        io.err << "filigra: " << options.drawing << ": " << leftOut
               << (leftOut == 1 ? " thing of its geometry was" : " things of its geometry were")
               << " left out or changed\n";
        return kExitCheckFailed;
    }
    return kExitOk;
}

}  // namespace

// The options live on the heap because CLI11 keeps references to the fields and fills them after
// this function has returned.
CommandAction SetUpImportCommand(CLI::App& command) {
    auto options = std::make_shared<ImportOptions>();
    command.add_option("DRAWING", options->drawing, "The SVG drawing")->required();
    command.add_option("-o,--output", options->output, "The pattern file to write (.KSP)")
        ->required();
    command.add_flag("--fit", options->fit,
                     "Map the paths' bounding box onto the unit instead of the viewBox");
    command.add_flag("-y,--yes,--force", options->yes,
                     "Answer OK when asked whether to replace the file");
    command.footer(
        "The drawing's viewBox (or its width and height; with --fit the paths' bounding box)\n"
        "is mapped onto the pattern's unit: x 0 to 100 along, y 0 to 100 across. Every path,\n"
        "line, polyline, polygon, rect, circle and ellipse (also through <use>), with the\n"
        "transforms of its groups, becomes shapes: a straight segment a LINE of 2 points, a\n"
        "run of cubic curves a BEZIER of up to 5 curves (16 points); quadratic curves are\n"
        "raised to cubics exactly, arcs approximated by cubics within 0.01 of the unit. The\n"
        "stroke width becomes WIDTH, in percent of the band (the unit's height). What draws\n"
        "nothing (hidden, opacity 0, neither stroked nor filled) is left out. Text, images,\n"
        "clip paths, markers and lengths in units the drawing does not define are not\n"
        "carried over; neither is paint (fills, gradients, colours, dashes, opacity, filters),\n"
        "listed as notes. Each is listed with its element and line.\n"
        "An existing file is replaced only with --yes or when the terminal's answer is OK.\n"
        "Exit codes: 0 saved with all of the geometry (paint may be listed as notes), 1 saved\n"
        "with geometry left out or changed, 2 bad usage, a drawing that cannot be read, or\n"
        "nothing saved.\n"
        "\n"
        "Example:\n"
        "  filigra import examples/drawings/sprig.svg -o sprig.KSP");
    // This copy of the pointer is what keeps the options alive, so the action must be held until
    // parsing is over, even if it is not run.
    return [options](CommandIo& io) { return Import(*options, io); };
}

}  // namespace filigra::tools
