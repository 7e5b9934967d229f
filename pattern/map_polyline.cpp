// Shape::MapPolyline: the walk that finds each point's segment, and the kernels that map
// the runs of points lying on one segment.
//
// A run's points share the segment's constants; each point costs its own band offset,
// the length of the segment's copy at that offset (a square root), the copy's direction
// (two divisions) and the stretch of the remaining part onto it (a third). The wider
// kernels do exactly those correctly rounded operations on two, four or eight points at
// once: a packed square root or division gives in every lane what the single one gives.
// A packed compare finds where a run ends; masks take the degenerate cases. A point that
// truncates onto the one stored before it is dropped as it is stored, the output state in
// locals. No kernel reads a point or writes a slot past the `count` it was given.
#include "pattern/map_polyline.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "pattern/int_arith.h"
#include "pattern/shape.h"
#include "platform/process.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define FILIGRA_MAP_SSE2 1
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#include <immintrin.h>
#define FILIGRA_MAP_WIDE 1
#endif

namespace filigra {
namespace {

// What the points of one run share: the segment's constants, its bounds, the band.
struct Segment {
    double cum;  // the remaining parts before the segment
    double vertexX;
    double vertexY;
    double spanX;  // the next vertex less this one
    double spanY;
    double hereOffsetX;
    double hereOffsetY;
    double nextOffsetX;
    double nextOffsetY;
    double length;
    double remaining;
    bool flat;  // length <= 0: every point is its offset A
    // The band offset of a scaled pattern y: -y when negate, else base - y.
    bool negate;
    double base;
    // A point lies on the segment when `reaches` reaches it and `before` does not.
    double reaches;
    double before;
};

// The output as a kernel keeps it in locals while it runs.
struct Output {
    std::int32_t* outX;
    std::int32_t* outY;
    std::int32_t stored;
    std::int32_t lastX;
    std::int32_t lastY;
};

// The constants of segment `index` of the remaining path, all but its sum before and
// its bounds.
void TakeSegment(const Placement& placement, std::int32_t index, Segment& s) {
    const PathSegment& here = placement.segments[index];
    // The last vertex of the remaining path has no segment after it; its offset copy is
    // then the single point A.
    const PathSegment& next =
        index + 1 < placement.segmentCount ? placement.segments[index + 1] : here;
    s.vertexX = here.x;
    s.vertexY = here.y;
    s.spanX = next.x - here.x;
    s.spanY = next.y - here.y;
    s.hereOffsetX = here.offsetX;
    s.hereOffsetY = here.offsetY;
    s.nextOffsetX = next.offsetX;
    s.nextOffsetY = next.offsetY;
    s.length = here.length;
    s.remaining = here.remaining;
    s.flat = here.length <= 0.0;
}

// The band offset of the placement's alignment.
void TakeBand(const Placement& placement, Segment& s) {
    s.negate = placement.alignment == 1;
    switch (placement.alignment) {
        case 1:
            s.base = 0.0;
            break;
        case 2:
            s.base = placement.bandWidth;
            break;
        default:
            s.base = placement.bandWidth / 2.0;
            break;
    }
}

bool OnSegment(const Segment& s, double distance) {
    return s.reaches >= distance && !(s.before >= distance);
}

// Stores a point at the next free place and counts it when it differs from the one
// before: whether it does follows no pattern a branch predictor could learn.
inline void Store(Output& o, std::int32_t pointX, std::int32_t pointY) {
    o.outX[o.stored] = pointX;
    o.outY[o.stored] = pointY;
    o.stored +=
        static_cast<std::int32_t>((o.stored == 0) | (pointX != o.lastX) | (pointY != o.lastY));
    o.lastX = pointX;
    o.lastY = pointY;
}

// A kernel maps point `first` (which lies on the segment) and the points after it while
// they lie on it; returns the index after the last one mapped.
using RunKernel = std::int32_t (*)(const Segment& s, const double* x, const double* y,
                                   std::int32_t first, std::int32_t count, Output& out);

std::int32_t RunScalar(const Segment& s, const double* x, const double* y, std::int32_t first,
                       std::int32_t count, Output& out) {
    Output o = out;
    std::int32_t i = first;
    do {
        const double along = x[i] - s.cum;
        const double k = s.negate ? -y[i] : s.base - y[i];
        const double ax = k * s.hereOffsetX;
        const double ay = k * s.hereOffsetY;
        const double bx = s.spanX + k * s.nextOffsetX;
        const double by = s.spanY + k * s.nextOffsetY;
        const double dx = bx - ax;
        const double dy = by - ay;
        const double copy = std::sqrt(dx * dx + dy * dy);
        double px = ax;
        double py = ay;
        if (!(copy <= 0.0 || s.flat)) {
            // A copy of no number maps to no number whatever its direction.
            const double ux = dx / copy;
            const double uy = dy / copy;
            const double t = (along + s.length - s.remaining) * copy / s.length;
            px = t * ux + ax;
            py = t * uy + ay;
        }
        Store(o, detail::TruncToInt32(px + s.vertexX), detail::TruncToInt32(py + s.vertexY));
        ++i;
    } while (i < count && OnSegment(s, x[i]));
    out = o;
    return i;
}

#if defined(FILIGRA_MAP_SSE2)

// The segment's constants in both lanes. A segment of no length never reaches a packed
// kernel: its points are all its offset A, which the scalar kernel gives.
struct Pair {
    __m128d cum, vertexX, vertexY, spanX, spanY, hereOffsetX, hereOffsetY, nextOffsetX, nextOffsetY,
        length, remaining, sign, base, reaches, before;

