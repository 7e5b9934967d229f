// Shared pieces of the file commands.
#include "tools/file_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "foundation/file_path.h"
#include "foundation/toolbox.h"
#include "platform/confinement.h"
#include "platform/files.h"
#include "platform/tool_system.h"
#include "tools/file_findings.h"
#include "tools/terminal_text.h"

namespace filigra::tools {

namespace {

// Compares the tail of text with suffix after folding only a to z in text, so suffix itself must
// be given in upper case: ".KSP" matches "a.ksp" and "A.Ksp", while a suffix written ".ksp" would
// match no name. Bytes outside a to z are compared as they are.
bool EndsWithNoCase(const std::string& text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    // Without this test the subtraction below would wrap around for a text shorter than the suffix
    // and index far outside it.
    if (text.size() < n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != suffix[i]) {
            return false;
        }
    }
    return true;
}

// Compares the stored doubles exactly, with no tolerance: points that print alike through RealText
// can still differ here. Both indices must lie inside the record's point arrays.
bool SamePoint(const ShapeRecord& r, std::int32_t a, std::int32_t b) {
    return r.x[a] == r.x[b] && r.y[a] == r.y[b];
}

std::string PointText(const ShapeRecord& r, std::int32_t i) {
    return "(" + RealText(r.x[i]) + ", " + RealText(r.y[i]) + ")";
}

// Why a record that its shape rejects is rejected, by the rules of the two shapes.
std::string RejectionReason(const ShapeRecord& r) {
    // The stored count is quoted as it stands, so it may be zero, negative or above what the
    // arrays hold. Each branch therefore checks the count before it touches a point.
    const std::string count = std::to_string(r.pointCount);
    if (r.kind == kShapeKindLine) {
        if (r.pointCount != 2) {
            return "a line needs exactly 2 points, NP is " + count;
        }
        if (SamePoint(r, 0, 1)) {
            return "its two points are the same " + PointText(r, 0);
        }
    } else if (r.kind == kShapeKindBezier) {
        if (r.pointCount < 2) {
            return "a curve needs at least 2 points, NP is " + count;
        }
        // Must come before the pair loop, which runs up to pointCount and would otherwise read
        // past the end of the x and y arrays.
        if (r.pointCount > kMaxShapePoints) {
            return "a curve holds at most 16 points, NP is " + count;
        }
        // Points 0 and 1 are tested apart because the loop below starts at 1. Point 0 equal to a
        // later point, such as the last one of a closed curve, is thus never reported.
        if (SamePoint(r, 0, 1)) {
            return "points 0 and 1 are the same " + PointText(r, 0);
        }
        for (std::int32_t i = 1; i < r.pointCount; ++i) {
            for (std::int32_t j = i + 1; j < r.pointCount; ++j) {
                if (SamePoint(r, i, j)) {
                    return "points " + std::to_string(i) + " and " + std::to_string(j) +
                           " are the same " + PointText(r, i) +
                           " (only point 0 may repeat, to close a curve)";
                }
            }
        }
    } else {
        return "no shape has kind " + std::to_string(r.kind);
    }
    // Reached when the shape refused the record but none of the rules above explains it, so the
    // caller still has a sentence to print.
    return "its shape rejects it";
}

}  // namespace

// Judges by the ending of the name alone and never opens the file; LoadPatternDocument looks at
// the contents afterwards.
LibraryFileKind FileKindOfName(const std::string& name) {
    if (EndsWithNoCase(name, ".KSP")) {
        return LibraryFileKind::kPattern;
    }
    if (EndsWithNoCase(name, ".KZS")) {
        return LibraryFileKind::kDefinition;
    }
    return LibraryFileKind::kOther;
}

// The most of a pattern file read to tell whether it holds a block, while confined.
constexpr std::size_t kMostPatternBytes = 64u << 20;

