/* A small host program built against the installed library: it installs its own drawing
 * sink, makes hatch and decorative-line calls and checks every drawing call it received.
 *
 * Usage: filigra_host [--expect-decorative-line]
 * With the option, the decorative line of a missing definition must be drawn (in red, with
 * the built-in pattern) and the record's empty folder replaced by this program's folder.
 * Exit status 0 when every check holds. */
#define _POSIX_C_SOURCE 200112L

#include <filigra/filigra.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* Every drawing call, one line each, as the sink received it. */
typedef struct CallLog {
    char text[65536];
    size_t used;
    int overflowed;
} CallLog;

static void LogClear(CallLog* log) {
    log->text[0] = '\0';
    log->used = 0;
    log->overflowed = 0;
}

static void LogPrintf(CallLog* log, const char* format, ...) {
    va_list args;
    int n;
    size_t room = sizeof log->text - log->used;
    va_start(args, format);
    n = vsnprintf(log->text + log->used, room, format, args);
    va_end(args);
    if (n < 0 || (size_t)n >= room) {
        log->overflowed = 1;
        log->text[log->used] = '\0';
        return;
    }
    log->used += (size_t)n;
}

static void OnClipStart(void* context, int32_t a, int32_t count, const IntPoint* points,
                        int32_t b) {
    CallLog* log = (CallLog*)context;
    int32_t i;
    LogPrintf(log, "clip_start %ld %ld", (long)a, (long)count);
    for (i = 0; i < count; ++i) {
        LogPrintf(log, " %ld %ld", (long)points[i].x, (long)points[i].y);
    }
    LogPrintf(log, " %ld\n", (long)b);
}

static void OnClipEnd(void* context) { LogPrintf((CallLog*)context, "clip_end\n"); }

static void OnFillRectangle(void* context, int32_t left, int32_t top, int32_t width, int32_t height,
                            int32_t a, int32_t b, const PenRecord* pen, const BrushRecord* brush) {
    LogPrintf((CallLog*)context,
              "fill_rect %ld %ld %ld %ld %ld %ld pen %ld %ld %ld %ld brush %ld %ld\n", (long)left,
              (long)top, (long)width, (long)height, (long)a, (long)b, (long)pen->enabled,
              (long)pen->colour, (long)pen->width, (long)pen->style, (long)brush->enabled,
              (long)brush->colour);
}

static void OnDrawLineSegment(void* context, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                              const PenRecord* pen) {
    LogPrintf((CallLog*)context, "line %ld %ld %ld %ld pen %ld %ld %ld %ld\n", (long)x1, (long)y1,
              (long)x2, (long)y2, (long)pen->enabled, (long)pen->colour, (long)pen->width,
              (long)pen->style);
}

static int g_failures = 0;

static void Check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "host: FAILED: %s\n", what);
        ++g_failures;
    }
}

static int AnswerOk(void* context, const char* text, const char* caption) {
    (void)context;
    (void)text;
    (void)caption;
    return 1;
}

/* Every line of the log starts with `prefix` and holds `part`. */
static int EveryLineIs(const char* text, const char* prefix, const char* part) {
    char line[1024];
    while (*text != '\0') {
        const char* end = strchr(text, '\n');
        size_t n = end != NULL ? (size_t)(end - text) : strlen(text);
        if (n >= sizeof line) {
            return 0;
        }
        memcpy(line, text, n);
        line[n] = '\0';
        if (strncmp(line, prefix, strlen(prefix)) != 0 || strstr(line, part) == NULL) {
            return 0;
        }
        text += end != NULL ? n + 1 : n;
    }
    return 1;
}

static size_t CountLines(const char* text) {
    size_t count = 0;
    for (; *text != '\0'; ++text) {
        if (*text == '\n') {
            ++count;
        }
    }
    return count;
}

