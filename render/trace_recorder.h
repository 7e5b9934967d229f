// A drawing sink that writes every drawing call as one line of the drawing trace.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/posix/posix_host.h"

namespace filigra::tools {

class TraceRecorder {
public:
    // Keeps the lines; with a stream, writes each line to it at once and keeps none.
    TraceRecorder() = default;
    explicit TraceRecorder(std::ostream* out) : out_(out) {}
    ~TraceRecorder();
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    // Makes this recorder the library's drawing sink until Uninstall or destruction.
    void Install();
    void Uninstall();

    // Appends a line of its own (the tool's "return" lines).
    void Add(std::string line);
    const std::vector<std::string>& Lines() const { return lines_; }
    // Every line followed by "\n".
    std::string Text() const;
    void Clear() { lines_.clear(); }

private:
    static void OnClipStart(void* self, int32_t a, int32_t count, const IntPoint* points,
                            int32_t b);
    static void OnClipEnd(void* self);
    static void OnFillRectangle(void* self, int32_t left, int32_t top, int32_t width,
                                int32_t height, int32_t a, int32_t b, const PenRecord* pen,
                                const BrushRecord* brush);
    static void OnDrawLineSegment(void* self, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                  const PenRecord* pen);

    std::vector<std::string> lines_;
    std::ostream* out_ = nullptr;
    bool installed_ = false;
};

}  // namespace filigra::tools
