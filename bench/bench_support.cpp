/*
 * Records the drawing calls of a benchmark, plays them back, and supplies the surface, polylines
 * and files the benchmarks run on. A sink guard installs callbacks; the library's calls then
 * arrive there and are either counted or appended to a CallStore. The store can be replayed into
 * whichever sink is installed next, directly or after folding a long drawing to fit a Canvas. One
 * sink is installed at a time for the whole process, so the guards must follow one another and not
 * nest. The pattern and definition files come from one shared BenchFiles object, which LineParams
 * uses to fill a host record.
 */
#include "bench/bench_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/drawing.h"
#include "platform/posix/posix_host.h"

namespace filigra::bench {

// ---- CallStore ----

void CallStore::Reserve(std::size_t calls) { calls_.reserve(calls); }

// All the tables must be emptied together: the calls hold indexes into the other vectors, and
// lines_ counts the lines among them.
void CallStore::Clear() {
    calls_.clear();
    pens_.clear();
    brushes_.clear();
    clips_.clear();
    lines_ = 0;
}

// Compares with the last pen only, so a pen that returns after another one is stored again: pens
// A, A, B, A give the table A, B, A and the indexes 0, 0, 1, 2. Calls keep an index and not a
// pointer because pens_ may move as it grows. The comparison is of raw bytes, so records that
// differ in any byte get separate entries.
std::int32_t CallStore::PenIndex(const PenRecord& pen) {
    if (pens_.empty() || std::memcmp(&pens_.back(), &pen, sizeof pen) != 0) {
        pens_.push_back(pen);
    }
    return static_cast<std::int32_t>(pens_.size() - 1);
}

// Same rule as PenIndex: one entry for each run of equal brushes, found by looking at the last
// entry alone.
std::int32_t CallStore::BrushIndex(const BrushRecord& brush) {
    if (brushes_.empty() || std::memcmp(&brushes_.back(), &brush, sizeof brush) != 0) {
        brushes_.push_back(brush);
    }
    return static_cast<std::int32_t>(brushes_.size() - 1);
}

// Keeps the pointer and not the points, so the polygon must stay alive and unchanged until the
// last Replay or Bounds. The pointer is pushed first, so its index is the new size less one: a
// second polygon of 64 points is stored as v = {64, 1, 0, 0}.
void CallStore::AddClipStart(std::int32_t count, const IntPoint* points) {
    clips_.push_back(points);
    calls_.push_back(StoredCall{
        StoredCall::kClipStart, {count, static_cast<std::int32_t>(clips_.size() - 1), 0, 0}, 0, 0});
}

void CallStore::AddClipEnd() { calls_.push_back(StoredCall{StoredCall::kClipEnd, {}, 0, 0}); }

void CallStore::AddFill(std::int32_t left, std::int32_t top, std::int32_t width,
                        std::int32_t height, const PenRecord& pen, const BrushRecord& brush) {
    calls_.push_back(StoredCall{
        StoredCall::kFillRectangle, {left, top, width, height}, PenIndex(pen), BrushIndex(brush)});
}

void CallStore::AddLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                        const PenRecord& pen) {
    // Each field written in place, as a recorder appends a record: a record first built
    // on the stack field by field and then copied in 16-byte pieces makes the processor
    // wait for its small stores at every line (a failed store-to-load forwarding, some 5 ns
    // a line here, the same for every drawer measured).
    const std::int32_t penIndex = PenIndex(pen);
    StoredCall& call = calls_.emplace_back();
    call.op = StoredCall::kDrawLineSegment;
    call.v[0] = x1;
    call.v[1] = y1;
    call.v[2] = x2;
    call.v[3] = y2;
    call.pen = penIndex;
    // Replay and Bounds read no brush for a line; 0 just gives the field a fixed value.
    call.brush = 0;
    ++lines_;
}

