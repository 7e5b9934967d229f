// The pattern file: blocks "<LINE>" or "<BEZIER>", a field count "[n]" and n fields
// "[KEYWORD=value]", read byte by byte with blank bytes dropped.
#include <cstring>

#include "foundation/toolbox.h"
#include "pattern/pattern.h"
#include "pattern/pattern_read_observer.h"
#include "pattern/token_reader.h"
#include "platform/dialog.h"

namespace filigra {

namespace {

// "ファイルがすでに存在します。"
constexpr const char kExistsText[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x82\xb7\x82\xc5\x82\xc9\x91\xb6\x8d\xdd\x82\xb5"
    "\x82\xdc\x82\xb7\x81\x42";
// "上書きしますか？"
constexpr const char kOverwriteCaption[] =
    "\x8f\xe3\x8f\x91\x82\xab\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48";

}  // namespace

// With 11 bytes consumed the byte just read is at offset 10. Zero is handled apart because
// subtracting 1 from an unsigned 0 would wrap round to the largest value.
std::uint32_t Pattern::ReadOffset() const {
    const std::uint32_t consumed = file_.Consumed();
    // At the end the offset is the size; otherwise that of the byte just read.
    return ended_ || consumed == 0 ? consumed : consumed - 1;
}

// Keeps the first reason only. When the file ends inside a field count, ReadFieldCount records
// that and returns 0; Load then calls Stop for a count below 1, which must not hide the real
// cause.
void Pattern::Stop(PatternReadIssue issue) {
    if (!stopped_) {
        stopped_ = true;
        stopIssue_ = issue;
    }
}

void Pattern::ReportNotes(const FieldNotes& notes) {
    if (notes.tooManyPoints) {
        observer_->OnNotice(PatternReadIssue::kTooManyPoints, ReadOffset());
    }
    if (notes.notANumber) {
        observer_->OnNotice(PatternReadIssue::kNotANumber, ReadOffset());
    }
}

// The range is half open: offset is the first byte concerned and end is one past the last. It uses
// observer_ without a check, so callers must have made sure that one is set.
void Pattern::Report(PatternFindingKind kind, std::uint32_t offset, std::uint32_t end,
                     std::int32_t keyword, std::int32_t count, double value) {
    observer_->OnFinding({kind, offset, end, keyword, count, value});
}

// Without an observer nothing is recorded about the bytes passed over. With one, the span of
// skipped bytes is collected and reported even when the target is never found.
bool Pattern::SkipTo(unsigned char target) {
    if (observer_ == nullptr) {
        return detail::SkipTo(file_, target);
    }
    detail::SkipSpan skipped;
    const bool found = detail::SkipTo<true>(file_, target, &skipped);
    ReportSkipped(skipped);
    return found;
}

void Pattern::ReportSkipped(const detail::SkipSpan& skipped) {
    constexpr std::uint32_t kNone = detail::TokenSpan::kNone;
    // Only a complete mark is reported as a byte-order mark; a partial one counts as ordinary
    // skipped text.
    if (skipped.bom == detail::kByteOrderMarkSize) {
        Report(PatternFindingKind::kByteOrderMark, 0, skipped.bom, 0, 0, 0.0);
    } else if (skipped.bom > 0) {
        Report(PatternFindingKind::kSkippedText, 0, skipped.bom, 0, 0, 0.0);
    }
    std::uint32_t first = skipped.first;
    if (watch_.cut) {
        // The rest of a value cut at 19 bytes, up to its "]", is skipped with the rest.
        watch_.cut = false;
        const std::uint32_t restEnd = skipped.close != kNone ? skipped.close : skipped.end;
        // If the first skipped byte is the "]" itself, the value filled the token exactly and
        // nothing was lost, so there is no finding.
        if (skipped.Any() && skipped.first != skipped.close) {
            Report(PatternFindingKind::kTokenTooLong, watch_.cutStart, restEnd, watch_.cutKeyword,
                   0, watch_.cutValue);
        }
        // Text after the "]" is reported separately as skipped. Without a "]" the whole span
        // belonged to the cut value, so nothing remains to report.
        first = skipped.close != kNone ? skipped.afterClose : kNone;
    }
    if (first != kNone) {
        Report(PatternFindingKind::kSkippedText, first, skipped.end, 0, 0, 0.0);
    }
}

void Pattern::CheckBlock(const ShapeRecord& record) {
    const std::uint32_t at = watch_.blockStart;
    // The order must match the bits that ReadField sets in watch_.fields: 1 for the width, 2 for
    // the point count and 4 for the point list. Bit i here stands for fields[i].
    const std::int32_t fields[] = {kKeywordWidth, kKeywordPointCount, kKeywordPointList};
    const double values[] = {static_cast<double>(record.width),
                             static_cast<double>(record.pointCount),
                             static_cast<double>(watch_.established)};
    for (std::int32_t i = 0; i < 3; ++i) {
        if ((watch_.fields & (1u << i)) == 0) {
            Report(PatternFindingKind::kFieldFromBefore, at, at + 1, fields[i], 0, values[i]);
        }
    }
    const std::int32_t usable = UsablePoints(record);
    // Negative means that this block had no point list, so its points come from earlier blocks. If
    // lists so far filled 4 points and this block uses 6, the last 2 were never given and a
    // finding with count 4 is made.
    if (watch_.listPairs < 0) {
        if (usable > watch_.established) {
            Report(PatternFindingKind::kFewerPairs, at, at + 1, kKeywordPointList,
                   watch_.established, record.pointCount);
        }
        return;
    }
    const std::uint32_t end = watch_.listEnd;
    // Pairs past kMaxShapePoints are not counted as kept, though the findings still carry the full
    // number found in the file.
    const std::int32_t kept = watch_.listPairs < kMaxShapePoints ? watch_.listPairs
                                                                 : kMaxShapePoints;
    if (watch_.listEndsOnX) {
        Report(PatternFindingKind::kMissingY, end, end + 1, kKeywordPointList, watch_.listPairs,
               record.pointCount);
    }
    // With 3 pairs for 5 usable points the list is too short; with 5 pairs for 3 usable points the
    // last 2 lie beyond the count. Equal numbers give neither finding.
    if (kept < usable) {
        Report(PatternFindingKind::kFewerPairs, end, end + 1, kKeywordPointList,
               watch_.listPairs, record.pointCount);
    } else if (kept > usable) {
        Report(PatternFindingKind::kPairsBeyondCount, end, end + 1, kKeywordPointList,
               watch_.listPairs, record.pointCount);
    }
    // Holds the longest list seen in this load: lists of 6 and then 3 pairs leave it at 6.
    // CheckBlock compares later blocks without a list against it.
    if (kept > watch_.established) {
        watch_.established = kept;
    }
}

// Returns 1 whenever the file could be opened, even if reading stopped early; the records appended
// before the stop stay in the list. Only the observer learns of the stop and its reason.
int Pattern::Load() {
    if (!file_.OpenRead(path_)) {
        return 0;
    }
    // The list is emptied only after the file has opened, so a failed open leaves the current
    // pattern in place.
    SetCount(0);
    file_.BeginRead();
    stopped_ = false;
    ended_ = false;
    watch_ = ReadWatch{};
    ShapeRecord record;
    // The points before the first "XYLIST=" are zero; every other field keeps the value
    // of the block before it.
    std::memset(&record, 0, sizeof(record));
    InitRecord(record);
    // The first header is read ahead of the loop and each further one after its predecessor has
    // been appended. A zero in more ends the loop between blocks, a zero in ok ends it inside one,
    // and a block that fails is not appended.
    int more = ReadHeader(record);
    int ok = 1;
    while (ok && more) {
        const std::int32_t count = ReadFieldCount();
        if (count < 1) {
            Stop(PatternReadIssue::kFieldCountBelowOne);
            ok = 0;
        }
        for (std::int32_t i = 0; ok && i < count; ++i) {
            ok = ReadField(record);
        }
        if (ok) {
            if (observer_ != nullptr) {
                CheckBlock(record);
            }
            ok = AppendRecord(record);
            if (!ok) {
                Stop(PatternReadIssue::kListFull);
            } else {
                if (observer_ != nullptr) {
                    observer_->OnRecord(GetCount() - 1, record, ReadOffset());
                }
                more = ReadHeader(record);
            }
        }
    }
    // Reported while the file is still open, because ReadOffset asks it for the bytes consumed.
    if (observer_ != nullptr && stopped_) {
        observer_->OnStop(stopIssue_, ReadOffset());
    }
    file_.EndRead();
    file_.Close();
    std::uint32_t lineFeed = 0;
    if (observer_ != nullptr && FindBareLineFeed(path_, &lineFeed)) {
        Report(PatternFindingKind::kBareLineFeed, lineFeed, lineFeed + 1, 0, 0, 0.0);
    }
    return 1;
}

// Returns 0 both at the normal end and on an error; only the error calls Stop, which is how Load
// tells them apart. The kind is changed only when the header is accepted.
int Pattern::ReadHeader(ShapeRecord& record) {
    if (!SkipTo('<')) {
        ended_ = true;
        return 0;  // the normal end of the file
    }
    detail::Token token;
    // SkipTo has already consumed the "<", so it is put back at the front for the lookup of the
    // whole header text.
    token.Append('<');
    bool collected = false;
    if (observer_ == nullptr) {
        collected = detail::CollectThrough(file_, '>', token);
    } else {
        watch_.blockStart = file_.Consumed() - 1;
        watch_.fields = 0;
        // -1 stands for no list in this block, which CheckBlock treats differently from a list
        // with 0 pairs.
        watch_.listPairs = -1;
        detail::TokenSpan span;
        span.Saw(watch_.blockStart, '<');
        collected = detail::CollectThrough<true>(file_, '>', token, &span);
        if (collected && span.BlankInside(token)) {
            Report(PatternFindingKind::kBlankInToken, span.first, span.last + 1, 0, 0, 0.0);
        }
    }
    if (!collected) {
        ended_ = true;
        Stop(PatternReadIssue::kEndInsideBlock);
        return 0;
    }
    std::int32_t code = 0;
    // Being in the keyword table is not enough: the code must also have a shape, or the text is
    // refused as a header.
    if (!keywords_.CodeOfText(token.text, &code) || ShapeForKind(code) == nullptr) {
        Stop(PatternReadIssue::kUnknownHeader);
        return 0;
    }
    record.kind = code;
    return 1;
}

std::int32_t Pattern::ReadFieldCount() {
    detail::Token token;
    detail::TokenSpan span;
    const bool found = SkipTo('[');
    bool collected = false;
    if (observer_ == nullptr) {
        collected = found && detail::CollectUntil(file_, ']', token);
    } else {
        collected = found && detail::CollectUntil<true>(file_, ']', token, &span);
    }
    if (!collected) {
        ended_ = true;
        Stop(PatternReadIssue::kEndInsideBlock);
        return 0;
    }
    const std::int32_t count = Tools().ParseInt(token.text);
    if (observer_ != nullptr) {
        detail::WatchValue(*observer_, 0, token, span, false, count);
        // Only the start and the value read so far are known here. The next SkipTo finds where the
        // rest ends and ReportSkipped then makes the finding; keyword 0 marks the field count.
        if (span.cut) {
            watch_.cut = true;
            watch_.cutStart = span.first;
            watch_.cutKeyword = 0;
            watch_.cutValue = count;
        }
    }
    return count;
}

int Pattern::ReadField(ShapeRecord& record) {
    detail::Token token;
    bool collected = SkipTo('[');
    std::uint32_t bracket = 0;
    if (observer_ == nullptr) {
        collected = collected && detail::CollectThrough(file_, '=', token);
    } else if (collected) {
        bracket = file_.Consumed() - 1;
        detail::TokenSpan span;
        collected = detail::CollectThrough<true>(file_, '=', token, &span);
        if (collected && span.BlankInside(token)) {
            Report(PatternFindingKind::kBlankInToken, span.first, span.last + 1, 0, 0, 0.0);
        }
    }
    if (!collected) {
        ended_ = true;
        Stop(PatternReadIssue::kEndInsideBlock);
        return 0;
    }
    std::int32_t code = 0;
    if (!keywords_.CodeOfText(token.text, &code) || ShapeForKind(record.kind) == nullptr) {
        Stop(PatternReadIssue::kUnknownKeyword);
        return 0;
    }
    FieldNotes notes;
    // Stays null without an observer, so the shape readers get no notes to fill.
    FieldNotes* observed = nullptr;
    if (observer_ != nullptr) {
        observed = &notes;
        notes.observer = observer_;
        notes.keyword = code;
    }
    std::uint32_t bit = 0;
    int result = 1;
    switch (code) {
        case kKeywordWidth:
            result = Shape::ReadWidth(file_, record, observed);
            bit = 1u;
            break;
        case kKeywordPointCount:
            result = Shape::ReadPointCount(file_, record, observed);
            bit = 2u;
            break;
        case kKeywordPointList:
            result = Shape::ReadPointList(file_, record, observed);
            bit = 4u;
            break;
        default:
            // A header text as a field: in the table, so taken, with nothing more read.
            return 1;
    }
    if (!result) {
        ended_ = true;
        Stop(PatternReadIssue::kEndInsideBlock);
        return 0;
    }
    if (observed != nullptr) {
        ReportNotes(notes);
        // The bit was already set by an earlier field of the same block. The finding runs from
        // this field's "[" through the last byte read.
        if ((watch_.fields & bit) != 0) {
            Report(PatternFindingKind::kRepeatedField, bracket, ReadOffset() + 1, code, 0, 0.0);
        }
        watch_.fields |= bit;
        if (code == kKeywordPointList) {
            watch_.listPairs = notes.pairs;
            watch_.listEndsOnX = notes.endsOnX;
            watch_.listEnd = ReadOffset();
        } else if (notes.cut) {
            watch_.cut = true;
            watch_.cutStart = notes.cutStart;
            watch_.cutKeyword = code;
            // The number already taken from the shortened text is kept in the record, and the
            // finding shows that same number.
            watch_.cutValue = code == kKeywordWidth ? record.width : record.pointCount;
        }
    }
    return 1;
}

int Pattern::Save() {
    // Written beside the old file, which is replaced only once the new one is whole: a
    // failed write or a rejected record leaves the old file as it was.
    if (!file_.OpenReplacement(path_)) {
        return 0;
    }
    file_.BeginWrite();
    int ok = 1;
    ShapeRecord record;
    for (std::int32_t i = 0; ok && GetRecord(i, record); ++i) {
        Shape* shape = ShapeForKind(record.kind);
        if (shape != nullptr) {
            ok = shape->Write(file_, keywords_, record);
        }
    }
    if (ok) {
        // Buffered bytes can still fail to be written, so the flush must succeed before the old
        // file is replaced.
        ok = file_.Flush() ? 1 : 0;
    }
    if (ok) {
        ok = file_.CommitReplacement();
    } else {
        file_.AbandonReplacement();
    }
    return ok;
}

// 1 means go ahead, either because no file could be opened at the path or because the user agreed.
// Opening for reading serves as the test for existence, and the file is closed again before the
// question is asked.
int Pattern::ConfirmOverwrite() {
    if (!file_.OpenRead(path_)) {
        return 1;
    }
    file_.Close();
    return platform::AskOkCancel(kExistsText, kOverwriteCaption) == 1 ? 1 : 0;
}

int Pattern::LoadEntry(const PathParts& parts) {
    path_.SetFromParts(parts);
    return Load();
}

// The fallback folder is tried only when the first file cannot be opened, since Load returns 1
// even after stopping early. The name and extension are kept and just the folder is exchanged,
// then the full path is rebuilt before loading. A null fallback counts as an empty folder, and
// path_ keeps the second path even if that load fails.
int Pattern::LoadFromEntry(const PathParts& parts, const char* fallbackFolder) {
    if (LoadEntry(parts) == 1) {
        return 1;
    }
    path_.SplitFull();
    path_.SetFolder(fallbackFolder != nullptr ? fallbackFolder : "");
    path_.JoinFull();
    return Load();
}

}  // namespace filigra
