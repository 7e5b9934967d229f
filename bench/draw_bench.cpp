// Drawing benchmarks. Every drawing is measured three ways in the same run:
//   library  the export drawing into the store-only sink;
//   replay   the same calls, stored beforehand, replayed into the same sink: the cost of
//            merely issuing and storing them, which the library cannot go below;
//   cairo    the same calls replayed into the Cairo sink on an image surface: what it
//            costs to put them on pixels.
// The library's own cost is library minus replay. The decorative line is also drawn into
// the same sink by the peers of bench/peer_bend.h: "peer" (lib2geom on the path's
// arc-length skeleton), "limit" (a hand-written mapper) and "peer_compose" (lib2geom's
// composition recipe). Names are <drawing>/<mode>/<case...> so that scripts/bench.sh can
// pair them.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "bench/peer_bend.h"
#include "hatch/hatch.h"
#include "kazarisen/kazarisen.h"
#include "kazarisen/path_memory.h"
#include "kazarisen/path_records.h"
#include "pattern/pattern.h"
#include "platform/files.h"
#include "render/cairo_sink.h"

namespace filigra::bench {
namespace {

enum class Mode { kLibrary, kReplay, kCairo };
const char* ModeName(Mode mode) {
    switch (mode) {
        case Mode::kLibrary:
            return "library";
        case Mode::kReplay:
            return "replay";
        case Mode::kCairo:
            return "cairo";
    }
    return "";
}

// Runs `draw` once into a store sized beforehand by a counting run, so that the store
// holds the calls without growing (and without twice their memory while it grows).
void Record(const std::function<void()>& draw, CallStore* store) {
    std::size_t calls = 0;
    {
        CountingSink counter(&calls);
        draw();
    }
    store->Clear();
    store->Reserve(calls);
    StoreSink sink(store);
    draw();
}

void SetCallCounters(benchmark::State& state, const CallStore& calls) {
    state.counters["calls"] = static_cast<double>(calls.Size());
    state.counters["lines"] = static_cast<double>(calls.LineCount());
}

// The three ways of measuring one drawing.
void MeasureDrawing(benchmark::State& state, Mode mode, const std::function<void()>& draw) {
    if (mode == Mode::kLibrary) {
        // The first call fills the store and sizes it; the timed calls reuse its memory.
        CallStore store;
        Record(draw, &store);
        const std::size_t calls = store.Size();
        SetCallCounters(state, store);
        StoreSink sink(&store);
        for (auto _ : state) {
            store.Clear();
            draw();
            benchmark::DoNotOptimize(store.Size());
        }
        if (store.Size() != calls) {
            state.SkipWithError("the drawing changed between runs");
        }
        return;
    }
    CallStore recorded;
    Record(draw, &recorded);
    SetCallCounters(state, recorded);
    if (mode == Mode::kReplay) {
        CallStore store;
        store.Reserve(recorded.Size());
        StoreSink sink(&store);
        for (auto _ : state) {
            store.Clear();
            recorded.Replay();
            benchmark::DoNotOptimize(store.Size());
        }
        if (store.Size() != recorded.Size()) {
            state.SkipWithError("the drawing changed between runs");
        }
        return;
    }
    // Cairo draws the calls at full size, one drawing unit to a pixel: a long line is
    // folded into strips so that it fits the surface.
    CallStore folded;
    recorded.FoldInto(Canvas::kCanvasSide - 2 * Canvas::kMargin, &folded);
    recorded = CallStore();  // its memory is not needed any more
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    folded.Bounds(&left, &top, &right, &bottom);
    Canvas canvas(left, top, right, bottom);
    state.counters["canvas_scale"] = canvas.Scale();
    tools::DrawnBounds visible;
    visible.Add(canvas.Left(), canvas.Top(), canvas.Right(), canvas.Bottom());
    tools::CairoSink sink(canvas.Context(), visible);
    sink.Install();
    for (auto _ : state) {
        folded.Replay();
        canvas.Flush();
    }
    if (cairo_status(canvas.Context()) != CAIRO_STATUS_SUCCESS) {
        state.SkipWithError(cairo_status_to_string(cairo_status(canvas.Context())));
    }
}

// ---- hatch ----

// A 64-gon of radius 1000 around (1000, 1000): a polygon filling a 2000 x 2000 area.
constexpr int kHatchPolygonVertices = 64;
constexpr double kHatchRadius = 1000.0;

const std::vector<IntPoint>& HatchPolygon() {
    static const std::vector<IntPoint> polygon = [] {
        std::vector<IntPoint> points;
        const double pi = std::acos(-1.0);
        for (int i = 0; i < kHatchPolygonVertices; ++i) {
            const double a = 2.0 * pi * i / kHatchPolygonVertices;
            points.push_back(
                IntPoint{static_cast<std::int32_t>(kHatchRadius * (1.0 + std::cos(a))),
                         static_cast<std::int32_t>(kHatchRadius * (1.0 + std::sin(a)))});
        }
        return points;
    }();
    return polygon;
}

// Both sets on, solid, width 1, crossing at 30 and 120 degrees, over a background fill.
HatchingParams HatchParams(std::int32_t spacing) {
    HatchingParams params{};
    const std::vector<IntPoint>& polygon = HatchPolygon();
    params.lineRed = 0;
    params.lineGreen = 0;
    params.lineBlue = 0;
    params.vertexCount = static_cast<std::int32_t>(polygon.size());
    params.vertices = polygon.data();
    params.limitRect = nullptr;
    params.style1 = 1;
    params.width1 = 1;
    params.spacing1 = spacing;
    params.angle1 = 30.0;
    params.scale1 = 1.0;
    params.style2 = 1;
    params.width2 = 1;
    params.spacing2 = spacing;
    params.angle2 = 30.0;
    params.scale2 = 1.0;
    params.fillBackground = 1;
    params.backRed = 255;
    params.backGreen = 255;
    params.backBlue = 224;
    return params;
}

void HatchBench(benchmark::State& state, Mode mode) {
    HatchingParams params = HatchParams(static_cast<std::int32_t>(state.range(0)));
    MeasureDrawing(state, mode, [&params] {
        if (HatchingDraw(&params) != 1) {
            throw std::runtime_error("hatch refused its polygon");
        }
    });
}

// ---- decorative line ----

enum class PathShape { kStraight, kZigzag };

std::vector<IntPoint> Polyline(PathShape shape, std::int32_t vertices) {
    return shape == PathShape::kStraight ? StraightPolyline(vertices) : ZigzagPolyline(vertices);
}

void LineBench(benchmark::State& state, Mode mode, PathShape shape, PatternKind kind) {
    const std::vector<IntPoint> polyline =
        Polyline(shape, static_cast<std::int32_t>(state.range(0)));
    KazariSenParams params = LineParams(polyline, kind);
    const platform::FileCallCounts opensBefore = platform::CallCounts();
    MeasureDrawing(state, mode, [&params] {
        if (KazariSenDraw(&params) != 1) {
            throw std::runtime_error("the decorative line's definition was not usable");
        }
    });
    if (mode == Mode::kLibrary) {
        // Every call reads its four files and no more.
        const double opens = static_cast<double>(platform::CallCounts().opens - opensBefore.opens);
        state.counters["opens_per_call"] = opens / static_cast<double>(state.iterations() + 1);
    }
}

// The peers drawing the same units of the same pattern along the same polyline into the
// same store-only sink, their memory reserved by a first run as the library's is.
enum class Peer { kSkeleton, kCompose, kLimit, kLimitJoints };
const char* PeerName(Peer peer) {
    switch (peer) {
        case Peer::kSkeleton:
            return "peer";
        case Peer::kCompose:
            return "peer_compose";
        case Peer::kLimit:
            return "limit";
        case Peer::kLimitJoints:
            return "limit_joints";
    }
    return "";
}

// How many of the lines of `drawn` are not the library's line at the same place in its
// order (every line of the longer drawing past the shorter's end counts).
std::size_t LinesUnlike(const CallStore& drawn, const CallStore& library) {
    std::vector<const StoredCall*> a;
    std::vector<const StoredCall*> b;
    for (const StoredCall& call : drawn.Calls()) {
        if (call.op == StoredCall::kDrawLineSegment) {
            a.push_back(&call);
        }
    }
    for (const StoredCall& call : library.Calls()) {
        if (call.op == StoredCall::kDrawLineSegment) {
            b.push_back(&call);
        }
    }
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    std::size_t unlike = (a.size() > b.size() ? a.size() : b.size()) - common;
    for (std::size_t i = 0; i < common; ++i) {
        if (std::memcmp(a[i]->v, b[i]->v, sizeof a[i]->v) != 0) {
            ++unlike;
        }
    }
    return unlike;
}

template <typename Bend>
void MeasurePeer(benchmark::State& state, const Bend& bend, const std::vector<IntPoint>& polyline,
                 PatternKind kind) {
    // The library's drawing of the same line, to count the lines drawn otherwise.
    CallStore library;
    KazariSenParams params = LineParams(polyline, kind);
    Record([&params] { KazariSenDraw(&params); }, &library);
    // The pen the library sets for the pattern: the line colour of LineParams, the
    // pattern's share of the band width.
    PenRecord pen{1, PackColour(0, 0, 128), kBandWidthBase * kPatternPenPercent / 100, 0};
    CallStore store;
    std::int32_t units = 0;
    Record([&] { units = bend.Draw(polyline, &pen); }, &store);
    const std::size_t calls = store.Size();
    SetCallCounters(state, store);
    state.counters["units"] = units;
    StoreSink sink(&store);
    for (auto _ : state) {
        store.Clear();
        bend.Draw(polyline, &pen);
        benchmark::DoNotOptimize(store.Size());
    }
    if (store.Size() != calls) {
        state.SkipWithError("the drawing changed between runs");
    }
    state.counters["lines_unlike_library"] = static_cast<double>(LinesUnlike(store, library));
}

void PeerLineBench(benchmark::State& state, Peer peer, PathShape shape, PatternKind kind) {
    const std::vector<IntPoint> polyline =
        Polyline(shape, static_cast<std::int32_t>(state.range(0)));
    switch (peer) {
        case Peer::kSkeleton:
            MeasurePeer(state, PeerBend(kind, kPatternLengthBase, kBandWidthBase), polyline, kind);
            break;
        case Peer::kCompose:
            MeasurePeer(state, PeerComposeBend(kind, kPatternLengthBase, kBandWidthBase), polyline,
                        kind);
            break;
        case Peer::kLimit:
            MeasurePeer(state, LimitBend(kind, kPatternLengthBase, kBandWidthBase), polyline, kind);
            break;
        case Peer::kLimitJoints:
            MeasurePeer(state, LimitBend(kind, kPatternLengthBase, kBandWidthBase, true), polyline,
                        kind);
            break;
    }
}

// ---- files ----

// The floor of a short decorative line: opening, reading to the end and closing its
// definition and its three pattern files with the plain system calls.
void FourFilesBench(benchmark::State& state, PatternKind kind) {
    const std::vector<std::string> files = BenchFiles::Get().FilesOf(kind);
    char buffer[4096];
    for (auto _ : state) {
        for (const std::string& path : files) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                state.SkipWithError("cannot open a benchmark file");
                return;
            }
            ssize_t got;
            while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
                benchmark::DoNotOptimize(buffer[0]);
            }
            ::close(fd);
        }
    }
}

