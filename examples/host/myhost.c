/* The smallest host of the library on Linux: a drawing sink that prints the lines it
   receives, and one cross-hatched square. Built against the installed package:
     cc -o myhost examples/host/myhost.c $(pkg-config --cflags --libs filigra) */
#include <filigra/filigra.h>
#include <stdio.h>
#include <string.h>

static void Line(void* context, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                 const PenRecord* pen) {
    (void)context;
    printf("line %d %d %d %d colour %d width %d\n", (int)x1, (int)y1, (int)x2, (int)y2,
           (int)pen->colour, (int)pen->width);
}

int main(void) {
    static const IntPoint square[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    FiligraDrawingSink sink = {NULL, NULL, NULL, NULL, Line};
    HatchingParams params;

    FiligraSetDrawingSink(&sink);   /* null members are skipped */
    memset(&params, 0, sizeof params);
    params.vertexCount = 4;
    params.vertices = square;
    params.style1 = 1;
    params.width1 = 1;
    params.spacing1 = 10;
    params.scale1 = 1.0;
    return HatchingDraw(&params) == 1 ? 0 : 1;
}
