// The terminal's encoding on posix: the codeset of the user's locale.
#include <langinfo.h>
#include <locale.h>

#include "tools/terminal_text.h"

namespace filigra::tools {

std::string TerminalEncoding() {
    std::string encoding = "UTF-8";
    // Made apart from the process's own locale, which stays unchanged; if it cannot be made, the
    // UTF-8 set above is returned.
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale != static_cast<locale_t>(0)) {
        const char* codeset = nl_langinfo_l(CODESET, locale);
        // Copied while the locale exists, since the codeset's text may go with freelocale.
        const std::string name = codeset != nullptr ? codeset : "";
        if (!name.empty() && name != "ANSI_X3.4-1968" && name != "ASCII" && name != "US-ASCII") {
            encoding = name;
        }
        freelocale(locale);
    }
    return encoding;
}

std::string NameEncoding() { return TerminalEncoding(); }

}  // namespace filigra::tools
