// The findings of the file commands, gathered from the readers' observers.
#include "tools/file_findings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "definition/definition.h"
#include "tools/terminal_text.h"

namespace filigra::tools {

namespace {

// The byte-order mark that some editors put at the start of a text file.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
// At most this many bytes of a place are shown as written.
constexpr std::size_t kWrittenShown = 40;

std::string Show(const std::string& cp932) { return Cp932ToTerminal(cp932); }

std::string Quoted(const std::string& cp932) { return "\"" + Show(cp932) + "\""; }

// Only 1 takes the singular, so 0 gives "0 shapes".
std::string Plural(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

// The whole file as the library opens it; empty when it cannot be read.
std::string ReadBytes(const FilePath& path) {
    // Read through the library's own file class, so that the offsets the readers report can be
    // looked up in these bytes. An empty result stands for an empty file as well as for one that
    // did not open.
    BufferedFile file;
    std::string bytes;
    if (!file.OpenRead(path)) {
        return bytes;
    }
    file.BeginRead();
    unsigned char c = 0;
    while (file.ReadByte(&c)) {
        bytes.push_back(static_cast<char>(c));
    }
    file.EndRead();
    file.Close();
    return bytes;
}

// The file's bytes and the line and column of an offset in them.
class FileText {
public:
    explicit FileText(std::string bytes) : bytes_(std::move(bytes)) {
        for (std::size_t i = 0; i < bytes_.size(); ++i) {
            if (bytes_[i] == '\n') {
                lineStarts_.push_back(static_cast<std::uint32_t>(i + 1));
            }
        }
    }

    void Place(std::uint32_t offset, Finding* finding) const {
        const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
        finding->placed = true;
        finding->offset = offset;
        finding->line = static_cast<std::int32_t>(after - lineStarts_.begin()) + 1;
        const std::uint32_t start = after == lineStarts_.begin() ? 0 : *(after - 1);
        finding->column = static_cast<std::int32_t>(offset - start) + 1;
    }

    const std::string& Bytes() const { return bytes_; }

    // The bytes offset .. end - 1, at most kWrittenShown of them.
    std::string Span(std::uint32_t offset, std::uint32_t end) const {
        // substr throws when it starts beyond the end, and end - offset would wrap for a reversed
        // range; both cases give an empty text instead. An end beyond the file is cut by substr
        // itself.
        if (offset >= bytes_.size() || end <= offset) {
            return "";
        }
        return bytes_.substr(offset, std::min<std::size_t>(end - offset, kWrittenShown));
    }

    // The field or block that the byte at offset belongs to: from the last "[" or "<"
    // before it (within kWrittenShown bytes) through that byte.
    std::string FieldAround(std::uint32_t offset) const {
        // An offset at or past the end is moved to the last byte. For an empty file size() - 1
        // wraps to the largest value, so last is simply the offset, and the next test returns
        // before it is used as an index.
        const std::size_t last = std::min<std::size_t>(offset, bytes_.size() - 1);
        if (bytes_.empty()) {
            return "";
        }
        std::size_t start = last;
        // In "<A [NP=x" with the offset on the x (7), the scan stops at the "[" (3) and the result
        // is "[NP=x". If no bracket comes within reach, the result is the 40 bytes that end at the
        // offset.
        while (start > 0 && last - start + 1 < kWrittenShown && bytes_[start] != '[' &&
               bytes_[start] != '<') {
            --start;
        }
        return bytes_.substr(start, last - start + 1);
    }

private:
    // Not changed after construction, which keeps the line starts below valid.
    std::string bytes_;
    std::vector<std::uint32_t> lineStarts_;
};

// Sets no place, so PrintFindings writes the text without byte, line and column.
Finding Info(const char* kind, const std::string& text) {
    Finding finding;
    finding.kind = kind;
    finding.level = FindingLevel::kInfo;
    finding.text = text;
    return finding;
}

Finding Placed(const FileText& file, const char* kind, FindingLevel level, std::uint32_t offset,
               std::string written, std::string madeOf, std::string text) {
    Finding finding;
    finding.kind = kind;
    finding.level = level;
    file.Place(offset, &finding);
    finding.written = std::move(written);
    finding.madeOf = std::move(madeOf);
    finding.text = std::move(text);
    return finding;
}

// The message needs some name for whatever code comes in, so codes other than the three keywords
// are taken as the field count.
std::string PatternKeyword(std::int32_t code) {
    switch (code) {
        case kKeywordWidth:
            return "WIDTH=";
        case kKeywordPointCount:
            return "NP=";
        case kKeywordPointList:
            return "XYLIST=";
        default:
            return "the field count";
    }
}

std::string IntText(double value) { return std::to_string(static_cast<std::int64_t>(value)); }

// The value as the field stored it: an integer for the width, the count and the field
// count, a real for a coordinate.
std::string StoredText(const PatternFinding& f) {
    return f.keyword == kKeywordPointList ? RealText(f.value) : IntText(f.value);
}

// The short names identify a kind of finding, while PatternFindingName gives the wording for the
// message. A new enumerator needs a case here and in DescribePatternFinding; without one it falls
// through to "unknown".
const char* PatternFindingKindName(PatternFindingKind kind) {
    switch (kind) {
        case PatternFindingKind::kSkippedText:
            return "skipped-text";
        case PatternFindingKind::kPartlyRead:
            return "partly-read";
        case PatternFindingKind::kOutOfRange:
            return "out-of-range";
        case PatternFindingKind::kNotFinite:
            return "not-finite";
        case PatternFindingKind::kTokenTooLong:
            return "too-long";
        case PatternFindingKind::kMissingY:
            return "missing-y";
        case PatternFindingKind::kFewerPairs:
            return "fewer-points";
        case PatternFindingKind::kPairsBeyondCount:
            return "points-beyond-count";
        case PatternFindingKind::kRepeatedField:
            return "repeated-field";
        case PatternFindingKind::kByteOrderMark:
            return "byte-order-mark";
        case PatternFindingKind::kBlankInToken:
            return "blank-inside";
        case PatternFindingKind::kBareLineFeed:
            return "lf-line-end";
        case PatternFindingKind::kFieldFromBefore:
            return "field-from-before";
    }
    return "unknown";
}

// What a finding of the pattern reader's observer says, and what the library made of it.
void DescribePatternFinding(const PatternFinding& f, const std::string& written,
                            std::string* madeOf, std::string* text) {
    // f.value and f.count change their meaning with the kind: for a partly read field the value is
    // what was stored, for the two kinds that compare points it is NP and the count is the number
    // of points given. Each case therefore picks its own fields, and madeOf is set first because
    // most texts repeat it.
    const std::string key = PatternKeyword(f.keyword);
    const std::string name = PatternFindingName(f.kind);
    const std::string shown = Quoted(written);
    switch (f.kind) {
        case PatternFindingKind::kSkippedText:
            *madeOf = "nothing: skipped";
            *text = name + ": " + shown +
                    " is outside any block or field: the reader passes over it and a save "
                    "drops it";
            return;
        // A WIDTH= stored as 12 gives "12 (an integer)", which tells the reader why the decimals
        // are gone; coordinates are reals and get no such remark.
        case PatternFindingKind::kPartlyRead:
            *madeOf = StoredText(f);
            *text = name + ": " + key + " " + shown + " is read as " + *madeOf +
                    (f.keyword == kKeywordPointList ? "" : " (an integer)");
            return;
        case PatternFindingKind::kOutOfRange:
            *madeOf = StoredText(f);
            *text = name + ": " + key + " " + shown + " does not fit its field: it is stored as " +
                    *madeOf;
            return;
        case PatternFindingKind::kNotFinite:
            *madeOf = StoredText(f);
            *text = name + ": XYLIST= " + shown + " is read as " + *madeOf +
                    ": the shape cannot be drawn as meant";
            return;
        // The two kinds of field go wrong differently: in a coordinate list the leftover bytes
        // become a further coordinate and shift the points that follow, while a single number just
        // loses them.
        case PatternFindingKind::kTokenTooLong:
            *madeOf = StoredText(f);
            *text = name + ": " + key + " " + shown + " is read as " + *madeOf +
                    " from its first 19 significant bytes; " +
                    (f.keyword == kKeywordPointList
                         ? "the byte after them is dropped and the rest is read as the next "
                           "coordinate, so every later point shifts"
                         : "the rest is skipped");
            return;
        // Points are numbered from 0, so with 3 whole pairs the lone x belongs to point 3. The
        // minimum keeps the number within the record when the list is already full.
        case PatternFindingKind::kMissingY:
            *madeOf = "point " + std::to_string(std::min(f.count, kMaxShapePoints - 1)) +
                      " has its x but keeps the y it had";
            *text = name + ": the XYLIST= list ends on an x (an odd number of coordinates): " +
                    *madeOf + ", and a save drops the lone x";
            return;
        // With NP=5 and 3 points given, "points 3 to 4 come" from an earlier block; with 4 given,
        // 4 + 1 equals NP and the singular "point 4 comes" is used. A negative count means that
        // there was no list: the text says "no points are given", and the range starts at 0.
        case PatternFindingKind::kFewerPairs:
            *madeOf = (f.count + 1 == static_cast<std::int32_t>(f.value)
                           ? "point " + std::to_string(f.count) + " comes"
                           : "points " + std::to_string(std::max(f.count, 0)) + " to " +
                                 IntText(f.value - 1) + " come") +
                      " from an earlier block (or 0)";
            *text = name + ": NP=" + IntText(f.value) + " but " +
                    (f.count >= 0 ? Plural(f.count, "point is", "points are")
                                  : std::string("no points are")) +
                    " given: " + *madeOf;
            return;
        case PatternFindingKind::kPairsBeyondCount:
            *madeOf = "kept in the record, not written by a save";
            *text = name + ": the XYLIST= list gives " + Plural(f.count, "point", "points") +
                    " but NP=" + IntText(f.value) + ": those beyond NP are " + *madeOf;
            return;
        case PatternFindingKind::kRepeatedField:
            *madeOf = "the later value replaces the earlier";
            *text = name + ": " + key + " appears again in the same block: " + *madeOf;
            return;
        case PatternFindingKind::kByteOrderMark:
            *madeOf = "skipped";
            *text = name + " (EF BB BF) at the start of the file: skipped; the file is CP932 "
                           "text and a save does not write it";
            return;
        case PatternFindingKind::kBlankInToken:
            *madeOf = "the blank bytes are dropped";
            *text = name + ": " + shown + ": " + *madeOf;
            return;
        case PatternFindingKind::kBareLineFeed:
            *madeOf = "a line end like CR LF";
            *text = "line ends are LF, not CR LF (the first here): the reader passes over both "
                    "alike; a save writes CR LF";
            return;
        case PatternFindingKind::kFieldFromBefore:
            // A point list has no single value to show, so it is described in words; the other
            // fields show the number they took over.
            if (f.keyword == kKeywordPointList) {
                *madeOf = "the points of the block before";
                *text = name + ": the block has no XYLIST=: it keeps " + *madeOf +
                        " (a save writes them out)";
            } else {
                *madeOf = IntText(f.value);
                *text = name + ": the block has no " + key + ": it keeps " + *madeOf +
                        ", the value of the block before (a save writes it out)";
            }
            return;
    }
    *text = name;
}

// Used for notices, after which the reader goes on. The codes that end the reading get their kind
// "stopped" directly in CollectPatternFindings.
const char* PatternIssueKindName(PatternReadIssue issue) {
    switch (issue) {
        case PatternReadIssue::kTooManyPoints:
            return "too-many-points";
        case PatternReadIssue::kNotANumber:
            return "not-a-number";
        default:
            return "stopped";
    }
}


// ---- definitions ----

const char* const kDefinitionKeywords[KazariSenDef::kKeywordCount] = {
    "START=", "MIDDLE=", "END=", "COMMENT=", "HABA="};

// The code is the index into the table above, so the table must keep the order of the KazariSenDef
// constants. A code outside it, negative ones included, gives "?" instead of a read beyond the
// array.
std::string DefinitionKeyword(std::int32_t code) {
    return code >= 0 && code < KazariSenDef::kKeywordCount ? kDefinitionKeywords[code] : "?";
}

// What the definition reader met, in file order.
class DefinitionReadLog : public DefinitionReadObserver {
public:
    // Events are kept as copies and put into words only after Load has returned, since some texts
    // quote the width the definition ends up with.
    void OnDefinitionRead(const DefinitionReadEvent& event) override { events_.push_back(event); }
    const std::vector<DefinitionReadEvent>& Events() const { return events_; }

private:
    std::vector<DefinitionReadEvent> events_;
};

// The text up to its first line end: the keyword reader collects across lines.
std::string FirstLine(const std::string& text) {
    // Without a line end find_first_of gives npos, and substr then returns the whole text.
    return text.substr(0, text.find_first_of("\r\n"));
}

// Nothing is put between the parts: the folder has to bring its separator and the extension its
// dot.
std::string JoinedParts(const PathParts& parts) {
    return std::string(parts.folder) + parts.baseName + parts.extension;
}

// Where the pattern of one part of the line is found, as the decorative line looks for
// it: at its stored path, else under its name in the fallback folder. A problem for a
// pattern that is missing or not clean.
Finding PatternPartFinding(std::int32_t code, const PathParts& parts, const std::string& folder) {
    std::string label = DefinitionKeyword(code);
    // Pads the keyword to 9 characters, so the texts line up with the "COMMENT= " and "HABA=    "
    // lines built in FindDefinitionFindings: "END=" gets five blanks, "MIDDLE=" two. size() + 1
    // would leave at least one blank after a longer keyword.
    label.resize(std::max<std::size_t>(label.size() + 1, 9), ' ');
    Finding finding = Info("pattern", "");
    finding.written = JoinedParts(parts);
    // Turns the finding begun above into a problem and returns a copy of it; written keeps the
    // name as the definition gives it. The callers below return the result at once.
    auto problem = [&](const char* kind, const std::string& text) {
        finding.kind = kind;
        finding.level = FindingLevel::kProblem;
        finding.madeOf = text;
        finding.text = label + text;
        return finding;
    };
    // Without a base name there is nothing to search for. The text separates a part that is wholly
    // empty from one that gives only a folder or an extension.
    if (parts.baseName[0] == '\0') {
        return problem("pattern-missing",
                       (parts.folder[0] == '\0' && parts.extension[0] == '\0'
                            ? std::string("not given")
                            : Quoted(JoinedParts(parts)) + " names no file") +
                           ": the line is drawn in red, with the built-in cross for this part");
    }
    const std::string named = Quoted(JoinedParts(parts)) + ": ";
    Pattern pattern;
    PatternReadLog log;
    // Set before the first load, so that the log sees what the reader meets; its issue count is
    // used further down.
    pattern.SetReadObserver(&log);
    std::string where;
    if (pattern.LoadEntry(parts)) {
        where = "found at the stored path";
    } else if (!folder.empty() && pattern.LoadFromEntry(parts, folder.c_str())) {
        where = "not at the stored path; found in the folder as " + Quoted(pattern.Path().Full());
    } else {
        // After a failed search in the folder pattern.Path() holds the path formed there, and that
        // is what the message quotes. With an empty folder only the stored path was tried and the
        // second half is left out.
        return problem("pattern-missing",
                       named + "not found (the stored path" +
                           (folder.empty() ? ""
                                           : ", nor " + Quoted(pattern.Path().Full()) +
                                                 " in the folder " + Quoted(folder)) +
                           "): the built-in cross is drawn in its place");
    }
    pattern.SetReadObserver(nullptr);
    std::string text = named + where + ", " + Plural(pattern.GetCount(), "shape", "shapes");
    // Two sources add up: the issues the reader logged and the shapes that JudgeShape finds
    // unusable. One issue and two unusable shapes make "3 problems". The loop has no count of its
    // own and ends at the first index for which GetRecord returns false.
    int shapeProblems = log.IssueCount();
    ShapeRecord record;
    for (std::int32_t i = 0; pattern.GetRecord(i, record); ++i) {
        if (!JudgeShape(pattern, record).usable) {
            ++shapeProblems;
        }
    }
    // Comes before the test for an empty pattern: a file that holds no shapes because its reading
    // went wrong is a problem, not just a note.
    if (shapeProblems > 0) {
        return problem("pattern-not-clean",
                       text + ", with " + Plural(shapeProblems, "problem", "problems") +
                           " (check " + Quoted(pattern.Path().Full()) + ")");
    }
    if (pattern.GetCount() == 0) {
        // Nothing is lost, but the part draws nothing: said, not held against the file.
        finding.kind = "pattern-empty";
        finding.level = FindingLevel::kNote;
        text += ": this part of the line draws nothing";
    }
    finding.madeOf = text;
    finding.text = label + text;
    return finding;
}

const char* DefinitionKindName(DefinitionReadKind kind) {
    switch (kind) {
        case DefinitionReadKind::kCannotOpen:
            return "cannot-open";
        case DefinitionReadKind::kEndOfFile:
            return "end";
        case DefinitionReadKind::kUnknownKeyword:
            return "unknown-keyword";
        // These four end the reading for different reasons but share one kind; only the text from
        // DescribeDefinitionEvent tells them apart.
        case DefinitionReadKind::kNoOpeningQuote:
        case DefinitionReadKind::kNoClosingQuote:
        case DefinitionReadKind::kNoWidth:
        case DefinitionReadKind::kWidthWithoutEnd:
            return "stopped";
        case DefinitionReadKind::kEndInLine:
            return "no-line-end";
        case DefinitionReadKind::kValueCut:
            return "value-cut";
        case DefinitionReadKind::kWidthNotNumber:
            return "width-not-number";
        case DefinitionReadKind::kTextSkipped:
            return "skipped-text";
        case DefinitionReadKind::kValueAcrossLines:
            return "value-across-lines";
        case DefinitionReadKind::kKeywordRepeated:
            return "repeated-keyword";
        case DefinitionReadKind::kWidthPartlyRead:
            return "partly-read";
        case DefinitionReadKind::kWidthOutOfRange:
            return "out-of-range";
        case DefinitionReadKind::kWidthMissing:
            return "width-missing";
        case DefinitionReadKind::kBareLineFeed:
            return "lf-line-end";
    }
    return "unknown";
}

// What one event of the definition reader means; false for the normal end.
bool DescribeDefinitionEvent(const DefinitionReadEvent& event, const KazariSenDef& definition,
                             const std::string& written, std::string* madeOf, std::string* text,
                             FindingLevel* level) {
    const std::string key = DefinitionKeyword(event.keyword);
    // Taken from the definition after loading, so "the width stays" quotes the value actually in
    // force. The level starts as a problem, and the harmless cases lower it to a note.
    const std::string width = RealText(definition.GetWidth());
    *level = FindingLevel::kProblem;
    switch (event.kind) {
        case DefinitionReadKind::kCannotOpen:
            *text = "the library cannot open the file";
            return true;
        // The normal end is the one event that gives no finding; the caller drops it on false.
        case DefinitionReadKind::kEndOfFile:
            return false;
        case DefinitionReadKind::kUnknownKeyword:
            *madeOf = "reading stopped";
            // A byte-order mark can only stand at offset 0. strncmp stops at a terminating zero,
            // so a text of fewer than three bytes just fails to match; text + 3 then shows the
            // keyword without the mark.
            if (event.offset == 0 && std::strncmp(event.text, kByteOrderMark, 3) == 0) {
                *text = "reading stopped: the file starts with a byte-order mark (EF BB BF), "
                        "which the reader takes as part of the first keyword (\"" +
                        Show(FirstLine(event.text + 3)) +
                        "\"): the whole file is ignored; save it as CP932 text without one";
                return true;
            }
            *text = "reading stopped: \"" + Show(FirstLine(event.text)) +
                    "\" is no keyword (START=, MIDDLE=, END=, COMMENT= or HABA= at the start "
                    "of a line): this line and the rest of the file are ignored";
            return true;
        case DefinitionReadKind::kNoOpeningQuote:
            *madeOf = "reading stopped";
            *text = "reading stopped: no quote opens the " + key +
                    " value before the file ends";
            return true;
        case DefinitionReadKind::kNoClosingQuote:
            *madeOf = "reading stopped";
            *text = "reading stopped: the quoted " + key +
                    " value opened here is not closed before the file ends, so it is not "
                    "taken";
            return true;
        case DefinitionReadKind::kNoWidth:
            *madeOf = "reading stopped";
            *text = "reading stopped: the file ends before the HABA= value";
            return true;
        // Unlike a missing HABA= value, a value is there, but the missing line end keeps it from
        // being taken; the text therefore names the width that remains.
        case DefinitionReadKind::kWidthWithoutEnd:
            *madeOf = "the width stays " + width;
            *text =
                "reading stopped: the HABA= value here ends the file, and it is taken only "
                "with a line end after it; " +
                *madeOf;
            return true;
        case DefinitionReadKind::kEndInLine:
            *level = FindingLevel::kNote;
            *madeOf = "read whole";
            *text = "the file ends in the " + key + " line, without a line end";
            return true;
        // The limits are written out as text: 39 bytes for COMMENT= and HABA=, 259 for the three
        // pattern names. They have to follow the field sizes of the library if those change.
        case DefinitionReadKind::kValueCut:
            *madeOf = "only its first bytes are kept";
            *text = "the " + key + " value is longer than its field (" +
                    (event.keyword == KazariSenDef::kComment
                         ? "39"
                         : (event.keyword == KazariSenDef::kWidth ? "39" : "259")) +
                    " bytes): " + *madeOf;
            return true;
        case DefinitionReadKind::kWidthNotNumber:
            *madeOf = "the width stays " + width;
            *text = "the HABA= value is not a number: " + *madeOf;
            return true;
        // Text around the number of HABA= is simply passed over. For a quoted value the message
        // adds the consequence of a forgotten quote: the reader takes the next quoted text it
        // meets, which may belong to another keyword.
        case DefinitionReadKind::kTextSkipped:
            *madeOf = "nothing: skipped";
            *text = "skipped text: " + Quoted(written) +
                    (event.keyword == KazariSenDef::kWidth
                         ? " around the HABA= value is passed over"
                         : " in the " + key +
                               " value's line is not in its quotes: the reader passes over it "
                               "(a value without quotes takes the next quoted text in the "
                               "file)") +
                    " and a save drops it";
            return true;
        // The value takes in everything up to the next quote, so keywords on the lines between are
        // swallowed and their parts may later be reported as not given.
        case DefinitionReadKind::kValueAcrossLines:
            *madeOf = "the value runs on to the next quote";
            *text = "the quoted " + key + " value holds a line end (its closing quote is "
                                          "missing?): " +
                    *madeOf + ", and the keywords in between are part of it";
            return true;
        case DefinitionReadKind::kKeywordRepeated:
            *madeOf = "its value replaces the earlier one";
            *text = key + " is given again: " + *madeOf;
            return true;
        case DefinitionReadKind::kWidthPartlyRead:
            *madeOf = RealText(event.value);
            *text = "number read only in part: HABA= " + Quoted(written) + " is read as " + *madeOf;
            return true;
        case DefinitionReadKind::kWidthOutOfRange:
            *madeOf = RealText(event.value);
            *text = "number out of range: HABA= " + Quoted(written) + " is stored as " + *madeOf;
            return true;
        case DefinitionReadKind::kWidthMissing:
            *level = FindingLevel::kNote;
            *madeOf = RealText(event.value);
            *text = "no HABA= was read: the width is the default " + *madeOf +
                    " (a tenth of the design width 200); a save writes it";
            return true;
        case DefinitionReadKind::kBareLineFeed:
            *level = FindingLevel::kNote;
            *madeOf = "a line end like CR LF";
            *text = "line ends are LF, not CR LF (the first here): the reader takes them "
                    "alike; a save writes CR LF";
            return true;
    }
    *text = "unknown reader event";
    // An event kind without a case above is still reported, with the level of a problem set at the
    // top, rather than dropped.
    return true;
}

// ---- texts and widths of a definition ----

// Where the value of the last line of the file that starts with the keyword (in any
// letter case, at the start of the file or after a control byte) begins: after its
// opening quote for a quoted value. npos when there is none.
std::size_t ValueOffset(const std::string& bytes, const std::string& keyword, bool quoted) {
    // The scan does not stop at a match, so the last one wins, as a repeated keyword replaces the
    // earlier value. In START="A.KSP" at the start of a file the match ends at 6, the quote is at
    // 6, and the result is 7, the offset of the A.
    std::size_t found = std::string::npos;
    for (std::size_t i = 0; i + keyword.size() <= bytes.size(); ++i) {
        // A keyword counts only at the start of the file or after a byte below 0x20 such as a line
        // end; the same letters inside a comment are passed over.
        if (i > 0 && static_cast<unsigned char>(bytes[i - 1]) >= 0x20) {
            continue;
        }
        bool same = true;
        for (std::size_t k = 0; same && k < keyword.size(); ++k) {
            // toupper is undefined for negative values, so the byte goes through unsigned char.
            // The keyword is not converted and must be given in capitals.
            same = std::toupper(static_cast<unsigned char>(bytes[i + k])) ==
                   static_cast<unsigned char>(keyword[k]);
        }
        if (same) {
            found = i + keyword.size();
        }
    }
    if (found != std::string::npos && quoted) {
        // When no quote follows, the place right after the keyword is used, so a finding still
        // points at the right line.
        const std::size_t quote = bytes.find('"', found);
        found = quote == std::string::npos ? found : quote + 1;
    }
    return found;
}

// The index of the first byte that starts no CP932 character (a single byte 0x00-0x7F or
// 0xA1-0xDF, or a lead byte 0x81-0x9F, 0xE0-0xFC with a trail byte 0x40-0x7E, 0x80-0xFC);
// npos when the whole text is CP932.
std::size_t FirstNonCp932(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) {
            continue;
        }
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        // A lead byte at the very end gets 0 as its trail. That lies outside both trail ranges, so
        // the lead byte itself is reported.
        const auto t = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // 0x83 0x41 is a valid pair and is passed as one character; for 0x83 0x7F the index of
        // 0x83 is returned, not that of its trail.
        if (!lead || !((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC))) {
            return i;
        }
        // Steps over the trail byte, which may look like an ASCII letter or a lead byte and must
        // not be judged by itself.
        ++i;
    }
    return std::string::npos;
}

// Whether the text is UTF-8 with at least one character beyond ASCII: then most likely
// written by an editor in UTF-8, not CP932.
bool LooksLikeUtf8(const std::string& text) {
    // Pure ASCII is the same in both encodings and proves nothing, so the function is true only
    // once a longer character was seen.
    bool wide = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t n = 0;
        if (b < 0x80) {
            ++i;
            continue;
        }
        // n is the number of bytes that must follow the first. 0xC0 and 0xC1 could only start
        // overlong forms and 0xF5 upwards lies beyond Unicode, so they end the test with false, as
        // does a stray continuation byte.
        if (b >= 0xC2 && b <= 0xDF) {
            n = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3;
        } else {
            return false;
        }
        for (std::size_t k = 1; k <= n; ++k) {
            // Continuation bytes have 10 as their top two bits. E3 81 82 passes with n = 2 and
            // moves i on by 3; a sequence that the end of the text cuts short fails.
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        wide = true;
        i += n + 1;
    }
    return wide;
}

// A problem when a name or the comment is not CP932 text, or looks like UTF-8.
void CheckText(const FileText& file, const std::string& bytes, std::int32_t code,
               const std::string& text, std::vector<std::pair<std::uint32_t, Finding>>* placed) {
    const std::string key = DefinitionKeyword(code);
    const std::size_t at = ValueOffset(bytes, key, true);
    // If the keyword is not found in the bytes, the finding is placed at the start of the file.
    const auto offset = static_cast<std::uint32_t>(at == std::string::npos ? 0 : at);
    const char* what = code == KazariSenDef::kComment ? "comment" : "pattern name";
    // Tested first, and ends the check: the bytes of UTF-8 text often form valid CP932 pairs as
    // well, so the second test could pass it or name a single byte where the whole text is in the
    // wrong encoding.
    if (LooksLikeUtf8(text)) {
        placed->emplace_back(
            offset, Placed(file, "looks-utf8", FindingLevel::kProblem, offset, text, Show(text),
                           "the " + key + " " + what +
                               " looks like UTF-8 text: the library takes its bytes as CP932, "
                               "so it reads as " +
                               Quoted(text) + " (save the file as CP932 text)"));
        return;
    }
    const std::size_t bad = FirstNonCp932(text);
    if (bad != std::string::npos) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "%02X", static_cast<unsigned char>(text[bad]));
        // The value's first byte is at offset, so the bad byte lies that many bytes further: a
        // value at 7 with its third byte bad is placed at 9. Only the first bad byte of a text is
        // reported.
        placed->emplace_back(
            offset + static_cast<std::uint32_t>(bad),
            Placed(file, "not-cp932", FindingLevel::kProblem,
                   offset + static_cast<std::uint32_t>(bad), text, Show(text),
                   "the " + key + " " + what + " is not CP932 text: byte " + byte +
                       " starts no CP932 character; the library keeps the bytes as they are"));
    }
}

