// filigra new pattern FILE | new definition FILE --start S --middle M --end E | new scene
// FILE.json: a new, empty pattern file or a definition file, made and saved through the
// library's own documents, or a starting scene of one hatch and one decorative line.
#include <CLI/CLI.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "definition/definition.h"
#include "foundation/toolbox.h"
#include "kazarisen/definition_modes.h"
#include "pattern/pattern.h"
#include "platform/tool_system.h"
#include "render/output_file.h"
#include "tools/commands.h"
#include "tools/definition_search.h"
#include "tools/file_report.h"
#include "tools/nearest_name.h"
#include "tools/record_folder.h"
#include "tools/scene.h"
#include "tools/scene_runner.h"
#include "tools/starting_scene.h"

namespace filigra::tools {

namespace {

// kNone is the state before a subcommand's callback has run. New handles kScene and kPattern by
// name and treats whatever is left as a definition, so a kind added here needs its own branch
// there.
enum class NewKind { kNone, kPattern, kDefinition, kScene };

// One set of options serves all three subcommands. Each binds `file` and just the fields it uses;
// the others keep these defaults.
struct NewOptions {
    NewKind kind = NewKind::kNone;
    std::string file;
    std::string start;
    std::string middle;
    std::string end;
    std::string comment;
    double width = 200.0;
    std::string folder;      // "" for the definition's own folder
    std::string definition;  // "" for the first definition of the scene's folder
    bool allowMissing = false;
    bool verbose = false;
};

constexpr const char kSceneExtension[] = ".json";
// A record's folder shorter than this is replaced by the host program's folder.
constexpr std::size_t kShortestKeptFolder = 3;

bool HasSceneExtension(const std::string& name) {
    // sizeof counts the closing zero of the literal, so 6 - 1 leaves the 5 characters of ".json".
    const std::size_t n = sizeof kSceneExtension - 1;
    // Refuses a bare ".json" along with shorter names, and keeps the subtraction in the loop from
    // going below zero.
    if (name.size() <= n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        // For "a.JSON" the size is 6 and n is 5, so i = 0 reads index 1, the dot.
        const char c = name[name.size() - n + i];
        // Lowering the case lets "START.JSON" pass. The cast is needed because tolower is
        // undefined for negative values, which the bytes of a non-ASCII name can be where char is
        // signed.
        if (std::tolower(static_cast<unsigned char>(c)) != kSceneExtension[i]) {
            return false;
        }
    }
    return true;
}

// The definitions (.KZS) of a folder, sorted by name.
std::vector<std::string> DefinitionsIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened gives an empty walk and not an exception; NewScene then
    // reports that there is no definition in it.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(folder), error)) {
        const std::string file = entry.path().filename().u8string();
        // Separate from the walk's own error, so an entry that cannot be examined is simply not
        // taken.
        std::error_code kindError;
        if (entry.is_regular_file(kindError) &&
            FileKindOfName(file) == LibraryFileKind::kDefinition) {
            names.push_back(file);
        }
    }
    // NewScene takes front() as the default definition, so sorting makes that choice independent
    // of the folder's arbitrary order.
    std::sort(names.begin(), names.end());
    return names;
}

// An empty folder gives the name back unchanged, so messages show "wave.KZS" and not "./wave.KZS".
// If `name` is absolute, the path operator drops the folder.
std::string Joined(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : (std::filesystem::u8path(folder) / std::filesystem::u8path(name)).u8string();
}

