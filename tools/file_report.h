// What the file commands (check, show, list, hit, edit) share: naming a file given on the
// command line to the library, loading a pattern with a log of what its reader met, and
// describing shapes and reader positions to a person.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "pattern/pattern.h"

namespace filigra::tools {

// The kinds of file the library reads, by extension (any letter case).
enum class LibraryFileKind { kOther, kPattern, kDefinition };
LibraryFileKind FileKindOfName(const std::string& name);

// Why the file cannot be read ("No such file or directory", "is a folder"), or empty when
// it can.
std::string UnreadableReason(const std::string& name);

// Why the name is not a folder to read: "no such folder" when nothing has that name, "is
// not a folder" when a file has it, the system's reason otherwise; empty for a folder.
std::string NotAFolderReason(const std::string& name);

// The name as the library takes it (CP932, at most 259 bytes); false with the reason.
bool LibraryName(const std::string& name, std::string* cp932, std::string* reason);

// What the pattern reader met, in file order.
struct PatternReadEntry {
    enum Kind { kRecord, kNotice, kStop, kFinding } kind;
    PatternReadIssue issue;  // for a notice or a stop
    std::int32_t index;      // for a record
    std::uint32_t offset;
    PatternFinding finding;  // for a finding
};

class PatternReadLog : public PatternReadObserver {
public:
    void OnRecord(std::int32_t index, const ShapeRecord& record, std::uint32_t offset) override;
    void OnNotice(PatternReadIssue issue, std::uint32_t offset) override;
    void OnStop(PatternReadIssue issue, std::uint32_t offset) override;
    void OnFinding(const PatternFinding& finding) override;

    const std::vector<PatternReadEntry>& Entries() const { return entries_; }
    // The stop, or nullptr when the reader came to the normal end of the file.
    const PatternReadEntry* Stop() const;
    // Notices, stops and the findings that lose something: what keeps the file from
    // being used as written.
    int IssueCount() const;

private:
    std::vector<PatternReadEntry> entries_;
};

// Loads the named pattern file into `pattern` with the log installed for the load; false
// with the reason when the file cannot be named to the library or read.
bool LoadPatternFile(const std::string& name, Pattern& pattern, PatternReadLog* log,
                     std::string* reason);

// Why a new file cannot be made at `path` (its folder is missing, no folder, or not
// writable), or "" when it can; checked before work whose result would go there.
std::string UnwritableOutputReason(const std::string& path);

// LoadPatternFile for the commands that work on a pattern: false with the reason also for
// a name that is not a pattern file's (.KSP) and for text that holds no block at all (an
// empty file is a pattern without shapes).
bool LoadPatternDocument(const std::string& name, Pattern& pattern, PatternReadLog* log,
                         std::string* reason);

// Lists, two spaces in, every shape as read and the reader's notices and stop, in file
// order, and says so when there is no shape. Returns the number of problems: what keeps
// the file from being drawn as written.
int ReportPattern(Pattern& pattern, const PatternReadLog& log, std::ostream& out);

// "byte N (line L, column C)" of an offset in the file at `path`.
std::string PositionText(const FilePath& path, std::uint32_t offset);

// What a notice or a stop means for the file, for a person.
std::string PatternIssueText(PatternReadIssue issue);

// "line", "bezier", or "kind N".
std::string ShapeKindName(std::int32_t kind);

// Whether the record's shape takes it (Validate not negative).
bool ShapeIsValid(Pattern& pattern, const ShapeRecord& record);

// Whether the shape is drawn as the file gives it, and for a person "valid", or why its
// shape rejects it (Validate negative), or what of a valid curve is not drawn.
struct ShapeVerdict {
    bool usable;
    std::string text;
};
ShapeVerdict JudgeShape(Pattern& pattern, const ShapeRecord& record);

// "shape 2: line, 2 points, width 1, valid".
std::string ShapeLine(Pattern& pattern, std::int32_t index, const ShapeRecord& record);

// The number of coordinates that the file's six significant digits cannot hold: Save
// writes them rounded.
int RoundedCoordinates(Pattern& pattern);

// A real as the tool shows coordinates ("%g").
std::string RealText(double value);

// Parses a whole decimal int32 ("-12"); false for anything else.
bool ParseInt32(const std::string& text, std::int32_t* value);

}  // namespace filigra::tools
