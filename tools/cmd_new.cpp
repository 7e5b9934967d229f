// filigra new pattern FILE | new definition FILE --start S --middle M --end E | new scene
// FILE.json: a new, empty pattern file or a definition file, made and saved through the
// library's own documents, or a starting scene of one hatch and one decorative line.
#include <CLI/CLI.hpp>

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <memory>
#include <string>

#include "definition/definition.h"
#include "foundation/toolbox.h"
#include "pattern/pattern.h"
#include "tools/commands.h"
#include "tools/file_report.h"
#include "render/output_file.h"
#include "tools/scene.h"
#include "tools/starting_scene.h"

namespace filigra::tools {

namespace {

// Set by the callback of the subcommand that was given. New handles kScene and kPattern by name
// and treats anything else as a definition, so it relies on kNone having been replaced before it
// runs.
enum class NewKind { kNone, kPattern, kDefinition, kScene };

// One set of fields serves all three subcommands: each binds its own FILE to the same file field,
// and the others matter to one kind only. The initial values are the defaults that the help text
// shows.
struct NewOptions {
    NewKind kind = NewKind::kNone;
    std::string file;
    std::string start;
    std::string middle;
    std::string end;
    std::string comment;
    double width = 200.0;
    std::string folder = kStartingFolder;
    std::string definition = kStartingDefinition;
};

constexpr const char kSceneExtension[] = ".json";
// A record's folder shorter than this is replaced by the host program's folder.
constexpr std::size_t kShortestKeptFolder = 3;

// The array's size less its closing zero gives 5 characters to compare, without regard to case. A
// name must be longer than that, so "a.JSON" passes and a bare ".json" does not.
bool HasSceneExtension(const std::string& name) {
    const std::size_t n = sizeof kSceneExtension - 1;
    if (name.size() <= n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const char c = name[name.size() - n + i];
        // The cast is needed because tolower is undefined for negative values, which plain char
        // can hold for bytes outside ASCII.
        if (std::tolower(static_cast<unsigned char>(c)) != kSceneExtension[i]) {
            return false;
        }
    }
    return true;
}

// A new scene file: the starting scene with the line's folder and definition as given,
// read back as `filigra render` reads it before it is written.
int NewScene(const NewOptions& options, CommandIo& io) {
    // Nothing touches the disk until the name, the folder, the definition and the finished text
    // have passed their checks, so a refusal on any of them leaves no file behind.
    const std::string& name = options.file;
    auto fail = [&io, &name](const std::string& reason) {
        io.err << "filigra: " << name << ": " << reason << '\n';
        return kExitUsage;
    };
    if (!HasSceneExtension(name)) {
        return fail("a scene file's name ends in .json");
    }
    std::string cp932;
    std::string reason;
    if (!LibraryName(options.folder, &cp932, &reason)) {
        return fail("--folder: " + reason);
    }
    // Measured on the converted name, so the limit counts CP932 bytes: "./" has 2 and is refused,
    // "././" has 4 and passes. It also makes sure that the call of back() below does not meet an
    // empty string.
    if (cp932.size() < kShortestKeptFolder) {
        return fail("--folder must hold at least 3 characters: the library replaces a shorter "
                    "one with the host program's folder (write ././ for the scene's folder)");
    }
    if (cp932.back() != '/' && cp932.back() != '\\') {
        return fail("--folder must end in / or \\: the library joins it to the name as it is");
    }
    // Reuses cp932 just to learn whether the name can be converted; the converted text itself is
    // not used after this.
    if (!LibraryName(options.definition, &cp932, &reason)) {
        return fail("--definition: " + reason);
    }
    if (FileKindOfName(options.definition) != LibraryFileKind::kDefinition) {
        return fail("--definition: a definition file's name ends in .KZS");
    }
    // Built from the folder and definition as typed, not from their CP932 forms, which served the
    // checks above.
    const std::string text = StartingSceneText(options.folder, options.definition);
    // The parsed scene is thrown away; what counts is whether SceneError is raised. A value that
    // would break the scene is thus reported before any file exists.
    try {
        ParseScene(text, name);
    } catch (const SceneError& e) {
        return fail(std::string("the scene would not read back: ") + e.what());
    }
    // lstat looks at the name itself and not at what a link points to, so a link whose target is
    // gone still counts as existing and is not written through.
    struct stat info;
    if (::lstat(name.c_str(), &info) == 0) {
        return fail("exists; nothing is overwritten (edit it, or remove it first)");
    }
    // An empty reason stands for success here, as it does for UnwritableOutputReason in New.
    reason = WriteOutputFile(name, text, false);
    if (!reason.empty()) {
        return fail(reason);
    }
    io.out << name << ": new scene, one hatch and one decorative line (" << options.folder
           << options.definition << ")\n";
    return kExitOk;
}

// A text the definition writes between quotes on a line of its own: no quote, no line end.
bool QuotableText(const std::string& text) {
    return text.find_first_of("\"\r\n") == std::string::npos;
}

// The CP932 name of a pattern that a definition names, checked as the reader will take it;
// false with the reason.
bool PatternName(const char* option, const std::string& name, PathParts* parts,
                 std::string* reason) {
    // Fills *parts directly in the definition that New is building. After a false return the
    // fields may be partly set, which does no harm there because New gives up without saving.
    std::string cp932;
    if (!LibraryName(name, &cp932, reason)) {
        *reason = std::string(option) + ": " + *reason;
        return false;
    }
    // Looks at the converted bytes, as those are what the definition will hold.
    if (!QuotableText(cp932)) {
        *reason = std::string(option) + ": a pattern name cannot hold a quote or a line end";
        return false;
    }
    // The kind is asked a second time just for the message, to help someone who passed a .KZS file
    // where a pattern belongs.
    if (FileKindOfName(name) != LibraryFileKind::kPattern) {
        *reason = std::string(option) + " " + name + ": a pattern file's name ends in .KSP" +
                  (FileKindOfName(name) == LibraryFileKind::kDefinition
                       ? " (this names a definition file)"
                       : "");
        return false;
    }
    // Splits the name into the definition's fields and joins them again. If a part was cut short
    // or changed on the way, the joined text differs from cp932 and the name is refused, instead
    // of a definition being saved that names another file.
    FilePath path;
    path.SetFull(cp932.c_str());
    path.SplitToParts(parts);
    if (parts->baseName[0] == '\0' ||
        std::string(parts->folder) + parts->baseName + parts->extension != cp932) {
        *reason =
            std::string(option) + " " + name + ": the name does not fit the definition's fields";
        return false;
    }
    return true;
}

// Why a save of a new file failed, as the library tells it.
std::string SaveFailure(const char* why) {
    // A null or empty text from the library falls back to the general wording, so the message does
    // not end in a bare colon. The null test has to come first.
    return std::string("cannot save: ") +
           (why != nullptr && why[0] != '\0' ? why : "the library could not write the file");
}

// Scenes leave for NewScene at once, as they are plain text and need none of the library documents
// set up below. Patterns and definitions share the checks of the name and the place to write
// before they part.
int New(const NewOptions& options, CommandIo& io) {
    if (options.kind == NewKind::kScene) {
        return NewScene(options, io);
    }
    ToolBox toolbox;
    const std::string& name = options.file;
    auto fail = [&io, &name](const std::string& reason) {
        io.err << "filigra: " << name << ": " << reason << '\n';
        return kExitUsage;
    };
    const LibraryFileKind wanted = options.kind == NewKind::kPattern ? LibraryFileKind::kPattern
                                                                     : LibraryFileKind::kDefinition;
    if (FileKindOfName(name) != wanted) {
        return fail(wanted == LibraryFileKind::kPattern ? "a pattern file's name ends in .KSP"
                                                        : "a definition file's name ends in .KZS");
    }
    std::string cp932;
    std::string reason;
    if (!LibraryName(name, &cp932, &reason)) {
        return fail(reason);
    }
    // Any existing entry under this name, even a link without a target, stops the command here, so
    // the Save calls below are meant for names that were free.
    struct stat info;
    if (::lstat(name.c_str(), &info) == 0) {
        return fail("exists; nothing is overwritten (edit it, or remove it first)");
    }
    // Asked ahead of Save so that a place that cannot be written to is reported with its own
    // reason, and before the other options of a definition are looked at.
    reason = UnwritableOutputReason(name);
    if (!reason.empty()) {
        return fail(reason);
    }

    if (options.kind == NewKind::kPattern) {
        Pattern pattern;
        // The path takes the CP932 form, while messages keep the name as typed. No record is
        // appended before Save, which is what makes the new pattern empty.
        pattern.Path().SetFull(cp932.c_str());
        if (!pattern.Save()) {
            return fail(SaveFailure(pattern.SaveError()));
        }
        io.out << name << ": new pattern file, no shapes\n";
        return kExitOk;
    }

    KazariSenDef definition;
    // The checks run in the order start, middle, end and stop at the first failure, so one problem
    // is reported at a time. The reason already names the option at fault.
    if (!PatternName("--start", options.start, &definition.StartPattern(), &reason) ||
        !PatternName("--middle", options.middle, &definition.MiddlePattern(), &reason) ||
        !PatternName("--end", options.end, &definition.EndPattern(), &reason)) {
        return fail(reason);
    }
    // All three causes share one message, which states the whole rule. A text of kCommentSize
    // bytes is already too long, so the longest accepted is one byte less, the 39 that the help
    // text promises.
    std::string comment;
    if (!LibraryName(options.comment, &comment, &reason) || !QuotableText(comment) ||
        comment.size() >= static_cast<std::size_t>(KazariSenDef::kCommentSize)) {
        return fail("--comment: at most " + std::to_string(KazariSenDef::kCommentSize - 1) +
                    " bytes in CP932, without a quote or a line end");
    }
    // The test for a finite value is not covered by the second one: every comparison with NaN is
    // false, so NaN would pass "<= 0.0", and so would positive infinity.
    if (!std::isfinite(options.width) || options.width <= 0.0) {
        return fail("--width must be a number above 0 (200 draws the host's sizes as given)");
    }
    // The three patterns were already stored by PatternName through references into this
    // definition; the comment, the width and the path complete it, and all must be in place before
    // Save.
    definition.SetComment(comment.c_str());
    definition.SetWidth(options.width);
    definition.Path().SetFull(cp932.c_str());
    if (!definition.Save()) {
        return fail(SaveFailure(definition.SaveError()));
    }
    io.out << name << ": new definition file\n";
    return kExitOk;
}

}  // namespace

CommandAction SetUpNewCommand(CLI::App& command) {
    // Shared by the three subcommand callbacks and the returned action. The parser writes into it
    // after this function has ended, so each of them holds its own share.
    auto options = std::make_shared<NewOptions>();
    // Exactly one subcommand must be given. That is what makes one of the callbacks below set the
    // kind before New reads it.
    command.require_subcommand(1);
    CLI::App* pattern = command.add_subcommand("pattern", "A new pattern file without shapes");
    pattern->add_option("FILE", options->file, "The new pattern file (.KSP)")->required();
    // Runs during parsing and just records the choice; the work waits for the returned action,
    // which is the one that receives the CommandIo.
    pattern->callback([options] { options->kind = NewKind::kPattern; });

    CLI::App* definition = command.add_subcommand("definition", "A new definition file");
    definition->add_option("FILE", options->file, "The new definition file (.KZS)")->required();
    definition->add_option("--start", options->start, "The pattern of the first unit (.KSP)")
        ->required();
    definition->add_option("--middle", options->middle, "The pattern of the units between")
        ->required();
    definition->add_option("--end", options->end, "The pattern of the last unit (.KSP)")
        ->required();
    definition->add_option("--comment", options->comment, "Up to 39 bytes, for people");
    // capture_default_str reads the bound field at this moment, so the 200 in the help comes from
    // NewOptions and changes along with it.
    definition
        ->add_option("--width", options->width,
                     "HABA=: 200 draws the host's pattern length and band width as given")
        ->capture_default_str();
    definition->callback([options] { options->kind = NewKind::kDefinition; });
    pattern->footer(
        "Makes an empty pattern file (no shapes) through the library's Save; an existing file\n"
        "is never replaced. Add shapes with 'filigra edit FILE add'.\n"
        "\n"
        "Example:\n"
        "  filigra new pattern mine.KSP");
    definition->footer(
        "Makes a definition file naming its three patterns, stored as given and opened as the\n"
        "library opens them: a relative one from the working folder of the host (the scene's\n"
        "folder for the tool), else by its name in the record's folder. An existing file is\n"
        "never replaced.\n"
        "\n"
        "Example:\n"
        "  filigra new definition mine.KZS --start examples/patterns/wave-start.KSP \\\n"
        "      --middle examples/patterns/wave.KSP --end examples/patterns/wave-end.KSP "
        "--comment mine");

    CLI::App* scene =
        command.add_subcommand("scene", "A starting scene: one hatch and one decorative line");
    scene->add_option("FILE", options->file, "The new scene file (.json)")->required();
    // Neither this nor --definition is required: with both left out, the starting values from
    // NewOptions go through the same checks in NewScene as typed ones.
    scene
        ->add_option("--folder", options->folder,
                     "The line's folder, where its definition is looked up (relative to the "
                     "scene's folder)")
        ->capture_default_str();
    scene->add_option("--definition", options->definition, "The line's definition file (.KZS)")
        ->capture_default_str();
    scene->callback([options] { options->kind = NewKind::kScene; });
    scene->footer(
        "Writes a starting scene: a cross-hatched square (both sets at 45 degrees cross at\n"
        "right angles) and a decorative line of three vertices, with every field of both\n"
        "records written out (docs/formats.md says what each does). The line's folder ././ is\n"
        "the scene's own folder in 3 characters: a folder of fewer is replaced by the host\n"
        "program's. An existing file is never replaced.\n"
        "\n"
        "Example:\n"
        "  filigra new scene start.json --definition wave.KZS");

    command.footer(
        "Makes a new file through the library's own documents and their Save; an existing\n"
        "file is never replaced. The pattern names of a definition are stored as given and\n"
        "opened as the library opens them: a relative one from the working folder of the\n"
        "host (the scene's folder for the tool), else by its name in the record's folder.\n"
        "\n"
        "Examples (in this order):\n"
        "  filigra new pattern mine.KSP\n"
        "  filigra edit mine.KSP add line 0 50 100 50 --width 10 --yes\n"
        "  filigra new definition mine.KZS --start mine.KSP --middle mine.KSP --end mine.KSP \\\n"
        "      --comment mine\n"
        "  filigra preview mine.KZS -o mine.png\n"
        "  filigra new scene mine.json --definition mine.KZS\n"
        "  filigra render mine.json -o mine-scene.png");
    return [options](CommandIo& io) { return New(*options, io); };
}

}  // namespace filigra::tools