// A new scene file: the starting scene whose line names a definition that exists, its
// folder written as the scene's reader takes it (from the scene's folder), read back as
// `filigra render` reads it before it is written.
int NewScene(const NewOptions& options, CommandIo& io) {
    // Settles the record's folder and definition name in one of three ways, checks them, tries the
    // finished scene in memory, and writes it as the last step. A refusal on the way leaves no
    // file behind.
    const std::string& name = options.file;
    auto fail = [&io, &name](const std::string& reason) {
        io.err << "filigra: " << name << ": " << reason << '\n';
        return kExitUsage;
    };
    if (!HasSceneExtension(name)) {
        return fail("a scene file's name ends in .json");
    }
    // Both forms are needed: the empty one keeps joined names as short as typed, while "." can be
    // opened as a folder and shown in a message.
    const std::string sceneFolder = FolderOfTyped(name);
    const std::string sceneFolderShown = sceneFolder.empty() ? "." : sceneFolder;
    std::string cp932;
    std::string reason;
    std::string folder;      // the record's folder, as the scene holds it
    std::string definition;  // the record's definitionName
    std::string file;        // the definition file, named from the current folder
    std::string how;         // for --verbose
    // With --folder, --definition is a name inside that folder. Without it, --definition is a path
    // from the current folder. With neither, the first definition beside the scene is taken.
    if (!options.folder.empty()) {
        // Given as the record holds it, read from the scene's folder.
        if (!LibraryName(options.folder, &cp932, &reason)) {
            return fail("--folder: " + reason);
        }
        // Measured on the CP932 form, in bytes. "./" has 2 and is refused, though it is a valid
        // folder; "././" has 4 and names the same place.
        if (cp932.size() < kShortestKeptFolder) {
            return fail("--folder must hold at least 3 characters: the library replaces a "
                        "shorter one with the host program's folder (write ././ for the "
                        "scene's folder)");
        }
        // The length test above guarantees a last character to look at.
        if (cp932.back() != '/' && cp932.back() != '\\') {
            return fail("--folder must end in / or \\: the library joins it to the name as it is");
        }
        folder = options.folder;
        // Turns the record's folder into one that can be opened from the current folder: for a
        // scene out/a.json, "../defs/" becomes "out/../defs/". An absolute folder is taken as it
        // is. The record itself keeps the text given.
        const std::string inFolder =
            folder[0] == '/' ? folder : Joined(sceneFolder, folder);
        if (options.definition.empty()) {
            const std::vector<std::string> found = DefinitionsIn(inFolder);
            if (found.empty()) {
                return fail("no definition (.KZS) in " + inFolder +
                            " for the line; give one with --definition NAME.KZS");
            }
            definition = found.front();
        } else {
            definition = options.definition;
        }
        // Joined without a separator, which works because the folder was required to end in one.
        file = inFolder + definition;
        how = "--folder as given, read from the scene's folder";
    } else if (!options.definition.empty()) {
        // Named from the current folder: the record's folder leads from the scene's folder
        // to the definition's.
        if (!RecordFolderFor(FolderOfTyped(options.definition), sceneFolder, &folder,
                             &reason)) {
            return fail("--definition " + options.definition + ": " + reason);
        }
        // The record keeps folder and name apart, so just the last part goes here: of
        // "defs/wave.KZS" it is "wave.KZS". `file` keeps the whole text because the checks below
        // run from the current folder.
        definition = std::filesystem::u8path(options.definition).filename().u8string();
        file = options.definition;
        how = "the folder of --definition " + options.definition +
              (folder[0] == '/' ? ", absolute as typed" : ", from the scene's folder");
    } else {
        const std::vector<std::string> found = DefinitionsIn(sceneFolderShown);
        if (found.empty()) {
            return fail("no definition (.KZS) in " + sceneFolderShown +
                        " for the line; give one with --definition FILE.KZS (or make one with "
                        "'filigra new definition')");
        }
        // Means the scene's own folder and is long enough not to be replaced by the host program's
        // folder, which a plain "./" would be.
        folder = "././";
        definition = found.front();
        file = Joined(sceneFolder, definition);
        how = "the scene's own folder, whose first definition is " + definition;
    }
    // All three ways meet here, so a name found in a folder is checked like a typed one. The
    // converted text is not used further; what counts is that the conversion succeeds.
    if (!LibraryName(definition, &cp932, &reason)) {
        return fail("--definition: " + reason);
    }
    // Needed for a typed --definition; the names from DefinitionsIn have already passed this test.
    if (FileKindOfName(definition) != LibraryFileKind::kDefinition) {
        return fail("--definition: a definition file's name ends in .KZS");
    }
    // Asked while the current folder is still the one that `file` is named from; the trial below
    // works from the scene's folder instead.
    reason = UnreadableReason(file);
    if (!reason.empty()) {
        return fail("the line's definition " + file + ": " + reason);
    }

    // The very text that is written at the end, so the trial below applies to the file's contents
    // and not to a second copy of the record.
    const std::string text = StartingSceneText(folder, definition);
    Scene scene;
    try {
        scene = ParseScene(text, name);
    } catch (const SceneError& e) {
        return fail(std::string("the scene would not read back: ") + e.what());
    }
    // The line as the scene will draw it: its definition must be read and name patterns
    // that are found.
    std::vector<std::string> missing;
    bool everyMissing = false;
    bool usable = true;
    try {
        // The record's folder is relative to the scene, so the trial has to run there. The object
        // is confined to this block because `name` is used again below as typed from the original
        // folder.
        WorkingFolder here(sceneFolderShown);
        ToolBox toolbox;
        // Relies on the decorative line being the last call of the starting scene. The reference
        // points into `scene`, which outlives this block.
        const KazariSenParams& record = scene.calls.back()->KazariSen();
        KazariSenDef read;
        FormDefinitionPath(record, read.Path());
        // IsComplete is asked only after a load that succeeded.
        usable = read.Load() != 0 && read.IsComplete();
        // Stays false for a definition that could not be used, so the message below names one
        // cause and not both.
        everyMissing = usable && EveryPatternMissing(record);
        // Collected even when the definition is usable, because a single missing pattern does not
        // stop the scene but is reported after it is written.
        missing = ExplainDefinitionSearch(folder, record, 1);
    } catch (const SceneError& e) {
        return fail(e.what());
    }
    // Refuses a definition that cannot be used or has none of its patterns. If at least one
    // pattern is found, the scene is written and the others are mentioned in a note.
    if (!usable || everyMissing) {
        io.err << "filigra: " << name << ": the line's definition " << file
               << (usable ? " names no pattern that is found"
                          : " cannot be used (see 'filigra check " + file + "')")
               << "; nothing written\n";
        for (const std::string& line : missing) {
            io.err << line << '\n';
        }
        return kExitUsage;
    }
    struct stat info;
    // An answer of 0 means that the name is taken. The kind of thing is not looked at, so a folder
    // of that name is refused as well.
    if (platform::LinkStatByName(name, &info) == 0) {
        return fail("exists; nothing is overwritten (edit it, or remove it first)");
    }
    // An empty reason means that the file was written.
    reason = WriteOutputFile(name, text, false);
    if (!reason.empty()) {
        return fail(reason);
    }
    // Goes to the error stream, so the normal output keeps its single result line with or without
    // --verbose.
    if (options.verbose) {
        io.err << "filigra: note: the line's record has folder \"" << folder << "\" (" << how
               << ") and definitionName \"" << definition << "\" (definitionMode 2)\n";
    }
    // The case of every pattern missing has returned above, so here at least one was found and the
    // run still ends in kExitOk.
    if (!missing.empty()) {
        io.err << "filigra: " << name << ": note: a pattern of " << file << " is missing\n";
        for (const std::string& line : missing) {
            io.err << line << '\n';
        }
    }
    io.out << name << ": new scene, one hatch and one decorative line (" << folder << definition
           << ")\n";
    return kExitOk;
}

