// Mapping a shape's points in one batch (MapPolyline, with the walk FindSegmentFrom) must
// give exactly what mapping each point alone (MapPoint, with the halving FindSegment)
// gives: the same output points, the same points left out, the same state afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "pattern/bezier_shape.h"
#include "pattern/int_arith.h"
#include "pattern/line_shape.h"
#include "pattern/map_polyline.h"
#include "pattern/shape.h"
#include "render/trace_recorder.h"
#include "tests/pattern/pattern_fixtures.h"

namespace filigra {
namespace {

// A remaining path of random vertices, joint offsets and remaining parts, with room for
// the running sums or without it.
struct RandomPath {
    std::vector<PathSegment> segments;
    std::vector<double> sums;
    FrontSums front{};
    Placement placement{};

    RandomPath(std::mt19937& rng, bool withSums) {
        std::uniform_int_distribution<int> vertices(1, 40);
        std::uniform_int_distribution<int> step(-30, 30);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        const int n = vertices(rng);
        segments.assign(static_cast<std::size_t>(n) + 1, PathSegment{});
        double x = 0.0;
        double y = 0.0;
        for (int i = 0; i < n; ++i) {
            PathSegment& s = segments[static_cast<std::size_t>(i)];
            s.x = x;
            s.y = y;
            // Now and then a vertex repeated, or a turn straight back.
            const int kind = static_cast<int>(rng() % 8);
            const double dx = kind == 0 ? 0.0 : step(rng);
            const double dy = kind == 0 ? 0.0 : step(rng);
            const double a = unit(rng) * 3.2;
            s.offsetX = std::cos(a);
            s.offsetY = std::sin(a);
            if (i + 1 < n) {
                s.length = std::sqrt(dx * dx + dy * dy);
                s.remaining = s.length;
                x += dx;
                y += dy;
            }
        }
        // The front segment partly covered by units laid before.
        if (n > 1 && rng() % 2 == 0) {
            const double covered = segments[0].length * (rng() % 100) / 100.0;
            segments[0].remaining -= covered;
            segments[0].consumed = covered;
        }
        placement.segmentCount = n;
        placement.segments = segments.data();
        placement.alignment = static_cast<std::int32_t>(rng() % 3);
        placement.bandWidth = 1.0 + rng() % 60;
        placement.patternLength = 1.0 + rng() % 90;
        if (withSums) {
            sums.assign(segments.size(), 0.0);
            double total = 0.0;
            for (const PathSegment& s : segments) {
                total += s.remaining;
            }
            front = FrontSums{sums.data(), 0, total + 1.0};
            placement.frontSums = &front;
        }
    }

