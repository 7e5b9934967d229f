// Decorative-line definitions: KazariSenDef (one definition and its file, extension
// "KZS") with the observer of its reader, and DefinitionCatalogue, a list of definition
// files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/buffered_file.h"
#include "foundation/file_path.h"
#include "foundation/record_array.h"

namespace filigra {

// What the definition reader met. The stop kinds end the reading (exactly one of them per
// Load that opened its file); the notes do not.
enum class DefinitionReadKind {
    kCannotOpen,       // stop: the file could not be opened; Load gives 0
    kEndOfFile,        // stop: the file ended between two keywords (the normal end)
    kUnknownKeyword,   // stop: a line did not start with a known keyword and its "="
    kNoOpeningQuote,   // stop: the file ended before the quote that opens a value
    kNoClosingQuote,   // stop: the file ended inside a quoted value; it was not taken
    kNoWidth,          // stop: the file ended before the "HABA=" value
    kWidthWithoutEnd,  // stop: the file ended right after the "HABA=" value; not taken
    kEndInLine,        // stop: the file ended in the rest of a line after a value
    kValueCut,         // note: a value longer than its field; its first bytes were kept
    kWidthNotNumber,   // note: a "HABA=" text that is no number; the width kept its value
    // Further notes, heard only by an observer, on bytes not taken as written:
    kTextSkipped,       // significant bytes passed over (before an opening quote, after a
                        // value in its line, before or right after the "HABA=" value)
    kValueAcrossLines,  // a quoted value holds a line end: its closing quote is missing
    kKeywordRepeated,   // a keyword given again: its value replaces the earlier one
    kWidthPartlyRead,   // a "HABA=" text of which only the start is a number (value: stored)
    kWidthOutOfRange,   // a "HABA=" number beyond a double, stored as infinity or 0
    kWidthMissing,      // the file gives no "HABA=": the width stays 20 (value)
    kBareLineFeed,      // the first line end that is LF without CR
};

struct DefinitionReadEvent {
    DefinitionReadKind kind;
    std::uint32_t offset;  // bytes of the file read when it happened; for an unknown
                           // keyword, where its text starts; for a stop inside a value,
                           // where that value starts (after the keyword, or its quote)
    std::int32_t keyword;  // code of the keyword being read (0 to 4), or -1
    char text[20];         // the unknown keyword text as collected (kUnknownKeyword), else ""
    std::uint32_t end;     // the further notes: one past the last byte concerned, else offset
    double value;          // the width stored (the width notes), else 0
};

// Installed by a caller that wants to know where and why reading stopped (the tool's
// check command). Without one the reader does no extra work.
class DefinitionReadObserver {
public:
    virtual ~DefinitionReadObserver() = default;
    // Called as the events happen, in file order; must not touch the definition.
    virtual void OnDefinitionRead(const DefinitionReadEvent& event) = 0;
};

// One decorative-line definition: the start, middle and end patterns, a comment and the
// width that scales the patterns (the line's pattern length and band width are width / 200
// times the host's bases).
class KazariSenDef {
public:
    // Keyword codes, the index into the keyword texts.
    static constexpr std::int32_t kStart = 0;
    static constexpr std::int32_t kMiddle = 1;
    static constexpr std::int32_t kEnd = 2;
    static constexpr std::int32_t kComment = 3;
    static constexpr std::int32_t kWidth = 4;
    static constexpr std::int32_t kKeywordCount = 5;
    static constexpr std::int32_t kKeywordSize = 20;
    static constexpr std::int32_t kCommentSize = 40;
    static constexpr double kDefaultWidth = 20.0;

    KazariSenDef();
    KazariSenDef(const KazariSenDef&) = delete;
    KazariSenDef& operator=(const KazariSenDef&) = delete;

    // comment "" and width 20.0.
    void Reset();
    // Empties the three texts of the parts.
    static void ClearParts(PathParts& parts);

    PathParts& StartPattern() { return startPattern_; }
    PathParts& MiddlePattern() { return middlePattern_; }
    PathParts& EndPattern() { return endPattern_; }
    const PathParts& StartPattern() const { return startPattern_; }
    const PathParts& MiddlePattern() const { return middlePattern_; }
    const PathParts& EndPattern() const { return endPattern_; }
    FilePath& Path() { return path_; }

    // The text is cut to 39 bytes.
    void SetComment(const char* text);
    const char* GetComment() const { return comment_; }
    void SetWidth(double width) { width_ = width; }
    double GetWidth() const { return width_; }

    // 1 when that pattern has a base name, else 0.
    int HasStartPattern() const;
    int HasMiddlePattern() const;
    int HasEndPattern() const;
    // 1 when all three patterns are named.
    int IsComplete() const;

    // The path's description and extension for definition files.
    void SetFileKind();

    // Path from the parts (folder + base name + extension), then Load.
    int LoadEntry(const PathParts& parts);
    // Reads the file at the path's full path; 1 when it could be opened, however much of
    // it was understood, else 0 with the definition unchanged.
    int Load();
    // 1 when Save may go ahead: no file at the path, or the user chose OK.
    int ConfirmOverwrite();
    // Writes the five lines of a definition file; 1 when every write succeeded.
    int Save();
    // Why the last Save failed, for people (BufferedFile::ReplacementError); "" when it
    // did not.
    const char* SaveError() const { return file_.ReplacementError(); }
    // True when the last Save failed after writing into the old file itself.
    bool SaveDamagedFile() const { return file_.ReplacementDamagedTarget(); }
    // True when the last Save failed because another program had the file open (reading or
    // writing it): nothing was changed, and the same save may succeed later.
    bool SaveHeldElsewhere() const { return file_.ReplacementHeldElsewhere(); }

