// filigra edit FILE.KSP translate | move-point | remove: one change made through the
// pattern document's editing operations, saved through Save after ConfirmOverwrite.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <string>

#include "foundation/toolbox.h"
#include "pattern/pattern.h"
#include "tools/commands.h"
#include "tools/file_report.h"
#include "tools/terminal_question.h"

namespace filigra::tools {

namespace {

enum class EditKind { kNone, kTranslate, kMovePoint, kRemove };

struct EditOptions {
    std::string pattern;
    EditKind kind = EditKind::kNone;
    std::int32_t index = 0;
    std::int32_t point = 0;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    bool yes = false;
};

// The change on the document; false with the reason when it names no shape or point.
bool ApplyEdit(const EditOptions& options, Pattern& pattern, std::string* done,
               std::string* reason) {
    ShapeRecord record;
    if (!pattern.GetRecord(options.index, record)) {
        *reason = "no shape " + std::to_string(options.index) +
                  (pattern.GetCount() == 0
                       ? std::string(" (the pattern has no shapes)")
                       : " (the shapes are 0 to " + std::to_string(pattern.GetCount() - 1) + ")");
        return false;
    }
    const std::string shape = "shape " + std::to_string(options.index);
    const std::string by =
        " by (" + std::to_string(options.dx) + ", " + std::to_string(options.dy) + ")";
    switch (options.kind) {
        case EditKind::kTranslate:
            pattern.TranslateRecord(options.index, options.dx, options.dy);
            *done = shape + " moved" + by;
            return true;
        case EditKind::kMovePoint:
            if (!pattern.MovePoint(options.index, options.point, options.dx, options.dy)) {
                *reason = shape + " has no point " + std::to_string(options.point) +
                          (UsablePoints(record) == 0
                               ? std::string(" (it has no points)")
                               : " (its points are 0 to " +
                                     std::to_string(UsablePoints(record) - 1) + ")");
                return false;
            }
            *done = "point " + std::to_string(options.point) + " of " + shape + " moved" + by;
            return true;
        case EditKind::kRemove:
            pattern.RemoveRecord(options.index);
            *done = shape + " removed";
            return true;
        case EditKind::kNone:
            break;
    }
    *reason = "no edit given";
    return false;
}

// The number of coordinates that the file's six significant digits cannot hold: they
// are saved rounded.
int RoundedCoordinates(Pattern& pattern) {
    int count = 0;
    char text[ToolBox::kRealTextSize];
    ShapeRecord record;
    for (std::int32_t i = 0; pattern.GetRecord(i, record); ++i) {
        for (std::int32_t p = 0; p < UsablePoints(record); ++p) {
            for (const double value : {record.x[p], record.y[p]}) {
                const double saved = Tools().ParseReal(Tools().FormatReal(value, text));
                if (saved != value && !(std::isnan(saved) && std::isnan(value))) {
                    ++count;
                }
            }
        }
    }
    return count;
}

int Edit(const EditOptions& options, CommandIo& io) {
    ToolBox toolbox;
    const std::string& name = options.pattern;
    auto stop = [&io, &name](int code, const std::string& reason) {
        io.err << "filigra: " << name << ": " << reason << '\n';
        return code;
    };
    Pattern pattern;
    PatternReadLog log;
    std::string reason;
    if (!LoadPatternDocument(name, pattern, &log, &reason)) {
        return stop(kExitUsage, reason);
    }
    // Saving writes what the reader took: whatever it dropped or changed would be lost.
    const PatternReadEntry* first = nullptr;
    for (const PatternReadEntry& entry : log.Entries()) {
        if (entry.kind != PatternReadEntry::kRecord) {
            first = &entry;
            break;
        }
    }
    if (first != nullptr) {
        return stop(kExitCheckFailed,
                    "not edited: the file does not read as written (" +
                        PositionText(pattern.Path(), first->offset) + ": " +
                        PatternReadIssueName(first->issue) +
                        "), so saving would lose part of it; see 'filigra check " + name + "'");
    }
    std::string done;
    if (!ApplyEdit(options, pattern, &done, &reason)) {
        return stop(kExitUsage, reason);
    }
    // Save stops at the first shape its handler rejects; say which before asking.
    ShapeRecord record;
    for (std::int32_t i = 0; pattern.GetRecord(i, record); ++i) {
        if (pattern.ShapeForKind(record.kind) != nullptr && !ShapeIsValid(pattern, record)) {
            return stop(kExitCheckFailed,
                        "not saved: the library cannot save " + ShapeLine(pattern, i, record));
        }
    }

    const QuestionMode mode = options.yes              ? QuestionMode::kAnswerOk
                              : ::isatty(STDIN_FILENO) ? QuestionMode::kAskInTerminal
                                                       : QuestionMode::kAnswerCancel;
    OverwriteQuestion question(mode, std::cin, io.err, name);
    if (!pattern.ConfirmOverwrite()) {
        return stop(kExitCheckFailed,
                    mode == QuestionMode::kAnswerCancel
                        ? "not saved: the file exists and there is no terminal to ask whether "
                          "to replace it (give --yes to replace it)"
                        : "not saved: replacing the file was cancelled");
    }
    const int rounded = RoundedCoordinates(pattern);
    if (!pattern.Save()) {
        const std::string why = pattern.SaveError();
        return stop(kExitUsage,
                    "cannot save: " +
                        (why.empty() ? std::string("the library could not write the file") : why) +
                        (pattern.SaveDamagedFile() ? "" : " (the file is left as it was)"));
    }
    io.out << name << ": " << done << ", saved with " << pattern.GetCount()
           << (pattern.GetCount() == 1 ? " shape\n" : " shapes\n");
    if (rounded > 0) {
        io.err << "filigra: " << name << ": note: " << rounded
               << (rounded == 1 ? " coordinate was" : " coordinates were")
               << " saved rounded to six significant digits\n";
    }
    return kExitOk;
}

}  // namespace

CommandAction SetUpEditCommand(CLI::App& command) {
    auto options = std::make_shared<EditOptions>();
    command.add_option("FILE", options->pattern, "The pattern file (.KSP)")->required();
    command.add_flag("-y,--yes", options->yes, "Answer OK when asked whether to replace the file");
    command.require_subcommand(1);

    CLI::App* translate = command.add_subcommand("translate", "Move every point of a shape");
    translate->add_option("INDEX", options->index, "The shape, from 0")->required();
    translate->add_option("DX", options->dx, "Added to x")->required();
    translate->add_option("DY", options->dy, "Added to y")->required();
    translate->callback([options] { options->kind = EditKind::kTranslate; });

    CLI::App* movePoint = command.add_subcommand("move-point", "Move one point of a shape");
    movePoint->add_option("INDEX", options->index, "The shape, from 0")->required();
    movePoint->add_option("POINT", options->point, "The point, from 0")->required();
    movePoint->add_option("DX", options->dx, "Added to x")->required();
    movePoint->add_option("DY", options->dy, "Added to y")->required();
    movePoint->callback([options] { options->kind = EditKind::kMovePoint; });

    CLI::App* remove = command.add_subcommand("remove", "Remove a shape");
    remove->add_option("INDEX", options->index, "The shape, from 0")->required();
    remove->callback([options] { options->kind = EditKind::kRemove; });

    for (CLI::App* sub : {translate, movePoint, remove}) {
        sub->fallthrough();
    }
    command.footer(
        "Makes one change through the pattern's editing operations and saves the pattern in\n"
        "the library's own form (one block a line). The file exists, so the library asks\n"
        "first whether to replace it: in the terminal when standard input is one; --yes\n"
        "answers OK; with no terminal and no --yes the answer is Cancel and nothing is\n"
        "written. A file that does not read as written (see filigra check) is not edited,\n"
        "since saving it would lose what the reader dropped. translate moves all 16 points\n"
        "of the shape, also those beyond its point count. The save follows a symbolic link\n"
        "to its file and keeps the file's permissions, owner, group and further names; a\n"
        "file you may not write is not replaced, and a failed save says why.\n"
        "Exit codes: 0 saved, 1 not saved (cancelled, or the file or a shape cannot be\n"
        "saved as it is), 2 bad usage, a shape or point that does not exist, or a file that\n"
        "cannot be read or written.\n"
        "\n"
        "Examples:\n"
        "  filigra edit examples/patterns/zigzag.KSP translate 0 5 -3\n"
        "  filigra edit zigzag.KSP move-point 1 0 0 10 --yes\n"
        "  filigra edit zigzag.KSP remove 2 --yes");
    return [options](CommandIo& io) { return Edit(*options, io); };
}

}  // namespace filigra::tools
