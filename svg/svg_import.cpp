#include "svg/svg_import.h"

#include <algorithm>
#include <cmath>

#include <2geom/affine.h>
#include <2geom/elliptical-arc.h>
#include <2geom/transforms.h>

#include "foundation/toolbox.h"
#include "svg/svg_curves.h"

namespace filigra::svg {

namespace {

constexpr double kUnit = 100.0;
constexpr int kLinePoints = 2;
// Nudges are doubled at most this many times until six digits keep them.
constexpr int kNudgeSteps = 24;
// A curve that cannot be held as it is gets halved at most this many times.
constexpr int kMaxHalvings = 4;

Geom::Point Saved(const Geom::Point& p) {
    return Geom::Point(AsSaved(p[Geom::X]), AsSaved(p[Geom::Y]));
}

ShapeRecord FreshRecord(std::int32_t kind, std::int32_t width) {
    ShapeRecord record{};
    record.kind = kind;
    record.width = width;
    record.scale = 1.0;
    return record;
}

// `from` moved toward `to` by at least kHandleNudge, far enough that six digits keep it
// apart from `from`.
Geom::Point Nudged(const Geom::Point& from, const Geom::Point& to) {
    Geom::Point direction = to - from;
    const double length = Geom::L2(direction);
    if (!(length > 0.0)) {
        return from;
    }
    direction /= length;
    double step = std::min(kHandleNudge, length / 2);
    for (int i = 0; i < kNudgeSteps; ++i) {
        const Geom::Point moved = Saved(from + direction * step);
        if (moved != from) {
            return moved;
        }
        step *= 2;
    }
    return from;
}

// Builds the records of one path element.
class ShapeBuilder {
public:
    ShapeBuilder(std::int32_t width, std::vector<ShapeRecord>* out) : width_(width), out_(out) {}

    void Add(const CurvePiece& piece) {
        if (piece.straight) {
            Flush();
            AddLine(Saved(piece.p[0]), Saved(piece.p[3]));
            return;
        }
        Geom::Point p[4];
        for (int k = 0; k < 4; ++k) {
            p[k] = Saved(piece.p[k]);
        }
        AddCubic(p, 0, piece);
    }

    void Flush() {
        if (run_.size() >= 4) {
            ShapeRecord record = FreshRecord(kShapeKindBezier, width_);
            record.pointCount = static_cast<std::int32_t>(run_.size());
            for (std::size_t i = 0; i < run_.size(); ++i) {
                record.x[i] = run_[i][Geom::X];
                record.y[i] = run_[i][Geom::Y];
            }
            out_->push_back(record);
        }
        run_.clear();
    }

private:
    void AddLine(const Geom::Point& a, const Geom::Point& b) {
        if (a == b) {
            return;  // draws nothing
        }
        ShapeRecord record = FreshRecord(kShapeKindLine, width_);
        record.pointCount = kLinePoints;
        record.x[0] = a[Geom::X];
        record.y[0] = a[Geom::Y];
        record.x[1] = b[Geom::X];
        record.y[1] = b[Geom::Y];
        out_->push_back(record);
    }

    // A curve's own points as a pattern's curve holds them: no handle on its end point,
    // no two handles alike.
    static bool Holdable(const Geom::Point p[4]) {
        return p[1] != p[0] && p[1] != p[2] && p[1] != p[3] && p[2] != p[3];
    }

    void AddCubic(Geom::Point p[4], int halvings, const CurvePiece& exact) {
        if (p[0] == p[1] && p[2] == p[3]) {
            // Both handles on their ends: the straight segment.
            Flush();
            AddLine(p[0], p[3]);
            return;
        }
        if (p[1] == p[0]) {
            p[1] = Nudged(p[0], p[2] != p[0] ? p[2] : p[3]);
        }
        if (p[2] == p[3]) {
            p[2] = Nudged(p[3], p[1] != p[3] ? p[1] : p[0]);
        }
        if (p[1] == p[2]) {
            p[2] = Nudged(p[2], p[3]);
        }
        if (!Holdable(p)) {
            if (halvings < kMaxHalvings) {
                // A loop through its own handles: each half holds.
                CurvePiece halves[2];
                Split(exact, halves);
                for (CurvePiece& half : halves) {
                    Geom::Point q[4];
                    for (int k = 0; k < 4; ++k) {
                        q[k] = Saved(half.p[k]);
                    }
                    AddCubic(q, halvings + 1, half);
                }
            }
            return;
        }
        // The run takes the curve when none of its new points is already a point of the run
        // (point 0 excepted: the run may close on it) and it has room.
        bool fits = !run_.empty() && run_.back() == p[0] && run_.size() + 3 <= kMaxShapePoints;
        for (std::size_t i = 1; fits && i < run_.size(); ++i) {
            fits = run_[i] != p[1] && run_[i] != p[2] && run_[i] != p[3];
        }
        if (!fits) {
            Flush();
            run_.push_back(p[0]);
        }
        run_.push_back(p[1]);
        run_.push_back(p[2]);
        run_.push_back(p[3]);
    }

    static void Split(const CurvePiece& c, CurvePiece halves[2]) {
        const Geom::Point a = Geom::middle_point(c.p[0], c.p[1]);
        const Geom::Point b = Geom::middle_point(c.p[1], c.p[2]);
        const Geom::Point d = Geom::middle_point(c.p[2], c.p[3]);
        const Geom::Point ab = Geom::middle_point(a, b);
        const Geom::Point bd = Geom::middle_point(b, d);
        const Geom::Point m = Geom::middle_point(ab, bd);
        halves[0].p[0] = c.p[0];
        halves[0].p[1] = a;
        halves[0].p[2] = ab;
        halves[0].p[3] = m;
        halves[1].p[0] = m;
        halves[1].p[1] = bd;
        halves[1].p[2] = d;
        halves[1].p[3] = c.p[3];
    }

