// Small fixtures of the pattern tests: shape records, prepared paths and trace lines.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/drawlib.h"
#include "kazarisen/path_records.h"
#include "pattern/shape_record.h"

namespace filigra::testing {

struct Point {
    double x;
    double y;
};

// A record as a loaded one starts: width 1, scale 1.0, black, every point zero.
inline ShapeRecord MakeRecord(std::int32_t kind, std::vector<Point> points,
                              std::int32_t width = 1) {
    ShapeRecord record;
    std::memset(&record, 0, sizeof(record));
    record.kind = kind;
    record.width = width;
    record.scale = 1.0;
    record.pointCount = static_cast<std::int32_t>(points.size());
    for (std::size_t i = 0; i < points.size() && i < 16; ++i) {
        record.x[i] = points[i].x;
        record.y[i] = points[i].y;
    }
    return record;
}

// The first n points as x0, y0, x1, y1, ... The record's doubles are packed to 4 bytes,
// so tests read them by value, never through a reference.
inline std::vector<double> Coordinates(const ShapeRecord& record, std::int32_t n) {
    std::vector<double> out;
    for (std::int32_t i = 0; i < n && i < kMaxShapePoints; ++i) {
        out.push_back(record.x[i]);
        out.push_back(record.y[i]);
    }
    return out;
}

inline double ScaleOf(const ShapeRecord& record) { return record.scale; }

inline ShapeRecord Line(Point a, Point b, std::int32_t width = 1) {
    return MakeRecord(kShapeKindLine, {a, b}, width);
}

// A prepared path: one record per vertex plus the spare one, with the given offset
// direction at every vertex. The placement points at the records.
class PathFixture {
public:
    PathFixture(std::vector<Point> vertices, Point offset, double patternLength, double bandWidth,
                std::int32_t alignment = 0)
        : segments_(vertices.size() + 1) {
        std::memset(segments_.data(), 0, segments_.size() * sizeof(PathSegment));
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            PathSegment& s = segments_[i];
            s.x = vertices[i].x;
            s.y = vertices[i].y;
            s.offsetX = offset.x;
            s.offsetY = offset.y;
            if (i + 1 < vertices.size()) {
                const double dx = vertices[i + 1].x - vertices[i].x;
                const double dy = vertices[i + 1].y - vertices[i].y;
                s.length = std::sqrt(dx * dx + dy * dy);
                s.dirX = dx / s.length;
                s.dirY = dy / s.length;
            } else if (i > 0) {
                s.dirX = segments_[i - 1].dirX;
                s.dirY = segments_[i - 1].dirY;
            }
            s.remaining = s.length;
        }
        std::memset(&placement_, 0, sizeof(placement_));
        placement_.patternLength = patternLength;
        placement_.bandWidth = bandWidth;
        placement_.alignment = alignment;
        placement_.segmentCount = static_cast<std::int32_t>(vertices.size());
        placement_.segments = segments_.data();
        placement_.penWidth = -1;
    }

    // Covers `amount` of the first segment, as laying a pattern does.
    void Consume(double amount) {
        segments_[0].remaining -= amount;
        segments_[0].consumed += amount;
    }

    Placement& Get() { return placement_; }

    // The output points of the last mapping, as "x y" texts.
    std::vector<std::pair<std::int32_t, std::int32_t>> Output() const {
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        for (std::int32_t i = 0; i < placement_.outputCount; ++i) {
            const PathSegment& s = segments_[placement_.outputStart + i];
            out.emplace_back(s.outX, s.outY);
        }
        return out;
    }

private:
    std::vector<PathSegment> segments_;
    Placement placement_;
};

// One "line" row of the drawing trace.
inline std::string TraceLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                             std::int32_t colour = 0, std::int32_t width = 1,
                             std::int32_t style = 0) {
    return "line " + std::to_string(x1) + ' ' + std::to_string(y1) + ' ' + std::to_string(x2) +
           ' ' + std::to_string(y2) + " pen 1 " + std::to_string(colour) + ' ' +
           std::to_string(width) + ' ' + std::to_string(style);
}

// Pen and brush as at load: all zero.
inline void ResetPen() {
    Pen() = PenRecord{};
    Brush() = BrushRecord{};
}

}  // namespace filigra::testing
