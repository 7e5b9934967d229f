#include "svg/svg_flatten.h"

#include <algorithm>
#include <cmath>

#include <2geom/transforms.h>

#include "svg/svg_curves.h"

namespace filigra::svg {

namespace {

// The chords of the cubic at n equal steps of its parameter, n the least that keeps each
// chord within `tolerance` of its arc: a chord over a parameter step h departs from a curve
// by at most h^2 / 8 times the largest second derivative, and a cubic's is at most 6 times
// the larger of its two second differences. Appends the end points of the chords; false
// when they would take `room` below zero.
bool FlattenCubic(const Geom::Point p[4], double tolerance, std::size_t* room,
                  std::vector<Geom::Point>* points) {
    const double bend =
        std::max(Geom::L2(p[0] - p[1] * 2 + p[2]), Geom::L2(p[1] - p[2] * 2 + p[3]));
    const double steps = std::ceil(std::sqrt(0.75 * bend / tolerance));
    if (!std::isfinite(steps) || steps > double(*room)) {
        return false;
    }
    const std::size_t n = std::max<std::size_t>(1, static_cast<std::size_t>(steps));
    *room -= n;
    for (std::size_t i = 1; i < n; ++i) {
        const double t = double(i) / double(n);
        const double s = 1.0 - t;
        points->push_back(p[0] * (s * s * s) + p[1] * (3 * s * s * t) + p[2] * (3 * s * t * t) +
                          p[3] * (t * t * t));
    }
    points->push_back(p[3]);
    return true;
}

// The polylines of one path element; false when they take more points than are left.
bool FlattenPath(const DrawnPath& path, std::size_t index, const Geom::Affine& toCanvas,
                 double tolerance, std::size_t* room, std::vector<Polyline>* polylines) {
    std::vector<CurvePiece> pieces;
    const Geom::PathVector mapped = path.geometry * toCanvas;
    std::size_t subpaths = 0;
    for (const Geom::Path& subpath : mapped) {
        Polyline polyline;
        polyline.path = index;
        polyline.subpath = subpaths;
        polyline.hasColour = path.hasStrokeColour;
        polyline.colour = path.strokeColour;
        polyline.line = path.line;
        polyline.column = path.column;
        polyline.element = path.element;
        if (*room == 0) {
            return false;
        }
        --*room;
        polyline.points.push_back(subpath.initialPoint());
        for (std::size_t i = 0; i < subpath.size_default(); ++i) {
            pieces.clear();
            AppendCurvePieces(subpath[i], tolerance / 2, &pieces);
            for (const CurvePiece& piece : pieces) {
                if (piece.straight) {
                    if (*room == 0) {
                        return false;
                    }
                    --*room;
                    polyline.points.push_back(piece.p[3]);
                } else if (!FlattenCubic(piece.p, tolerance / 2, room, &polyline.points)) {
                    return false;
                }
            }
        }
        if (polyline.points.size() >= 2) {
            ++subpaths;
            polylines->push_back(std::move(polyline));
        }
    }
    return true;
}

}  // namespace

Geom::Affine CanvasTransform(const Drawing& drawing) {
    if (!drawing.hasView || !drawing.hasSize) {
        return Geom::identity();
    }
    const double sx = drawing.width / drawing.viewWidth;
    const double sy = drawing.height / drawing.viewHeight;
    if (drawing.stretch) {
        return Geom::Affine(Geom::Translate(-drawing.viewX, -drawing.viewY)) * Geom::Scale(sx, sy);
    }
    const double scale = drawing.slice ? std::max(sx, sy) : std::min(sx, sy);
    // The room left on each axis, given at its start (0), shared (1) or at its end (2).
    const double dx = (drawing.width - drawing.viewWidth * scale) * drawing.alignX / 2;
    const double dy = (drawing.height - drawing.viewHeight * scale) * drawing.alignY / 2;
    return Geom::Affine(Geom::Translate(-drawing.viewX, -drawing.viewY)) * Geom::Scale(scale) *
           Geom::Translate(dx, dy);
}

bool FlattenDrawing(const Drawing& drawing, const Geom::Affine& toCanvas, double tolerance,
                    std::vector<Polyline>* polylines, std::vector<DrawingNote>* notes) {
    polylines->clear();
    std::size_t room = kMaxPolylinePoints;
    for (std::size_t index = 0; index < drawing.paths.size(); ++index) {
        const DrawnPath& path = drawing.paths[index];
        // lib2geom throws where it cannot work on a curve; the path is then left out.
        const std::size_t before = polylines->size();
        const std::size_t roomBefore = room;
        try {
            if (!FlattenPath(path, index, toCanvas, tolerance, &room, polylines)) {
                return false;
            }
        } catch (const std::exception& e) {
            polylines->resize(before);
            room = roomBefore;
            notes->push_back({path.line, path.column, path.element,
                              std::string("cannot be flattened (") + e.what() + "); left out"});
        }
    }
    return true;
}

}  // namespace filigra::svg