// The largest width whose units and band still fit 32 bits at a host base of this many
// pixels: a design wider than any screen or sheet.
constexpr double kLargestCheckedBase = 10000.0;

// A problem when the width cannot draw the line as designed.
void CheckWidth(const FileText& file, const std::string& bytes, double width,
                std::vector<std::pair<std::uint32_t, Finding>>* placed) {
    constexpr double kDesignWidth = 200.0;
    std::string why;
    // Must come first: a NaN fails every comparison below and would leave through the last branch
    // as a usable width.
    if (!std::isfinite(width)) {
        why = "it is no finite number: the line is drawn as two units of half the path, in a "
              "band of no finite width";
    } else if (width == 0.0) {
        why = "a width of 0 gives units and a band of no size: the line is drawn as two units "
              "of half the path, flat on it";
    } else if (width < 0.0) {
        why = "a negative width gives negative units and band: the line is drawn as two units "
              "of half the path, with the band turned over";
    } else if (width * kLargestCheckedBase / kDesignWidth > 2147483647.0) {
        why = "the units and the band are width / 200 times the host's: at a base of 10000 "
              "pixels they no longer fit 32 bits, and the drawing's coordinates and pen "
              "widths overflow";
    } else {
        return;
    }
    // HABA= takes a bare number, so the offset is that of the byte right after the keyword and no
    // quote is looked for.
    const std::size_t at = ValueOffset(bytes, "HABA=", false);
    const auto offset = static_cast<std::uint32_t>(at == std::string::npos ? 0 : at);
    placed->emplace_back(offset, Placed(file, "width-unusable", FindingLevel::kProblem, offset,
                                        file.Span(offset, offset + 39), RealText(width),
                                        "HABA= " + RealText(width) + " cannot draw a line: " + why));
}

