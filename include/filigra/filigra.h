/* Filigra: hatch fills and decorative lines for a host drawing program.
 *
 * The public header for hosts. Plain C (C89 with <stdint.h>), usable from C and C++.
 *
 * A host fills one of the two parameter records and calls the matching export:
 *   HatchingDraw   hatch-fills a closed polygon with up to two sets of parallel lines;
 *   KazariSenDraw  draws a decorative line (kazari-sen) along a polyline, its look taken from a
 *                  definition file (".KZS") and its pattern files (".KSP").
 * Both return 1 or 0. The library draws nothing itself: every drawing call goes to the host's
 * drawing library. On Windows that is the host's Tessro.dll; elsewhere the host installs a
 * drawing sink with FiligraSetDrawingSink below.
 *
 * Texts are zero-terminated CP932 (Shift-JIS) bytes. Coordinates are signed 32-bit integers in
 * the host's drawing units, y growing downward. A colour component is a signed 32-bit integer
 * of which only the low 8 bits count; the drawing calls receive colours packed as
 * red + green * 256 + blue * 65536.
 *
 * The library keeps process-wide state (the pen and brush records, the installed sink): call
 * its functions from one thread at a time, never re-entrantly from inside a sink.
 *
 * On 32-bit Windows the records below are the library's byte layouts (the offsets in the
 * comments). On a 64-bit system the same fields stand in the same order with native
 * pointers, so the offsets past the first pointer differ; use the header, never raw offsets.
 */
#ifndef FILIGRA_FILIGRA_H
#define FILIGRA_FILIGRA_H

#include <stddef.h>
#include <stdint.h>

/* The exports' calling convention: the Win32 standard convention (the callee removes its
 * argument; exported as "_HatchingDraw@4" and "_KazariSenDraw@4") on Windows, the
 * system's own convention elsewhere. */
#ifndef FILIGRA_CALL
#if defined(_WIN32)
#define FILIGRA_CALL __stdcall
#else
#define FILIGRA_CALL
#endif
#endif

/* How a host sees the exports: plain declarations, resolved by the linker or the loader. */
#ifndef FILIGRA_EXPORT
#define FILIGRA_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A point in the host's drawing coordinates. 8 bytes. */
typedef struct IntPoint {
    int32_t x; /* grows to the right */
    int32_t y; /* grows downward */
} IntPoint;

/* A rectangle; left and top are the smaller values. 16 bytes. */
typedef struct IntRect {
    int32_t left;   /* smallest x */
    int32_t top;    /* smallest y */
    int32_t right;  /* largest x */
    int32_t bottom; /* largest y */
} IntRect;

/* The record of a HatchingDraw call: a polygon and how to hatch it. The library reads the
 * named fields only and never writes the record. At least 424 bytes on 32-bit Windows. */
typedef struct HatchingParams {
    char reserved0[284];       /*   0: not read */
    int32_t lineRed;           /* 284: red of the hatch lines */
    int32_t lineGreen;         /* 288: green of the hatch lines */
    int32_t lineBlue;          /* 292: blue of the hatch lines */
    char reserved1[8];         /* 296: not read */
    int32_t passValue;         /* 304: handed on, never interpreted */
    int32_t vertexCount;       /* 308: polygon vertices; fewer than 3 draws nothing */
    const IntPoint* vertices;  /* 312: vertexCount points, the polygon in order */
    char reserved2[8];         /* 316: not read */
    const IntRect* limitRect;  /* 324: limits the hatch, or null for none */
    char reserved3[4];         /* 328: not read */
    int32_t style1;            /* 332: first set's line style 1..5 (1 solid); 0 or less: off */
    int32_t width1;            /* 336: first set's line width before scaling; 0 or less: off */
    int32_t spacing1;          /* 340: distance between its lines before scaling; 0 or less: off */
    int32_t style2;            /* 344: as style1, second set */
    int32_t width2;            /* 348: as width1, second set */
    int32_t spacing2;          /* 352: as spacing1, second set */
    char reserved4[12];        /* 356: not read */
    double angle1;             /* 368: first set's angle in degrees; 0 horizontal, positive
                                       turns toward smaller y as x grows */
    double scale1;             /* 376: factor from width1 and spacing1 to drawing units */
    char reserved5[8];         /* 384: not read */
    double angle2;             /* 392: second set's angle in degrees; 0 vertical */
    double scale2;             /* 400: factor from width2 and spacing2 to drawing units */
    int32_t fillBackground;    /* 408: non-zero fills the hatched area with the background first */
    int32_t backRed;           /* 412: background red */
    int32_t backGreen;         /* 416: background green */
    int32_t backBlue;          /* 420: background blue */
} HatchingParams;

