/*
 * Connects the library's C-style drawing callbacks to the virtual hooks of a sink object. Install
 * passes the object as the context, and the static functions cast it back and call the matching
 * hook. They also drop the arguments the hooks don't take and deal with null pointers.
 */
#include "render/sink_base.h"

namespace filigra::tools {

SinkBase::~SinkBase() { Uninstall(); }

void SinkBase::Install() {
    FiligraDrawingSink sink{};
    sink.context = this;
    sink.clipStart = &ClipStartCall;
    sink.clipEnd = &ClipEndCall;
    sink.fillRectangle = &FillRectangleCall;
    sink.drawLineSegment = &DrawLineSegmentCall;
    FiligraSetDrawingSink(&sink);
    installed_ = true;
}

void SinkBase::Uninstall() {
    // A sink that was never installed must not clear the one in use.
    if (installed_) {
        FiligraSetDrawingSink(nullptr);
        installed_ = false;
    }
}

void SinkBase::ClipStartCall(void* self, int32_t, int32_t count, const IntPoint* points, int32_t) {
    // Without points the count becomes 0, so a hook never sees a positive count with a null
    // pointer.
    static_cast<SinkBase*>(self)->OnClipStart(points != nullptr ? count : 0, points);
}

void SinkBase::ClipEndCall(void* self) { static_cast<SinkBase*>(self)->OnClipEnd(); }

void SinkBase::FillRectangleCall(void* self, int32_t left, int32_t top, int32_t width,
                                 int32_t height, int32_t, int32_t, const PenRecord* pen,
                                 const BrushRecord* brush) {
    // The hooks take references, so a null pen or brush is replaced by a zeroed record.
    const PenRecord noPen{};
    const BrushRecord noBrush{};
    static_cast<SinkBase*>(self)->OnFillRectangle(left, top, width, height,
                                                  pen != nullptr ? *pen : noPen,
                                                  brush != nullptr ? *brush : noBrush);
}

void SinkBase::DrawLineSegmentCall(void* self, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                   const PenRecord* pen) {
    // A line without a pen is not passed on, unlike a fill, which still reaches its hook.
    if (pen != nullptr) {
        static_cast<SinkBase*>(self)->OnDrawLineSegment(x1, y1, x2, y2, *pen);
    }
}

}  // namespace filigra::tools
