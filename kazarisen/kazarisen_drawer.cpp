// The decorative-line worker: choosing and reading the definition, preparing the path,
// laying the patterns unit by unit.
#include "kazarisen/kazarisen_drawer.h"

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/toolbox.h"
#include "kazarisen/definition_modes.h"
#include "kazarisen/path_memory.h"

namespace filigra {
namespace {

constexpr std::int32_t kAlignmentCentred = 0;
constexpr std::int32_t kAlignmentOppositeSide = 1;
constexpr std::int32_t kAlignmentOffsetSide = 2;

// A line is laid as a start unit, middle units and an end unit; a line too short for a
// middle unit is the start and the end, each half of it.
constexpr std::int32_t kStartAndEndUnits = 2;
constexpr std::int32_t kFewestUnitsWithMiddle = kStartAndEndUnits + 1;

// The colour of a line whose definition is unusable.
constexpr std::int32_t kWarningRed = 255;

// Where the incoming and outgoing directions sum to less than this, the path turns back
// onto itself: the sum has no direction (exactly opposite directions, or opposite up to
// rounding), and the joint keeps the incoming segment's normal so that the band stays
// continuous.
constexpr double kTurnBackTolerance = 1e-9;

// A share of the whole path's length by which the bound of the running sums of the
// remaining path (FrontSums::reach) exceeds its length.
constexpr double kReachMargin = 1e-6;

// The cull's sizes and fronts are compared in 64 bits; values beyond this are clamped
// (they are far outside any rectangle of 32-bit coordinates either way), so that the
// reach and the sums stay within 64 bits.
constexpr double kCullLimit = 1152921504606846976.0;  // 2^60

// Truncates toward zero, clamped to +-2^60; NaN gives 0.
std::int64_t TruncateClamped(double value) {
    if (!(value == value)) {
        return 0;
    }
    if (value >= kCullLimit) {
        return static_cast<std::int64_t>(kCullLimit);
    }
    if (value <= -kCullLimit) {
        return -static_cast<std::int64_t>(kCullLimit);
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace

KazariSenDrawer::KazariSenDrawer() = default;

KazariSenDrawer::~KazariSenDrawer() { FreeSegments(); }

void KazariSenDrawer::FreeSegments() {
    GivePathArrays(arrays_);
    arrays_ = PathArrays{};
    segments_ = nullptr;
    sums_ = nullptr;
    placement_.frontSums = nullptr;
    front_ = 0;
    segmentCount_ = 0;
}

int KazariSenDrawer::Draw(KazariSenParams* params) {
    params_ = params;
    // A record that fails a check is refused before anything, its folder included, is
    // touched. Without vertices there is no path to read.
    if (params == nullptr || params->definitionName == nullptr || params->vertexCount < 2 ||
        params->vertices == nullptr || params->patternLengthBase < kSmallestBase ||
        params->bandWidthBase < kSmallestBase) {
        return 0;
    }
    Tools().DefaultFolder(params->folder, sizeof params->folder);
    placement_.alignment = kAlignmentCentred;
    ChooseDefinitionFile();
    int ok = definition_.Load();
    if (ok != 0) {
        ok = definition_.IsComplete();
    }
    LayPatterns(ok);
    return ok;
}

// A path that names no file (a name or folder too long for its fields) cannot be opened:
// the line is then drawn as unusable. A numbered mode's thousands choose the alignment.
void KazariSenDrawer::ChooseDefinitionFile() {
    FormDefinitionPath(*params_, definition_.Path());
    const std::int32_t mode = params_->definitionMode;
    if (mode >= kFirstNumberedMode) {
        const std::int32_t thousands = mode / kNumberedModeRange;
        if (thousands == kThousandsOppositeSide) {
            placement_.alignment = kAlignmentOppositeSide;
        } else if (thousands == kThousandsOffsetSide) {
            placement_.alignment = kAlignmentOffsetSide;
        }
    }
}

void KazariSenDrawer::PreparePath() {
    FreeSegments();
    if (params_ == nullptr || params_->vertices == nullptr || params_->vertexCount < 1) {
        return;
    }
    // Room for one record more than there are vertices: the output points of a shape
    // that crosses every vertex. An array beyond the library's limit, or one that cannot
    // be had, leaves no path: nothing is drawn.
    const std::size_t records = static_cast<std::size_t>(params_->vertexCount) + 1;
    if (records > kMaxSegmentBytes / sizeof(PathSegment)) {
        return;
    }
    // Every record is written once, in one pass over the array: a long path's array is far
    // larger than the processor's cache, and each further pass would fetch it again.
    // The arrays of an earlier call where they have the room (records and sums are all
    // written before they are read).
    arrays_ = TakePathArrays(records);
    segments_ = arrays_.segments;
    if (segments_ == nullptr) {
        return;
    }
    sums_ = arrays_.sums;
    const IntPoint* vertices = params_->vertices;
    double total = 0.0;
    // The quarter turn of the latest segment's direction, before a joint replaced it: the
    // last vertex repeats it.
    double turnedX = 0.0;
    double turnedY = 0.0;
    std::int32_t count = 0;
    // The first record whose segment is not finished: segments are finished two at a time.
    std::int32_t unfinished = 0;
    for (std::int32_t i = 0; i < params_->vertexCount; ++i) {
        if (i > 0 && vertices[i].x == vertices[i - 1].x && vertices[i].y == vertices[i - 1].y) {
            continue;
        }
        PathSegment& next = segments_[count];
        next = PathSegment{};
        next.x = vertices[i].x;
        next.y = vertices[i].y;
        ++count;
        if (count - unfinished == 3) {
            FinishPair(unfinished, &total, &turnedX, &turnedY);
            unfinished += 2;
        }
    }
    if (count - unfinished == 2) {
        total += FinishSegment(unfinished, &turnedX, &turnedY);
    }
    for (std::size_t r = static_cast<std::size_t>(count); r < records; ++r) {
        segments_[r] = PathSegment{};
    }
    segmentCount_ = count;
    if (count < 2) {
        return;
    }
    totalLength_ = total;
    PathSegment& last = segments_[count - 1];
    const PathSegment& beforeLast = segments_[count - 2];
    last.dirX = beforeLast.dirX;
    last.dirY = beforeLast.dirY;
    last.offsetX = turnedX;
    last.offsetY = turnedY;

    remainingLength_ = totalLength_;
    const double width = definition_.GetWidth();
    unitLength_ = width * params_->patternLengthBase / kDesignWidth;
    bandWidth_ = width * params_->bandWidthBase / kDesignWidth;
    // A quotient that is no number or does not fit 32 bits (no unit length, a tiny or
    // an infinite one) counts as below 3; it is never converted.
    const double units = (totalLength_ + unitLength_ - 1.0) / unitLength_;
    unitCount_ = TruncatesToInt32(units) ? static_cast<std::int32_t>(units) : 0;
    if (unitCount_ < kFewestUnitsWithMiddle) {
        unitLength_ = totalLength_ / kStartAndEndUnits;
        unitCount_ = kStartAndEndUnits;
    } else {
        unitLength_ = totalLength_ / unitCount_;
    }

    placement_.passValue = params_->passValue;
    placement_.patternLength = unitLength_;
    placement_.bandWidth = bandWidth_;
    placement_.segments = segments_;
    placement_.segmentCount = segmentCount_;
    placement_.limitRect = params_->limitRect;
    placement_.red = params_->lineRed;
    placement_.green = params_->lineGreen;
    placement_.blue = params_->lineBlue;
}

// The segment from record `index` to the next, which holds its vertex already: its length
// and direction, the quarter turn of the direction (also left in *turnedX, *turnedY), and
// at a joint (every record but the first) the offset: the normal of the mean of the
// incoming and outgoing directions, of unit length, so the band is not widened at corners.
// Returns the length.
double KazariSenDrawer::FinishSegment(std::int32_t index, double* turnedX, double* turnedY) {
    const ToolBox& tools = Tools();
    PathSegment& s = segments_[index];
    const PathSegment& next = segments_[index + 1];
    double ux = 0.0;
    double uy = 0.0;
    const double d = tools.UnitDirection(s.x, s.y, next.x, next.y, &ux, &uy);
    s.length = d;
    s.remaining = d;
    s.dirX = ux;
    s.dirY = uy;
    s.offsetX = ux;
    s.offsetY = uy;
    tools.RotateQuarter(0.0, 0.0, &s.offsetX, &s.offsetY);
    s.consumed = 0.0;
    *turnedX = s.offsetX;
    *turnedY = s.offsetY;
    if (index > 0) {
        const PathSegment& in = segments_[index - 1];
        double jx = in.dirX;
        double jy = in.dirY;
        double mx = 0.0;
        double my = 0.0;
        if (tools.UnitDirection(-in.dirX, -in.dirY, s.dirX, s.dirY, &mx, &my) >=
            kTurnBackTolerance) {
            jx = mx;
            jy = my;
        }
        s.offsetX = jy;
        s.offsetY = -jx;
    }
    return d;
}

void KazariSenDrawer::FinishPair(std::int32_t index, double* total, double* turnedX,
                                 double* turnedY) {
#if defined(__SSE2__)
    // The segments' directions do not depend on each other, nor do the joints' once both
    // directions are known: each lane does FinishSegment's operations for its record.
    PathSegment& first = segments_[index];
    PathSegment& second = segments_[index + 1];
    const PathSegment& after = segments_[index + 2];
    const __m128d zero = _mm_setzero_pd();
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d dx = _mm_sub_pd(_mm_set_pd(after.x, second.x), _mm_set_pd(second.x, first.x));
    const __m128d dy = _mm_sub_pd(_mm_set_pd(after.y, second.y), _mm_set_pd(second.y, first.y));
    const __m128d d = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)));
    // No direction where there is no length.
    const __m128d long1 = _mm_cmpgt_pd(d, zero);
    const __m128d ux = _mm_and_pd(long1, _mm_div_pd(dx, d));
    const __m128d uy = _mm_and_pd(long1, _mm_div_pd(dy, d));
    // The quarter turn about the origin: (0 + uy, 0 - ux).
    __m128d offsetX = _mm_add_pd(zero, uy);
    __m128d offsetY = _mm_sub_pd(zero, ux);
    alignas(16) double lanes[2];
    _mm_store_pd(lanes, offsetX);
    *turnedX = lanes[1];
    _mm_store_pd(lanes, offsetY);
    *turnedY = lanes[1];
    // The joints: the incoming direction is the record before's, then the first's.
    const PathSegment& in = segments_[index > 0 ? index - 1 : index];
    const __m128d inX = _mm_unpacklo_pd(_mm_set_sd(in.dirX), ux);
    const __m128d inY = _mm_unpacklo_pd(_mm_set_sd(in.dirY), uy);
    const __m128d mdx = _mm_sub_pd(ux, _mm_xor_pd(inX, sign));
    const __m128d mdy = _mm_sub_pd(uy, _mm_xor_pd(inY, sign));
    const __m128d md = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(mdx, mdx), _mm_mul_pd(mdy, mdy)));
    const __m128d long2 = _mm_cmpgt_pd(md, zero);
    const __m128d mx = _mm_and_pd(long2, _mm_div_pd(mdx, md));
    const __m128d my = _mm_and_pd(long2, _mm_div_pd(mdy, md));
    const __m128d turns = _mm_cmpge_pd(md, _mm_set1_pd(kTurnBackTolerance));
    const __m128d jx = _mm_or_pd(_mm_and_pd(turns, mx), _mm_andnot_pd(turns, inX));
    const __m128d jy = _mm_or_pd(_mm_and_pd(turns, my), _mm_andnot_pd(turns, inY));
    // The first record of the path has no joint.
    const __m128d joint = index > 0 ? _mm_castsi128_pd(_mm_set1_epi32(-1))
                                    : _mm_castsi128_pd(_mm_set_epi32(-1, -1, 0, 0));
    offsetX = _mm_or_pd(_mm_and_pd(joint, jy), _mm_andnot_pd(joint, offsetX));
    offsetY = _mm_or_pd(_mm_and_pd(joint, _mm_xor_pd(jx, sign)), _mm_andnot_pd(joint, offsetY));
    // Lane 0 into the first record's field, lane 1 into the second's.
    const auto put = [&first, &second](double PathSegment::*field, __m128d both) {
        _mm_storel_pd(&(first.*field), both);
        _mm_storeh_pd(&(second.*field), both);
    };
    put(&PathSegment::length, d);
    put(&PathSegment::remaining, d);
    put(&PathSegment::dirX, ux);
    put(&PathSegment::dirY, uy);
    put(&PathSegment::offsetX, offsetX);
    put(&PathSegment::offsetY, offsetY);
    first.consumed = 0.0;
    second.consumed = 0.0;
    _mm_store_pd(lanes, d);
    *total += lanes[0];
    *total += lanes[1];