    explicit Pair(const Segment& s)
        : cum(_mm_set1_pd(s.cum)),
          vertexX(_mm_set1_pd(s.vertexX)),
          vertexY(_mm_set1_pd(s.vertexY)),
          spanX(_mm_set1_pd(s.spanX)),
          spanY(_mm_set1_pd(s.spanY)),
          hereOffsetX(_mm_set1_pd(s.hereOffsetX)),
          hereOffsetY(_mm_set1_pd(s.hereOffsetY)),
          nextOffsetX(_mm_set1_pd(s.nextOffsetX)),
          nextOffsetY(_mm_set1_pd(s.nextOffsetY)),
          length(_mm_set1_pd(s.length)),
          remaining(_mm_set1_pd(s.remaining)),
          sign(_mm_set1_pd(-0.0)),
          base(_mm_set1_pd(s.base)),
          reaches(_mm_set1_pd(s.reaches)),
          before(_mm_set1_pd(s.before)) {}

    // Lane 0 of the first segment's, lane 1 of the second's (no bounds: the points are
    // known to lie on their segments).
    Pair(const Segment& a, const Segment& b)
        : cum(_mm_set_pd(b.cum, a.cum)),
          vertexX(_mm_set_pd(b.vertexX, a.vertexX)),
          vertexY(_mm_set_pd(b.vertexY, a.vertexY)),
          spanX(_mm_set_pd(b.spanX, a.spanX)),
          spanY(_mm_set_pd(b.spanY, a.spanY)),
          hereOffsetX(_mm_set_pd(b.hereOffsetX, a.hereOffsetX)),
          hereOffsetY(_mm_set_pd(b.hereOffsetY, a.hereOffsetY)),
          nextOffsetX(_mm_set_pd(b.nextOffsetX, a.nextOffsetX)),
          nextOffsetY(_mm_set_pd(b.nextOffsetY, a.nextOffsetY)),
          length(_mm_set_pd(b.length, a.length)),
          remaining(_mm_set_pd(b.remaining, a.remaining)),
          sign(_mm_set1_pd(-0.0)),
          base(_mm_set_pd(b.base, a.base)),
          reaches(_mm_setzero_pd()),
          before(_mm_setzero_pd()) {}
};

// Which of the two distances lie on the segment: bit 0 for lane 0, bit 1 for lane 1.
inline int OnSegmentMask(const Pair& c, __m128d distance) {
    // The compares are false on no number, as the single compares are.
    const __m128d on =
        _mm_andnot_pd(_mm_cmpge_pd(c.before, distance), _mm_cmpge_pd(c.reaches, distance));
    return _mm_movemask_pd(on);
}

// Maps two points, the integers of lane 0 and 1 in the low two places of pointX, pointY.
// `Negate`: the band offset of the one-sided alignment, -y; else base - y.
template <bool Negate>
inline void MapPair(const Pair& c, __m128d xs, __m128d ys, __m128i& pointX, __m128i& pointY) {
    const __m128d along = _mm_sub_pd(xs, c.cum);
    const __m128d k = Negate ? _mm_xor_pd(ys, c.sign) : _mm_sub_pd(c.base, ys);
    const __m128d ax = _mm_mul_pd(k, c.hereOffsetX);
    const __m128d ay = _mm_mul_pd(k, c.hereOffsetY);
    const __m128d bx = _mm_add_pd(c.spanX, _mm_mul_pd(k, c.nextOffsetX));
    const __m128d by = _mm_add_pd(c.spanY, _mm_mul_pd(k, c.nextOffsetY));
    const __m128d dx = _mm_sub_pd(bx, ax);
    const __m128d dy = _mm_sub_pd(by, ay);
    const __m128d copy = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)));
    const __m128d ux = _mm_div_pd(dx, copy);
    const __m128d uy = _mm_div_pd(dy, copy);
    const __m128d t = _mm_div_pd(
        _mm_mul_pd(_mm_sub_pd(_mm_add_pd(along, c.length), c.remaining), copy), c.length);
    __m128d px = _mm_add_pd(_mm_mul_pd(t, ux), ax);
    __m128d py = _mm_add_pd(_mm_mul_pd(t, uy), ay);
    // A copy of no length: the point is A. Rare, and then taken by a branch that is
    // always guessed right, instead of a blend on every pair.
    const __m128d keepA = _mm_cmple_pd(copy, _mm_setzero_pd());
    if (__builtin_expect(_mm_movemask_pd(keepA) != 0, 0)) {
        px = _mm_or_pd(_mm_and_pd(keepA, ax), _mm_andnot_pd(keepA, px));
        py = _mm_or_pd(_mm_and_pd(keepA, ay), _mm_andnot_pd(keepA, py));
    }
    // The conversion gives INT32_MIN for no number and out of range, as TruncToInt32.
    pointX = _mm_cvttpd_epi32(_mm_add_pd(px, c.vertexX));
    pointY = _mm_cvttpd_epi32(_mm_add_pd(py, c.vertexY));
}

