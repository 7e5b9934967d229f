/*
 * Supports whoever watches a pattern being read: it turns issues and findings into short fixed
 * texts, tells which findings mean lost content, and supplies handlers that do nothing. It also
 * converts a byte offset, such as those passed to the handlers, into a line and column by reading
 * the file again from the start.
 */
#include "pattern/pattern_read_observer.h"

#include "foundation/buffered_file.h"
#include "foundation/file_path.h"

namespace filigra {

const char* PatternReadIssueName(PatternReadIssue issue) {
    switch (issue) {
        case PatternReadIssue::kUnknownHeader:
            return "unknown header";
        case PatternReadIssue::kFieldCountBelowOne:
            return "field count below 1";
        case PatternReadIssue::kUnknownKeyword:
            return "unknown keyword";
        case PatternReadIssue::kEndInsideBlock:
            return "file ended inside a block";
        case PatternReadIssue::kListFull:
            return "record list full";
        case PatternReadIssue::kTooManyPoints:
            return "more than 16 points";
        case PatternReadIssue::kNotANumber:
            return "value is not a number";
    }
    // Reached only for a value outside the cases above; the result is never null.
    return "unknown issue";
}

bool PatternFindingLoses(PatternFindingKind kind) {
    switch (kind) {
        case PatternFindingKind::kByteOrderMark:
        case PatternFindingKind::kBlankInToken:
        case PatternFindingKind::kBareLineFeed:
        case PatternFindingKind::kFieldFromBefore:
            return false;
        // Every kind not listed counts as a loss, so a newly added one is treated as harmful until
        // it is put in the list above.
        default:
            return true;
    }
}

const char* PatternFindingName(PatternFindingKind kind) {
    switch (kind) {
        case PatternFindingKind::kSkippedText:
            return "skipped text";
        case PatternFindingKind::kPartlyRead:
            return "number read only in part";
        case PatternFindingKind::kOutOfRange:
            return "number out of range";
        case PatternFindingKind::kNotFinite:
            return "not a finite number";
        case PatternFindingKind::kTokenTooLong:
            return "value longer than 19 bytes";
        case PatternFindingKind::kMissingY:
            return "coordinate missing";
        case PatternFindingKind::kFewerPairs:
            return "fewer points than NP=";
        case PatternFindingKind::kPairsBeyondCount:
            return "points beyond NP=";
        case PatternFindingKind::kRepeatedField:
            return "field given twice";
        case PatternFindingKind::kByteOrderMark:
            return "byte-order mark";
        case PatternFindingKind::kBlankInToken:
            return "blank inside a value";
        case PatternFindingKind::kBareLineFeed:
            return "LF line end";
        case PatternFindingKind::kFieldFromBefore:
            return "field not given";
    }
    return "unknown finding";
}

// The default handlers ignore what they are given, so an observer need supply only those it wants.
void PatternReadObserver::OnRecord(std::int32_t, const ShapeRecord&, std::uint32_t) {}
void PatternReadObserver::OnNotice(PatternReadIssue, std::uint32_t) {}
void PatternReadObserver::OnStop(PatternReadIssue, std::uint32_t) {}
void PatternReadObserver::OnFinding(const PatternFinding&) {}

int LocateOffset(const FilePath& path, std::uint32_t offset, TextPosition* position) {
    BufferedFile file;
    if (position == nullptr || !file.OpenRead(path)) {
        return 0;
    }
    file.BeginRead();
    TextPosition at{1, 1};
    unsigned char c = 0;
    for (std::uint32_t i = 0; i < offset && file.ReadByte(&c); ++i) {
        if (c == '\n') {
            ++at.line;
            at.column = 1;
        } else {
            ++at.column;
        }
    }
    file.EndRead();
    file.Close();
    *position = at;
    return 1;
}

}  // namespace filigra
