// The shape handlers' common base: seven virtual operations with do-nothing defaults,
// the helpers both shapes use (point scaling, the view transform, the pen for drawing
// along a path, the mapping of pattern coordinates onto the path), and the readers
// and writers of a shape block's fields in the pattern file.
#pragma once

#include <cstdint>

#include "kazarisen/path_records.h"
#include "pattern/shape_record.h"

namespace filigra {

class BufferedFile;
class KeywordTable;
class PatternReadObserver;

// A token of the pattern file collects at most this many significant bytes.
inline constexpr std::int32_t kTokenLimit = 19;

// What a field reader noticed without stopping: filled only when a reader is given one,
// so that plain loading does no extra work.
struct FieldNotes {
    bool notANumber = false;     // a value token that holds no number (it reads as 0)
    bool tooManyPoints = false;  // "NP=" above 16 (kept as 16), or more than 16 pairs
    PatternReadObserver* observer = nullptr;  // hears how each value token was taken
    std::int32_t keyword = 0;                 // the field's keyword code
    std::int32_t pairs = 0;                   // "XYLIST=": the whole pairs read
    bool endsOnX = false;                     // "XYLIST=": the last value was an x
    bool cut = false;          // "WIDTH=", "NP=": 19 bytes collected before the "]"
    std::uint32_t cutStart = 0;  // where that value starts
};

// Stateless handlers: a shape keeps nothing about a record between calls. The pattern
// creates and destroys each handler by its concrete type, so the destructor is not
// virtual and the concrete shapes are final.
class Shape {
public:
    Shape() = default;
    ~Shape() = default;
    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;

    // 0 (or the Bezier's 2 and 3) when the record can be drawn and written; -1 when not.
    virtual std::int32_t Validate(const ShapeRecord& record) const;
    // Draws a valid record at the integer offset (dx, dy) with its own magnification and
    // colour; draws nothing for an invalid one.
    virtual void Draw(std::int32_t passValue, const ShapeRecord& record, std::int32_t dx,
                      std::int32_t dy);
    // The editor's second look of a record, with Draw's arguments: returns Validate's
    // result, and draws only when that is not negative.
    virtual std::int32_t DrawAlternate(std::int32_t passValue, const ShapeRecord& record,
                                       std::int32_t dx, std::int32_t dy);
    // Draws a valid record through the view, without its magnification.
    virtual void DrawInView(std::int32_t passValue, const ShapeRecord& record, ViewTransform& view);
    // Bends the record onto the front of the remaining path with the pen PreparePen set;
    // does not validate and does not touch the pen.
    virtual void DrawAlongPath(const ShapeRecord& record, Placement& placement);
    // Distance from (px, py) to the record's outline, or -1.0 when none applies.
    virtual double DistanceTo(const ShapeRecord& record, std::int32_t px, std::int32_t py);
    // Writes the record as one block of the pattern file: 1, or 0 (invalid record or a
    // failed write; an invalid record writes nothing).
    virtual std::int32_t Write(BufferedFile& file, KeywordTable& keywords,
                               const ShapeRecord& record);