// The count each point of a pair adds, by the movemask of its x y x y compared with the
// point before each (bits 0, 1: lane 0's x and y the same; bits 2, 3: lane 1's): a point
// is stored when it differs from the one before it.
constexpr std::int8_t kKeepFirst[16] = {1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0};
constexpr std::int8_t kKeepSecond[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0};

// The output as the pair loop keeps it: the last point stored as x y in the high half.
struct PairOutput {
    std::int32_t* outX;
    std::int32_t* outY;
    std::int32_t stored;
    __m128i last;
};

// Stores lane 0 (and lane 1 when `both`) of a mapped pair, each counted when it differs
// from the point before it; the repeats are found by one packed compare of both points.
// `force` 3 counts lane 0 whatever came before: the first point of the output.
inline void StorePair(PairOutput& o, __m128i pointX, __m128i pointY, bool both, int force) {
    const __m128i xy = _mm_unpacklo_epi32(pointX, pointY);  // x0 y0 x1 y1
    // The point before each: the last one stored, then lane 0.
    const __m128i before =
        _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(o.last), _mm_castsi128_pd(xy), 1));
    const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(xy, before))) & ~force;
    o.outX[o.stored] = _mm_cvtsi128_si32(pointX);
    o.outY[o.stored] = _mm_cvtsi128_si32(pointY);
    o.stored += kKeepFirst[same];
    if (both) {
        o.outX[o.stored] = _mm_cvtsi128_si32(_mm_shuffle_epi32(pointX, 1));
        o.outY[o.stored] = _mm_cvtsi128_si32(_mm_shuffle_epi32(pointY, 1));
        o.stored += kKeepSecond[same];
        o.last = xy;
    } else {
        o.last = _mm_unpacklo_epi64(xy, xy);
    }
}

