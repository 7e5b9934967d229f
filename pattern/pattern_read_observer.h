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

// A place where the reader did not take the bytes as they are written. The first kinds
// lose or change something (a save would not write it back); the last four lose nothing.
enum class PatternFindingKind : std::int32_t {
    kSkippedText = 1,    // bytes outside any block or field, passed over and dropped
    kPartlyRead,         // a number of which only the start was read (value: what was stored)
    kOutOfRange,         // a number too large or too small for its field (value: as stored)
    kNotFinite,          // a coordinate "inf" or "nan"
    kTokenTooLong,       // a value of more than 19 bytes: the rest is read as something else
    kMissingY,           // a list that ends on an x: the point keeps its y from before
    kFewerPairs,         // fewer pairs than "NP=" (count: the pairs; value: NP)
    kPairsBeyondCount,   // pairs beyond "NP=": kept in the record, not written by a save
    kRepeatedField,      // a field given twice in a block: the later value replaces the first
    kByteOrderMark,      // note: EF BB BF at the start of the file, skipped
    kBlankInToken,       // note: blank bytes inside a number or keyword, dropped
    kBareLineFeed,       // note: the first line end that is LF without CR
    kFieldFromBefore,    // note: a block without this field keeps the value of the block before
};

struct PatternFinding {
    PatternFindingKind kind;
    std::uint32_t offset;  // the first byte concerned
    std::uint32_t end;     // one past the last byte concerned
    std::int32_t keyword;  // the field's keyword code (0 for the field count and between blocks)
    std::int32_t count;    // kFewerPairs, kPairsBeyondCount: the pairs of the list
    double value;          // what the field stored (the number, NP, or the width)
};

// True for the kinds that lose or change what the file says; false for the notes.
bool PatternFindingLoses(PatternFindingKind kind);
// A short English name of the kind, for diagnostics.
const char* PatternFindingName(PatternFindingKind kind);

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
    // A place read otherwise than written; reading goes on. In file order except the
    // bare line feed, which is found after the reading.
    virtual void OnFinding(const PatternFinding& finding);
};

struct TextPosition {
    std::int32_t line;    // from 1; an LF byte ends a line
    std::int32_t column;  // from 1, in bytes
};

// The line and column of the byte at `offset` in the file (of the position after the
// last byte for an offset at or past the end). 1, or 0 when the file cannot be read.
int LocateOffset(const FilePath& path, std::uint32_t offset, TextPosition* position);

}  // namespace filigra
