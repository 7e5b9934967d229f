// What the SVG tests share: a drawing's text read and imported in one step.
#pragma once

#include <string>
#include <vector>

#include "svg/svg_drawing.h"
#include "svg/svg_import.h"

namespace filigra::svg::testing {

struct Imported {
    bool read = false;    // the drawing could be read
    DrawingError error;   // when not
    bool mapped = false;  // DrawingToShapes succeeded
    std::string mapError;
    Drawing drawing;
    std::vector<ShapeRecord> shapes;
    std::vector<DrawingNote> notes;  // the reader's and the mapping's
};

inline Imported ImportText(const std::string& text, bool fit = false) {
    Imported result;
    result.read = ParseDrawing(text.data(), text.size(), &result.drawing, &result.error);
    if (!result.read) {
        return result;
    }
    ImportedShapes shapes;
    result.mapped = DrawingToShapes(result.drawing, fit, &shapes, &result.mapError);
    result.shapes = shapes.shapes;
    result.notes = result.drawing.notes;
    result.notes.insert(result.notes.end(), shapes.notes.begin(), shapes.notes.end());
    return result;
}

// A drawing on the unit itself (viewBox 0 0 100 100) around the given elements, which
// start on line 2 and are stroked in black, not filled.
inline std::string OnUnit(const std::string& body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\" fill=\"none\" "
           "stroke=\"black\">\n" +
           body + "\n</svg>\n";
}

}  // namespace filigra::svg::testing
