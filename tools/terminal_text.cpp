// Conversions between CP932 and the terminal's encoding through iconv.
#include "tools/terminal_text.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "tools/iconv_converter.h"

namespace filigra::tools {

namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

std::string Escaped(unsigned char byte) {
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02X", byte);
    return text;
}

bool IsAscii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Converts one run of bytes without control bytes; what does not convert is escaped
// byte by byte and the conversion goes on after it.
void ConvertRun(iconv_t cd, const std::string& run, std::string* out) {
    std::vector<char> input(run.begin(), run.end());
    char* in = input.data();
    std::size_t inLeft = input.size();
    while (inLeft > 0) {
        char buffer[256];
        char* to = buffer;
        std::size_t toLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &in, &inLeft, &to, &toLeft);
        const int error = errno;
        out->append(buffer, static_cast<std::size_t>(to - buffer));
        if (r == static_cast<std::size_t>(-1) && error != E2BIG) {
            // EILSEQ or EINVAL: a byte that starts no character of CP932, or one that the
            // target cannot show.
            out->append(Escaped(static_cast<unsigned char>(*in)));
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
}

}  // namespace

std::string Cp932ToEncoding(const std::string& cp932, const std::string& encoding) {
    std::string out;
    IconvConverter converter(encoding.c_str(), "CP932");
    std::string run;
    const auto flush = [&] {
        if (run.empty()) {
            return;
        }
        if (converter.Ok()) {
            ConvertRun(converter.Get(), run, &out);
        } else {
            for (const char c : run) {
                const auto byte = static_cast<unsigned char>(c);
                out += byte < 0x80 ? std::string(1, c) : Escaped(byte);
            }
        }
        run.clear();
    };
    for (const char c : cp932) {
        const auto byte = static_cast<unsigned char>(c);
        // A control byte never belongs to a CP932 character, not even as its second byte.
        if (byte < kFirstPrintable || byte == kDelete) {
            flush();
            out += Escaped(byte);
        } else {
            run += c;
        }
    }
    flush();
    return out;
}

namespace {
std::atomic<bool> g_utf8Texts{false};
}  // namespace

void ShowTextsInUtf8() { g_utf8Texts.store(true); }

std::string Cp932ToTerminal(const std::string& cp932) {
    return Cp932ToEncoding(cp932, g_utf8Texts.load() ? std::string("UTF-8") : TerminalEncoding());
}

bool NameToCp932(const std::string& text, std::string* cp932) {
    if (IsAscii(text)) {
        *cp932 = text;
        return true;
    }
    // A CP932 character never takes more bytes than in any encoding the terminal may use
    // but for single-byte ones; room for two bytes a character is always enough.
    return IconvConverter("CP932", NameEncoding().c_str())
        .ConvertWhole(text, text.size() * 2 + 1, cp932);
}

}  // namespace filigra::tools
