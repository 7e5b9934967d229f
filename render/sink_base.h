// The base of the drawing sinks: a sink installs itself as the library's drawing sink and
// receives the four drawing calls through its hooks.
#pragma once

#include <cstdint>

#include "platform/posix/posix_host.h"

namespace filigra::tools {

// What every sink shares: installing and removing itself as the library's drawing sink,
// and the four drawing calls handed to its hooks as plain values.
class SinkBase {
public:
    SinkBase() = default;
    virtual ~SinkBase();
    SinkBase(const SinkBase&) = delete;
    SinkBase& operator=(const SinkBase&) = delete;

    // Makes this sink the library's drawing sink until Uninstall or destruction.
    void Install();
    void Uninstall();

protected:
    // A clip polygon replaces the one before it; ClipEnd removes the clip.
    virtual void OnClipStart(std::int32_t count, const IntPoint* points) = 0;
    virtual void OnClipEnd() = 0;
    virtual void OnFillRectangle(std::int32_t left, std::int32_t top, std::int32_t width,
                                 std::int32_t height, const PenRecord& pen,
                                 const BrushRecord& brush) = 0;
    virtual void OnDrawLineSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                   std::int32_t y2, const PenRecord& pen) = 0;

private:
    static void ClipStartCall(void* self, int32_t a, int32_t count, const IntPoint* points,
                              int32_t b);
    static void ClipEndCall(void* self);
    static void FillRectangleCall(void* self, int32_t left, int32_t top, int32_t width,
                                  int32_t height, int32_t a, int32_t b, const PenRecord* pen,
                                  const BrushRecord* brush);
    static void DrawLineSegmentCall(void* self, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                    const PenRecord* pen);

    bool installed_ = false;
};

}  // namespace filigra::tools
