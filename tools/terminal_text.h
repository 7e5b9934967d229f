// Texts from the library's files (CP932 bytes) shown to a person in the terminal's
// encoding, and the tool's names handed to the library as CP932.
#pragma once

#include <string>

namespace filigra::tools {

// The character encoding of the user's locale (LC_ALL, LC_CTYPE, LANG), or "UTF-8" when
// the locale names none or only plain ASCII.
std::string TerminalEncoding();

// The CP932 text in `encoding`. A byte that does not convert, and every control byte, is
// shown as \xNN, so that a file's bytes never reach the terminal as control sequences.
std::string Cp932ToEncoding(const std::string& cp932, const std::string& encoding);

// Cp932ToEncoding with the terminal's encoding (UTF-8 once ShowTextsInUtf8 was called).
std::string Cp932ToTerminal(const std::string& cp932);

// From now on the texts shown go to a page in UTF-8, not to the terminal (the studio, whose
// findings are the check's lines); called before other threads start.
void ShowTextsInUtf8();

// The encoding of the tool's names (those given on the command line and those it hands to
// the system): the terminal's on posix, where the system's names are its bytes; UTF-8 on
// Windows, where the names come from the wide command line and go to the wide calls.
std::string NameEncoding();

// A file name of the tool's (in NameEncoding) as the CP932 bytes the library takes. Plain
// ASCII passes unchanged. False when the name has a character that CP932 cannot hold.
bool NameToCp932(const std::string& name, std::string* cp932);

}  // namespace filigra::tools