    // The observer of Load, or null; not owned.
    void SetReadObserver(DefinitionReadObserver* observer) { observer_ = observer; }

private:
    // Each reads through file_; 1 to go on reading, 0 when the file ended.
    std::int32_t ReadKeyword();
    int ReadPatternName(std::int32_t code);
    int ReadComment();
    int ReadWidth();
    // Steps shared by the quoted values: finds the opening quote, collects at most
    // `limit` bytes up to the closing one into `out` and skips the rest of the line.
    // 1, or 0 when the file ended; *taken tells whether the value is whole.
    int ReadQuoted(std::int32_t code, char* out, int limit, bool* taken);
    int WritePatternLine(std::int32_t code, const PathParts& parts);
    static constexpr std::uint32_t kHere = 0xFFFFFFFFu;  // the reader's position
    void Report(DefinitionReadKind kind, std::int32_t keyword, const char* text = nullptr,
                std::uint32_t offset = kHere);
    // One of the further notes, on the bytes offset .. end - 1.
    void ReportSpan(DefinitionReadKind kind, std::int32_t keyword, std::uint32_t offset,
                    std::uint32_t end, double value = 0.0);
    // Where the significant bytes a skip passed over lay (with an observer only).
    struct SkippedBytes {
        std::uint32_t first = kHere;
        std::uint32_t end = kHere;
        void Saw(std::uint32_t offset) {
            if (first == kHere) {
                first = offset;
            }
            end = offset + 1;
        }
    };
    void ReportSkipped(const SkippedBytes& skipped, std::int32_t keyword);
    // Tells the observer how the n bytes of a "HABA=" text at start were converted.
    void WatchWidth(const char* text, std::uint32_t start, int n);

    PathParts startPattern_;
    PathParts middlePattern_;
    PathParts endPattern_;
    char comment_[kCommentSize];
    double width_ = kDefaultWidth;
    FilePath path_;
    BufferedFile file_;
    char keywordTexts_[kKeywordCount][kKeywordSize];
    DefinitionReadObserver* observer_ = nullptr;
    std::uint32_t keywordsSeen_ = 0;  // a bit per keyword read, kept for the observer
};

// One file of a DefinitionCatalogue: the layout of PathParts, whose last four bytes hold
// the file's number, so the extension has 8 bytes (a dot and up to 6 more). 532 bytes.
struct DefinitionEntry {
    static constexpr std::size_t kExtensionSize = 8;
    char folder[kPathSize];          // with its final separator, or empty
    char baseName[kPathSize];        // the name without its extension
    char extension[kExtensionSize];  // with its leading dot, or empty
    std::int32_t number;             // of a numbered file; 0 otherwise
};
static_assert(sizeof(DefinitionEntry) == sizeof(PathParts), "an entry is a PathParts");
static_assert(offsetof(DefinitionEntry, number) == 528, "number in the last four bytes");

// A list of definition files by folder and name, optionally numbered files whose base
// name is a decimal number ("12.KZS"), with the numbers of a range that are taken.
class DefinitionCatalogue : public RecordArray {
public:
    static constexpr std::int32_t kGrowthStep = 10;
    // AddNumberedFile's results besides the number.
    static constexpr std::int32_t kNotANumberedName = -1;
    static constexpr std::int32_t kNoRoom = -2;

    DefinitionCatalogue();

    // For callers; the catalogue's own operations do not use it.
    FilePath& Path() { return path_; }

    // 1 with a copy at index count; 0 when no room can be made.
    int AppendEntry(const DefinitionEntry& entry);
    // Adds the file: the name splits at its last "." into base name and extension (an
    // extension too long for its 8 bytes stays in the base name). Number 0. 1, or 0 when
    // there is no room or the folder or name do not fit their fields (nothing added).
    int AddFile(const char* folder, const char* fileName);
    // As AddFile for a base name of digits only (empty counts as 0) whose value v lies in
    // lowest..highest: v. kNotANumberedName (nothing added) for any other name, a value
    // outside the range (a value beyond 32 bits is outside every range) or texts that do
    // not fit; kNoRoom when there is no room.
    std::int32_t AddNumberedFile(const char* folder, const char* fileName, std::int32_t lowest,
                                 std::int32_t highest);
    // Empties out's base name; 1 with a copy of entry index, 0 when out of range.
    int GetEntry(std::int32_t index, DefinitionEntry& out);
    // 1 with the base name copied into out (kPathSize bytes); 0 when out of range.
    int GetEntryName(std::int32_t index, char* out);
    // The index of the first entry whose base name equals the name, ignoring the case of
    // single-byte letters; -1 when none.
    std::int32_t FindEntry(const char* name);
    // marks[0 .. last - first] := 0; orders the entries by ascending number; then
    // marks[number - first] := 1 for each entry within first..last. marks must hold
    // last - first + 1 bytes.
    void MarkNumbers(unsigned char* marks, std::int32_t first, std::int32_t last);

private:
    // Fills the entry from the texts; false when a text does not fit its field.
    bool MakeEntry(const char* folder, const char* fileName, DefinitionEntry* entry) const;

    FilePath path_;
};

}  // namespace filigra
