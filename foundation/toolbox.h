// The per-call object of stateless helpers: host folder, key state, number and text
// conversion, CP932-aware search and plane geometry.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace filigra {

class ToolBox {
public:
    // Text buffers that FormatInt and FormatReal fill.
    static constexpr std::size_t kIntTextSize = 40;
    static constexpr std::size_t kRealTextSize = 80;

    // The first ToolBox constructed while none is current becomes the current one; its
    // destructor gives the place back.
    ToolBox();
    ~ToolBox();
    ToolBox(const ToolBox&) = delete;
    ToolBox& operator=(const ToolBox&) = delete;

    // The call's ToolBox; outside a call, a built-in one (the helpers keep no state).
    static ToolBox& Current();

    // Fills `folder` (a buffer of `size` bytes) with the host folder when its text is
    // shorter than 3 bytes.
    void DefaultFolder(char* folder, std::size_t size) const;
    // The host program's folder with its final separator, or the empty text.
    void GetHostFolder(char* out, std::size_t size) const;

    // 128 while the key is down, else 0.
    int IsKeyDown(int virtualKey) const;
    int IsShiftDown() const;

    // "%ld" and "%Lg" conversions; out holds at least kIntTextSize / kRealTextSize bytes.
    char* FormatInt(std::int32_t value, char* out) const;
    char* FormatReal(double value, char* out) const;
    // The first number after optional white space; what follows is ignored. A "%ld"
    // value outside the signed 32-bit range reads as the nearest limit; a text without
    // a number reads as 0.
    std::int32_t ParseInt(const char* text) const;
    double ParseReal(const char* text) const;

    // The last single-byte character ch in a CP932 text, or nullptr.
    const char* FindLastChar(const char* text, char ch) const;
    char* FindLastChar(char* text, char ch) const;
    // Equal CP932 texts, single-byte ASCII letters of either case. The second byte of a
    // two-byte character can have a letter's value; it is compared exactly, so that two
    // different characters never compare equal.
    bool SameIgnoringAsciiCase(const char* a, const char* b) const;

    std::int32_t AbsDiff(std::int32_t a, std::int32_t b) const;
    double AbsDiffReal(double a, double b) const;
    void RotatePoint(double cx, double cy, double* px, double* py, double angle) const;
    void RotateQuarter(double cx, double cy, double* px, double* py) const;
    double Distance(double x1, double y1, double x2, double y2) const;
    void DirectionOfAngle(double angle, double* ux, double* uy) const;
    double UnitDirection(double x1, double y1, double x2, double y2, double* ux, double* uy) const;
    void RotateVector(double cosine, double sine, double* x, double* y) const;
    int IntersectLines(double ax, double ay, double adx, double ady, double bx, double by,
                       double bdx, double bdy, double* ox, double* oy) const;
    double DistanceToSegment(double x1, double y1, double x2, double y2, double px,
                             double py) const;
    void OrderByX(double* x1, double* y1, double* x2, double* y2) const;

private:
    bool isCurrent_ = false;
};

// The ones that a decorative line calls for every vertex and every point of its patterns,
// inline.
inline double ToolBox::Distance(double x1, double y1, double x2, double y2) const {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

inline double ToolBox::UnitDirection(double x1, double y1, double x2, double y2, double* ux,
                                     double* uy) const {
    const double d = Distance(x1, y1, x2, y2);
    if (d > 0.0) {
        *ux = (x2 - x1) / d;
        *uy = (y2 - y1) / d;
    }
    return d;
}

inline void ToolBox::RotateQuarter(double cx, double cy, double* px, double* py) const {
    const double dx = *px - cx;
    const double dy = *py - cy;
    *px = cx + dy;
    *py = cy - dx;
}

// Shorthand for ToolBox::Current().
inline ToolBox& Tools() { return ToolBox::Current(); }

// True when the real truncates toward zero into a signed 32-bit integer: -2^31 - 1 < r <
// 2^31. False for NaN and the infinities. What a caller does with the others is its own
// choice.
inline bool TruncatesToInt32(double value) {
    constexpr double kBelowInt32 = -2147483649.0;
    constexpr double kAboveInt32 = 2147483648.0;
    return value > kBelowInt32 && value < kAboveInt32;
}

}  // namespace filigra