bool FindDefinitionFindings(const std::string& name, const std::string& folder,
                            FileFindings* out, std::string* reason) {
    *reason = UnreadableReason(name);
    std::string cp932;
    // An empty reason means that all went well so far. The name is converted only when the file
    // can be read, and a failure in either step leaves its text in reason and out without
    // findings.
    if (reason->empty()) {
        LibraryName(name, &cp932, reason);
    }
    if (!reason->empty()) {
        return false;
    }
    KazariSenDef definition;
    DefinitionReadLog log;
    // Both the path and the observer have to be set before Load: the reader reports its events
    // only while it reads, and they cannot be asked for afterwards.
    definition.Path().SetFull(cp932.c_str());
    definition.SetReadObserver(&log);
    if (!definition.Load()) {
        *reason = "the library cannot open it (is it open in another program?)";
        return false;
    }
    definition.SetReadObserver(nullptr);
    out->fileKind = LibraryFileKind::kDefinition;
    // The three parts, the comment and the width always come first, in this fixed order and
    // whatever the order in the file. They have no place and stay out of the sorting below.
    out->findings.push_back(
        PatternPartFinding(KazariSenDef::kStart, definition.StartPattern(), folder));
    out->findings.push_back(
        PatternPartFinding(KazariSenDef::kMiddle, definition.MiddlePattern(), folder));
    out->findings.push_back(PatternPartFinding(KazariSenDef::kEnd, definition.EndPattern(), folder));
    Finding comment = Info("comment", "COMMENT= " + Quoted(definition.GetComment()));
    comment.written = definition.GetComment();
    comment.madeOf = Show(definition.GetComment());
    out->findings.push_back(comment);
    Finding width = Info("width", "HABA=    " + RealText(definition.GetWidth()));
    width.madeOf = RealText(definition.GetWidth());
    out->findings.push_back(width);

    // The file is read a second time as plain bytes, because the events carry only offsets; the
    // bytes give the line, the column and the text as written.
    const FileText file(ReadBytes(definition.Path()));
    std::vector<std::pair<std::uint32_t, Finding>> placed;
    for (const DefinitionReadEvent& event : log.Events()) {
        // For an unknown keyword the reader's own text is used in full, as it may be longer than
        // the 40 bytes that Span shows.
        const std::string written = event.kind == DefinitionReadKind::kUnknownKeyword
                                        ? std::string(event.text)
                                        : file.Span(event.offset, event.end);
        std::string madeOf;
        std::string text;
        FindingLevel level = FindingLevel::kProblem;
        if (DescribeDefinitionEvent(event, definition, written, &madeOf, &text, &level)) {
            placed.emplace_back(event.offset, Placed(file, DefinitionKindName(event.kind), level,
                                                     event.offset, written, madeOf, text));
        }
    }
    const std::string& bytes = file.Bytes();
    // The names are checked as loaded, not as written, so a value that was replaced or cut is
    // judged by what the library holds; the file only supplies the place.
    CheckText(file, bytes, KazariSenDef::kStart, JoinedParts(definition.StartPattern()), &placed);
    CheckText(file, bytes, KazariSenDef::kMiddle, JoinedParts(definition.MiddlePattern()),
              &placed);
    CheckText(file, bytes, KazariSenDef::kEnd, JoinedParts(definition.EndPattern()), &placed);
    CheckText(file, bytes, KazariSenDef::kComment, definition.GetComment(), &placed);
    CheckWidth(file, bytes, definition.GetWidth(), &placed);
    // Findings come from the events, then the texts, then the width, so they have to be put in
    // file order. The stable sort keeps that sequence for equal offsets: the reader's own event
    // stays ahead of a check on the same value.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& item : placed) {
        out->findings.push_back(std::move(item.second));
    }
    // Only information, since each part without a name has already been counted as a problem by
    // PatternPartFinding.
    if (!definition.IsComplete()) {
        out->findings.push_back(
            Info("incomplete",
                 "the definition does not name all three patterns: KazariSenDraw returns 0 "
                 "and draws the line in red"));
    }
    return true;
}

}  // namespace

