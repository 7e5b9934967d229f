// What the pattern file reader reports to an observer that asked: every block it
// stored, what it took with doubt, and why it stopped. Nothing of this runs when no
// observer is installed, and an observer changes no result of the reader.
#pragma once

#include <cstdint>

#include "pattern/shape_record.h"

namespace filigra {

class FilePath;

enum class PatternReadIssue : std::int32_t {
    kUnknownHeader = 1,   // a "<...>" that is no shape header (stop)
    kFieldCountBelowOne,  // "[n]" with n < 1 or no number (stop)
    kUnknownKeyword,      // a field keyword not in the table (stop)
    kEndInsideBlock,      // the file ended inside a block (stop)
    kListFull,            // the record list could not grow (stop)
    kTooManyPoints,       // "NP=" above 16 or more than 16 pairs (taken as 16)
    kNotANumber,          // a value without a number (taken as 0)
};

// A short English name of the issue, for diagnostics.
const char* PatternReadIssueName(PatternReadIssue issue);

// Offsets are byte positions from the start of the file: that of the byte the reader
// had just read, or the file's size when the file ended.
class PatternReadObserver {
public:
    PatternReadObserver() = default;
    virtual ~PatternReadObserver() = default;

    // A block was read whole and stored as record `index`; offset of its last "]".
    virtual void OnRecord(std::int32_t index, const ShapeRecord& record, std::uint32_t offset);
    // A field was taken with doubt (kTooManyPoints, kNotANumber); reading goes on.
    virtual void OnNotice(PatternReadIssue issue, std::uint32_t offset);
    // Reading stopped; the block being read was dropped. Not called at a normal end.
    virtual void OnStop(PatternReadIssue issue, std::uint32_t offset);
};

struct TextPosition {
    std::int32_t line;    // from 1; an LF byte ends a line
    std::int32_t column;  // from 1, in bytes
};

// The line and column of the byte at `offset` in the file (of the position after the
// last byte for an offset at or past the end). 1, or 0 when the file cannot be read.
int LocateOffset(const FilePath& path, std::uint32_t offset, TextPosition* position);

}  // namespace filigra
