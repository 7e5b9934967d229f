// The tool's functions that the studio uses: the text conversions, the check of a file,
// the words for a shape's verdict and the rounding count of a save.
#pragma once

#include "studio/scene_documents.h"
#include "studio/studio_api.h"

namespace filigra::tools {

studio::StudioServices ToolStudioServices();

// The scene reader, the scene commands (run as the tool at `tool`, confined as the studio
// is) and the starting scene, for the studio's scenes.
studio::SceneServices ToolSceneServices(const std::string& tool);

}  // namespace filigra::tools