// The pairs of a run from point i on, then its last single point; `known` when point i
// is known to lie on the segment. Returns the index after the last point mapped.
template <bool Negate>
std::int32_t PairLoop(const Pair& c, const double* x, const double* y, std::int32_t i,
                      std::int32_t count, bool known, Output& out) {
    PairOutput o{out.outX, out.outY, out.stored, _mm_set_epi32(out.lastY, out.lastX, 0, 0)};
    // Nothing stored yet: the first point mapped is stored whatever it is.
    int force = out.stored == 0 ? 3 : 0;
    int knownLane = known ? 1 : 0;
    int on = 0;
    while (count - i >= 2) {
        const __m128d xs = _mm_loadu_pd(x + i);
        on = OnSegmentMask(c, xs) | knownLane;
        if (on != 3) {
            break;
        }
        __m128i pointX;
        __m128i pointY;
        MapPair<Negate>(c, xs, _mm_loadu_pd(y + i), pointX, pointY);
        StorePair(o, pointX, pointY, true, force);
        i += 2;
        knownLane = 0;
        force = 0;
    }
    if (i < count) {
        // The first point of a pair whose second lies elsewhere, or the last point alone.
        const bool pairEnded = count - i >= 2;
        const __m128d xs = _mm_load1_pd(x + i);
        if (pairEnded ? (on & 1) != 0 : (knownLane != 0 || (OnSegmentMask(c, xs) & 1) != 0)) {
            __m128i pointX;
            __m128i pointY;
            MapPair<Negate>(c, xs, _mm_load1_pd(y + i), pointX, pointY);
            StorePair(o, pointX, pointY, false, force);
            ++i;
        }
    }
    out.stored = o.stored;
    out.lastX = _mm_cvtsi128_si32(_mm_shuffle_epi32(o.last, 2));
    out.lastY = _mm_cvtsi128_si32(_mm_shuffle_epi32(o.last, 3));
    return i;
}

inline std::int32_t PairLoopFor(const Segment& s, const Pair& c, const double* x, const double* y,
                                std::int32_t i, std::int32_t count, bool known, Output& o) {
    return s.negate ? PairLoop<true>(c, x, y, i, count, known, o)
                    : PairLoop<false>(c, x, y, i, count, known, o);
}

std::int32_t RunSse2(const Segment& s, const double* x, const double* y, std::int32_t first,
                     std::int32_t count, Output& out) {
    const Pair c(s);
    return PairLoopFor(s, c, x, y, first, count, true, out);
}

#endif  // FILIGRA_MAP_SSE2

#if defined(FILIGRA_MAP_WIDE)

// Four points at a time; the rest of a run in pairs. The blends are masks and, or: GCC 12
// splits the packed blend into branches.
__attribute__((target("avx2"))) std::int32_t RunAvx2(const Segment& s, const double* x,
                                                     const double* y, std::int32_t first,
                                                     std::int32_t count, Output& out) {
    const Pair pair(s);
    Output o = out;
    const __m256d cum = _mm256_set1_pd(s.cum);
    const __m256d vertexX = _mm256_set1_pd(s.vertexX);
    const __m256d vertexY = _mm256_set1_pd(s.vertexY);
    const __m256d spanX = _mm256_set1_pd(s.spanX);
    const __m256d spanY = _mm256_set1_pd(s.spanY);
    const __m256d hereOffsetX = _mm256_set1_pd(s.hereOffsetX);
    const __m256d hereOffsetY = _mm256_set1_pd(s.hereOffsetY);
    const __m256d nextOffsetX = _mm256_set1_pd(s.nextOffsetX);
    const __m256d nextOffsetY = _mm256_set1_pd(s.nextOffsetY);
    const __m256d length = _mm256_set1_pd(s.length);
    const __m256d remaining = _mm256_set1_pd(s.remaining);
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d base = _mm256_set1_pd(s.base);
    const __m256d reaches = _mm256_set1_pd(s.reaches);
    const __m256d before = _mm256_set1_pd(s.before);
    std::int32_t i = first;
    bool known = true;
    while (count - i >= 4) {
        const __m256d xs = _mm256_loadu_pd(x + i);
        const __m256d on = _mm256_andnot_pd(_mm256_cmp_pd(before, xs, _CMP_GE_OQ),
                                            _mm256_cmp_pd(reaches, xs, _CMP_GE_OQ));
        if ((_mm256_movemask_pd(on) | (known ? 1 : 0)) != 0xF) {
            break;
        }
        const __m256d ys = _mm256_loadu_pd(y + i);
        const __m256d along = _mm256_sub_pd(xs, cum);
        const __m256d k = s.negate ? _mm256_xor_pd(ys, sign) : _mm256_sub_pd(base, ys);
        const __m256d ax = _mm256_mul_pd(k, hereOffsetX);
        const __m256d ay = _mm256_mul_pd(k, hereOffsetY);
        const __m256d bx = _mm256_add_pd(spanX, _mm256_mul_pd(k, nextOffsetX));
        const __m256d by = _mm256_add_pd(spanY, _mm256_mul_pd(k, nextOffsetY));
        const __m256d dx = _mm256_sub_pd(bx, ax);
        const __m256d dy = _mm256_sub_pd(by, ay);
        const __m256d copy =
            _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)));
        const __m256d ux = _mm256_div_pd(dx, copy);
        const __m256d uy = _mm256_div_pd(dy, copy);
        const __m256d t = _mm256_div_pd(
            _mm256_mul_pd(_mm256_sub_pd(_mm256_add_pd(along, length), remaining), copy), length);
        const __m256d px = _mm256_add_pd(_mm256_mul_pd(t, ux), ax);
        const __m256d py = _mm256_add_pd(_mm256_mul_pd(t, uy), ay);
        const __m256d keepA = _mm256_cmp_pd(copy, _mm256_setzero_pd(), _CMP_LE_OQ);
        const __m256d mx = _mm256_or_pd(_mm256_and_pd(keepA, ax), _mm256_andnot_pd(keepA, px));
        const __m256d my = _mm256_or_pd(_mm256_and_pd(keepA, ay), _mm256_andnot_pd(keepA, py));
        alignas(16) std::int32_t pointX[4];
        alignas(16) std::int32_t pointY[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(pointX),
                        _mm256_cvttpd_epi32(_mm256_add_pd(mx, vertexX)));
        _mm_store_si128(reinterpret_cast<__m128i*>(pointY),
                        _mm256_cvttpd_epi32(_mm256_add_pd(my, vertexY)));
        for (int lane = 0; lane < 4; ++lane) {
            Store(o, pointX[lane], pointY[lane]);
        }
        i += 4;
        known = false;
    }
    const std::int32_t end = PairLoopFor(s, pair, x, y, i, count, known, o);
    out = o;
    return end;
}