#else
    *total += FinishSegment(index, turnedX, turnedY);
    *total += FinishSegment(index + 1, turnedX, turnedY);
#endif
}

void KazariSenDrawer::LayPatterns(int valid) {
    PreparePath();
    if (segmentCount_ < 2) {
        return;
    }
    if (!(unitLength_ >= kShortestUnit)) {
        return;
    }
    if (valid == 0) {
        placement_.red = kWarningRed;
        placement_.green = 0;
        placement_.blue = 0;
    }
    placement_.penWidth = -1;
    LayStart();
    LayMiddles();
    LayEnd();
}

int KazariSenDrawer::LoadPart(const PathParts& parts) {
    if (pattern_.LoadFromEntry(parts, params_->folder) != 0) {
        return 1;
    }
    return pattern_.LoadFallbackCross() != 0 ? 1 : 0;
}

void KazariSenDrawer::PlaceFront() {
    placement_.segmentCount = segmentCount_;
    placement_.segments = Segments();
    // A new front: the sums of the one before no longer hold.
    frontSums_.sums = sums_;
    frontSums_.count = 0;
    // Above every running sum of the remaining parts: the rounding of the sums and of the
    // lengths taken off is far below this margin.
    frontSums_.reach = remainingLength_ + totalLength_ * kReachMargin + 1.0;
    placement_.frontSums = sums_ != nullptr ? &frontSums_ : nullptr;
}

