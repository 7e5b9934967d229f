#include "svg/svg_drawing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <2geom/affine.h>
#include <2geom/bezier-curve.h>
#include <2geom/elliptical-arc.h>
#include <2geom/path-sink.h>
#include <2geom/svg-path-parser.h>
#include <2geom/transforms.h>
#include <pugixml.hpp>

#include "platform/tool_system.h"
#include "svg/svg_css.h"
#include "svg/svg_curves.h"
#include "svg/svg_export.h"

namespace filigra::svg {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Rules tried on elements and declarations taken from them, all elements together: many
// rules that every element must be tried against make a small file slow.
constexpr std::size_t kMaxStyleWork = 20000000;
// Prefixes of one faulty path command tried before it is dropped whole.
constexpr int kMaxPathRetries = 32;

// ---- small text helpers ----

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The result points into the bytes of text, so it lives no longer than they do.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool StartsWith(std::string_view text, std::string_view front) {
    return text.substr(0, front.size()) == front;
}

// A number at the front of `text` (SVG's number grammar, a leading '+' allowed); moves
// past it. False when there is none or it is not finite.
bool TakeNumber(std::string_view& text, double* value) {
    // from_chars takes a '-' but no '+', so the plus is passed over here; "+-5" would otherwise be
    // read as -5 and is refused.
    std::size_t start = 0;
    if (!text.empty() && text.front() == '+') {
        start = 1;
        if (text.size() > 1 && text[1] == '-') {
            return false;
        }
    }
    const char* begin = text.data() + start;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(begin, end, *value);
    // from_chars also reads words such as "inf" and "nan", which the finite test turns away. On
    // failure text is unchanged, though the value may have been written.
    if (result.ec != std::errc() || !std::isfinite(*value)) {
        return false;
    }
    // Just the number's bytes go: of "1em" the "em" stays for ParseLength, since an 'e' without
    // digits after it is no exponent.
    text.remove_prefix(static_cast<std::size_t>(result.ptr - text.data()));
    return true;
}

// Skips white space and at most one comma.
void SkipSeparator(std::string_view& text) {
    text = Trim(text);
    // A second comma stays in front and makes the next TakeNumber fail, so "1,,2" is a fault,
    // while a single comma at the end passes.
    if (!text.empty() && text.front() == ',') {
        text.remove_prefix(1);
        text = Trim(text);
    }
}

// A list of numbers separated by white space or commas. False at anything else; `numbers`
// then holds those before it. Stops after `most` numbers.
bool ParseNumberList(std::string_view text, std::vector<double>* numbers,
                     std::size_t most = std::numeric_limits<std::size_t>::max()) {
    text = Trim(text);
    while (!text.empty() && numbers->size() < most) {
        double value = 0.0;
        if (!TakeNumber(text, &value)) {
            return false;
        }
        numbers->push_back(value);
        SkipSeparator(text);
    }
    return true;
}

// How a length was read. A missing one lets the caller use its default; a unit that depends on
// fonts or viewports is kept apart from plain bad text so that the note can say so.
enum class LengthResult { kOk, kMissing, kBad, kUndefinedUnit };

// A length in user units (px): a number with no unit, px, or an absolute unit; a percentage
// of `percentOf` where that is given (the viewport's size). em, ex and other percentages
// depend on fonts and viewports the drawing does not give.
LengthResult ParseLength(const char* attribute, double* value,
                         double percentOf = kNaN) {
    std::string_view text = Trim(attribute == nullptr ? "" : attribute);
    if (text.empty()) {
        return LengthResult::kMissing;
    }
    if (!TakeNumber(text, value)) {
        return LengthResult::kBad;
    }
    const std::string_view unit = Trim(text);
    struct Unit {
        const char* name;
        double pixels;
    };
    static const Unit kUnits[] = {{"", 1.0},
                                  {"px", 1.0},
                                  {"in", kCssPixelsPerInch},
                                  {"cm", kCssPixelsPerInch / 2.54},
                                  {"mm", kCssPixelsPerInch / 25.4},
                                  {"pt", kCssPixelsPerInch / 72.0},
                                  {"pc", kCssPixelsPerInch / 6.0}};
    for (const Unit& u : kUnits) {
        if (unit == u.name) {
            *value *= u.pixels;
            return std::isfinite(*value) ? LengthResult::kOk : LengthResult::kBad;
        }
    }
    if (unit == "%" && std::isfinite(percentOf)) {
        *value = *value / 100.0 * percentOf;
        return std::isfinite(*value) ? LengthResult::kOk : LengthResult::kBad;
    }
    if (unit == "em" || unit == "ex" || unit == "%" || unit == "rem" || unit == "vw" ||
        unit == "vh") {
        return LengthResult::kUndefinedUnit;
    }
    return LengthResult::kBad;
}

// One argument of a transform function: a number, in the attribute's syntax without a unit,
// in CSS's with one: lengths (px and the absolute units) for translations, angles (deg, rad,
// grad, turn) for turns and skews. Angles come back in degrees.
enum class ArgumentKind { kNumber, kLength, kAngle };

bool TakeArgument(std::string_view& text, ArgumentKind kind, double* value) {
    if (!TakeNumber(text, value)) {
        return false;
    }
    std::size_t end = 0;
    while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) {
        ++end;
    }
    const std::string_view unit = text.substr(0, end);
    text.remove_prefix(end);
    if (unit.empty()) {
        return true;
    }
    struct Unit {
        ArgumentKind kind;
        const char* name;
        double factor;
    };
    static const Unit kUnits[] = {{ArgumentKind::kLength, "px", 1.0},
                                  {ArgumentKind::kLength, "in", kCssPixelsPerInch},
                                  {ArgumentKind::kLength, "cm", kCssPixelsPerInch / 2.54},
                                  {ArgumentKind::kLength, "mm", kCssPixelsPerInch / 25.4},
                                  {ArgumentKind::kLength, "pt", kCssPixelsPerInch / 72.0},
                                  {ArgumentKind::kLength, "pc", kCssPixelsPerInch / 6.0},
                                  {ArgumentKind::kAngle, "deg", 1.0},
                                  {ArgumentKind::kAngle, "rad", 180.0 / kPi},
                                  {ArgumentKind::kAngle, "grad", 0.9},
                                  {ArgumentKind::kAngle, "turn", 360.0}};
    for (const Unit& u : kUnits) {
        if (u.kind == kind && unit == u.name) {
            *value *= u.factor;
            return std::isfinite(*value);
        }
    }
    return false;
}

// A transform list (matrix, translate, scale, rotate, skewX, skewY), as the attribute writes
// it or as the CSS property does (with units, commas, translateX/Y, scaleX/Y, skew, "none").
// The affine maps the element's coordinates to its parent's.
bool ParseTransform(std::string_view text, Geom::Affine* affine) {
    Geom::Affine total = Geom::identity();
    text = Trim(text);
    if (text == "none") {
        *affine = total;
        return true;
    }
    while (!text.empty()) {
        std::size_t open = text.find('(');
        if (open == std::string_view::npos) {
            return false;
        }
        const std::string_view name = Trim(text.substr(0, open));
        const std::size_t close = text.find(')', open);
        if (close == std::string_view::npos) {
            return false;
        }
        const ArgumentKind kind = StartsWith(name, "translate") ? ArgumentKind::kLength
                                  : StartsWith(name, "rotate") || StartsWith(name, "skew")
                                      ? ArgumentKind::kAngle
                                      : ArgumentKind::kNumber;
        std::vector<double> a;
        std::string_view arguments = Trim(text.substr(open + 1, close - open - 1));
        while (!arguments.empty()) {
            double value = 0.0;
            // rotate's centre is a pair of lengths.
            const ArgumentKind k = name == "rotate" && !a.empty() ? ArgumentKind::kLength : kind;
            if (!TakeArgument(arguments, k, &value)) {
                return false;
            }
            a.push_back(value);
            SkipSeparator(arguments);
        }
        Geom::Affine step = Geom::identity();
        const std::size_t n = a.size();
        if (name == "matrix" && n == 6) {
            step = Geom::Affine(a[0], a[1], a[2], a[3], a[4], a[5]);
        } else if (name == "translate" && (n == 1 || n == 2)) {
            step = Geom::Translate(a[0], n == 2 ? a[1] : 0.0);
        } else if (name == "translateX" && n == 1) {
            step = Geom::Translate(a[0], 0.0);
        } else if (name == "translateY" && n == 1) {
            step = Geom::Translate(0.0, a[0]);
        } else if (name == "scale" && (n == 1 || n == 2)) {
            step = Geom::Scale(a[0], n == 2 ? a[1] : a[0]);
        } else if (name == "scaleX" && n == 1) {
            step = Geom::Scale(a[0], 1.0);
        } else if (name == "scaleY" && n == 1) {
            step = Geom::Scale(1.0, a[0]);
        } else if (name == "rotate" && (n == 1 || n == 3)) {
            const Geom::Affine turn = Geom::Rotate(a[0] * kPi / 180.0);
            step = n == 3 ? Geom::Affine(Geom::Translate(-a[1], -a[2])) * turn *
                                Geom::Translate(a[1], a[2])
                          : turn;
        } else if (name == "skewX" && n == 1) {
            step = Geom::HShear(std::tan(a[0] * kPi / 180.0));
        } else if (name == "skewY" && n == 1) {
            step = Geom::VShear(std::tan(a[0] * kPi / 180.0));
        } else if (name == "skew" && (n == 1 || n == 2)) {
            step = Geom::Affine(1.0, n == 2 ? std::tan(a[1] * kPi / 180.0) : 0.0,
                                std::tan(a[0] * kPi / 180.0), 1.0, 0.0, 0.0);
        } else {
            return false;
        }
        // "A B" applies B first: lib2geom multiplies row vectors, so B's matrix comes first.
        total = step * total;
        text.remove_prefix(close + 1);
        SkipSeparator(text);
    }
    for (int i = 0; i < 6; ++i) {
        if (!std::isfinite(total[i])) {
            return false;
        }
    }
    *affine = total;
    return true;
}

