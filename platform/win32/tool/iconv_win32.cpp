// iconv over MultiByteToWideChar and WideCharToMultiByte, one character at a time.
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "iconv.h"

// The pages of one conversion, fixed at iconv_open. No partial character is kept between calls, so
// this is all a handle carries.
struct FiligraIconv {
    UINT from;
    UINT to;
};

namespace {

// The name is upper-cased over ASCII only, then matched. 0 stands for an unknown name, and a null
// name ends here as the empty one.
UINT PageOf(const char* name) {
    std::string n;
    for (const char* p = name; p != nullptr && *p != '\0'; ++p) {
        n.push_back(*p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p);
    }
    if (n == "UTF-8" || n == "UTF8") {
        return CP_UTF8;
    }
    if (n == "SHIFT_JIS" || n == "SJIS" || n == "WINDOWS-31J" || n == "CP932") {
        return 932;
    }
    if (n.size() > 2 && n.compare(0, 2, "CP") == 0) {
        UINT page = 0;
        for (std::size_t i = 2; i < n.size(); ++i) {
            // The limit is tested before each multiplication, so page stays at 1000009 or below
            // and cannot wrap. "CP1252" grows as 1, 12, 125, 1252.
            if (n[i] < '0' || n[i] > '9' || page > 100000) {
                return 0;
            }
            page = page * 10 + static_cast<UINT>(n[i] - '0');
        }
        return ::IsValidCodePage(page) ? page : 0;
    }
    return 0;
}

// The length of the character that starts at `p` in the page: 0 when no character starts
// with this byte.
std::size_t CharLength(UINT page, const unsigned char* p) {
    if (page == CP_UTF8) {
        if (p[0] < 0x80)
            return 1;
        if (p[0] >= 0xC2 && p[0] <= 0xDF)
            return 2;
        if (p[0] >= 0xE0 && p[0] <= 0xEF)
            return 3;
        if (p[0] >= 0xF0 && p[0] <= 0xF4)
            return 4;
        // 0x80 to 0xBF only continue a character, 0xC0 and 0xC1 could only begin an overlong form,
        // and 0xF5 upwards would pass U+10FFFF.
        return 0;
    }
    return ::IsDBCSLeadByteEx(page, p[0]) ? 2 : 1;
}

}  // namespace

extern "C" iconv_t iconv_open(const char* to, const char* from) {
    const UINT toPage = PageOf(to);
    const UINT fromPage = PageOf(from);
    if (toPage == 0 || fromPage == 0) {
        errno = EINVAL;
        return reinterpret_cast<iconv_t>(-1);
    }
    // The arguments come as target, source, but the fields are source, target. iconv_close deletes
    // this object.
    return new FiligraIconv{fromPage, toPage};
}

extern "C" int iconv_close(iconv_t cd) {
    if (cd == reinterpret_cast<iconv_t>(-1) || cd == nullptr) {
        errno = EBADF;
        return -1;
    }
    delete cd;
    return 0;
}

// The four cursors move only once a character is converted and fits, so after any error *in still
// points at the character that failed. After E2BIG the caller can supply more room and call again.
extern "C" size_t iconv(iconv_t cd, char** in, size_t* inLeft, char** out, size_t* outLeft) {
    if (in == nullptr || *in == nullptr) {
        return 0;  // no shift state to reset or write
    }
    while (*inLeft > 0) {
        const auto* p = reinterpret_cast<const unsigned char*>(*in);
        const std::size_t length = CharLength(cd->from, p);
        if (length == 0) {
            errno = EILSEQ;
            return static_cast<size_t>(-1);
        }
        // Tested before converting, so a cut end is told apart from bad bytes: E3 81 alone needs 3
        // bytes, has 2, and gives EINVAL.
        if (length > *inLeft) {
            errno = EINVAL;
            return static_cast<size_t>(-1);
        }
        wchar_t wide[4];
        const int w = ::MultiByteToWideChar(cd->from, MB_ERR_INVALID_CHARS, *in,
                                            static_cast<int>(length), wide, 4);
        if (w <= 0) {
            errno = EILSEQ;
            return static_cast<size_t>(-1);
        }
        char bytes[16];
        BOOL lossy = FALSE;
        // For UTF-8 the system call accepts neither the no-best-fit flag nor the lossy pointer,
        // and would fail with them.
        const bool utf8 = cd->to == CP_UTF8;
        const int n = ::WideCharToMultiByte(cd->to, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide, w, bytes,
                                            sizeof bytes, nullptr, utf8 ? nullptr : &lossy);
        if (n <= 0 || lossy) {
            errno = EILSEQ;
            return static_cast<size_t>(-1);
        }
        if (static_cast<std::size_t>(n) > *outLeft) {
            errno = E2BIG;
            return static_cast<size_t>(-1);
        }
        // U+3042 from UTF-8 to CP932 reads E3 81 82 and writes 82 A0: *in moves by 3, *out by 2.
        std::memcpy(*out, bytes, static_cast<std::size_t>(n));
        *out += n;
        *outLeft -= static_cast<std::size_t>(n);
        *in += length;
        *inLeft -= length;
    }
    return 0;
}
