// What `check` finds in a pattern or definition file, as data: every place where the
// library's reader did not take the bytes as written, every reason the file will not be
// used as written, and the lines that say what was read. The check command prints them;
// edit refuses a file with a problem among them; a program can call FindFileFindings
// without printing anything.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tools/file_report.h"

namespace filigra::tools {

enum class FindingLevel {
    kInfo,     // what was read (a shape, a named pattern, the comment, the width)
    kNote,     // read otherwise than written, but nothing is lost
    kProblem,  // something is lost or changed, or the file will not be used as written
};

struct Finding {
    std::string kind;     // a short stable name, e.g. "partly-read", "skipped-text", "shape"
    FindingLevel level;
    bool placed = false;  // whether offset, line and column name a place in the file
    std::uint32_t offset = 0;  // of the first byte concerned, from 0
    std::int32_t line = 0;     // from 1
    std::int32_t column = 0;   // from 1, in bytes
    std::string written;  // the bytes as the file has them (CP932, at most 40), or ""
    std::string madeOf;   // what the library made of them, in the terminal's encoding
    std::string text;     // the whole statement check prints, in the terminal's encoding
};

struct FileFindings {
    LibraryFileKind fileKind = LibraryFileKind::kOther;
    std::int32_t shapes = 0;        // of a pattern file, as read
    std::vector<Finding> findings;  // in the order check prints them
    int Problems() const;
};

// Reads the named file (a pattern or definition file by its extension) with the library's
// reader and observer; for a definition, also the patterns it names, looked for at their
// stored paths and then in `folder` (which ends in its separator, or is empty). False with
// the reason when the file cannot be named to the library, read, or is of neither kind.
bool FindFileFindings(const std::string& name, const std::string& folder, FileFindings* out,
                      std::string* reason);

// The findings of a pattern file loaded into `pattern` (which edit goes on to use).
bool FindPatternFindings(const std::string& name, Pattern& pattern, FileFindings* out,
                         std::string* reason);

// The findings of a pattern loaded into `pattern` with `log` installed.
void CollectPatternFindings(Pattern& pattern, const PatternReadLog& log, FileFindings* out);

// "  <position>: <text>" per finding, two spaces in; notes are marked as such.
void PrintFindings(const FileFindings& findings, std::ostream& out);

}  // namespace filigra::tools