// A transform-origin of one to three values (the third, z, must be 0): lengths in user
// units, percentages of the viewport and the keywords left, center, right, top and bottom.
bool ParseTransformOrigin(std::string_view text, double viewWidth, double viewHeight,
                          Geom::Point* origin) {
    // The words are views into text, split at white space. The steps below bring them to exactly
    // two, x then y, before they are turned into numbers.
    std::vector<std::string_view> words;
    text = Trim(text);
    while (!text.empty()) {
        std::size_t end = 0;
        while (end < text.size() && !IsSpace(text[end])) {
            ++end;
        }
        words.push_back(text.substr(0, end));
        text = Trim(text.substr(end));
    }
    if (words.empty() || words.size() > 3) {
        return false;
    }
    if (words.size() == 3) {
        double z = 0.0;
        std::string_view third = words[2];
        // The z may be 0 or 0px and then changes nothing, so it is dropped.
        if (!TakeNumber(third, &z) || z != 0.0 || !(Trim(third).empty() || Trim(third) == "px")) {
            return false;
        }
        words.pop_back();
    }
    // A lone vertical keyword stands for the y; the missing value is the centre.
    if (words.size() == 1) {
        // "top" becomes "center top", while "left" or "10" gets its centre behind it.
        const bool vertical = words[0] == "top" || words[0] == "bottom";
        words.insert(vertical ? words.begin() : words.end(), "center");
    }
    // Keywords given as "top left" are read as they are meant.
    if (words[0] == "top" || words[0] == "bottom" || words[1] == "left" || words[1] == "right") {
        // "top left" and "center left" both end up with the horizontal word first. A pair such as
        // "left right" still fails below, where the y axis knows neither word.
        std::swap(words[0], words[1]);
    }
    const double sizes[2] = {viewWidth, viewHeight};
    for (int axis = 0; axis < 2; ++axis) {
        const std::string_view word = words[axis];
        double value = 0.0;
        if (word == "center") {
            value = sizes[axis] / 2;
        } else if (word == (axis == 0 ? "left" : "top")) {
            value = 0.0;
        } else if (word == (axis == 0 ? "right" : "bottom")) {
            value = sizes[axis];
        } else if (!word.empty() && word.back() == '%') {
            std::string_view number = word.substr(0, word.size() - 1);
            if (!TakeNumber(number, &value) || !number.empty()) {
                return false;
            }
            // With a viewport 200 wide, 25% on the x axis gives 50.
            value = value / 100 * sizes[axis];
        } else {
            const std::string copy(word);
            if (ParseLength(copy.c_str(), &value) != LengthResult::kOk) {
                return false;
            }
        }
        (*origin)[axis] = value;
    }
    return std::isfinite((*origin)[0]) && std::isfinite((*origin)[1]);
}

// "#rgb" or "#rrggbb".
bool ParseHexColour(std::string_view text, std::uint32_t* colour) {
    text = Trim(text);
    if (text.size() != 4 && text.size() != 7) {
        return false;
    }
    if (text.front() != '#') {
        return false;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        // Four bits per digit; the short form puts each digit in twice, so "#f80" becomes
        // 0xff8800. The caller's colour is written only when the whole text is good.
        value = value * 16 + static_cast<std::uint32_t>(digit);
        if (text.size() == 4) {
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
    }
    *colour = value;
    return true;
}

// Thrown by CountingBuilder when the drawing's curves reach the limit; no std::exception, so
// that the parser's own faults are told apart from it.
struct CurveLimitReached {};

// Builds paths as lib2geom's builder does, counting every curve and every subpath as it
// comes; at the limit it stops the parser before the path is built further.
class CountingBuilder : public Geom::PathBuilder {
public:
    // room is the number of curves and subpaths still allowed. The overrides take one before they
    // call the base, so the path does not grow past it.
    CountingBuilder(Geom::PathVector& paths, std::size_t room)
        : Geom::PathBuilder(paths), room_(room) {}

    void moveTo(const Geom::Point& p) override {
        Take();
        Geom::PathBuilder::moveTo(p);
    }
    void lineTo(const Geom::Point& p) override {
        Take();
        Geom::PathBuilder::lineTo(p);
    }
    void quadTo(const Geom::Point& c, const Geom::Point& p) override {
        Take();
        Geom::PathBuilder::quadTo(c, p);
    }
    void curveTo(const Geom::Point& c0, const Geom::Point& c1, const Geom::Point& p) override {
        Take();
        Geom::PathBuilder::curveTo(c0, c1, p);
    }
    void arcTo(Geom::Coord rx, Geom::Coord ry, Geom::Coord angle, bool largeArc, bool sweep,
               const Geom::Point& p) override {
        Take();
        Geom::PathBuilder::arcTo(rx, ry, angle, largeArc, sweep, p);
    }
    void closePath() override {
        Take();
        Geom::PathBuilder::closePath();
    }

private:
    void Take() {
        if (room_ == 0) {
            // This passes through the catch in ParsePathData, which takes a std::exception for
            // faulty path data and would try shorter prefixes, and reaches Shape, which fails the
            // reading.
            throw CurveLimitReached{};
        }
        --room_;
    }
    std::size_t room_;
};

// Path data through lib2geom's parser into `paths`, with room for `room` curves and
// subpaths (CurveLimitReached past them). At a fault, SVG draws the path up to
// the command before it: the longest prefix that ends before a command letter and parses
// is kept, found by halving (a prefix of good path data cut before a command is good).
bool ParsePathData(std::string_view d, std::size_t room, Geom::PathVector* paths) {
    // Starts with an empty result and clears it again after a fault, so that it holds just the
    // paths of a text that parsed. Each try gets a fresh builder with the full room.
    auto parses = [room](std::string_view text, Geom::PathVector* into) {
        into->clear();
        CountingBuilder builder(*into, room);
        try {
            Geom::SVGPathParser parser(builder);
            parser.parse(text.data(), static_cast<int>(text.size()));
            return true;
        } catch (const std::exception&) {
            into->clear();
            return false;
        }
    };
    if (d.size() < static_cast<std::size_t>(std::numeric_limits<int>::max()) && parses(d, paths)) {
        return true;
    }
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < d.size(); ++i) {
        // strchr also finds the terminator of its list, hence the test for a zero byte. The letter
        // e is not in the list, as it occurs in exponents.
        if (std::strchr("MmZzLlHhVvCcSsQqTtAa", d[i]) != nullptr && d[i] != '\0') {
            cuts.push_back(i);
        }
    }
    // cuts[good] parses (the empty prefix always does); cuts[bad] does not.
    std::size_t good = 0;
    std::size_t bad = cuts.size();
    // For "M0 0L5 5L9" the cuts are 0, 4 and 8. The prefixes of 4 and 8 bytes parse, so good ends
    // at 2 and the failing command is the one at 8.
    while (bad - good > 1) {
        const std::size_t middle = good + (bad - good) / 2;
        if (parses(d.substr(0, cuts[middle]), paths)) {
            good = middle;
        } else {
            bad = middle;
        }
    }
    // Within the failing command, whole argument groups before the fault: tried from the
    // last separator backwards, a bounded number of times.
    const std::size_t from = cuts.empty() ? 0 : cuts[good];
    const std::size_t to = good + 1 < cuts.size() ? cuts[good + 1] : d.size();
    int tries = 0;
    for (std::size_t i = to; i > from + 1 && tries < kMaxPathRetries; --i) {
        // True at the first separator of a run, so that a run costs one try. The bound on i keeps
        // i - 2 inside the failing command.
        if ((IsSpace(d[i - 1]) || d[i - 1] == ',') && !IsSpace(d[i - 2]) && d[i - 2] != ',') {
            ++tries;
            // In "M0 0L1 1 2 2 3" the cut before the last number leaves "M0 0L1 1 2 2", which
            // parses and is kept. The answer is still false, since the data had a fault.
            if (parses(d.substr(0, i - 1), paths)) {
                return false;
            }
        }
    }
    // The tries above may have left paths empty or at a shorter prefix, so the longest good one is
    // parsed once more. Without one, nothing is kept.
    if (cuts.empty() || good == 0 || !parses(d.substr(0, cuts[good]), paths)) {
        paths->clear();
    }
    return false;
}

// Arcs whose rays are so long that they depart from their chord by no more than this share
// of it are straight lines at any scale, and become them: their ellipse is beyond what
// lib2geom can transform.
constexpr double kStraightArcShare = 1e-12;

// Looks first and builds new paths only when there is an arc to replace; otherwise the paths come
// back as they were. The start point, the order of the curves and whether a path is closed are
// kept.
Geom::PathVector StraightenArcs(const Geom::PathVector& paths) {
    bool any = false;
    for (const Geom::Path& path : paths) {
        for (const Geom::Curve& curve : path) {
            const auto* arc = dynamic_cast<const Geom::EllipticalArc*>(&curve);
            any = any || (arc != nullptr &&
                          ArcIsStraight(*arc, kStraightArcShare * Geom::distance(arc->initialPoint(),
                                                                                 arc->finalPoint())));
        }
    }
    if (!any) {
        return paths;
    }
    Geom::PathVector straightened;
    for (const Geom::Path& path : paths) {
        Geom::Path copy(path.initialPoint());
        for (const Geom::Curve& curve : path) {
            const auto* arc = dynamic_cast<const Geom::EllipticalArc*>(&curve);
            if (arc != nullptr &&
                ArcIsStraight(*arc, kStraightArcShare *
                                        Geom::distance(arc->initialPoint(), arc->finalPoint()))) {
                copy.appendNew<Geom::LineSegment>(arc->finalPoint());
            } else {
                copy.append(curve);
            }
        }
        copy.close(path.closed());
        straightened.push_back(copy);
    }
    return straightened;
}

// How a viewBox is fitted into its viewport (preserveAspectRatio): each axis aligned at its
// minimum (0), middle (1) or maximum (2), the whole viewBox shown (meet) or the viewport
// covered (slice); or stretched, each axis by its own scale.
struct Aspect {
    int alignX = 1;
    int alignY = 1;
    bool slice = false;
    bool stretch = false;
};

// False when the value is not understood.
bool ParseAspect(std::string_view text, Aspect* aspect) {
    text = Trim(text);
    if (StartsWith(text, "defer")) {
        text = Trim(text.substr(5));
    }
    const std::size_t space = text.find_first_of(" \t\r\n");
    const std::string_view align = text.substr(0, space);
    const std::string_view rest =
        space == std::string_view::npos ? std::string_view() : Trim(text.substr(space));
    static const char* const kPlaces[] = {"Min", "Mid", "Max"};
    bool known = align == "none";
    aspect->stretch = known;
    for (int x = 0; x < 3 && !known; ++x) {
        for (int y = 0; y < 3 && !known; ++y) {
            if (align == std::string("x") + kPlaces[x] + "Y" + kPlaces[y]) {
                known = true;
                aspect->alignX = x;
                aspect->alignY = y;
            }
        }
    }
    if (!known || (rest != "" && rest != "meet" && rest != "slice")) {
        return false;
    }
    aspect->slice = rest == "slice";
    return true;
}

