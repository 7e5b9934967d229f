// One iconv conversion descriptor, closed on every path, and the conversion of a whole
// text through it; shared by the scene's and the terminal's text conversions.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <string>
#include <vector>

namespace filigra::tools {

class IconvConverter {
public:
    IconvConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvConverter() {
        if (Ok()) {
            iconv_close(cd_);
        }
    }
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;

    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return cd_; }

    // The whole text converted into *out, which the caller knows never needs more than
    // `outSize` bytes. False when the descriptor did not open, the text is not valid in
    // the source encoding or holds a character the target cannot represent; *out is then
    // unspecified.
    bool ConvertWhole(const std::string& text, std::size_t outSize, std::string* out) const {
        out->clear();
        if (!Ok()) {
            return false;
        }
        std::vector<char> input(text.begin(), text.end());
        std::vector<char> output(outSize);
        char* in = input.data();
        std::size_t inLeft = input.size();
        char* to = output.data();
        std::size_t toLeft = output.size();
        // Fails on invalid input (EILSEQ, EINVAL), on characters without a form in the
        // target, and when the room runs out (E2BIG).
        if (iconv(cd_, &in, &inLeft, &to, &toLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
            return false;
        }
        // Flush any shift state the target may have.
        if (iconv(cd_, nullptr, nullptr, &to, &toLeft) == static_cast<std::size_t>(-1)) {
            return false;
        }
        out->assign(output.data(), static_cast<std::size_t>(to - output.data()));
        return true;
    }

private:
    iconv_t cd_;
};

}  // namespace filigra::tools
