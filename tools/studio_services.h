// The tool's functions that the studio uses: the text conversions, the check of a file,
// the words for a shape's verdict and the rounding count of a save.
#pragma once

#include "studio/studio_api.h"

namespace filigra::tools {

studio::StudioServices ToolStudioServices();

}  // namespace filigra::tools
