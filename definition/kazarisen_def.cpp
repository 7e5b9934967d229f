// The decorative-line definition and its file: five CR LF lines "START=", "MIDDLE=",
// "END=" (quoted pattern paths), "COMMENT=" (quoted text) and "HABA=" (the width).
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "definition/definition.h"
#include "foundation/toolbox.h"
#include "platform/dialog.h"

namespace filigra {
namespace {

// A byte below this is a control byte: line ends and blank lines vanish before keywords.
constexpr unsigned char kFirstText = 0x20;
// The last byte of the plain ASCII range that a line's rest and a width are made of.
constexpr unsigned char kLastAscii = 0x7F;
constexpr char kQuote = '"';
constexpr char kKeywordEnd = '=';
// Longest collected texts: a keyword, a path, a comment, a width.
constexpr int kKeywordLimit = KazariSenDef::kKeywordSize - 1;
constexpr int kPathLimit = static_cast<int>(kPathSize) - 1;
constexpr int kCommentLimit = KazariSenDef::kCommentSize - 1;
constexpr int kWidthLimit = 39;

const char* const kKeywords[KazariSenDef::kKeywordCount] = {
    "START=", "MIDDLE=", "END=", "COMMENT=", "HABA="};
// 飾り線
const char kFileDescription[] = "\x8f\xfc\x82\xe8\x90\xfc";
const char kFileExtension[] = "KZS";
// ファイルがすでに存在します。
const char kExistsText[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x82\xb7\x82\xc5\x82\xc9"
    "\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb7\x81\x42";
// 上書きしますか？
const char kOverwriteCaption[] = "\x8f\xe3\x8f\x91\x82\xab\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48";

bool IsAsciiText(unsigned char b) { return b >= kFirstText && b <= kLastAscii; }

unsigned char FoldCase(unsigned char b) {
    return b >= 'a' && b <= 'z' ? static_cast<unsigned char>(b - 'a' + 'A') : b;
}

// True when the n collected bytes equal the keyword, ignoring ASCII letter case.
bool SameKeyword(const char* text, int n, const char* keyword) {
    if (static_cast<std::size_t>(n) != std::strlen(keyword)) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        if (FoldCase(static_cast<unsigned char>(text[i])) !=
            FoldCase(static_cast<unsigned char>(keyword[i]))) {
            return false;
        }
    }
    return true;
}

// Copies at most size - 1 bytes and terminates.
void CopyText(char* out, std::size_t size, const char* text) {
    std::size_t n = 0;
    while (n + 1 < size && text[n] != '\0') {
        out[n] = text[n];
        ++n;
    }
    out[n] = '\0';
}

// True when the text starts (after blanks) with something the real conversion reads as
// a number; ParseReal gives 0.0 both for "0" and for "abc".
bool StartsWithNumber(const char* text) {
    char* end = nullptr;
    std::strtold(text, &end);
    return end != text;
}

}  // namespace

KazariSenDef::KazariSenDef() {
    ClearParts(startPattern_);
    ClearParts(middlePattern_);
    ClearParts(endPattern_);
    for (int i = 0; i < kKeywordCount; ++i) {
        CopyText(keywordTexts_[i], sizeof keywordTexts_[i], kKeywords[i]);
    }
    Reset();
}

void KazariSenDef::Reset() {
    comment_[0] = '\0';
    width_ = kDefaultWidth;
}

void KazariSenDef::ClearParts(PathParts& parts) {
    parts.folder[0] = '\0';
    parts.baseName[0] = '\0';
    parts.extension[0] = '\0';
}

void KazariSenDef::SetComment(const char* text) {
    CopyText(comment_, sizeof comment_, text != nullptr ? text : "");
}

int KazariSenDef::HasStartPattern() const { return startPattern_.baseName[0] != '\0' ? 1 : 0; }
int KazariSenDef::HasMiddlePattern() const { return middlePattern_.baseName[0] != '\0' ? 1 : 0; }
int KazariSenDef::HasEndPattern() const { return endPattern_.baseName[0] != '\0' ? 1 : 0; }

int KazariSenDef::IsComplete() const {
    return HasStartPattern() && HasMiddlePattern() && HasEndPattern() ? 1 : 0;
}

void KazariSenDef::SetFileKind() {
    path_.SetDescription(kFileDescription);
    path_.SetExtension(kFileExtension);
}

int KazariSenDef::LoadEntry(const PathParts& parts) {
    path_.SetFromParts(parts);
    return Load();
}

void KazariSenDef::Report(DefinitionReadKind kind, std::int32_t keyword, const char* text,
                          std::uint32_t offset) {
    if (observer_ == nullptr) {
        return;
    }
    DefinitionReadEvent event{};
    event.kind = kind;
    event.offset = offset != kHere ? offset : file_.Consumed();
    event.keyword = keyword;
    CopyText(event.text, sizeof event.text, text != nullptr ? text : "");
    event.end = event.offset;
    observer_->OnDefinitionRead(event);
}

void KazariSenDef::ReportSpan(DefinitionReadKind kind, std::int32_t keyword, std::uint32_t offset,
                              std::uint32_t end, double value) {
    DefinitionReadEvent event{};
    event.kind = kind;
    event.offset = offset;
    event.keyword = keyword;
    event.end = end;
    event.value = value;
    observer_->OnDefinitionRead(event);
}

void KazariSenDef::ReportSkipped(const SkippedBytes& skipped, std::int32_t keyword) {
    if (observer_ != nullptr && skipped.first != kHere) {
        ReportSpan(DefinitionReadKind::kTextSkipped, keyword, skipped.first, skipped.end);
    }
}

int KazariSenDef::Load() {
    if (file_.OpenRead(path_) == 0) {
        Report(DefinitionReadKind::kCannotOpen, -1);
        return 0;
    }
    file_.BeginRead();
    keywordsSeen_ = 0;
    int ok = 1;
    std::int32_t code = ReadKeyword();
    while (ok == 1 && code >= 0) {
        switch (code) {
            case kStart:
            case kMiddle:
            case kEnd:
                ok = ReadPatternName(code);
                break;
            case kComment:
                ok = ReadComment();
                break;
            default:
                ok = ReadWidth();
                break;
        }
        // A value reader gives 0 only at the end of the file, where no keyword follows.
        code = ok == 1 ? ReadKeyword() : -1;
    }
    file_.EndRead();
    const std::uint32_t size = file_.Consumed();
    file_.Close();
    if (observer_ != nullptr) {
        if ((keywordsSeen_ & (1u << kWidth)) == 0) {
            ReportSpan(DefinitionReadKind::kWidthMissing, kWidth, size, size, width_);
        }
        std::uint32_t lineFeed = 0;
        if (FindBareLineFeed(path_, &lineFeed)) {
            ReportSpan(DefinitionReadKind::kBareLineFeed, -1, lineFeed, lineFeed + 1);
        }
    }
    return 1;
}

std::int32_t KazariSenDef::ReadKeyword() {
    unsigned char b = 0;
    do {
        if (file_.ReadByte(&b) == 0) {
            Report(DefinitionReadKind::kEndOfFile, -1);
            return -1;
        }
    } while (b < kFirstText);
    const std::uint32_t start = file_.Consumed() - 1;
    char text[kKeywordSize];
    int n = 0;
    text[n++] = static_cast<char>(b);
    while (b != kKeywordEnd && n < kKeywordLimit && file_.ReadByte(&b) != 0) {
        text[n++] = static_cast<char>(b);
    }
    text[n] = '\0';
    for (std::int32_t code = 0; code < kKeywordCount; ++code) {
        if (SameKeyword(text, n, keywordTexts_[code])) {
            if (observer_ != nullptr) {
                if ((keywordsSeen_ & (1u << code)) != 0) {
                    ReportSpan(DefinitionReadKind::kKeywordRepeated, code, start,
                               start + static_cast<std::uint32_t>(n));
                }
                keywordsSeen_ |= 1u << code;
            }
            return code;
        }
    }
    Report(DefinitionReadKind::kUnknownKeyword, -1, text, start);
    return -1;
}

int KazariSenDef::ReadQuoted(std::int32_t code, char* out, int limit, bool* taken) {
    *taken = false;
    unsigned char b = 0;
    SkippedBytes skipped;
    // A stop is reported where its value starts: right after the keyword, at the quote.
    const std::uint32_t valueStart = file_.Consumed();
    // Up to the opening quote, across line ends if need be.
    do {
        if (file_.ReadByte(&b) == 0) {
            ReportSkipped(skipped, code);
            Report(DefinitionReadKind::kNoOpeningQuote, code, nullptr, valueStart);
            return 0;
        }
        if (observer_ != nullptr && b > kFirstText && b != kQuote) {
            skipped.Saw(file_.Consumed() - 1);
        }
    } while (b != kQuote);
    ReportSkipped(skipped, code);
    const std::uint32_t quote = file_.Consumed() - 1;
    int n = 0;
    std::uint32_t lineEnd = kHere;
    while (n < limit) {
        if (file_.ReadByte(&b) == 0) {
            Report(DefinitionReadKind::kNoClosingQuote, code, nullptr, quote);
            return 0;
        }
        if (b == kQuote) {
            break;
        }
        if (observer_ != nullptr && b < kFirstText && lineEnd == kHere) {
            lineEnd = file_.Consumed() - 1;
            ReportSpan(DefinitionReadKind::kValueAcrossLines, code, lineEnd, lineEnd + 1);
        }
        out[n++] = static_cast<char>(b);
    }
    out[n] = '\0';
    *taken = true;
    // The rest of the line: plain ASCII after the closing quote (or after the last byte
    // kept) is skipped; the control byte or non-ASCII byte that stops it is consumed.
    const bool full = n == limit;
    skipped = SkippedBytes{};
    if (file_.ReadByte(&b) == 0) {
        if (full) {
            Report(DefinitionReadKind::kValueCut, code);
        }
        Report(DefinitionReadKind::kEndInLine, code);
        return 0;
    }
    if (full && b != kQuote) {
        Report(DefinitionReadKind::kValueCut, code);
    }
    // What a cut value leaves of itself is told by kValueCut; past its end, the rest.
    const bool watchRest = observer_ != nullptr && !(full && b != kQuote);
    bool closing = full && b == kQuote;  // the quote right after a full value closes it
    for (;;) {
        if (watchRest && b > kFirstText && !closing) {
            skipped.Saw(file_.Consumed() - 1);
        }
        closing = false;
        if (!IsAsciiText(b)) {
            break;
        }
        if (file_.ReadByte(&b) == 0) {
            ReportSkipped(skipped, code);
            Report(DefinitionReadKind::kEndInLine, code);
            return 0;
        }
    }
    ReportSkipped(skipped, code);
    return 1;
}

int KazariSenDef::ReadPatternName(std::int32_t code) {
    PathParts& target =
        code == kStart ? startPattern_ : (code == kMiddle ? middlePattern_ : endPattern_);
    char text[kPathSize];
    bool taken = false;
    const int result = ReadQuoted(code, text, kPathLimit, &taken);
    if (taken) {
        // Split as a full path. An extension too long for its 12 bytes stays in the base
        // name, so the parts still join to the path as it was stored.
        FilePath split;
        split.SetFull(text);
        split.SplitToParts(&target);
    }
    return result;
}

int KazariSenDef::ReadComment() {
    char text[kCommentSize];
    bool taken = false;
    const int result = ReadQuoted(kComment, text, kCommentLimit, &taken);
    if (taken) {
        CopyText(comment_, sizeof comment_, text);
    }
    return result;
}

int KazariSenDef::ReadWidth() {
    unsigned char b = 0;
    SkippedBytes skipped;
    const std::uint32_t valueStart = file_.Consumed();
    do {
        if (file_.ReadByte(&b) == 0) {
            ReportSkipped(skipped, kWidth);
            Report(DefinitionReadKind::kNoWidth, kWidth, nullptr, valueStart);
            return 0;
        }
        if (observer_ != nullptr && b > kLastAscii) {
            skipped.Saw(file_.Consumed() - 1);
        }
    } while (!IsAsciiText(b));
    ReportSkipped(skipped, kWidth);
    const std::uint32_t start = file_.Consumed() - 1;
    char text[kWidthLimit + 1];
    int n = 0;
    text[n++] = static_cast<char>(b);
    // The value needs a byte after it (normally the CR), unless it filled its 39 bytes.
    while (n < kWidthLimit) {
        if (file_.ReadByte(&b) == 0) {
            Report(DefinitionReadKind::kWidthWithoutEnd, kWidth, nullptr, start);
            return 0;
        }
        if (!IsAsciiText(b)) {
            break;
        }
        text[n++] = static_cast<char>(b);
    }
    text[n] = '\0';
    // A text that is no number sets nothing, like a keyword the file leaves out.
    if (StartsWithNumber(text)) {
        width_ = Tools().ParseReal(text);
        if (observer_ != nullptr) {
            WatchWidth(text, start, n);
        }
    } else {
        Report(DefinitionReadKind::kWidthNotNumber, kWidth);
    }
    if (observer_ != nullptr) {
        const std::uint32_t end = start + static_cast<std::uint32_t>(n);
        if (n == kWidthLimit) {
            ReportSpan(DefinitionReadKind::kValueCut, kWidth, start, end, width_);
        } else if (b > kLastAscii) {
            // The byte that ends the value is consumed with it.
            ReportSpan(DefinitionReadKind::kTextSkipped, kWidth, end, end + 1);
        }
    }
    return 1;
}

void KazariSenDef::WatchWidth(const char* text, std::uint32_t start, int n) {
    char* end = nullptr;
    errno = 0;
    const long double value = std::strtold(text, &end);
    const bool range = errno == ERANGE;
    const auto read = static_cast<std::uint32_t>(end - text);
    for (const char* rest = end; *rest != '\0'; ++rest) {
        if (*rest != ' ') {
            ReportSpan(DefinitionReadKind::kWidthPartlyRead, kWidth, start,
                       start + static_cast<std::uint32_t>(n), width_);
            return;
        }
    }
    if (range || (std::isfinite(value) && !std::isfinite(width_)) ||
        (value != 0 && width_ == 0.0)) {
        ReportSpan(DefinitionReadKind::kWidthOutOfRange, kWidth, start, start + read, width_);
    }
}

int KazariSenDef::ConfirmOverwrite() {
    if (file_.OpenRead(path_) == 0) {
        return 1;
    }
    file_.Close();
    return platform::AskOkCancel(kExistsText, kOverwriteCaption) != 0 ? 1 : 0;
}

namespace {

// Writes a text field of `size` bytes, up to its terminator or its end.
int WriteField(BufferedFile& file, const char* field, std::size_t size) {
    const void* end = std::memchr(field, '\0', size);
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : size;
    return file.Write(field, static_cast<std::uint32_t>(length));
}

}  // namespace

int KazariSenDef::WritePatternLine(std::int32_t code, const PathParts& parts) {
    return file_.WriteText(keywordTexts_[code]) && file_.WriteChar(kQuote) &&
                   WriteField(file_, parts.folder, sizeof parts.folder) &&
                   WriteField(file_, parts.baseName, sizeof parts.baseName) &&
                   WriteField(file_, parts.extension, sizeof parts.extension) &&
                   file_.WriteChar(kQuote) && file_.WriteNewLine()
               ? 1
               : 0;
}

int KazariSenDef::Save() {
    // Written beside the old file, which is replaced only once the new one is whole: a
    // failed write leaves the old file as it was.
    if (file_.OpenReplacement(path_) == 0) {
        return 0;
    }
    file_.BeginWrite();
    int ok = WritePatternLine(kStart, startPattern_) && WritePatternLine(kMiddle, middlePattern_) &&
             WritePatternLine(kEnd, endPattern_) && file_.WriteText(keywordTexts_[kComment]) &&
             file_.WriteChar(kQuote) && WriteField(file_, comment_, sizeof comment_) &&
             file_.WriteChar(kQuote) && file_.WriteNewLine() &&
             file_.WriteText(keywordTexts_[kWidth]) && file_.WriteReal(width_) &&
             file_.WriteNewLine();
    if (ok) {
        ok = file_.Flush();
    }
    if (ok) {
        ok = file_.CommitReplacement();
    } else {
        file_.AbandonReplacement();
    }
    return ok ? 1 : 0;
}

}  // namespace filigra
