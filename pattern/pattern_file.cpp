// The pattern file: blocks "<LINE>" or "<BEZIER>", a field count "[n]" and n fields
// "[KEYWORD=value]", read byte by byte with blank bytes dropped.
#include <cstring>

#include "foundation/toolbox.h"
#include "pattern/pattern.h"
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

std::uint32_t Pattern::ReadOffset() const {
    const std::uint32_t consumed = file_.Consumed();
    // At the end the offset is the size; otherwise that of the byte just read.
    return ended_ || consumed == 0 ? consumed : consumed - 1;
}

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

int Pattern::Load() {
    if (!file_.OpenRead(path_)) {
        return 0;
    }
    SetCount(0);
    file_.BeginRead();
    stopped_ = false;
    ended_ = false;
    ShapeRecord record;
    // The points before the first "XYLIST=" are zero; every other field keeps the value
    // of the block before it.
    std::memset(&record, 0, sizeof(record));
    InitRecord(record);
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
    if (observer_ != nullptr && stopped_) {
        observer_->OnStop(stopIssue_, ReadOffset());
    }
    file_.EndRead();
    file_.Close();
    return 1;
}

int Pattern::ReadHeader(ShapeRecord& record) {
    if (!detail::SkipTo(file_, '<')) {
        ended_ = true;
        return 0;  // the normal end of the file
    }
    detail::Token token;
    token.Append('<');
    if (!detail::CollectThrough(file_, '>', token)) {
        ended_ = true;
        Stop(PatternReadIssue::kEndInsideBlock);
        return 0;
    }
    std::int32_t code = 0;
    if (!keywords_.CodeOfText(token.text, &code) || ShapeForKind(code) == nullptr) {
        Stop(PatternReadIssue::kUnknownHeader);
        return 0;
    }
    record.kind = code;
    return 1;
}

std::int32_t Pattern::ReadFieldCount() {
    detail::Token token;
    if (!detail::SkipTo(file_, '[') || !detail::CollectUntil(file_, ']', token)) {
        ended_ = true;
        Stop(PatternReadIssue::kEndInsideBlock);
        return 0;
    }
    return Tools().ParseInt(token.text);
}

int Pattern::ReadField(ShapeRecord& record) {
    detail::Token token;
    if (!detail::SkipTo(file_, '[') || !detail::CollectThrough(file_, '=', token)) {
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
    FieldNotes* observed = observer_ != nullptr ? &notes : nullptr;
    int result = 1;
    switch (code) {
        case kKeywordWidth:
            result = Shape::ReadWidth(file_, record, observed);
            break;
        case kKeywordPointCount:
            result = Shape::ReadPointCount(file_, record, observed);
            break;
        case kKeywordPointList:
            result = Shape::ReadPointList(file_, record, observed);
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
        ok = file_.Flush() ? 1 : 0;
    }
    if (ok) {
        ok = file_.CommitReplacement();
    } else {
        file_.AbandonReplacement();
    }
    return ok;
}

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
