// The folder of a record that the tool builds from a file name the user typed: a text the
// library reads as the folder the user meant. The library joins a record's folder to a name
// as it stands and takes a folder of fewer than 3 characters for the host program's own, so
// "./" or "" would send it elsewhere; these functions never give such a folder.
#pragma once

#include <string>

namespace filigra::tools {

// The folder text (UTF-8, ending in '/') for the folder `typed` names, as the user typed it
// from the current folder: absolute stays absolute; relative is written relative to `base`
// (a folder named from the current one; "" or "." for the current one), made at least 3
// characters ("." becomes "././", "a" becomes "./a/"). False with the reason when the text
// cannot be formed.
bool RecordFolderFor(const std::string& typed, const std::string& base, std::string* folder,
                     std::string* reason);

// The folder of the file `typed` names ("" for a bare name: the current folder).
std::string FolderOfTyped(const std::string& typed);

}  // namespace filigra::tools