// A text the definition writes between quotes on a line of its own: no quote, no line end.
bool QuotableText(const std::string& text) {
    // An empty text passes. Searching byte by byte also works for CP932, because the second byte
    // of its two-byte characters starts at 0x40, above the quote and the line ends.
    return text.find_first_of("\"\r\n") == std::string::npos;
}

// The CP932 name of a pattern that a definition names, checked as the reader will take it;
// false with the reason.
bool PatternName(const char* option, const std::string& name, PathParts* parts,
                 std::string* reason) {
    // The three options share this function, so every reason gets the option's name in front;
    // otherwise the user could not tell which of three patterns is meant.
    std::string cp932;
    if (!LibraryName(name, &cp932, reason)) {
        *reason = std::string(option) + ": " + *reason;
        return false;
    }
    // Tested on the converted bytes, since those are what the definition file will hold.
    if (!QuotableText(cp932)) {
        *reason = std::string(option) + ": a pattern name cannot hold a quote or a line end";
        return false;
    }
    if (FileKindOfName(name) != LibraryFileKind::kPattern) {
        *reason = std::string(option) + " " + name + ": a pattern file's name ends in .KSP" +
                  (FileKindOfName(name) == LibraryFileKind::kDefinition
                       ? " (this names a definition file)"
                       : "");
        return false;
    }
    // Splits the name into the definition's fields and joins them again. If a part was cut to fit,
    // the joined text differs from the name and it is refused, so no shortened name gets stored.
    // `parts` has been written by then, so after false the definition must not be saved.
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

// The patterns (.KSP) of a folder ("" for the current one), sorted by name.
std::vector<std::string> PatternsIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // An empty path cannot be opened, hence "." for the current folder. A folder that cannot be
    // opened gives no names, which for MissingPattern just means fewer suggestions.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::u8path(folder.empty() ? "." : folder), error)) {
        const std::string file = entry.path().filename().u8string();
        std::error_code kindError;
        if (entry.is_regular_file(kindError) &&
            FileKindOfName(file) == LibraryFileKind::kPattern) {
            names.push_back(file);
        }
    }
    // Gives NearestName its candidates in a fixed order within a folder, whatever order the folder
    // itself returns.
    std::sort(names.begin(), names.end());
    return names;
}

