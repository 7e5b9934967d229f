// realpath and mkdtemp for the Windows tool, through the platform layer (names in UTF-8).
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/tool_system.h"
#include "platform/win32/tool/wide_names_win32.h"

// FullPath gives an empty text for a name that is null, invalid or not there, so all of these end
// as ENOENT.
char* realpath(const char* name, char* resolved) {
    const std::string full = filigra::platform::FullPath(name != nullptr ? name : "");
    if (full.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    if (resolved == nullptr) {
        return ::strdup(full.c_str());
    }
    // Equal is already too long, because the terminating zero needs a place as well.
    if (full.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    std::memcpy(resolved, full.c_str(), full.size() + 1);
    return resolved;
}

char* mkdtemp(char* name) {
    // A null name counts as length 0 and is refused before the suffix is looked at.
    const std::size_t length = name != nullptr ? std::strlen(name) : 0;
    if (length < 6 || std::strcmp(name + length - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    static const char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 64; ++attempt) {
        unsigned char random[6];
        if (!filigra::platform::RandomBytes(random, sizeof random)) {
            errno = EIO;
            return nullptr;
        }
        for (int i = 0; i < 6; ++i) {
            // A byte of 200 gives 200 % 36 = 20, the character 'k'. Each attempt overwrites the
            // same six places.
            name[length - 6 + i] = kChars[random[i] % 36];
        }
        std::wstring wide;
        if (!filigra::platform::WideName(name, &wide)) {
            errno = EILSEQ;
            return nullptr;
        }
        if (::_wmkdir(wide.c_str()) == 0) {
            return name;
        }
        // Only a taken name is worth another draw; for other failures the errno of _wmkdir is left
        // for the caller.
        if (errno != EEXIST) {
            return nullptr;
        }
    }
    errno = EEXIST;
    return nullptr;
}
