// The program's folder as the Windows command line gives it. Pure: the same on every
// platform, so that it is tested everywhere.
#include <cstring>

#include "platform/process.h"
#include "platform/text.h"

namespace filigra::platform {
namespace {

// The leading byte range of a program path that is taken as written; any other first
// byte (an opening quotation mark) is dropped.
constexpr signed char kFirstKeptByte = 'A';
constexpr signed char kLastKeptByte = 'z';

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// True when the text at p starts with ".EXE", in any case.
bool StartsWithExe(const char* p) {
    static const char kExe[] = ".EXE";
    for (std::size_t i = 0; i + 1 < sizeof kExe; ++i) {
        if (p[i] == '\0' || AsciiUpper(p[i]) != kExe[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

void HostFolderFromCommandLine(const char* commandLine, char* out, std::size_t size) {
    if (out == nullptr || size == 0) {
        return;
    }
    out[0] = '\0';
    if (commandLine == nullptr) {
        return;
    }

    // The working copy: a longer command line is cut at the buffer's end.
    char work[kCommandLineBufferSize];
    std::size_t length = 0;
    while (length + 1 < kCommandLineBufferSize && commandLine[length] != '\0') {
        work[length] = commandLine[length];
        ++length;
    }
    work[length] = '\0';

    // The program path ends at the first ".EXE".
    for (char* dot = std::strchr(work, '.'); dot != nullptr; dot = std::strchr(dot + 1, '.')) {
        if (StartsWithExe(dot)) {
            *dot = '\0';
            break;
        }
    }

    const char* backslash = FindLastSingleByte(work, '\\');
    if (backslash == nullptr) {
        return;
    }
    work[backslash - work + 1] = '\0';

    const char* start = work;
    const signed char first = static_cast<signed char>(work[0]);
    if (first < kFirstKeptByte || first > kLastKeptByte) {
        ++start;
    }
    const std::size_t folderLength = std::strlen(start);
    if (folderLength + 1 > size) {
        return;  // a folder cut short would name another folder: none at all
    }
    std::memcpy(out, start, folderLength + 1);
}

}  // namespace filigra::platform
