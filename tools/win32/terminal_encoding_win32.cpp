// The terminal's encoding on Windows: the console's output code page when the standard output
// is a console, else the ANSI code page of the system, named as the conversions take it.
#include <windows.h>

#include <string>

#include "tools/terminal_text.h"

namespace filigra::tools {

std::string TerminalEncoding() {
    DWORD mode = 0;
    UINT page = 0;
    if (::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
        page = ::GetConsoleOutputCP();
    }
    if (page == 0) {
        page = ::GetACP();
    }
    return page == CP_UTF8 ? std::string("UTF-8") : "CP" + std::to_string(page);
}

std::string NameEncoding() { return "UTF-8"; }

}  // namespace filigra::tools
