// filigra check FILE...: what the library will make of pattern (.KSP) and definition
// (.KZS) files, read with the library's own readers and their observers.
#include <CLI/CLI.hpp>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/toolbox.h"
#include "platform/tool_system.h"
#include "tools/commands.h"
#include "tools/file_findings.h"
#include "tools/terminal_text.h"

namespace filigra::tools {

namespace {

// Reads pattern and definition files, prints what was found in them and turns the outcome into an
// exit code. The parser fills the options, and the returned action runs Check, which sends a plain
// file to CheckFile and a folder to CheckFolder, which calls CheckFile in turn for the files it
// lists. GivenFolder must first convert the record folder, since CheckFile expects it in library
// form. Results go to io.out and failures to io.err, and the highest code wins, so one bad file
// does not stop the rest from being checked.
struct CheckOptions {
    std::vector<std::string> files;
    std::string folder;
};

std::string Plural(int n, const char* one, const char* many) {
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

// The record folder that --folder gives (CP932, as the library joins it), or "" for none;
// false when it cannot be one.
bool GivenFolder(const std::string& given, std::string* folder, CommandIo& io) {
    // Cleared first, so an empty option succeeds with an empty folder and no leftover value.
    folder->clear();
    if (!given.empty()) {
        std::string reason;
        if (!LibraryName(given, folder, &reason)) {
            io.err << "filigra: " << given << ": " << reason << '\n';
            return false;
        }
        // The library joins the folder and the name as they stand, and takes a folder of
        // fewer than 3 characters for the host program's.
        constexpr std::size_t kShortestFolder = 3;
        // The size counts CP932 bytes after conversion, not characters as typed: one kanji is 2
        // bytes and falls short, two are 4 and pass.
        if (folder->size() < kShortestFolder) {
            // std::string::copy writes no terminator; the zeroed array and the byte held back
            // provide it.
            char field[FILIGRA_FOLDER_SIZE] = {};
            folder->copy(field, sizeof field - 1);
            Tools().DefaultFolder(field, sizeof field);
            io.err << "filigra: note: --folder " << given
                   << " has fewer than 3 characters: the library looks in the host program's "
                      "folder "
                   << Cp932ToTerminal(field) << '\n';
            *folder = field;
        }
    }
    return true;
}

// A name that cannot be looked up counts as no folder, so Check hands it to CheckFile, which
// reports the failure.
bool IsFolder(const std::string& name) {
    struct stat info;
    return platform::StatByName(name, &info) == 0 && S_ISDIR(info.st_mode);
}

// Every pattern and definition file of a folder, by name; false with the reason when the
// folder cannot be listed.
bool LibraryFilesOf(const std::string& folder, std::vector<std::string>* names,
                    std::string* reason) {
    // The folder name must not be empty, because back() is called on it below; Check ensures this
    // by passing only names that IsFolder accepted.
    std::vector<std::string> entries;
    // errno is read straight after the failure, before another call can overwrite it.
    if (!platform::FolderNames(folder, &entries)) {
        *reason = std::strerror(errno);
        return false;
    }
    // Both "patterns" and "patterns/" give "patterns/wave.KZS", a name that opens from the current
    // folder.
    const std::string prefix = folder.back() == '/' ? folder : folder + '/';
    for (const std::string& entry : entries) {
        const std::string name = prefix + entry;
        // The kind is tested first, so only names with a matching kind cost a file lookup. A
        // subfolder called "old.KSP" is dropped here.
        if (FileKindOfName(name) != LibraryFileKind::kOther && !IsFolder(name)) {
            names->push_back(name);
        }
    }
    // Sorting makes the report independent of the order in which the system lists entries.
    std::sort(names->begin(), names->end());
    return true;
}

// Every pattern and definition file of the folder, with the folder as the definitions' own
// (unless --folder gives another), and a line for them all.
int CheckFolder(const std::string& given, const std::string& folderOption, CommandIo& io) {
    std::vector<std::string> names;
    std::string reason;
    if (!LibraryFilesOf(given, &names, &reason)) {
        io.err << "filigra: " << given << ": cannot list the folder: " << reason << '\n';
        return kExitUsage;
    }
    std::string folder;
    // The separator is added only to the checked folder itself, because the library joins folder
    // and name as they stand; a --folder value is passed on as given.
    if (!GivenFolder(folderOption.empty() ? (given.back() == '/' ? given : given + '/')
                                          : folderOption,
                     &folder, io)) {
        return kExitUsage;
    }
    int result = kExitOk;
    int unclean = 0;
    int unreadable = 0;
    for (const std::string& name : names) {
        const int code = CheckFile(name, folder, io);
        unclean += code == kExitCheckFailed ? 1 : 0;
        unreadable += code == kExitUsage ? 1 : 0;
        // The codes rise with severity (0, 1, 2), so the maximum is the worst result.
        result = std::max(result, code);
    }
    const int files = static_cast<int>(names.size());
    io.out << given << ": " << Plural(files, "file", "files") << ", "
           << Plural(files - unclean - unreadable, "clean", "clean");
    if (unclean > 0) {
        io.out << ", " << unclean << " with problems";
    }
    if (unreadable > 0) {
        io.out << ", " << unreadable << " that cannot be read";
    }
    // An empty selection is no failure: the line reads "0 files, 0 clean" with this remark, and
    // the result stays kExitOk.
    io.out << (files == 0 ? " (no .KSP or .KZS files)" : "") << '\n';
    return result;
}

int Check(const CheckOptions& options, CommandIo& io) {
    std::string folder;
    // A folder that cannot be converted ends the command before any file is read.
    if (!GivenFolder(options.folder, &folder, io)) {
        return kExitUsage;
    }
    int result = kExitOk;
    for (const std::string& name : options.files) {
        // A folder named as a library file is still refused as one.
        const bool wholeFolder = IsFolder(name) && FileKindOfName(name) == LibraryFileKind::kOther;
        // CheckFolder gets the option as typed, not the converted folder, because it calls
        // GivenFolder itself and would otherwise convert the text twice.
        result = std::max(result, wholeFolder ? CheckFolder(name, options.folder, io)
                                              : CheckFile(name, folder, io));
    }
    return result;
}

}  // namespace

int CheckFile(const std::string& name, const std::string& folder, CommandIo& io) {
    FileFindings findings;
    std::string reason;
    // Nothing has been written to io.out when this fails, so an unreadable file leaves only its
    // error message.
    if (!FindFileFindings(name, folder, &findings, &reason)) {
        io.err << "filigra: " << name << ": " << reason << '\n';
        return kExitUsage;
    }
    const bool pattern = findings.fileKind == LibraryFileKind::kPattern;
    io.out << name << (pattern ? ": pattern file\n" : ": definition file\n");
    PrintFindings(findings, io.out);
    const int problems = findings.Problems();
    io.out << name << ": ";
    // Only pattern files have a shape count, as in "wave.KSP: 4 shapes, clean"; a definition file
    // goes straight to its verdict.
    if (pattern) {
        io.out << Plural(findings.shapes, "shape", "shapes") << ", ";
    }
    io.out << (problems == 0 ? "clean" : Plural(problems, "problem", "problems")) << '\n';
    return problems == 0 ? kExitOk : kExitCheckFailed;
}

CommandAction SetUpCheckCommand(CLI::App& command) {
    // The parser keeps references to these fields and fills them after this function has returned.
    // The action's copy of the shared pointer keeps them alive until then and while Check runs.
    auto options = std::make_shared<CheckOptions>();
    command
        .add_option("FILE", options->files,
                    "Pattern (.KSP) and definition (.KZS) files, or folders of them")
        ->required();
    command.add_option("--folder", options->folder,
                       "The folder in which a decorative line looks for a pattern that is "
                       "not at its stored path (the host record's folder, joined to the name "
                       "as it stands: end it with its separator)");
    command.footer(
        "Reads each file with the library's own reader and tells what the library makes of\n"
        "it. A pattern file: every shape as read (index, kind, point count, width, whether\n"
        "its shape takes it and why not), and every place where the reader did not take the\n"
        "bytes as written (skipped text, numbers read in part or out of range, values cut at\n"
        "19 bytes, lists shorter or longer than NP=, where and why reading stopped). A\n"
        "definition file: the three patterns and where each is found, the comment and width,\n"
        "the same places for its reader, widths that cannot draw a line and texts that are\n"
        "not CP932. Positions are byte offsets from 0 with line and column from 1. A file is\n"
        "clean when nothing was lost or changed; notes (a byte-order mark in a pattern file,\n"
        "blanks inside a number, LF line ends, a default width, no shapes at all) lose\n"
        "nothing and are shown but not counted. Stored pattern paths are opened as the\n"
        "library opens them: a relative one from the current folder. A folder is checked\n"
        "file by file (its .KSP and .KZS files, by name, not its subfolders), with the\n"
        "folder as the definitions' --folder unless one is given, and a closing line for\n"
        "the folder.\n"
        "Exit codes: 0 every file is clean, 1 a file will not be used as written, 2 bad\n"
        "usage or a file that cannot be read.\n"
        "\n"
        "Examples:\n"
        "  filigra check examples/patterns/wave.KZS examples/patterns/wave.KSP "
        "--folder examples/patterns/\n"
        "  filigra check examples/patterns/wave.KSP examples/patterns/zigzag.KSP");
    return [options](CommandIo& io) {
        // Created when the action runs, not during setup, which happens for every command at each
        // start; it lives until Check has returned.
        ToolBox toolbox;
        return Check(*options, io);
    };
}

}  // namespace filigra::tools