// The store must not be the target of the installed StoreSink while it replays: the calls appended
// to calls_ could move the vector under the loop.
void CallStore::Replay() const {
    // The drawing interface takes the records by non-const pointer, as the host's does;
    // the sinks only read them.
    auto* pens = const_cast<PenRecord*>(pens_.data());
    auto* brushes = const_cast<BrushRecord*>(brushes_.data());
    for (const StoredCall& c : calls_) {
        switch (c.op) {
            case StoredCall::kDrawLineSegment:
                platform::DrawLineSegment(c.v[0], c.v[1], c.v[2], c.v[3], pens + c.pen);
                break;
            case StoredCall::kFillRectangle:
                // The two zeros take the place of the arguments that StoreFill drops, so a
                // replayed fill passes 0 there whatever the drawing passed. ClipStart below does
                // the same with its first and last arguments.
                platform::FillRectangle(c.v[0], c.v[1], c.v[2], c.v[3], 0, 0, pens + c.pen,
                                        brushes + c.brush);
                break;
            case StoredCall::kClipStart:
                platform::ClipStart(0, c.v[0], clips_[static_cast<std::size_t>(c.v[1])], 0);
                break;
            case StoredCall::kClipEnd:
                platform::ClipEnd();
                break;
        }
    }
}

// Only coordinates count, not pen widths; Canvas adds its margin for those. The limits start
// reversed, with the left at the largest double and the right at its negative, so the first point
// added sets all four.
void CallStore::Bounds(double* left, double* top, double* right, double* bottom) const {
    double l = std::numeric_limits<double>::max();
    double t = l;
    double r = -l;
    double b = -l;
    auto add = [&](double x, double y) {
        l = std::min(l, x);
        t = std::min(t, y);
        r = std::max(r, x);
        b = std::max(b, y);
    };
    // A clipped drawing shows only inside its clip polygons: they are its bounds.
    bool clipped = false;
    for (const StoredCall& c : calls_) {
        if (c.op == StoredCall::kClipStart) {
            clipped = true;
            const IntPoint* points = clips_[static_cast<std::size_t>(c.v[1])];
            for (std::int32_t i = 0; i < c.v[0]; ++i) {
                add(points[i].x, points[i].y);
            }
        }
    }
    for (const StoredCall& c : calls_) {
        if (clipped) {
            break;
        }
        if (c.op == StoredCall::kDrawLineSegment) {
            add(c.v[0], c.v[1]);
            add(c.v[2], c.v[3]);
        } else if (c.op == StoredCall::kFillRectangle) {
            add(c.v[0], c.v[1]);
            // A fill stores width and height, so its far corner is a sum. It is taken in double
            // because left + width could overflow 32 bits.
            add(double(c.v[0]) + c.v[2], double(c.v[1]) + c.v[3]);
        }
    }
    // Still reversed means no point was added, as for an empty store: report a zero rectangle at
    // the origin instead of the huge starting values.
    if (l > r) {
        l = t = r = b = 0.0;
    }
    *left = l;
    *top = t;
    *right = r;
    *bottom = b;
}

// ---- sinks ----

namespace {

// The sink callbacks get back, as self, the pointer placed first in the FiligraDrawingSink, so the
// cast here must match what the StoreSink constructor puts there.
void StoreClipStart(void* self, int32_t, int32_t count, const IntPoint* points, int32_t) {
    static_cast<CallStore*>(self)->AddClipStart(count, points);
}
void StoreClipEnd(void* self) { static_cast<CallStore*>(self)->AddClipEnd(); }
void StoreFill(void* self, int32_t left, int32_t top, int32_t width, int32_t height, int32_t,
               int32_t, const PenRecord* pen, const BrushRecord* brush) {
    // The pen and brush must not be null. Their contents are copied into the store when they
    // differ from the last ones, so the caller may reuse its records after the call.
    static_cast<CallStore*>(self)->AddFill(left, top, width, height, *pen, *brush);
}
void StoreLine(void* self, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const PenRecord* pen) {
    static_cast<CallStore*>(self)->AddLine(x1, y1, x2, y2, *pen);
}

// For the counting callbacks self is the counter itself. Each of the four adds one where its
// storing twin appends one record, which is why a counting run gives the exact size for Reserve.
void CountClipStart(void* self, int32_t, int32_t, const IntPoint*, int32_t) {
    ++*static_cast<std::size_t*>(self);
}
void CountClipEnd(void* self) { ++*static_cast<std::size_t*>(self); }
void CountFill(void* self, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const PenRecord*,
               const BrushRecord*) {
    ++*static_cast<std::size_t*>(self);
}
void CountLine(void* self, int32_t, int32_t, int32_t, int32_t, const PenRecord*) {
    ++*static_cast<std::size_t*>(self);
}

}  // namespace

CountingSink::CountingSink(std::size_t* calls) {
    *calls = 0;
    const FiligraDrawingSink sink{calls, &CountClipStart, &CountClipEnd, &CountFill, &CountLine};
    FiligraSetDrawingSink(&sink);
}

