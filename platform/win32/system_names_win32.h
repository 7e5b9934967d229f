// How the Win32 files hand the library's names (CP932) to the system. The library's own build
// (the DLL) passes them as they are to the A calls, which read them in the ANSI code page, as
// the host program's own calls do (system_names_ansi_win32.cpp). The tool's build widens them
// from code page 932 for the W calls, so that they name the same file whatever the ANSI code
// page is; a name that is not valid CP932 is read in the ANSI code page, as the A calls would
// (system_names_wide_win32.cpp).
#pragma once

#include <windows.h>

namespace filigra::platform::names {

HANDLE CreateFileNamed(const char* name, DWORD access, DWORD share, DWORD disposition,
                       DWORD flags);
BOOL DeleteFileNamed(const char* name);
BOOL MoveFileNamed(const char* from, const char* to, DWORD flags);
DWORD AttributesNamed(const char* name);
BOOL SetAttributesNamed(const char* name, DWORD attributes);
// The full name of the open file as the system holds it (normalized, "\\?\" and a drive or
// "\\?\UNC\"), in the library's texts: its length, or 0 when there is none to be had or it
// does not fit `size` bytes with its terminator.
DWORD FinalNameOf(HANDLE file, char* name, DWORD size);

}  // namespace filigra::platform::names
