// The terminal's encoding on Windows: UTF-8 when the standard output is a console (the tool
// writes its texts to it as characters, whatever the console's code page: tool_system.h),
// else the ANSI code page of the system, named as the conversions take it.
#include <windows.h>

#include <string>

#include "tools/terminal_text.h"

namespace filigra::tools {

std::string TerminalEncoding() {
    DWORD mode = 0;
    if (::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
        return "UTF-8";
    }
    const UINT page = ::GetACP();
    return page == CP_UTF8 ? std::string("UTF-8") : "CP" + std::to_string(page);
}

std::string NameEncoding() { return "UTF-8"; }

}  // namespace filigra::tools
