/* The conversions of texts between code pages that the tool makes, for Windows, where the C
 * runtime has no iconv: the same calls over the system's code page tables. A code page is
 * named "UTF-8", "CP932" (also "SHIFT_JIS") or "CP<number>". A character is converted as a
 * whole or not at all: one that the source cannot hold or the target cannot show (no
 * look-alike, no '?') is an invalid sequence (EILSEQ), a cut one at the end EINVAL, a full
 * output E2BIG, as iconv reports them. */
#ifndef FILIGRA_WIN32_TOOL_ICONV_H
#define FILIGRA_WIN32_TOOL_ICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FiligraIconv* iconv_t;

iconv_t iconv_open(const char* to, const char* from);
size_t iconv(iconv_t cd, char** in, size_t* inLeft, char** out, size_t* outLeft);
int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif

#endif