    std::int32_t width_;
    std::vector<ShapeRecord>* out_;
    std::vector<Geom::Point> run_;
};

bool WithinReach(const Geom::PathVector& geometry) {
    for (const Geom::Path& path : geometry) {
        for (const Geom::Curve& curve : path) {
            // An arc that import draws as its chord reaches as far as the chord.
            const auto* arc = dynamic_cast<const Geom::EllipticalArc*>(&curve);
            const Geom::OptRect box = arc != nullptr && ArcIsStraight(*arc, kArcTolerance)
                                          ? Geom::OptRect(arc->initialPoint(), arc->finalPoint())
                                          : curve.boundsFast();
            if (!box || !std::isfinite(box->min()[Geom::X]) ||
                !std::isfinite(box->max()[Geom::X]) || !std::isfinite(box->min()[Geom::Y]) ||
                !std::isfinite(box->max()[Geom::Y])) {
                return false;
            }
            for (const Geom::Point& corner : {box->min(), box->max()}) {
                if (std::fabs(corner[Geom::X]) > kMaxPatternCoordinate ||
                    std::fabs(corner[Geom::Y]) > kMaxPatternCoordinate) {
                    return false;
                }
            }
        }
    }
    return true;
}

// The shapes of one path element, mapped onto the unit; false (with a note) when it is
// left out.
bool PathToShapes(const DrawnPath& path, const Geom::Affine& toUnit, double height,
                  ImportedShapes* result) {
    const Geom::PathVector mapped = path.geometry * toUnit;
    if (!WithinReach(mapped)) {
        result->notes.push_back({path.line, path.column, path.element,
                                 "lies too far outside the unit (beyond " +
                                     std::to_string(int(kMaxPatternCoordinate)) +
                                     " percent); left out"});
        return false;
    }
    const double w = std::round(path.strokeWidth * kUnit / height);
    const std::int32_t widthPercent = static_cast<std::int32_t>(
        std::clamp(std::isfinite(w) ? w : 0.0, 0.0, double(kMaxImportedWidth)));
    if (!path.stroked) {
        result->notes.push_back(
            {path.line, path.column, path.element,
             "is only filled: its outline gets WIDTH=" + std::to_string(widthPercent) +
                 " from stroke-width " + path.strokeWidthText +
                 (path.strokeWidthGiven ? "" : " (SVG's default)"),
             false});
    }
    ShapeBuilder builder(widthPercent, &result->shapes);
    std::vector<CurvePiece> pieces;
    for (const Geom::Path& subpath : mapped) {
        for (std::size_t i = 0; i < subpath.size_default(); ++i) {
            pieces.clear();
            AppendCurvePieces(subpath[i], kArcTolerance, &pieces);
            for (const CurvePiece& piece : pieces) {
                builder.Add(piece);
            }
            if (result->shapes.size() > kMaxImportedShapes) {
                return true;  // the caller refuses the drawing
            }
        }
        builder.Flush();
    }
    return true;
}

}  // namespace

double AsSaved(double value) {
    char text[ToolBox::kRealTextSize];
    const ToolBox& tools = ToolBox::Current();
    return tools.ParseReal(tools.FormatReal(value, text));
}

bool DrawingToShapes(const Drawing& drawing, bool fit, ImportedShapes* result, std::string* error) {
    *result = ImportedShapes();
    double left = drawing.viewX;
    double top = drawing.viewY;
    double width = drawing.viewWidth;
    double height = drawing.viewHeight;
    if (fit) {
        // A plain rectangle and a flag rather than an optional one: GCC's optimiser cannot
        // follow the optional's state through the union and warns of uninitialised bounds.
        Geom::Rect box;
        bool anyBounds = false;
        for (const DrawnPath& path : drawing.paths) {
            const Geom::OptRect bounds = path.geometry.boundsExact();
            if (!bounds) {
                continue;
            }
            if (anyBounds) {
                box.unionWith(*bounds);
            } else {
                box = *bounds;
                anyBounds = true;
            }
        }
        if (!anyBounds) {
            *error = "the drawing has no paths to fit";
            return false;
        }
        left = box.left();
        top = box.top();
        width = box.width();
        height = box.height();
        // A flat box: the other side's scale for both, the paths centred on the flat one.
        if (!(width > 0.0) && !(height > 0.0)) {
            *error = "the paths' bounding box is a single point";
            return false;
        }
        if (!(width > 0.0)) {
            width = height;
            left -= width / 2;
        }
        if (!(height > 0.0)) {
            height = width;
            top -= height / 2;
        }
    } else if (!drawing.hasView) {
        *error =
            "the drawing has neither a viewBox nor a width and height (give --fit to map "
            "its paths' bounding box)";
        return false;
    }
    const Geom::Affine toUnit =
        Geom::Affine(Geom::Translate(-left, -top)) * Geom::Scale(kUnit / width, kUnit / height);
    for (const DrawnPath& path : drawing.paths) {
        // lib2geom throws where it cannot work on a curve (an arc of no size); the path is
        // then left out whole.
        const std::size_t before = result->shapes.size();
        try {
            if (!PathToShapes(path, toUnit, height, result)) {
                continue;
            }
        } catch (const std::exception& e) {
            result->shapes.resize(before);
            result->notes.push_back(
                {path.line, path.column, path.element,
                 std::string("cannot be converted (") + e.what() + "); left out"});
            continue;
        }
        if (result->shapes.size() > kMaxImportedShapes) {
            *error = "line " + std::to_string(path.line) + ": the drawing gives more than " +
                     std::to_string(kMaxImportedShapes) + " shapes";
            return false;
        }
    }
    return true;
}

}  // namespace filigra::svg
