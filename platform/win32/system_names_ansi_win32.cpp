// The library's names to the system as they are, through the A calls (system_names_win32.h).
#include "platform/win32/system_names_win32.h"

namespace filigra::platform::names {

HANDLE CreateFileNamed(const char* name, DWORD access, DWORD share, DWORD disposition,
                       DWORD flags) {
    return ::CreateFileA(name, access, share, nullptr, disposition, flags, nullptr);
}

BOOL DeleteFileNamed(const char* name) { return ::DeleteFileA(name); }

BOOL MoveFileNamed(const char* from, const char* to, DWORD flags) {
    return ::MoveFileExA(from, to, flags);
}

DWORD AttributesNamed(const char* name) { return ::GetFileAttributesA(name); }

BOOL SetAttributesNamed(const char* name, DWORD attributes) {
    return ::SetFileAttributesA(name, attributes);
}

DWORD FinalNameOf(HANDLE file, char* name, DWORD size) {
    // Looked up at run time, so that a system without the call still loads the library.
    using FinalNameFunction = DWORD(WINAPI*)(HANDLE, LPSTR, DWORD, DWORD);
    static const auto finalName = reinterpret_cast<FinalNameFunction>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleA")));
    if (finalName == nullptr) {
        return 0;
    }
    const DWORD got = finalName(file, name, size, 0);
    return got < size ? got : 0;
}

}  // namespace filigra::platform::names