// Returns the reason as text, and an empty string means no obstacle was found. LoadPatternFile
// relies on that convention, so a new failure path must return some text.
std::string UnreadableReason(const std::string& name) {
    if (platform::Confined()) {
        // Confined (the studio): what the file is, beneath the folder, no link followed.
        std::string cp932;
        platform::ConfinedEntry entry;
        // The confined calls take the name in CP932, so it is converted before the file is
        // examined.
        if (!NameToCp932(name, &cp932)) {
            return "the name has characters that the library's code page (CP932) cannot hold";
        }
        // False means that the examination itself failed. A file that does not exist is a
        // successful examination with the kind kMissing, handled in the switch.
        if (!platform::ExamineConfined(cp932.c_str(), &entry)) {
            return platform::LastFileError();
        }
        switch (entry.kind) {
            case platform::EntryKind::kMissing:
                // Gives a missing file the system's own wording, as the strerror calls of the
                // unconfined branch do.
                return std::strerror(ENOENT);
            case platform::EntryKind::kFolder:
                return "is a folder";
            case platform::EntryKind::kLink:
                return platform::kLinkRefused;
            case platform::EntryKind::kOther:
                return "is not a regular file";
            case platform::EntryKind::kFile:
                break;
        }
        return "";
    }
    struct stat info;
    if (platform::StatByName(name, &info) != 0) {
        return std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return "is a folder";
    }
    // Tested before the open below, since opening a pipe for reading can block until a writer
    // appears.
    if (!S_ISREG(info.st_mode)) {
        return "is not a regular file";
    }
    // A successful stat says nothing about the right to read the contents, so the file is opened
    // once and closed again without reading.
    const int fd = platform::OpenByName(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::strerror(errno);
    }
    ::close(fd);
    return "";
}

std::string NotAFolderReason(const std::string& name) {
    struct stat info;
    if (platform::StatByName(name, &info) != 0) {
        // ENOTDIR arises when an earlier part of the path is not a folder, as in "a.ksp/b". For
        // the user that is the same as a folder that does not exist.
        return errno == ENOENT || errno == ENOTDIR ? "no such folder" : std::strerror(errno);
    }
    return S_ISDIR(info.st_mode) ? "" : "is not a folder";
}

// Converts a name into the form that the library's paths take. On false, reason is set and cp932
// must not be used.
bool LibraryName(const std::string& name, std::string* cp932, std::string* reason) {
    if (!NameToCp932(name, cp932)) {
        *reason = "the name has characters that the library's code page (CP932) cannot hold";
        return false;
    }
    // The size is measured after conversion, in CP932 bytes rather than characters. A name of
    // exactly kPathSize bytes is refused too, as the terminating zero needs the last place; hence
    // the limit quoted is kPathSize - 1.
    if (cp932->size() >= kPathSize) {
        *reason =
            "the name is longer than the library's " + std::to_string(kPathSize - 1) + " bytes";
        return false;
    }
    return true;
}

// The four callbacks append to one list, which keeps the order in which the reader reported
// things. An entry's kind must be looked at first: for records and findings the issue is only a
// filler, and the index is -1 for everything but a record.
void PatternReadLog::OnRecord(std::int32_t index, const ShapeRecord&, std::uint32_t offset) {
    entries_.push_back(
        {PatternReadEntry::kRecord, PatternReadIssue::kUnknownHeader, index, offset, {}});
}

void PatternReadLog::OnNotice(PatternReadIssue issue, std::uint32_t offset) {
    entries_.push_back({PatternReadEntry::kNotice, issue, -1, offset, {}});
}

void PatternReadLog::OnStop(PatternReadIssue issue, std::uint32_t offset) {
    entries_.push_back({PatternReadEntry::kStop, issue, -1, offset, {}});
}

void PatternReadLog::OnFinding(const PatternFinding& finding) {
    entries_.push_back({PatternReadEntry::kFinding, PatternReadIssue::kUnknownHeader, -1,
                        finding.offset, finding});
}

// Gives the first stop entry, or null when the reader reported none. The pointer refers into the
// log's own entries, so it must not outlive the log or be kept while more entries are added.
const PatternReadEntry* PatternReadLog::Stop() const {
    for (const PatternReadEntry& entry : entries_) {
        if (entry.kind == PatternReadEntry::kStop) {
            return &entry;
        }
    }
    return nullptr;
}

// Counts each notice and stop, but a finding only when PatternFindingLoses says its kind loses
// something. Records are never counted.
int PatternReadLog::IssueCount() const {
    int count = 0;
    for (const PatternReadEntry& entry : entries_) {
        if (entry.kind == PatternReadEntry::kNotice || entry.kind == PatternReadEntry::kStop ||
            (entry.kind == PatternReadEntry::kFinding &&
             PatternFindingLoses(entry.finding.kind))) {
            ++count;
        }
    }
    return count;
}

bool LoadPatternFile(const std::string& name, Pattern& pattern, PatternReadLog* log,
                     std::string* reason) {
    *reason = UnreadableReason(name);
    if (!reason->empty()) {
        return false;
    }
    std::string cp932;
    // Done before the pattern is touched, so a name that cannot be converted or is too long leaves
    // its path as it was.
    if (!LibraryName(name, &cp932, reason)) {
        return false;
    }
    pattern.Path().SetFull(cp932.c_str());
    pattern.SetReadObserver(log);
    const int loaded = pattern.Load();
    // Removed right after loading and before the result is examined, so neither outcome leaves the
    // pattern pointing at a log that may be destroyed before it.
    pattern.SetReadObserver(nullptr);
    if (!loaded) {
        // Readable a moment ago: held open by another program, or gone since.
        *reason = "the library cannot open it (is it open in another program?)";
        return false;
    }
    return true;
}

