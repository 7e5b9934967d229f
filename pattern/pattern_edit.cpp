// Editing a pattern: changing and removing records, drawing directly and through the
// view, highlighting, point markers and hit tests.
#include <cstring>

#include "foundation/toolbox.h"
#include "host/drawlib.h"
#include "pattern/int_arith.h"
#include "pattern/pattern.h"

namespace filigra {

namespace {

// A highlighted shape is drawn in red.
constexpr std::int32_t kHighlightRed = 255;
// Point markers: a thin green square.
constexpr std::int32_t kMarkerColour = 0x00FF00;
constexpr std::int32_t kMarkerWidth = 1;

// "飾り線パターン"
constexpr const char kPatternDescription[] =
    "\x8f\xfc\x82\xe8\x90\xfc\x83\x70\x83\x5e\x81\x5b\x83\x93";
constexpr const char kPatternExtension[] = "KSP";

// The methods that take a point index from a caller use this check before they touch the
// coordinate arrays, so a negative index or one at or past the usable count is refused.
bool HasPoint(const ShapeRecord& record, std::int32_t point) {
    return point >= 0 && point < UsablePoints(record);
}

}  // namespace

int Pattern::RemoveRecord(std::int32_t index) {
    const std::int32_t count = GetCount();
    if (index < 0 || index >= count) {
        return 0;
    }
    auto* block = static_cast<unsigned char*>(Lock());
    if (block == nullptr) {
        return 0;
    }
    // Closes the gap by moving each later record down one place. With 4 records and index 1,
    // record 2 goes to place 1 and record 3 to place 2, then the count becomes 3. Removing the
    // last record copies nothing. Source and target are neighbouring records that do not overlap,
    // so memcpy is allowed.
    for (std::int32_t i = index; i + 1 < count; ++i) {
        std::memcpy(block + static_cast<std::size_t>(i) * sizeof(ShapeRecord),
                    block + static_cast<std::size_t>(i + 1) * sizeof(ShapeRecord),
                    sizeof(ShapeRecord));
    }
    Unlock();
    SetCount(count - 1);
    return 1;
}

int Pattern::ReplaceRecord(std::int32_t index, const ShapeRecord& record) {
    // Only an existing record can be replaced; an index equal to the count is refused and does not
    // append.
    if (index < 0 || index >= GetCount()) {
        return 0;
    }
    auto* block = static_cast<unsigned char*>(Lock());
    if (block == nullptr) {
        return 0;
    }
    std::memcpy(block + static_cast<std::size_t>(index) * sizeof(ShapeRecord), &record,
                sizeof(ShapeRecord));
    Unlock();
    return 1;
}

// Null means either that there is no such record or that its kind has no shape. In the second case
// record has already been filled in.
Shape* Pattern::GetRecordAndShape(std::int32_t index, ShapeRecord& record) {
    if (!GetRecord(index, record)) {
        return nullptr;
    }
    return ShapeForKind(record.kind);
}

// x and y are written only on success, so the caller's values survive a result of 0.
int Pattern::GetPoint(std::int32_t index, std::int32_t point, std::int32_t* x, std::int32_t* y) {
    ShapeRecord record;
    if (!GetRecord(index, record) || !HasPoint(record, point)) {
        return 0;
    }
    *x = detail::TruncToInt32(record.x[point]);
    *y = detail::TruncToInt32(record.y[point]);
    return 1;
}

int Pattern::TranslateRecord(std::int32_t index, std::int32_t dx, std::int32_t dy) {
    ShapeRecord record;
    if (!GetRecord(index, record)) {
        return 0;
    }
    // Shifts every slot, not just the usable points, so the slots past the point count keep their
    // place relative to the rest if the count is raised later.
    for (std::int32_t i = 0; i < kMaxShapePoints; ++i) {
        record.x[i] += dx;
        record.y[i] += dy;
    }
    // The shift was made on a copy and reaches the list only here. If the block cannot be locked,
    // the stored record stays as it was and 0 is returned.
    return ReplaceRecord(index, record);
}

int Pattern::MovePoint(std::int32_t index, std::int32_t point, std::int32_t dx, std::int32_t dy) {
    ShapeRecord record;
    if (!GetRecord(index, record) || !HasPoint(record, point)) {
        return 0;
    }
    record.x[point] += dx;
    record.y[point] += dy;
    return ReplaceRecord(index, record);
}

// A kind without a shape gives -1; otherwise the shape's own result is passed on unchanged.
std::int32_t Pattern::ValidateRecord(const ShapeRecord& record) {
    Shape* shape = ShapeForKind(record.kind);
    return shape != nullptr ? shape->Validate(record) : -1;
}

// The components are stored as given, with no range check here. The drawing methods apply the
// override to their own copies of a record, so the colours in the list do not change.
void Pattern::SetColourOverride(std::int32_t red, std::int32_t green, std::int32_t blue) {
    overrideOn_ = 1;
    overrideRed_ = red;
    overrideGreen_ = green;
    overrideBlue_ = blue;
}

void Pattern::DrawAll(std::int32_t passValue, double scale) {
    ShapeRecord record;
    for (std::int32_t i = 0; GetRecord(i, record); ++i) {
        // The given scale replaces the one in the local copy only; the list keeps its own.
        record.scale = scale;
        DrawRecord(passValue, record);
    }
}

void Pattern::DrawRecord(std::int32_t passValue, const ShapeRecord& record) {
    DrawRecordAt(passValue, record, 0, 0);
}

// The record is taken by value because the colour override is written into it. A kind without a
// shape draws nothing.
void Pattern::DrawRecordAt(std::int32_t passValue, ShapeRecord record, std::int32_t x,
                           std::int32_t y) {
    ApplyColourOverride(record);
    if (Shape* shape = ShapeForKind(record.kind)) {
        shape->Draw(passValue, record, x, y);
    }
}

std::int32_t Pattern::DrawRecordAlternate(std::int32_t passValue, ShapeRecord record,
                                          std::int32_t x, std::int32_t y) {
    ApplyColourOverride(record);
    Shape* shape = ShapeForKind(record.kind);
    return shape != nullptr ? shape->DrawAlternate(passValue, record, x, y) : -1;
}

namespace {

// A red copy of record `index` and its shape, or null when there is none; the stored
// record keeps its colour.
Shape* RedCopy(Pattern& pattern, std::int32_t index, ShapeRecord& record) {
    Shape* shape = pattern.GetRecordAndShape(index, record);
    if (shape != nullptr) {
        record.red = kHighlightRed;
        record.green = 0;
        record.blue = 0;
    }
    return shape;
}

}  // namespace

// Goes straight to the shape and past ApplyColourOverride, so an override set earlier does not
// replace the red.
int Pattern::HighlightRecord(std::int32_t index, std::int32_t passValue, std::int32_t x,
                             std::int32_t y) {
    ShapeRecord record;
    Shape* shape = RedCopy(*this, index, record);
    if (shape == nullptr) {
        return 0;
    }
    shape->Draw(passValue, record, x, y);
    return 1;
}

int Pattern::HighlightRecordAlternate(std::int32_t index, std::int32_t passValue, std::int32_t x,
                                      std::int32_t y) {
    ShapeRecord record;
    Shape* shape = RedCopy(*this, index, record);
    if (shape == nullptr) {
        return 0;
    }
    shape->DrawAlternate(passValue, record, x, y);
    return 1;
}

// The result tells whether the record exists, not whether something was drawn: a record with no
// usable points still gives 1.
int Pattern::DrawPointMarkers(std::int32_t index, std::int32_t passValue, std::int32_t x,
                              std::int32_t y) {
    ShapeRecord record;
    if (!GetRecord(index, record)) {
        return 0;
    }
    const std::int32_t count = UsablePoints(record);
    for (std::int32_t p = 0; p < count; ++p) {
        DrawPointMarker(passValue, record, p, x, y);
    }
    return 1;
}

void Pattern::DrawPointMarker(std::int32_t, const ShapeRecord& record, std::int32_t point,
                              std::int32_t x, std::int32_t y) {
    if (!HasPoint(record, point)) {
        return;
    }
    double px = record.x[point];
    double py = record.y[point];
    // The point is scaled before the offset is added, so x and y are in drawing units and are not
    // scaled themselves. The record's scale also serves as the marker's half side, which ties the
    // marker size to the drawing.
    Shape::ScalePoint(record.scale, px, py);
    DrawMarkerSquare(detail::AddWrap(x, detail::TruncToInt32(px)),
                     detail::AddWrap(y, detail::TruncToInt32(py)), record.scale);
}

// For centre (100, 50) and a half side of 3 the corners are (97, 47) and (103, 53), a square 6
// units wide.
void Pattern::DrawMarkerSquare(std::int32_t cx, std::int32_t cy, double halfSide) {
    const std::int32_t h = detail::TruncToInt32(halfSide);
    // Pen and Brush are drawing state held outside this method. They must be set before the lines
    // are drawn, and the earlier values are not put back afterwards.
    Brush().enabled = 0;
    Brush().colour = 0;
    PenRecord& pen = Pen();
    pen.enabled = 1;
    pen.colour = kMarkerColour;
    pen.width = kMarkerWidth;
    pen.style = 0;
    const std::int32_t left = detail::AddWrap(cx, -h);
    const std::int32_t right = detail::AddWrap(cx, h);
    const std::int32_t top = detail::AddWrap(cy, -h);
    const std::int32_t bottom = detail::AddWrap(cy, h);
    // The four sides run from the top left corner round to it again, each starting where the one
    // before ended, so the outline closes.
    DrawLineSegment(left, top, right, top);
    DrawLineSegment(right, top, right, bottom);
    DrawLineSegment(right, bottom, left, bottom);
    DrawLineSegment(left, bottom, left, top);
}

void Pattern::SetViewOrigin(std::int32_t x, std::int32_t y) {
    view_.originX = x;
    view_.originY = y;
}

void Pattern::MoveViewOrigin(std::int32_t dx, std::int32_t dy) {
    // Repeated moves can carry the origin past the 32-bit range, where a plain signed addition
    // would be undefined behaviour.
    view_.originX = detail::AddWrap(view_.originX, dx);
    view_.originY = detail::AddWrap(view_.originY, dy);
}

void Pattern::SetViewScale(std::int32_t scaleXPercent, std::int32_t scaleYPercent) {
    view_.scaleXPercent = scaleXPercent;
    view_.scaleYPercent = scaleYPercent;
}

// Unlike DrawAll, this leaves the scale in each record alone and hands the shape the stored view,
// so origin and scale must be set through the view methods beforehand.
void Pattern::DrawAllInView(std::int32_t passValue) {
    ShapeRecord record;
    for (std::int32_t i = 0; GetRecord(i, record); ++i) {
        ApplyColourOverride(record);
        if (Shape* shape = ShapeForKind(record.kind)) {
            shape->DrawInView(passValue, record, view_);
        }
    }
}

std::int32_t Pattern::HitTestShapes(std::int32_t x, std::int32_t y) {
    std::int32_t best = -1;
    double bestDistance = kHitDistance;
    ShapeRecord record;
    Shape* shape = nullptr;
    for (std::int32_t i = 0; (shape = GetRecordAndShape(i, record)) != nullptr; ++i) {
        const double d = shape->DistanceTo(record, x, y);
        // A negative distance is never a hit, and neither is one equal to kHitDistance. The
        // comparison is strict, so on a tie the earlier record stays: distances 3, 2, 2, all
        // within the limit, give index 1.
        if (d >= 0.0 && d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Works like HitTestShapes but within one record, with the same limit and tie rule. The stored
// coordinates are compared without scale or offset, so x and y must be in the pattern's own
// coordinates. The result can be passed to MovePoint or GetPoint as the point index.
std::int32_t Pattern::HitTestPoints(std::int32_t index, std::int32_t x, std::int32_t y) {
    ShapeRecord record;
    if (!GetRecord(index, record)) {
        return -1;
    }
    std::int32_t best = -1;
    double bestDistance = kHitDistance;
    const std::int32_t count = UsablePoints(record);
    for (std::int32_t p = 0; p < count; ++p) {
        const double d = Tools().Distance(x, y, record.x[p], record.y[p]);
        if (d >= 0.0 && d < bestDistance) {
            best = p;
            bestDistance = d;
        }
    }
    return best;
}

void Pattern::SetFileKind() {
    path_.SetDescription(kPatternDescription);
    path_.SetExtension(kPatternExtension);
}

}  // namespace filigra
