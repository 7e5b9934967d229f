// The SVG import: the input is a drawing. It is read, its paths are mapped onto the unit
// (by its viewBox and by their bounding box) and flattened onto its canvas; every record
// must be one the library takes, and the export of the records must import back to them.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/toolbox.h"
#include "fuzz/fuzz_support.h"
#include "pattern/pattern.h"
#include "svg/svg_drawing.h"
#include "svg/svg_export.h"
#include "svg/svg_flatten.h"
#include "svg/svg_import.h"

namespace {

using filigra::Pattern;
using filigra::ShapeRecord;
using filigra::fuzz::Require;
namespace svg = filigra::svg;

// Equality is exact, with no tolerance, and order matters: record i is compared only with record
// i. Only the first pointCount entries of x and y are read, so leftovers in unused slots cannot
// make two records differ.
bool SameRecords(const std::vector<ShapeRecord>& a, const std::vector<ShapeRecord>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].pointCount != b[i].pointCount ||
            a[i].width != b[i].width) {
            return false;
        }
        for (int p = 0; p < a[i].pointCount; ++p) {
            if (a[i].x[p] != b[i].x[p] || a[i].y[p] != b[i].y[p]) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Declared first, so it is destroyed after every other local here.
    filigra::ToolBox tools;
    svg::Drawing drawing;
    svg::DrawingError error;
    if (!svg::ParseDrawing(reinterpret_cast<const char*>(data), size, &drawing, &error)) {
        Require(!error.reason.empty(), "a refused drawing says why");
        return 0;
    }
    Pattern pattern;
    // Both mappings are tried on the same drawing. A refused mapping skips only its own pass, so
    // the other pass and the flattening below still run.
    for (const bool fit : {false, true}) {
        svg::ImportedShapes imported;
        std::string reason;
        if (!svg::DrawingToShapes(drawing, fit, &imported, &reason)) {
            continue;
        }
        // One flag per record, in step with imported.shapes, all true because each record has just
        // passed validation. The exporter therefore has no ground to skip one.
        std::vector<bool> valid;
        for (const ShapeRecord& record : imported.shapes) {
            Require(pattern.ValidateRecord(record) >= 0, "every imported record is valid");
            Require(record.pointCount >= 2 && record.pointCount <= filigra::kMaxShapePoints,
                    "a record holds 2 to 16 points");
            valid.push_back(true);
        }
        std::vector<int> skipped;
        const std::string text = svg::PatternToSvg(imported.shapes, valid, &skipped);
        Require(skipped.empty(), "every valid record is exported");
        svg::Drawing again;
        Require(svg::ParseDrawing(text.data(), text.size(), &again, &error),
                "an export reads back");
        svg::ImportedShapes back;
        // Mapped with fit false even when this pass fitted the drawing: the records already hold
        // fitted coordinates, and they must come back as they are, not fitted a second time.
        Require(svg::DrawingToShapes(again, false, &back, &reason), "an export maps back");
        Require(SameRecords(imported.shapes, back.shapes), "an export imports to its records");
    }
    std::vector<svg::Polyline> polylines;
    std::vector<svg::DrawingNote> notes;
    // Runs even when both mappings were refused. The polylines and notes are not checked; the call
    // only has to finish.
    svg::FlattenDrawing(drawing, svg::CanvasTransform(drawing), svg::kFlattenTolerance, &polylines,
                        &notes);
    return 0;
}