// Removes the sink without putting back an earlier one. A guard that ends inside another's
// lifetime would leave the outer one without a sink, so end one before starting the next, as
// Record does with its scoped counter.
CountingSink::~CountingSink() { FiligraSetDrawingSink(nullptr); }

StoreSink::StoreSink(CallStore* store) : store_(store) {
    const FiligraDrawingSink sink{store_, &StoreClipStart, &StoreClipEnd, &StoreFill, &StoreLine};
    FiligraSetDrawingSink(&sink);
}

StoreSink::~StoreSink() { FiligraSetDrawingSink(nullptr); }

NoSink::NoSink() { FiligraSetDrawingSink(nullptr); }
NoSink::~NoSink() { FiligraSetDrawingSink(nullptr); }

void CallStore::FoldInto(double side, CallStore* out) const {
    *out = *this;
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    Bounds(&left, &top, &right, &bottom);
    // Only the width decides whether to fold. A clipped drawing is left alone because its polygons
    // are held by pointer and could not be moved along with the calls.
    if (!clips_.empty() || right - left <= side) {
        return;
    }
    // Strips a little narrower than the square, so that a line starting at a strip's
    // right edge still ends on the surface; rows as high as the drawing.
    const double width = side / 2.0 > 64.0 ? side - 64.0 : side;
    // The added 1 keeps the height above zero for a flat line, where top equals bottom, since the
    // next line divides by it.
    const double height = bottom - top + 1.0;
    // At least one row, even when the drawing is higher than the square, so that the remainder
    // below never divides by zero.
    const std::int64_t rows = std::max<std::int64_t>(1, static_cast<std::int64_t>(side / height));
    for (StoredCall& c : out->calls_) {
        if (c.op != StoredCall::kDrawLineSegment && c.op != StoredCall::kFillRectangle) {
            continue;
        }
        // With side 2016, width 1952, left 0 and height 21 there are 96 rows. A line from (4000,
        // 0) to (4010, 0) is in strip 2, so dx is -3904 and dy is 42, giving (96, 42) to (106,
        // 42). Strip 96 is back on row 0 and draws over strip 0. No strip is negative, because
        // left is the smallest x of all.
        const auto strip = static_cast<std::int64_t>(std::floor((c.v[0] - left) / width));
        const auto dx = static_cast<std::int32_t>(-strip * width);
        const auto dy = static_cast<std::int32_t>((strip % rows) * height);
        c.v[0] += dx;
        c.v[1] += dy;
        // Both ends of a line take the same whole-number shift, which keeps its length and
        // direction. For a fill, v[2] and v[3] are width and height and must stay as they are.
        if (c.op == StoredCall::kDrawLineSegment) {
            c.v[2] += dx;
            c.v[3] += dy;
        }
    }
}

// ---- Canvas ----

namespace {
constexpr double kCanvasMargin = Canvas::kMargin;
}  // namespace

Canvas::Canvas(double left, double top, double right, double bottom) {
    left -= kCanvasMargin;
    top -= kCanvasMargin;
    right += kCanvasMargin;
    bottom += kCanvasMargin;
    // The margins make this at least 32 for a rectangle that is not reversed, so even an empty
    // drawing gives a usable scale. A longer side of 4096 gives scale 0.5; anything up to 2048
    // stays at 1.
    const double longer = std::max(right - left, bottom - top);
    scale_ = std::min(1.0, kCanvasSide / longer);
    const int width = std::max(1, static_cast<int>(std::ceil((right - left) * scale_)));
    const int height = std::max(1, static_cast<int>(std::ceil((bottom - top) * scale_)));
    left_ = left;
    top_ = top;
    // Worked back from the whole pixel counts, so the reported area is what the surface really
    // shows: 100.5 units at scale 1 take 101 pixels, and right_ is left + 101.
    right_ = left + width / scale_;
    bottom_ = top + height / scale_;
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cr_ = cairo_create(surface_);
    cairo_set_source_rgb(cr_, 1.0, 1.0, 1.0);
    cairo_paint(cr_);
    // Scale before translate, so that the shift is in drawing units and a point x lands at (x -
    // left) * scale. With left -16 and scale 0.5, x = 0 lands on pixel 8.
    cairo_scale(cr_, scale_, scale_);
    cairo_translate(cr_, -left, -top);
    // Cairo keeps the first error in the context and ignores later calls, so one check at the end
    // covers the surface, the context and the set-up.
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("no Cairo image surface");
    }
}