// The affine that fits the viewBox `box` into the viewport `port` as `aspect` says.
Geom::Affine ViewBoxTransform(const Geom::Rect& box, const Aspect& aspect, const Geom::Rect& port) {
    const double sx = port.width() / box.width();
    const double sy = port.height() / box.height();
    if (aspect.stretch) {
        return Geom::Affine(Geom::Translate(-box.left(), -box.top())) * Geom::Scale(sx, sy) *
               Geom::Translate(port.left(), port.top());
    }
    const double scale = aspect.slice ? std::max(sx, sy) : std::min(sx, sy);
    // The room left on each axis, given at its start (0), shared (1) or at its end (2).
    const double dx = (port.width() - box.width() * scale) * aspect.alignX / 2;
    const double dy = (port.height() - box.height() * scale) * aspect.alignY / 2;
    return Geom::Affine(Geom::Translate(-box.left(), -box.top())) * Geom::Scale(scale) *
           Geom::Translate(port.left() + dx, port.top() + dy);
}

// ---- the reader ----

// The presentation properties the reader looks at, as an element inherits them.
struct Paint {
    std::string fill = "black";
    std::string stroke = "none";
    std::string strokeWidth = "1";
    bool strokeWidthGiven = false;
    std::string markers;  // marker, marker-start, marker-mid or marker-end, when set
    std::string dashes;
    std::string visibility = "visible";
    std::string fillOpacity = "1";
    std::string strokeOpacity = "1";
    std::string linecap = "butt";
    // The fill and stroke as the drawing writes them, where they resolve to no paint.
    std::string fillGiven;
    std::string strokeGiven;
    // The paint of the <use> whose copy this is (context-fill, context-stroke); none outside one.
    bool hasContext = false;
    std::string contextFill;
    std::string contextStroke;
};

// The alpha of a colour that gives one (rgba(), hsla(), rgb() and hsl() with "/ alpha",
// #rgba, #rrggbbaa); 1 for every other paint.
double ColourAlpha(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '#' && (text.size() == 5 || text.size() == 9)) {
        int digits[8] = {};
        for (std::size_t i = 1; i < text.size(); ++i) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
            digits[i - 1] = c >= '0' && c <= '9'   ? c - '0'
                            : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                   : -1;
            if (digits[i - 1] < 0) {
                return 1.0;
            }
        }
        const int alpha = text.size() == 5 ? digits[3] * 17 : digits[6] * 16 + digits[7];
        return alpha / 255.0;
    }
    std::string lower(text.substr(0, 5));
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (!(StartsWith(lower, "rgb") || StartsWith(lower, "hsl"))) {
        return 1.0;
    }
    const std::size_t open = text.find('(');
    const std::size_t close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return 1.0;
    }
    const std::string_view inside = text.substr(open + 1, close - open - 1);
    std::string_view alpha;
    if (const std::size_t slash = inside.find('/'); slash != std::string_view::npos) {
        alpha = inside.substr(slash + 1);
    } else {
        std::size_t commas = 0;
        std::size_t last = 0;
        for (std::size_t i = 0; i < inside.size(); ++i) {
            if (inside[i] == ',') {
                ++commas;
                last = i;
            }
        }
        if (commas != 3) {
            return 1.0;
        }
        alpha = inside.substr(last + 1);
    }
    alpha = Trim(alpha);
    double value = 1.0;
    if (!TakeNumber(alpha, &value)) {
        return 1.0;
    }
    if (Trim(alpha) == "%") {
        value /= 100.0;
    } else if (!Trim(alpha).empty()) {
        return 1.0;
    }
    return std::clamp(value, 0.0, 1.0);
}

// An opacity: a number or a percentage, clamped to 0 ... 1; 1 when it does not parse.
double ParseOpacity(std::string_view text) {
    text = Trim(text);
    double value = 1.0;
    if (!TakeNumber(text, &value)) {
        // "50%" gives 0.5 and "3" is clamped to 1. Text that is no opacity, such as "0.5x", counts
        // as 1, so it cannot make an element vanish.
        return 1.0;
    }
    if (Trim(text) == "%") {
        value /= 100.0;
    } else if (!Trim(text).empty()) {
        return 1.0;
    }
    return std::clamp(value, 0.0, 1.0);
}

bool IsNoPaint(std::string_view paint) {
    paint = Trim(paint);
    return paint == "none" || paint == "transparent";
}

bool IsBlack(std::string_view paint) {
    std::uint32_t colour = 1;
    // Spares Shape the note on a lost stroke colour; #000 and #000000 count as black too.
    return Trim(paint) == "black" || (ParseHexColour(paint, &colour) && colour == 0);
}

// Element names that draw nothing themselves and whose content is drawn only by reference.
bool IsDefinitionOnly(std::string_view name) {
    // Walk turns back at these names, so what they hold is reached just through Use, which looks
    // an element up by its id. The text of style elements has been read by ReadStyleSheets before
    // the walk.
    static const char* const kNames[] = {
        "defs",      "symbol",         "clipPath",       "mask",   "marker",
        "pattern",   "linearGradient", "radialGradient", "filter", "style",
        "title",     "desc",           "metadata",       "script", "font",
        "font-face", "color-profile",  "cursor",         "view"};
    for (const char* n : kNames) {
        if (name == n) {
            return true;
        }
    }
    return false;
}

// Elements that draw something a path cannot carry.
const char* UncarriedReason(std::string_view name) {
    if (name == "text" || name == "tspan" || name == "textPath" || name == "flowRoot") {
        return "text is not carried over";
    }
    if (name == "image") {
        return "images are not carried over";
    }
    if (name == "foreignObject") {
        return "foreign content is not carried over";
    }
    if (name == "switch") {
        return nullptr;
    }
    return nullptr;
}

class Reader {
public:
    Reader(const char* data, std::size_t size, Drawing* drawing, DrawingError* error)
        : data_(data), size_(size), drawing_(drawing), error_(error) {}

    bool Run();

private:
    struct Position {
        int line;
        int column;
    };
    Position LineOf(std::ptrdiff_t offset) const;
    // An element's position is that of its '<'; pugixml gives that of its name.
    Position LineOf(const pugi::xml_node& node) const {
        const std::ptrdiff_t offset = node.offset_debug();
        return LineOf(node.type() == pugi::node_element && offset > 0 ? offset - 1 : offset);
    }
    bool Fail(Position at, const std::string& reason) {
        error_->line = at.line;
        error_->column = at.column;
        error_->reason = reason;
        return false;
    }
    // What is lost or changed of what the drawing draws.
    void Note(const pugi::xml_node& node, const std::string& reason) {
        const Position at = LineOf(node);
        drawing_->notes.push_back({at.line, at.column, node.name(), reason, true});
    }
    // Paint a pattern has no place for, or an element that draws nothing.
    void PaintNote(const pugi::xml_node& node, const std::string& reason) {
        const Position at = LineOf(node);
        drawing_->notes.push_back({at.line, at.column, node.name(), reason, false});
    }
    bool ReadRoot(const pugi::xml_node& root);
    bool CollectIds(const pugi::xml_node& root);
    bool Walk(const pugi::xml_node& node, const Geom::Affine& parent, const Paint& inherited,
              int depth);
    bool WalkChildren(const pugi::xml_node& node, const Geom::Affine& ctm, const Paint& paint,
                      int depth);
    bool Use(const pugi::xml_node& node, const Geom::Affine& ctm, const Paint& paint, int depth);
    // The content of an element that sets up a viewport (a nested <svg>, or a <symbol> or an
    // <svg> copied by `use`): its viewBox fitted into the viewport, and what lies outside the
    // viewport clipped away unless its overflow shows it.
    bool Viewport(const pugi::xml_node& node, const pugi::xml_node& use, const Geom::Affine& ctm,
                  const Paint& paint, int depth);
    // The element's name when it is an SVG element (no prefix, or a prefix bound to SVG's
    // namespace); empty for the elements of other namespaces.
    std::string_view SvgName(const pugi::xml_node& node) const;
    // False when a conditional attribute (requiredExtensions, systemLanguage) rules the
    // element out.
    static bool Applies(const pugi::xml_node& node);
    // Opacity, clips, masks and filters of the element, listed; false when it draws nothing.
    bool Effects(const pugi::xml_node& node);
    // What a fill or stroke paints with: "none" where it resolves to no paint.
    std::string ResolvePaint(std::string_view value, const Paint& paint) const;
    bool PaintServerPaints(const pugi::xml_node& server) const;
    // The first entity of the DOCTYPE that the element's attributes (or, with `content`, its
    // text) refer to; empty when none.
    std::string EntityIn(const pugi::xml_node& node, bool content) const;
    void ReadDoctype(const pugi::xml_node& doctype);
    double Radius(const pugi::xml_node& node, const char* name, bool* ok);
    // The geometry cut to the viewports it lies in; empty when it cannot be cut (listed).
    // False when the drawing is refused: the cuts take too many steps.
    bool ClipToViewports(const pugi::xml_node& node, bool filled, Geom::PathVector* geometry);
    // The property from the style attribute, else the attribute; nullptr when neither.
    const char* Property(const pugi::xml_node& node, const char* name);
    void ApplyPaint(const pugi::xml_node& node, Paint* paint);
    // The element's own geometry in its coordinates; false (with a note) when it draws
    // nothing.
    bool Geometry(const pugi::xml_node& node, Geom::PathVector* geometry);
    bool Shape(const pugi::xml_node& node, const Geom::Affine& ctm, const Paint& paint);
    double LengthAttribute(const pugi::xml_node& node, const char* name, double fallback, bool* ok,
                           double percentOf = kNaN);