void KazariSenDrawer::LayStart() {
    if (LoadPart(definition_.StartPattern()) == 0) {
        return;
    }
    PlaceFront();
    DrawUnit();
    AdvanceByUnit();
}

void KazariSenDrawer::LayMiddles() {
    if (unitCount_ < kFewestUnitsWithMiddle) {
        return;
    }
    if (LoadPart(definition_.MiddlePattern()) == 0) {
        return;
    }
    const std::int32_t middles = unitCount_ - kStartAndEndUnits;
    for (std::int32_t i = 0; i < middles && segmentCount_ > 1; ++i) {
        PlaceFront();
        DrawUnit();
        AdvanceByUnit();
    }
}

void KazariSenDrawer::LayEnd() {
    if (LoadPart(definition_.EndPattern()) == 0) {
        return;
    }
    if (segmentCount_ >= 2) {
        PlaceFront();
        DrawUnit();
    }
}

void KazariSenDrawer::DrawUnit() {
    if (segments_ == nullptr || segmentCount_ < 1) {
        return;  // no path prepared
    }
    const IntRect* limit = placement_.limitRect;
    if (limit != nullptr) {
        // The reach of a pattern around its front: one and a half times its larger size.
        const double size = placement_.patternLength < placement_.bandWidth
                                ? placement_.bandWidth
                                : placement_.patternLength;
        const std::int64_t reach = TruncateClamped(size) * 3 / 2;
        const PathSegment& front = *Segments();
        const std::int64_t cx = TruncateClamped(front.consumed * front.dirX + front.x);
        const std::int64_t cy = TruncateClamped(front.consumed * front.dirY + front.y);
        if (cx + reach < limit->left || cx - reach > limit->right || cy + reach < limit->top ||
            cy - reach > limit->bottom) {
            return;
        }
    }
    pattern_.DrawAtPlacement(placement_);
}

void KazariSenDrawer::AdvanceByUnit() {
    if (segments_ == nullptr) {
        return;
    }
    PathSegment* path = Segments();
    const double unit = unitLength_;
    double covered = 0.0;
    std::int32_t i = 0;
    while (i < segmentCount_ && covered + path[i].remaining < unit) {
        covered += path[i].remaining;
        ++i;
    }
    if (i == segmentCount_) {
        return;  // less than one unit of path is left
    }
    path[i].remaining = covered + path[i].remaining - unit;
    path[i].consumed = path[i].consumed + (unit - covered);
    // The records passed over are dropped by moving the front past them.
    front_ += i;
    segmentCount_ -= i;
    remainingLength_ -= unit;
}

}  // namespace filigra
