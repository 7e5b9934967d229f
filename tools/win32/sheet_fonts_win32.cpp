// The sheet's fonts on Windows are the system's own, through Cairo's win32 fonts: nothing
// stays behind to release.
#include "tools/sheet_fonts.h"

namespace filigra::tools {

void ReleaseSheetFonts() {}

}  // namespace filigra::tools
