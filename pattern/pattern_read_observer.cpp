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
    return "unknown issue";
}

void PatternReadObserver::OnRecord(std::int32_t, const ShapeRecord&, std::uint32_t) {}
void PatternReadObserver::OnNotice(PatternReadIssue, std::uint32_t) {}
void PatternReadObserver::OnStop(PatternReadIssue, std::uint32_t) {}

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