/* Size of KazariSenParams.folder, terminator included. */
#define FILIGRA_FOLDER_SIZE 272

/* The record of a KazariSenDraw call: a polyline and the decorative line to draw along it.
 * The library reads the named fields only and writes only `folder`. At least 328 bytes on
 * 32-bit Windows. */
typedef struct KazariSenParams {
    char reserved0[12];               /*   0: not read */
    char folder[FILIGRA_FOLDER_SIZE]; /*  12: folder of the definition and pattern files,
                                             ending in its separator; a text of fewer than 3
                                             bytes is replaced, in this record, by the folder
                                             of the host program */
    int32_t lineRed;                  /* 284: red of the line (an unusable definition draws red) */
    int32_t lineGreen;                /* 288: green of the line */
    int32_t lineBlue;                 /* 292: blue of the line */
    int32_t definitionMode;           /* 296: 2 folder + name; 3 folder + name + ".KZS";
                                             100 and up: folder + (mode % 1000) + ".KZS", with
                                             mode / 1000 choosing the band's side (2, 3) or the
                                             centre; any other: definitionName is a full path */
    const char* definitionName;       /* 300: definition file name or path; never null */
    int32_t passValue;                /* 304: handed on, never interpreted */
    int32_t vertexCount;              /* 308: polyline vertices, at least 2 */
    const IntPoint* vertices;         /* 312: vertexCount points, the polyline in drawing order */
    int32_t patternLengthBase;        /* 316: length of one pattern for a definition of width
                                             200, at least 2 */
    int32_t bandWidthBase;            /* 320: width of the band for a definition of width 200,
                                             at least 2 */
    const IntRect* limitRect;         /* 324: the visible area (patterns well outside it are
                                             skipped), or null */
} KazariSenParams;

/* Hatch-fills the polygon of the record: clips to it, fills the background when asked, draws
 * the first and then the second line set, ends the clip. 1 when the polygon was usable,
 * 0 (nothing drawn) when not. */
FILIGRA_EXPORT int32_t FILIGRA_CALL HatchingDraw(HatchingParams* params);

/* Draws a decorative line along the record's polyline. 1 when the definition file was read
 * and names its start, middle and end patterns; 0 otherwise. With an unusable definition
 * the line is still drawn, in red with a built-in cross pattern; a refused record (see the
 * field comments) draws nothing. */
FILIGRA_EXPORT int32_t FILIGRA_CALL KazariSenDraw(KazariSenParams* params);

/* The exports as function pointer types, for hosts that load the library at run time
 * (GetProcAddress with "_HatchingDraw@4", dlsym with "HatchingDraw"). */
typedef int32_t(FILIGRA_CALL* FiligraHatchingDrawFunc)(HatchingParams* params);
typedef int32_t(FILIGRA_CALL* FiligraKazariSenDrawFunc)(KazariSenParams* params);

/* The pen that every line and rectangle call receives. 16 bytes. */
typedef struct PenRecord {
    int32_t enabled; /* 1 draws lines with it; 0 (before a rectangle fill) no outline */
    int32_t colour;  /* packed colour */
    int32_t width;   /* line width in drawing units */
    int32_t style;   /* 0 solid, 1 dashed, 2 dotted, 3 dash-dot, 4 dash-dot-dot */
} PenRecord;

/* The brush that every rectangle call receives. 8 bytes. */
typedef struct BrushRecord {
    int32_t enabled; /* 1 fills, 0 does not */
    int32_t colour;  /* packed colour */
} BrushRecord;

#if !defined(_WIN32)

/* The host's drawing library, installed into the library: four operations matching those of
 * the Windows drawing library. `context` is handed back to every call. The points, the pen
 * and the brush belong to the library and are valid during the call only. A null member is
 * skipped. The results of these operations are never used. */
