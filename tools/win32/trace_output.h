// Writing the drawing trace to standard output on Windows. The stand-in Tessro.dll and the
// host program each write whole lines straight to the process's output handle, unbuffered,
// so their lines reach the output in the order of the calls.
#pragma once

#include <windows.h>

#include <string>

namespace filigra::win32_tools {

// Writes the line and its "\n" (no carriage return: the trace is the same on every system).
inline void WriteTraceLine(std::string line) {
    line += '\n';
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const char* p = line.data();
    DWORD left = static_cast<DWORD>(line.size());
    while (left > 0) {
        DWORD written = 0;
        if (!::WriteFile(out, p, left, &written, nullptr) || written == 0) {
            return;
        }
        p += written;
        left -= written;
    }
}

}  // namespace filigra::win32_tools