// Eight points at a time, the last of a run under a mask: the loads of a mask read no
// lane outside it, and the repeats are dropped by a compress and a masked store. (The
// zero-masked square root and conversion keep GCC 12's headers quiet in 32-bit builds.)
// `Negate`: the band offset of the one-sided alignment, -y; else base - y.
template <bool Negate>
__attribute__((target("avx512f,avx512vl"))) std::int32_t Avx512Run(const Segment& s,
                                                                   const double* x, const double* y,
                                                                   std::int32_t first,
                                                                   std::int32_t count,
                                                                   Output& out) {
    const __m512d cum = _mm512_set1_pd(s.cum);
    const __m512d vertexX = _mm512_set1_pd(s.vertexX);
    const __m512d vertexY = _mm512_set1_pd(s.vertexY);
    const __m512d spanX = _mm512_set1_pd(s.spanX);
    const __m512d spanY = _mm512_set1_pd(s.spanY);
    const __m512d hereOffsetX = _mm512_set1_pd(s.hereOffsetX);
    const __m512d hereOffsetY = _mm512_set1_pd(s.hereOffsetY);
    const __m512d nextOffsetX = _mm512_set1_pd(s.nextOffsetX);
    const __m512d nextOffsetY = _mm512_set1_pd(s.nextOffsetY);
    const __m512d length = _mm512_set1_pd(s.length);
    const __m512d remaining = _mm512_set1_pd(s.remaining);
    const __m512d base = _mm512_set1_pd(s.base);
    const __m512d reaches = _mm512_set1_pd(s.reaches);
    const __m512d before = _mm512_set1_pd(s.before);
    const __m512i sign = _mm512_set1_epi64(std::numeric_limits<std::int64_t>::min());
    std::int32_t* const outX = out.outX;
    std::int32_t* const outY = out.outY;
    std::int32_t stored = out.stored;
    // The points before the eight: lane 7 holds the last one stored. Kept in registers
    // from one eight to the next.
    __m256i lastX = _mm256_set1_epi32(out.lastX);
    __m256i lastY = _mm256_set1_epi32(out.lastY);
    int lastLane = 7;
    // Nothing stored yet: the first point mapped is stored whatever it is.
    unsigned force = stored == 0 ? 1u : 0u;
    unsigned known = 1;
    std::int32_t i = first;
    while (i < count) {
        const std::int32_t left = count - i;
        const __mmask8 present = left >= 8 ? 0xFF : static_cast<__mmask8>((1u << left) - 1);
        const __m512d xs = _mm512_maskz_loadu_pd(present, x + i);
        const unsigned on =
            (static_cast<unsigned>(_mm512_mask_cmp_pd_mask(present, reaches, xs, _CMP_GE_OQ) &
                                   ~_mm512_cmp_pd_mask(before, xs, _CMP_GE_OQ)) |
             known) &
            present;
        // The points of the run: those before the first that is off the segment.
        const int lanes = __builtin_ctz(~on);
        if (lanes == 0) {
            break;
        }
        const __mmask8 run = static_cast<__mmask8>((1u << lanes) - 1);
        const __m512d ys = _mm512_maskz_loadu_pd(run, y + i);
        const __m512d along = _mm512_sub_pd(xs, cum);
        const __m512d k = Negate
                              ? _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(ys), sign))
                              : _mm512_sub_pd(base, ys);
        const __m512d ax = _mm512_mul_pd(k, hereOffsetX);
        const __m512d ay = _mm512_mul_pd(k, hereOffsetY);
        const __m512d bx = _mm512_add_pd(spanX, _mm512_mul_pd(k, nextOffsetX));
        const __m512d by = _mm512_add_pd(spanY, _mm512_mul_pd(k, nextOffsetY));
        const __m512d dx = _mm512_sub_pd(bx, ax);
        const __m512d dy = _mm512_sub_pd(by, ay);
        const __m512d copy =
            _mm512_maskz_sqrt_pd(run, _mm512_add_pd(_mm512_mul_pd(dx, dx), _mm512_mul_pd(dy, dy)));
        const __m512d ux = _mm512_div_pd(dx, copy);
        const __m512d uy = _mm512_div_pd(dy, copy);
        const __m512d t = _mm512_div_pd(
            _mm512_mul_pd(_mm512_sub_pd(_mm512_add_pd(along, length), remaining), copy), length);
        const __m512d px = _mm512_add_pd(_mm512_mul_pd(t, ux), ax);
        const __m512d py = _mm512_add_pd(_mm512_mul_pd(t, uy), ay);
        // A copy of no length: the point is A.
        const __mmask8 keepA = _mm512_cmp_pd_mask(copy, _mm512_setzero_pd(), _CMP_LE_OQ);
        const __m256i pointX = _mm512_maskz_cvttpd_epi32(
            run, _mm512_add_pd(_mm512_mask_mov_pd(px, keepA, ax), vertexX));
        const __m256i pointY = _mm512_maskz_cvttpd_epi32(
            run, _mm512_add_pd(_mm512_mask_mov_pd(py, keepA, ay), vertexY));
        // Each point against the one before it, the first against the last one stored.
        const __m256i beforeX = _mm256_alignr_epi32(pointX, lastX, 7);
        const __m256i beforeY = _mm256_alignr_epi32(pointY, lastY, 7);
        const unsigned differs = (static_cast<unsigned>(_mm256_cmpneq_epi32_mask(pointX, beforeX) |
                                                        _mm256_cmpneq_epi32_mask(pointY, beforeY)) |
                                  force) &
                                 run;
        const int kept = __builtin_popcount(differs);
        const __mmask8 places = static_cast<__mmask8>((1u << kept) - 1);
        _mm256_mask_storeu_epi32(
            outX + stored, places,
            _mm256_maskz_compress_epi32(static_cast<__mmask8>(differs), pointX));
        _mm256_mask_storeu_epi32(
            outY + stored, places,
            _mm256_maskz_compress_epi32(static_cast<__mmask8>(differs), pointY));
        stored += kept;
        lastX = pointX;
        lastY = pointY;
        i += lanes;
        known = 0;
        force = 0;
        if (lanes < 8) {
            lastLane = lanes - 1;
            break;
        }
    }
    const __m256i lane = _mm256_set1_epi32(lastLane);
    out.stored = stored;
    out.lastX = _mm_cvtsi128_si32(_mm256_castsi256_si128(_mm256_permutexvar_epi32(lane, lastX)));
    out.lastY = _mm_cvtsi128_si32(_mm256_castsi256_si128(_mm256_permutexvar_epi32(lane, lastY)));
    return i;
}

