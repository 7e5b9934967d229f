/*
 * Writes a list of shape records as one SVG document held in memory and returns its text. A fixed
 * head with the band edge layer comes first, then one path element per accepted shape, then the
 * closing tags. Coordinates pass from the record through Point and Real into the path data. A
 * shape is either drawn or has its index appended to the caller's list.
 */
#include "svg/svg_export.h"

#include <sstream>

#include "foundation/toolbox.h"

namespace filigra::svg {

namespace {

constexpr int kCurvePoints = 4;
// The first curve takes four points; each further one starts at the previous end point and adds
// three.
constexpr int kPointsPerCurve = 3;
// The stroke-width of a WIDTH=0 shape: a hairline in a vector editor, which import rounds back
// to 0 (the unit is 100 wide).
constexpr char kHairlineWidth[] = "0.01";

std::string Real(double value) {
    char text[ToolBox::kRealTextSize];
    return ToolBox::Current().FormatReal(value, text);
}

std::string Point(const ShapeRecord& record, int i) {
    return Real(record.x[i]) + " " + Real(record.y[i]);
}

}  // namespace

// `valid` is indexed in step with `shapes`, so it needs at least as many entries. `skipped` is
// appended to without being cleared.
std::string PatternToSvg(const std::vector<ShapeRecord>& shapes, const std::vector<bool>& valid,
                         std::vector<int>* skipped) {
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\"\n"
           "     xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\"\n"
           "     width=\""
        << kExportSide << "\" height=\"" << kExportSide
        << "\" viewBox=\"0 0 100 100\">\n"
           "  <g id=\"band-edges\" class=\""
        << kBandLayerClass
        << "\" inkscape:groupmode=\"layer\" inkscape:label=\"band edges\">\n"
           "    <path d=\"M 0 0 H 100\" fill=\"none\" stroke=\"#4a86c8\" stroke-width=\"0.3\" "
           "stroke-dasharray=\"2 1\"/>\n"
           "    <path d=\"M 0 100 H 100\" fill=\"none\" stroke=\"#4a86c8\" stroke-width=\"0.3\" "
           "stroke-dasharray=\"2 1\"/>\n"
           "  </g>\n"
           "  <g id=\"shapes\" inkscape:groupmode=\"layer\" inkscape:label=\"shapes\">\n";
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const ShapeRecord& record = shapes[i];
        const int count = UsablePoints(record);
        std::string d;
        // A path needs a start and at least one more point to draw a line.
        if (!valid[i] || count < 2) {
            skipped->push_back(static_cast<int>(i));
            continue;
        }
        d = "M " + Point(record, 0);
        if (record.kind == kShapeKindBezier && count >= kCurvePoints) {
            // p is the first control point of a curve: with 7 points it takes 1 and 4, giving two
            // curves that end at points 3 and 6.
            for (int p = 1; p + kPointsPerCurve - 1 < count; p += kPointsPerCurve) {
                d += " C " + Point(record, p) + " " + Point(record, p + 1) + " " +
                     Point(record, p + 2);
            }
        } else {
            for (int p = 1; p < count; ++p) {
                d += " L " + Point(record, p);
            }
        }
        // WIDTH=0 draws the thinnest line there is; stroke-width 0 would draw nothing.
        const std::string width =
            record.width == 0 ? kHairlineWidth : std::to_string(record.width);
        // The id carries the index in `shapes`, so skipped records leave gaps in the numbering.
        out << "    <path id=\"shape-" << i << "\" d=\"" << d
            << "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"" << width
            << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n";
    }
    out << "  </g>\n</svg>\n";
    return out.str();
}

}  // namespace filigra::svg
