/*
 * Maps pattern shapes from percent coordinates onto the front of a path, sets the pen for them,
 * and reads and writes the fields of their records. ScaleLine and MapPoint turn percentages into
 * drawing units, FindSegment and SumBefore split a distance into a segment and a rest, and
 * MapOnSegment or MapOnVertex gives a point relative to that segment's vertex. Results land in
 * outX and outY of placement.segments, the array that also holds the path, and outputCount tells
 * how many are valid. The sums behind frontSums are shared by the searches, which extend them as
 * needed, so they hold only while the remaining lengths stay the same. The field readers return 0
 * when the file ends inside a field; doubtful values are stored and told through FieldNotes.
 */
#include "pattern/shape.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "foundation/buffered_file.h"
#include "foundation/record_array.h"
#include "foundation/toolbox.h"
#include "host/drawlib.h"
#include "pattern/int_arith.h"
#include "pattern/map_polyline.h"
#include "pattern/token_reader.h"

namespace filigra {

namespace {

// ScalePoint: the factor times ten; 10 leaves the point, from 20 on a growth is added.
constexpr std::int32_t kScaleUnchanged = 10;
constexpr std::int32_t kScaleGrowthFrom = 20;
// The growth rises by one for each 2.0 of factor: tenths 21 to 40 add 1, 41 to 60 add 2, and
// exactly 20 still adds 0.
constexpr std::int32_t kScaleGrowthDivisor = 20;
// Pattern coordinates are percentages.
constexpr double kPercent = 100.0;
constexpr std::int32_t kPercentInt = 100;
// Every block the writer writes has these three fields.
constexpr std::int32_t kWrittenFieldCount = 3;

// Signed distance across the path of a pattern y (in drawing units).
double BandOffset(const Placement& placement, double y) {
    // The alignment decides where the band lies about the path. With bandWidth 10 and y 3 the
    // offsets are -3, 7 and 2 for case 1, case 2 and the default. y must already be scaled, so
    // that pattern 100 equals bandWidth.
    switch (placement.alignment) {
        case 1:
            return -y;
        case 2:
            return placement.bandWidth - y;
        default:
            return placement.bandWidth / 2.0 - y;
    }
}

// The slot counts output points and has nothing to do with the segment the point lies on. Only
// outX and outY are written, so the path data in the same element stays usable for further
// mapping.
void StoreOutput(Placement& placement, std::int32_t slot, double x, double y) {
    PathSegment& out = placement.segments[slot];
    out.outX = detail::TruncToInt32(x);
    out.outY = detail::TruncToInt32(y);
}

// The keyword is looked up before anything is written, so an unknown code leaves the file
// untouched. The callers put the value directly after the text, which means the table's text must
// carry whatever separates the two.
int WriteKeyword(BufferedFile& file, KeywordTable& keywords, std::int32_t code) {
    char text[KeywordEntry::kTextSize] = {};
    if (!keywords.TextOfCode(code, text)) {
        return 0;
    }
    return file.WriteChar('[') && file.WriteText(text);
}

// Collects an integer field's value up to its "]"; with an observer in the notes it
// also tells how the value was taken. false when the file ended.
bool CollectIntegerValue(BufferedFile& file, detail::Token& token, FieldNotes* notes) {
    if (notes == nullptr || notes->observer == nullptr) {
        return detail::CollectUntil(file, ']', token);
    }
    detail::TokenSpan span;
    if (!detail::CollectUntil<true>(file, ']', token, &span)) {
        return false;
    }
    notes->cut = span.cut;
    // A value without a first byte in its span is located by the span's start, so a cut still has
    // a position to report.
    notes->cutStart = span.first != detail::TokenSpan::kNone ? span.first : span.start;
    // The value is parsed here only for the report; the caller parses the token again to store it.
    detail::WatchValue(*notes->observer, notes->keyword, token, span, false,
                       Tools().ParseInt(token.text));
    return true;
}

// The list reader; watched, it also tells the observer how each value was taken.
template <bool kWatched>
std::int32_t ReadPoints(BufferedFile& file, ShapeRecord& record, FieldNotes* notes) {
    // Pairs past the sixteenth keep writing to this last slot, so a seventeenth pair replaces
    // x[15] and y[15] instead of running past the arrays. The record's pointCount is not touched
    // here.
    constexpr std::int32_t kLastPoint = kMaxShapePoints - 1;
    std::int32_t index = 0;
    bool onX = true;
    bool ended = false;
    std::int32_t pairs = 0;
    unsigned char c = 0;
    // Each round takes one value, ended by a comma, the closing bracket or a full token, and the
    // values alternate between x and y. A closing bracket right at the start of a round still
    // counts as a value, an empty one.
    do {
        detail::Token token;
        [[maybe_unused]] detail::TokenSpan span;
        ended = !file.ReadByte(&c);
        while (!ended && c != ']' && c != ',' && !token.Full()) {
            // Consumed already counts the byte just read, so its own offset is one less.
            if constexpr (kWatched) {
                span.Saw(file.Consumed() - 1, c);
            }
            token.Append(c);
            ended = !file.ReadByte(&c);
        }
        // A value cut off by the end of the file is not stored, though values stored before it
        // stay in the record.
        if (!ended) {
            if (notes != nullptr && !detail::HoldsNumber(token, true)) {
                notes->notANumber = true;
            }
            const double value = Tools().ParseReal(token.text);
            if (onX) {
                record.x[index] = value;
            } else {
                record.y[index] = value;
            }
            if constexpr (kWatched) {
                detail::WatchValue(*notes->observer, kKeywordPointList, token, span, true, value);
                if (token.Full() && c != ']' && c != ',') {
                    // The byte after the nineteenth is dropped; the next value starts after it.
                    const std::uint32_t at = file.Consumed();
                    notes->observer->OnFinding({PatternFindingKind::kTokenTooLong, span.first,
                                                at, kKeywordPointList, 0, value});
                }
            }
        }
        if (!onX) {
            ++pairs;
            if (index < kLastPoint) {
                ++index;
            }
        }
        onX = !onX;
    } while (!ended && c != ']');
    if (notes != nullptr) {
        if (pairs > kMaxShapePoints) {
            notes->tooManyPoints = true;
        }
        notes->pairs = pairs;
        // onX has already been flipped for the next value, so false here means the last one was an
        // x. For "1,2,3]" pairs is 1 and the list ends on x: x[1] is 3 while y[1] keeps its
        // earlier value.
        notes->endsOnX = !onX;
    }
    return ended ? 0 : 1;
}

}  // namespace

namespace detail {

// The C conversions leave end at the start of the text when they find no number. "12ab" therefore
// holds a number, while "ab" and an empty token do not; for reals "inf" and "nan" count as
// numbers.
bool HoldsNumber(const Token& token, bool real) {
    char* end = nullptr;
    if (real) {
        std::strtod(token.text, &end);
    } else {
        std::strtol(token.text, &end, 10);
    }
    return end != token.text;
}

namespace {

// How a token that holds a number was converted: true with the kind when not as written.
bool ReadOtherwise(const Token& token, bool real, double stored, PatternFindingKind* kind) {
    char* end = nullptr;
    // The conversions set errno on a range error but do not clear it on success, so an old ERANGE
    // would otherwise be taken for this token's.
    errno = 0;
    if (!real) {
        // Converting to 64 bits lets a number such as 3000000000 be seen whole and compared with
        // the 32-bit limits.
        const long long value = std::strtoll(token.text, &end, 10);
        // Leftover text is tested first, so a number that is both cut short and out of range is
        // reported as partly read.
        if (*end != '\0') {
            *kind = PatternFindingKind::kPartlyRead;
        } else if (errno == ERANGE || value > INT32_MAX || value < INT32_MIN) {
            *kind = PatternFindingKind::kOutOfRange;
        } else {
            return false;
        }
        return true;
    }
    // Where long double is wider than double, a tiny number such as 1e-400 stays nonzero here
    // while the stored double is 0.0, and that difference marks it as out of range. Where it is
    // not wider, ERANGE has to tell.
    const long double value = std::strtold(token.text, &end);
    if (*end != '\0') {
        *kind = PatternFindingKind::kPartlyRead;
    } else if (!std::isfinite(value) && errno != ERANGE) {
        *kind = PatternFindingKind::kNotFinite;  // "inf" or "nan" as written
    } else if (errno == ERANGE || !std::isfinite(stored) || (value != 0 && stored == 0.0)) {
        *kind = PatternFindingKind::kOutOfRange;
    } else {
        return false;
    }
    return true;
}

}  // namespace

void WatchValue(PatternReadObserver& observer, std::int32_t keyword, const Token& token,
                const TokenSpan& span, bool real, double stored) {
    // A span without a first byte has nothing to point at, so no finding is made.
    if (span.first == TokenSpan::kNone) {
        return;
    }
    const std::uint32_t end = span.last + 1;
    // The blank note does not exclude the second finding: one token can give both, the note first.
    if (span.BlankInside(token)) {
        observer.OnFinding({PatternFindingKind::kBlankInToken, span.first, end, keyword, 0, stored});
    }
    PatternFindingKind kind = PatternFindingKind::kPartlyRead;
    // A token without any number gives no finding here; the field readers mark it as notANumber in
    // their notes.
    if (HoldsNumber(token, real) && ReadOtherwise(token, real, stored, &kind)) {
        observer.OnFinding({kind, span.first, end, keyword, 0, stored});
    }
}

}  // namespace detail

// ---- virtual operations: the base does nothing ----

std::int32_t Shape::Validate(const ShapeRecord&) const { return -1; }

void Shape::Draw(std::int32_t, const ShapeRecord&, std::int32_t, std::int32_t) {}

// Draws nothing, but Validate is virtual, so a shape that overrides only Validate returns its own
// result through this call.
std::int32_t Shape::DrawAlternate(std::int32_t, const ShapeRecord& record, std::int32_t,
                                  std::int32_t) {
    return Validate(record);
}

void Shape::DrawInView(std::int32_t, const ShapeRecord&, ViewTransform&) {}

void Shape::DrawAlongPath(const ShapeRecord&, Placement&) {}

// A negative value cannot be a distance, so it marks that there is none.
double Shape::DistanceTo(const ShapeRecord&, std::int32_t, std::int32_t) { return -1.0; }

std::int32_t Shape::Write(BufferedFile&, KeywordTable&, const ShapeRecord&) { return 0; }

// ---- helpers ----

void Shape::ScalePoint(double factor, double& x, double& y) {
    // Comparing whole tenths makes factors from 1.0 up to just under 1.1 leave the point exactly
    // as it is. A factor of 2.5 gives 25 tenths: the point is multiplied by 2.5, then (25 - 1) /
    // 20 = 1 is added to both coordinates.
    const std::int32_t n = detail::TruncToInt32(factor * 10.0);
    if (n == kScaleUnchanged) {
        return;
    }
    x = factor * x;
    y = factor * y;
    if (n >= kScaleGrowthFrom) {
        // A whole number: the integer quotient is meant.
        // NOLINTNEXTLINE(bugprone-integer-division)
        const double growth = static_cast<double>((n - 1) / kScaleGrowthDivisor);
        x += growth;
        y += growth;
    }
}

// The multiplication comes before the division so that the percentage keeps its effect in whole
// numbers: 50 at 150 percent is 7500 / 100 = 75, whereas 150 / 100 taken first would leave a
// factor of 1. The origin is added last and is not scaled.
void Shape::ApplyView(std::int32_t x, std::int32_t y, ViewTransform& view) {
    view.outX = detail::AddWrap(
        detail::DivWrap(detail::MulWrap(x, view.scaleXPercent), kPercentInt), view.originX);
    view.outY = detail::AddWrap(
        detail::DivWrap(detail::MulWrap(y, view.scaleYPercent), kPercentInt), view.originY);
}

void Shape::PreparePen(const ShapeRecord& record, Placement& placement) {
    // The record's width is a percentage of the band, whose fraction is dropped first: band 12.7
    // and width 20 give 12 * 20 / 100 = 2. Thin results are raised to 1 so that the line stays
    // visible.
    std::int32_t w = detail::DivWrap(
        detail::MulWrap(detail::TruncToInt32(placement.bandWidth), record.width), kPercentInt);
    if (w < 1) {
        w = 1;
    }
    // penWidth remembers the width last set through this placement, and an equal width leaves pen
    // and brush alone. A new colour, or a pen changed elsewhere, takes effect here only once
    // penWidth differs from the computed width.
    if (w == placement.penWidth) {
        return;
    }
    placement.penWidth = w;
    Brush().enabled = 0;
    Brush().colour = 0;
    PenRecord& pen = Pen();
    pen.enabled = 1;
    pen.colour = PackColour(placement.red, placement.green, placement.blue);
    pen.width = w;
    pen.style = 0;
}

// Gives the first segment whose running sum of remaining lengths reaches the distance, or -1. With
// remaining lengths 10, 5 and 8 a distance of 12 gives index 1, and a distance of exactly 10 gives
// index 0. The placement is const, yet the sums behind frontSums are written through it.
std::int32_t Shape::FindSegment(const Placement& placement, double distance) {
    FrontSums* front = placement.frontSums;
    if (front == nullptr || front->sums == nullptr) {
        double sum = 0.0;
        for (std::int32_t i = 0; i < placement.segmentCount; ++i) {
            sum += placement.segments[i].remaining;
            if (sum + kPathEndTolerance >= distance) {
                return i;
            }
        }
        return -1;
    }
    // The same sums in the same order, kept: the record found is the one the walk above
    // finds. They never decrease (no remaining part is negative), so the first record that
    // reaches the distance is found by halving among those already added up.
    if (!(distance <= front->reach + kPathEndTolerance)) {
        return -1;  // beyond every sum (or no number), as the walk would find
    }
    const double* sums = front->sums;
    std::int32_t count = front->count;
    // When the last kept sum reaches the distance, the answer lies among the kept ones. The
    // halving keeps sums[high] reaching it and everything before low falling short, so low ends on
    // the first that does.
    if (count > 0 && sums[count - 1] + kPathEndTolerance >= distance) {
        std::int32_t low = 0;
        std::int32_t high = count - 1;
        while (low < high) {
            const std::int32_t middle = low + (high - low) / 2;
            if (sums[middle] + kPathEndTolerance >= distance) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        return low;
    }
    // Continues from the last kept sum, so each segment is added once however many searches
    // follow. The kept sums are not checked against the segments: count must go back before any
    // remaining length they cover is changed.
    double sum = count > 0 ? sums[count - 1] : 0.0;
    for (std::int32_t i = count; i < placement.segmentCount; ++i) {
        sum += placement.segments[i].remaining;
        front->sums[i] = sum;
        // Count moves with every stored sum, so the entries below it are valid whichever way the
        // loop is left.
        front->count = i + 1;
        if (sum + kPathEndTolerance >= distance) {
            return i;
        }
    }
    return -1;
}

namespace {

// A walk along the running sums longer than this halves instead.
constexpr std::int32_t kShortWalk = 8;

// The first of sums[low ... high] that reaches the distance, where sums[high] does and
// none before `low` does.
std::int32_t HalveSums(const double* sums, std::int32_t low, std::int32_t high, double distance) {
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        if (sums[middle] + kPathEndTolerance >= distance) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

}  // namespace

// Gives the path length in front of segment index, 0.0 for the first. After a successful
// FindSegment with kept sums, the sum needed here is already stored; otherwise it is added up
// again in the same order, which gives the same value.
double Shape::SumBefore(const Placement& placement, std::int32_t index) {
    const FrontSums* front = placement.frontSums;
    if (index > 0 && front != nullptr && front->sums != nullptr && front->count >= index) {
        return front->sums[index - 1];
    }
    double sum = 0.0;
    for (std::int32_t i = 0; i < index; ++i) {
        sum += placement.segments[i].remaining;
    }
    return sum;
}

// Gives the same result as FindSegment but starts looking near `from`, which is cheap when
// successive distances lie close together. `from` is only a hint: it is clamped to the kept sums,
// and a wrong one costs time, not correctness.
std::int32_t Shape::FindSegmentFrom(const Placement& placement, double distance,
                                    std::int32_t from) {
    FrontSums* front = placement.frontSums;
    if (front == nullptr || front->sums == nullptr) {
        return FindSegment(placement, distance);
    }
    if (!(distance <= front->reach + kPathEndTolerance)) {
        return -1;
    }
    // The sums never decrease, so the record sought is the first that reaches the
    // distance: before `from` when the one before it does, else at or after it.
    const double* sums = front->sums;
    const std::int32_t count = front->count;
    std::int32_t i = from < 0 ? 0 : (from > count ? count : from);
    // The sum before i already reaches the distance, so the answer is earlier. Stopping at the
    // first i whose predecessor falls short keeps the lowest index when segments of no length
    // repeat a sum.
    if (i > 0 && sums[i - 1] + kPathEndTolerance >= distance) {
        for (std::int32_t steps = 0; i > 0 && sums[i - 1] + kPathEndTolerance >= distance;
             ++steps) {
            // After eight steps back the answer can still be anywhere from 0 to i - 1, and sums[i
            // - 1] is known to reach the distance, as HalveSums requires.
            if (steps == kShortWalk) {
                return HalveSums(sums, 0, i - 1, distance);
            }
            --i;
        }
        return i;
    }
    for (std::int32_t steps = 0; i < count; ++steps, ++i) {
        if (sums[i] + kPathEndTolerance >= distance) {
            return i;
        }
        // The last kept sum is tested first because HalveSums needs an upper end that reaches the
        // distance; if it does not, the answer lies past the kept sums.
        if (steps == kShortWalk && sums[count - 1] + kPathEndTolerance >= distance) {
            return HalveSums(sums, i, count - 1, distance);
        }
    }
    // Past the sums added up so far: add further ones, as FindSegment does.
    double sum = count > 0 ? sums[count - 1] : 0.0;
    for (i = count; i < placement.segmentCount; ++i) {
        sum += placement.segments[i].remaining;
        front->sums[i] = sum;
        front->count = i + 1;
        if (sum + kPathEndTolerance >= distance) {
            return i;
        }
    }
    return -1;
}

// Turns x, measured from the start of the segment's remaining part, and y, the scaled pattern y,
// into a point relative to the segment's vertex. The caller adds the vertex. The point is placed
// on the segment's offset copy, the line from A to B.
void Shape::MapOnSegment(const Placement& placement, std::int32_t index, double& x, double& y) {
    const PathSegment& here = placement.segments[index];
    // The last vertex of the remaining path has no segment after it; its offset copy
    // is then the single point A.
    const bool hasNext = index + 1 < placement.segmentCount;
    const PathSegment& next = hasNext ? placement.segments[index + 1] : here;
    const double k = BandOffset(placement, y);
    const double ax = k * here.offsetX;
    const double ay = k * here.offsetY;
    // B is the next vertex moved by its own offset and measured from this vertex, so A and B share
    // one origin.
    const double bx = next.x - here.x + k * next.offsetX;
    const double by = next.y - here.y + k * next.offsetY;
    double ux = 0.0;
    double uy = 0.0;
    const double length = Tools().UnitDirection(ax, ay, bx, by, &ux, &uy);
    // Without a length there is no direction and nothing to divide by, so the point falls on A.
    if (length <= 0.0 || here.length <= 0.0) {
        x = ax;
        y = ay;
        return;
    }
    // The part already used up is added first, then the distance is stretched to the offset copy's
    // length. With length 10, remaining 6, offset length 12 and x 2: (2 + 10 - 6) * 12 / 10 = 7.2
    // from A.
    const double t = (x + here.length - here.remaining) * length / here.length;
    x = t * ux + ax;
    y = t * uy + ay;
}

// Places the point straight from a vertex's offset, without the stretching of MapOnSegment.
// Direction and offset may come from different segments, and the result is relative to the vertex,
// which the caller adds.
void Shape::MapOnVertex(const Placement& placement, std::int32_t dirIndex, std::int32_t offsetIndex,
                        double& x, double& y) {
    const double k = BandOffset(placement, y);
    const PathSegment& dir = placement.segments[dirIndex];
    const PathSegment& at = placement.segments[offsetIndex];
    const double along = x;
    x = along * dir.dirX + k * at.offsetX;
    y = along * dir.dirY + k * at.offsetY;
}

void Shape::ScaleLine(const Placement& placement, double x1, double y1, double x2, double y2,
                      ScaledLine& line) {
    // MapScaledLine walks the path only forwards, so the end with the smaller x has to come first.
    Tools().OrderByX(&x1, &y1, &x2, &y2);
    // With patternLength 50 and bandWidth 20 the point (40, 25) becomes (20, 5). The result
    // depends on these two sizes and not on the segments, so one scaled line can be mapped again
    // as the path front moves on.
    line.x1 = x1 * placement.patternLength / kPercent;
    line.x2 = x2 * placement.patternLength / kPercent;
    line.y1 = y1 * placement.bandWidth / kPercent;
    line.y2 = y2 * placement.bandWidth / kPercent;
    line.ux = 0.0;
    line.uy = 0.0;
    // The direction is taken after scaling, because x and y are scaled by different amounts and
    // the slope changes with them.
    Tools().UnitDirection(line.x1, line.y1, line.x2, line.y2, &line.ux, &line.uy);
}

void Shape::MapLine(Placement& placement, double x1, double y1, double x2, double y2) {
    ScaledLine line{};
    ScaleLine(placement, x1, y1, x2, y2, line);
    MapScaledLine(placement, line);
}

void Shape::MapScaledLine(Placement& placement, const ScaledLine& line) {
    double x1 = line.x1;
    double y1 = line.y1;
    const double x2 = line.x2;
    const double y2 = line.y2;
    const double ux = line.ux;
    const double uy = line.uy;
    // Cleared before the searches, so a line with either end beyond the path leaves no output at
    // all, not even a part of it.
    placement.outputCount = 0;
    std::int32_t s = FindSegment(placement, x1);
    if (s < 0) {
        return;
    }
    // The end lies at or after the start: the walk from the start's segment finds it.
    const std::int32_t e = FindSegmentFrom(placement, x2, s);
    if (e < 0) {
        return;
    }
    double cum = SumBefore(placement, s);
    // The two ends are mapped together once the vertices between them are: the start
    // into output point 0.
    const std::int32_t index[2] = {s, e};
    // The start's values are captured now because the loop below moves s, cum, x1 and y1 on to
    // each vertex.
    double along[2] = {x1 - cum, 0.0};
    double across[2] = {y1, y2};
    std::int32_t stored = 1;

    // Adds a point for every vertex between the two ends, so that the line bends with the path.
    // With remaining lengths 10 and 10, a line from 2 to 14 crosses one vertex at 10: slot 0 takes
    // the start, slot 1 the vertex and slot 2 the end, 4 along the second segment. The ux test
    // keeps the division below from dividing by zero.
    while (s < e && ux != 0.0) {
        cum += placement.segments[s].remaining;
        // t is the distance along the pattern line to the vertex, and t * uy is the change of y
        // over it. x1 and y1 then stand at the vertex, so the next round measures from there.
        const double t = (cum - x1) / ux;
        x1 = cum;
        y1 = y1 + t * uy;
        ++s;
        double vx = 0.0;
        double vy = y1;
        MapOnVertex(placement, s, s, vx, vy);
        StoreOutput(placement, stored++, vx + placement.segments[s].x,
                    vy + placement.segments[s].y);
    }

    along[1] = x2 - cum;
    std::int32_t endX[2];
    std::int32_t endY[2];
    MapOnTwoSegments(placement, index, along, across, endX, endY);
    placement.segments[0].outX = endX[0];
    placement.segments[0].outY = endY[0];
    placement.segments[stored].outX = endX[1];
    placement.segments[stored].outY = endY[1];
    ++stored;
    placement.outputStart = 0;
    placement.outputCount = stored;
}

// The single point goes through the same steps as a line's end and lands in output slot 0; beyond
// the path outputCount stays 0.
void Shape::MapPoint(Placement& placement, double x, double y) {
    x = x * placement.patternLength / kPercent;
    y = y * placement.bandWidth / kPercent;
    placement.outputCount = 0;
    const std::int32_t s = FindSegment(placement, x);
    if (s < 0) {
        return;
    }
    const double cum = SumBefore(placement, s);
    double px = x - cum;
    double py = y;
    MapOnSegment(placement, s, px, py);
    StoreOutput(placement, 0, px + placement.segments[s].x, py + placement.segments[s].y);
    placement.outputCount = 1;
}

// Sets brush and pen on every call and leaves a placement's penWidth alone, so PreparePen does not
// notice the change.
void Shape::SetRecordPen(const ShapeRecord& record, std::int32_t width, std::int32_t style) {
    Brush().enabled = 0;
    Brush().colour = 0;
    PenRecord& pen = Pen();
    pen.enabled = 1;
    pen.colour = PackColour(record.red, record.green, record.blue);
    pen.width = width;
    pen.style = style;
}

std::int32_t Shape::ScaledPenWidth(const ShapeRecord& record) {
    std::int32_t factor = detail::TruncToInt32(record.scale);
    if (factor < 1) {
        factor = 1;
    }
    return detail::MulWrap(factor, record.width);
}

// ---- field readers and writers ----

std::int32_t Shape::ReadWidth(BufferedFile& file, ShapeRecord& record, FieldNotes* notes) {
    detail::Token token;
    // When the file ends inside the value, the record keeps the width it had.
    if (!CollectIntegerValue(file, token, notes)) {
        return 0;
    }
    if (notes != nullptr && !detail::HoldsNumber(token, false)) {
        notes->notANumber = true;
    }
    record.width = Tools().ParseInt(token.text);
    return 1;
}

std::int32_t Shape::ReadPointCount(BufferedFile& file, ShapeRecord& record, FieldNotes* notes) {
    detail::Token token;
    if (!CollectIntegerValue(file, token, notes)) {
        return 0;
    }
    if (notes != nullptr && !detail::HoldsNumber(token, false)) {
        notes->notANumber = true;
    }
    std::int32_t count = Tools().ParseInt(token.text);
    // A record holds 16 points: a larger count keeps the shape with the points it has.
    if (count > kMaxShapePoints) {
        count = kMaxShapePoints;
        if (notes != nullptr) {
            notes->tooManyPoints = true;
        }
    }
    record.pointCount = count;
    return 1;
}

std::int32_t Shape::ReadPointList(BufferedFile& file, ShapeRecord& record, FieldNotes* notes) {
    // The choice is made once per list, so the byte loop without an observer carries no position
    // tracking.
    if (notes != nullptr && notes->observer != nullptr) {
        return ReadPoints<true>(file, record, notes);
    }
    return ReadPoints<false>(file, record, notes);
}

std::int32_t Shape::WriteFieldCount(BufferedFile& file, std::int32_t count) {
    return file.WriteChar('[') && file.WriteInt(count) && file.WriteChar(']');
}

std::int32_t Shape::WriteWidth(BufferedFile& file, KeywordTable& keywords,
                               const ShapeRecord& record) {
    return WriteKeyword(file, keywords, kKeywordWidth) && file.WriteInt(record.width) &&
           file.WriteChar(']');
}

std::int32_t Shape::WritePointCount(BufferedFile& file, KeywordTable& keywords,
                                    const ShapeRecord& record) {
    return WriteKeyword(file, keywords, kKeywordPointCount) && file.WriteInt(record.pointCount) &&
           file.WriteChar(']');
}

// Writes the pairs as x,y,x,y and the closing bracket. UsablePoints sets the count, and with no
// usable points the bracket follows the keyword directly.
std::int32_t Shape::WritePointList(BufferedFile& file, KeywordTable& keywords,
                                   const ShapeRecord& record) {
    if (!WriteKeyword(file, keywords, kKeywordPointList)) {
        return 0;
    }
    const std::int32_t count = UsablePoints(record);
    for (std::int32_t i = 0; i < count; ++i) {
        if (!file.WriteReal(record.x[i]) || !file.WriteChar(',') || !file.WriteReal(record.y[i])) {
            return 0;
        }
        // No comma may follow the last y: ReadPoints would take what comes after it as one more,
        // empty x.
        if (i + 1 < count && !file.WriteChar(',')) {
            return 0;
        }
    }
    return file.WriteChar(']');
}

std::int32_t Shape::WriteBlock(BufferedFile& file, KeywordTable& keywords, std::int32_t headerCode,
                               const ShapeRecord& record) {
    char header[KeywordEntry::kTextSize] = {};
    if (!keywords.TextOfCode(headerCode, header)) {
        return 0;
    }
    // The fields follow the header in this order on one line, and the first failed write stops the
    // rest. The number written must match the fields that follow, so a new field needs
    // kWrittenFieldCount raised too. The record's scale and colour are not part of the block.
    return file.WriteText(header) && WriteFieldCount(file, kWrittenFieldCount) &&
           WriteWidth(file, keywords, record) && WritePointCount(file, keywords, record) &&
           WritePointList(file, keywords, record) && file.WriteNewLine();
}

}  // namespace filigra
