// The library's names widened from CP932 for the W calls (system_names_win32.h): the tool's
// build, whose names must reach the system whatever the ANSI code page holds.
#include <string>

#include "platform/win32/system_names_win32.h"

namespace filigra::platform::names {
namespace {

constexpr UINT kCp932 = 932;

std::wstring Widened(const char* name, UINT codePage, DWORD flags) {
    const int length = static_cast<int>(std::char_traits<char>::length(name));
    if (length == 0) {
        return std::wstring();
    }
    const int n = ::MultiByteToWideChar(codePage, flags, name, length, nullptr, 0);
    if (n <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(codePage, flags, name, length, wide.data(), n);
    return wide;
}

// The system's name of a library name: CP932, else the bytes as the ANSI code page reads them.
std::wstring SystemName(const char* name) {
    if (name == nullptr) {
        return std::wstring();
    }
    std::wstring wide = Widened(name, kCp932, MB_ERR_INVALID_CHARS);
    return wide.empty() ? Widened(name, CP_ACP, 0) : wide;
}

}  // namespace

HANDLE CreateFileNamed(const char* name, DWORD access, DWORD share, DWORD disposition,
                       DWORD flags) {
    return ::CreateFileW(SystemName(name).c_str(), access, share, nullptr, disposition, flags,
                         nullptr);
}

BOOL DeleteFileNamed(const char* name) { return ::DeleteFileW(SystemName(name).c_str()); }

BOOL MoveFileNamed(const char* from, const char* to, DWORD flags) {
    return ::MoveFileExW(SystemName(from).c_str(), SystemName(to).c_str(), flags);
}

DWORD AttributesNamed(const char* name) { return ::GetFileAttributesW(SystemName(name).c_str()); }

BOOL SetAttributesNamed(const char* name, DWORD attributes) {
    return ::SetFileAttributesW(SystemName(name).c_str(), attributes);
}

DWORD FinalNameOf(HANDLE file, char* name, DWORD size) {
    std::wstring wide(32768, L'\0');
    const DWORD got = ::GetFinalPathNameByHandleW(file, wide.data(), 32768, 0);
    if (got == 0 || got >= 32768) {
        return 0;
    }
    // A name without a CP932 spelling is none the library can hold: none is given.
    BOOL lossy = FALSE;
    const int n = ::WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(got),
                                        name, static_cast<int>(size), nullptr, &lossy);
    if (n <= 0 || lossy || static_cast<DWORD>(n) >= size) {
        return 0;
    }
    name[n] = '\0';
    return static_cast<DWORD>(n);
}

}  // namespace filigra::platform::names