__attribute__((target("avx512f,avx512vl"))) std::int32_t RunAvx512(const Segment& s,
                                                                   const double* x, const double* y,
                                                                   std::int32_t first,
                                                                   std::int32_t count,
                                                                   Output& out) {
    return s.negate ? Avx512Run<true>(s, x, y, first, count, out)
                    : Avx512Run<false>(s, x, y, first, count, out);
}

#endif  // FILIGRA_MAP_WIDE

#if defined(FILIGRA_MAP_SSE2)

// The two points of MapOnTwoSegments, lane 0 and lane 1, each with its segment's
// constants, by MapPair: false, nothing mapped, when either segment has no length.
bool MapTwoPacked(const Placement& placement, const std::int32_t index[2], const double along[2],
                  const double y[2], std::int32_t outX[2], std::int32_t outY[2]) {
    Segment ends[2];
    for (int end = 0; end < 2; ++end) {
        TakeBand(placement, ends[end]);
        TakeSegment(placement, index[end], ends[end]);
        ends[end].cum = 0.0;  // along is already along the remaining part: x - 0 is x
    }
    if (ends[0].flat || ends[1].flat) {
        return false;
    }
    const Pair c(ends[0], ends[1]);
    const __m128d xs = _mm_set_pd(along[1], along[0]);
    const __m128d ys = _mm_set_pd(y[1], y[0]);
    __m128i pointX;
    __m128i pointY;
    if (ends[0].negate) {
        MapPair<true>(c, xs, ys, pointX, pointY);
    } else {
        MapPair<false>(c, xs, ys, pointX, pointY);
    }
    outX[0] = _mm_cvtsi128_si32(pointX);
    outY[0] = _mm_cvtsi128_si32(pointY);
    outX[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(pointX, 1));
    outY[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(pointY, 1));
    return true;
}

