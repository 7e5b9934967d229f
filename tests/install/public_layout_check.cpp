// The public header for hosts and the library's own headers must describe the same records
// and the same functions. Both are compiled here in one translation unit: the public header
// first, its names renamed with a Pub prefix, then the library's headers. Nothing runs; a
// difference stops the build.
#include <cstddef>
#include <cstdint>
#include <type_traits>

// The preprocessor replaces whole names only, so FILIGRA_CALL and other names not listed stay as
// they are. Each name here needs its #undef before the library's headers, or their declarations
// would be renamed too and define the same Pub records twice. A record added to both sides needs a
// new pair.
#define IntPoint PubIntPoint
#define IntRect PubIntRect
#define HatchingParams PubHatchingParams
#define KazariSenParams PubKazariSenParams
#define PenRecord PubPenRecord
#define BrushRecord PubBrushRecord
// These become functions that are declared but need no definition: the checks name them only
// inside decltype, which evaluates nothing and leaves nothing to link.
#define HatchingDraw PubHatchingDraw
#define KazariSenDraw PubKazariSenDraw
#define FiligraHatchingDrawFunc PubFiligraHatchingDrawFunc
#define FiligraKazariSenDrawFunc PubFiligraKazariSenDrawFunc
#define FiligraDrawingSink PubFiligraDrawingSink
#define FiligraSetDrawingSink PubFiligraSetDrawingSink
#define FiligraQuestionHandler PubFiligraQuestionHandler
#define FiligraSetQuestionHandler PubFiligraSetQuestionHandler
#include "include/filigra/filigra.h"
#undef IntPoint
#undef IntRect
#undef HatchingParams
#undef KazariSenParams
#undef PenRecord
#undef BrushRecord
#undef HatchingDraw
#undef KazariSenDraw
#undef FiligraHatchingDrawFunc
#undef FiligraKazariSenDrawFunc
#undef FiligraDrawingSink
#undef FiligraSetDrawingSink
#undef FiligraQuestionHandler
#undef FiligraSetQuestionHandler

#include "hatch/hatch.h"
#include "host/drawlib.h"
#include "host/host_records.h"
#include "kazarisen/kazarisen.h"
#if FILIGRA_CHECK_POSIX_HOST
#include "platform/posix/posix_host.h"
#endif

