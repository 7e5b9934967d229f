// Writing a file the tools make (a picture, a drawing, an SVG) without overwriting anything
// unasked; the one writer that every command writing such a file calls.
#pragma once

#include <string>

namespace filigra::tools {

// Writes `bytes` to `path`: a new file only, or with `replace` through a file beside it
// that takes the old one's place when whole. Empty on success, else the reason
// ("exists (use --force to replace it)" when the file exists and `replace` is off).
std::string WriteOutputFile(const std::string& path, const std::string& bytes, bool replace);

}  // namespace filigra::tools
