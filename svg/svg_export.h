// A pattern as an SVG drawing on its unit: the viewBox 0 0 100 100, one path per shape on a
// layer of its own, and the two band edges on another layer that import leaves out.
#pragma once

#include <string>
#include <vector>

#include "pattern/shape_record.h"

namespace filigra::svg {

// The class of the band edges' layer; import leaves a group of this class out.
inline constexpr const char* kBandLayerClass = "filigra-band";
// The picture's side in CSS pixels: four per percent of the unit.
inline constexpr int kExportSide = 400;

// The SVG text of the shapes, in order: a LINE as "M x0 y0 L x1 y1", a BEZIER as "M" and
// one "C" per curve, a curve of 2 or 3 points as the straight lines the library draws; the
// coordinates as the pattern file writes them. Records that no shape takes are not written:
// their indices go to `skipped`.
std::string PatternToSvg(const std::vector<ShapeRecord>& shapes, const std::vector<bool>& valid,
                         std::vector<int>* skipped);

}  // namespace filigra::svg
