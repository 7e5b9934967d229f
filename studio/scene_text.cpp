/*
 * Writes changed values into a scene file's text while leaving the rest of its bytes, spacing and
 * order included, as they were. Scanner finds the offsets of values in the text, and SpliceScene
 * pairs them by position with the calls of the tree read from that text. Differences between that
 * tree and the current one become edits, which are sorted by offset and applied in a single pass.
 * When the text can't be matched to the tree, SpliceScene returns false and its caller has to
 * write the scene another way.
 */
#include "studio/scene_text.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace filigra::studio {

namespace {

using Json = nlohmann::ordered_json;

// Half open: in {"a": 12} the value 12 has begin 6 and end 8, so its length is end - begin.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct Member {
    std::string key;  // as written between its quotes
    Span value;
};

// A scanner of JSON text that nlohmann has read already, so that only where the values
// lie is asked of it; every step still stops at the end of the text.
class Scanner {
public:
    explicit Scanner(const std::string& text) : text_(text) {}

    std::size_t SkipSpace(std::size_t at) const {
        while (at < text_.size() &&
               (text_[at] == ' ' || text_[at] == '\t' || text_[at] == '\r' || text_[at] == '\n')) {
            ++at;
        }
        return at;
    }

    // One past the value starting at `at` (after space), or npos.
    std::size_t ValueEnd(std::size_t at) const {
        // Calls itself for nested values, so its stack use grows with the depth of the text. For
        // [1, [2]] the inner list ends at 7, the outer one at 8.
        at = SkipSpace(at);
        if (at >= text_.size()) {
            return std::string::npos;
        }
        const char c = text_[at];
        if (c == '"') {
            return StringEnd(at);
        }
        if (c == '[' || c == '{') {
            const char close = c == '[' ? ']' : '}';
            std::size_t p = SkipSpace(at + 1);
            // An empty list or object is settled here, because the loop below expects a value, or
            // a key and its value, on each turn.
            if (p < text_.size() && text_[p] == close) {
                return p + 1;
            }
            while (p < text_.size()) {
                if (c == '{') {
                    p = StringEnd(SkipSpace(p));
                    p = p == std::string::npos ? p : SkipSpace(p);
                    if (p == std::string::npos || p >= text_.size() || text_[p] != ':') {
                        return std::string::npos;
                    }
                    ++p;
                }
                p = ValueEnd(p);
                if (p == std::string::npos) {
                    return p;
                }
                p = SkipSpace(p);
                if (p < text_.size() && text_[p] == close) {
                    return p + 1;
                }
                if (p >= text_.size() || text_[p] != ',') {
                    return std::string::npos;
                }
                ++p;
            }
            return std::string::npos;
        }
        // A number, true, false or null runs up to the next separator, closing bracket or space. A
        // value of no length gives npos, so callers that loop over values move forward on each
        // turn.
        std::size_t p = at;
        while (p < text_.size() && text_[p] != ',' && text_[p] != ']' && text_[p] != '}' &&
               text_[p] != ' ' && text_[p] != '\t' && text_[p] != '\r' && text_[p] != '\n') {
            ++p;
        }
        return p == at ? std::string::npos : p;
    }

    // The members of the object at `at`; false when no object starts there.
    bool Members(std::size_t at, std::vector<Member>* members, std::size_t* close) const {
        at = SkipSpace(at);
        if (at >= text_.size() || text_[at] != '{') {
            return false;
        }
        std::size_t p = SkipSpace(at + 1);
        while (p < text_.size() && text_[p] != '}') {
            const std::size_t keyEnd = StringEnd(p);
            if (keyEnd == std::string::npos) {
                return false;
            }
            Member member;
            // keyEnd is one past the closing quote. For "call" with its opening quote at 10,
            // keyEnd is 16, and the key is the 16 - 10 - 2 = 4 characters from 11.
            member.key = text_.substr(p + 1, keyEnd - p - 2);
            p = SkipSpace(keyEnd);
            if (p >= text_.size() || text_[p] != ':') {
                return false;
            }
            member.value.begin = SkipSpace(p + 1);
            member.value.end = ValueEnd(member.value.begin);
            if (member.value.end == std::string::npos) {
                return false;
            }
            members->push_back(member);
            p = SkipSpace(member.value.end);
            if (p < text_.size() && text_[p] == ',') {
                p = SkipSpace(p + 1);
            }
        }
        if (p >= text_.size()) {
            return false;
        }
        *close = p;
        return true;
    }

