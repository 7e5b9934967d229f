// An SVG drawing read into its paths: every element that draws a path (path, line,
// polyline, polygon, rect, circle, ellipse, and <use> copies of them) with its transforms
// applied, in the user units of the outermost <svg> element, together with a note for
// everything in the file that a path cannot carry (fills, text, images, gradients, clip
// paths, markers, lengths in units the drawing does not define).
//
// The reader trusts nothing in the file: it refuses a file above kMaxDrawingBytes before
// reading it, never fetches or expands a DTD or an entity, and bounds the nesting, the
// number of elements visited (copies through <use> included) and the number of curves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <2geom/pathvector.h>

namespace filigra::svg {

// A drawing file larger than this is refused before it is read.
inline constexpr std::uint64_t kMaxDrawingBytes = 16u << 20;
// Elements inside elements, the outermost <svg> at depth 1.
inline constexpr int kMaxNesting = 256;
// Elements visited, every copy made by <use> counted again.
inline constexpr std::size_t kMaxElements = 200000;
// Curves of all paths together, after transforms.
inline constexpr std::size_t kMaxCurves = 500000;
// Curves of paths that reach out of a viewport (a nested <svg>, a <symbol>), counted once for
// each viewport they are cut to, all paths together: many nested viewports around many paths
// would make a small file slow.
inline constexpr std::size_t kMaxClipWork = 1000000;
// Pixels per inch of the absolute units (in, cm, mm, pt, pc), as CSS defines them.
inline constexpr double kCssPixelsPerInch = 96.0;

// Something of the file that is not carried over, or that stopped being read early.
struct DrawingNote {
    int line = 0;         // 1-based line of the element in the file
    int column = 0;       // 1-based byte in that line where the element starts
    std::string element;  // the element's name ("path", "text", ...)
    std::string reason;
    // True when what the drawing draws was lost or changed (an element or part of a path
    // left out, a curve cut short, text, markers, a clip); false for paint a pattern has no
    // place for (fills, gradients, colours, dashes, opacity, filters) and for elements that
    // draw nothing.
    bool geometryLost = true;
};

// One element's geometry, transforms applied.
struct DrawnPath {
    Geom::PathVector geometry;  // in the user units of the outermost <svg>
    double strokeWidth = 1.0;   // in the same units
    // False when the element is only filled: its width is then not the drawing's own.
    bool stroked = true;
    std::string strokeWidthText = "1";  // the stroke-width it has, as the drawing gives it
    bool strokeWidthGiven = false;      // false: SVG's default
    bool hasStrokeColour = false;
    std::uint32_t strokeColour = 0;  // 0xRRGGBB when hasStrokeColour
    // The element's id ("" without one) and its paint as the drawing gives it, resolved
    // through styles and inheritance ("none" where it has none): what names the path.
    std::string id;
    std::string stroke;
    std::string fill;
    int line = 0;
    int column = 0;
    std::string element;
};

struct Drawing {
    // The outermost element's viewBox, or 0 0 width height when it has none.
    bool hasView = false;
    double viewX = 0.0;
    double viewY = 0.0;
    double viewWidth = 0.0;
    double viewHeight = 0.0;
    // The size of the drawing in CSS pixels (width and height, or the viewBox's size).
    bool hasSize = false;
    double width = 0.0;
    double height = 0.0;
    // How the viewBox is fitted into the width and height (preserveAspectRatio): each axis
    // aligned at its minimum (0), middle (1) or maximum (2), the whole viewBox shown (meet)
    // or the canvas covered (slice); or stretched to fill it, each axis by its own scale.
    int alignX = 1;
    int alignY = 1;
    bool slice = false;
    bool stretch = false;
    std::vector<DrawnPath> paths;
    std::vector<DrawingNote> notes;
};

// Why a drawing cannot be read at all: the line (0 when the fault is not at a line of
// the file) and the reason.
struct DrawingError {
    int line = 0;
    int column = 0;
    std::string reason;
};

// Reads a drawing from the file's bytes. False with the error when the file cannot be read
// as a drawing (malformed XML, a DTD that declares entities, nesting, elements or curves
// beyond the limits, a <use> that contains itself).
bool ParseDrawing(const char* data, std::size_t size, Drawing* drawing, DrawingError* error);

// Reads the file at `path`: refused when it is not a regular file or larger than
// kMaxDrawingBytes, before a byte is read.
bool LoadDrawing(const std::string& path, Drawing* drawing, DrawingError* error);

// "NAME: line L, column C: REASON", or "NAME: REASON" without a line.
std::string DrawingMessage(const std::string& name, int line, int column,
                           const std::string& reason);

}  // namespace filigra::svg