    const char* data_;
    std::size_t size_;
    Drawing* drawing_;
    DrawingError* error_;
    std::vector<std::ptrdiff_t> lineStarts_;
    std::unordered_map<std::string, pugi::xml_node> ids_;
    // Elements being walked, outermost first; a <use> of one of them would never end.
    std::vector<pugi::xml_node> active_;
    std::size_t elements_ = 0;
    std::size_t curves_ = 0;
    // The viewports the element being walked lies in, outermost first (the outermost <svg>
    // excepted: the unit is mapped from it, and what lies outside is kept): each the affine
    // from its coordinates to the drawing's and its rectangle there.
    struct Clip {
        Geom::Affine ctm;
        Geom::Affine toClip;  // the inverse of ctm
        Geom::Rect rect;
        Geom::Rect loose;  // the rect, give or take rounding
        pugi::xml_node node;
        // True when the rect lies inside every viewport around it: what it holds, they hold.
        bool withinOuter;
    };
    // Curves cut at the viewports' edges, all paths together.
    std::size_t clipWork_ = 0;
    std::vector<Clip> clips_;
    // The size of the innermost viewport, for percentages.
    double viewportWidth_ = 0.0;
    double viewportHeight_ = 0.0;
    // The <use> whose width and height size the <svg> it copies; taken by that <svg>'s walk.
    pugi::xml_node sizingUse_;
    // The general entities the DOCTYPE declares; none of them is expanded.
    std::unordered_set<std::string> entities_;
    // Where a declaration stands in the cascade: its level, then its selector's specificity,
    // then its order.
    struct Rank {
        int level;
        long specificity;
        std::size_t order;
        bool operator<(const Rank& other) const {
            return level != other.level             ? level < other.level
                   : specificity != other.specificity ? specificity < other.specificity
                                                      : order < other.order;
        }
    };
    struct Resolved {
        std::string property;
        std::string value;
        Rank rank;
    };
    // The levels add up: a plain sheet declaration has 0, a plain style attribute 1, an important
    // sheet declaration 2 and an important style attribute 3. Important ones thus stand above the
    // plain ones of either source.
    static constexpr int kSheetLevel = 0;
    static constexpr int kStyleAttributeLevel = 1;
    static constexpr int kImportantLevel = 2;
    void ResolveStyle(const pugi::xml_node& node);
    void ReadStyleSheets(const std::vector<pugi::xml_node>& sheets);
    // The declarations that apply to the element last asked, found once.
    pugi::xml_node styleNode_;
    std::vector<Resolved> style_;
    StyleSheet sheet_;
    // Indices into sheet_.rules. A rule is filed in exactly one of these four, so ResolveStyle
    // does not meet it twice for one element and need not try the rules filed under other names.
    std::unordered_map<std::string, std::vector<std::size_t>> rulesById_;
    std::unordered_map<std::string, std::vector<std::size_t>> rulesByClass_;
    std::unordered_map<std::string, std::vector<std::size_t>> rulesByType_;
    std::vector<std::size_t> universalRules_;
    // Rules tried and declarations taken, over all elements.
    std::size_t styleWork_ = 0;
    std::vector<pugi::xml_node> styleSheets_;
};

Reader::Position Reader::LineOf(std::ptrdiff_t offset) const {
    if (offset < 0) {
        return {0, 0};
    }
    const auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
    const int line = static_cast<int>(it - lineStarts_.begin());
    return {line, static_cast<int>(offset - *(it - 1)) + 1};
}

const char* Reader::Property(const pugi::xml_node& node, const char* name) {
    // The cascade is worked out once per element, as Walk and ApplyPaint ask one element for many
    // properties in a row. The pointer returned may lead into style_ and is good until another
    // element is asked. The style sheets must have been read before the first call.
    if (styleNode_ != node) {
        styleNode_ = node;
        ResolveStyle(node);
    }
    for (const Resolved& r : style_) {
        if (r.property == name) {
            return r.value.c_str();
        }
    }
    // The presentation attribute comes last: a sheet rule or the style attribute beats it, however
    // low its specificity.
    const pugi::xml_attribute attribute = node.attribute(name);
    return attribute ? attribute.value() : nullptr;
}

// The declarations that apply to the element, one per property: of the style sheets' rules
// that match it and of its style attribute, the one the cascade puts first (important ones
// before the others; then the style attribute before the sheets; then the more specific
// selector; then the later rule).
void Reader::ResolveStyle(const pugi::xml_node& node) {
    style_.clear();
    auto offer = [this](const CssDeclaration& d, int level, long specificity, std::size_t order) {
        const Rank rank{level + (d.important ? kImportantLevel : 0), specificity, order};
        for (Resolved& r : style_) {
            if (r.property == d.property) {
                if (!(rank < r.rank)) {
                    r.value = d.value;
                    r.rank = rank;
                }
                return;
            }
        }
        style_.push_back({d.property, d.value, rank});
    };
    if (!sheet_.rules.empty()) {
        const std::string_view id = node.attribute("id").value();
        const std::string_view classes = node.attribute("class").value();
        auto consider = [&](const std::vector<std::size_t>& candidates) {
            for (const std::size_t index : candidates) {
                const CssRule& rule = sheet_.rules[index];
                styleWork_ += 1 + rule.declarations.size();
                if (styleWork_ > kMaxStyleWork) {
                    return;
                }
                if (SelectorMatches(rule.selector, SvgName(node), id, classes)) {
                    for (const CssDeclaration& d : rule.declarations) {
                        offer(d, kSheetLevel, rule.selector.specificity, index);
                    }
                }
            }
        };
        auto bucket = [&](const std::unordered_map<std::string, std::vector<std::size_t>>& map,
                          std::string_view key) {
            const auto it = map.find(std::string(key));
            if (it != map.end()) {
                consider(it->second);
            }
        };
        consider(universalRules_);
        bucket(rulesByType_, SvgName(node));
        if (!id.empty()) {
            bucket(rulesById_, Trim(id));
        }
        // Each class once: a rule is filed under its first class only.
        std::vector<std::string_view> seen;
        std::string_view rest = classes;
        while (!(rest = Trim(rest)).empty()) {
            std::size_t end = 0;
            while (end < rest.size() && !IsSpace(rest[end])) {
                ++end;
            }
            const std::string_view one = rest.substr(0, end);
            if (std::find(seen.begin(), seen.end(), one) == seen.end()) {
                seen.push_back(one);
                bucket(rulesByClass_, one);
            }
            rest.remove_prefix(end);
        }
    }
    const std::vector<CssDeclaration> own = ParseDeclarations(node.attribute("style").value());
    for (std::size_t i = 0; i < own.size(); ++i) {
        offer(own[i], kStyleAttributeLevel, 0, i);
    }
}

// The rules of every <style> of the drawing, filed by what an element must have: its id, its
// first class, its name, or nothing.
void Reader::ReadStyleSheets(const std::vector<pugi::xml_node>& sheets) {
    for (const pugi::xml_node& style : sheets) {
        const std::string_view type = Trim(style.attribute("type").value());
        if (!type.empty() && type != "text/css") {
            Note(style, "a style sheet of type \"" + std::string(type) + "\" is not read");
            continue;
        }
        for (pugi::xml_node text = style.first_child(); text; text = text.next_sibling()) {
            if (text.type() != pugi::node_pcdata && text.type() != pugi::node_cdata) {
                continue;
            }
            // The list of skipped parts grows from text to text, so this marks where those of the
            // present text begin; their offsets count from its start.
            const std::size_t before = sheet_.skipped.size();
            ParseStyleSheet(text.value(), &sheet_);
            // Where a skipped part starts: the text's own offset (a CDATA section's content
            // starts 9 bytes after its "<![CDATA[").
            const std::ptrdiff_t base =
                text.offset_debug() + (text.type() == pugi::node_cdata ? 9 : 0);
            for (std::size_t i = before; i < sheet_.skipped.size(); ++i) {
                // When the offset of the text itself is unknown, the note gets no place.
                const Position at =
                    LineOf(base < 0 ? -1 : base + std::ptrdiff_t(sheet_.skipped[i].offset));
                drawing_->notes.push_back(
                    {at.line, at.column, "style", sheet_.skipped[i].what + " is not read", true});
            }
        }
    }
    // Filed once the sheets are all in, by the narrowest thing the selector asks for: path.a#b
    // goes under the id b, and SelectorMatches checks path and a later. The index is also the
    // rule's order in the cascade.
    for (std::size_t i = 0; i < sheet_.rules.size(); ++i) {
        const CssSelector& selector = sheet_.rules[i].selector;
        if (!selector.id.empty()) {
            rulesById_[selector.id].push_back(i);
        } else if (!selector.classes.empty()) {
            rulesByClass_[selector.classes.front()].push_back(i);
        } else if (!selector.type.empty()) {
            rulesByType_[selector.type].push_back(i);
        } else {
            universalRules_.push_back(i);
        }
    }
}

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
// A paint server's href chain is followed this far for its stops.
constexpr int kMaxPaintServerLinks = 16;

std::string_view Reader::SvgName(const pugi::xml_node& node) const {
    const std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) {
        return name;
    }
    const std::string declaration = "xmlns:" + std::string(name.substr(0, colon));
    for (pugi::xml_node scope = node; scope; scope = scope.parent()) {
        if (const pugi::xml_attribute bound = scope.attribute(declaration.c_str())) {
            return Trim(bound.value()) == kSvgNamespace ? name.substr(colon + 1)
                                                        : std::string_view();
        }
    }
    return std::string_view();
}

bool Reader::Applies(const pugi::xml_node& node) {
    // No extension is supported, so any list of them (also an empty one) rules it out.
    if (node.attribute("requiredExtensions")) {
        return false;
    }
    const pugi::xml_attribute languages = node.attribute("systemLanguage");
    if (!languages) {
        return true;
    }
    // The reader's languages are Japanese and English, the same wherever it runs: a tag of
    // "ja" or "en", or of a form of one ("en-GB"), applies.
    std::string_view rest = languages.value();
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        std::string tag(Trim(rest.substr(0, comma)));
        for (char& c : tag) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (tag == "ja" || tag == "en" || StartsWith(tag, "ja-") || StartsWith(tag, "en-")) {
            return true;
        }
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return false;
}

bool Reader::Effects(const pugi::xml_node& node) {
    if (const char* opacity = Property(node, "opacity")) {
        const double value = ParseOpacity(opacity);
        if (value <= 0.0) {
            PaintNote(node, "opacity " + std::string(Trim(opacity)) + ": draws nothing; left out");
            return false;
        }
        if (value < 1.0) {
            PaintNote(node, "opacity " + std::string(Trim(opacity)) + " is not carried over");
        }
    }
    for (const char* clip : {"clip-path", "mask", "filter"}) {
        const char* value = Property(node, clip);
        if (value != nullptr && Trim(value) != "none" && !Trim(value).empty()) {
            // A clip changes the outline; a mask or a filter only the paint.
            const std::string reason = std::string(clip) + " " + value + " is not carried over";
            if (std::strcmp(clip, "clip-path") == 0) {
                Note(node, reason);
            } else {
                PaintNote(node, reason);
            }
        }
    }
    return true;
}