    double Total() const {
        double total = 0.0;
        for (std::int32_t i = 0; i < placement.segmentCount; ++i) {
            total += segments[static_cast<std::size_t>(i)].remaining;
        }
        return total;
    }
};

// Distances in drawing units: anywhere on the path and a little off either end, jumps
// back and far ahead, and the running sums exactly, within the tolerance past them and
// just beyond it.
std::vector<double> Distances(std::mt19937& rng, const RandomPath& path, int count) {
    const double total = path.Total();
    std::uniform_real_distribution<double> anywhere(-2.0, total + 2.0);
    std::vector<double> sums;
    double sum = 0.0;
    for (std::int32_t i = 0; i < path.placement.segmentCount; ++i) {
        sum += path.segments[static_cast<std::size_t>(i)].remaining;
        sums.push_back(sum);
    }
    std::vector<double> out;
    double walking = anywhere(rng);
    for (int i = 0; i < count; ++i) {
        const int kind = static_cast<int>(rng() % 6);
        if (kind == 0) {
            out.push_back(anywhere(rng));
        } else if (kind == 1) {
            const double s = sums[rng() % sums.size()];
            const double at[] = {s, s + kPathEndTolerance,
                                 std::nextafter(s + kPathEndTolerance, 1e300),
                                 s - kPathEndTolerance};
            out.push_back(at[rng() % 4]);
        } else {
            walking += (static_cast<int>(rng() % 9) - 2) * 0.7;  // mostly forward
            out.push_back(walking);
        }
    }
    return out;
}

// The kernels this build and processor run; each must map as MapPoint does.
std::vector<MapKernel> Kernels() {
    std::vector<MapKernel> kernels;
    for (MapKernel kernel :
         {MapKernel::kScalar, MapKernel::kSse2, MapKernel::kAvx2, MapKernel::kAvx512}) {
        if (MapKernelAvailable(kernel)) {
            kernels.push_back(kernel);
        }
    }
    return kernels;
}

TEST(MapPolyline, MapsEveryPointAsMapPointDoes) {
    for (MapKernel kernel : Kernels()) {
        SCOPED_TRACE(MapKernelName(kernel));
        std::mt19937 rng(20261225);
        int compared = 0;
        int offPath = 0;
        for (int round = 0; round < 3000; ++round) {
            const bool withSums = round % 5 != 0;
            const std::uint32_t seed = rng();
            std::mt19937 pathRng(seed);
            RandomPath batch(pathRng, withSums);
            std::mt19937 pathRng2(seed);
            RandomPath single(pathRng2, withSums);
            const int points = 1 + static_cast<int>(rng() % 150);
            const std::vector<double> distances = Distances(rng, batch, points);
            // The pattern coordinates whose scaling gives those distances, and random y.
            std::vector<double> px;
            std::vector<double> py;
            std::vector<double> x;
            std::vector<double> y;
            for (double d : distances) {
                px.push_back(d * 100.0 / batch.placement.patternLength);
                py.push_back(static_cast<double>(rng() % 1400) / 10.0 - 20.0);
            }
            for (std::size_t i = 0; i < px.size(); ++i) {
                x.push_back(px[i] * batch.placement.patternLength / 100.0);
                y.push_back(py[i] * batch.placement.bandWidth / 100.0);
            }
            SCOPED_TRACE(::testing::Message() << "round " << round);

            // One point at a time, as a Bezier shape was drawn along the path.
            std::vector<std::int32_t> wantX;
            std::vector<std::int32_t> wantY;
            Shape::MapPoint(single.placement, px[0], py[0]);
            if (single.placement.outputCount == 1) {
                wantX.push_back(single.segments[0].outX);
                wantY.push_back(single.segments[0].outY);
                for (std::size_t i = 1; i < px.size(); ++i) {
                    Shape::MapPoint(single.placement, px[i], py[i]);
                    offPath += single.placement.outputCount == 0 ? 1 : 0;
                    if (single.segments[0].outX != wantX.back() ||
                        single.segments[0].outY != wantY.back()) {
                        wantX.push_back(single.segments[0].outX);
                        wantY.push_back(single.segments[0].outY);
                    }
                }
            }

            std::vector<std::int32_t> gotX(px.size());
            std::vector<std::int32_t> gotY(px.size());
            const std::int32_t stored =
                MapPolylineWith(kernel, batch.placement, x.data(), y.data(),
                                static_cast<std::int32_t>(x.size()), gotX.data(), gotY.data());
            gotX.resize(static_cast<std::size_t>(stored));
            gotY.resize(static_cast<std::size_t>(stored));
            ASSERT_EQ(gotX, wantX);
            ASSERT_EQ(gotY, wantY);
            if (stored > 0) {
                EXPECT_EQ(batch.placement.outputCount, single.placement.outputCount);
                EXPECT_EQ(batch.segments[0].outX, single.segments[0].outX);
                EXPECT_EQ(batch.segments[0].outY, single.segments[0].outY);
            }
            compared += stored;
        }
        // The cases reached what they are for.
        EXPECT_GT(compared, 100000);
        EXPECT_GT(offPath, 1000);
    }
}

// The walk finds what the halving search finds, from any segment it starts at: a distance
// within the tolerance past a vertex lands on the segment before that vertex, one just past
// the tolerance on the segment after it.
TEST(MapPolyline, TheWalkFindsTheHalvingSearchsSegmentFromAnyStart) {
    std::vector<PathSegment> segments(25, PathSegment{});
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        segments[i].x = 10.0 * static_cast<double>(i);
        segments[i].length = 10.0;
        segments[i].remaining = i % 7 == 3 ? 0.0 : 10.0;  // some records fully covered
    }
    std::vector<double> sums(segments.size(), 0.0);
    FrontSums front{sums.data(), 0, 1000.0};
    Placement placement{};
    placement.segments = segments.data();
    placement.segmentCount = static_cast<std::int32_t>(segments.size());
    placement.frontSums = &front;
    // Every running sum, as the searches add them up.
    double sum = 0.0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        sum += segments[i].remaining;
        sums[i] = sum;
    }
    const double tolerance = kPathEndTolerance;
    for (std::int32_t kept = 0; kept <= placement.segmentCount; kept += 6) {
        for (std::int32_t i = 0; i < placement.segmentCount; ++i) {
            const double s = sums[static_cast<std::size_t>(i)];
            for (double d : {s - tolerance, s, s + tolerance, std::nextafter(s + tolerance, 1e300),
                             -tolerance, -0.5, 1e6, std::numeric_limits<double>::quiet_NaN()}) {
                front.count = placement.segmentCount;
                const std::int32_t want = Shape::FindSegment(placement, d);
                for (std::int32_t from = 0; from <= placement.segmentCount; ++from) {
                    front.count = kept < from ? from : kept;  // the cursor's sums are kept
                    if (front.count > placement.segmentCount) {
                        front.count = placement.segmentCount;
                    }
                    ASSERT_EQ(Shape::FindSegmentFrom(placement, d, from), want)
                        << "distance " << d << " from " << from << " with " << front.count
                        << " sums kept";
                }
            }
        }
    }
}

