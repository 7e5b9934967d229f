// The hatch fill: the host's record, the settings of the two line sets, the worker that
// draws them and the HatchingDraw export.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_records.h"

extern "C" {

// The record of a HatchingDraw call, filled by the host. The hatch reads the named fields
// only and writes nothing. On a 32-bit build the layout is the host's byte for byte (424
// bytes); on a 64-bit build the same fields stand in the same order with native pointers.
// The fields shared with KazariSenParams lie at the same offsets there.
struct HatchingParams {
    char reserved0[284];          //   0: not read
    std::int32_t lineRed;         // 284: hatch line colour, low 8 bits used
    std::int32_t lineGreen;       // 288
    std::int32_t lineBlue;        // 292
    char reserved1[8];            // 296: not read
    std::int32_t passValue;       // 304: handed on to the line drawing, never interpreted
    std::int32_t vertexCount;     // 308: number of polygon vertices
    const IntPoint* vertices;     // 312: the polygon's vertices in order
    char reserved2[8];            // 316: not read
    const IntRect* limitRect;     // 324: rectangle that limits the hatch, or null
    char reserved3[4];            // 328: not read
    std::int32_t style1;          // 332: line style of the first set; 0 or less: set off
    std::int32_t width1;          // 336: line width before scaling; 0 or less: set off
    std::int32_t spacing1;        // 340: line distance before scaling; 0 or less: set off
    std::int32_t style2;          // 344: as style1, second set
    std::int32_t width2;          // 348
    std::int32_t spacing2;        // 352
    char reserved4[12];           // 356: not read
    double angle1;                // 368: degrees; 0 horizontal, positive turns toward smaller y
    double scale1;                // 376: drawing units per unit of width1 and spacing1
    char reserved5[8];            // 384: not read
    double angle2;                // 392: degrees; 0 gives vertical lines
    double scale2;                // 400
    std::int32_t fillBackground;  // 408: non-zero fills the drawing rectangle first
    std::int32_t backRed;         // 412: background colour, low 8 bits used
    std::int32_t backGreen;       // 416
    std::int32_t backBlue;        // 420
};

// Hatch-fills the record's polygon. 1 when the polygon was usable (the clip was set and the
// line sets ran), 0 when it was not and nothing was drawn. Nothing thrown leaves it.
FILIGRA_EXPORT std::int32_t FILIGRA_CALL HatchingDraw(HatchingParams* params);

}  // extern "C"