// A gradient paints when it, or one it takes its stops from (href), has stops; a pattern
// paints as what it holds.
bool Reader::PaintServerPaints(const pugi::xml_node& server) const {
    pugi::xml_node node = server;
    for (int link = 0; link < kMaxPaintServerLinks && node; ++link) {
        const std::string_view name = SvgName(node);
        if (name != "linearGradient" && name != "radialGradient" && name != "pattern") {
            return false;
        }
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element &&
                (name == "pattern" || SvgName(child) == "stop")) {
                return true;
            }
        }
        const char* href = node.attribute("href").value();
        if (*href == '\0') {
            href = node.attribute("xlink:href").value();
        }
        const std::string_view ref = Trim(href);
        if (ref.empty() || ref.front() != '#') {
            return false;
        }
        const auto target = ids_.find(std::string(ref.substr(1)));
        node = target == ids_.end() ? pugi::xml_node() : target->second;
    }
    return false;
}

std::string Reader::ResolvePaint(std::string_view value, const Paint& paint) const {
    value = Trim(value);
    if (StartsWith(value, "url(")) {
        const std::size_t close = value.find(')');
        if (close == std::string_view::npos) {
            return "none";
        }
        std::string_view ref = Trim(value.substr(4, close - 4));
        if (ref.size() >= 2 && (ref.front() == '"' || ref.front() == '\'') &&
            ref.back() == ref.front()) {
            ref = Trim(ref.substr(1, ref.size() - 2));
        }
        const auto target =
            StartsWith(ref, "#") ? ids_.find(std::string(ref.substr(1))) : ids_.end();
        if (target != ids_.end() && PaintServerPaints(target->second)) {
            return std::string(value);
        }
        // A paint server that is missing or paints nothing: the fallback, else none.
        const std::string_view fallback = Trim(value.substr(close + 1));
        return fallback.empty() || StartsWith(fallback, "url(") ? "none"
                                                                : ResolvePaint(fallback, paint);
    }
    if (value == "context-fill" || value == "context-stroke") {
        if (!paint.hasContext) {
            return "none";
        }
        return value == "context-fill" ? paint.contextFill : paint.contextStroke;
    }
    if (ColourAlpha(value) <= 0.0) {
        return "none";
    }
    return std::string(value);
}

void Reader::ApplyPaint(const pugi::xml_node& node, Paint* paint) {
    auto take = [&](const char* name, std::string* into) {
        const char* value = Property(node, name);
        if (value != nullptr && std::string_view(Trim(value)) != "inherit") {
            *into = std::string(Trim(value));
        }
    };
    for (const bool fill : {true, false}) {
        const char* value = Property(node, fill ? "fill" : "stroke");
        if (value == nullptr || Trim(value) == "inherit") {
            continue;
        }
        std::string& into = fill ? paint->fill : paint->stroke;
        std::string& given = fill ? paint->fillGiven : paint->strokeGiven;
        into = ResolvePaint(value, *paint);
        given = into == "none" && Trim(value) != "none" ? std::string(Trim(value)) : std::string();
    }
    take("stroke-width", &paint->strokeWidth);
    const char* width = Property(node, "stroke-width");
    if (width != nullptr && Trim(width) != "inherit") {
        paint->strokeWidthGiven = true;
    }
    take("stroke-dasharray", &paint->dashes);
    take("stroke-linecap", &paint->linecap);
    take("visibility", &paint->visibility);
    take("fill-opacity", &paint->fillOpacity);
    take("stroke-opacity", &paint->strokeOpacity);
    for (const char* marker : {"marker", "marker-start", "marker-mid", "marker-end"}) {
        const char* value = Property(node, marker);
        if (value != nullptr) {
            const std::string_view v = Trim(value);
            paint->markers = (v == "none" || v.empty()) ? std::string() : std::string(v);
        }
    }
}

// The general entities the internal subset declares (<!ENTITY name ...>; parameter entities,
// "<!ENTITY % name", are the DTD's own).
void Reader::ReadDoctype(const pugi::xml_node& doctype) {
    const std::string_view text = doctype.value();
    const std::size_t open = text.find('[');
    if (open == std::string_view::npos) {
        return;
    }
    std::size_t at = open;
    while ((at = text.find("<!ENTITY", at)) != std::string_view::npos) {
        at += 8;
        while (at < text.size() && IsSpace(text[at])) {
            ++at;
        }
        if (at < text.size() && text[at] == '%') {
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !IsSpace(text[end]) && text[end] != '"' && text[end] != '\'') {
            ++end;
        }
        if (end > at) {
            entities_.emplace(text.substr(at, end - at));
        }
    }
    const Position place = LineOf(doctype);
    drawing_->notes.push_back(
        {place.line, place.column, "!DOCTYPE",
         "its internal subset is not read and no entity of it is expanded (a drawing's DTD is "
         "never read); elements that refer to one are left out",
         false});
}

std::string Reader::EntityIn(const pugi::xml_node& node, bool content) const {
    auto find = [this](std::string_view text) -> std::string {
        for (std::size_t amp = text.find('&'); amp != std::string_view::npos;
             amp = text.find('&', amp + 1)) {
            const std::size_t semicolon = text.find(';', amp);
            if (semicolon == std::string_view::npos) {
                break;
            }
            const std::string name(text.substr(amp + 1, semicolon - amp - 1));
            if (entities_.count(name) != 0) {
                return name;
            }
        }
        return std::string();
    };
    if (!content) {
        for (const pugi::xml_attribute attribute : node.attributes()) {
            // Namespaces are not looked up through their declarations but by prefix.
            const std::string_view name = attribute.name();
            if (name == "xmlns" || StartsWith(name, "xmlns:")) {
                continue;
            }
            std::string found = find(attribute.value());
            if (!found.empty()) {
                return found;
            }
        }
        return std::string();
    }
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata) {
            std::string found = find(child.value());
            if (!found.empty()) {
                return found;
            }
        }
    }
    return std::string();
}

double Reader::LengthAttribute(const pugi::xml_node& node, const char* name, double fallback,
                               bool* ok, double percentOf) {
    double value = fallback;
    switch (ParseLength(node.attribute(name).value(), &value, percentOf)) {
        case LengthResult::kOk:
            return value;
        case LengthResult::kMissing:
            return fallback;
        case LengthResult::kBad:
            Note(node, std::string("attribute ") + name + " is not a length; element left out");
            *ok = false;
            return fallback;
        case LengthResult::kUndefinedUnit:
            Note(node, std::string("attribute ") + name + "=\"" + node.attribute(name).value() +
                           "\" is in a unit the drawing does not define; element left out");
            *ok = false;
            return fallback;
    }
    return fallback;
}

// A radius of a rect or an ellipse, or -1 where it is auto: missing, "auto", or negative (a
// value that is not valid leaves the property at its initial auto).
double Reader::Radius(const pugi::xml_node& node, const char* name, bool* ok) {
    const std::string_view text = Trim(node.attribute(name).value());
    if (text.empty() || text == "auto") {
        return -1.0;
    }
    const double value = LengthAttribute(node, name, 0.0, ok);
    return value < 0.0 ? -1.0 : value;
}

bool Reader::Geometry(const pugi::xml_node& node, Geom::PathVector* geometry) {
    const std::string_view name = SvgName(node);
    Geom::PathBuilder builder;
    bool ok = true;
    if (name == "path") {
        if (!ParsePathData(node.attribute("d").value(), kMaxCurves - curves_, geometry)) {
            Note(node,
                 "path data is malformed or stops in the middle of a command; kept up "
                 "to the last whole command before the fault");
        }
        return true;
    } else if (name == "line") {
        const double x1 = LengthAttribute(node, "x1", 0.0, &ok);
        const double y1 = LengthAttribute(node, "y1", 0.0, &ok);
        const double x2 = LengthAttribute(node, "x2", 0.0, &ok);
        const double y2 = LengthAttribute(node, "y2", 0.0, &ok);
        if (!ok) {
            return false;
        }
        builder.moveTo(Geom::Point(x1, y1));
        builder.lineTo(Geom::Point(x2, y2));
        builder.flush();
    } else if (name == "polyline" || name == "polygon") {
        std::vector<double> numbers;
        const bool whole =
            ParseNumberList(node.attribute("points").value(), &numbers, 2 * (kMaxCurves - curves_) + 2);
        if (numbers.size() / 2 > kMaxCurves - curves_) {
            throw CurveLimitReached{};
        }
        if (!whole || numbers.size() % 2 != 0) {
            Note(node, "the points list is malformed or odd; kept up to the fault");
        }
        const std::size_t pairs = numbers.size() / 2;
        for (std::size_t i = 0; i < pairs; ++i) {
            const Geom::Point p(numbers[2 * i], numbers[2 * i + 1]);
            if (i == 0) {
                builder.moveTo(p);
            } else {
                builder.lineTo(p);
            }
        }
        if (pairs > 0 && name == "polygon") {
            builder.closePath();
        }
        builder.flush();
    } else if (name == "rect") {
        const double x = LengthAttribute(node, "x", 0.0, &ok);
        const double y = LengthAttribute(node, "y", 0.0, &ok);
        const double w = LengthAttribute(node, "width", 0.0, &ok);
        const double h = LengthAttribute(node, "height", 0.0, &ok);
        double rx = Radius(node, "rx", &ok);
        double ry = Radius(node, "ry", &ok);
        if (!ok) {
            return false;
        }
        if (w <= 0.0 || h <= 0.0) {
            return false;  // draws nothing
        }
        // A radius that is auto takes the other one.
        rx = rx < 0.0 ? std::max(ry, 0.0) : rx;
        ry = ry < 0.0 ? rx : ry;
        rx = std::clamp(rx, 0.0, w / 2);
        ry = std::clamp(ry, 0.0, h / 2);
        if (rx > 0.0 && ry > 0.0) {
            builder.moveTo(Geom::Point(x + rx, y));
            builder.lineTo(Geom::Point(x + w - rx, y));
            builder.arcTo(rx, ry, 0.0, false, true, Geom::Point(x + w, y + ry));
            builder.lineTo(Geom::Point(x + w, y + h - ry));
            builder.arcTo(rx, ry, 0.0, false, true, Geom::Point(x + w - rx, y + h));
            builder.lineTo(Geom::Point(x + rx, y + h));
            builder.arcTo(rx, ry, 0.0, false, true, Geom::Point(x, y + h - ry));
            builder.lineTo(Geom::Point(x, y + ry));
            builder.arcTo(rx, ry, 0.0, false, true, Geom::Point(x + rx, y));
        } else {
            builder.moveTo(Geom::Point(x, y));
            builder.lineTo(Geom::Point(x + w, y));
            builder.lineTo(Geom::Point(x + w, y + h));
            builder.lineTo(Geom::Point(x, y + h));
        }
        builder.closePath();
        builder.flush();
    } else if (name == "circle" || name == "ellipse") {
        const double cx = LengthAttribute(node, "cx", 0.0, &ok);
        const double cy = LengthAttribute(node, "cy", 0.0, &ok);
        double rx = 0.0;
        double ry = 0.0;
        if (name == "circle") {
            rx = ry = LengthAttribute(node, "r", 0.0, &ok);
        } else {
            rx = Radius(node, "rx", &ok);
            ry = Radius(node, "ry", &ok);
            // A radius that is auto takes the other one.
            rx = rx < 0.0 ? ry : rx;
            ry = ry < 0.0 ? rx : ry;
        }
        if (!ok) {
            return false;
        }
        if (rx <= 0.0 || ry <= 0.0) {
            return false;
        }
        builder.moveTo(Geom::Point(cx + rx, cy));
        builder.arcTo(rx, ry, 0.0, false, true, Geom::Point(cx - rx, cy));
        builder.arcTo(rx, ry, 0.0, false, true, Geom::Point(cx + rx, cy));
        builder.closePath();
        builder.flush();
    }
    *geometry = builder.peek();
    return true;
}