int FileFindings::Problems() const {
    // Notes and plain information do not count, so a file with only LF line ends or an empty
    // pattern has 0 problems.
    return static_cast<int>(std::count_if(findings.begin(), findings.end(), [](const Finding& f) {
        return f.level == FindingLevel::kProblem;
    }));
}

// The pattern belongs to the caller and stays loaded after a true result, so it can be used
// without reading the file again. On false, out is left as it was.
bool FindPatternFindings(const std::string& name, Pattern& pattern, FileFindings* out,
                         std::string* reason) {
    PatternReadLog log;
    if (!LoadPatternFile(name, pattern, &log, reason)) {
        return false;
    }
    CollectPatternFindings(pattern, log, out);
    return true;
}

// The pattern must have been loaded with this log attached: the entries hold offsets into its file
// and indexes of its shapes. The findings are added to those already in out, while the file kind
// and the shape count are overwritten.
void CollectPatternFindings(Pattern& pattern, const PatternReadLog& log, FileFindings* out) {
    const FileText file(ReadBytes(pattern.Path()));
    out->fileKind = LibraryFileKind::kPattern;
    out->shapes = pattern.GetCount();
    std::vector<std::pair<std::uint32_t, Finding>> placed;
    for (const PatternReadEntry& entry : log.Entries()) {
        switch (entry.kind) {
            case PatternReadEntry::kRecord: {
                ShapeRecord record{};
                pattern.GetRecord(entry.index, record);
                Finding finding = Info("shape", ShapeLine(pattern, entry.index, record));
                // A shape's line is printed either way; an unusable shape only changes its kind
                // and level, so the list still shows every shape that was read.
                if (!JudgeShape(pattern, record).usable) {
                    finding.kind = "invalid-shape";
                    finding.level = FindingLevel::kProblem;
                }
                finding.madeOf = finding.text;
                placed.emplace_back(entry.offset, finding);
                break;
            }
            // After a notice the reader carries on, so what it made of the place can be named: 0
            // for something that is no number, 16 for the other notice.
            case PatternReadEntry::kNotice:
                placed.emplace_back(
                    entry.offset,
                    Placed(file, PatternIssueKindName(entry.issue), FindingLevel::kProblem,
                           entry.offset, file.FieldAround(entry.offset),
                           entry.issue == PatternReadIssue::kNotANumber ? "0" : "16",
                           PatternIssueText(entry.issue)));
                break;
            // The block in which the reading stopped is lost together with all that follows, so
            // the text names that loss as well as the cause.
            case PatternReadEntry::kStop:
                placed.emplace_back(
                    entry.offset,
                    Placed(file, "stopped", FindingLevel::kProblem, entry.offset,
                           file.FieldAround(entry.offset), "reading stopped",
                           "reading stopped: " + PatternIssueText(entry.issue) +
                               "; the block being read and the rest of the file are not used"));
                break;
            case PatternReadEntry::kFinding: {
                const PatternFinding& f = entry.finding;
                std::string madeOf;
                std::string text;
                const std::string written = file.Span(f.offset, f.end);
                DescribePatternFinding(f, written, &madeOf, &text);
                placed.emplace_back(
                    f.offset, Placed(file, PatternFindingKindName(f.kind),
                                     PatternFindingLoses(f.kind) ? FindingLevel::kProblem
                                                                 : FindingLevel::kNote,
                                     f.offset, written, madeOf, text));
                break;
            }
        }
    }
    // The log gives each finding its own offset, which need not rise from entry to entry. Sorting
    // puts shapes and reader findings side by side in file order; at equal offsets the order of
    // the log is kept.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& item : placed) {
        out->findings.push_back(std::move(item.second));
    }
    // An empty list is what the reader makes of an empty file, and what a save writes
    // back: nothing is lost, so it is said but not held against the file.
    if (pattern.GetCount() == 0) {
        Finding none = Info("no-shapes", "no shapes: the pattern draws nothing");
        none.level = FindingLevel::kNote;
        out->findings.push_back(none);
    }
}