Canvas::~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void Canvas::Flush() { cairo_surface_flush(surface_); }

// ---- polylines ----

std::vector<IntPoint> StraightPolyline(std::int32_t vertices) {
    // The count must not be negative: converted to size_t it would become a huge size. Zero gives
    // an empty polyline.
    std::vector<IntPoint> points(static_cast<std::size_t>(vertices));
    for (std::int32_t i = 0; i < vertices; ++i) {
        points[static_cast<std::size_t>(i)] = IntPoint{i * kVertexStep, 0};
    }
    return points;
}

// Odd vertices are raised by one step, so three vertices give (0, 0), (10, 10), (20, 0) and the
// path turns at every inner vertex.
std::vector<IntPoint> ZigzagPolyline(std::int32_t vertices) {
    std::vector<IntPoint> points(static_cast<std::size_t>(vertices));
    for (std::int32_t i = 0; i < vertices; ++i) {
        points[static_cast<std::size_t>(i)] = IntPoint{i * kVertexStep, (i % 2) * kVertexStep};
    }
    return points;
}

// ---- patterns ----

PatternPointList PatternPoints(PatternKind kind) {
    PatternPointList points;
    if (kind == PatternKind::kLine) {
        // One straight line along the middle of the band.
        points.x = {0.0, 100.0};
        points.y = {50.0, 50.0};
        return points;
    }
    // Five cubic segments (16 points) waving across the band. The x are rounded as "%g"
    // writes them, so that the file holds exactly these points.
    for (int i = 0; i < kBezierPatternPoints; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", i * 100.0 / (kBezierPatternPoints - 1));
        points.x.push_back(std::strtod(text, nullptr));
        double y = 50.0;
        // Every third point is an end shared by two segments and lies on the middle line; the two
        // between are control points, at 0 for even segments and 100 for odd ones. Points 1 and 2
        // get 0, points 4 and 5 get 100. Five segments of three points plus the last end make 16.
        if (i % 3 != 0) {
            y = (i / 3) % 2 == 0 ? 0.0 : 100.0;
        }
        points.y.push_back(y);
    }
    return points;
}

// ---- files ----

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // The close is part of the test because buffered bytes may reach the disk only then, and a
    // full disk would show up there.
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0) {
        throw std::runtime_error("cannot write " + path);
    }
}

// The block of a pattern file holding the points of PatternPoints(kind), as an editor
// writes it: "%g" texts, width 20, CR LF.
std::string PatternBlock(PatternKind kind) {
    const PatternPointList points = PatternPoints(kind);
    std::string list;
    for (std::size_t i = 0; i < points.x.size(); ++i) {
        char pair[64];
        std::snprintf(pair, sizeof pair, "%s%g,%g", i == 0 ? "" : ",", points.x[i], points.y[i]);
        list += pair;
    }
    char header[64];
    // NP counts points, not numbers: the line pattern has NP=2 and the list 0,50,100,50.
    std::snprintf(header, sizeof header, "%s[3][WIDTH=%d][NP=%zu][XYLIST=",
                  kind == PatternKind::kLine ? "<LINE>" : "<BEZIER>", kPatternPenPercent,
                  points.x.size());
    return header + list + "]\r\n";
}

const char* KindName(PatternKind kind) { return kind == PatternKind::kLine ? "line" : "bezier"; }

}  // namespace

// Built on the first call and destroyed at normal process exit, which is when the files are
// removed.
BenchFiles& BenchFiles::Get() {
    static BenchFiles files;
    return files;
}

BenchFiles::BenchFiles() {
    // Must be a writable array, since mkdtemp puts the folder's real name over the X characters.
    char templ[] = "/tmp/filigra-bench.XXXXXX";
    if (mkdtemp(templ) == nullptr) {
        throw std::runtime_error("no temporary folder");
    }
    folder_ = std::string(templ) + "/";
    for (PatternKind kind : {PatternKind::kLine, PatternKind::kBezier}) {
        const std::string body = PatternBlock(kind);
        std::string definition;
        const char* keys[] = {"START", "MIDDLE", "END"};
        const char* parts[] = {"start", "middle", "end"};
        for (int i = 0; i < 3; ++i) {
            // The three parts have the same contents but are separate files, so a definition leads
            // to three different paths. The suffixes here must match those in FilesOf, which
            // builds the names anew.
            const std::string path = folder_ + KindName(kind) + "-" + parts[i] + ".KSP";
            WriteFile(path, body);
            made_.push_back(path);
            definition += std::string(keys[i]) + "=\"" + path + "\"\r\n";
        }
        definition += "COMMENT=\"benchmark\"\r\nHABA=200\r\n";
        const std::string path = folder_ + DefinitionName(kind);
        WriteFile(path, definition);
        made_.push_back(path);
    }
}

