// A scene saved as the user changed it: the file's text as it was read, with only the
// values that changed put in place, in the file's own layout. The whole file is written in
// the studio's layout only when the calls themselves changed (added, removed, moved).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace filigra::studio {

// `read` is the scene that `bytes` read as and `now` the scene to save, both in the
// studio's full shape (every field of every record). Gives `bytes` with each value that
// differs written in its place (a field the file did not give is added to its record);
// false when the bytes are no JSON object with a "calls" list of records, or the calls
// differ in number or kind.
bool SpliceScene(const std::string& bytes, const nlohmann::ordered_json& read,
                 const nlohmann::ordered_json& now, std::string* out);

// A value as the example scenes write it: ", " between the items of a list or an object,
// ": " after a key.
std::string SceneValueText(const nlohmann::ordered_json& value);

}  // namespace filigra::studio