// A shape keeps its record scaled for the unit length and band width it was last laid
// with; laid with another length, width or record, it is scaled anew and draws what a
// fresh shape draws.
TEST(MapPolyline, AShapeLaidWithAnotherLengthOrWidthIsScaledAnew) {
    using testing::MakeRecord;
    using testing::PathFixture;
    const ShapeRecord line = testing::Line({0, 30}, {100, 70});
    const ShapeRecord other = testing::Line({10, 30}, {90, 80});
    const ShapeRecord curve =
        MakeRecord(kShapeKindBezier, {{0, 50}, {30, 0}, {60, 100}, {100, 50}});
    struct Lay {
        double length;
        double width;
        const ShapeRecord* record;
    };
    const Lay lays[] = {{300, 20, &line}, {300, 40, &line},  {150, 40, &line},
                        {150, 40, &line}, {150, 40, &other}, {300, 20, &line}};
    LineShape kept;
    BezierShape keptCurve;
    tools::TraceRecorder recorder;
    recorder.Install();
    for (const Lay& lay : lays) {
        SCOPED_TRACE(::testing::Message() << lay.length << " by " << lay.width);
        PathFixture path({{0, 0}, {100, 0}, {100, 200}, {400, 200}}, {0, -1}, lay.length,
                         lay.width);
        PathFixture fresh({{0, 0}, {100, 0}, {100, 200}, {400, 200}}, {0, -1}, lay.length,
                          lay.width);
        const ShapeRecord& r = *lay.record;
        kept.DrawAlongPath(r, path.Get());
        Shape::MapLine(fresh.Get(), r.x[0], r.y[0], r.x[1], r.y[1]);
        ASSERT_FALSE(fresh.Output().empty());
        EXPECT_EQ(path.Output(), fresh.Output());

        recorder.Clear();
        keptCurve.DrawAlongPath(curve, path.Get());
        const std::vector<std::string> drawn = recorder.Lines();
        recorder.Clear();
        BezierShape freshCurve;
        freshCurve.DrawAlongPath(curve, fresh.Get());
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn, recorder.Lines());
    }
}

// What a kernel leaves: the points stored, the state after the call, the sums kept.
struct Mapped {
    std::vector<std::int32_t> x;
    std::vector<std::int32_t> y;
    std::int32_t outputCount;
    std::int32_t lastX;
    std::int32_t lastY;
    std::int32_t sumsKept;
    bool operator==(const Mapped& o) const {
        return x == o.x && y == o.y && outputCount == o.outputCount && lastX == o.lastX &&
               lastY == o.lastY && sumsKept == o.sumsKept;
    }
};

std::ostream& operator<<(std::ostream& os, const Mapped& m) {
    os << m.x.size() << " points, count " << m.outputCount << ", last " << m.lastX << "," << m.lastY
       << ", " << m.sumsKept << " sums:";
    for (std::size_t i = 0; i < m.x.size(); ++i) {
        os << " " << m.x[i] << "," << m.y[i];
    }
    return os;
}