// True when the name leads to a regular file; a folder or a device of that name does not count.
bool IsReadableFile(const std::string& name) {
    struct stat info;
    return platform::StatByName(name, &info) == 0 && S_ISREG(info.st_mode);
}

// Why a pattern named for a new definition would not be found where the tool's commands look
// for it (at its name from the current folder, else by its file name beside the definition),
// with the nearest pattern there; "" when it is found.
std::string MissingPattern(const char* option, const std::string& pattern,
                           const std::string& definition) {
    // For the pattern "p/wave.KSP" and the definition "d/my.KZS", `beside` is "d/wave.KSP": the
    // pattern's own folder plays no part in the second place to look.
    const std::string own = FolderOfTyped(definition);
    const std::string base = std::filesystem::u8path(pattern).filename().u8string();
    const std::string beside = Joined(own, base);
    if (IsReadableFile(pattern) || IsReadableFile(beside)) {
        return "";
    }
    std::string where = "no pattern file " + pattern;
    // If neither name has a folder, both places are the same and the message names the file once.
    if (beside != pattern) {
        where += " nor " + beside;
    }
    // The nearest file name where the pattern was looked for.
    const std::string typedFolder = FolderOfTyped(pattern);
    // Two lists in step: names[i] is what gets compared and paths[i] is what the user could type.
    // Both lists must grow together.
    std::vector<std::string> names;
    std::vector<std::string> paths;
    // The typed folder comes first, so a file name present in both folders is suggested from where
    // the user pointed. If the two are the same folder its files appear twice, which changes
    // nothing in the suggestion.
    for (const std::string& folder : {typedFolder, own}) {
        for (const std::string& file : PatternsIn(folder)) {
            names.push_back(file);
            paths.push_back(Joined(folder, file));
        }
    }
    // Compares bare file names, so a wrong folder does not count against a name that is otherwise
    // right.
    const std::string nearestName = NearestName(base, names);
    std::string nearest;
    // Finds the path that belongs to the name and stops at the first. A result that matches no
    // name, such as an empty one, leaves `nearest` empty and the message without a suggestion.
    for (std::size_t i = 0; i < names.size() && nearest.empty(); ++i) {
        if (names[i] == nearestName) {
            nearest = paths[i];
        }
    }
    return std::string(option) + " " + pattern + ": " + where +
           (nearest.empty() ? "" : " (did you mean " + nearest + "?)") +
           "; --allow-missing writes the name all the same";
}

