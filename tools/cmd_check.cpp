// filigra check FILE...: what the library will make of pattern (.KSP) and definition
// (.KZS) files, read with the library's own readers and their observers.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "definition/definition.h"
#include "foundation/toolbox.h"
#include "pattern/pattern.h"
#include "tools/commands.h"
#include "tools/file_report.h"
#include "tools/terminal_text.h"

namespace filigra::tools {

namespace {

struct CheckOptions {
    std::vector<std::string> files;
    std::string folder;
};

// What the definition reader met, in file order.
class DefinitionReadLog : public DefinitionReadObserver {
public:
    void OnDefinitionRead(const DefinitionReadEvent& event) override { events_.push_back(event); }
    const std::vector<DefinitionReadEvent>& Events() const { return events_; }

private:
    std::vector<DefinitionReadEvent> events_;
};

const char* const kKeywordNames[KazariSenDef::kKeywordCount] = {
    "START=", "MIDDLE=", "END=", "COMMENT=", "HABA="};

std::string KeywordName(std::int32_t code) {
    return code >= 0 && code < KazariSenDef::kKeywordCount ? kKeywordNames[code] : "?";
}

std::string Plural(int n, const char* one, const char* many) {
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

std::string Show(const std::string& cp932) { return Cp932ToTerminal(cp932); }

// The text up to its first line end: the keyword reader collects across lines.
std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

// Reports the shapes and the reader's notices and stop of one pattern file; 0 when it
// is clean, 1 when it has problems, 2 when it cannot be read.
int CheckPattern(const std::string& name, CommandIo& io) {
    Pattern pattern;
    PatternReadLog log;
    std::string reason;
    if (!LoadPatternFile(name, pattern, &log, &reason)) {
        io.err << "filigra: " << name << ": " << reason << '\n';
        return kExitUsage;
    }
    io.out << name << ": pattern file\n";
    int problems = ReportPattern(pattern, log, io.out);
    const int shapes = pattern.GetCount();
    io.out << name << ": " << Plural(shapes, "shape", "shapes") << ", "
           << (problems == 0 ? "clean" : Plural(problems, "problem", "problems")) << '\n';
    return problems == 0 ? kExitOk : kExitCheckFailed;
}

std::string JoinedParts(const PathParts& parts) {
    return std::string(parts.folder) + parts.baseName + parts.extension;
}

// Where the pattern of one part of the line is found, as the decorative line looks for
// it: at its stored path, else under its name in the fallback folder. Counts a problem
// for a pattern that is missing or not clean.
void ReportPatternName(std::int32_t code, const PathParts& parts, const std::string& folder,
                       CommandIo& io, int* problems) {
    std::string label = KeywordName(code);
    label.resize(std::max<std::size_t>(label.size() + 1, 9), ' ');
    io.out << "  " << label;
    if (parts.baseName[0] == '\0') {
        io.out << (parts.folder[0] == '\0' && parts.extension[0] == '\0'
                       ? "not given"
                       : "\"" + Show(JoinedParts(parts)) + "\" names no file")
               << ": the line is drawn in red, with the built-in cross for this part\n";
        ++*problems;
        return;
    }
    io.out << '"' << Show(JoinedParts(parts)) << "\": ";
    Pattern pattern;
    PatternReadLog log;
    pattern.SetReadObserver(&log);
    std::string where;
    if (pattern.LoadEntry(parts)) {
        where = "found at the stored path";
    } else if (!folder.empty() && pattern.LoadFromEntry(parts, folder.c_str())) {
        where = "not at the stored path; found in the folder as \"" + Show(pattern.Path().Full()) +
                "\"";
    } else {
        io.out << "not found (the stored path"
               << (folder.empty() ? ""
                                  : ", nor \"" + Show(pattern.Path().Full()) +
                                        "\" in the folder \"" + Show(folder) + "\"")
               << "): the built-in cross is drawn in its place\n";
        ++*problems;
        return;
    }
    pattern.SetReadObserver(nullptr);
    io.out << where << ", " << Plural(pattern.GetCount(), "shape", "shapes");
    int shapeProblems = log.IssueCount() + (pattern.GetCount() == 0 ? 1 : 0);
    ShapeRecord record;
    for (std::int32_t i = 0; pattern.GetRecord(i, record); ++i) {
        if (!JudgeShape(pattern, record).usable) {
            ++shapeProblems;
        }
    }
    if (shapeProblems > 0) {
        io.out << ", with " << Plural(shapeProblems, "problem", "problems") << " (check \""
               << Show(pattern.Path().Full()) << "\")";
        ++*problems;
    }
    io.out << '\n';
}

// Says what one event of the definition reader means; false for the normal end.
bool DefinitionEventText(const DefinitionReadEvent& event, const KazariSenDef& definition,
                         std::string* text, bool* problem) {
    const std::string key = KeywordName(event.keyword);
    *problem = true;
    switch (event.kind) {
        case DefinitionReadKind::kCannotOpen:
            *text = "the library cannot open the file";
            return true;
        case DefinitionReadKind::kEndOfFile:
            return false;
        case DefinitionReadKind::kUnknownKeyword:
            *text = "reading stopped: \"" + Show(FirstLine(event.text)) +
                    "\" is no keyword (START=, MIDDLE=, END=, COMMENT= or HABA= at the start "
                    "of a line): this line and the rest of the file are ignored";
            return true;
        case DefinitionReadKind::kNoOpeningQuote:
            *text =
                "reading stopped: the file ended before the quote that opens the " + key + " value";
            return true;
        case DefinitionReadKind::kNoClosingQuote:
            *text = "reading stopped: the file ended inside the quoted " + key +
                    " value, which is not taken";
            return true;
        case DefinitionReadKind::kNoWidth:
            *text = "reading stopped: the file ended before the HABA= value";
            return true;
        case DefinitionReadKind::kWidthWithoutEnd:
            *text =
                "reading stopped: the file ended right after the HABA= value, which needs a "
                "line end after it; the width stays " +
                RealText(definition.GetWidth());
            return true;
        case DefinitionReadKind::kEndInLine:
            *text = "note: the file ends in the " + key + " line, without a line end";
            *problem = false;
            return true;
        case DefinitionReadKind::kValueCut:
            *text = "the " + key + " value is longer than its field (" +
                    (event.keyword == KazariSenDef::kComment ? "39" : "259") +
                    " bytes): only its first bytes are kept";
            return true;
        case DefinitionReadKind::kWidthNotNumber:
            *text = "the HABA= value is not a number: the width stays " +
                    RealText(definition.GetWidth());
            return true;
    }
    *text = "unknown reader event";
    return true;
}

int CheckDefinition(const std::string& name, const std::string& folder, CommandIo& io) {
    std::string reason = UnreadableReason(name);
    std::string cp932;
    if (reason.empty()) {
        LibraryName(name, &cp932, &reason);
    }
    if (!reason.empty()) {
        io.err << "filigra: " << name << ": " << reason << '\n';
        return kExitUsage;
    }
    KazariSenDef definition;
    DefinitionReadLog log;
    definition.Path().SetFull(cp932.c_str());
    definition.SetReadObserver(&log);
    if (!definition.Load()) {
        io.err << "filigra: " << name
               << ": the library cannot open it (is it open in another program?)\n";
        return kExitUsage;
    }
    definition.SetReadObserver(nullptr);

    io.out << name << ": definition file\n";
    int problems = 0;
    ReportPatternName(KazariSenDef::kStart, definition.StartPattern(), folder, io, &problems);
    ReportPatternName(KazariSenDef::kMiddle, definition.MiddlePattern(), folder, io, &problems);
    ReportPatternName(KazariSenDef::kEnd, definition.EndPattern(), folder, io, &problems);
    io.out << "  COMMENT= \"" << Show(definition.GetComment()) << "\"\n";
    io.out << "  HABA=    " << RealText(definition.GetWidth()) << '\n';
    for (const DefinitionReadEvent& event : log.Events()) {
        std::string text;
        bool problem = false;
        if (DefinitionEventText(event, definition, &text, &problem)) {
            io.out << "  " << PositionText(definition.Path(), event.offset) << ": " << text << '\n';
            problems += problem ? 1 : 0;
        }
    }
    if (!definition.IsComplete()) {
        io.out << "  the definition does not name all three patterns: KazariSenDraw returns 0 "
                  "and draws the line in red\n";
    }
    io.out << name << ": " << (problems == 0 ? "clean" : Plural(problems, "problem", "problems"))
           << '\n';
    return problems == 0 ? kExitOk : kExitCheckFailed;
}

int Check(const CheckOptions& options, CommandIo& io) {
    std::string folder;
    if (!options.folder.empty()) {
        std::string reason;
        if (!LibraryName(options.folder, &folder, &reason)) {
            io.err << "filigra: " << options.folder << ": " << reason << '\n';
            return kExitUsage;
        }
        // The library joins the folder and the name as they stand, and takes a folder of
        // fewer than 3 characters for the host program's.
        constexpr std::size_t kShortestFolder = 3;
        if (folder.size() < kShortestFolder) {
            char field[FILIGRA_FOLDER_SIZE] = {};
            folder.copy(field, sizeof field - 1);
            Tools().DefaultFolder(field, sizeof field);
            io.err << "filigra: note: --folder " << options.folder
                   << " has fewer than 3 characters: the library looks in the host program's "
                      "folder "
                   << Show(field) << '\n';
            folder = field;
        }
    }
    int result = kExitOk;
    for (const std::string& name : options.files) {
        result = std::max(result, CheckFile(name, folder, io));
    }
    return result;
}

}  // namespace

int CheckFile(const std::string& name, const std::string& folder, CommandIo& io) {
    switch (FileKindOfName(name)) {
        case LibraryFileKind::kPattern:
            return CheckPattern(name, io);
        case LibraryFileKind::kDefinition:
            return CheckDefinition(name, folder, io);
        case LibraryFileKind::kOther:
            break;
    }
    io.err << "filigra: " << name << ": not a pattern (.KSP) or definition (.KZS) file name\n";
    return kExitUsage;
}

CommandAction SetUpCheckCommand(CLI::App& command) {
    auto options = std::make_shared<CheckOptions>();
    command.add_option("FILE", options->files, "Pattern (.KSP) and definition (.KZS) files")
        ->required();
    command.add_option("--folder", options->folder,
                       "The folder in which a decorative line looks for a pattern that is "
                       "not at its stored path (the host record's folder, joined to the name "
                       "as it stands: end it with its separator)");
    command.footer(
        "Reads each file with the library's own reader and tells what the library makes of\n"
        "it. A pattern file: every shape as read (index, kind, point count, width, whether\n"
        "its shape takes it and why not), values taken with doubt, and where and why reading\n"
        "stopped early. A definition file: the three patterns and where each is found, the\n"
        "comment and width, and where and why reading stopped. Positions are byte offsets\n"
        "from 0 with line and column from 1. Stored pattern paths are opened as the library\n"
        "opens them: a relative one from the current folder.\n"
        "Exit codes: 0 every file is clean, 1 a file will not be used as written, 2 bad\n"
        "usage or a file that cannot be read.\n"
        "\n"
        "Example:\n"
        "  filigra check examples/patterns/wave.KZS examples/patterns/wave.KSP "
        "--folder examples/patterns");
    return [options](CommandIo& io) {
        ToolBox toolbox;
        return Check(*options, io);
    };
}

}  // namespace filigra::tools
