/*
 * Keeps a pattern as an ordered list of shape records and draws it at a placement on a path. For
 * each record DrawAtPlacement finds the handler by kind, puts the colour override on a copy if it
 * is set, prepares the pen and has the handler draw. The list can also be replaced by a simple
 * cross of two lines.
 */
#include "pattern/pattern.h"

#include <cstring>

namespace filigra {

namespace {

constexpr std::int32_t kRecordSize = static_cast<std::int32_t>(sizeof(ShapeRecord));
// The fallback cross spans the square from 0 to 99 percent.
constexpr double kCrossLow = 0.0;
// With a pattern length of 200, 99 lies 198 along the unit.
constexpr double kCrossHigh = 99.0;

}  // namespace

Pattern::Pattern() {
    SetElementSize(kRecordSize).SetGrowthStep(kPatternGrowthStep);
    // Without a first block the list stays empty: AppendRecord then gives 0.
    Allocate();
    ResetView();
}

Pattern::~Pattern() { Free(); }

// One handler serves all records of its kind, so what it keeps from one record gives way to the
// next that differs. The Pattern owns it.
Shape* Pattern::ShapeForKind(std::int32_t kind) {
    switch (kind) {
        case kShapeKindLine:
            return &lineShape_;
        case kShapeKindBezier:
            return &bezierShape_;
        default:
            return nullptr;
    }
}

ShapeRecord& Pattern::InitRecord(ShapeRecord& record) const {
    record.kind = 0;
    record.pointCount = 0;
    record.width = 1;
    record.scale = 1.0;
    record.red = 0;
    record.green = 0;
    record.blue = 0;
    return record;
}

int Pattern::AppendRecord(const ShapeRecord& record) { return AppendElement(&record); }

int Pattern::GetRecord(std::int32_t index, ShapeRecord& record) {
    return CopyElement(index, &record);
}

void Pattern::ApplyColourOverride(ShapeRecord& record) const {
    if (overrideOn_ == 1) {
        record.red = overrideRed_;
        record.green = overrideGreen_;
        record.blue = overrideBlue_;
    }
}

void Pattern::DrawAtPlacement(Placement& placement) {
    const std::int32_t count = GetCount();
    const auto* records = static_cast<const ShapeRecord*>(Lock());
    if (records == nullptr) {
        return;
    }
    // Every unit of a line draws every record: they are read where they are kept, and
    // copied only to take the override's colour.
    ShapeRecord overridden;
    for (std::int32_t i = 0; i < count; ++i) {
        const ShapeRecord* record = records + i;
        Shape* shape = ShapeForKind(record->kind);
        if (overrideOn_ == 1) {
            overridden = *record;
            ApplyColourOverride(overridden);
            record = &overridden;
        }
        if (shape != nullptr) {
            // The pen comes after the override, to take its colour, and before DrawAlongPath,
            // which sets none itself.
            Shape::PreparePen(*record, placement);
            shape->DrawAlongPath(*record, placement);
        }
    }
    Unlock();
}

int Pattern::LoadFallbackCross() {
    SetCount(0);
    ShapeRecord record;
    // InitRecord leaves x and y alone, so the points beyond the two used are zeroed here.
    std::memset(&record, 0, sizeof(record));
    InitRecord(record);
    record.kind = kShapeKindLine;
    record.pointCount = 2;
    record.x[0] = kCrossLow;
    record.y[0] = kCrossLow;
    record.x[1] = kCrossHigh;
    record.y[1] = kCrossHigh;
    int ok = AppendRecord(record);
    record.x[0] = kCrossLow;
    record.y[0] = kCrossHigh;
    record.x[1] = kCrossHigh;
    record.y[1] = kCrossLow;
    // A failed first append skips the second, so 1 means both diagonals are in the list.
    if (ok) {
        ok = AppendRecord(record);
    }
    return ok;
}

void Pattern::ResetView() {
    view_.originX = 0;
    view_.originY = 0;
    view_.scaleXPercent = ViewTransform::kFullScale;
    view_.scaleYPercent = ViewTransform::kFullScale;
}

}  // namespace filigra