// The same four files through the library's platform layer, as its buffered file opens
// them (shared with other readers), sizes them and reads them.
void FourFilesPlatformBench(benchmark::State& state, PatternKind kind) {
    const std::vector<std::string> files = BenchFiles::Get().FilesOf(kind);
    char buffer[2048];
    for (auto _ : state) {
        for (const std::string& path : files) {
            const platform::FileHandle file =
                platform::OpenExisting(path.c_str(), platform::FileAccess::kRead);
            if (file == platform::kInvalidFile) {
                state.SkipWithError("cannot open a benchmark file");
                return;
            }
            std::uint32_t high = 0;
            benchmark::DoNotOptimize(platform::FileSize(file, &high));
            std::uint32_t got = 0;
            while (platform::ReadFrom(file, buffer, sizeof buffer, &got) && got > 0) {
                benchmark::DoNotOptimize(buffer[0]);
            }
            platform::CloseFile(file);
        }
    }
}

// ---- pattern reader ----

void PatternReaderBench(benchmark::State& state) {
    const std::string& path =
        BenchFiles::Get().LargePattern(static_cast<std::int32_t>(state.range(0)));
    Pattern pattern;
    pattern.Path().SetFull(path.c_str());
    for (auto _ : state) {
        if (pattern.Load() != 1) {
            state.SkipWithError("the large pattern did not load");
            return;
        }
    }
    if (pattern.GetCount() != state.range(0)) {
        state.SkipWithError("the large pattern lost blocks");
    }
    const int fd = ::open(path.c_str(), O_RDONLY);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    ::close(fd);
    state.SetBytesProcessed(static_cast<std::int64_t>(size) * state.iterations());
    state.counters["blocks"] = static_cast<double>(state.range(0));
}