// The files go first because rmdir removes only an empty folder. Large patterns are tracked in
// large_ and not in made_, so both lists are needed.
BenchFiles::~BenchFiles() {
    for (const std::string& path : made_) {
        unlink(path.c_str());
    }
    for (const auto& large : large_) {
        unlink(large.second.c_str());
    }
    rmdir(folder_.c_str());
}

const char* BenchFiles::DefinitionName(PatternKind kind) const {
    return kind == PatternKind::kLine ? "line.KZS" : "bezier.KZS";
}

std::vector<std::string> BenchFiles::FilesOf(PatternKind kind) const {
    const std::string name = KindName(kind);
    return {folder_ + DefinitionName(kind), folder_ + name + "-start.KSP",
            folder_ + name + "-middle.KSP", folder_ + name + "-end.KSP"};
}

// Makes one file for each block count and returns the same path after that. The reference points
// into large_, so it holds only until a call with a new count adds an entry.
const std::string& BenchFiles::LargePattern(std::int32_t blocks) {
    for (const auto& large : large_) {
        if (large.first == blocks) {
            return large.second;
        }
    }
    // Line and Bezier blocks in turn, every coordinate different, as an editor writes
    // them: "%g" texts, CR LF after each block.
    std::string text;
    char number[32];
    for (std::int32_t b = 0; b < blocks; ++b) {
        const bool bezier = b % 2 == 1;
        const int points = bezier ? 16 : 2;
        text += bezier ? "<BEZIER>[3][WIDTH=" : "<LINE>[3][WIDTH=";
        std::snprintf(number, sizeof number, "%d", 1 + b % 30);
        text += number;
        text += "][NP=";
        std::snprintf(number, sizeof number, "%d", points);
        text += number;
        text += "][XYLIST=";
        for (int i = 0; i < points; ++i) {
            // Block 1, point 2 gives x = 1 + 12.5 + 0.125 = 13.625 and y = 1 + 6.75 = 7.75. The
            // remainders keep x at or below 189.875 and y at or below 98.125, so the six digits of
            // "%g" write every value exactly.
            const double x = (b % 97) + i * 6.25 + 0.125;
            const double y = (b % 89) + (i % 4) * 3.375;
            std::snprintf(number, sizeof number, "%s%g,%g", i == 0 ? "" : ",", x, y);
            text += number;
        }
        text += "]\r\n";
    }
    std::snprintf(number, sizeof number, "large-%d.KSP", blocks);
    const std::string path = folder_ + number;
    WriteFile(path, text);
    // Noted only after the write has succeeded, so a failed file is not handed out by a later
    // call.
    large_.emplace_back(blocks, path);
    return large_.back().second;
}

// The record points at the polyline's own storage, so the vector must outlive it and must not be
// resized while it is in use.
KazariSenParams LineParams(const std::vector<IntPoint>& polyline, PatternKind kind) {
    KazariSenParams params{};
    const std::string& folder = BenchFiles::Get().Folder();
    // The copy below includes the closing null, so a name exactly as long as the field is already
    // too long.
    if (folder.size() >= sizeof params.folder) {
        throw std::runtime_error("temporary folder name too long");
    }
    std::memcpy(params.folder, folder.c_str(), folder.size() + 1);
    // MeasurePeer in draw_bench.cpp builds its pen from this same colour; change both together.
    params.lineRed = 0;
    params.lineGreen = 0;
    params.lineBlue = 128;
    params.definitionMode = 2;  // the name, with its extension, in the folder
    params.definitionName = BenchFiles::Get().DefinitionName(kind);
    params.passValue = 0;
    params.vertexCount = static_cast<std::int32_t>(polyline.size());
    params.vertices = polyline.data();
    params.patternLengthBase = kPatternLengthBase;
    params.bandWidthBase = kBandWidthBase;
    params.limitRect = nullptr;
    return params;
}

}  // namespace filigra::bench
