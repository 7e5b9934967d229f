/*
 * Repeats the library's search for a definition and its three patterns after a draw call and puts
 * the outcome into words. ReportDefinitionSearch is the entry for a caller: it first rules out
 * records refused for their bases, then asks ExplainDefinitionSearch for the lines, and adds the
 * note on empty patterns or the verdict that every pattern is missing. The helpers load fresh
 * objects from the record's values and do not change the record. Since the folder may have been
 * replaced during the call, GivenFolders has to run before the scene is drawn.
 */
#include "tools/definition_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "definition/definition.h"
#include "foundation/toolbox.h"
#include "kazarisen/definition_modes.h"
#include "kazarisen/kazarisen_drawer.h"
#include "pattern/pattern.h"
#include "platform/tool_system.h"
#include "tools/terminal_text.h"

namespace filigra::tools {

namespace {

// A record folder shorter than this is replaced by the host program's folder.
constexpr std::size_t kShortestFolder = 3;

std::string Quote(const std::string& cp932) { return '"' + Cp932ToTerminal(cp932) + '"'; }

// What opening the file at the path gave; "" when it opened.
std::string Failure(const FilePath& path) {
    // The cut is reported before the disk is asked: what is left of the path is not the name that
    // was meant, so the system's answer about it would mislead.
    if (path.FullTruncated()) {
        return "cut to the field size (" + std::to_string(kPathSize - 1) +
               " bytes), so it names no file";
    }
    if (path.Full()[0] == '\0') {
        return "empty, so it names no file";
    }
    // The system is asked again after the library's attempt. It may find nothing wrong with a file
    // that the library did not open, hence the general text for an empty reason.
    const std::string reason = OpenFailure(path.Full());
    return reason.empty() ? "could not be opened by the library" : reason;
}

std::string HowFormed(const KazariSenParams& record) {
    const std::int32_t mode = record.definitionMode;
    if (mode == kModeNameInFolder) {
        return "definitionMode 2: folder + definitionName";
    }
    if (mode == kModeNameWithoutExtension) {
        return "definitionMode 3: folder + definitionName + \".KZS\"";
    }
    // This test comes after the two modes handled above, so it takes the remaining modes below the
    // numbered ones, negative values included.
    if (mode < kFirstNumberedMode) {
        return "definitionMode " + std::to_string(mode) + ": definitionName as a full path";
    }
    // The remainder is printed without leading zeros: a remainder of 7 shows as "7.KZS".
    return "definitionMode " + std::to_string(mode) + ": folder + \"" +
           std::to_string(mode % kNumberedModeRange) + ".KZS\" (the mode's last three digits)";
}

// The last four bytes of a name in capitals when they are ".KSP" or ".KZS", else "".
std::string LibraryExtension(const std::string& name) {
    // Without this test, size() - 4 would wrap around for a shorter name and substr would throw.
    if (name.size() < 4) {
        return "";
    }
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return tail == ".KSP" || tail == ".KZS" ? tail : "";
}

bool EndsInSeparator(const std::string& folder) {
    return !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
}

// Where one part's pattern was looked for: at its stored path, then under its name in the
// record's folder. Empty when found.
std::vector<std::string> ExplainPart(const char* label, const PathParts& parts,
                                     const char* folder) {
    // Only the base name decides: a part with just a folder or an extension counts as not named.
    if (parts.baseName[0] == '\0') {
        return {std::string("  ") + label +
                " pattern: not named in the definition; the built-in cross is drawn in its place"};
    }
    Pattern pattern;
    if (pattern.LoadEntry(parts)) {
        return {};
    }
    std::vector<std::string> lines;
    // The reason is taken from the path that LoadEntry has just tried, before the folder is
    // searched. The line is thrown away if the pattern turns up there.
    std::string line = std::string("  ") + label + " pattern: tried " +
                       Quote(pattern.Path().Full()) +
                       " (the stored path): " + Failure(pattern.Path());
    Pattern fallback;
    if (fallback.LoadFromEntry(parts, folder)) {
        return {};  // found in the folder
    }
    line += "; tried " + Quote(fallback.Path().Full()) +
            " (folder + its name): " + Failure(fallback.Path());
    lines.push_back(line);
    lines.push_back("    the built-in cross is drawn in its place");
    return lines;
}

// How many shapes the pattern of a part holds, found as the line finds it; -1 when it is not
// named or not found.
std::int32_t PartShapes(const PathParts& parts, const char* folder) {
    // -1 and 0 must stay apart: EmptyPatternsNote looks for exactly 0 (found, but without shapes),
    // EveryPatternMissing for a negative value (not named or not found).
    if (parts.baseName[0] == '\0') {
        return -1;
    }
    Pattern pattern;
    if (pattern.LoadEntry(parts) || pattern.LoadFromEntry(parts, folder)) {
        return pattern.GetCount();
    }
    return -1;
}

// The record's bases when the library refuses them before looking at any file; "" when not.
std::string RefusedBases(const KazariSenParams& record) {
    // When both bases are too small they share one ending: "patternLengthBase A and bandWidthBase
    // B below N: ...".
    const std::int32_t smallest = KazariSenDrawer::kSmallestBase;
    std::string why;
    if (record.patternLengthBase < smallest) {
        why = "patternLengthBase " + std::to_string(record.patternLengthBase);
    }
    if (record.bandWidthBase < smallest) {
        why += (why.empty() ? "" : " and ") + std::string("bandWidthBase ") +
               std::to_string(record.bandWidthBase);
    }
    return why.empty() ? ""
                       : why + " below " + std::to_string(smallest) +
                             ": the library refuses the record and draws nothing";
}

}  // namespace

std::string EmptyPatternsNote(const KazariSenParams& record) {
    // These are the records for which no file is looked at, so nothing can be said about their
    // patterns.
    if (record.definitionName == nullptr || record.vertexCount < 2 ||
        !RefusedBases(record).empty()) {
        return "";
    }
    ToolBox toolbox;
    KazariSenDef definition;
    FormDefinitionPath(record, definition.Path());
    if (definition.Load() == 0 || !definition.IsComplete()) {
        return "";
    }
    const PathParts* parts[] = {&definition.StartPattern(), &definition.MiddlePattern(),
                                &definition.EndPattern()};
    std::string names;
    for (const PathParts* part : parts) {
        // One part is enough to drop the note: -1 means a missing pattern, which ExplainPart
        // reports, and a positive count means that something is drawn.
        if (PartShapes(*part, record.folder) != 0) {
            return "";
        }
        names += (names.empty() ? "" : ", ") +
                 Quote(std::string(part->folder) + part->baseName + part->extension);
    }
    return "draws nothing: its patterns (" + names + ") hold no shapes";
}

bool EveryPatternMissing(const KazariSenParams& record) {
    if (record.definitionName == nullptr || record.vertexCount < 2 ||
        !RefusedBases(record).empty()) {
        return false;
    }
    ToolBox toolbox;
    KazariSenDef definition;
    FormDefinitionPath(record, definition.Path());
    // IsComplete is not asked here, unlike in EmptyPatternsNote: a part without a name yields -1
    // from PartShapes and so counts as missing.
    if (definition.Load() == 0) {
        return false;
    }
    for (const PathParts* part : {&definition.StartPattern(), &definition.MiddlePattern(),
                                  &definition.EndPattern()}) {
        // A pattern that is found but holds no shapes gives 0 and ends the search with false,
        // because its file is there.
        if (PartShapes(*part, record.folder) >= 0) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> GivenFolders(const Scene& scene) {
    std::vector<std::string> folders;
    for (const auto& call : scene.calls) {
        const KazariSenParams& record = call->KazariSen();
        // strnlen stops at the end of the array, so a folder that fills the whole field without a
        // terminating zero is still read within bounds. The list has one entry per call, in the
        // order of scene.calls.
        folders.emplace_back(record.folder, strnlen(record.folder, sizeof record.folder));
    }
    return folders;
}

bool ReportDefinitionSearch(const std::string& sceneName, std::size_t index,
                            const std::string& givenFolder, const KazariSenParams& record,
                            std::int32_t result, std::ostream& err) {
    // The bases are checked first because the library refuses such a record before it opens a
    // file; a list of tried paths would then point at the wrong cause.
    const std::string refused = RefusedBases(record);
    if (!refused.empty()) {
        err << "filigra: " << sceneName << ": note: call " << index << " KazariSenDraw returned "
            << result << ": " << refused << '\n';
        return result == 0;
    }
    const std::vector<std::string> lines = ExplainDefinitionSearch(givenFolder, record, result);
    if (lines.empty()) {
        // Reached when the search has nothing to explain. With a result other than 0 the line may
        // still draw nothing because its three patterns are empty, and that gets a note but does
        // not make the function return true.
        const std::string empty = result != 0 ? EmptyPatternsNote(record) : "";
        if (!empty.empty()) {
            err << "filigra: " << sceneName << ": note: call " << index
                << " KazariSenDraw returned " << result << " but " << empty << '\n';
        }
        return result == 0;
    }
    // Asked only for a result other than 0, since 0 alone already makes the line unusable. If the
    // call returned 1 and no pattern is found, the heading says that every pattern is missing and
    // the function returns true; with one pattern found it returns false.
    const bool everyMissing = result != 0 && EveryPatternMissing(record);
    err << "filigra: " << sceneName << ": note: call " << index << " KazariSenDraw returned "
        << result
        << (result == 0     ? ": its definition cannot be used"
            : everyMissing ? ": every pattern is missing (START, MIDDLE and END), so the line "
                             "cannot be used: it draws only the built-in crosses"
                           : ": a pattern is missing")
        << '\n';
    for (const std::string& line : lines) {
        err << line << '\n';
    }
    return result == 0 || everyMissing;
}

std::string OpenFailure(const std::string& path) {
    struct stat info;
    if (platform::StatByName(path, &info) != 0) {
        // ENOTDIR means that something before the last name is not a folder, so the file cannot
        // exist there either. errno is read directly after the failing call, before another call
        // can change it.
        return errno == ENOENT || errno == ENOTDIR ? "missing" : std::strerror(errno);
    }
    // Must come before the access test: a readable folder passes that test and would be reported
    // as a file that can be opened.
    if (S_ISDIR(info.st_mode)) {
        return "a folder";
    }
    if (platform::AccessByName(path, R_OK) != 0) {
        return errno == EACCES ? "no permission" : std::strerror(errno);
    }
    return "";
}

std::vector<std::string> ExplainDefinitionSearch(const std::string& givenFolder,
                                                 const KazariSenParams& record,
                                                 std::int32_t result) {
    if (record.definitionName == nullptr || record.vertexCount < 2) {
        return {};  // refused before any file was looked at
    }
    ToolBox toolbox;
    std::vector<std::string> lines;
    const std::string folder = record.folder;
    // The length of the scene's own text decides, not record.folder, which may already hold the
    // replacement: "./" has 2 characters and counts as replaced.
    const bool replaced = givenFolder.size() < kShortestFolder;

    KazariSenDef definition;
    FormDefinitionPath(record, definition.Path());
    // A copy of the path is taken before Load, so the messages below quote what was formed from
    // the record.
    const std::string tried = definition.Path().Full();
    const bool opened = definition.Load() != 0;
    bool explainParts = opened;
    if (!opened) {
        lines.push_back("  definition: tried " + Quote(tried) + " (" + HowFormed(record) +
                        "): " + Failure(definition.Path()));
    } else if (!definition.IsComplete()) {
        const std::string kind = LibraryExtension(tried);
        if (kind == ".KSP") {
            lines.push_back("  definition: " + Quote(tried) +
                            " is a pattern file (.KSP), not a definition (.KZS)");
            // A pattern file names no parts, so going through START, MIDDLE and END would only add
            // three misleading lines.
            explainParts = false;
        } else {
            lines.push_back("  definition: " + Quote(tried) +
                            " was read but does not name all three patterns (see 'filigra "
                            "check')");
        }
    }
    if (explainParts) {
        const std::vector<std::string> parts[] = {
            ExplainPart("START", definition.StartPattern(), record.folder),
            ExplainPart("MIDDLE", definition.MiddlePattern(), record.folder),
            ExplainPart("END", definition.EndPattern(), record.folder)};
        for (const auto& part : parts) {
            lines.insert(lines.end(), part.begin(), part.end());
        }
    }
    // With result 0 the folder and the rule are told even when every file was found, because the
    // call failed and the folder is the likeliest thing to look at.
    if (lines.empty() && result != 0) {
        return {};
    }
    // Skipped for a complete definition that only lacks a pattern file: ExplainPart has already
    // told of the cross drawn for it.
    if (!opened || !definition.IsComplete()) {
        lines.push_back(opened ? "  the line is drawn in red"
                               : "  the line is drawn in red, with the built-in cross for each "
                                 "part");
    }
    lines.push_back("  folder: " + Quote(givenFolder) +
                    (replaced ? " has fewer than 3 characters, so the library used the host "
                                "program's folder " +
                                    Quote(folder)
                              : std::string(" as given")) +
                    (EndsInSeparator(folder) ? "" : "; it does not end in its separator"));
    lines.push_back(
        "  rule: a folder is joined to a name by plain concatenation, so it must end with its "
        "separator (\"patterns/\", not \"patterns\"); a folder of fewer than 3 characters "
        "(\"\", \"./\") means the host program's folder; relative paths are opened from the "
        "scene's folder");
    return lines;
}

}  // namespace filigra::tools
