/* The public header compiles as strict C11, where it checks the 32-bit record layouts with
 * the compiler at hand (the MinGW build is 32-bit). */
#include "include/filigra/filigra.h"

/* A host's use of the function pointer types. */
static FiligraHatchingDrawFunc const hatch = HatchingDraw;
static FiligraKazariSenDrawFunc const line = KazariSenDraw;

int filigra_public_header_check(void);
int filigra_public_header_check(void) { return hatch != 0 && line != 0; }
