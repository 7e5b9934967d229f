// filigra edit FILE.KSP translate | move-point | remove: one change made through the
// pattern document's editing operations, saved through Save after ConfirmOverwrite.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/toolbox.h"
#include "pattern/pattern.h"
#include "platform/tool_system.h"
#include "tools/commands.h"
#include "tools/definition_search.h"
#include "tools/file_findings.h"
#include "tools/terminal_question.h"

namespace filigra::tools {

namespace {

// Makes one requested change, or an ordered list of them, to a pattern file in memory and saves
// the result once. SetUpEditCommand and AddOperations bind the command line to a shared
// EditOptions, and the chosen operation's callback records its kind there. Edit then loads the
// file, refuses it if the reader had problems with it, and passes the operation or the parsed
// steps to ApplyEdit one by one. ApplyEdit and its helpers change the Pattern object and report
// back through a done or reason string. The shape check and the overwrite question come after the
// edits and before Save, so a refusal on the way ends the command without saving.
enum class EditKind {
    // Stands until an operation's callback has run; ParseStep takes a kind still at this value as
    // "no operation was read".
    kNone,
    kTranslate,
    kMovePoint,
    kRemove,
    kAddLine,
    kAddBezier,
    kSet,
    kSteps,    // several of the above, in order
    kConvert,  // saved as the reader took it
};

// One struct serves all operations, so which fields mean something depends on kind. The same
// struct holds a whole command line or a single step; in a step, pattern, yes, steps and stepsFile
// keep their defaults because the step parser does not bind them.
struct EditOptions {
    std::string pattern;
    EditKind kind = EditKind::kNone;
    // Stays 0 for the add operations, which take no INDEX; ApplyEdit must therefore branch to
    // AddShape before it looks this index up.
    std::int32_t index = 0;
    std::int32_t point = 0;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    bool yes = false;
    std::vector<double> coordinates;  // add: x0 y0 x1 y1 ...
    // Also the target of set --width. Because it starts at 1, its value cannot show whether a
    // width was typed, which is why widthGiven exists.
    std::int32_t width = 1;           // add: the new shape's width
    bool widthGiven = false;          // set --width
    std::vector<double> setPoint;     // set --point: P X Y
    std::vector<std::string> steps;   // steps: one operation each, as on the command line
    std::string stepsFile;            // steps --from: one operation a line
};

// "(x, y)" of reals as the file keeps them.
std::string PointText(double x, double y) { return "(" + RealText(x) + ", " + RealText(y) + ")"; }

// A new shape at the end of the pattern; false with the reason when its shape refuses it.
bool AddShape(const EditOptions& options, Pattern& pattern, std::string* done,
              std::string* reason) {
    const bool line = options.kind == EditKind::kAddLine;
    // Integer division drops an odd last number, so the parity test that follows has to refuse
    // such a list before the count is used.
    const std::size_t points = options.coordinates.size() / 2;
    if (options.coordinates.size() % 2 != 0) {
        *reason = "the coordinates come in pairs X Y";
        return false;
    }
    // A curve has 1 + 3k points: 7 passes since (7 - 1) % 3 is 0, while 8 leaves 1 and is refused.
    // The lower bound is tested first because 1 would pass the remainder test and 0 would wrap
    // around in the unsigned subtraction. The upper bound keeps the copy loop inside the record's
    // arrays.
    if (line ? points != 2 : (points < 4 || points > kMaxShapePoints || (points - 1) % 3 != 0)) {
        *reason = line ? "a line takes 2 points"
                       : "a curve takes 4, 7, 10, 13 or 16 points (cubic segments sharing their "
                         "end points), not " +
                             std::to_string(points);
        return false;
    }
    ShapeRecord record;
    // Must come before InitRecord, or it would wipe what that call sets. Points beyond the new
    // shape's count get no coordinates below, so the zeroing keeps them from holding leftover
    // stack contents.
    std::memset(&record, 0, sizeof record);
    pattern.InitRecord(record);
    record.kind = line ? kShapeKindLine : kShapeKindBezier;
    record.pointCount = static_cast<std::int32_t>(points);
    record.width = options.width;
    // Splits the flat list into x and y: "0 20 100 20" gives x[0] = 0, y[0] = 20, x[1] = 100 and
    // y[1] = 20.
    for (std::size_t p = 0; p < points; ++p) {
        record.x[p] = options.coordinates[2 * p];
        record.y[p] = options.coordinates[2 * p + 1];
    }
    // Judged before the append, so a refused shape leaves the pattern without a half-accepted
    // record at its end.
    const ShapeVerdict verdict = JudgeShape(pattern, record);
    if (!verdict.usable) {
        *reason = "not added: " + verdict.text;
        return false;
    }
    // The new shape goes last, which is why the message below can name it as GetCount() - 1 once
    // the append has succeeded.
    if (!pattern.AppendRecord(record)) {
        *reason = "not added: the pattern cannot grow";
        return false;
    }
    *done = "shape " + std::to_string(pattern.GetCount() - 1) + " added (" +
            ShapeKindName(record.kind) + ", " + std::to_string(points) + " points, width " +
            std::to_string(record.width) + ")";
    return true;
}

// The width or one point of a shape set to the values given.
bool SetShape(const EditOptions& options, Pattern& pattern, ShapeRecord record, std::string* done,
              std::string* reason) {
    const std::string shape = "shape " + std::to_string(options.index);
    // True when both or neither were given: with both, true == true; with neither, false == false.
    // Past this test exactly one of the two is present, so the else branch may read setPoint.
    if (options.widthGiven == !options.setPoint.empty()) {
        *reason = "give one of --width W and --point P X Y";
        return false;
    }
    if (options.widthGiven) {
        // The record is this function's own copy, taken by value; the pattern does not see the
        // change until ReplaceRecord. Whether the new values make a shape that can be saved is not
        // judged here but by the validity loop in Edit.
        record.width = options.width;
        *done = shape + " set to width " + std::to_string(options.width);
    } else {
        // The point number arrives as a real because it shares one option with X and Y. The option
        // is declared with expected(3), so a list that is not empty has the three values read here
        // and below.
        const double p = options.setPoint[0];
        // Written as a negated range so that NaN, which fails every comparison, is refused as
        // well. The floor test refuses fractions such as 1.5. Both must pass before the cast
        // below, which then loses nothing and gives a valid array index.
        if (!(p >= 0 && p < UsablePoints(record)) || std::floor(p) != p) {
            *reason = shape + " has no point " + RealText(p) + " (its points are 0 to " +
                      std::to_string(UsablePoints(record) - 1) + ")";
            return false;
        }
        const auto index = static_cast<std::int32_t>(p);
        record.x[index] = options.setPoint[1];
        record.y[index] = options.setPoint[2];
        *done = "point " + std::to_string(index) + " of " + shape + " set to " +
                PointText(options.setPoint[1], options.setPoint[2]);
    }
    // The done text is already filled in when this fails; that does no harm, since Edit looks at
    // it only after a true result.
    if (!pattern.ReplaceRecord(options.index, record)) {
        *reason = "cannot change " + shape;
        return false;
    }
    return true;
}

// The change on the document; false with the reason when it names no shape or point.
bool ApplyEdit(const EditOptions& options, Pattern& pattern, std::string* done,
               std::string* reason) {
    // Has to precede the lookup: an add carries index 0 by default, and in an empty pattern
    // GetRecord(0) would fail, so a first shape could not be added.
    if (options.kind == EditKind::kAddLine || options.kind == EditKind::kAddBezier) {
        return AddShape(options, pattern, done, reason);
    }
    ShapeRecord record;
    // This lookup is the index check for all the operations below. TranslateRecord and
    // RemoveRecord are called without looking at a result, so an index that names no shape has to
    // be stopped here. The copy also supplies the point count for messages and the starting values
    // for set.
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
            // The range of the point is left to MovePoint, whose false result becomes the "no
            // point" message; UsablePoints only words the allowed range.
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
            // Later shapes move down by one, which matters to the steps that follow: "remove 0"
            // given twice takes away the shapes first numbered 0 and 1.
            pattern.RemoveRecord(options.index);
            *done = shape + " removed";
            return true;
        case EditKind::kSet:
            return SetShape(options, pattern, record, done, reason);
        // These kinds are dealt with elsewhere: adds return above, Edit expands steps into single
        // operations, and convert skips ApplyEdit. Listing them in place of a default lets a
        // compiler that checks enum switches point out a newly added kind.
        case EditKind::kAddLine:
        case EditKind::kAddBezier:
        case EditKind::kSteps:
        case EditKind::kConvert:
        case EditKind::kNone:
            break;
    }
    *reason = "no edit given";
    return false;
}

// The operations of one change as commands of `parent`; the one given fills `options`.
// In the order translate, move-point, remove, add, add line, add bezier, set.
std::vector<CLI::App*> AddOperations(CLI::App& parent, const std::shared_ptr<EditOptions>& options) {
    // The options write straight into the shared struct while CLI11 parses, and the callback
    // records which operation it was. Callbacks hold their own shared_ptr copy, so the struct
    // lives as long as the parser does.
    CLI::App* translate = parent.add_subcommand("translate", "Move every point of a shape");
    translate->add_option("INDEX", options->index, "The shape, from 0")->required();
    translate->add_option("DX", options->dx, "Added to x")->required();
    translate->add_option("DY", options->dy, "Added to y")->required();
    translate->callback([options] { options->kind = EditKind::kTranslate; });

    CLI::App* movePoint = parent.add_subcommand("move-point", "Move one point of a shape");
    movePoint->add_option("INDEX", options->index, "The shape, from 0")->required();
    movePoint->add_option("POINT", options->point, "The point, from 0")->required();
    movePoint->add_option("DX", options->dx, "Added to x")->required();
    movePoint->add_option("DY", options->dy, "Added to y")->required();
    movePoint->callback([options] { options->kind = EditKind::kMovePoint; });

    CLI::App* remove = parent.add_subcommand("remove", "Remove a shape");
    remove->add_option("INDEX", options->index, "The shape, from 0")->required();
    remove->callback([options] { options->kind = EditKind::kRemove; });

    CLI::App* add = parent.add_subcommand("add", "Add a line or a curve at the end");
    // "add" alone is a usage error, and it has no callback of its own: the kind comes from line or
    // bezier.
    add->require_subcommand(1);
    CLI::App* addLine = add->add_subcommand("line", "Add a straight line X0 Y0 X1 Y1");
    CLI::App* addBezier =
        add->add_subcommand("bezier", "Add a curve X0 Y0 ... of 4, 7, 10, 13 or 16 points");
    // Both forms fill the same coordinates and width. The list is open-ended here, so pairing and
    // point count are checked later, in AddShape.
    for (CLI::App* shape : {addLine, addBezier}) {
        shape->add_option("COORDINATES", options->coordinates, "The points' x and y, reals")
            ->required();
        shape->add_option("--width", options->width, "Line width in percent of the band width")
            ->capture_default_str();
    }
    addLine->callback([options] { options->kind = EditKind::kAddLine; });
    addBezier->callback([options] { options->kind = EditKind::kAddBezier; });

    CLI::App* set = parent.add_subcommand("set", "Set the width or one point of a shape");
    set->add_option("INDEX", options->index, "The shape, from 0")->required();
    set->add_option("--width", options->width, "The new width");
    // The fixed count of three is what lets SetShape test just for a non-empty list and then read
    // elements 0 to 2.
    set->add_option("--point", options->setPoint, "P X Y: point P, from 0, moved to (X, Y), reals")
        ->expected(3);
    // Counts how often the option was typed, so that "--width 1" differs from no --width although
    // both leave width at 1. The raw pointer to set is good here because the parent command owns
    // it and the callback runs during that command's parse.
    set->callback([options, set] {
        options->kind = EditKind::kSet;
        options->widthGiven = set->count("--width") > 0;
    });

    // Lets an option the operation does not know climb to its parent, so --yes may follow the
    // operation's arguments. For "add line ... --yes" it climbs from line through add to the edit
    // command, hence add is in the list too. In a step the parent has no --yes, and the parse
    // fails.
    for (CLI::App* sub : {translate, movePoint, remove, add, addLine, addBezier, set}) {
        sub->fallthrough();
    }
    // SetUpEditCommand picks these by position, 0 to 6, to attach help texts; a new operation must
    // be added in both places.
    return {translate, movePoint, remove, add, addLine, addBezier, set};
}

// One step of 'steps' ("translate 0 5 -3") read as the command line reads an operation.
bool ParseStep(const std::string& text, EditOptions* step, std::string* reason) {
    // A fresh struct for each step, so nothing carries over from the one before: an "add line"
    // after "set 0 --width 4" still gets the default width 1.
    auto parsed = std::make_shared<EditOptions>();
    CLI::App app("", "step");
    // CLI11 turns slash-style options on by default on Windows; switching them off makes a step
    // read the same on all platforms.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    AddOperations(app, parsed);
    std::vector<std::string> words;
    // Splits at whitespace and gives quotes no meaning; operations need nothing more, as their
    // arguments are plain words and numbers.
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    const char* const names[] = {"translate", "move-point", "remove", "add", "set"};
    // The empty test comes first because words[0] does not exist for a blank step. Checking the
    // name before parsing gives a message that lists the operations instead of the parser's own
    // wording.
    if (words.empty() || std::find(std::begin(names), std::end(names), words[0]) == std::end(names)) {
        *reason = "not an operation (they are translate, move-point, remove, add line, add "
                  "bezier and set)";
        return false;
    }
    std::reverse(words.begin(), words.end());  // the parser takes the arguments last first
    try {
        app.parse(words);
    } catch (const CLI::ParseError& e) {
        *reason = std::string(e.what()).empty() ? "not an operation" : e.what();
        return false;
    }
    if (parsed->kind == EditKind::kNone) {
        *reason = "not an operation";
        return false;
    }
    *step = *parsed;
    return true;
}

// The steps given on the command line, then those of the file, one a line ("#" starts a
// comment line); false with the reason.
bool ReadSteps(const EditOptions& options, std::vector<EditOptions>* steps,
               std::vector<std::string>* texts, std::string* reason) {
    // Steps from the command line keep their place ahead of those from the file; error messages
    // number this joined list from 1, and skipped blank or comment lines do not count.
    std::vector<std::string> all = options.steps;
    if (!options.stepsFile.empty()) {
        std::ifstream in(std::filesystem::u8path(options.stepsFile), std::ios::binary);
        if (!in) {
            *reason = "--from " + options.stepsFile + ": cannot read: " + std::strerror(errno);
            return false;
        }
        for (std::string line; std::getline(in, line);) {
            // The file is opened in binary mode, so a CRLF ending leaves its '\r' on the line; it
            // is removed here, before the blank-line test would take it for content.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            // Blank lines are skipped and a comment may be indented. A '#' after an operation does
            // not start a comment; it goes to the parser as another word.
            const std::size_t first = line.find_first_not_of(" \t");
            if (first != std::string::npos && line[first] != '#') {
                all.push_back(line);
            }
        }
    }
    if (all.empty()) {
        *reason = "steps: no operation given";
        return false;
    }
    // Parses all steps before Edit applies the first one, so a typing mistake in step 3 is
    // reported before steps 1 and 2 have touched the document.
    for (std::size_t i = 0; i < all.size(); ++i) {
        EditOptions step;
        if (!ParseStep(all[i], &step, reason)) {
            *reason = "step " + std::to_string(i + 1) + " \"" + all[i] + "\": " + *reason +
                      "; nothing is changed";
            return false;
        }
        steps->push_back(step);
        texts->push_back(all[i]);
    }
    return true;
}

// Returns the exit code of the command. The order matters: findings are judged on the document as
// read, before an edit alters it; shapes are checked after all edits, on what would be saved; and
// the question comes last, so that nobody is asked about a save already known to fail.
int Edit(const EditOptions& options, CommandIo& io) {
    ToolBox toolbox;
    const std::string& name = options.pattern;
    auto stop = [&io, &name](int code, const std::string& reason) {
        io.err << "filigra: " << name << ": " << reason << '\n';
        return code;
    };
    Pattern pattern;
    FileFindings findings;
    std::string reason;
    PatternReadLog log;
    // Asked before loading so that a missing file gets a hint on how to make one; other failures
    // to open or read take their reason from LoadPatternDocument.
    if (OpenFailure(name) == "missing") {
        return stop(kExitUsage, "no such file (a new pattern is made with 'filigra new pattern " +
                                    name + "')");
    }
    if (!LoadPatternDocument(name, pattern, &log, &reason)) {
        return stop(kExitUsage, reason);
    }
    CollectPatternFindings(pattern, log, &findings);
    // Saving writes what the reader took: whatever it dropped or changed would be lost.
    const int problems = findings.Problems();
    const bool convert = options.kind == EditKind::kConvert;
    // Convert is exempt because accepting those losses is its purpose; the other operations stop
    // here, before the pattern is changed.
    if (problems > 0 && !convert) {
        io.err << "filigra: " << name << ": not edited: 'filigra check' does not call the file "
               << "clean (" << problems << (problems == 1 ? " problem" : " problems")
               << "), and saving would lose or change what it says:\n";
        PrintFindings(findings, io.err);
        io.err << "filigra: " << name << ": 'filigra edit " << name
               << " convert' saves it as the library reads it, once you have seen the above\n";
        return kExitCheckFailed;
    }
    std::string done;
    if (convert) {
        // A clean file ends the command with success, without a question or a save, so running
        // convert again after a successful repair does nothing.
        if (problems == 0) {
            io.out << name << ": clean already; nothing to convert, nothing saved\n";
            return kExitOk;
        }
        // What the saved file will not hold as written, before the question.
        io.err << "filigra: " << name << ": converting keeps the " << pattern.GetCount()
               << (pattern.GetCount() == 1 ? " shape as the library read it"
                                           : " shapes as the library read them")
               << "; what follows is dropped or changed:\n";
        PrintFindings(findings, io.err);
        done = "converted (" + std::to_string(problems) +
               (problems == 1 ? " finding" : " findings") + " dropped or changed)";
    } else {
        // A single operation becomes a list of one and takes the same loop as steps. Its texts
        // list stays empty, which is how the failure message below knows to leave out the step
        // number.
        std::vector<EditOptions> steps;
        std::vector<std::string> texts;
        if (options.kind == EditKind::kSteps) {
            if (!ReadSteps(options, &steps, &texts, &reason)) {
                return stop(kExitUsage, reason);
            }
        } else {
            steps.push_back(options);
        }
        // Each step works on the pattern as the previous ones left it. If step 3 fails, steps 1
        // and 2 exist just in this Pattern object and go with it, since the return comes before
        // Save.
        for (std::size_t i = 0; i < steps.size(); ++i) {
            std::string one;
            if (!ApplyEdit(steps[i], pattern, &one, &reason)) {
                return stop(kExitUsage, texts.empty() ? reason
                                                      : "step " + std::to_string(i + 1) + " \"" +
                                                            texts[i] + "\": " + reason +
                                                            "; nothing is saved");
            }
            done += (done.empty() ? "" : "; ") + one;
        }
    }
    // Save stops at the first shape its handler rejects; say which before asking.
    ShapeRecord record;
    // Covers all shapes, not just the edited ones, and ends when GetRecord returns false past the
    // last. A kind for which ShapeForKind gives null is passed over, so it does not block the save
    // here.
    for (std::int32_t i = 0; pattern.GetRecord(i, record); ++i) {
        if (pattern.ShapeForKind(record.kind) != nullptr && !ShapeIsValid(pattern, record)) {
            return stop(kExitCheckFailed,
                        "not saved: the library cannot save " + ShapeLine(pattern, i, record));
        }
    }

    // --yes wins even in a terminal. Without it, input that is not a terminal answers Cancel, so a
    // script neither hangs waiting for an answer nor replaces a file unasked.
    const QuestionMode mode = options.yes                   ? QuestionMode::kAnswerOk
                              : platform::InputIsTerminal() ? QuestionMode::kAskInTerminal
                                                            : QuestionMode::kAnswerCancel;
    // Not handed to ConfirmOverwrite, so constructing it is what puts the mode into effect; it has
    // to come before that call and stay in scope. It is given io.err, which keeps its text apart
    // from the result line on io.out.
    OverwriteQuestion question(mode, std::cin, io.err, name);
    if (!pattern.ConfirmOverwrite()) {
        return stop(kExitCheckFailed,
                    mode == QuestionMode::kAnswerCancel
                        ? "not saved: the file exists and there is no terminal to ask whether "
                          "to replace it (give --yes to replace it)"
                        : "not saved: replacing the file was cancelled");
    }
    // Counted on the pattern before the save but reported after it has succeeded, since the note
    // speaks of coordinates already saved.
    const int rounded = RoundedCoordinates(pattern);
    if (!pattern.Save()) {
        const std::string why = pattern.SaveError();
        // An empty SaveError gets a general text in its place. The promise that the file is left
        // as it was is added only when SaveDamagedFile returns false.
        return stop(kExitUsage,
                    "cannot save: " +
                        (why.empty() ? std::string("the library could not write the file") : why) +
                        (pattern.SaveDamagedFile() ? "" : " (the file is left as it was)"));
    }
    io.out << name << ": " << done << ", saved with " << pattern.GetCount()
           << (pattern.GetCount() == 1 ? " shape\n" : " shapes\n");
    // A note and not a failure: it goes to io.err and the exit code stays kExitOk.
    if (rounded > 0) {
        io.err << "filigra: " << name << ": note: " << rounded
               << (rounded == 1 ? " coordinate was" : " coordinates were")
               << " saved rounded to six significant digits\n";
    }
    return kExitOk;
}

}  // namespace