    // The items of the list at `at`; false when no list starts there.
    bool Items(std::size_t at, std::vector<Span>* items) const {
        at = SkipSpace(at);
        if (at >= text_.size() || text_[at] != '[') {
            return false;
        }
        std::size_t p = SkipSpace(at + 1);
        while (p < text_.size() && text_[p] != ']') {
            Span item{p, ValueEnd(p)};
            if (item.end == std::string::npos) {
                return false;
            }
            items->push_back(item);
            p = SkipSpace(item.end);
            if (p < text_.size() && text_[p] == ',') {
                p = SkipSpace(p + 1);
            }
        }
        // Stopping at the end of the text instead of at a bracket means the list was never closed.
        return p < text_.size();
    }

private:
    std::size_t StringEnd(std::size_t at) const {
        if (at >= text_.size() || text_[at] != '"') {
            return std::string::npos;
        }
        for (std::size_t p = at + 1; p < text_.size(); ++p) {
            if (text_[p] == '\\') {
                ++p;
            } else if (text_[p] == '"') {
                return p + 1;
            }
        }
        return std::string::npos;
    }

    // Held by reference: the text must outlive the scanner and stay unchanged while its offsets
    // are in use.
    const std::string& text_;
};

// The result points into `members`, so that vector must not grow while the pointer is in use.
const Member* Find(const std::vector<Member>& members, const std::string& key) {
    for (const Member& m : members) {
        if (m.key == key) {
            return &m;
        }
    }
    return nullptr;
}

struct Edit {
    Span span;  // replaced; empty for an insertion
    std::string text;
};

}  // namespace

