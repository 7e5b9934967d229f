// The pattern document: an ordered list of shape records with the two shape handlers
// that interpret them, loaded from and saved to a pattern file ("KSP"), drawn along a
// decorative line's path, and edited and drawn directly by a pattern editor.
#pragma once

#include <cstdint>

#include "foundation/buffered_file.h"
#include "foundation/file_path.h"
#include "foundation/record_array.h"
#include "kazarisen/path_records.h"
#include "pattern/bezier_shape.h"
#include "pattern/line_shape.h"
#include "pattern/pattern_catalogue.h"
#include "pattern/pattern_read_observer.h"
#include "pattern/shape.h"
#include "pattern/shape_record.h"

namespace filigra {

namespace detail {
struct SkipSpan;
}

// Records of the list are added this many at a time.
inline constexpr std::int32_t kPatternGrowthStep = 10;

// The list lives in the RecordArray base, one ShapeRecord per element, in file order,
// which is also the drawing order. Records travel by value.
class Pattern : public RecordArray {
public:
    Pattern();
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    // The handler of kind 1 or 2; nullptr for any other kind.
    Shape* ShapeForKind(std::int32_t kind);
    // kind 0, pointCount 0, width 1, scale 1.0, black; x and y as they were.
    ShapeRecord& InitRecord(ShapeRecord& record) const;
    // 1 with a copy at the end; 0 when the list cannot grow.
    int AppendRecord(const ShapeRecord& record);
    // 1 with a copy of record index; 0 when out of range.
    int GetRecord(std::int32_t index, ShapeRecord& record);
    // While the override is set, the record takes the override's colour.
    void ApplyColourOverride(ShapeRecord& record) const;
    // Draws every shape once along the front of the placement's remaining path.
    void DrawAtPlacement(Placement& placement);
    // Replaces the list by the two diagonals (0, 0)-(99, 99) and (0, 99)-(99, 0). 1 or 0.
    int LoadFallbackCross();
    FilePath& Path() { return path_; }
    // Origin (0, 0), scales 100 percent.
    void ResetView();
    const ViewTransform& View() const { return view_; }

    // Reads the file at the full path: 0 when it cannot be opened (the list as it was);
    // 1 otherwise, also when reading stopped at something it does not understand.
    int Load();
    // The path from the parts, then Load.
    int LoadEntry(const PathParts& parts);
    // LoadEntry; when that gives 0, Load of the same name in fallbackFolder (which ends
    // in its separator).
    int LoadFromEntry(const PathParts& parts, const char* fallbackFolder);
    // Replaces the file at the full path by the list: 1 when every shape was written and
    // flushed; 0 at an unopenable file, an invalid record (later ones are not written) or
    // a failed write.
    int Save();
    // Why the last Save failed, for people (BufferedFile::ReplacementError); "" when it
    // did not, or stopped at a record its shape refused.
    const char* SaveError() const { return file_.ReplacementError(); }
    // True when the last Save failed after writing into the old file itself, so that the
    // file is no longer as it was (SaveError names where the new contents wait).
    bool SaveDamagedFile() const { return file_.ReplacementDamagedTarget(); }
    // True when the last Save failed because another program had the file open (reading or
    // writing it): nothing was changed, and the same save may succeed later.
    bool SaveHeldElsewhere() const { return file_.ReplacementHeldElsewhere(); }
    // 1 when the file does not exist or the user chose OK to replace it; 0 for Cancel.
    int ConfirmOverwrite();

    // Reader steps over the open file. ReadHeader: 1 with record.kind set; 0 at the end
    // or an unknown header. ReadFieldCount: the count, or 0. ReadField: 1 or 0.
    int ReadHeader(ShapeRecord& record);
    std::int32_t ReadFieldCount();
    int ReadField(ShapeRecord& record);

    // ---- editing; an index out of range changes nothing and gives 0, -1 or nullptr ----

    // Moves the later records one place down. 1 or 0.
    int RemoveRecord(std::int32_t index);
    // Overwrites record index with a copy. 1 or 0.
    int ReplaceRecord(std::int32_t index, const ShapeRecord& record);
    // GetRecord, then the handler of its kind; nullptr when out of range or no handler.
    Shape* GetRecordAndShape(std::int32_t index, ShapeRecord& record);
    // The point truncated toward zero; 0 when point is not below the record's count.
    int GetPoint(std::int32_t index, std::int32_t point, std::int32_t* x, std::int32_t* y);
    // Moves all 16 points, also those beyond pointCount. ReplaceRecord's result.
    int TranslateRecord(std::int32_t index, std::int32_t dx, std::int32_t dy);
    // Moves one point below the record's count. 1 or 0.
    int MovePoint(std::int32_t index, std::int32_t point, std::int32_t dx, std::int32_t dy);
    // Validate of the record's handler; -1 when its kind has none.
    std::int32_t ValidateRecord(const ShapeRecord& record);
    // From now on drawing gives every record this colour (the stored ones keep theirs).
    void SetColourOverride(std::int32_t red, std::int32_t green, std::int32_t blue);

