/*
 * Turns the drawing calls that arrive through the sink hooks into plain items in call order.
 * Room() is asked before an item is added and counts its refusals. Clip polygons lie end to end in
 * one point vector, which their items index.
 */
#include "render/drawing_list.h"

namespace filigra::tools {

// Done here as well as in the base destructor, so that calls stop while the overridden hooks and
// the vectors still exist.
DrawingList::~DrawingList() { Uninstall(); }

void DrawingList::Clear() {
    items_.clear();
    clipPoints_.clear();
    dropped_ = 0;
}

bool DrawingList::Room() {
    if (items_.size() < limit_) {
        return true;
    }
    ++dropped_;
    return false;
}

void DrawingList::OnClipStart(std::int32_t count, const IntPoint* points) {
    if (!Room() || count < 0 || clipPoints_.size() + static_cast<std::size_t>(count) > limit_) {
        return;
    }
    DrawnItem item{};
    item.kind = DrawnItem::kClipStart;
    // Taken before the insert: after a first clip of 4 points, the next one starts at 4.
    item.clipFirst = static_cast<std::int32_t>(clipPoints_.size());
    item.clipCount = count;
    clipPoints_.insert(clipPoints_.end(), points, points + count);
    items_.push_back(item);
}

void DrawingList::OnClipEnd() {
    if (Room()) {
        DrawnItem item{};
        item.kind = DrawnItem::kClipEnd;
        items_.push_back(item);
    }
}

void DrawingList::OnFillRectangle(std::int32_t left, std::int32_t top, std::int32_t width,
                                  std::int32_t height, const PenRecord& pen,
                                  const BrushRecord& brush) {
    if (Room()) {
        items_.push_back({DrawnItem::kFill, left, top, width, height, pen, brush, 0, 0});
    }
}

void DrawingList::OnDrawLineSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                    std::int32_t y2, const PenRecord& pen) {
    if (Room()) {
        items_.push_back({DrawnItem::kLine, x1, y1, x2, y2, pen, BrushRecord{}, 0, 0});
    }
}

}  // namespace filigra::tools
