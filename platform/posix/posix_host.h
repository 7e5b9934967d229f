/* What a host installs into the library on posix, where there is no Tessro.dll and no
 * message box: a drawing sink with the four drawing operations, and the handler that
 * answers the overwrite question. Plain C; exported from the shared library. */
#ifndef FILIGRA_PLATFORM_POSIX_POSIX_HOST_H
#define FILIGRA_PLATFORM_POSIX_POSIX_HOST_H

#include <stdint.h>

#include "host/drawlib.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The four operations of the host's drawing library. `context` is handed back to every
 * call. The pen and brush records are the library's own and are valid during the call
 * only. A null member is skipped. */
typedef struct FiligraDrawingSink {
    void* context;
    void (*clipStart)(void* context, int32_t a, int32_t count, const IntPoint* points, int32_t b);
    void (*clipEnd)(void* context);
    void (*fillRectangle)(void* context, int32_t left, int32_t top, int32_t width, int32_t height,
                          int32_t a, int32_t b, const PenRecord* pen, const BrushRecord* brush);
    void (*drawLineSegment)(void* context, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            const PenRecord* pen);
} FiligraDrawingSink;

/* Installs the sink (copied), or removes it with null; without a sink drawing goes
 * nowhere. */
FILIGRA_EXPORT void FiligraSetDrawingSink(const FiligraDrawingSink* sink);

/* Answers the overwrite question: returns 1 for OK, 0 for Cancel. Texts are CP932.
 * With no handler installed the answer is Cancel. */
typedef int (*FiligraQuestionHandler)(void* context, const char* text, const char* caption);
FILIGRA_EXPORT void FiligraSetQuestionHandler(FiligraQuestionHandler handler, void* context);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* FILIGRA_PLATFORM_POSIX_POSIX_HOST_H */
