// Conversion of the scene's texts (UTF-8) to the library's code page (CP932).
#pragma once

#include <string>

namespace filigra::tools {

// The CP932 bytes of a UTF-8 text. False when the text is not valid UTF-8 or holds a
// character that CP932 cannot represent; *cp932 is then unspecified.
bool Utf8ToCp932(const std::string& utf8, std::string* cp932);

}  // namespace filigra::tools
