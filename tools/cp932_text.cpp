// UTF-8 to CP932 through iconv.
#include "tools/cp932_text.h"

#include "tools/iconv_converter.h"

namespace filigra::tools {

bool Utf8ToCp932(const std::string& utf8, std::string* cp932) {
    cp932->clear();
    if (utf8.empty()) {
        return true;
    }
    // A CP932 character never takes more bytes than its UTF-8 form.
    return IconvConverter("CP932", "UTF-8").ConvertWhole(utf8, utf8.size(), cp932);
}

}  // namespace filigra::tools
