// The page's files, built into the program.
#pragma once

#include <map>
#include <string>

#include "studio/studio_api.h"

namespace filigra::studio {

std::map<std::string, WebFile> BuiltInWebFiles();

}  // namespace filigra::studio
