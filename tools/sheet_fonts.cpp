// The sheet's fonts on posix come through fontconfig, which keeps its configuration until it
// is finished.
#include <fontconfig/fontconfig.h>

#include "tools/sheet_fonts.h"

namespace filigra::tools {

void ReleaseSheetFonts() { FcFini(); }

}  // namespace filigra::tools