constexpr std::int32_t kGuard = 0x5A5A5A5A;
constexpr int kGuardSlots = 16;

// Maps with one kernel from inputs placed `shift` doubles into their own arrays, which end
// with the last point, into outputs followed by guard slots that must stay as they were.
Mapped MapWith(MapKernel kernel, std::uint32_t pathSeed, bool withSums,
               const std::vector<double>& x, const std::vector<double>& y, int shift) {
    std::mt19937 pathRng(pathSeed);
    RandomPath path(pathRng, withSums);
    std::vector<double> xs(static_cast<std::size_t>(shift), 0.0);
    std::vector<double> ys(static_cast<std::size_t>(shift), 0.0);
    xs.insert(xs.end(), x.begin(), x.end());
    ys.insert(ys.end(), y.begin(), y.end());
    const std::size_t n = x.size();
    std::vector<std::int32_t> outX(n + kGuardSlots, kGuard);
    std::vector<std::int32_t> outY(n + kGuardSlots, kGuard);
    const std::int32_t stored =
        MapPolylineWith(kernel, path.placement, xs.data() + shift, ys.data() + shift,
                        static_cast<std::int32_t>(n), outX.data(), outY.data());
    for (std::size_t i = n; i < outX.size(); ++i) {
        EXPECT_EQ(outX[i], kGuard) << "slot " << i << " past " << n << " points written";
        EXPECT_EQ(outY[i], kGuard) << "slot " << i << " past " << n << " points written";
    }
    Mapped m{};
    m.x.assign(outX.begin(), outX.begin() + stored);
    m.y.assign(outY.begin(), outY.begin() + stored);
    m.outputCount = path.placement.outputCount;
    m.lastX = path.segments[0].outX;
    m.lastY = path.segments[0].outY;
    m.sumsKept = withSums ? path.front.count : -1;
    return m;
}

// Every kernel gives what the scalar one gives, bit for bit, over runs of every length from
// every start in memory, with the values that take the degenerate and out-of-range ways:
// no number and infinities in x and y, both zeros, points off the path at either end,
// segments of no length (a repeated vertex), copies of no length, band offsets whose
// mapped point no int32 holds, and each of the three alignments.
TEST(MapPolyline, EveryKernelMapsAsTheScalarKernelBitForBit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<MapKernel> kernels = Kernels();
    std::mt19937 rng(20270105);
    int compared = 0;
    for (int round = 0; round < 1500; ++round) {
        const bool withSums = round % 4 != 0;
        const std::uint32_t seed = rng();
        std::mt19937 pathRng(seed);
        const RandomPath path(pathRng, withSums);
        const int points = 1 + static_cast<int>(rng() % 40);
        std::vector<double> x = Distances(rng, path, points);
        std::vector<double> y;
        const double width = path.placement.bandWidth;
        for (double& d : x) {
            const int kind = static_cast<int>(rng() % 24);
            const double specials[] = {nan, inf, -inf, 0.0, -0.0, -1e300};
            if (kind < 2) {
                d = specials[rng() % 6];
            }
            // The band offset's zeros (y at the centre or the sides), the copy's collapse
            // for some offsets, points no int32 holds, and plain ones.
            const double ys[] = {nan,   inf,         -inf, 0.0,   -0.0,
                                 width, width / 2.0, 1e12, -1e12, width * 2.0};
            y.push_back(rng() % 3 == 0 ? ys[rng() % 10]
                                       : static_cast<double>(rng() % 1400) / 10.0 - 20.0);
        }
        const int shift = static_cast<int>(rng() % 8);
        SCOPED_TRACE(::testing::Message() << "round " << round << ", shift " << shift);
        const Mapped want = MapWith(MapKernel::kScalar, seed, withSums, x, y, shift);
        for (MapKernel kernel : kernels) {
            SCOPED_TRACE(MapKernelName(kernel));
            ASSERT_EQ(MapWith(kernel, seed, withSums, x, y, shift), want);
        }
        compared += static_cast<int>(want.x.size());
    }
    EXPECT_GT(compared, 10000);
}