// Looks only at the folder that is to hold the output, and returns an empty string when files can
// be created there.
std::string UnwritableOutputReason(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // The folder is the part before the last slash: "out.ksp" gives ".", "/out.ksp" gives "/" and
    // "a/b/out.ksp" gives "a/b". The root needs its own case because substr would give an empty
    // name.
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    struct stat info;
    if (platform::StatByName(folder, &info) != 0) {
        return "cannot be written: its folder " + folder + " does not exist";
    }
    if (!S_ISDIR(info.st_mode)) {
        return "cannot be written: " + folder + " is not a folder";
    }
    // Creating an entry in a folder takes both write and search permission on it, hence the two
    // flags.
    if (platform::AccessByName(folder, W_OK | X_OK) != 0) {
        return "cannot be written: no permission to create files in " + folder;
    }
    return "";
}

bool LoadPatternDocument(const std::string& name, Pattern& pattern, PatternReadLog* log,
                         std::string* reason) {
    // The ending is checked first, so a definition file gets a message that names the right
    // command instead of being read as a pattern.
    const LibraryFileKind kind = FileKindOfName(name);
    if (kind != LibraryFileKind::kPattern) {
        *reason = kind == LibraryFileKind::kDefinition
                      ? "a definition file (.KZS), not a pattern file (.KSP); 'filigra check' "
                        "reads definitions"
                      : "not a pattern file: the name must end in .KSP";
        return false;
    }
    if (!LoadPatternFile(name, pattern, log, reason)) {
        return false;
    }
    // One shape is proof enough that this is a pattern file. Only a load without shapes needs the
    // second look at the raw bytes below.
    if (pattern.GetCount() > 0) {
        return true;
    }
    // An empty file is a pattern without shapes; text without a single "<" holds no block.
    std::string text;
    std::string cp932;
    if (platform::Confined()) {
        // Read beneath the folder like every other file of a confined run.
        if (NameToCp932(name, &cp932)) {
            platform::ReadConfined(cp932.c_str(), kMostPatternBytes, &text);
        }
    } else {
        std::ifstream in(std::filesystem::u8path(name), std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
    // A file of spaces and line ends passes as an empty pattern, and so does one with an unknown
    // header such as "<FOO>", whose trouble is left to the log. Plain text such as "hello" is
    // refused.
    if (!blank && text.find('<') == std::string::npos) {
        *reason =
            "not a pattern file: it holds no block (a pattern file is a list of blocks "
            "such as <LINE>[3][WIDTH=1][NP=2][XYLIST=0,50,100,50])";
        return false;
    }
    return true;
}

// The log must come from the loading of this same pattern, since the findings are drawn from both
// together.
int ReportPattern(Pattern& pattern, const PatternReadLog& log, std::ostream& out) {
    FileFindings findings;
    CollectPatternFindings(pattern, log, &findings);
    PrintFindings(findings, out);
    return findings.Problems();
}

std::string PositionText(const FilePath& path, std::uint32_t offset) {
    std::string text = "byte " + std::to_string(offset);
    TextPosition position{};
    if (LocateOffset(path, offset, &position)) {
        text += " (line " + std::to_string(position.line) + ", column " +
                std::to_string(position.column) + ")";
    }
    return text;
}

std::string PatternIssueText(PatternReadIssue issue) {
    std::string name = PatternReadIssueName(issue);
    // There is no default case, which lets a compiler warn about a newly added issue. Such an
    // issue would fall through to the bare name below.
    switch (issue) {
        case PatternReadIssue::kUnknownHeader:
            return name +
                   ": a \"<...>\" that is neither <LINE> nor <BEZIER> (headers are upper "
                   "case)";
        case PatternReadIssue::kFieldCountBelowOne:
            return name + ": a block needs \"[n]\" with n of 1 or more";
        case PatternReadIssue::kUnknownKeyword:
            return name +
                   ": a field that is not WIDTH=, NP= or XYLIST=, or a field count larger "
                   "than the fields of its block";
        case PatternReadIssue::kEndInsideBlock:
            return name;
        case PatternReadIssue::kListFull:
            return name + ": no memory for more shapes";
        case PatternReadIssue::kTooManyPoints:
            return name +
                   ": a shape holds 16; the count is taken as 16 and later pairs overwrite "
                   "point 15";
        case PatternReadIssue::kNotANumber:
            return name + ": it is taken as 0";
    }
    return name;
}

std::string ShapeKindName(std::int32_t kind) {
    if (kind == kShapeKindLine) {
        return "line";
    }
    if (kind == kShapeKindBezier) {
        return "bezier";
    }
    return "kind " + std::to_string(kind);
}

// Wider than JudgeShape: a positive result of Validate counts as valid here, although JudgeShape
// gives a false verdict for it. Use this to ask whether the shape accepts a record, not whether
// all of it is drawn.
bool ShapeIsValid(Pattern& pattern, const ShapeRecord& record) {
    Shape* shape = pattern.ShapeForKind(record.kind);
    return shape != nullptr && shape->Validate(record) >= 0;
}

ShapeVerdict JudgeShape(Pattern& pattern, const ShapeRecord& record) {
    Shape* shape = pattern.ShapeForKind(record.kind);
    // Validate answers in three ways: negative for rejected, zero for accepted, positive for
    // accepted with too few points for a curve. A kind without a shape is treated as rejected, and
    // RejectionReason then names the kind.
    const std::int32_t result = shape != nullptr ? shape->Validate(record) : -1;
    if (result < 0) {
        return {false, "invalid: " + RejectionReason(record) +
                           "; the editor leaves it out and saving stops at it"};
    }
    if (result > 0) {
        return {false, "valid with " + std::to_string(result) +
                           " points, but a curve takes 4: the editor draws straight lines, "
                           "a decorative line draws nothing of it"};
    }
    // The first segment takes 4 points and each further one adds 3, starting from the last point
    // of the one before, so a full curve has 3n + 1 points.
    if (record.kind == kShapeKindBezier && (record.pointCount - 1) % 3 != 0) {
        // The integer division drops the incomplete segment. With 9 points, 8 / 3 * 3 + 1 is 7, so
        // points 0 to 6 are drawn and the message names points 7 to 8.
        const std::int32_t used = (record.pointCount - 1) / 3 * 3 + 1;
        return {false, "valid, but points " + std::to_string(used) + " to " +
                           std::to_string(record.pointCount - 1) +
                           " belong to no curve segment and are not drawn (a curve takes 4, "
                           "7, 10, 13 or 16 points)"};
    }
    return {true, "valid"};
}

// Builds one line such as "shape 0: line, 2 points, width 1, valid". The count is the stored one,
// even where the verdict at the end rejects it.
std::string ShapeLine(Pattern& pattern, std::int32_t index, const ShapeRecord& record) {
    const std::string points = record.pointCount == 1 ? " point" : " points";
    return "shape " + std::to_string(index) + ": " + ShapeKindName(record.kind) + ", " +
           std::to_string(record.pointCount) + points + ", width " + std::to_string(record.width) +
           ", " + JudgeShape(pattern, record).text;
}

// Counts the coordinates that saving would change, by turning each into the library's text and
// back. x and y count separately, so one point can add 2.
int RoundedCoordinates(Pattern& pattern) {
    int count = 0;
    char text[ToolBox::kRealTextSize];
    ShapeRecord record;
    for (std::int32_t i = 0; pattern.GetRecord(i, record); ++i) {
        // UsablePoints rather than pointCount bounds the loop, because a stored count need not fit
        // the arrays.
        for (std::int32_t p = 0; p < UsablePoints(record); ++p) {
            for (const double value : {record.x[p], record.y[p]}) {
                const double saved = Tools().ParseReal(Tools().FormatReal(value, text));
                // NaN is unequal even to itself, so a NaN that comes back as NaN would be counted
                // as changed without the second test.
                if (saved != value && !(std::isnan(saved) && std::isnan(value))) {
                    ++count;
                }
            }
        }
    }
    return count;
}

// For messages only: %g keeps six significant digits, so 50 gives "50" and 0.1234567 gives
// "0.123457". Two different values can yield the same text.
std::string RealText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Accepts a whole decimal number, with or without a sign, and leaves value untouched when it
// returns false.
bool ParseInt32(const std::string& text, std::int32_t* value) {
    // strtoll would turn an empty text into 0 with end at the terminating zero, which the checks
    // below would accept.
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so a value left from an earlier call
    // would look like a failure.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // "12x" fails because end stops at the x, and "abc" because end stays at its start.
    // "3000000000" fits a long long and is caught only by the range test.
    if (errno != 0 || end == nullptr || *end != '\0' || text[0] == ' ' ||
        v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    *value = static_cast<std::int32_t>(v);
    return true;
}

}  // namespace filigra::tools
