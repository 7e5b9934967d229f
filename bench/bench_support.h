// Shared pieces of the benchmarks: a drawing sink that only stores the calls, replaying
// stored calls into whatever sink is installed, a Cairo image surface that holds a
// drawing, the polylines, the pattern and definition files, and the heap meter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <cairo.h>

#include "host/drawlib.h"
#include "host/host_records.h"

namespace filigra::bench {

// One drawing call as the store keeps it: the operation, its four integers and the
// indexes of its pen and brush in the store's tables. 28 bytes.
struct StoredCall {
    enum Op : std::int32_t { kClipStart, kClipEnd, kFillRectangle, kDrawLineSegment };
    std::int32_t op;
    std::int32_t v[4];   // x1 y1 x2 y2; left top width height; point count and clip index
    std::int32_t pen;    // index into the pens (lines and fills)
    std::int32_t brush;  // index into the brushes (fills)
};

// The calls of one drawing in order. Pens and brushes are kept once for each run of
// calls that share them, as a host's recorder would.
class CallStore {
public:
    void Reserve(std::size_t calls);
    // Forgets the calls and keeps the memory, so that a timed run allocates nothing.
    void Clear();
    std::size_t Size() const { return calls_.size(); }
    std::size_t LineCount() const { return lines_; }
    const std::vector<StoredCall>& Calls() const { return calls_; }

    void AddClipStart(std::int32_t count, const IntPoint* points);
    void AddClipEnd();
    void AddFill(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                 const PenRecord& pen, const BrushRecord& brush);
    void AddLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                 const PenRecord& pen);

    // Issues every stored call through the library's drawing interface, to the sink
    // installed at the time.
    void Replay() const;

    // The same calls laid out to fit a square of `side` drawing units: a drawing wider
    // than that is cut into strips of the square's width, stacked downward, and the strips
    // that do not fit start again at the top. Each line moves with the strip of its first
    // end, so every line keeps its length, direction and pen. A clipped drawing, or one
    // that fits, is copied as it is.
    void FoldInto(double side, CallStore* out) const;

    // The smallest rectangle that holds every coordinate of the calls, or, when they
    // clip, every clip polygon.
    void Bounds(double* left, double* top, double* right, double* bottom) const;

private:
    std::int32_t PenIndex(const PenRecord& pen);
    std::int32_t BrushIndex(const BrushRecord& brush);

    std::vector<StoredCall> calls_;
    std::vector<PenRecord> pens_;
    std::vector<BrushRecord> brushes_;
    std::vector<const IntPoint*> clips_;
    std::size_t lines_ = 0;
};

// A drawing sink that stores every call in a CallStore and does nothing else.
class StoreSink {
public:
    explicit StoreSink(CallStore* store);  // not owned
    ~StoreSink();
    StoreSink(const StoreSink&) = delete;
    StoreSink& operator=(const StoreSink&) = delete;

private:
    CallStore* store_;
};

// A drawing sink that only counts the calls.
class CountingSink {
public:
    explicit CountingSink(std::size_t* calls);  // not owned; set to 0 here
    ~CountingSink();
    CountingSink(const CountingSink&) = delete;
    CountingSink& operator=(const CountingSink&) = delete;
};

// While it lives, no sink is installed: drawing goes nowhere.
class NoSink {
public:
    NoSink();
    ~NoSink();
    NoSink(const NoSink&) = delete;
    NoSink& operator=(const NoSink&) = delete;
};

// An ARGB image surface at most kCanvasSide pixels on its longer side, with a Cairo
// context that maps the given drawing rectangle onto it (at scale 1 when it fits, smaller
// when it does not).
class Canvas {
public:
    static constexpr int kCanvasSide = 2048;
    // Room kept around the drawing for line widths and caps, in drawing units.
    static constexpr double kMargin = 16.0;
    Canvas(double left, double top, double right, double bottom);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* Context() { return cr_; }
    double Scale() const { return scale_; }
    // The part of the drawing the surface shows, in drawing units.
    double Left() const { return left_; }
    double Top() const { return top_; }
    double Right() const { return right_; }
    double Bottom() const { return bottom_; }
    // Waits for every drawing operation to reach the pixels.
    void Flush();

private:
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    double scale_ = 1.0;
    double left_ = 0.0;
    double top_ = 0.0;
    double right_ = 0.0;
    double bottom_ = 0.0;
};

// Polylines of the decorative-line benchmarks, `vertices` long, with kVertexStep between
// vertices along x: straight along y 0, or a zigzag of kVertexStep up and down.
constexpr std::int32_t kVertexStep = 10;
std::vector<IntPoint> StraightPolyline(std::int32_t vertices);
std::vector<IntPoint> ZigzagPolyline(std::int32_t vertices);

// The files the benchmarks read, made once in a temporary folder and removed at exit:
// per pattern kind a definition naming three pattern files (start, middle, end) by full
// path, and one large pattern file.
enum class PatternKind { kLine, kBezier };

// The points of the benchmarks' patterns in percent (x along a unit, y across the band):
// the line pattern is one straight line along the middle of the band, the Bezier pattern
// five cubic segments (16 points) waving across it. Both are drawn with a pen of
// kPatternPenPercent of the band width.
struct PatternPointList {
    std::vector<double> x;
    std::vector<double> y;
};
constexpr int kBezierPatternPoints = 16;
constexpr int kPatternPenPercent = 20;
PatternPointList PatternPoints(PatternKind kind);
class BenchFiles {
public:
    static BenchFiles& Get();

    // The folder, ending in "/", and the definition of a pattern kind (its file name
    // only; it lies in the folder).
    const std::string& Folder() const { return folder_; }
    const char* DefinitionName(PatternKind kind) const;
    // The definition and its three pattern files, full paths.
    std::vector<std::string> FilesOf(PatternKind kind) const;
    // A pattern file of `blocks` shape blocks, made on first use.
    const std::string& LargePattern(std::int32_t blocks);

private:
    BenchFiles();
    ~BenchFiles();

    std::string folder_;
    std::vector<std::string> made_;
    std::vector<std::pair<std::int32_t, std::string>> large_;
};

// Pattern length and band width bases of the decorative-line benchmarks: with a
// definition width of 200 they are the unit length and band width, so that a straight
// line of 10 vertices gets 5 units.
constexpr std::int32_t kPatternLengthBase = 20;
constexpr std::int32_t kBandWidthBase = 20;

// A host record for the polyline, reading the definition of `kind` from the folder.
KazariSenParams LineParams(const std::vector<IntPoint>& polyline, PatternKind kind);

// Counts the heap bytes in use while started (every malloc, calloc, realloc and free of
// the process, operator new included) and keeps their peak.
class HeapMeter {
public:
    HeapMeter();   // starts counting from zero
    ~HeapMeter();  // stops counting
    HeapMeter(const HeapMeter&) = delete;
    HeapMeter& operator=(const HeapMeter&) = delete;

    // The largest number of bytes in use at once since construction, over what was in use
    // at construction.
    std::int64_t PeakBytes() const;
    std::int64_t CurrentBytes() const;
};

}  // namespace filigra::bench
