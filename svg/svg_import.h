// A drawing's paths as the shapes of a pattern: the viewBox (or the paths' bounding box)
// mapped onto the pattern's unit, x 0 ... 100 along, y 0 ... 100 across.
#pragma once

#include <string>
#include <vector>

#include "pattern/shape_record.h"
#include "svg/svg_drawing.h"

namespace filigra::svg {

// Arcs become cubics within this distance, in pattern units (percent of the unit).
inline constexpr double kArcTolerance = 0.01;
// A handle that coincides with its end point (which a pattern's curve cannot hold) is
// moved this far along the curve, in pattern units; more where six digits cannot hold it.
inline constexpr double kHandleNudge = 0.001;
// A path with a point farther than this from the unit's origin, in pattern units, is left
// out: the pattern file's six digits would not keep its shape.
inline constexpr double kMaxPatternCoordinate = 1.0e6;
// A drawing that gives more shapes than this is refused: memory stays bounded.
inline constexpr std::size_t kMaxImportedShapes = 100000;
// The largest WIDTH a shape takes, in percent of the band.
inline constexpr int kMaxImportedWidth = 10000;

struct ImportedShapes {
    std::vector<ShapeRecord> shapes;  // LINE and BEZIER records in the drawing's order
    std::vector<DrawingNote> notes;   // what of the paths was left out
};

// The shapes of the drawing's paths. Straight segments become LINE shapes of two points,
// runs of cubic curves BEZIER shapes of up to five curves (16 points) that share their end
// points; quadratic curves are raised to cubics, arcs approximated within kArcTolerance.
// Every coordinate is kept as the pattern file's six digits write it. With `fit`, the
// paths' bounding box is mapped onto the unit instead of the viewBox. False with the
// reason when there is nothing to map from, or more than kMaxImportedShapes shapes.
bool DrawingToShapes(const Drawing& drawing, bool fit, ImportedShapes* result, std::string* error);

// The coordinate as the pattern file writes and reads it (six significant digits).
double AsSaved(double value);

}  // namespace filigra::svg