#endif  // FILIGRA_MAP_SSE2

RunKernel KernelFunction(MapKernel kernel) {
    switch (kernel) {
#if defined(FILIGRA_MAP_WIDE)
        case MapKernel::kAvx512:
            return RunAvx512;
        case MapKernel::kAvx2:
            return RunAvx2;
#endif
#if defined(FILIGRA_MAP_SSE2)
        case MapKernel::kSse2:
            return RunSse2;
#endif
        default:
            return RunScalar;
    }
}

// No kernel chosen yet.
constexpr std::int32_t kUnchosen = -1;
std::atomic<std::int32_t> chosenKernel{kUnchosen};

// Room for a kernel's name and a little more: a longer value names none.
constexpr std::size_t kKernelNameRoom = 16;

}  // namespace

bool MapKernelAvailable(MapKernel kernel) {
    switch (kernel) {
        case MapKernel::kScalar:
            return true;
        case MapKernel::kSse2:
#if defined(FILIGRA_MAP_SSE2)
            return true;
#else
            return false;
#endif
        case MapKernel::kAvx2:
#if defined(FILIGRA_MAP_WIDE)
            // Reads the processor's features unless the runtime's constructor did already,
            // so that a library called before that constructor still finds them.
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2");
#else
            return false;
#endif
        case MapKernel::kAvx512:
#if defined(FILIGRA_MAP_WIDE)
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
#else
            return false;
#endif
    }
    return false;
}

MapKernel WidestMapKernel() {
    for (MapKernel kernel : {MapKernel::kAvx512, MapKernel::kAvx2, MapKernel::kSse2}) {
        if (MapKernelAvailable(kernel)) {
            return kernel;
        }
    }
    return MapKernel::kScalar;
}

const char* MapKernelName(MapKernel kernel) {
    switch (kernel) {
        case MapKernel::kScalar:
            return "scalar";
        case MapKernel::kSse2:
            return "sse2";
        case MapKernel::kAvx2:
            return "avx2";
        case MapKernel::kAvx512:
            return "avx512";
    }
    return "";
}

MapKernel MapKernelNamed(const char* value) {
    if (value != nullptr) {
        for (MapKernel kernel :
             {MapKernel::kScalar, MapKernel::kSse2, MapKernel::kAvx2, MapKernel::kAvx512}) {
            if (std::strcmp(value, MapKernelName(kernel)) == 0 && MapKernelAvailable(kernel)) {
                return kernel;
            }
        }
    }
    return WidestMapKernel();
}