// A segment of no length and a copy that collapses to a point for one band offset, each
// run from every start and of every length up to 19 points: the kernels take them by
// masks and must agree with the scalar kernel in every lane.
TEST(MapPolyline, EveryKernelTakesTheCollapsedCopyAndTheEmptySegmentInEveryLane) {
    // A repeated first vertex: a segment of no length (whose copy has a length, the joint
    // offsets turning), on which every distance up to the tolerance lies. Then a vertical segment
    // of 10 whose joint offsets turn from (0, 1) to (0, -1): at band offset 5 its copy is the
    // single point (0, 5). Then another repeated vertex and a segment after it.
    std::vector<PathSegment> segments(5, PathSegment{});
    segments[0] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
    segments[1] = {0, 0, 10, 10, 0, 1, 0, 1, 0, 0, 0};
    segments[2] = {0, 10, 0, 0, 0, 1, 0, -1, 0, 0, 0};
    segments[3] = {0, 10, 10, 10, 0, 1, 0, -1, 0, 0, 0};
    segments[4] = {0, 20, 0, 0, 0, 1, 0, -1, 0, 0, 0};
    for (std::int32_t alignment = 0; alignment < 3; ++alignment) {
        // y whose band offset k is 5 under this alignment (width 20): centre 10 - 5,
        // side 20 - 15, and -(-5).
        const double collapse = alignment == 0 ? 5.0 : (alignment == 2 ? 15.0 : -5.0);
        for (int first = 0; first < 8; ++first) {
            for (int length = 1; length < 20; ++length) {
                std::vector<double> x;
                std::vector<double> y;
                for (int i = 0; i < first + length; ++i) {
                    x.push_back(-4.0 + 0.5 * i);  // 9 points on segment 0, then on 1
                    y.push_back(i % 3 == 0 ? collapse : (i % 3 == 1 ? -0.0 : 7.25));
                }
                std::vector<Mapped> got;
                for (MapKernel kernel : Kernels()) {
                    std::vector<PathSegment> copy = segments;
                    std::vector<double> sums(copy.size(), 0.0);
                    FrontSums front{sums.data(), 0, 100.0};
                    Placement placement{};
                    placement.segments = copy.data();
                    placement.segmentCount = static_cast<std::int32_t>(copy.size());
                    placement.bandWidth = 20.0;
                    placement.alignment = alignment;
                    placement.frontSums = &front;
                    std::vector<std::int32_t> outX(x.size() + kGuardSlots, kGuard);
                    std::vector<std::int32_t> outY(x.size() + kGuardSlots, kGuard);
                    const std::int32_t n = static_cast<std::int32_t>(x.size()) - first;
                    const std::int32_t stored =
                        MapPolylineWith(kernel, placement, x.data() + first, y.data() + first, n,
                                        outX.data(), outY.data());
                    EXPECT_EQ(outX[static_cast<std::size_t>(n)], kGuard);
                    Mapped m{};
                    m.x.assign(outX.begin(), outX.begin() + stored);
                    m.y.assign(outY.begin(), outY.begin() + stored);
                    m.outputCount = placement.outputCount;
                    m.lastX = copy[0].outX;
                    m.lastY = copy[0].outY;
                    m.sumsKept = front.count;
                    got.push_back(m);
                }
                for (std::size_t k = 1; k < got.size(); ++k) {
                    ASSERT_EQ(got[k], got[0])
                        << MapKernelName(Kernels()[k]) << ", alignment " << alignment << ", from "
                        << first << ", " << length << " points";
                }
            }
        }
    }
}

