// realpath for the Windows tool, through the platform layer's full names.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/tool_system.h"

char* realpath(const char* name, char* resolved) {
    const std::string full = filigra::platform::FullPath(name != nullptr ? name : "");
    if (full.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    if (resolved == nullptr) {
        return ::strdup(full.c_str());
    }
    if (full.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    std::memcpy(resolved, full.c_str(), full.size() + 1);
    return resolved;
}
