// filigra list FOLDER: the pattern and definition files of a folder through the two
// catalogues, and with --numbers which numbered definition files are taken.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "definition/definition.h"
#include "foundation/toolbox.h"
#include "kazarisen/definition_modes.h"
#include "pattern/pattern.h"
#include "tools/commands.h"
#include "tools/file_report.h"
#include "tools/terminal_text.h"

namespace filigra::tools {

namespace {

// The widest range of numbers one run marks (a byte each).
constexpr std::int64_t kMaxNumberRange = 1000000;

// An empty `numbers` means that --numbers was not given, and the whole numbered part of List is
// skipped.
struct ListOptions {
    std::string folder;
    std::string numbers;
};

// "FIRST-LAST" or "N", numbers of 0 and more with FIRST <= LAST.
bool ParseRange(const std::string& text, std::int32_t* first, std::int32_t* last) {
    // The search starts at the second character, so a leading minus sign is not taken for the
    // separator: "-5" stays whole and is refused below for its sign. "1-4" splits into "1" and
    // "4", and "7" serves as both ends.
    const std::size_t dash = text.find('-', 1);
    const std::string low = dash == std::string::npos ? text : text.substr(0, dash);
    const std::string high = dash == std::string::npos ? text : text.substr(dash + 1);
    // The empty tests come first because low[0] and high[0] are read next; they also refuse "5-".
    // The sign test on `high` refuses "3--5". On false, `first` and `last` may already have been
    // written, so callers must not use them.
    return !low.empty() && !high.empty() && low[0] != '-' && high[0] != '-' &&
           ParseInt32(low, first) && ParseInt32(high, last) && *first <= *last;
}

// "1-4, 7, 9-12" of the bytes of `marks` equal to `value`, numbered from `first`.
std::string Runs(const std::vector<unsigned char>& marks, std::int32_t first, unsigned char value,
                 std::int64_t* count) {
    // Walks the marks run by run: `i` is the start of a run and `j` its last index. For marks 1 1
    // 0 1 numbered from 5, value 1 gives "5-6, 8" with a count of 3, and value 0 gives "7" with a
    // count of 1.
    std::string text;
    *count = 0;
    const std::int64_t n = static_cast<std::int64_t>(marks.size());
    for (std::int64_t i = 0; i < n;) {
        if (marks[i] != value) {
            ++i;
            continue;
        }
        std::int64_t j = i;
        while (j + 1 < n && marks[j + 1] == value) {
            ++j;
        }
        // `i` has 64 bits, so the sum is made in 64 bits and cannot overflow near the top of the
        // int32 range.
        text += (text.empty() ? "" : ", ") + std::to_string(first + i);
        // A run of one number is written alone, "7" and not "7-7".
        if (j > i) {
            text += "-" + std::to_string(first + j);
        }
        *count += j - i + 1;
        // Goes on behind the run. Since `j` is at least `i`, every pass moves forward and the loop
        // ends.
        i = j + 1;
    }
    return text.empty() ? "none" : text;
}

// For text that comes back from the catalogues, which were filled with CP932 names. Names read
// from the folder are printed without it, as they have not been converted.
std::string Show(const std::string& cp932) { return Cp932ToTerminal(cp932); }

// Gathers and sorts the names, adds them to the catalogues, then prints from the catalogues, so
// the output shows what the library holds. Files left out become notes at the end and do not
// change the exit code.
int List(const ListOptions& options, CommandIo& io) {
    ToolBox toolbox;
    auto fail = [&io](const std::string& file, const std::string& reason) {
        io.err << "filigra: " << file << ": " << reason << '\n';
        return kExitUsage;
    };
    std::int32_t first = 0;
    std::int32_t last = 0;
    const bool numbered = !options.numbers.empty();
    // ParseRange runs first, so `first` and `last` are set when the width is worked out. The width
    // is taken in 64 bits because 0-2147483647 holds 2147483648 numbers, one more than an int32
    // can.
    if (numbered && (!ParseRange(options.numbers, &first, &last) ||
                     std::int64_t{last} - first + 1 > kMaxNumberRange)) {
        io.err << "filigra: --numbers must be FIRST-LAST, numbers of 0 and more with FIRST <= "
                  "LAST, at most "
               << kMaxNumberRange << " numbers\n";
        return kExitUsage;
    }
    const std::string notFolder = NotAFolderReason(options.folder);
    if (!notFolder.empty()) {
        return fail(options.folder, notFolder);
    }
    std::error_code error;
    std::vector<std::string> names;
    // The forms with an error code are used so that a folder that fails halfway ends the loop
    // instead of throwing; the test after the loop then refuses the partial list.
    for (std::filesystem::directory_iterator it(std::filesystem::u8path(options.folder), error), end; !error && it != end;
         it.increment(error)) {
        // Kept apart from `error`: a single entry that cannot be examined is passed over and does
        // not end the walk. is_regular_file follows links, so a link to a file is listed too.
        std::error_code ignored;
        if (it->is_regular_file(ignored)) {
            names.push_back(it->path().filename().u8string());
        }
    }
    if (error) {
        return fail(options.folder, error.message());
    }
    // The catalogues keep the order of adding; the folder's own order is arbitrary.
    std::sort(names.begin(), names.end());

    std::string folder;
    std::string reason;
    std::string folderText = options.folder;
    // AddFile takes folder and name separately, so the folder is handed over with its closing
    // slash: "patterns" becomes "patterns/", and "patterns/" stays as it is.
    if (folderText.back() != '/') {
        folderText += '/';
    }
    if (!LibraryName(folderText, &folder, &reason)) {
        return fail(options.folder, reason);
    }

    PatternCatalogue patterns;
    DefinitionCatalogue definitions;
    // A catalogue of its own because MarkNumbers changes the order of the entries; the one printed
    // under "definitions:" must stay in name order.
    DefinitionCatalogue numberedFiles;
    std::vector<std::string> notes;
    for (const std::string& name : names) {
        const LibraryFileKind kind = FileKindOfName(name);
        if (kind == LibraryFileKind::kOther) {
            continue;
        }
        std::string cp932;
        // A name that has no library form is noted and skipped, and the rest of the folder is
        // still listed.
        if (!LibraryName(name, &cp932, &reason)) {
            notes.push_back(name + ": left out: " + reason);
            continue;
        }
        // Both AddFile calls answer 0 when they do not take the file, so one test below serves
        // both kinds.
        const int added = kind == LibraryFileKind::kPattern
                              ? patterns.AddFile(folder.c_str(), cp932.c_str())
                              : definitions.AddFile(folder.c_str(), cp932.c_str());
        if (!added) {
            notes.push_back(name + ": left out: its name does not fit the catalogue's fields");
        }
        if (kind == LibraryFileKind::kDefinition && numbered) {
            numberedFiles.AddNumberedFile(folder.c_str(), cp932.c_str(), first, last);
        }
    }

    io.out << options.folder << ": " << patterns.GetCount() << " pattern files, "
           << definitions.GetCount() << " definition files\n";
    io.out << "patterns:\n";
    PathParts parts;
    char label[kPathSize];
    // GetEntry ends the loop by answering false for the first index past the last entry.
    for (std::int32_t i = 0; patterns.GetEntry(i, parts); ++i) {
        PatternCatalogue::EntryLabel(parts, label);
        io.out << "  " << Show(label) << Show(parts.extension) << '\n';
    }
    io.out << "definitions:\n";
    DefinitionEntry entry;
    for (std::int32_t i = 0; definitions.GetEntry(i, entry); ++i) {
        io.out << "  " << Show(entry.baseName) << Show(entry.extension) << '\n';
    }

    if (numbered) {
        // One byte for each number, so marks[0] stands for `first`; 1-999 needs 999 bytes. The
        // vector starts out zeroed, which Runs reads as free.
        std::vector<unsigned char> marks(static_cast<std::size_t>(std::int64_t{last} - first + 1));
        // Has to run before both Runs calls, which read the marks, and before the loop over the
        // entries below, which relies on the order it leaves.
        numberedFiles.MarkNumbers(marks.data(), first, last);
        std::int64_t taken = 0;
        std::int64_t free = 0;
        const std::string takenText = Runs(marks, first, 1, &taken);
        const std::string freeText = Runs(marks, first, 0, &free);
        io.out << "numbered definition files " << first << '-' << last << ":\n";
        io.out << "  taken (" << taken << "): " << takenText << '\n';
        io.out << "  free (" << free << "): " << freeText << '\n';
        // The entries are in the order of their numbers now. A definition mode of 100 and
        // more asks for the number without leading zeros and the extension "KZS".
        if (last >= kNumberedModeRange) {
            // Depends on the range asked for and not on the files found, so it is said once even
            // if the folder has no such file.
            notes.push_back("numbers from " + std::to_string(kNumberedModeRange) +
                            " on are reached by no definition mode: a mode of 100 and more "
                            "reads the file of its last three digits (mode 2005 reads 5.KZS)");
        }
        for (std::int32_t i = 0; numberedFiles.GetEntry(i, entry); ++i) {
            // Compared byte by byte, so case and leading zeros matter: an entry with number 5 is
            // expected to be "5.KZS", and "005.KZS" or "5.kzs" in its place gets a note.
            const std::string expected = std::to_string(entry.number) + ".KZS";
            const std::string actual = std::string(entry.baseName) + entry.extension;
            // Tested before the spelling, because for a number that no mode reaches a better
            // spelling would not help.
            if (entry.number >= kNumberedModeRange) {
                notes.push_back(Show(actual) + ": counts as " + std::to_string(entry.number) +
                                ", which no definition mode reaches");
            } else if (actual != expected) {
                notes.push_back(Show(actual) + ": counts as " + std::to_string(entry.number) +
                                ", but the library asks for " + expected);
            }
        }
    }
    for (const std::string& note : notes) {
        io.out << "note: " << note << '\n';
    }
    return kExitOk;
}

}  // namespace

// As with the other commands, the options are shared between CLI11's references and the returned
// action, since parsing happens after this function has ended.
CommandAction SetUpListCommand(CLI::App& command) {
    auto options = std::make_shared<ListOptions>();
    command.add_option("FOLDER", options->folder, "The folder to list")->required();
    command.add_option("--numbers", options->numbers,
                       "Which numbered definition files (N.KZS) of FIRST-LAST are taken");
    command.footer(
        "Lists the pattern (.KSP) and definition (.KZS) files of the folder, in name order,\n"
        "as the library's two catalogues hold them. With --numbers, tells which numbers of\n"
        "the range have a definition file whose base name is that number (the files that\n"
        "definition modes of 100 and more read: mode 2005 reads 5.KZS) and which are free.\n"
        "A mode names the number by its last three digits, so no mode reaches 1000 and more.\n"
        "\n"
        "Example:\n"
        "  filigra list examples/patterns --numbers 1-999");
    return [options](CommandIo& io) { return List(*options, io); };
}

}  // namespace filigra::tools