typedef struct FiligraDrawingSink {
    void* context;
    /* Clip all following drawing to the polygon of `count` points; a and b are 0. */
    void (*clipStart)(void* context, int32_t a, int32_t count, const IntPoint* points,
                      int32_t b);
    /* End the clip. */
    void (*clipEnd)(void* context);
    /* Fill the rectangle with the brush colour; a and b are 0. */
    void (*fillRectangle)(void* context, int32_t left, int32_t top, int32_t width,
                          int32_t height, int32_t a, int32_t b, const PenRecord* pen,
                          const BrushRecord* brush);
    /* A straight line from (x1, y1) to (x2, y2) in the pen's colour, width and style. */
    void (*drawLineSegment)(void* context, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            const PenRecord* pen);
} FiligraDrawingSink;

/* Installs the sink (the record is copied), or removes it with null. Without a sink the
 * drawing goes nowhere. */
FILIGRA_EXPORT void FiligraSetDrawingSink(const FiligraDrawingSink* sink);

/* Answers the overwrite question that the library's save operations ask: 1 for OK,
 * 0 for Cancel. Texts are CP932. Neither export asks it. */
typedef int (*FiligraQuestionHandler)(void* context, const char* text, const char* caption);

/* Installs the handler with its context, or removes it with null. With no handler the
 * answer is Cancel: nothing is overwritten. */
FILIGRA_EXPORT void FiligraSetQuestionHandler(FiligraQuestionHandler handler, void* context);

#endif /* !_WIN32 */

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The 32-bit layouts, checked by the host's own compiler (C11 or C++11 and later). */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define FILIGRA_LAYOUT_CHECK(cond, what) static_assert(cond, what)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define FILIGRA_LAYOUT_CHECK(cond, what) _Static_assert(cond, what)
#endif
#ifdef FILIGRA_LAYOUT_CHECK
#define FILIGRA_AT(record, field, offset) \
    FILIGRA_LAYOUT_CHECK(sizeof(void*) != 4 || offsetof(record, field) == (offset), \
                         #record "." #field " must lie at " #offset)
FILIGRA_LAYOUT_CHECK(sizeof(IntPoint) == 8, "IntPoint is 8 bytes");
FILIGRA_LAYOUT_CHECK(sizeof(IntRect) == 16, "IntRect is 16 bytes");
FILIGRA_LAYOUT_CHECK(sizeof(PenRecord) == 16, "PenRecord is 16 bytes");
FILIGRA_LAYOUT_CHECK(sizeof(BrushRecord) == 8, "BrushRecord is 8 bytes");
FILIGRA_AT(HatchingParams, lineRed, 284);
FILIGRA_AT(HatchingParams, passValue, 304);
FILIGRA_AT(HatchingParams, vertices, 312);
FILIGRA_AT(HatchingParams, limitRect, 324);
FILIGRA_AT(HatchingParams, style1, 332);
FILIGRA_AT(HatchingParams, spacing2, 352);
FILIGRA_AT(HatchingParams, angle1, 368);
FILIGRA_AT(HatchingParams, angle2, 392);
FILIGRA_AT(HatchingParams, scale2, 400);
FILIGRA_AT(HatchingParams, backBlue, 420);
FILIGRA_LAYOUT_CHECK(sizeof(void*) != 4 || sizeof(HatchingParams) == 424,
                     "HatchingParams is 424 bytes");
FILIGRA_AT(KazariSenParams, folder, 12);
FILIGRA_AT(KazariSenParams, lineRed, 284);
FILIGRA_AT(KazariSenParams, definitionName, 300);
FILIGRA_AT(KazariSenParams, passValue, 304);
FILIGRA_AT(KazariSenParams, vertices, 312);
FILIGRA_AT(KazariSenParams, bandWidthBase, 320);
FILIGRA_AT(KazariSenParams, limitRect, 324);
FILIGRA_LAYOUT_CHECK(sizeof(void*) != 4 || sizeof(KazariSenParams) == 328,
                     "KazariSenParams is 328 bytes");
#undef FILIGRA_AT
#undef FILIGRA_LAYOUT_CHECK
#endif

#endif /* FILIGRA_FILIGRA_H */
