// The scene that `filigra new scene` writes and the studio starts a new scene with: one
// hatch and one decorative line, every field of both records written out.
#pragma once

#include <string>

namespace filigra::tools {

// The record's folder of the starting line: the scene's own folder, written with three
// characters because the library replaces a folder of fewer with the host program's.
constexpr const char* kStartingFolder = "././";
// The definition the starting line names, in that folder.
constexpr const char* kStartingDefinition = "line.KZS";

// The scene as JSON text (UTF-8, LF line ends). `folder` and `definition` are the line's
// texts as the scene holds them (UTF-8).
std::string StartingSceneText(const std::string& folder = kStartingFolder,
                              const std::string& definition = kStartingDefinition);

}  // namespace filigra::tools