// Describes the command and returns the action to run once parsing is over. The parser's callbacks
// and the returned action share one EditOptions, which therefore outlives this function.
CommandAction SetUpEditCommand(CLI::App& command) {
    auto options = std::make_shared<EditOptions>();
    command.add_option("FILE", options->pattern, "The pattern file (.KSP)")->required();
    command.add_flag("-y,--yes", options->yes, "Answer OK when asked whether to replace the file");
    command.require_subcommand(1);

    // The positions below must match the order of the list AddOperations returns; a mismatch would
    // compile and put help texts on the wrong operations.
    const std::vector<CLI::App*> operations = AddOperations(command, options);
    CLI::App* translate = operations[0];
    CLI::App* movePoint = operations[1];
    CLI::App* remove = operations[2];
    CLI::App* add = operations[3];
    CLI::App* addLine = operations[4];
    CLI::App* addBezier = operations[5];
    CLI::App* set = operations[6];

    // Registered here and not in AddOperations, as is convert, so the step parser does not know
    // them: a step can contain neither another steps nor a convert.
    CLI::App* steps = command.add_subcommand("steps", "Several operations, in order, saved once");
    // Not marked required, because --from alone may supply the operations; ReadSteps refuses the
    // case where neither gives one.
    steps->add_option("STEP", options->steps,
                      "One operation each, as given after FILE (quote each: \"remove 2\")");
    steps->add_option("--from", options->stepsFile,
                      "A file of operations, one a line (\"#\" starts a comment line), after "
                      "those given as STEP");
    steps->callback([options] { options->kind = EditKind::kSteps; });
    steps->fallthrough();
    steps->footer(
        "Makes every operation in order on the pattern and saves it once, after one overwrite\n"
        "question. An operation that names no shape or point stops it before anything is\n"
        "saved; shapes are numbered as the operations before it left them.\n"
        "\n"
        "Example (on a copy):\n"
        "  cp examples/patterns/zigzag.KSP zigzag.KSP\n"
        "  filigra edit zigzag.KSP steps \"set 0 --width 4\" \"move-point 1 0 0 10\" \\\n"
        "      \"remove 2\" --yes");

    CLI::App* convert =
        command.add_subcommand("convert", "Save a file that check does not call clean, as read");
    // Convert takes no arguments of its own, so recording the kind is enough; Edit does the rest
    // from the findings of the load.
    convert->callback([options] { options->kind = EditKind::kConvert; });
    convert->fallthrough();
    convert->footer(
        "Repairs a pattern that 'filigra check' does not call clean: lists what the library's\n"
        "reader dropped or changed (as check does), then saves the shapes as the reader took\n"
        "them, in the library's own form, after the overwrite question. What is listed is\n"
        "lost. A clean file is left as it is.\n"
        "\n"
        "Example (on a copy):\n"
        "  cp examples/patterns/ridge.KSP ridge.KSP\n"
        "  filigra edit ridge.KSP convert --yes");
    // The shared first line of the single operations' help; steps and convert describe their
    // saving in their own words.
    const std::string saving =
        "The pattern is saved after the library's overwrite question (--yes answers OK).\n";
    translate->footer(saving +
                      "Adds DX and DY (whole units) to all 16 points of the shape, also those\n"
                      "beyond its point count.\n"
                      "\n"
                      "Example (on a copy):\n"
                      "  cp examples/patterns/zigzag.KSP zigzag.KSP\n"
                      "  filigra edit zigzag.KSP translate 0 5 -3 --yes");
    movePoint->footer(saving +
                      "Adds DX and DY (whole units) to one point of the shape.\n"
                      "\n"
                      "Example (on a copy):\n"
                      "  cp examples/patterns/zigzag.KSP zigzag.KSP\n"
                      "  filigra edit zigzag.KSP move-point 1 0 0 10 --yes");
    remove->footer(saving +
                   "The shapes after it move down by one.\n"
                   "\n"
                   "Example (on a copy):\n"
                   "  cp examples/patterns/zigzag.KSP zigzag.KSP\n"
                   "  filigra edit zigzag.KSP remove 2 --yes");
    add->footer(saving +
                "line takes two points X0 Y0 X1 Y1, bezier 4, 7, 10, 13 or 16 (cubic segments\n"
                "sharing their end points); coordinates are reals in percent of the unit.\n"
                "\n"
                "Examples (on a copy):\n"
                "  cp examples/patterns/plain.KSP plain.KSP\n"
                "  filigra edit plain.KSP add line 0 20 100 20 --width 4 --yes\n"
                "  filigra edit plain.KSP add bezier 0 50 33 0 66 100 100 50 --yes");
    addLine->footer(saving +
                    "\n"
                    "Example (on a copy):\n"
                    "  cp examples/patterns/plain.KSP plain.KSP\n"
                    "  filigra edit plain.KSP add line 0 20 100 20 --width 4 --yes");
    addBezier->footer(saving +
                      "\n"
                      "Example (on a copy):\n"
                      "  cp examples/patterns/plain.KSP plain.KSP\n"
                      "  filigra edit plain.KSP add bezier 0 50 33 0 66 100 100 50 --width 8 "
                      "--yes");
    set->footer(saving +
                "Give one of --width W (whole percent of the band width) and --point P X Y (point\n"
                "P moved to the reals X, Y).\n"
                "\n"
                "Examples (on a copy):\n"
                "  cp examples/patterns/zigzag.KSP zigzag.KSP\n"
                "  filigra edit zigzag.KSP set 0 --width 4 --yes\n"
                "  filigra edit zigzag.KSP set 1 --point 0 12.5 95.5 --yes");
    // The exit codes in this text describe what Edit returns through kExitOk, kExitCheckFailed and
    // kExitUsage, so a changed return there needs a changed line here.
    command.footer(
        "Makes one change through the pattern's editing operations and saves the pattern in\n"
        "the library's own form (one block a line). The file exists, so the library asks\n"
        "first whether to replace it: in the terminal when standard input is one; --yes\n"
        "answers OK; with no terminal and no --yes the answer is Cancel and nothing is\n"
        "written. A file that filigra check does not call clean is not edited (its findings\n"
        "are printed), since saving it could lose what the reader dropped or changed.\n"
        "translate moves all 16 points of the shape, also those beyond its point count. The\n"
        "save follows a symbolic link to its file and keeps the file's permissions, owner,\n"
        "group and further names; a file you may not write is not replaced, and a failed\n"
        "save says why.\n"
        "'steps' makes several operations in one save; 'convert' saves a file that is not\n"
        "clean as the library reads it, after listing what is lost.\n"
        "Exit codes: 0 saved, 1 not saved (cancelled, or the file or a shape cannot be\n"
        "saved as it is), 2 bad usage, a shape or point that does not exist, or a file that\n"
        "cannot be read or written.\n"
        "\n"
        "Examples (in this order):\n"
        "  filigra new pattern shapes.KSP\n"
        "  filigra edit shapes.KSP add line 0 50 100 50 --width 10 --yes\n"
        "  filigra edit shapes.KSP add bezier 0 50 33 0 66 100 100 50 --width 8 --yes\n"
        "  filigra edit shapes.KSP set 1 --point 2 70 95.5 --yes\n"
        "  filigra edit shapes.KSP set 0 --width 4 --yes\n"
        "  filigra edit shapes.KSP translate 0 5 -3 --yes\n"
        "  filigra edit shapes.KSP move-point 1 0 0 10 --yes\n"
        "  filigra edit shapes.KSP remove 0 --yes\n"
        "  filigra edit shapes.KSP steps \"add line 0 20 100 20\" \"set 1 --width 3\" --yes");
    // Copies the shared_ptr, not the options: they still hold defaults at this point, and Edit has
    // to see what the parse fills in later.
    return [options](CommandIo& io) { return Edit(*options, io); };
}

}  // namespace filigra::tools
