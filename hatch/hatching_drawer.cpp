// The worker of a HatchingDraw call, and the settings it snapshots from the record.
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "hatch/hatch.h"
#include "host/drawlib.h"

namespace filigra {

namespace {

// The default of both line sets.
constexpr std::int32_t kDefaultStyle = 1;
constexpr std::int32_t kDefaultWidth = 1;
constexpr std::int32_t kDefaultSpacing = 10;

// The fewest vertices that make a polygon.
constexpr std::int32_t kMinVertices = 3;

// A side of the drawing rectangle as a 32-bit length: right - left reaches 2^32 - 1 for a
// rectangle across the whole coordinate range, which is cut to the longest 32-bit length.
std::int32_t SideLength(std::int32_t low, std::int32_t high) {
    // high is widened before the subtraction, which could overflow in 32 bits: from -2000000000 to
    // 2000000000 the length is 4000000000, returned as 2147483647.
    const std::int64_t length = static_cast<std::int64_t>(high) - low;
    constexpr std::int64_t kMaxLength = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(length < kMaxLength ? length : kMaxLength);
}

void SetDefaultLineSet(HatchLineSet* set) {
    set->style = kDefaultStyle;
    set->width = kDefaultWidth;
    set->spacing = kDefaultSpacing;
    set->spacingReal = kDefaultSpacing;
    set->angle = 0.0;
    set->scale = 1.0;
}

}  // namespace

// All zero means both sets are off, since the painter skips a set whose style, width or spacing is
// below 1.
HatchSettings::HatchSettings() : label{}, first{}, second{} {}

void HatchSettings::SetDefaults() {
    std::memset(label, 0, sizeof label);
    SetDefaultLineSet(&first);
    SetDefaultLineSet(&second);
}

HatchingDrawer::HatchingDrawer()
    : params_(nullptr), painter_(new (std::nothrow) HatchPainter), settings_(), rect_{} {}

HatchingDrawer::~HatchingDrawer() { delete painter_; }

// The rectangle is computed before the clip is set, so each return of 0 leaves the drawing library
// untouched. A result of 1 does not promise lines: both sets may be off and the call still
// succeeds.
std::int32_t HatchingDrawer::Draw(const HatchingParams* params) {
    params_ = params;
    if (params_ == nullptr || painter_ == nullptr) {
        return 0;
    }
    if (ComputeRectangle() == 0) {
        return 0;
    }
    painter_->SetColour(params_->lineRed, params_->lineGreen, params_->lineBlue);

    // label and spacingReal are not filled from the record; they keep the zeros of the
    // constructor, and the painter reads neither.
    settings_.first.style = params_->style1;
    settings_.first.width = params_->width1;
    settings_.first.spacing = params_->spacing1;
    settings_.first.angle = params_->angle1;
    settings_.first.scale = params_->scale1;
    settings_.second.style = params_->style2;
    settings_.second.width = params_->width2;
    settings_.second.spacing = params_->spacing2;
    settings_.second.angle = params_->angle2;
    settings_.second.scale = params_->scale2;

    // The lines run across the whole rectangle, and the polygon's clip trims them to its shape.
    // The background goes first because it would otherwise cover the lines.
    ClipStart(params_->vertexCount, params_->vertices);
    FillBackground();
    DrawLineSets();
    ClipEnd();
    return 1;
}

// The result is the bounding box of the vertices cut by the limit rectangle. Vertices (0,0),
// (100,0), (50,80) with a limit of left 20, top 10, right 200, bottom 60 give 20, 10, 100, 60.
std::int32_t HatchingDrawer::ComputeRectangle() {
    // A missing vertex array is as unusable as too few vertices.
    if (params_->vertexCount < kMinVertices || params_->vertices == nullptr) {
        return 0;
    }
    const IntPoint* vertices = params_->vertices;
    std::int32_t minX = vertices[0].x;
    std::int32_t minY = vertices[0].y;
    std::int32_t maxX = minX;
    std::int32_t maxY = minY;
    for (std::int32_t i = 1; i < params_->vertexCount; ++i) {
        const IntPoint& p = vertices[i];
        minX = p.x < minX ? p.x : minX;
        minY = p.y < minY ? p.y : minY;
        maxX = p.x > maxX ? p.x : maxX;
        maxY = p.y > maxY ? p.y : maxY;
    }
    if (params_->limitRect != nullptr) {
        const IntRect& limit = *params_->limitRect;
        minY = limit.top > minY ? limit.top : minY;
        minX = limit.left > minX ? limit.left : minX;
        maxX = limit.right < maxX ? limit.right : maxX;
        maxY = limit.bottom < maxY ? limit.bottom : maxY;
    }
    // Catches vertices that all lie on one horizontal or vertical line, and a limit that misses
    // the box or only touches its edge. rect_ is left unchanged then.
    if (maxX <= minX || maxY <= minY) {
        return 0;
    }
    rect_.left = minX;
    rect_.top = minY;
    rect_.right = maxX;
    rect_.bottom = maxY;
    return 1;
}

// The pen is switched off so that the fill gets no outline. Pen and brush are shared, so this
// state stays until the painter turns the brush off and the pen on for a set it draws.
void HatchingDrawer::FillBackground() {
    if (params_->fillBackground == 0) {
        return;
    }
    BrushRecord& brush = Brush();
    brush.enabled = 1;
    brush.colour = PackColour(params_->backRed, params_->backGreen, params_->backBlue);
    Pen().enabled = 0;
    FillRectangle(rect_.left, rect_.top, SideLength(rect_.left, rect_.right),
                  SideLength(rect_.top, rect_.bottom));
}

void HatchingDrawer::DrawLineSets() {
    painter_->DrawLineSets(params_->passValue, rect_, settings_);
}

}  // namespace filigra
