// A drawing sink that keeps the drawing calls as plain values, in call order, for a
// caller that draws them elsewhere (the studio's page draws them as SVG).
#pragma once

#include <cstdint>
#include <vector>

#include "render/sink_base.h"

namespace filigra::tools {

struct DrawnItem {
    enum Kind : std::int32_t { kLine, kFill, kClipStart, kClipEnd } kind;
    // A line from (x1, y1) to (x2, y2); a fill of the rectangle at (x1, y1) of size x2 by y2.
    std::int32_t x1;
    std::int32_t y1;
    std::int32_t x2;
    std::int32_t y2;
    PenRecord pen;           // line and fill outline
    BrushRecord brush;       // fill
    std::int32_t clipFirst;  // clip start: the polygon's points in ClipPoints()
    std::int32_t clipCount;
};

class DrawingList : public SinkBase {
public:
    // Keeps at most `limit` items; what comes after is counted but not kept, so that a
    // drawing of a runaway size cannot take all memory.
    explicit DrawingList(std::size_t limit) : limit_(limit) {}
    ~DrawingList() override;

    const std::vector<DrawnItem>& Items() const { return items_; }
    const std::vector<IntPoint>& ClipPoints() const { return clipPoints_; }
    // Calls that came after the limit was reached.
    std::size_t Dropped() const { return dropped_; }
    void Clear();

private:
    void OnClipStart(std::int32_t count, const IntPoint* points) override;
    void OnClipEnd() override;
    void OnFillRectangle(std::int32_t left, std::int32_t top, std::int32_t width,
                         std::int32_t height, const PenRecord& pen,
                         const BrushRecord& brush) override;
    void OnDrawLineSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                           const PenRecord& pen) override;
    bool Room();

    std::size_t limit_;
    std::vector<DrawnItem> items_;
    std::vector<IntPoint> clipPoints_;
    std::size_t dropped_ = 0;
};

}  // namespace filigra::tools
