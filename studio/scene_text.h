// A scene saved as the user changed it: the file's text as it was read, with only the
// values that changed put in place, in the file's own layout. When calls were added,
// removed or moved, each call as it was read keeps its text and the others are written
// in the file's list with its separator.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace filigra::studio {

// `read` is the scene that `bytes` read as and `now` the scene to save, both in the
// studio's full shape (every field of every record). Gives `bytes` with each value that
// differs written in its place (a field the file did not give is added to its record);
// when the calls differ in number or kind, the calls as read are kept whole where they
// stand in `now` and the others written anew. False when the bytes are no JSON object
// with a non-empty "calls" list of records.
bool SpliceScene(const std::string& bytes, const nlohmann::ordered_json& read,
                 const nlohmann::ordered_json& now, std::string* out);

// A value as the example scenes write it: ", " between the items of a list or an object,
// ": " after a key.
std::string SceneValueText(const nlohmann::ordered_json& value);

}  // namespace filigra::studio