static void CheckHatch(CallLog* log) {
    static const IntPoint square[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    HatchingParams params;
    char expected[4096];
    size_t used;
    int y;
    int32_t result;

    memset(&params, 0, sizeof params);
    params.lineBlue = 255;
    params.vertexCount = 4;
    params.vertices = square;
    params.limitRect = NULL;
    params.style1 = 1;
    params.width1 = 1;
    params.spacing1 = 10;
    params.angle1 = 0.0;
    params.scale1 = 1.0;
    params.scale2 = 1.0; /* second set off: style2 0 */
    params.fillBackground = 1;
    params.backRed = 255;
    params.backGreen = 255;
    params.backBlue = 200;

    LogClear(log);
    result = HatchingDraw(&params);
    Check(result == 1, "HatchingDraw of a square returns 1");

    /* The pen is all zero in a fresh process when the background is filled; lines are
     * blue (255 * 65536), width 1, solid, one every 10 units, none on the top edge. */
    used = (size_t)sprintf(expected,
                           "clip_start 0 4 0 0 100 0 100 100 0 100 0\n"
                           "fill_rect 0 0 100 100 0 0 pen 0 0 0 0 brush 1 13172735\n");
    for (y = 10; y <= 100; y += 10) {
        used += (size_t)sprintf(expected + used, "line 0 %d 100 %d pen 1 16711680 1 0\n", y, y);
    }
    sprintf(expected + used, "clip_end\n");
    Check(!log->overflowed && strcmp(log->text, expected) == 0,
          "HatchingDraw of a square: clip, background, ten horizontal lines, end of clip");
    if (strcmp(log->text, expected) != 0) {
        fprintf(stderr, "expected:\n%sreceived:\n%s", expected, log->text);
    }

    /* Two vertices are no polygon: nothing reaches the sink. */
    params.vertexCount = 2;
    LogClear(log);
    result = HatchingDraw(&params);
    Check(result == 0 && log->used == 0, "HatchingDraw of two vertices returns 0, draws nothing");
}

/* This program's folder with a final separator, as the library fills in an empty folder. */
static int OwnFolder(char* folder, size_t size) {
    ssize_t n = readlink("/proc/self/exe", folder, size - 1);
    char* slash;
    if (n <= 0) {
        return 0;
    }
    folder[n] = '\0';
    slash = strrchr(folder, '/');
    if (slash == NULL) {
        return 0;
    }
    slash[1] = '\0';
    return 1;
}

static void CheckDecorativeLine(CallLog* log, int expectDrawn) {
    static const IntPoint path[3] = {{10, 100}, {200, 100}, {300, 40}};
    KazariSenParams params;
    char folder[FILIGRA_FOLDER_SIZE];
    int32_t result;

    memset(&params, 0, sizeof params);
    params.lineGreen = 128;
    params.definitionMode = 0; /* the name is a full path */
    params.definitionName = "/nonexistent-filigra-folder/none.KZS";
    params.vertexCount = 3;
    params.vertices = path;
    params.patternLengthBase = 40;
    params.bandWidthBase = 20;
    params.limitRect = NULL;

    /* A record with one vertex is refused before anything is touched. */
    params.vertexCount = 1;
    LogClear(log);
    result = KazariSenDraw(&params);
    Check(result == 0 && log->used == 0 && params.folder[0] == '\0',
          "KazariSenDraw of one vertex returns 0, draws nothing, keeps the folder");

    /* A definition that cannot be read: result 0, and whatever is drawn is lines only, in
     * pure red (packed 255). */
    params.vertexCount = 3;
    LogClear(log);
    result = KazariSenDraw(&params);
    Check(result == 0, "KazariSenDraw of a missing definition returns 0");
    Check(!log->overflowed && EveryLineIs(log->text, "line ", " pen 1 255 "),
          "KazariSenDraw of a missing definition draws lines only, in red, without clipping");
    if (expectDrawn) {
        Check(CountLines(log->text) > 0, "KazariSenDraw of a missing definition draws lines");
        Check(OwnFolder(folder, sizeof folder) && strcmp(params.folder, folder) == 0,
              "KazariSenDraw replaces an empty folder by the host program's folder");
    }
    printf("host: decorative line of a missing definition: %lu drawing calls\n",
           (unsigned long)CountLines(log->text));
}

int main(int argc, char** argv) {
    static CallLog log;
    FiligraDrawingSink sink;
    int expectDrawn = argc > 1 && strcmp(argv[1], "--expect-decorative-line") == 0;

    sink.context = &log;
    sink.clipStart = OnClipStart;
    sink.clipEnd = OnClipEnd;
    sink.fillRectangle = OnFillRectangle;
    sink.drawLineSegment = OnDrawLineSegment;
    FiligraSetDrawingSink(&sink);
    FiligraSetQuestionHandler(AnswerOk, NULL);

    CheckHatch(&log);
    CheckDecorativeLine(&log, expectDrawn);

    /* With the sink removed the drawing goes nowhere. */
    FiligraSetDrawingSink(NULL);
    FiligraSetQuestionHandler(NULL, NULL);
    LogClear(&log);
    {
        static const IntPoint triangle[3] = {{0, 0}, {50, 0}, {0, 50}};
        HatchingParams params;
        memset(&params, 0, sizeof params);
        params.vertexCount = 3;
        params.vertices = triangle;
        params.style1 = 1;
        params.width1 = 1;
        params.spacing1 = 5;
        params.scale1 = 1.0;
        Check(HatchingDraw(&params) == 1 && log.used == 0,
              "without a sink HatchingDraw still returns 1 and nothing reaches the old sink");
    }

    if (g_failures != 0) {
        fprintf(stderr, "host: %d check(s) failed\n", g_failures);
        return 1;
    }
    printf("host: all checks passed\n");
    return 0;
}