// Reading the same file to its end in 64 KiB pieces.
void PatternFileFloorBench(benchmark::State& state) {
    const std::string& path =
        BenchFiles::Get().LargePattern(static_cast<std::int32_t>(state.range(0)));
    std::vector<char> buffer(64 * 1024);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t got;
        while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) {
            bytes += got;
        }
        ::close(fd);
    }
    state.SetBytesProcessed(bytes);
}

// ---- memory ----

// The peak heap of one decorative-line call, against the path array the library must
// allocate for it: vertexCount + 1 PathSegment records.
void LineMemoryBench(benchmark::State& state, PathShape shape, PatternKind kind) {
    const std::int32_t vertices = static_cast<std::int32_t>(state.range(0));
    const std::vector<IntPoint> polyline = Polyline(shape, vertices);
    KazariSenParams params = LineParams(polyline, kind);
    NoSink nowhere;
    std::int64_t peak = 0;
    std::int64_t reusedPeak = 0;
    for (auto _ : state) {
        // A call with no arrays kept from one before: it allocates them.
        ReleaseKeptPathArrays();
        {
            HeapMeter meter;
            KazariSenDraw(&params);
            peak = meter.PeakBytes();
        }
        // The next call of the same size works in the arrays kept from this one: it holds
        // them and what it allocates besides.
        const std::int64_t kept = static_cast<std::int64_t>(KeptPathRecords()) *
                                  static_cast<std::int64_t>(sizeof(PathSegment) + sizeof(double));
        HeapMeter meter;
        KazariSenDraw(&params);
        reusedPeak = kept + meter.PeakBytes();
    }
    ReleaseKeptPathArrays();
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["reused_peak_bytes"] = static_cast<double>(reusedPeak);
    state.counters["path_array_bytes"] =
        static_cast<double>((static_cast<std::int64_t>(vertices) + 1) * sizeof(PathSegment));
}

