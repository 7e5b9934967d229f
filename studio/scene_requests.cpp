/*
 * Parses an edit's body in one streaming pass, putting vertex pairs into a flat vector and the
 * other fields into a JSON tree. Each parser event goes either to nlohmann's tree builder or,
 * inside the root object's "vertices" list, to the reader's own pair checks. A handler that
 * returns false ends the parse, and ReadSceneBody then empties the body, so a caller never gets
 * half of one.
 */
#include "studio/scene_requests.h"

#include <cstdint>
#include <utility>

namespace filigra::studio {

namespace {

using nlohmann::json;
using Dom = nlohmann::detail::json_sax_dom_parser<json>;

// Hands every event to the tree's own reader but those of the top-level "vertices" list,
// whose pairs it keeps itself.
class SceneBodyReader {
public:
    SceneBodyReader(SceneBody* body, std::int64_t largest)
        : body_(body), largest_(largest), dom_(body->fields, false) {}

    bool null() { return !InList() && Value() && dom_.null(); }
    bool boolean(bool v) { return !InList() && Value() && dom_.boolean(v); }
    bool number_integer(std::int64_t v) { return InList() ? Coordinate(v) : Value() && dom_.number_integer(v); }
    // Non-negative whole numbers arrive here, negative ones at number_integer. The bound is tested
    // before the cast: with a limit of 100, 18446744073709551615 would turn into -1 and pass as a
    // coordinate.
    bool number_unsigned(std::uint64_t v) {
        if (InList()) {
            return v <= static_cast<std::uint64_t>(largest_) && Coordinate(static_cast<std::int64_t>(v));
        }
        return Value() && dom_.number_unsigned(v);
    }
    bool number_float(double v, const std::string& s) {
        return !InList() && Value() && dom_.number_float(v, s);
    }
    bool string(std::string& v) { return !InList() && Value() && dom_.string(v); }
    bool binary(json::binary_t& v) { return !InList() && Value() && dom_.binary(v); }
    bool start_object(std::size_t n) {
        if (InList()) {
            return false;
        }
        ++depth_;
        return Value() && dom_.start_object(n);
    }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool key(std::string& k) {
        // A depth of 1 means a key of the root object; a "vertices" further down goes to the tree
        // like other keys.
        if (depth_ == 1 && k == "vertices") {
            if (body_->hasVertices) {
                return false;  // given twice: the tree's reader says which counts
            }
            pendingVertices_ = true;
            return true;
        }
        return dom_.key(k);
    }
    bool start_array(std::size_t n) {
        if (pendingVertices_) {
            pendingVertices_ = false;
            inList_ = true;
            body_->hasVertices = true;
            return true;
        }
        if (inList_) {
            if (inPair_) {
                return false;
            }
            inPair_ = true;
            count_ = 0;
            return true;
        }
        ++depth_;
        return dom_.start_array(n);
    }
    // Closes the innermost list first: a pair, the vertex list, then a list of the tree, which
    // alone was counted in depth_. [5] is refused here by its count, [1, 2, 3] earlier, at its
    // third number.
    bool end_array() {
        if (inPair_) {
            inPair_ = false;
            if (count_ != 2) {
                return false;
            }
            body_->vertices.push_back({static_cast<std::int32_t>(pair_[0]), static_cast<std::int32_t>(pair_[1])});
            return true;
        }
        if (inList_) {
            inList_ = false;
            return true;
        }
        --depth_;
        return dom_.end_array();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    bool InList() const { return inList_; }
    // A value other than a list after "vertices": the tree's reader takes it all.
    bool Value() { return !pendingVertices_; }
    bool Coordinate(std::int64_t v) {
        if (!inPair_ || count_ >= 2 || v < -largest_ || v > largest_) {
            return false;
        }
        pair_[count_++] = v;
        return true;
    }

    SceneBody* body_;
    std::int64_t largest_;
    Dom dom_;
    int depth_ = 0;
    bool pendingVertices_ = false;
    bool inList_ = false;
    bool inPair_ = false;
    int count_ = 0;
    std::int64_t pair_[2] = {0, 0};
};

}  // namespace

// `largest` must lie between 0 and 2147483647, or the unsigned comparison and the narrowing to
// int32_t no longer hold.
bool ReadSceneBody(const std::string& text, std::int64_t largest, SceneBody* body) {
    *body = SceneBody();
    SceneBodyReader reader(body, largest);
    // A bare list or number parses as well, hence the test for an object.
    if (!json::sax_parse(text, &reader) || !body->fields.is_object()) {
        *body = SceneBody();
        return false;
    }
    body->vertices.shrink_to_fit();
    return true;
}

}  // namespace filigra::studio