static_assert(sizeof(void*) != 4 || offsetof(HatchingParams, lineRed) == 284, "lineRed");
static_assert(sizeof(void*) != 4 || offsetof(HatchingParams, lineGreen) == 288, "lineGreen");
static_assert(sizeof(void*) != 4 || offsetof(HatchingParams, lineBlue) == 292, "lineBlue");
static_assert(sizeof(void*) != 4 || offsetof(HatchingParams, passValue) == 304, "passValue");
static_assert(sizeof(void*) != 4 || offsetof(HatchingParams, vertexCount) == 308, "count");
static_assert(sizeof(void*) != 4 || offsetof(HatchingParams, vertices) == 312, "vertices");
static_assert(sizeof(void*) != 4 || offsetof(HatchingParams, limitRect) == 324, "limitRect");
static_assert(sizeof(void*) != 4 || offsetof(HatchingParams, style1) == 332, "style1");
static_assert(sizeof(void*) != 4 || offsetof(HatchingParams, width1) == 336, "width1");
static_assert(sizeof(void*) != 4 || offsetof(HatchingParams, spacing1) == 340, "spacing1");
static_assert(sizeof(void*) != 4 || offsetof(HatchingParams, style2) == 344, "style2");
static_assert(sizeof(void*) != 4 || offsetof(HatchingParams, width2) == 348, "width2");
static_assert(sizeof(void*) != 4 || offsetof(HatchingParams, spacing2) == 352, "spacing2");
static_assert(sizeof(void*) != 4 || offsetof(HatchingParams, angle1) == 368, "angle1");
static_assert(sizeof(void*) != 4 || offsetof(HatchingParams, scale1) == 376, "scale1");
static_assert(sizeof(void*) != 4 || offsetof(HatchingParams, angle2) == 392, "angle2");
static_assert(sizeof(void*) != 4 || offsetof(HatchingParams, scale2) == 400, "scale2");
static_assert(sizeof(void*) != 4 || offsetof(HatchingParams, fillBackground) == 408, "fill");
static_assert(sizeof(void*) != 4 || offsetof(HatchingParams, backRed) == 412, "backRed");
static_assert(sizeof(void*) != 4 || offsetof(HatchingParams, backGreen) == 416, "backGreen");
static_assert(sizeof(void*) != 4 || offsetof(HatchingParams, backBlue) == 420, "backBlue");
static_assert(sizeof(void*) != 4 || sizeof(HatchingParams) == 424, "HatchingParams size");
// The fields shared with the decorative line's record lie at the same offsets.
#define FILIGRA_SAME_OFFSET(field)                                                                 \
    static_assert(                                                                                 \
        sizeof(void*) != 4 || offsetof(HatchingParams, field) == offsetof(KazariSenParams, field), \
        #field " shared with KazariSenParams")
FILIGRA_SAME_OFFSET(lineRed);
FILIGRA_SAME_OFFSET(lineGreen);
FILIGRA_SAME_OFFSET(lineBlue);
FILIGRA_SAME_OFFSET(passValue);
FILIGRA_SAME_OFFSET(vertexCount);
FILIGRA_SAME_OFFSET(vertices);
FILIGRA_SAME_OFFSET(limitRect);
#undef FILIGRA_SAME_OFFSET

namespace filigra {

// The settings of one set of parallel lines.
struct HatchLineSet {
    std::int32_t style;    // the host's line style code
    std::int32_t width;    // line width before scaling
    std::int32_t spacing;  // line distance before scaling
    double spacingReal;    // the spacing as a real; set by SetDefaults, never drawn from
    double angle;          // degrees
    double scale;          // drawing units per unit of width and spacing
};

class HatchSettings {
public:
    static constexpr std::size_t kLabelSize = 40;

    // Everything zero, the label empty.
    HatchSettings();

    // Label empty; both sets style 1, width 1, spacing 10 (10.0), angle 0.0, scale 1.0.
    void SetDefaults();

    char label[kLabelSize];  // never drawn from
    HatchLineSet first;
    HatchLineSet second;
};

// Holds the hatch line colour and draws the two line sets through the shared pen.
class HatchPainter {
public:
    HatchPainter();

    void SetColour(std::int32_t red, std::int32_t green, std::int32_t blue);

    // The first set, then the second. passValue is not used.
    void DrawLineSets(std::int32_t passValue, const IntRect& rect,
                      const HatchSettings& settings) const;
    // Lines from the rectangle's left edge to its right edge, stepped vertically.
    void DrawFirstSet(std::int32_t passValue, const IntRect& rect,
                      const HatchSettings& settings) const;
    // Lines from the rectangle's top edge to its bottom edge, stepped horizontally.
    void DrawSecondSet(std::int32_t passValue, const IntRect& rect,
                       const HatchSettings& settings) const;

    // The host style as the intermediate code (1 -> 0, 2 -> 1, ..., 5 -> 4, else 0).
    std::int32_t MapLineStyle(std::int32_t style) const;

private:
    std::int32_t red_;
    std::int32_t green_;
    std::int32_t blue_;
};

// The worker of one HatchingDraw call.
class HatchingDrawer {
public:
    // Creates the painter; without memory for it the drawer draws nothing.
    HatchingDrawer();
    ~HatchingDrawer();
    HatchingDrawer(const HatchingDrawer&) = delete;
    HatchingDrawer& operator=(const HatchingDrawer&) = delete;

    // The whole hatch: 1 when drawn, 0 when the polygon was unusable (nothing drawn).
    std::int32_t Draw(const HatchingParams* params);

private:
    // 1 and the drawing rectangle stored when it is non-empty, else 0.
    std::int32_t ComputeRectangle();
    void FillBackground();
    void DrawLineSets();

    const HatchingParams* params_;
    HatchPainter* painter_;  // owned
    HatchSettings settings_;
    IntRect rect_;
};

}  // namespace filigra