    // Every record with its scale set to `scale`, drawn by DrawRecord.
    void DrawAll(std::int32_t passValue, double scale);
    // The record (a copy) with the colour override, drawn at (0, 0).
    void DrawRecord(std::int32_t passValue, const ShapeRecord& record);
    void DrawRecordAt(std::int32_t passValue, ShapeRecord record, std::int32_t x, std::int32_t y);
    // The handler's DrawAlternate: its result, or -1 when the kind has no handler.
    std::int32_t DrawRecordAlternate(std::int32_t passValue, ShapeRecord record, std::int32_t x,
                                     std::int32_t y);
    // Record index drawn in red at (x, y), without the override. 1 or 0.
    int HighlightRecord(std::int32_t index, std::int32_t passValue, std::int32_t x, std::int32_t y);
    int HighlightRecordAlternate(std::int32_t index, std::int32_t passValue, std::int32_t x,
                                 std::int32_t y);
    // A marker square at every point of record index. 1 or 0.
    int DrawPointMarkers(std::int32_t index, std::int32_t passValue, std::int32_t x,
                         std::int32_t y);
    // A marker at the scaled point, of half side `scale`; nothing for a point not below
    // the record's count.
    void DrawPointMarker(std::int32_t passValue, const ShapeRecord& record, std::int32_t point,
                         std::int32_t x, std::int32_t y);
    // A green square of half side trunc(halfSide) around (cx, cy): four lines.
    static void DrawMarkerSquare(std::int32_t cx, std::int32_t cy, double halfSide);

    void SetViewOrigin(std::int32_t x, std::int32_t y);
    void MoveViewOrigin(std::int32_t dx, std::int32_t dy);
    void SetViewScale(std::int32_t scaleXPercent, std::int32_t scaleYPercent);
    // Every record with the colour override, drawn through the view.
    void DrawAllInView(std::int32_t passValue);

    // The record nearest to (x, y) closer than kHitDistance (the lower index on a tie),
    // or -1. The scan ends at a record whose kind has no handler.
    std::int32_t HitTestShapes(std::int32_t x, std::int32_t y);
    // The point of record index nearest to (x, y) closer than kHitDistance, unscaled, or -1.
    std::int32_t HitTestPoints(std::int32_t index, std::int32_t x, std::int32_t y);
    // The path's description and extension of a pattern file.
    void SetFileKind();

    // Installs the reader's observer (not owned), or removes it with nullptr.
    void SetReadObserver(PatternReadObserver* observer) { observer_ = observer; }

private:
    // A stop of the reader, kept until Load reports it.
    void Stop(PatternReadIssue issue);
    void ReportNotes(const FieldNotes& notes);
    std::uint32_t ReadOffset() const;
    // detail::SkipTo; with an observer, the bytes it passes over are reported.
    bool SkipTo(unsigned char target);
    void ReportSkipped(const detail::SkipSpan& skipped);
    // With an observer: what the block just read leaves unsaid or says twice.
    void CheckBlock(const ShapeRecord& record);
    void Report(PatternFindingKind kind, std::uint32_t offset, std::uint32_t end,
                std::int32_t keyword, std::int32_t count, double value);

    // What the reader keeps for its observer; untouched without one.
    struct ReadWatch {
        std::uint32_t blockStart = 0;   // the block's "<"
        std::uint32_t fields = 0;       // a bit per field the block has given
        std::int32_t listPairs = -1;    // the pairs of the block's list, -1 when none
        bool listEndsOnX = false;
        std::uint32_t listEnd = 0;      // the list's "]"
        std::int32_t established = 0;   // the points some list of the file has set
        bool cut = false;               // a value filled 19 bytes before its "]"
        std::uint32_t cutStart = 0;
        std::int32_t cutKeyword = 0;
        double cutValue = 0.0;
    };

    LineShape lineShape_;
    BezierShape bezierShape_;
    std::int32_t overrideOn_ = 0;
    std::int32_t overrideRed_ = 0;
    std::int32_t overrideGreen_ = 0;
    std::int32_t overrideBlue_ = 0;
    ViewTransform view_{};
    KeywordTable keywords_;
    FilePath path_;
    BufferedFile file_;

    PatternReadObserver* observer_ = nullptr;
    ReadWatch watch_;
    PatternReadIssue stopIssue_ = PatternReadIssue::kEndInsideBlock;
    bool stopped_ = false;
    bool ended_ = false;
};

}  // namespace filigra