namespace {

// A field of the public record lies where the library's does and has its size.
#define SAME_FIELD(record, field)                                            \
    static_assert(offsetof(Pub##record, field) == offsetof(record, field),   \
                  #record "." #field ": offset differs from the library's"); \
    static_assert(sizeof(Pub##record::field) == sizeof(record::field),       \
                  #record "." #field ": size differs from the library's")
// Finds what the field checks cannot: a field added at the end on one side leaves the earlier
// offsets equal but normally makes the record larger. The macro leaves out the last semicolon,
// which each use supplies.
#define SAME_SIZE(record) \
    static_assert(sizeof(Pub##record) == sizeof(record), #record ": size differs")

// Vertices are passed as arrays of this record, so its size is also the step from one vertex to
// the next. With a different size, the first vertex would still be read correctly and the later
// ones not.
SAME_SIZE(IntPoint);
SAME_FIELD(IntPoint, x);
SAME_FIELD(IntPoint, y);

// Swapping two edges of equal size leaves the record's size unchanged; only the offsets show it.
SAME_SIZE(IntRect);
SAME_FIELD(IntRect, left);
SAME_FIELD(IntRect, top);
SAME_FIELD(IntRect, right);
SAME_FIELD(IntRect, bottom);

// This record and the brush go the other way, from the library to the host: the sink's drawing
// operations receive pointers to them.
SAME_SIZE(PenRecord);
SAME_FIELD(PenRecord, enabled);
SAME_FIELD(PenRecord, colour);
SAME_FIELD(PenRecord, width);
SAME_FIELD(PenRecord, style);

SAME_SIZE(BrushRecord);
SAME_FIELD(BrushRecord, enabled);
SAME_FIELD(BrushRecord, colour);

// The host fills this record by the public layout and the library reads it by its own. A field
// widened on one side can move the ones after it, so one change may fail several checks; each
// message names its record and field.
SAME_SIZE(HatchingParams);
SAME_FIELD(HatchingParams, lineRed);
SAME_FIELD(HatchingParams, lineGreen);
SAME_FIELD(HatchingParams, lineBlue);
SAME_FIELD(HatchingParams, passValue);
SAME_FIELD(HatchingParams, vertexCount);
// A pointer's size depends on the target, and so may the offsets after it. Both sides are measured
// by the same compiler, so the comparison holds for 32-bit and 64-bit builds without any byte
// counts here.
SAME_FIELD(HatchingParams, vertices);
SAME_FIELD(HatchingParams, limitRect);
SAME_FIELD(HatchingParams, style1);
SAME_FIELD(HatchingParams, width1);
SAME_FIELD(HatchingParams, spacing1);
SAME_FIELD(HatchingParams, style2);
SAME_FIELD(HatchingParams, width2);
SAME_FIELD(HatchingParams, spacing2);
SAME_FIELD(HatchingParams, angle1);
SAME_FIELD(HatchingParams, scale1);
SAME_FIELD(HatchingParams, angle2);
SAME_FIELD(HatchingParams, scale2);
SAME_FIELD(HatchingParams, fillBackground);
SAME_FIELD(HatchingParams, backRed);
SAME_FIELD(HatchingParams, backGreen);
SAME_FIELD(HatchingParams, backBlue);

SAME_SIZE(KazariSenParams);
// The folder is an array inside the record, so sizeof compares its full length. That matters for
// writing as well: a call replaces a folder of fewer than three bytes with the host folder, in the
// caller's record.
SAME_FIELD(KazariSenParams, folder);
SAME_FIELD(KazariSenParams, lineRed);
SAME_FIELD(KazariSenParams, lineGreen);
SAME_FIELD(KazariSenParams, lineBlue);
SAME_FIELD(KazariSenParams, definitionMode);
SAME_FIELD(KazariSenParams, definitionName);
SAME_FIELD(KazariSenParams, passValue);
SAME_FIELD(KazariSenParams, vertexCount);
SAME_FIELD(KazariSenParams, vertices);
SAME_FIELD(KazariSenParams, patternLengthBase);
SAME_FIELD(KazariSenParams, bandWidthBase);
// Only the pointer is compared here; the rectangle it points to is covered by the IntRect checks.
SAME_FIELD(KazariSenParams, limitRect);

// The exports: the same result, argument and calling convention on both sides.
static_assert(std::is_same<decltype(&PubHatchingDraw),
                           std::int32_t(FILIGRA_CALL*)(PubHatchingParams*)>::value,
              "HatchingDraw as the public header declares it");
// The two declarations cannot be compared directly, because PubHatchingParams and HatchingParams
// are distinct types even when their layouts agree. Each is therefore compared with the same
// signature written out for its own record.
static_assert(
    std::is_same<decltype(&HatchingDraw), std::int32_t(FILIGRA_CALL*)(HatchingParams*)>::value,
    "HatchingDraw as the library declares it");
// A host that loads the library at run time casts the looked-up address to this type, and the cast
// accepts any signature. The type must therefore equal the declared export.
static_assert(std::is_same<decltype(&PubHatchingDraw), PubFiligraHatchingDrawFunc>::value,
              "FiligraHatchingDrawFunc");
static_assert(std::is_same<decltype(&PubKazariSenDraw),
                           std::int32_t(FILIGRA_CALL*)(PubKazariSenParams*)>::value,
              "KazariSenDraw as the public header declares it");
static_assert(
    std::is_same<decltype(&KazariSenDraw), std::int32_t(FILIGRA_CALL*)(KazariSenParams*)>::value,
    "KazariSenDraw as the library declares it");
static_assert(std::is_same<decltype(&PubKazariSenDraw), PubFiligraKazariSenDrawFunc>::value,
              "FiligraKazariSenDrawFunc");

#if FILIGRA_CHECK_POSIX_HOST
// An undefined macro counts as 0 in #if, so this part is checked only when the build sets
// FILIGRA_CHECK_POSIX_HOST to a nonzero value.
SAME_SIZE(FiligraDrawingSink);
SAME_FIELD(FiligraDrawingSink, context);
// The four operations are function pointers of one size, so two of them swapped would show only in
// the offsets.
SAME_FIELD(FiligraDrawingSink, clipStart);
SAME_FIELD(FiligraDrawingSink, clipEnd);
SAME_FIELD(FiligraDrawingSink, fillRectangle);
SAME_FIELD(FiligraDrawingSink, drawLineSegment);

// The sink's operations take the same arguments, record for record.
static_assert(std::is_same<decltype(PubFiligraDrawingSink::clipStart),
                           void (*)(void*, std::int32_t, std::int32_t, const PubIntPoint*,
                                    std::int32_t)>::value &&
                  std::is_same<decltype(FiligraDrawingSink::clipStart),
                               void (*)(void*, std::int32_t, std::int32_t, const IntPoint*,
                                        std::int32_t)>::value,
              "clipStart");
// No renamed record appears among the arguments of clipEnd, so both sides have the very same type
// and can be compared directly.
static_assert(std::is_same<decltype(PubFiligraDrawingSink::clipEnd),
                           decltype(FiligraDrawingSink::clipEnd)>::value,
              "clipEnd");
// The type fixes six integers, then pen before brush. What each integer means is not part of it,
// so a change in their order must be made on both sides by hand.
static_assert(std::is_same<decltype(PubFiligraDrawingSink::fillRectangle),
                           void (*)(void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                    std::int32_t, std::int32_t, const PubPenRecord*,
                                    const PubBrushRecord*)>::value &&
                  std::is_same<decltype(FiligraDrawingSink::fillRectangle),
                               void (*)(void*, std::int32_t, std::int32_t, std::int32_t,
                                        std::int32_t, std::int32_t, std::int32_t, const PenRecord*,
                                        const BrushRecord*)>::value,
              "fillRectangle");
// The const on the pen belongs to the pointer's type, so dropping it on one side fails here.
static_assert(std::is_same<decltype(PubFiligraDrawingSink::drawLineSegment),
                           void (*)(void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                    const PubPenRecord*)>::value &&
                  std::is_same<decltype(FiligraDrawingSink::drawLineSegment),
                               void (*)(void*, std::int32_t, std::int32_t, std::int32_t,
                                        std::int32_t, const PenRecord*)>::value,
              "drawLineSegment");
static_assert(std::is_same<PubFiligraQuestionHandler, FiligraQuestionHandler>::value,
              "FiligraQuestionHandler");
static_assert(
    std::is_same<decltype(&PubFiligraSetDrawingSink),
                 void (*)(const PubFiligraDrawingSink*)>::value &&
        std::is_same<decltype(&FiligraSetDrawingSink), void (*)(const FiligraDrawingSink*)>::value,
    "FiligraSetDrawingSink");
static_assert(std::is_same<decltype(&PubFiligraSetQuestionHandler),
                           decltype(&FiligraSetQuestionHandler)>::value,
              "FiligraSetQuestionHandler");
#endif

}  // namespace
