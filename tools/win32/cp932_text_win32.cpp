// UTF-8 to CP932 through the system's code page tables.
#include <windows.h>

#include <vector>

#include "tools/cp932_text.h"

namespace filigra::tools {

namespace {

constexpr UINT kCp932 = 932;

}  // namespace

bool Utf8ToCp932(const std::string& utf8, std::string* cp932) {
    cp932->clear();
    if (utf8.empty()) {
        return true;
    }
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    const int inLength = static_cast<int>(utf8.size());
    // Invalid UTF-8 fails instead of becoming U+FFFD.
    const int wideLength =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), inLength, nullptr, 0);
    if (wideLength <= 0) {
        return false;
    }
    std::vector<wchar_t> wide(static_cast<std::size_t>(wideLength));
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), inLength, wide.data(),
                              wideLength) != wideLength) {
        return false;
    }
    // A character without a CP932 form fails instead of becoming a look-alike or "?".
    BOOL usedDefault = FALSE;
    const int outLength = ::WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide.data(),
                                                wideLength, nullptr, 0, nullptr, &usedDefault);
    if (outLength <= 0 || usedDefault) {
        return false;
    }
    std::vector<char> out(static_cast<std::size_t>(outLength));
    usedDefault = FALSE;
    if (::WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, out.data(),
                              outLength, nullptr, &usedDefault) != outLength ||
        usedDefault) {
        return false;
    }
    cp932->assign(out.data(), out.size());
    return true;
}

}  // namespace filigra::tools