bool FindFileFindings(const std::string& name, const std::string& folder, FileFindings* out,
                      std::string* reason) {
    // The name alone decides, not the content: a definition stored under a pattern's extension
    // goes to the pattern reader and is reported as that reader sees it.
    switch (FileKindOfName(name)) {
        case LibraryFileKind::kPattern: {
            Pattern pattern;
            return FindPatternFindings(name, pattern, out, reason);
        }
        case LibraryFileKind::kDefinition:
            return FindDefinitionFindings(name, folder, out, reason);
        case LibraryFileKind::kOther:
            break;
    }
    // A name without a library extension is meant as a folder.
    *reason = NotAFolderReason(name);
    // Depends on the exact wording that NotAFolderReason returns. If that text changes, a missing
    // name would fall into the other branch and be called "neither a folder nor the name of a
    // pattern".
    if (*reason == "no such folder") {
        *reason += " (nor the name of a pattern (.KSP) or definition (.KZS) file)";
    } else {
        *reason = "neither a folder nor the name of a pattern (.KSP) or definition (.KZS) file";
    }
    return false;
}

void PrintFindings(const FileFindings& findings, std::ostream& out) {
    for (const Finding& f : findings.findings) {
        out << "  ";
        if (f.placed) {
            out << "byte " << f.offset << " (line " << f.line << ", column " << f.column << "): ";
        }
        out << (f.level == FindingLevel::kNote ? "note: " : "") << f.text << '\n';
    }
}

}  // namespace filigra::tools