// The rectangle grown by what rounding may move a point on its side.
Geom::Rect LooseRect(const Geom::Rect& rect) {
    const double slack = 1e-9 * std::max({1.0, rect.width(), rect.height(), std::fabs(rect.left()),
                                          std::fabs(rect.top())});
    Geom::Rect loose = rect;
    loose.expandBy(slack);
    return loose;
}

// The parts of the paths inside `rect`; `cut` tells whether anything lay outside. Each curve
// is cut where it crosses the rectangle's sides, and its parts whose middles lie outside are
// left out.
Geom::PathVector ClipToRect(const Geom::PathVector& paths, const Geom::Rect& rect, bool* cut) {
    *cut = false;
    const Geom::Rect loose = LooseRect(rect);
    Geom::PathVector kept;
    for (const Geom::Path& path : paths) {
        const Geom::OptRect bounds = path.boundsFast();
        if (bounds && loose.contains(*bounds)) {
            kept.push_back(path);
            continue;
        }
        Geom::PathVector parts;
        bool open = false;
        bool pathCut = false;
        for (std::size_t i = 0; i < path.size_default(); ++i) {
            const Geom::Curve& curve = path[i];
            const Geom::OptRect reach = curve.boundsFast();
            if (reach && loose.contains(*reach)) {
                if (!open) {
                    parts.push_back(Geom::Path(curve.initialPoint()));
                    open = true;
                }
                std::unique_ptr<Geom::Curve> whole(curve.duplicate());
                whole->setInitial(parts.back().finalPoint());
                parts.back().append(*whole);
                continue;
            }
            std::vector<double> times{0.0, 1.0};
            for (const Geom::Dim2 d : {Geom::X, Geom::Y}) {
                for (const double side : {rect[d].min(), rect[d].max()}) {
                    for (const double t : curve.roots(side, d)) {
                        if (t > 0.0 && t < 1.0) {
                            times.push_back(t);
                        }
                    }
                }
            }
            std::sort(times.begin(), times.end());
            for (std::size_t k = 0; k + 1 < times.size(); ++k) {
                if (!(times[k + 1] > times[k])) {
                    continue;
                }
                if (!loose.contains(curve.pointAt((times[k] + times[k + 1]) / 2))) {
                    pathCut = true;
                    open = false;
                    continue;
                }
                std::unique_ptr<Geom::Curve> part(curve.portion(times[k], times[k + 1]));
                if (!open) {
                    parts.push_back(Geom::Path(part->initialPoint()));
                    open = true;
                }
                part->setInitial(parts.back().finalPoint());
                parts.back().append(*part);
            }
        }
        if (!pathCut) {
            kept.push_back(path);
            continue;
        }
        *cut = true;
        for (const Geom::Path& part : parts) {
            kept.push_back(part);
        }
    }
    return kept;
}

// SVG draws a subpath of no length (with a segment, or closed) as a dot when its caps are
// round or square.
bool ZeroLength(const Geom::Path& path) {
    for (std::size_t i = 0; i < path.size_default(); ++i) {
        if (!path[i].isDegenerate()) {
            return false;
        }
    }
    return true;
}

// True when the subpath is straight segments along one line.
bool Straight(const Geom::Path& path) {
    const Geom::Point start = path.initialPoint();
    Geom::Point direction(0, 0);
    double reach = 0.0;
    for (std::size_t i = 0; i < path.size_open(); ++i) {
        if (dynamic_cast<const Geom::LineSegment*>(&path[i]) == nullptr) {
            return false;
        }
        const Geom::Point p = path[i].finalPoint() - start;
        reach = std::max(reach, Geom::L2(p));
        if (Geom::L2(direction) == 0.0) {
            direction = p;
        }
    }
    if (!(reach > 0.0)) {
        return true;
    }
    const Geom::Point unit = direction / Geom::L2(direction);
    for (std::size_t i = 0; i < path.size_open(); ++i) {
        if (std::fabs(Geom::cross(path[i].finalPoint() - start, unit)) > 1e-9 * reach) {
            return false;
        }
    }
    return true;
}

bool Reader::ClipToViewports(const pugi::xml_node& node, bool filled, Geom::PathVector* geometry) {
    Geom::OptRect bounds = geometry->boundsFast();
    // Most paths lie inside their viewports: their bounds' corners show it without a cut, and
    // inside the innermost one they lie inside all those it lies in.
    auto inside = [&bounds](const Clip& clip) {
        for (int corner = 0; corner < 4; ++corner) {
            if (!clip.loose.contains(bounds->corner(corner) * clip.toClip)) {
                return false;
            }
        }
        return true;
    };
    if (!bounds || clips_.empty() || (clips_.back().withinOuter && inside(clips_.back()))) {
        return true;
    }
    for (const Clip& clip : clips_) {
        if (!bounds) {
            return true;
        }
        if (inside(clip)) {
            continue;
        }
        clipWork_ += geometry->curveCount();
        if (clipWork_ > kMaxClipWork) {
            return Fail(LineOf(node), "clipping the paths to their viewports takes more than " +
                                          std::to_string(kMaxClipWork) + " steps");
        }
        bool cut = false;
        Geom::PathVector kept;
        try {
            kept = ClipToRect(*geometry * clip.toClip, clip.rect, &cut);
            if (cut) {
                kept *= clip.ctm;
            }
        } catch (const std::exception&) {
            Note(node, "cannot be clipped to the viewport of <" + std::string(clip.node.name()) +
                           "> at line " + std::to_string(LineOf(clip.node).line) +
                           " (lib2geom refuses it for this curve); left out");
            geometry->clear();
            return true;
        }
        if (cut) {
            *geometry = std::move(kept);
            bounds = geometry->boundsFast();
            if (filled) {
                Note(node, "its fill is clipped by the viewport of <" +
                               std::string(clip.node.name()) + "> at line " +
                               std::to_string(LineOf(clip.node).line) +
                               ": the outline is cut there, the clip's edge is not carried over");
            }
        }
    }
    return true;
}