// ---- registration ----

// Vertex counts of the decorative lines. The floors stop at 10 000 vertices: drawn at full
// size Cairo takes some 4 us a line, so 100 000 vertices of the Bezier pattern (3.8 million
// lines) would take over 15 s a run, and the cost of a line does not change with the
// length of the path. The library's own scaling is measured up to the largest size.
constexpr std::int32_t kLineSizes[] = {10, 1000, 10000, 100000, 1000000};
constexpr std::int32_t kLargestFloorSize = 10000;
// The peer and the limit are measured at the library's sizes; lib2geom's composition
// recipe only up to 10 000 vertices (2 to 4 s a call at 100 000).
constexpr std::int32_t kLargestComposeSize = 10000;

const char* ShapeName(PathShape shape) {
    return shape == PathShape::kStraight ? "straight" : "zigzag";
}
const char* KindName(PatternKind kind) { return kind == PatternKind::kLine ? "line" : "bezier"; }

int RegisterAll() {
    for (Mode mode : {Mode::kLibrary, Mode::kReplay, Mode::kCairo}) {
        benchmark::RegisterBenchmark((std::string("hatch/") + ModeName(mode)).c_str(), HatchBench,
                                     mode)
            ->DenseRange(1, 10)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
    for (PathShape shape : {PathShape::kStraight, PathShape::kZigzag}) {
        for (PatternKind kind : {PatternKind::kLine, PatternKind::kBezier}) {
            for (Mode mode : {Mode::kLibrary, Mode::kReplay, Mode::kCairo}) {
                const std::string name = std::string("kazarisen/") + ModeName(mode) + "/" +
                                         ShapeName(shape) + "/" + KindName(kind);
                auto* b = benchmark::RegisterBenchmark(name.c_str(), LineBench, mode, shape, kind);
                for (std::int32_t n : kLineSizes) {
                    if (mode == Mode::kLibrary || n <= kLargestFloorSize) {
                        b->Arg(n);
                    }
                }
                b->Unit(benchmark::kMicrosecond)->UseRealTime();
            }
            for (Peer peer : {Peer::kSkeleton, Peer::kLimit, Peer::kLimitJoints, Peer::kCompose}) {
                if (peer == Peer::kLimitJoints && kind != PatternKind::kLine) {
                    continue;  // the joints are the line pattern's
                }
                const std::string name = std::string("kazarisen/") + PeerName(peer) + "/" +
                                         ShapeName(shape) + "/" + KindName(kind);
                auto* b =
                    benchmark::RegisterBenchmark(name.c_str(), PeerLineBench, peer, shape, kind);
                for (std::int32_t n : kLineSizes) {
                    if (peer != Peer::kCompose || n <= kLargestComposeSize) {
                        b->Arg(n);
                    }
                }
                b->Unit(benchmark::kMicrosecond)->UseRealTime();
            }
        }
    }
    for (PatternKind kind : {PatternKind::kLine, PatternKind::kBezier}) {
        benchmark::RegisterBenchmark((std::string("files/four_small/") + KindName(kind)).c_str(),
                                     FourFilesBench, kind)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(
            (std::string("files/four_small_platform/") + KindName(kind)).c_str(),
            FourFilesPlatformBench, kind)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("pattern_reader/library", PatternReaderBench)
        ->Arg(1000)
        ->Arg(10000)
        ->Arg(100000)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("pattern_reader/floor", PatternFileFloorBench)
        ->Arg(1000)
        ->Arg(10000)
        ->Arg(100000)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    for (PathShape shape : {PathShape::kStraight, PathShape::kZigzag}) {
        for (PatternKind kind : {PatternKind::kLine, PatternKind::kBezier}) {
            const std::string name =
                std::string("memory/kazarisen/") + ShapeName(shape) + "/" + KindName(kind);
            benchmark::RegisterBenchmark(name.c_str(), LineMemoryBench, shape, kind)
                ->Arg(10)
                ->Arg(1000000)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return 0;
}

const int g_registered = RegisterAll();

}  // namespace
}  // namespace filigra::bench
