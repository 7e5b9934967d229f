// The plain records of a pattern: one ShapeRecord per shape, and the view transform
// through which a pattern is drawn for editing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace filigra {

// A shape holds at most this many points; no operation touches a point beyond.
inline constexpr std::int32_t kMaxShapePoints = 16;
// Shape kinds, the same codes as the pattern file's headers.
inline constexpr std::int32_t kShapeKindLine = 1;
inline constexpr std::int32_t kShapeKindBezier = 2;
// A mapped point more than this beyond the end of the remaining path is not on it.
inline constexpr double kPathEndTolerance = 0.001;
// HitTestShapes and HitTestPoints take nothing at this distance or farther.
inline constexpr double kHitDistance = 4.0;

// One shape of a pattern. 288 bytes, copied by value; the double is packed to 4 bytes
// so that the layout is the same on every build.
#pragma pack(push, 4)
struct ShapeRecord {
    std::int32_t kind;          // kShapeKindLine or kShapeKindBezier; 0 in a fresh record
    std::int32_t pointCount;    // points in use ("NP="); operations use at most 16
    double x[kMaxShapePoints];  // pattern coordinates ("XYLIST=")
    double y[kMaxShapePoints];
    std::int32_t width;  // line width ("WIDTH="); 1 in a fresh record
    double scale;        // magnification, not stored in the file; 1.0 fresh
    std::int32_t red;    // colour, low bytes used; not stored in the file
    std::int32_t green;
    std::int32_t blue;
};
#pragma pack(pop)
static_assert(sizeof(ShapeRecord) == 288, "ShapeRecord is 288 bytes");
static_assert(offsetof(ShapeRecord, x) == 8, "ShapeRecord::x");
static_assert(offsetof(ShapeRecord, y) == 136, "ShapeRecord::y");
static_assert(offsetof(ShapeRecord, width) == 264, "ShapeRecord::width");
static_assert(offsetof(ShapeRecord, scale) == 268, "ShapeRecord::scale");
static_assert(offsetof(ShapeRecord, red) == 276, "ShapeRecord::red");
static_assert(offsetof(ShapeRecord, blue) == 284, "ShapeRecord::blue");

// The number of points of a record that operations may touch: pointCount kept to
// 0 ... kMaxShapePoints.
inline std::int32_t UsablePoints(const ShapeRecord& record) {
    if (record.pointCount < 0) {
        return 0;
    }
    return record.pointCount > kMaxShapePoints ? kMaxShapePoints : record.pointCount;
}

// How a pattern is drawn for editing: out = in * scale / 100 + origin, in 32-bit
// integers. outX and outY hold the last point transformed.
struct ViewTransform {
    static constexpr std::int32_t kFullScale = 100;  // percent

    std::int32_t originX;
    std::int32_t originY;
    std::int32_t scaleXPercent;
    std::int32_t scaleYPercent;
    std::int32_t outX;
    std::int32_t outY;
};
static_assert(sizeof(ViewTransform) == 24, "ViewTransform is six int32");

}  // namespace filigra