// The two ends of a pattern line, mapped side by side, each as MapOnSegment maps it on its
// own segment and truncated as an output point is: random paths (segments of no length, a
// front partly covered, every alignment) with distances and offsets that take the
// degenerate ways (no number, infinities, both zeros, no int32), and copies that collapse.
TEST(MapPolyline, TheTwoEndsOfALineMapAsMapOnSegmentMapsEach) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto check = [](const Placement& placement, const std::int32_t index[2],
                          const double along[2], const double y[2]) {
        std::int32_t gotX[2];
        std::int32_t gotY[2];
        MapOnTwoSegments(placement, index, along, y, gotX, gotY);
        for (int end = 0; end < 2; ++end) {
            double px = along[end];
            double py = y[end];
            Shape::MapOnSegment(placement, index[end], px, py);
            const PathSegment& here = placement.segments[index[end]];
            ASSERT_EQ(gotX[end], detail::TruncToInt32(px + here.x))
                << "end " << end << " on " << index[end] << ", along " << along[end] << ", y "
                << y[end] << ", alignment " << placement.alignment;
            ASSERT_EQ(gotY[end], detail::TruncToInt32(py + here.y))
                << "end " << end << " on " << index[end] << ", along " << along[end] << ", y "
                << y[end] << ", alignment " << placement.alignment;
        }
    };
    std::mt19937 rng(20270106);
    for (int round = 0; round < 3000; ++round) {
        std::mt19937 pathRng(rng());
        const RandomPath path(pathRng, false);
        const double width = path.placement.bandWidth;
        const double alongs[] = {nan, inf, -inf, 0.0, -0.0, 1e300, -3.5, 0.25};
        const double ys[] = {nan, inf, -inf, 0.0, -0.0, width, width / 2.0, 1e12, -1e12};
        std::int32_t index[2];
        double along[2];
        double y[2];
        for (int end = 0; end < 2; ++end) {
            index[end] = static_cast<std::int32_t>(
                rng() % static_cast<std::uint32_t>(path.placement.segmentCount));
            along[end] =
                rng() % 4 == 0 ? alongs[rng() % 8] : static_cast<double>(rng() % 400) / 10.0 - 5.0;
            y[end] =
                rng() % 3 == 0 ? ys[rng() % 9] : static_cast<double>(rng() % 1400) / 10.0 - 20.0;
        }
        SCOPED_TRACE(::testing::Message() << "round " << round);
        check(path.placement, index, along, y);
    }
    // A segment of no length with a copy of a length, and a vertical segment whose copy is
    // the point (0, 5) at band offset 5, in either lane.
    std::vector<PathSegment> segments(4, PathSegment{});
    segments[0] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
    segments[1] = {0, 0, 10, 10, 0, 1, 0, 1, 0, 0, 0};
    segments[2] = {0, 10, 0, 0, 0, 1, 0, -1, 0, 0, 0};
    segments[3] = {0, 10, 10, 10, 0, 1, 0, -1, 0, 0, 0};
    for (std::int32_t alignment = 0; alignment < 3; ++alignment) {
        Placement placement{};
        placement.segments = segments.data();
        placement.segmentCount = static_cast<std::int32_t>(segments.size());
        placement.bandWidth = 20.0;
        placement.alignment = alignment;
        const double collapse = alignment == 0 ? 5.0 : (alignment == 2 ? 15.0 : -5.0);
        for (std::int32_t a = 0; a < 4; ++a) {
            for (std::int32_t b = 0; b < 4; ++b) {
                const std::int32_t index[2] = {a, b};
                const double along[2] = {3.0, 7.5};
                const double y[2] = {collapse, b % 2 == 0 ? 7.25 : collapse};
                check(placement, index, along, y);
            }
        }
    }
}

// The names FILIGRA_MAP_KERNEL takes, and what anything else gives.
TEST(MapPolyline, TheKernelIsPickedByName) {
    const MapKernel widest = WidestMapKernel();
    struct Row {
        const char* value;
        MapKernel want;
    };
    const Row rows[] = {
        {"scalar", MapKernel::kScalar},
        {"sse2", MapKernelAvailable(MapKernel::kSse2) ? MapKernel::kSse2 : widest},
        {"avx2", MapKernelAvailable(MapKernel::kAvx2) ? MapKernel::kAvx2 : widest},
        {"avx512", MapKernelAvailable(MapKernel::kAvx512) ? MapKernel::kAvx512 : widest},
        {"auto", widest},
        {"", widest},
        {"SSE2", widest},  // names are exact
        {"scalar ", widest},
        {nullptr, widest},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(MapKernelNamed(row.value), row.want) << (row.value ? row.value : "(unset)");
    }
    // On x86 every build has SSE2: the 32-bit one is built for it.
    EXPECT_TRUE(MapKernelAvailable(MapKernel::kSse2));
}

}  // namespace
}  // namespace filigra
