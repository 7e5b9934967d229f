/* The host's records: fixed binary layouts shared with the host program.
 * Plain C, so that a host written in C can use them as they are. On a 32-bit build the
 * layouts are byte for byte those of the plug-in interface; on a 64-bit build the same
 * fields stand in the same order with native pointers. */
#ifndef FILIGRA_HOST_HOST_RECORDS_H
#define FILIGRA_HOST_HOST_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A point in the host's drawing coordinates (y grows downward). 8 bytes. */
typedef struct IntPoint {
    int32_t x;
    int32_t y;
} IntPoint;

/* A rectangle; top and left are the smaller values. 16 bytes. */
typedef struct IntRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} IntRect;

/* Size of the folder text of the decorative line's record, terminator included. */
#define FILIGRA_FOLDER_SIZE 272

/* The record of a KazariSenDraw call. The library reads the named fields only and
 * writes only `folder`. 328 bytes on a 32-bit build. */
typedef struct KazariSenParams {
    char reserved0[12];               /*   0: not read */
    char folder[FILIGRA_FOLDER_SIZE]; /* 12: CP932 folder ending in its separator; a text of
                                       fewer than 3 bytes is replaced by the host folder */
    int32_t lineRed;                  /* 284: line colour, low 8 bits used */
    int32_t lineGreen;                /* 288 */
    int32_t lineBlue;                 /* 292 */
    int32_t definitionMode;           /* 296: how the definition file is found, and alignment */
    const char* definitionName;       /* 300: definition file name or full path; never null */
    int32_t passValue;                /* 304: handed on, never interpreted */
    int32_t vertexCount;              /* 308: at least 2 */
    const IntPoint* vertices;         /* 312: the polyline in drawing order */
    int32_t patternLengthBase;        /* 316: pattern length for a definition of width 200; >= 2 */
    int32_t bandWidthBase;            /* 320: band width for a definition of width 200; >= 2 */
    const IntRect* limitRect;         /* 324: visible area, or null */
} KazariSenParams;

#ifdef __cplusplus
} /* extern "C" */
#endif

#ifdef __cplusplus
static_assert(sizeof(IntPoint) == 8, "IntPoint layout");
static_assert(sizeof(IntRect) == 16, "IntRect layout");
static_assert(sizeof(void*) != 4 || offsetof(KazariSenParams, folder) == 12, "folder");
static_assert(sizeof(void*) != 4 || offsetof(KazariSenParams, lineRed) == 284, "lineRed");
static_assert(sizeof(void*) != 4 || offsetof(KazariSenParams, lineGreen) == 288, "lineGreen");
static_assert(sizeof(void*) != 4 || offsetof(KazariSenParams, lineBlue) == 292, "lineBlue");
static_assert(sizeof(void*) != 4 || offsetof(KazariSenParams, definitionMode) == 296, "mode");
static_assert(sizeof(void*) != 4 || offsetof(KazariSenParams, definitionName) == 300, "name");
static_assert(sizeof(void*) != 4 || offsetof(KazariSenParams, passValue) == 304, "passValue");
static_assert(sizeof(void*) != 4 || offsetof(KazariSenParams, vertexCount) == 308, "count");
static_assert(sizeof(void*) != 4 || offsetof(KazariSenParams, vertices) == 312, "vertices");
static_assert(sizeof(void*) != 4 || offsetof(KazariSenParams, patternLengthBase) == 316, "plb");
static_assert(sizeof(void*) != 4 || offsetof(KazariSenParams, bandWidthBase) == 320, "bwb");
static_assert(sizeof(void*) != 4 || offsetof(KazariSenParams, limitRect) == 324, "limitRect");
static_assert(sizeof(void*) != 4 || sizeof(KazariSenParams) == 328, "KazariSenParams size");
#endif

#endif /* FILIGRA_HOST_HOST_RECORDS_H */