    // Magnification rule: factors from 1.0 up to but not including 1.1 leave the point;
    // others multiply it, and from 2.0 on add (trunc(10 * factor) - 1) / 20.
    static void ScalePoint(double factor, double& x, double& y);
    // view.outX, view.outY := (x, y) * scale / 100 + origin in 32-bit integers.
    static void ApplyView(std::int32_t x, std::int32_t y, ViewTransform& view);
    // Pen for drawing along the path: width a percentage of the band width (at least 1),
    // colour of the placement. Leaves pen and brush alone when the width is the one set
    // last (placement.penWidth).
    static void PreparePen(const ShapeRecord& record, Placement& placement);
    // The segment of the remaining path that holds the distance, or -1 when the distance
    // lies more than kPathEndTolerance past its end.
    static std::int32_t FindSegment(const Placement& placement, double distance);
    // The same segment as FindSegment finds, searched from segment `from` (the one found
    // for a nearby distance): a short walk forward or back along the running sums, halving
    // only when the walk grows long.
    static std::int32_t FindSegmentFrom(const Placement& placement, double distance,
                                        std::int32_t from);
    // The remaining parts of the records before `index`, added in order from the front:
    // the running sum FindSegment kept when it has one.
    static double SumBefore(const Placement& placement, std::int32_t index);
    // Maps a polyline whose points are already in drawing units (x along the remaining
    // path, y the scaled pattern y), each as MapPoint maps it, into outX and outY: a point
    // off the path is left out, and so is one that truncates to the point stored before
    // it. outX and outY have room for `count` points: the place after the last one stored
    // may be written too. Returns how many were stored: 0 when the first point is off the
    // path (the others are then not mapped). Output point 0 and the output count are left as MapPoint
    // leaves them after the last point. Runs the kernel of pattern/map_polyline.h that the
    // process chose; every kernel gives the same points.
    static std::int32_t MapPolyline(Placement& placement, const double* x, const double* y,
                                    std::int32_t count, std::int32_t* outX, std::int32_t* outY);
    // (x along segment index's remaining part, y the scaled pattern y) -> the point on
    // the segment's offset copy, relative to the segment's vertex.
    static void MapOnSegment(const Placement& placement, std::int32_t index, double& x, double& y);
    // The same for a point at a vertex: x along segment dirIndex, y across at vertex
    // offsetIndex.
    static void MapOnVertex(const Placement& placement, std::int32_t dirIndex,
                            std::int32_t offsetIndex, double& x, double& y);
    // Maps a straight line in pattern coordinates: output points 0 ... from its start,
    // one at every vertex it crosses, and its end; none when an end is off the path.
    static void MapLine(Placement& placement, double x1, double y1, double x2, double y2);
    // A straight line as MapLine maps it: its ends ordered by x and scaled to drawing
    // units, and the unit direction from the first to the second (0, 0 when they meet).
    struct ScaledLine {
        double x1;
        double y1;
        double x2;
        double y2;
        double ux;
        double uy;
    };
    static void ScaleLine(const Placement& placement, double x1, double y1, double x2, double y2,
                          ScaledLine& line);
    // MapLine for a line ScaleLine made for this placement's pattern length and band width.
    static void MapScaledLine(Placement& placement, const ScaledLine& line);
    // Maps one point in pattern coordinates to output point 0; when it is off the path
    // the output count is 0 and output point 0 keeps its value.
    static void MapPoint(Placement& placement, double x, double y);

    // Field readers, called after the keyword has been read; 1, or 0 when the file ended.
    static std::int32_t ReadWidth(BufferedFile& file, ShapeRecord& record,
                                  FieldNotes* notes = nullptr);
    // A count above 16 is kept as 16.
    static std::int32_t ReadPointCount(BufferedFile& file, ShapeRecord& record,
                                       FieldNotes* notes = nullptr);
    // Pairs after the sixteenth overwrite point 15.
    static std::int32_t ReadPointList(BufferedFile& file, ShapeRecord& record,
                                      FieldNotes* notes = nullptr);
    // Field writers: "[", keyword, value, "]". 1, or 0 when a write failed.
    static std::int32_t WriteFieldCount(BufferedFile& file, std::int32_t count);
    static std::int32_t WriteWidth(BufferedFile& file, KeywordTable& keywords,
                                   const ShapeRecord& record);
    static std::int32_t WritePointCount(BufferedFile& file, KeywordTable& keywords,
                                        const ShapeRecord& record);
    static std::int32_t WritePointList(BufferedFile& file, KeywordTable& keywords,
                                       const ShapeRecord& record);

protected:
    // The whole block with the header of headerCode; the shapes' Write after Validate.
    static std::int32_t WriteBlock(BufferedFile& file, KeywordTable& keywords,
                                   std::int32_t headerCode, const ShapeRecord& record);
    // Pen and brush for drawing a record directly: the record's colour, the given width
    // and style, no fill.
    static void SetRecordPen(const ShapeRecord& record, std::int32_t width, std::int32_t style);
    // Draw's pen width: max(1, trunc(scale)) * width.
    static std::int32_t ScaledPenWidth(const ShapeRecord& record);
};

}  // namespace filigra