// Keeps everything on one line with a space after each comma and colon, as in {"a": [1, 2]}, where
// a plain dump would leave no spaces.
std::string SceneValueText(const Json& value) {
    if (value.is_array()) {
        std::string text = "[";
        for (std::size_t i = 0; i < value.size(); ++i) {
            text += (i == 0 ? "" : ", ") + SceneValueText(value[i]);
        }
        return text + "]";
    }
    if (value.is_object()) {
        std::string text = "{";
        bool first = true;
        for (const auto& item : value.items()) {
            text += (first ? "" : ", ") + Json(item.key()).dump() + ": " +
                    SceneValueText(item.value());
            first = false;
        }
        return text + "}";
    }
    // Invalid UTF-8 in a string value is written as the replacement character; by default dump
    // would throw.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// `read` must be the tree of `bytes`, and `now` a tree of the same shape. *out is written only on
// success. With no differences it receives the bytes unchanged.
bool SpliceScene(const std::string& bytes, const Json& read, const Json& now, std::string* out) {
    const Scanner scan(bytes);
    std::vector<Member> root;
    std::size_t rootClose = 0;
    if (!scan.Members(0, &root, &rootClose)) {
        return false;
    }
    const Member* calls = Find(root, "calls");
    std::vector<Span> items;
    if (calls == nullptr || !scan.Items(calls->value.begin, &items)) {
        return false;
    }
    const Json& readCalls = read.at("calls");
    const Json& nowCalls = now.at("calls");
    // From here on an index stands for the same call in the text and in the tree, which holds only
    // if their counts agree.
    if (items.size() != readCalls.size()) {
        return false;
    }
    // The same calls in the same places, some of them changed: their values are written in
    // place. A call that differs from the one read in its place but is as another was read
    // has moved.
    bool sameList = readCalls.size() == nowCalls.size();
    // With A, B read and B, A now, both of the same "call", the first one differs from A but
    // equals the B that was read. That counts as a move, so whole texts are exchanged instead of
    // many single fields.
    for (std::size_t i = 0; sameList && i < items.size(); ++i) {
        sameList = readCalls[i].at("call") == nowCalls[i].at("call");
        const bool changed = sameList && readCalls[i] != nowCalls[i];
        for (std::size_t j = 0; changed && sameList && j < items.size(); ++j) {
            sameList = readCalls[j] != nowCalls[i];
        }
    }
    std::vector<Edit> edits;
    if (read.at("canvas") != now.at("canvas")) {
        const Member* canvas = Find(root, "canvas");
        if (canvas == nullptr) {
            // One past the opening brace. The trailing comma is right because "calls" was found,
            // so at least one member follows.
            const std::size_t open = scan.SkipSpace(0) + 1;
            edits.push_back({{open, open}, "\n  \"canvas\": " + SceneValueText(now["canvas"]) + ","});
        } else {
            edits.push_back({canvas->value, SceneValueText(now["canvas"])});
        }
    }
    if (!sameList) {
        // Calls added, removed or moved: each call that is as it was read keeps its text,
        // the others are written anew; the list keeps the file's separator.
        if (items.empty()) {
            // An empty list has no item whose position and spacing could be followed.
            return false;
        }
        // With two or more items, the text between the first two is taken. With one, a comma and
        // the space before it serve: a list at 20 whose item starts at 26 gives a comma and the 5
        // characters from 21.
        const std::string separator =
            items.size() >= 2 ? bytes.substr(items[0].end, items[1].begin - items[0].end)
                              : "," + bytes.substr(calls->value.begin + 1,
                                                   items[0].begin - calls->value.begin - 1);
        // Each text is handed out once, so two equal calls laid out differently both keep their
        // own layout. If A, B becomes A, A, the first takes the text of A and the second is
        // written anew.
        std::vector<bool> used(items.size(), false);
        std::string list;
        for (std::size_t i = 0; i < nowCalls.size(); ++i) {
            std::string text;
            for (std::size_t j = 0; j < items.size() && text.empty(); ++j) {
                if (!used[j] && readCalls[j] == nowCalls[i]) {
                    used[j] = true;
                    text = bytes.substr(items[j].begin, items[j].end - items[j].begin);
                }
            }
            if (text.empty()) {
                text = "{\"call\": " + SceneValueText(nowCalls[i].at("call")) +
                       ", \"record\": " + SceneValueText(nowCalls[i].at("record")) + "}";
            }
            list += (i == 0 ? "" : separator) + text;
        }
        if (nowCalls.empty()) {
            // Clears all between the brackets, spaces included, which leaves []. The other case
            // replaces from the first item to the last and so keeps the space next to the
            // brackets.
            edits.push_back({{calls->value.begin + 1, calls->value.end - 1}, ""});
        } else {
            edits.push_back({{items.front().begin, items.back().end}, list});
        }
    }
    // Since sameList has established that the "call" values agree, only the records are left to
    // compare.
    for (std::size_t i = 0; sameList && i < items.size(); ++i) {
        const Json& was = readCalls[i].at("record");
        const Json& is = nowCalls[i].at("record");
        if (was == is) {
            continue;
        }
        std::vector<Member> call;
        std::size_t callClose = 0;
        if (!scan.Members(items[i].begin, &call, &callClose)) {
            return false;
        }
        const Member* recordMember = Find(call, "record");
        std::vector<Member> record;
        std::size_t recordClose = 0;
        if (recordMember == nullptr ||
            !scan.Members(recordMember->value.begin, &record, &recordClose)) {
            return false;
        }
        for (const auto& field : is.items()) {
            if (was.contains(field.key()) && was.at(field.key()) == field.value()) {
                continue;
            }
            const std::string text = SceneValueText(field.value());
            // A field can be in the tree but not in the text, when the file left it out. Adding
            // "b" as 2 to {"a": 1} inserts after the 1 and gives {"a": 1, "b": 2}.
            if (const Member* m = Find(record, field.key())) {
                edits.push_back({m->value, text});
            } else {
                // After the record's last value (or in the empty record).
                const std::size_t after = record.empty() ? recordClose : record.back().value.end;
                edits.push_back({{after, after}, std::string(record.empty() ? "" : ", ") +
                                                     Json(field.key()).dump() + ": " + text});
            }
        }
    }
    // Edits were gathered by kind, and the canvas may stand after the calls in the file. The sort
    // must be stable because several fields added to one record share an offset and have to stay
    // in the order they were gathered.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.span.begin < b.span.begin; });
    std::string result;
    std::size_t at = 0;
    for (const Edit& e : edits) {
        // Overlapping edits are refused; the subtraction below would otherwise wrap around. An
        // equal offset is allowed, as when a record's last value is replaced and a new field is
        // inserted right after it.
        if (e.span.begin < at) {
            return false;
        }
        result.append(bytes, at, e.span.begin - at);
        result += e.text;
        at = e.span.end;
    }
    // Copies what follows the last edit, or the whole text when there was none.
    result.append(bytes, at, std::string::npos);
    *out = std::move(result);
    return true;
}

}  // namespace filigra::studio