MapKernel ActiveMapKernel() {
    std::int32_t kernel = chosenKernel.load(std::memory_order_relaxed);
    if (kernel == kUnchosen) {
        char value[kKernelNameRoom] = {};
        const bool set = platform::EnvironmentValue(kMapKernelVariable, value, sizeof value);
        kernel = static_cast<std::int32_t>(MapKernelNamed(set ? value : nullptr));
        chosenKernel.store(kernel, std::memory_order_relaxed);
    }
    return static_cast<MapKernel>(kernel);
}

void MapOnTwoSegments(const Placement& placement, const std::int32_t index[2],
                      const double along[2], const double y[2], std::int32_t outX[2],
                      std::int32_t outY[2]) {
#if defined(FILIGRA_MAP_SSE2)
    if (ActiveMapKernel() != MapKernel::kScalar &&
        MapTwoPacked(placement, index, along, y, outX, outY)) {
        return;
    }
#endif
    for (int end = 0; end < 2; ++end) {
        double px = along[end];
        double py = y[end];
        Shape::MapOnSegment(placement, index[end], px, py);
        const PathSegment& here = placement.segments[index[end]];
        outX[end] = detail::TruncToInt32(px + here.x);
        outY[end] = detail::TruncToInt32(py + here.y);
    }
}

std::int32_t MapPolylineWith(MapKernel kernel, Placement& placement, const double* x,
                             const double* y, std::int32_t count, std::int32_t* outX,
                             std::int32_t* outY) {
    placement.outputCount = 0;
    if (count < 1) {
        return 0;
    }
    std::int32_t segment = Shape::FindSegment(placement, x[0]);
    if (segment < 0) {
        return 0;
    }
    const RunKernel run = KernelFunction(MapKernelAvailable(kernel) ? kernel : WidestMapKernel());
    // Every field is set before it is read: the segment's at the first run (no segment is
    // cached yet), the bounds by takeBounds. (Clearing the whole record took longer than
    // a short shape's mapping.)
    Segment s;
    TakeBand(placement, s);
    const FrontSums* front = placement.frontSums;
    const double* sums = front != nullptr ? front->sums : nullptr;
    // Most points lie on the segment of the point before: the kept sum of that segment
    // and the reach both reach them, and the sum before the segment does not. The two
    // bounds say so in two compares: the lower of the sum and the reach, and the sum
    // before, each with the tolerance added (adding rounds monotonically, so the lower
    // reaches a distance exactly when both do). No number where there is no such bound:
    // it reaches nothing.
    constexpr double kNoBound = std::numeric_limits<double>::quiet_NaN();
    const auto takeBounds = [&](std::int32_t at) {
        s.reaches = kNoBound;
        s.before = kNoBound;
        if (sums != nullptr && at >= 0 && at < front->count) {
            s.reaches = (sums[at] < front->reach ? sums[at] : front->reach) + kPathEndTolerance;
            if (at > 0) {
                s.before = sums[at - 1] + kPathEndTolerance;
            }
        }
    };
    takeBounds(segment);
    std::int32_t cached = -1;  // the segment whose constants s holds
    Output o{outX, outY, 0, 0, 0};
    bool mapped = false;
    std::int32_t i = 0;
    while (i < count) {
        // Point i lies on `segment`.
        if (segment != cached) {
            s.cum = Shape::SumBefore(placement, segment);
            TakeSegment(placement, segment, s);
            cached = segment;
        }
        // A segment of no length maps every point to its offset A: the scalar kernel's
        // case, never a packed kernel's.
        i = (s.flat ? RunScalar : run)(s, x, y, i, count, o);
        mapped = true;
        // The next point on the path, and its segment.
        for (; i < count; ++i) {
            segment = Shape::FindSegmentFrom(placement, x[i], segment < 0 ? cached : segment);
            takeBounds(segment);
            if (segment >= 0) {
                break;
            }
            mapped = false;  // off the path: adds nothing, as the point before is kept
        }
    }
    // As MapPoint leaves them: output point 0 the last point mapped, the count that of the
    // last point.
    placement.segments[0].outX = o.lastX;
    placement.segments[0].outY = o.lastY;
    placement.outputCount = mapped ? 1 : 0;
    return o.stored;
}

std::int32_t Shape::MapPolyline(Placement& placement, const double* x, const double* y,
                                std::int32_t count, std::int32_t* outX, std::int32_t* outY) {
    return MapPolylineWith(ActiveMapKernel(), placement, x, y, count, outX, outY);
}

}  // namespace filigra
