// UTF-8 to CP932 through iconv.
#include "tools/cp932_text.h"

#include <iconv.h>

#include <vector>

namespace filigra::tools {

namespace {

// One conversion descriptor for one conversion, closed on every path.
class Converter {
  public:
    Converter() : cd_(iconv_open("CP932", "UTF-8")) {}
    ~Converter() {
        if (Ok()) {
            iconv_close(cd_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return cd_; }

  private:
    iconv_t cd_;
};

}  // namespace

bool Utf8ToCp932(const std::string& utf8, std::string* cp932) {
    cp932->clear();
    if (utf8.empty()) {
        return true;
    }
    Converter converter;
    if (!converter.Ok()) {
        return false;
    }
    // A CP932 character never takes more bytes than its UTF-8 form.
    std::vector<char> input(utf8.begin(), utf8.end());
    std::vector<char> output(utf8.size());
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    // Fails on invalid input (EILSEQ, EINVAL) and on characters without a CP932 form.
    if (iconv(converter.Get(), &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) ||
        inLeft != 0) {
        return false;
    }
    // Flush any shift state (none in CP932, but the interface asks for it).
    if (iconv(converter.Get(), nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
        return false;
    }
    cp932->assign(output.data(), static_cast<std::size_t>(out - output.data()));
    return true;
}

}  // namespace filigra::tools
