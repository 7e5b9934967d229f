// A drawing sink that counts the drawing calls that reach it: what estimates of a
// drawing's work draw a trial with.
#pragma once

#include "render/sink_base.h"

namespace filigra::tools {

class CountingSink : public SinkBase {
public:
    double calls = 0;

protected:
    void OnClipStart(std::int32_t, const IntPoint*) override { ++calls; }
    void OnClipEnd() override { ++calls; }
    void OnFillRectangle(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         const PenRecord&, const BrushRecord&) override {
        ++calls;
    }
    void OnDrawLineSegment(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                           const PenRecord&) override {
        ++calls;
    }
};

}  // namespace filigra::tools
