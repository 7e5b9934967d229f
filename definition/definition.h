// Decorative-line definitions: KazariSenDef (one definition and its file, extension
// "KZS") with the observer of its reader.
#pragma once

#include <cstdint>

#include "foundation/buffered_file.h"
#include "foundation/file_path.h"

namespace filigra {

// What the definition reader met. The stop kinds end the reading (exactly one of them per
// Load that opened its file); the notes do not.
enum class DefinitionReadKind {
    kCannotOpen,          // stop: the file could not be opened; Load gives 0
    kEndOfFile,           // stop: the file ended between two keywords (the normal end)
    kUnknownKeyword,      // stop: a line did not start with a known keyword and its "="
    kNoOpeningQuote,      // stop: the file ended before the quote that opens a value
    kNoClosingQuote,      // stop: the file ended inside a quoted value; it was not taken
    kNoWidth,             // stop: the file ended before the "HABA=" value
    kWidthWithoutEnd,     // stop: the file ended right after the "HABA=" value; not taken
    kEndInLine,           // stop: the file ended in the rest of a line after a value
    kValueCut,            // note: a value longer than its field; its first bytes were kept
    kWidthNotNumber,      // note: a "HABA=" text that is no number; the width kept its value
};

struct DefinitionReadEvent {
    DefinitionReadKind kind;
    std::uint32_t offset;     // bytes of the file read when it happened; for an unknown
                              // keyword, where its text starts
    std::int32_t keyword;     // code of the keyword being read (0 to 4), or -1
    char text[20];            // the unknown keyword text as collected (kUnknownKeyword), else ""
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

    PathParts startPattern_;
    PathParts middlePattern_;
    PathParts endPattern_;
    char comment_[kCommentSize];
    double width_ = kDefaultWidth;
    FilePath path_;
    BufferedFile file_;
    char keywordTexts_[kKeywordCount][kKeywordSize];
    DefinitionReadObserver* observer_ = nullptr;
};

}  // namespace filigra