bool Reader::Shape(const pugi::xml_node& node, const Geom::Affine& ctm, const Paint& paint) {
    // What draws nothing is left out: hidden, or neither filled nor stroked.
    const std::string_view visibility = Trim(paint.visibility);
    if (visibility == "hidden" || visibility == "collapse") {
        PaintNote(node, "visibility " + std::string(visibility) + ": draws nothing; left out");
        return true;
    }
    double width = 1.0;
    const LengthResult widthResult = ParseLength(paint.strokeWidth.c_str(), &width);
    const bool widthUndefined = widthResult == LengthResult::kUndefinedUnit;
    if (widthUndefined || widthResult != LengthResult::kOk) {
        width = 1.0;
    }
    // A width below 0 is an error: nothing is stroked.
    const bool negativeWidth = width < 0.0;
    const std::string_view name = SvgName(node);
    const bool stroked = !IsNoPaint(paint.stroke) && width > 0.0 &&
                         ParseOpacity(paint.strokeOpacity) > 0.0;
    const bool filled = !IsNoPaint(paint.fill) && name != "line" &&
                        ParseOpacity(paint.fillOpacity) > 0.0;
    if (negativeWidth) {
        width = 1.0;
    }
    if (!stroked && !filled) {
        auto none = [](const std::string& value, const std::string& given) {
            return given.empty() ? value : given + ", which paints nothing";
        };
        const std::string why = !IsNoPaint(paint.stroke) && negativeWidth
                                    ? "stroke-width " + paint.strokeWidth + ", below 0"
                                : !IsNoPaint(paint.stroke) && !(width > 0.0) ? "stroke-width 0"
                                : !IsNoPaint(paint.stroke)
                                    ? "stroke-opacity 0"
                                    : "stroke " + none(paint.stroke, paint.strokeGiven);
        const std::string fill = name == "line" ? "a line has no fill"
                                 : IsNoPaint(paint.fill)
                                     ? "fill " + none(paint.fill, paint.fillGiven)
                                     : "fill-opacity 0";
        PaintNote(node, "neither stroked (" + why + ") nor filled (" + fill +
                            "): draws nothing; left out");
        return true;
    }
    // A transform that cannot be inverted collapses the element: SVG does not draw it.
    if (!(std::fabs(ctm.det()) > 0.0)) {
        PaintNote(node,
                  "its transform collapses it (it cannot be inverted): draws nothing; left out");
        return true;
    }
    Geom::PathVector geometry;
    try {
        if (!Geometry(node, &geometry)) {
            return true;
        }
    } catch (const CurveLimitReached&) {
        return Fail(LineOf(node),
                    "more than " + std::to_string(kMaxCurves) + " curves in the drawing");
    }
    std::size_t curves = 0;
    for (const Geom::Path& path : geometry) {
        curves += path.size_closed();
    }
    curves_ += curves;
    if (curves_ > kMaxCurves) {
        return Fail(LineOf(node),
                    "more than " + std::to_string(kMaxCurves) + " curves in the drawing");
    }
    // lib2geom refuses to transform some curves (an ellipse too flat to turn).
    try {
        geometry = StraightenArcs(geometry);
        geometry *= ctm;
    } catch (const std::exception&) {
        Note(node, "its transform cannot be applied (lib2geom refuses it for this curve); left out");
        return true;
    }
    bool finite = true;
    for (const Geom::Path& path : geometry) {
        for (const Geom::Curve& curve : path) {
            for (const Geom::Point& p : {curve.initialPoint(), curve.finalPoint()}) {
                finite = finite && std::isfinite(p[Geom::X]) && std::isfinite(p[Geom::Y]);
            }
        }
    }
    if (!finite) {
        Note(node, "numbers out of range (infinite once transformed); element left out");
        return true;
    }
    // Subpaths of no length draw nothing, or a dot, which a pattern cannot hold.
    const std::string_view cap = Trim(paint.linecap);
    bool dots = false;
    Geom::PathVector drawnParts;
    for (const Geom::Path& path : geometry) {
        if (!ZeroLength(path)) {
            drawnParts.push_back(path);
        } else if (stroked && (cap == "round" || cap == "square") &&
                   (path.size_open() > 0 || path.closed())) {
            dots = true;
        }
    }
    geometry = std::move(drawnParts);
    if (dots) {
        Note(node, "a subpath of no length draws a dot (stroke-linecap " + std::string(cap) +
                       "), which a pattern cannot hold; left out");
    }
    // The fill's outline closes every open subpath that encloses something with a straight
    // edge back to its start (a straight run fills nothing: its edge back would only retrace it).
    if (filled) {
        for (Geom::Path& path : geometry) {
            if (!Straight(path)) {
                path.close(true);
            }
        }
    }
    if (!ClipToViewports(node, filled, &geometry)) {
        return false;
    }

    DrawnPath drawn;
    drawn.line = LineOf(node).line;
    drawn.column = LineOf(node).column;
    drawn.element = node.name();
    if (widthUndefined) {
        Note(node, "stroke-width \"" + paint.strokeWidth +
                       "\" is in a unit the drawing does not define; width 1 used");
    }
    drawn.stroked = stroked;
    drawn.strokeWidthText = paint.strokeWidth;
    drawn.strokeWidthGiven = paint.strokeWidthGiven;
    drawn.strokeWidth = width * std::sqrt(std::fabs(ctm.det()));
    if (!std::isfinite(drawn.strokeWidth)) {
        drawn.strokeWidth = 1.0;
    }
    drawn.hasStrokeColour = ParseHexColour(paint.stroke, &drawn.strokeColour);
    drawn.id = node.attribute("id").value();
    drawn.stroke = stroked ? paint.stroke : "none";
    drawn.fill = filled ? paint.fill : "none";

    if (filled && StartsWith(paint.fill, "url(")) {
        PaintNote(node, "the fill's gradient or pattern " + paint.fill +
                            " is not carried over (the outline is)");
    } else if (filled) {
        PaintNote(node, "the fill " + paint.fill + " is not carried over (the outline is)");
    }
    if (stroked && StartsWith(paint.stroke, "url(")) {
        PaintNote(node,
                  "the stroke's gradient or pattern " + paint.stroke + " is not carried over");
    } else if (stroked && !IsBlack(paint.stroke)) {
        PaintNote(node, "the stroke colour " + paint.stroke +
                            " is not carried over (a pattern is drawn in the line's colour)");
    }
    if (!paint.markers.empty()) {
        Note(node, "markers " + paint.markers + " are not carried over");
    }
    if (stroked && !paint.dashes.empty() && paint.dashes != "none") {
        PaintNote(node, "the stroke's dashes are not carried over");
    }
    drawn.geometry = std::move(geometry);
    if (!drawn.geometry.empty()) {
        drawing_->paths.push_back(std::move(drawn));
    }
    return true;
}

bool Reader::Use(const pugi::xml_node& node, const Geom::Affine& ctm, const Paint& paint,
                 int depth) {
    const char* href = node.attribute("href").value();
    if (*href == '\0') {
        href = node.attribute("xlink:href").value();
    }
    const std::string_view ref = Trim(href);
    if (ref.empty() || ref.front() != '#') {
        Note(node, ref.empty() ? "refers to nothing; left out"
                               : "refers to another file (" + std::string(ref) +
                                     "), which is not read; left out");
        return true;
    }
    const auto target = ids_.find(std::string(ref.substr(1)));
    if (target == ids_.end()) {
        Note(node, "refers to " + std::string(ref) + ", which the drawing does not have; left out");
        return true;
    }
    // A <use> of itself is caught one copy later, when it is on the chain. SVG draws no such
    // copy, and the rest of the drawing.
    if (std::find(active_.begin(), active_.end(), target->second) != active_.end()) {
        Note(node, "refers to " + std::string(ref) +
                       ", which contains this <use>: the copy would never end; left out");
        return true;
    }
    bool ok = true;
    const double x = LengthAttribute(node, "x", 0.0, &ok, viewportWidth_);
    const double y = LengthAttribute(node, "y", 0.0, &ok, viewportHeight_);
    if (!ok) {
        return true;
    }
    const Geom::Affine placed = Geom::Affine(Geom::Translate(x, y)) * ctm;
    // The copy's context paint is the <use>'s own.
    Paint copied = paint;
    copied.hasContext = true;
    copied.contextFill = paint.fill;
    copied.contextStroke = paint.stroke;
    const std::string_view targetName = SvgName(target->second);
    if (targetName == "symbol") {
        const pugi::xml_node symbol = target->second;
        Paint own = copied;
        ApplyPaint(symbol, &own);
        active_.push_back(symbol);
        const bool walked = Viewport(symbol, node, placed, own, depth + 1);
        active_.pop_back();
        return walked;
    }
    active_.push_back(node);
    sizingUse_ = node;
    const bool walked = Walk(target->second, placed, copied, depth + 1);
    sizingUse_ = pugi::xml_node();
    active_.pop_back();
    return walked;
}

bool Reader::Viewport(const pugi::xml_node& node, const pugi::xml_node& use,
                      const Geom::Affine& ctm, const Paint& paint, int depth) {
    bool ok = true;
    double x = 0.0;
    double y = 0.0;
    if (SvgName(node) == "svg") {
        x = LengthAttribute(node, "x", 0.0, &ok, viewportWidth_);
        y = LengthAttribute(node, "y", 0.0, &ok, viewportHeight_);
    }
    // The <use>'s width and height, where it gives them, else the element's; 100 % when
    // neither does.
    auto size = [&](const char* name, double whole) {
        const pugi::xml_node from = use && !Trim(use.attribute(name).value()).empty() &&
                                            Trim(use.attribute(name).value()) != "auto"
                                        ? use
                                        : node;
        if (Trim(from.attribute(name).value()) == "auto") {
            return whole;
        }
        return LengthAttribute(from, name, whole, &ok, whole);
    };
    const double width = size("width", viewportWidth_);
    const double height = size("height", viewportHeight_);
    if (!ok) {
        return true;
    }
    if (std::isnan(width) || std::isnan(height)) {
        // No size to be had (the drawing has none): placed, neither fitted nor clipped.
        if (node.attribute("viewBox")) {
            Note(node, "the viewBox is not carried over: the viewport has no size (drawn unscaled)");
        }
        return WalkChildren(node, Geom::Affine(Geom::Translate(x, y)) * ctm, paint, depth);
    }
    if (!(width > 0.0) || !(height > 0.0)) {
        return true;  // a viewport of no size draws nothing
    }
    Geom::Affine inner = Geom::Translate(x, y);
    double innerWidth = width;
    double innerHeight = height;
    if (const pugi::xml_attribute viewBox = node.attribute("viewBox")) {
        std::vector<double> box;
        if (!ParseNumberList(viewBox.value(), &box) || box.size() != 4 || !(box[2] > 0.0) ||
            !(box[3] > 0.0)) {
            PaintNote(node, "viewBox \"" + std::string(viewBox.value()) +
                                "\" is not four numbers with a width and height above 0; ignored, "
                                "as SVG does");
        } else {
            Aspect aspect;
            if (const pugi::xml_attribute text = node.attribute("preserveAspectRatio")) {
                if (!ParseAspect(text.value(), &aspect)) {
                    PaintNote(node, "preserveAspectRatio \"" + std::string(text.value()) +
                                        "\" is not understood; xMidYMid meet used");
                    aspect = Aspect();
                }
            }
            inner = ViewBoxTransform(Geom::Rect(box[0], box[1], box[0] + box[2], box[1] + box[3]),
                                     aspect, Geom::Rect(x, y, x + width, y + height));
            innerWidth = box[2];
            innerHeight = box[3];
        }
    }
    const char* overflowValue = Property(node, "overflow");
    const std::string_view overflow = Trim(overflowValue == nullptr ? "hidden" : overflowValue);
    const bool clips = !(overflow == "visible" || overflow == "auto");
    if (clips) {
        const Geom::Rect rect(x, y, x + width, y + height);
        bool withinOuter = true;
        if (!clips_.empty()) {
            const Clip& outer = clips_.back();
            for (int corner = 0; corner < 4 && withinOuter; ++corner) {
                withinOuter = outer.loose.contains(rect.corner(corner) * ctm * outer.toClip);
            }
            withinOuter = withinOuter && outer.withinOuter;
        }
        clips_.push_back({ctm, ctm.inverse(), rect, LooseRect(rect), node, withinOuter});
    }
    const double outerWidth = std::exchange(viewportWidth_, innerWidth);
    const double outerHeight = std::exchange(viewportHeight_, innerHeight);
    const bool walked = WalkChildren(node, inner * ctm, paint, depth);
    viewportWidth_ = outerWidth;
    viewportHeight_ = outerHeight;
    if (clips) {
        clips_.pop_back();
    }
    return walked;
}

bool Reader::WalkChildren(const pugi::xml_node& node, const Geom::Affine& ctm, const Paint& paint,
                          int depth) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        // Text and comments are passed over; the first failure below ends the loop and goes up
        // unchanged.
        if (child.type() == pugi::node_element && !Walk(child, ctm, paint, depth + 1)) {
            return false;
        }
    }
    return true;
}

