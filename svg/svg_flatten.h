// A drawing's paths as polylines on its canvas, for drawing decorative lines along them.
#pragma once

#include <cstdint>
#include <vector>

#include <2geom/affine.h>
#include <2geom/point.h>

#include "svg/svg_drawing.h"

namespace filigra::svg {

// Every polyline keeps within this distance of its path, in canvas units (pixels).
inline constexpr double kFlattenTolerance = 0.25;
// Points of all polylines together.
inline constexpr std::size_t kMaxPolylinePoints = 1000000;

struct Polyline {
    std::vector<Geom::Point> points;
    bool hasColour = false;
    std::uint32_t colour = 0;  // 0xRRGGBB
    int line = 0;
    int column = 0;
    std::string element;
    // The drawing's path (its index in Drawing::paths) and which of its subpaths this is.
    std::size_t path = 0;
    std::size_t subpath = 0;
};

// The transform from the drawing's user units to its canvas: the viewBox fitted into the
// width and height as its preserveAspectRatio says (by default xMidYMid meet: centred, the
// same scale on both axes, all of it shown; none stretches each axis on its own).
Geom::Affine CanvasTransform(const Drawing& drawing);

// One polyline per subpath, within `tolerance` of it: arcs become cubics within half of it,
// and each cubic becomes chords at equal parameter steps, as few as keep them within the
// other half. A path that cannot be flattened is left out with a note. False when the
// polylines would hold more than kMaxPolylinePoints points.
bool FlattenDrawing(const Drawing& drawing, const Geom::Affine& toCanvas, double tolerance,
                    std::vector<Polyline>* polylines, std::vector<DrawingNote>* notes);

}  // namespace filigra::svg
