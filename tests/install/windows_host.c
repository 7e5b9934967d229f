/* A Windows host as the zip's README describes one: it loads Filigra.dll from its own folder,
 * looks up the two decorated exports, fills the records of the public header and calls them.
 * The drawing goes to whatever Tessro.dll lies beside it; after each call it writes the
 * export's result as a line of the drawing trace. The calls are those of data/square.json. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "filigra/filigra.h"

/* Whole lines straight to the output handle, so that they interleave with Tessro.dll's in
 * call order and keep their "\n". */
static void WriteLine(const char* text) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    WriteFile(out, text, (DWORD)strlen(text), &written, NULL);
    WriteFile(out, "\n", 1, &written, NULL);
}

int main(void) {
    static const IntPoint square[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    static const IntPoint path[3] = {{10, 100}, {200, 100}, {300, 40}};
    HatchingParams hatchParams;
    KazariSenParams lineParams;
    FiligraHatchingDrawFunc hatch;
    FiligraKazariSenDrawFunc line;
    char text[64];
    HMODULE dll = LoadLibraryA("Filigra.dll");

    if (dll == NULL) {
        fprintf(stderr, "windows_host: cannot load Filigra.dll (error %lu)\n",
                (unsigned long)GetLastError());
        return 1;
    }
    /* Through a plain function pointer type, as GetProcAddress returns no particular one. */
    hatch = (FiligraHatchingDrawFunc)(void (*)(void))GetProcAddress(dll, "_HatchingDraw@4");
    line = (FiligraKazariSenDrawFunc)(void (*)(void))GetProcAddress(dll, "_KazariSenDraw@4");
    if (hatch == NULL || line == NULL) {
        fprintf(stderr, "windows_host: Filigra.dll lacks _HatchingDraw@4 or _KazariSenDraw@4\n");
        return 1;
    }

    memset(&hatchParams, 0, sizeof hatchParams);
    hatchParams.lineBlue = 255;
    hatchParams.vertexCount = 4;
    hatchParams.vertices = square;
    hatchParams.style1 = 1;
    hatchParams.width1 = 1;
    hatchParams.spacing1 = 10;
    hatchParams.scale1 = 1.0;
    hatchParams.scale2 = 1.0;
    hatchParams.fillBackground = 1;
    hatchParams.backRed = 255;
    hatchParams.backGreen = 255;
    hatchParams.backBlue = 200;
    sprintf(text, "return HatchingDraw %ld", (long)hatch(&hatchParams));
    WriteLine(text);

    memset(&lineParams, 0, sizeof lineParams);
    strcpy(lineParams.folder, "nowhere/");
    lineParams.lineGreen = 128;
    lineParams.definitionMode = 0;
    lineParams.definitionName = "/nonexistent-filigra-folder/none.KZS";
    lineParams.vertexCount = 3;
    lineParams.vertices = path;
    lineParams.patternLengthBase = 40;
    lineParams.bandWidthBase = 20;
    sprintf(text, "return KazariSenDraw %ld", (long)line(&lineParams));
    WriteLine(text);

    FreeLibrary(dll);
    return 0;
}
