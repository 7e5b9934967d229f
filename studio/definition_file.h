// A definition saved as the user changed it: the bytes of the file as it was read, with
// only the values the user set put in place of the ones read. The library's own writer
// would rewrite every line in its own form (a width to six digits, each pattern path as
// the studio names it), and the file would no longer say what it said.
#pragma once

#include <string>

namespace filigra::studio {

// The new values by keyword (START, MIDDLE, END, COMMENT, HABA), CP932; a null pointer
// keeps the value as read. Gives the file's bytes with those values in place; false when
// the bytes are not lines of those keywords each given once (a quoted value for the first
// four, the width after HABA=), or a new value could not be read back as given (a quote
// or a line end in it): the library's writer then writes the whole file.
bool SpliceDefinition(const std::string& bytes, const std::string* const values[5],
                      std::string* out);

}  // namespace filigra::studio