bool Reader::Walk(const pugi::xml_node& node, const Geom::Affine& parent, const Paint& inherited,
                  int depth) {
    const pugi::xml_node sizing = std::exchange(sizingUse_, pugi::xml_node());
    if (depth > kMaxNesting) {
        return Fail(LineOf(node), "elements nested deeper than " + std::to_string(kMaxNesting));
    }
    if (++elements_ > kMaxElements) {
        return Fail(LineOf(node), "more than " + std::to_string(kMaxElements) +
                                      " elements (copies made by <use> included)");
    }
    const std::string_view name = SvgName(node);
    if (name.empty()) {
        return true;  // another program's own elements (an editor's settings)
    }
    if (IsDefinitionOnly(name)) {
        return true;
    }
    if (!entities_.empty()) {
        const std::string entity = EntityIn(node, false);
        if (!entity.empty()) {
            Note(node, "refers to the entity &" + entity +
                           "; of the DOCTYPE, which is not expanded; element left out");
            return true;
        }
    }
    if (!Applies(node)) {
        return true;  // ruled out by its conditions: draws nothing
    }
    const char* display = Property(node, "display");
    if (display != nullptr && Trim(display) == "none") {
        return true;
    }
    if (const char* reason = UncarriedReason(name)) {
        Note(node, reason);
        return true;
    }
    if (!entities_.empty()) {
        const std::string entity = EntityIn(node, true);
        if (!entity.empty()) {
            Note(node, "its content &" + entity +
                           "; is an entity of the DOCTYPE, which is not expanded; left out");
        }
    }

    Geom::Affine ctm = parent;
    if (const char* transform = Property(node, "transform")) {
        Geom::Affine own;
        if (!ParseTransform(transform, &own)) {
            Note(node, "transform \"" + std::string(transform) +
                           "\" is not understood; element left out");
            return true;
        }
        Geom::Point origin(0, 0);
        if (const char* value = Property(node, "transform-origin")) {
            if (!ParseTransformOrigin(value, drawing_->viewWidth, drawing_->viewHeight, &origin)) {
                Note(node, "transform-origin \"" + std::string(value) +
                               "\" is not understood; the transform is applied about 0 0");
                origin = Geom::Point(0, 0);
            }
        }
        // About the origin: moved there, transformed, moved back.
        own = Geom::Affine(Geom::Translate(-origin)) * own * Geom::Translate(origin);
        ctm = own * parent;
    }
    Paint paint = inherited;
    ApplyPaint(node, &paint);
    if (styleWork_ > kMaxStyleWork) {
        return Fail(LineOf(node), "the style sheets take more than " +
                                      std::to_string(kMaxStyleWork) +
                                      " steps to apply to the elements");
    }
    if (!Effects(node)) {
        return true;
    }

    if (name == "switch") {
        // The first child that applies is drawn, as by a renderer without extensions: one
        // that asks for extensions, or for a language other than the reader's, does not apply.
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element || !Applies(child)) {
                continue;
            }
            if (SvgName(child).empty()) {
                Note(child, "foreign content is not carried over");
                return true;
            }
            active_.push_back(node);
            const bool walked = Walk(child, ctm, paint, depth + 1);
            active_.pop_back();
            return walked;
        }
        return true;
    }
    if (name == "g" || name == "a") {
        // The band edges that export draws are guides, not shapes.
        if (std::string_view(node.attribute("class").value()) == kBandLayerClass) {
            return true;
        }
        active_.push_back(node);
        const bool walked = WalkChildren(node, ctm, paint, depth);
        active_.pop_back();
        return walked;
    }
    if (name == "svg") {
        active_.push_back(node);
        const bool walked = Viewport(node, sizing, ctm, paint, depth);
        active_.pop_back();
        return walked;
    }
    if (name == "use") {
        return Use(node, ctm, paint, depth);
    }
    if (name == "path" || name == "line" || name == "polyline" || name == "polygon" ||
        name == "rect" || name == "circle" || name == "ellipse") {
        return Shape(node, ctm, paint);
    }
    Note(node, "the element is not understood; left out");
    return true;
}

// Every element with an id, walked without recursion: the nesting is not known yet.
bool Reader::CollectIds(const pugi::xml_node& root) {
    pugi::xml_node node = root;
    while (node) {
        if (node.type() == pugi::node_element) {
            const pugi::xml_attribute id = node.attribute("id");
            if (id) {
                ids_.emplace(id.value(), node);
            }
            if (SvgName(node) == "style") {
                styleSheets_.push_back(node);
            }
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && node != root && !node.next_sibling()) {
            node = node.parent();
        }
        if (!node || node == root) {
            break;
        }
        node = node.next_sibling();
    }
    return true;
}

bool Reader::ReadRoot(const pugi::xml_node& root) {
    Drawing& d = *drawing_;
    const pugi::xml_attribute viewBox = root.attribute("viewBox");
    if (viewBox) {
        std::vector<double> box;
        if (!ParseNumberList(viewBox.value(), &box) || box.size() != 4 || box[2] <= 0.0 ||
            box[3] <= 0.0) {
            return Fail(LineOf(root), "viewBox \"" + std::string(viewBox.value()) +
                                          "\" is not four numbers with a width and height above 0");
        }
        d.hasView = true;
        d.viewX = box[0];
        d.viewY = box[1];
        d.viewWidth = box[2];
        d.viewHeight = box[3];
    }
    if (const pugi::xml_attribute text = root.attribute("preserveAspectRatio")) {
        Aspect aspect;
        if (!ParseAspect(text.value(), &aspect)) {
            PaintNote(root, "preserveAspectRatio \"" + std::string(text.value()) +
                                "\" is not understood; xMidYMid meet used");
            aspect = Aspect();
        }
        d.alignX = aspect.alignX;
        d.alignY = aspect.alignY;
        d.slice = aspect.slice;
        d.stretch = aspect.stretch;
    }
    double width = 0.0;
    double height = 0.0;
    const LengthResult w = ParseLength(root.attribute("width").value(), &width);
    const LengthResult h = ParseLength(root.attribute("height").value(), &height);
    for (const auto& [result, name] : {std::pair{w, "width"}, std::pair{h, "height"}}) {
        if (result == LengthResult::kUndefinedUnit || result == LengthResult::kBad) {
            PaintNote(root, std::string(name) + " \"" + root.attribute(name).value() +
                           "\" is not a length in a unit the drawing defines; " +
                           (d.hasView ? "the viewBox's size is used" : "ignored"));
        }
    }
    if (w == LengthResult::kOk && h == LengthResult::kOk && width > 0.0 && height > 0.0) {
        d.hasSize = true;
        d.width = width;
        d.height = height;
    } else if (d.hasView) {
        d.hasSize = true;
        d.width = d.viewWidth;
        d.height = d.viewHeight;
    }
    if (!d.hasView && d.hasSize) {
        d.hasView = true;
        d.viewWidth = d.width;
        d.viewHeight = d.height;
    }
    return true;
}

bool Reader::Run() {
    lineStarts_.push_back(0);
    for (std::size_t i = 0; i < size_; ++i) {
        if (data_[i] == '\n') {
            lineStarts_.push_back(static_cast<std::ptrdiff_t>(i + 1));
        }
    }
    pugi::xml_document document;
    // No entity of a DTD is ever expanded (pugixml knows only the five of XML and character
    // references); the DOCTYPE is kept to be looked at.
    const pugi::xml_parse_result parsed = document.load_buffer(
        data_, size_, pugi::parse_default | pugi::parse_doctype, pugi::encoding_auto);
    if (!parsed) {
        return Fail(LineOf(parsed.offset),
                    std::string("not well-formed XML: ") + parsed.description());
    }
    for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_doctype) {
            ReadDoctype(node);
        }
    }
    const pugi::xml_node root = document.document_element();
    if (SvgName(root) != "svg") {
        return Fail(LineOf(root),
                    std::string("the outermost element is <") + root.name() + ">, not <svg>");
    }
    if (!CollectIds(root)) {
        return false;
    }
    ReadStyleSheets(styleSheets_);
    if (!ReadRoot(root)) {
        return false;
    }
    elements_ = 1;
    // A drawing of no size (imported with --fit) gives its viewports none to take a share of.
    viewportWidth_ = drawing_->hasView ? drawing_->viewWidth : kNaN;
    viewportHeight_ = drawing_->hasView ? drawing_->viewHeight : kNaN;
    // The outermost element may rule out the whole drawing.
    const char* display = Property(root, "display");
    if (!Applies(root) || (display != nullptr && Trim(display) == "none")) {
        PaintNote(root, !Applies(root) ? "its conditions (requiredExtensions, systemLanguage) rule "
                                         "it out: the drawing draws nothing"
                                       : "display none: the drawing draws nothing");
        return true;
    }
    if (!entities_.empty()) {
        const std::string entity = EntityIn(root, true);
        if (!entity.empty()) {
            Note(root, "its content &" + entity +
                           "; is an entity of the DOCTYPE, which is not expanded; left out");
        }
    }
    Paint paint;
    ApplyPaint(root, &paint);
    if (!Effects(root)) {
        return true;
    }
    Geom::Affine ctm = Geom::identity();
    if (const char* transform = Property(root, "transform")) {
        if (!ParseTransform(transform, &ctm)) {
            Note(root, "transform is not understood; ignored");
            ctm = Geom::identity();
        }
    }
    active_.push_back(root);
    return WalkChildren(root, ctm, paint, 1);
}

}  // namespace

// Clears both results first, so nothing from an earlier call stays. When it returns false, the
// drawing may hold what was read up to the failure, and error says why.
bool ParseDrawing(const char* data, std::size_t size, Drawing* drawing, DrawingError* error) {
    *drawing = Drawing();
    *error = DrawingError();
    if (size > kMaxDrawingBytes) {
        error->reason = "more than " + std::to_string(kMaxDrawingBytes) + " bytes";
        return false;
    }
    Reader reader(data, size, drawing, error);
    return reader.Run();
}

bool LoadDrawing(const std::string& path, Drawing* drawing, DrawingError* error) {
    *drawing = Drawing();
    *error = DrawingError();
    const int fd = platform::OpenByName(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error->reason = std::strerror(errno);
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error->reason = S_ISDIR(info.st_mode) ? "is a folder" : "is not a regular file";
        return false;
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaxDrawingBytes) {
        ::close(fd);
        error->reason = "is " + std::to_string(info.st_size) + " bytes, more than the " +
                        std::to_string(kMaxDrawingBytes) + " a drawing may have; not read";
        return false;
    }
    // Never more than the limit, also when the file grows while it is read.
    std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error->reason = std::string("cannot read: ") + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (done > static_cast<std::size_t>(info.st_size)) {
        error->reason = "changed while it was read";
        return false;
    }
    bytes.resize(done);
    return ParseDrawing(bytes.data(), bytes.size(), drawing, error);
}

std::string DrawingMessage(const std::string& name, int line, int column,
                           const std::string& reason) {
    if (line <= 0) {
        return name + ": " + reason;
    }
    return name + ": line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
           reason;
}

}  // namespace filigra::svg