// Why a save of a new file failed, as the library tells it.
std::string SaveFailure(const char* why) {
    // Takes both a null pointer and an empty text as no reason given, so the message has an
    // explanation in either case.
    return std::string("cannot save: ") +
           (why != nullptr && why[0] != '\0' ? why : "the library could not write the file");
}

// Everything that can be refused is checked before Save: names, an existing file, a place that
// cannot be written, patterns, comment, width. A refusal on one of these checks leaves no file
// behind.
int New(const NewOptions& options, CommandIo& io) {
    // Leaves before the toolbox is made here: NewScene makes its own, after it has moved to the
    // scene's folder.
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
    struct stat info;
    // This is what keeps an existing file from being replaced. No overwrite question is asked in
    // this command, so the test must stay ahead of both Save calls.
    if (platform::LinkStatByName(name, &info) == 0) {
        return fail("exists; nothing is overwritten (edit it, or remove it first)");
    }
    // Asked early so that a place that cannot be written is reported before the patterns are
    // looked for.
    reason = UnwritableOutputReason(name);
    if (!reason.empty()) {
        return fail(reason);
    }

    // A freshly made Pattern has no shapes, so setting its path and saving it is all that is
    // needed.
    if (options.kind == NewKind::kPattern) {
        Pattern pattern;
        pattern.Path().SetFull(cp932.c_str());
        if (!pattern.Save()) {
            return fail(SaveFailure(pattern.SaveError()));
        }
        io.out << name << ": new pattern file, no shapes\n";
        return kExitOk;
    }

    // The parts are written straight into the definition's own fields. The tests stop at the first
    // failure, so `reason` belongs to the first bad option in the order start, middle, end.
    KazariSenDef definition;
    if (!PatternName("--start", options.start, &definition.StartPattern(), &reason) ||
        !PatternName("--middle", options.middle, &definition.MiddlePattern(), &reason) ||
        !PatternName("--end", options.end, &definition.EndPattern(), &reason)) {
        return fail(reason);
    }
    // The flag waives just the search for the files; the spelling and the length of the names were
    // checked above in any case.
    if (!options.allowMissing) {
        // The pairs hold references to the option strings and not copies; those strings belong to
        // `options`, which outlives the loop.
        for (const auto& [option, pattern] :
             {std::pair<const char*, const std::string&>{"--start", options.start},
              {"--middle", options.middle},
              {"--end", options.end}}) {
            reason = MissingPattern(option, pattern, name);
            if (!reason.empty()) {
                return fail(reason);
            }
        }
    }
    // The length is taken after the conversion, so a Japanese character of two bytes counts twice.
    // The limit is one below kCommentSize, and an empty comment, the default, is accepted.
    std::string comment;
    if (!LibraryName(options.comment, &comment, &reason) || !QuotableText(comment) ||
        comment.size() >= static_cast<std::size_t>(KazariSenDef::kCommentSize)) {
        return fail("--comment: at most " + std::to_string(KazariSenDef::kCommentSize - 1) +
                    " bytes in CP932, without a quote or a line end");
    }
    // isfinite is needed beside the comparison: NaN <= 0.0 is false, so NaN would otherwise pass,
    // and so would infinity.
    if (!std::isfinite(options.width) || options.width <= 0.0) {
        return fail("--width must be a number above 0 (200 draws the host's sizes as given)");
    }
    definition.SetComment(comment.c_str());
    definition.SetWidth(options.width);
    // Save takes no name, so the path must be in place before it.
    definition.Path().SetFull(cp932.c_str());
    if (!definition.Save()) {
        return fail(SaveFailure(definition.SaveError()));
    }
    io.out << name << ": new definition file\n";
    return kExitOk;
}

}  // namespace

