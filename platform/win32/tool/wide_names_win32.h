// The names of the Windows tool: UTF-8 texts inside the tool, as on posix, and UTF-16 for the
// system's wide calls, so that a name reaches the system whatever the ANSI code page holds.
// The library's own names stay CP932 (files_win32.cpp widens those with code page 932).
#pragma once

#include <windows.h>

#include <string>

namespace filigra::platform {

// The UTF-16 form of a UTF-8 name; false when the name is not valid UTF-8.
inline bool WideName(const std::string& utf8, std::wstring* wide) {
    wide->clear();
    if (utf8.empty()) {
        return true;
    }
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                        static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) {
        return false;
    }
    wide->assign(static_cast<std::size_t>(n), L'\0');
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                 static_cast<int>(utf8.size()), wide->data(), n) == n;
}

// The UTF-8 form of a name the system gave; false when it holds a lone surrogate (no UTF-8
// form: such a name is not taken, never changed into another).
inline bool Utf8Name(const std::wstring& wide, std::string* utf8) {
    utf8->clear();
    if (wide.empty()) {
        return true;
    }
    const int n = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(),
                                        static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                        nullptr);
    if (n <= 0) {
        return false;
    }
    utf8->assign(static_cast<std::size_t>(n), '\0');
    return ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(),
                                 static_cast<int>(wide.size()), utf8->data(), n, nullptr,
                                 nullptr) == n;
}

}  // namespace filigra::platform
