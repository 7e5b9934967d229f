// Where a decorative line looked for its definition and its patterns, told to a person: the
// paths the library formed from the record, in the order it tries them, which of them could
// not be opened and why. Found by forming the same paths with the library's own FilePath,
// KazariSenDef and Pattern, in the same working folder, after the call; the call itself is
// left alone.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host/host_records.h"
#include "tools/scene.h"

namespace filigra::tools {

// The explanation of one KazariSenDraw call that returned `result`, one line each (without
// line ends); empty when the definition and every pattern were found. `givenFolder` is the
// record's folder as the scene gave it; `record` is the record after the call (whose folder
// the library may have replaced by the host program's).
std::vector<std::string> ExplainDefinitionSearch(const std::string& givenFolder,
                                                 const KazariSenParams& record,
                                                 std::int32_t result);

// "draws nothing: its patterns (...) hold no shapes" when the record's definition is found
// and names three patterns that are found and hold no shapes; "" otherwise.
std::string EmptyPatternsNote(const KazariSenParams& record);

// The record folder of every call as the scene gives it, before a call may replace it.
std::vector<std::string> GivenFolders(const Scene& scene);

// True when the record's definition is found and none of its three patterns is: the line
// draws nothing but the built-in crosses.
bool EveryPatternMissing(const KazariSenParams& record);

// The explanation under a line "filigra: SCENE: note: call N KazariSenDraw returned R", or
// nothing when there is nothing to explain. True when the line cannot be used: the call
// returned 0, or every pattern of its definition is missing.
bool ReportDefinitionSearch(const std::string& sceneName, std::size_t index,
                            const std::string& givenFolder, const KazariSenParams& record,
                            std::int32_t result, std::ostream& err);

// Why the file at `path` (CP932) cannot be opened for reading: "missing", "a folder",
// "no permission", or the system's reason; "" when it can.
std::string OpenFailure(const std::string& path);

}  // namespace filigra::tools
