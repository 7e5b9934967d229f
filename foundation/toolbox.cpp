// The call's helpers: host folder, keys, number texts, CP932 search, plane geometry.
#include "foundation/toolbox.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/process.h"
#include "platform/text.h"

namespace filigra {
namespace {

ToolBox* g_current = nullptr;

// A folder text shorter than this is replaced by the host folder.
constexpr std::size_t kShortestFolder = 3;
constexpr int kShiftKey = 16;
constexpr int kKeyCount = 256;
constexpr int kKeyDownBit = 128;
// Directions closer to parallel than this do not intersect.
constexpr double kParallelLimit = 0.00001;
// Segments shorter than this have no distance to a point.
constexpr double kShortestSegment = 0.1;
// The smallest margin by which a foot may lie off a segment's ends.
constexpr double kSmallestTolerance = 1.0;
// The length of the probe that turns a direction a quarter turn.
constexpr double kProbeLength = 100.0;
constexpr double kQuarterTurn = 90.0;

double Pi() { return std::acos(-1.0); }
// From 2^53 degrees on every double is a whole number of degrees, and some C libraries
// reduce such huge radian arguments poorly, so that builds would disagree. There whole
// turns are taken off in degrees first (fmod is exact); below, the angle converts as it is.
constexpr double kWholeDegreesOnly = 9007199254740992.0;  // 2^53

double Radians(double degrees) {
    if (std::fabs(degrees) >= kWholeDegreesOnly) {
        degrees = std::fmod(degrees, 360.0);
    }
    return degrees * Pi() / 180.0;
}

}  // namespace

ToolBox::ToolBox() {
    if (g_current == nullptr) {
        g_current = this;
        isCurrent_ = true;
    }
}

ToolBox::~ToolBox() {
    if (isCurrent_ && g_current == this) {
        g_current = nullptr;
    }
}

ToolBox& ToolBox::Current() {
    if (g_current != nullptr) {
        return *g_current;
    }
    static ToolBox builtIn;
    // The built-in one serves outside calls only: it never holds the current place.
    if (g_current == &builtIn) {
        g_current = nullptr;
        builtIn.isCurrent_ = false;
    }
    return builtIn;
}

void ToolBox::DefaultFolder(char* folder, std::size_t size) const {
    if (folder == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < kShortestFolder; ++i) {
        if (folder[i] == '\0') {
            GetHostFolder(folder, size);
            return;
        }
    }
}

void ToolBox::GetHostFolder(char* out, std::size_t size) const { platform::HostFolder(out, size); }

int ToolBox::IsKeyDown(int virtualKey) const {
    if (virtualKey < 0 || virtualKey >= kKeyCount) {
        return 0;
    }
    unsigned char state[kKeyCount];
    platform::KeyboardState(state);
    return state[virtualKey] & kKeyDownBit;
}

int ToolBox::IsShiftDown() const { return IsKeyDown(kShiftKey); }

char* ToolBox::FormatInt(std::int32_t value, char* out) const {
    if (out == nullptr) {
        return out;
    }
    std::snprintf(out, kIntTextSize, "%ld", static_cast<long>(value));
    return out;
}

char* ToolBox::FormatReal(double value, char* out) const {
    if (out == nullptr) {
        return out;
    }
    std::snprintf(out, kRealTextSize, "%Lg", static_cast<long double>(value));
    return out;
}

std::int32_t ToolBox::ParseInt(const char* text) const {
    if (text == nullptr) {
        return 0;
    }
    char* end = nullptr;
    const std::int64_t value = std::strtol(text, &end, 10);
    if (end == text) {
        return 0;
    }
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(value);
}

double ToolBox::ParseReal(const char* text) const {
    if (text == nullptr) {
        return 0.0;
    }
    char* end = nullptr;
    const long double value = std::strtold(text, &end);
    if (end == text) {
        return 0.0;
    }
    return static_cast<double>(value);
}

const char* ToolBox::FindLastChar(const char* text, char ch) const {
    return platform::FindLastSingleByte(text, ch);
}

char* ToolBox::FindLastChar(char* text, char ch) const {
    return const_cast<char*>(platform::FindLastSingleByte(text, ch));
}

bool ToolBox::SameIgnoringAsciiCase(const char* a, const char* b) const {
    const auto fold = [](unsigned char c) {
        return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
    };
    bool trail = false;
    for (;; ++a, ++b) {
        const auto ca = static_cast<unsigned char>(*a);
        const auto cb = static_cast<unsigned char>(*b);
        if (trail ? ca != cb : fold(ca) != fold(cb)) {
            return false;
        }
        if (ca == '\0') {
            return true;
        }
        trail = !trail && platform::IsLeadByte(ca);
    }
}

std::int32_t ToolBox::AbsDiff(std::int32_t a, std::int32_t b) const {
    // In 64 bits: the difference of two extremes does not fit 32 bits.
    const std::int64_t difference = b > a ? std::int64_t{b} - a : std::int64_t{a} - b;
    return difference > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(difference);
}

double ToolBox::AbsDiffReal(double a, double b) const { return b > a ? b - a : a - b; }

void ToolBox::RotatePoint(double cx, double cy, double* px, double* py, double angle) const {
    const double radians = Radians(angle);
    const double ca = std::cos(radians);
    const double sa = std::sin(radians);
    const double dx = *px - cx;
    const double dy = *py - cy;
    *px = cx + ca * dx + sa * dy;
    *py = cy + ca * dy - sa * dx;
}

void ToolBox::DirectionOfAngle(double angle, double* ux, double* uy) const {
    const double radians = Radians(angle);
    *ux = std::cos(radians);
    *uy = -std::sin(radians);
}

void ToolBox::RotateVector(double cosine, double sine, double* x, double* y) const {
    const double ox = *x;
    const double oy = *y;
    *x = cosine * ox + sine * oy;
    *y = cosine * oy - sine * ox;
}

int ToolBox::IntersectLines(double ax, double ay, double adx, double ady, double bx, double by,
                            double bdx, double bdy, double* ox, double* oy) const {
    const double det = bdx * ady - adx * bdy;
    if (-kParallelLimit < det && det < kParallelLimit) {
        return 0;
    }
    const double t = (ax - bx) * ady - (ay - by) * adx;
    *ox = bdx * t / det + bx;
    *oy = bdy * t / det + by;
    return 1;
}

double ToolBox::DistanceToSegment(double x1, double y1, double x2, double y2, double px,
                                  double py) const {
    double ux = 0.0;
    double uy = 0.0;
    const double length = UnitDirection(x1, y1, x2, y2, &ux, &uy);
    if (length < kShortestSegment) {
        return -1.0;
    }
    const double tolerance = length < kSmallestTolerance ? kSmallestTolerance : length;
    double qx = x1 + kProbeLength * ux;
    double qy = y1 + kProbeLength * uy;
    RotatePoint(x1, y1, &qx, &qy, kQuarterTurn);
    double nx = 0.0;
    double ny = 0.0;
    UnitDirection(x1, y1, qx, qy, &nx, &ny);
    double fx = 0.0;
    double fy = 0.0;
    if (IntersectLines(x1, y1, ux, uy, px, py, nx, ny, &fx, &fy) == 0) {
        return -1.0;
    }
    if (Distance(x1, y1, fx, fy) > tolerance) {
        return -1.0;
    }
    if (Distance(x2, y2, fx, fy) > tolerance) {
        return -1.0;
    }
    return Distance(px, py, fx, fy);
}

void ToolBox::OrderByX(double* x1, double* y1, double* x2, double* y2) const {
    if (*x2 < *x1) {
        const double x = *x1;
        const double y = *y1;
        *x1 = *x2;
        *y1 = *y2;
        *x2 = x;
        *y2 = y;
    }
}

}  // namespace filigra