// The three subcommands fill the same options; a callback records which one was given, and the
// returned action branches on that.
CommandAction SetUpNewCommand(CLI::App& command) {
    auto options = std::make_shared<NewOptions>();
    // With 1, CLI11 accepts exactly one subcommand, so `kind` has been set by the time the action
    // runs.
    command.require_subcommand(1);
    CLI::App* pattern = command.add_subcommand("pattern", "A new pattern file without shapes");
    pattern->add_option("FILE", options->file, "The new pattern file (.KSP)")->required();
    // Runs while the command line is parsed, before the action. It holds its own copy of the
    // pointer, so the options stay alive as long as the subcommand does.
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
    // capture_default_str takes the default shown in the help from the field itself, so 200 is
    // changed in one place, NewOptions.
    definition
        ->add_option("--width", options->width,
                     "HABA=: 200 draws the host's pattern length and band width as given")
        ->capture_default_str();
    definition->add_flag("--allow-missing", options->allowMissing,
                         "Write pattern names that are not found (yet)");
    definition->callback([options] { options->kind = NewKind::kDefinition; });
    pattern->footer(
        "Makes an empty pattern file (no shapes) through the library's Save; an existing file\n"
        "is never replaced. Add shapes with 'filigra edit FILE add'.\n"
        "\n"
        "Example:\n"
        "  filigra new pattern empty.KSP");
    definition->footer(
        "Makes a definition file naming its three patterns, stored as given and opened as the\n"
        "library opens them: a relative one from the working folder of the host (the scene's\n"
        "folder for the tool), else by its name in the record's folder. A pattern found\n"
        "neither from the current folder nor beside the new definition is refused, with the\n"
        "nearest name, unless --allow-missing is given. An existing file is never replaced.\n"
        "\n"
        "Example:\n"
        "  filigra new definition my-wave.KZS --start examples/patterns/wave-start.KSP \\\n"
        "      --middle examples/patterns/wave.KSP --end examples/patterns/wave-end.KSP "
        "--comment mine");

    // No option but the file is required, because NewScene can find a definition beside the scene
    // by itself.
    CLI::App* scene =
        command.add_subcommand("scene", "A starting scene: one hatch and one decorative line");
    scene->add_option("FILE", options->file, "The new scene file (.json)")->required();
    scene->add_option("--definition", options->definition,
                      "The line's definition file (.KZS), from the current folder (default: "
                      "the first of the scene's folder)");
    scene->add_option("--folder", options->folder,
                      "The line's record folder written as given, read from the scene's "
                      "folder; --definition is then a name in it");
    scene->add_flag("--verbose", options->verbose,
                    "Say how the line's folder and definition name were formed");
    scene->callback([options] { options->kind = NewKind::kScene; });
    scene->footer(
        "Writes a starting scene: a cross-hatched square (both sets at 45 degrees cross at\n"
        "right angles) and a decorative line of three vertices, with every field of both\n"
        "records written out (docs/formats.md says what each does). The line names a\n"
        "definition that exists: --definition FILE.KZS as typed from the current folder\n"
        "(the record's folder then leads from the scene's folder to the definition's), or\n"
        "the first definition of the scene's folder (folder ././, the scene's own folder in\n"
        "3 characters: a folder of fewer is replaced by the host program's). A definition\n"
        "that cannot be read, or whose patterns are none of them found, is refused. An\n"
        "existing file is never replaced.\n"
        "\n"
        "Example:\n"
        "  filigra new scene start.json --definition examples/patterns/wave.KZS");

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
    // Reads the options when it is called, so it must run after parsing; before that `kind` would
    // still be kNone.
    return [options](CommandIo& io) { return New(*options, io); };
}

}  // namespace filigra::tools
