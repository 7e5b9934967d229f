// Reading scene files into calls that own their records.
//
// Two passes over the text: a SAX pass that finds syntax errors (with line and column),
// keys given twice and numbers too large for a double, and knows where in the scene each
// lies; then the document is read and every key checked against the record it fills.
#include "tools/scene.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "foundation/file_path.h"
#include "tools/cp932_text.h"
#include "tools/nearest_name.h"

namespace filigra::tools {

namespace {

using Json = nlohmann::json;

// The name serves three ways: ReadCall compares the "call" value with it, ReadRecord puts it in
// messages, and SceneCall::ExportName returns it. A change here therefore changes which scenes are
// accepted.
constexpr const char* kHatchingDraw = "HatchingDraw";
constexpr const char* kKazariSenDraw = "KazariSenDraw";

// Bytes of the texts, terminator included: the record's folder field, and the library's
// path fields that receive the definition name.
constexpr std::size_t kFolderField = FILIGRA_FOLDER_SIZE;
// Text refuses a text of this many bytes or more, so the longest accepted name is one byte shorter
// and leaves room for the terminator.
constexpr std::size_t kDefinitionNameField = kPathSize;

// A step on the way from the document's root to a value: an object key or an array index.
using PathStep = std::variant<std::string, std::size_t>;
using Path = std::vector<PathStep>;

// "call 2: width1", "canvas: width", "calls" ... for the value at `path`.
std::string Locate(const Path& path) {
    // An empty result tells Fail and Describe to leave the location out of the message altogether.
    if (path.empty()) {
        return "";
    }
    const std::string* top = std::get_if<std::string>(&path[0]);
    if (top == nullptr) {
        return "";
    }
    // Call numbers are the array's own, from 0. {"calls", 2, "record", "width1"} gives "call 2:
    // width1", {"calls", 2, "call"} gives "call 2: call", and {"calls", 2} alone gives "call 2".
    // Steps below the key are dropped, so a fault inside a vertex is still reported as "vertices".
    if (*top == "calls" && path.size() >= 2 && std::holds_alternative<std::size_t>(path[1])) {
        std::string where = "call " + std::to_string(std::get<std::size_t>(path[1]));
        // The record's keys are named as they are; "record" itself only when nothing
        // deeper is known.
        std::size_t keyAt = 2;
        // With only three steps the path ends at "record" itself, so the key stays at index 2 and
        // the text reads "call 2: record".
        if (path.size() >= 4 && std::get_if<std::string>(&path[2]) != nullptr &&
            std::get<std::string>(path[2]) == "record") {
            keyAt = 3;
        }
        if (path.size() > keyAt) {
            if (const std::string* key = std::get_if<std::string>(&path[keyAt])) {
                where += ": " + *key;
            }
        }
        return where;
    }
    if (*top == "canvas" && path.size() >= 2) {
        if (const std::string* key = std::get_if<std::string>(&path[1])) {
            return "canvas: " + *key;
        }
    }
    // What remains is named by its top key alone: "calls" or "canvas" with nothing deeper, or an
    // unknown key of the scene.
    return *top;
}

// 1-based line and column of the byte at `offset`.
std::pair<std::size_t, std::size_t> LineAndColumn(const std::string& text, std::size_t offset);

// The offset in a well-formed JSON text of the key at the end of `path` (or of the value,
// for an array index), or npos. One pass with an explicit stack, run only for a message.
std::size_t FindPosition(const std::string& text, const Path& target) {
    // One frame per open bracket. The step is the key or index being read at that depth, and
    // expectKey tells a key string from a value string, which look the same to the scan.
    struct Frame {
        bool object;
        PathStep step;
        bool expectKey;
    };
    std::vector<Frame> frames;
    // Each open container gives one step, so the depths must agree before the steps are compared.
    // For {"canvas", "width"} the key "canvas" fails on depth (1 against 2), while "width" inside
    // it matches. A key "0" does not equal index 0, because the variant's alternatives differ.
    auto matches = [&frames, &target](const PathStep& last) {
        if (frames.size() != target.size()) {
            return false;
        }
        for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
            if (!(frames[i].step == target[i])) {
                return false;
            }
        }
        return last == target.back();
    };
    auto skipSpace = [&text](std::size_t i) {
        while (i < text.size() &&
               (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
            ++i;
        }
        return i;
    };
    // An array's value starts here: its index becomes the last step.
    auto arrayValue = [&](std::size_t at) {
        // The test for ']' keeps an empty array from passing as one that has a value at index 0.
        return !frames.empty() && !frames.back().object && text[at] != ']' &&
               matches(frames.back().step);
    };
    // The root value has neither a key nor an index to point at, so the message names the file
    // alone.
    if (target.empty()) {
        return std::string::npos;
    }
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '{' || c == '[') {
            const PathStep step = c == '{' ? PathStep(std::string()) : PathStep(std::size_t{0});
            frames.push_back(Frame{c == '{', step, c == '{'});
            i = skipSpace(i + 1);
            // The first value of an array is tested here and later ones after their comma. When it
            // does not match, i stays on the value's first byte, so the loop can still open a
            // nested container or skip a string there.
            if (i < text.size() && c == '[' && arrayValue(i)) {
                return i;
            }
            continue;
        }
        if (c == '}' || c == ']') {
            if (!frames.empty()) {
                // The parent's step was left untouched while the child was open, so the parent's
                // next comma counts on from the right index.
                frames.pop_back();
            }
            ++i;
            continue;
        }
        if (c == ',') {
            if (!frames.empty()) {
                Frame& top = frames.back();
                if (top.object) {
                    top.expectKey = true;
                } else {
                    // In "[10, 20]" the bracket gives index 0 at offset 1. The comma at offset 3
                    // raises the index to 1, and skipping the space puts its value at offset 5.
                    top.step = std::get<std::size_t>(top.step) + 1;
                    i = skipSpace(i + 1);
                    if (i < text.size() && arrayValue(i)) {
                        return i;
                    }
                    continue;
                }
            }
            ++i;
            continue;
        }
        if (c == '"') {
            // A string is passed over as a whole, so brackets and commas inside it do not disturb
            // the frames. A backslash takes the next byte with it, which keeps \" from ending the
            // string.
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != '"') {
                end += text[end] == '\\' ? 2 : 1;
            }
            if (!frames.empty() && frames.back().object && frames.back().expectKey) {
                std::string key;
                try {
                    key = Json::parse(text.substr(i, end + 1 - i)).get<std::string>();
                } catch (const Json::exception&) {
                }
                frames.back().step = key;
                // Until the next comma, strings in this object are values; without this a value
                // such as "call" could be taken for a key.
                frames.back().expectKey = false;
                if (matches(frames.back().step)) {
                    return i;
                }
            }
            i = end + 1;
            continue;
        }
        ++i;
    }
    // This is the normal result for a key reported as missing: the text has no such place, and
    // SceneSource::At falls back to the file name.
    return std::string::npos;
}

// The scene being read: its name for messages and its text for positions.
struct SceneSource {
    // Both members are references, so the strings given to ParseScene must outlive the source and
    // the SceneReader that uses it.
    const std::string& name;
    const std::string& text;

    // "NAME:LINE:COLUMN" of the key at the end of `path`, or the name alone.
    std::string At(const Path& path) const {
        // Each call scans the text from its start, once for the offset and again for the line.
        // SyntaxCheck has already refused doubled keys by then, so the first match is the only
        // one.
        const std::size_t offset = FindPosition(text, path);
        if (offset == std::string::npos) {
            return name;
        }
        const auto [line, column] = LineAndColumn(text, offset);
        return name + ":" + std::to_string(line) + ":" + std::to_string(column);
    }
};

// Int32 ends in a call of this function without a return statement, and the other readers use a
// value straight after their check, so it must keep throwing on every path. A message reads like
// "s.json:4:7: call 2: width1: not an integer".
[[noreturn]] void Fail(const SceneSource& source, const Path& path, const std::string& message) {
    const std::string where = Locate(path);
    throw SceneError(source.At(path) + ": " + (where.empty() ? "" : where + ": ") + message);
}

// "unknown key", with the nearest of the valid keys.
std::string UnknownKey(const std::string& key, const std::vector<std::string>& valid) {
    // DidYouMean begins its hint with a space or returns "", so the two texts join without a
    // separator.
    return "unknown key" + DidYouMean(key, valid);
}

// The given path is copied and left as it was, so a caller can extend the same parent once for
// each of its keys.
Path Append(const Path& path, PathStep step) {
    Path longer = path;
    longer.push_back(std::move(step));
    return longer;
}

std::pair<std::size_t, std::size_t> LineAndColumn(const std::string& text, std::size_t offset) {
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return {line, offset - lineStart + 1};
}

// The first pass. Stops at the first fault and keeps its message.
class SyntaxCheck : public nlohmann::json_sax<Json> {
public:
    // The check keeps references to both strings, so they must stay alive until Message has been
    // read.
    SyntaxCheck(const std::string& text, const std::string& name) : text_(text), name_(name) {}

    const std::string& Message() const { return message_; }

    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    bool number_float(number_float_t, const string_t&) override { return Value(); }
    bool string(string_t&) override { return Value(); }
    bool binary(binary_t&) override { return Value(); }
    // The object is counted in the array around it before its own frame is pushed. In the other
    // order Value would see the new frame and the outer index would stand still.
    bool start_object(std::size_t) override {
        Value();
        frames_.push_back(Frame{true, {}, 0, {}, false});
        return true;
    }
    bool key(string_t& key) override {
        Frame& frame = frames_.back();
        // The key is stored before the duplicate test so that CurrentPath already ends in it. A
        // second "call" in the first call is then reported as "call 0: call: key given twice".
        frame.key = key;
        if (!frame.keys.insert(key).second) {
            message_ = Describe(CurrentPath(), "key given twice");
            // Returning false ends sax_parse, so the message of the first fault is the one
            // ParseScene throws.
            return false;
        }
        return true;
    }
    bool end_object() override {
        frames_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        Value();
        frames_.push_back(Frame{false, {}, 0, {}, false});
        return true;
    }
    bool end_array() override {
        frames_.pop_back();
        return true;
    }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        // The id nlohmann::json gives its out_of_range exception for a number that overflows. It
        // arrives through the same callback as syntax errors and is told apart by this id alone.
        constexpr int kNumberOverflow = 406;
        if (ex.id == kNumberOverflow) {
            // The number's own index in an array is not counted yet; its key is known.
            message_ = Describe(CurrentPath(), "number too large for a double");
            return false;
        }
        // The position counts the bytes read, the faulty one included.
        const auto [line, column] = LineAndColumn(text_, position > 0 ? position - 1 : 0);
        std::string what = ex.what();
        // The library's text starts with its exception id and its own position. Cutting to "syntax
        // error" leaves one position in the message, the one put in front below; a text without
        // these words is kept whole.
        const std::size_t detail = what.find("syntax error");
        if (detail != std::string::npos) {
            what = what.substr(detail);
        }
        // Where in the scene it happened, when that is known: the call and key being read.
        std::string where = Locate(CurrentPath());
        if (!where.empty()) {
            where += ": ";
        }
        message_ =
            name_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + where + what;
        return false;
    }

private:
    // One frame per open object or array, the innermost at the back. An object uses key and keys,
    // an array index and started.
    struct Frame {
        bool object;
        std::string key;    // the key being read, in an object
        std::size_t index;  // the index of the value being read, in an array
        // The set belongs to one object, so the same key may appear again in the next call's
        // record.
        std::set<std::string> keys;
        bool started;  // an array's first value was seen
    };

    // Counts a value in the array that holds it.
    bool Value() {
        // Values of an object are not counted, since their key already names them. In an array the
        // first value gets index 0 and sets started, the second gets 1, and so on; the index stays
        // on the latest value begun.
        if (!frames_.empty() && !frames_.back().object) {
            Frame& frame = frames_.back();
            frame.index = frame.started ? frame.index + 1 : 0;
            frame.started = true;
        }
        return true;
    }

    // Each open container adds one step, which is the form Locate expects. Inside the second
    // call's record at "width1" the steps are "calls", 1, "record", "width1", shown as "call 1:
    // width1".
    Path CurrentPath() const {
        Path path;
        for (const Frame& frame : frames_) {
            if (frame.object) {
                path.emplace_back(frame.key);
            } else {
                path.emplace_back(frame.index);
            }
        }
        return path;
    }

    // The handlers that use this are given no usable offset, or do not use it, so the message has
    // the file and the place in the scene but no line or column.
    std::string Describe(const Path& path, const std::string& message) const {
        const std::string where = Locate(path);
        return name_ + ": " + (where.empty() ? "" : where + ": ") + message;
    }

    const std::string& text_;
    const std::string& name_;
    std::vector<Frame> frames_;
    std::string message_;
};

// The record fields a scene fills by key.
const std::pair<const char*, std::int32_t HatchingParams::*> kHatchInts[] = {
    {"lineRed", &HatchingParams::lineRed},
    {"lineGreen", &HatchingParams::lineGreen},
    {"lineBlue", &HatchingParams::lineBlue},
    {"passValue", &HatchingParams::passValue},
    {"style1", &HatchingParams::style1},
    {"width1", &HatchingParams::width1},
    {"spacing1", &HatchingParams::spacing1},
    {"style2", &HatchingParams::style2},
    {"width2", &HatchingParams::width2},
    {"spacing2", &HatchingParams::spacing2},
    {"fillBackground", &HatchingParams::fillBackground},
    {"backRed", &HatchingParams::backRed},
    {"backGreen", &HatchingParams::backGreen},
    {"backBlue", &HatchingParams::backBlue},
};
// Kept apart from the integers because the member pointer has another type and the values go
// through Real. ReadHatchField and RecordKeys both walk these tables, so a new entry is at once
// accepted as a key and offered as a hint.
const std::pair<const char*, double HatchingParams::*> kHatchReals[] = {
    {"angle1", &HatchingParams::angle1},
    {"scale1", &HatchingParams::scale1},
    {"angle2", &HatchingParams::angle2},
    {"scale2", &HatchingParams::scale2},
};
// The two text keys, "folder" and "definitionName", are not in this table: ReadKazariSenField
// handles them by name and RecordKeys adds them by hand, so a further text key needs a change in
// both.
const std::pair<const char*, std::int32_t KazariSenParams::*> kKazariSenInts[] = {
    {"lineRed", &KazariSenParams::lineRed},
    {"lineGreen", &KazariSenParams::lineGreen},
    {"lineBlue", &KazariSenParams::lineBlue},
    {"definitionMode", &KazariSenParams::definitionMode},
    {"passValue", &KazariSenParams::passValue},
    {"patternLengthBase", &KazariSenParams::patternLengthBase},
    {"bandWidthBase", &KazariSenParams::bandWidthBase},
};
// Keys of a record besides its own fields.
const char* const kCommonRecordKeys[] = {"vertices", "vertexCount", "limitRect"};
// The largest colour component; also the mask of the byte the library uses.
constexpr std::int32_t kLargestComponent = 255;
// Keys of a record that carry a colour: the library uses their low bytes.
const char* const kColourKeys[] = {"lineRed", "lineGreen", "lineBlue",
                                   "backRed", "backGreen", "backBlue"};

// Used for the hint after an unknown key. Order matters a little: of equally near names
// NearestName takes the first, so the common keys win a tie.
std::vector<std::string> RecordKeys(bool hatch) {
    std::vector<std::string> keys(std::begin(kCommonRecordKeys), std::end(kCommonRecordKeys));
    if (hatch) {
        for (const auto& entry : kHatchInts) {
            keys.push_back(entry.first);
        }
        for (const auto& entry : kHatchReals) {
            keys.push_back(entry.first);
        }
    } else {
        for (const auto& entry : kKazariSenInts) {
            keys.push_back(entry.first);
        }
        keys.push_back("folder");
        keys.push_back("definitionName");
    }
    return keys;
}

// The second pass: values into records.
class SceneReader {
public:
    explicit SceneReader(const SceneSource& source) : source_(source) {}

    Scene Read(const Json& root) {
        Scene scene;
        if (!root.is_object()) {
            Fail(source_, {}, "a scene is an object with the key \"calls\"");
        }
        bool hasCalls = false;
        // The library's default object is a sorted map, so keys come in alphabetical order and not
        // in file order. "calls" is read before "canvas", and of two faults the one met first in
        // that order is reported.
        for (const auto& [key, value] : root.items()) {
            if (key == "canvas") {
                scene.hasCanvas = true;
                scene.canvas = ReadCanvas(value);
            } else if (key == "calls") {
                hasCalls = true;
                ReadCalls(value, &scene.calls);
            } else {
                Fail(source_, {key}, UnknownKey(key, {"canvas", "calls"}));
            }
        }
        // An empty "calls" array is accepted; only the absence of the key is an error.
        if (!hasCalls) {
            Fail(source_, {std::string("calls")}, "missing");
        }
        // The notes are moved out and not copied, so the reader is meant for one Read.
        scene.notes = std::move(notes_);
        return scene;
    }

private:
    std::int32_t Int32(const Json& value, const Path& path) const {
        // The parser stores non-negative integers as unsigned, and is_number_integer is true for
        // those as well, so this test must come first. Otherwise 18446744073709551615 would be
        // converted to a signed -1 and accepted. Here 2147483647 passes and 2147483648 is refused.
        if (value.is_number_unsigned()) {
            const auto v = value.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
                Fail(source_, path, "out of the signed 32-bit range");
            }
            return static_cast<std::int32_t>(v);
        }
        if (value.is_number_integer()) {
            const auto v = value.get<std::int64_t>();
            if (v < std::numeric_limits<std::int32_t>::min() ||
                v > std::numeric_limits<std::int32_t>::max()) {
                Fail(source_, path, "out of the signed 32-bit range");
            }
            return static_cast<std::int32_t>(v);
        }
        if (value.is_number_float()) {
            // Digits beyond 64 bits arrive as a real.
            const double v = value.get<double>();
            const bool whole = std::floor(v) == v;
            Fail(source_, path, whole ? "out of the signed 32-bit range" : "not an integer");
        }
        Fail(source_, path, "expected an integer");
    }

    double Real(const Json& value, const Path& path) const {
        // Integers are taken as well as reals, so "angle1": 45 becomes 45.0.
        if (!value.is_number()) {
            Fail(source_, path, "expected a number");
        }
        const double v = value.get<double>();
        if (!std::isfinite(v)) {
            Fail(source_, path, "number too large for a double");
        }
        return v;
    }

    // A text in CP932 that fits a field of `field` bytes with its terminator.
    std::string Text(const Json& value, const Path& path, std::size_t field) const {
        if (!value.is_string()) {
            Fail(source_, path, "expected a text");
        }
        const std::string& utf8 = value.get_ref<const std::string&>();
        if (utf8.find('\0') != std::string::npos) {
            Fail(source_, path, "the text holds U+0000");
        }
        std::string cp932;
        if (!Utf8ToCp932(utf8, &cp932)) {
            Fail(source_, path, "the text has a character that CP932 cannot represent");
        }
        // The length is measured after conversion, since a katakana letter takes 3 bytes in UTF-8
        // but 2 in CP932. Equality is refused too, because the terminator needs the last byte.
        if (cp932.size() >= field) {
            Fail(source_, path,
                 "the text does not fit its field (" + std::to_string(field - 1) +
                     " bytes in CP932)");
        }
        return cp932;
    }

    // An array of exactly `count` integers.
    std::vector<std::int32_t> Ints(const Json& value, const Path& path, std::size_t count,
                                   const char* what) const {
        // The type is tested as well as the size, because size() also counts the members of an
        // object.
        if (!value.is_array() || value.size() != count) {
            Fail(source_, path, std::string("expected ") + what);
        }
        std::vector<std::int32_t> ints;
        for (std::size_t i = 0; i < count; ++i) {
            // Elements are reported under the array's own path, so the message points at the key
            // and not at the single number.
            ints.push_back(Int32(value[i], path));
        }
        return ints;
    }

    Canvas ReadCanvas(const Json& value) const {
        const Path path = {std::string("canvas")};
        if (!value.is_object()) {
            Fail(source_, path, "expected an object");
        }
        Canvas canvas;
        // Keys that are not given keep the values a new Canvas starts with.
        for (const auto& [key, v] : value.items()) {
            const Path at = Append(path, key);
            if (key == "width") {
                canvas.width = Int32(v, at);
            } else if (key == "height") {
                canvas.height = Int32(v, at);
            } else if (key == "background") {
                const std::vector<std::int32_t> rgb = Ints(v, at, 3, "[red, green, blue]");
                for (std::size_t i = 0; i < 3; ++i) {
                    // Unlike a record's colours, which get a note from NoteColour and are kept as
                    // given, a background outside the range is an error: 256 stops the reading.
                    if (rgb[i] < 0 || rgb[i] > kLargestComponent) {
                        Fail(source_, at,
                             "a colour component is 0 to 255, not " + std::to_string(rgb[i]));
                    }
                    canvas.background[i] = rgb[i];
                }
            } else {
                Fail(source_, at, UnknownKey(key, {"width", "height", "background"}));
            }
        }
        return canvas;
    }

    void ReadCalls(const Json& value, std::vector<std::unique_ptr<SceneCall>>* calls) const {
        const Path path = {std::string("calls")};
        if (!value.is_array()) {
            Fail(source_, path, "expected an array of calls");
        }
        for (std::size_t i = 0; i < value.size(); ++i) {
            // Calls are held by pointer because a SceneCall's records point into the call itself,
            // at limitRect_ for one. When the vector grows, the pointers move and the calls stay
            // where they are.
            calls->push_back(ReadCall(value[i], Append(path, i)));
        }
    }

    std::unique_ptr<SceneCall> ReadCall(const Json& value, const Path& path) const {
        if (!value.is_object()) {
            Fail(source_, path, "expected an object with the keys \"call\" and \"record\"");
        }
        // Unknown keys are looked for first. "record" may be left out, so a misspelling of it
        // would otherwise pass as a call with an empty record.
        for (const auto& item : value.items()) {
            if (item.key() != "call" && item.key() != "record") {
                Fail(source_, Append(path, item.key()), UnknownKey(item.key(), {"call", "record"}));
            }
        }
        const Path callPath = Append(path, std::string("call"));
        if (!value.contains("call")) {
            Fail(source_, callPath, "missing");
        }
        const Json& name = value.at("call");
        CallKind kind = CallKind::kHatchingDraw;
        // The comparison is by JSON value and distinguishes case. A "call" that is not a string
        // equals neither name and reaches the error below.
        if (name == kHatchingDraw) {
            kind = CallKind::kHatchingDraw;
        } else if (name == kKazariSenDraw) {
            kind = CallKind::kKazariSenDraw;
        } else {
            Fail(source_, callPath, "expected \"HatchingDraw\" or \"KazariSenDraw\"");
        }
        auto call = std::make_unique<SceneCall>(kind);
        const Path recordPath = Append(path, std::string("record"));
        if (value.contains("record")) {
            ReadRecord(value.at("record"), recordPath, call.get());
        } else {
            // A call without "record" takes the same way as one with {}, so SetVertices still runs
            // and gives null vertices with a count of 0. An explicit null is refused instead,
            // since it is not an object.
            ReadRecord(Json::object(), recordPath, call.get());
        }
        return call;
    }

    void ReadRecord(const Json& record, const Path& path, SceneCall* call) const {
        if (!record.is_object()) {
            Fail(source_, path, "expected an object");
        }
        const bool hatch = call->Kind() == CallKind::kHatchingDraw;
        std::vector<IntPoint> vertices;
        bool hasCount = false;
        std::int32_t count = 0;
        for (const auto& [key, value] : record.items()) {
            const Path at = Append(path, key);
            if (key == "vertices") {
                // Null means the same as leaving the key out: the record gets a null pointer for
                // its vertices.
                if (!value.is_null()) {
                    vertices = ReadVertices(value, at);
                }
            } else if (key == "vertexCount") {
                hasCount = true;
                count = Int32(value, at);
            } else if (key == "limitRect") {
                if (!value.is_null()) {
                    const std::vector<std::int32_t> r =
                        Ints(value, at, 4, "[left, top, right, bottom] or null");
                    call->SetLimitRect(IntRect{r[0], r[1], r[2], r[3]});
                }
            } else if (!(hatch ? ReadHatchField(key, value, at, &call->Hatching())
                               : ReadKazariSenField(key, value, at, call))) {
                Fail(source_, at,
                     std::string("unknown key of a ") + (hatch ? kHatchingDraw : kKazariSenDraw) +
                         " record" + DidYouMean(key, RecordKeys(hatch)));
            }
        }
        // The count is settled after the loop because "vertexCount" sorts before "vertices" and is
        // read while the array is still unknown. ReadVertices limits the array to the int32
        // maximum, so the cast keeps the value.
        if (!hasCount) {
            count = static_cast<std::int32_t>(vertices.size());
        } else if (count > 0 && static_cast<std::size_t>(count) > vertices.size()) {
            Fail(source_, Append(path, std::string("vertexCount")),
                 "larger than the vertices array (" + std::to_string(vertices.size()) + ")");
        }
        call->SetVertices(std::move(vertices), count);
    }

    std::vector<IntPoint> ReadVertices(const Json& value, const Path& path) const {
        if (!value.is_array()) {
            Fail(source_, path, "expected an array of [x, y] pairs");
        }
        // A count is a signed 32-bit number, so no longer array can be passed.
        if (value.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
            Fail(source_, path, "too many vertices");
        }
        std::vector<IntPoint> vertices;
        vertices.reserve(value.size());
        for (const Json& pair : value) {
            const std::vector<std::int32_t> xy = Ints(pair, path, 2, "an array of [x, y] pairs");
            vertices.push_back(IntPoint{xy[0], xy[1]});
        }
        return vertices;
    }

    bool ReadHatchField(const std::string& key, const Json& value, const Path& at,
                        HatchingParams* record) const {
        // False at the end means the key is not one of these fields; ReadRecord then words the
        // error. Fields that are not given keep what the new SceneCall holds.
        for (const auto& [name, field] : kHatchInts) {
            if (key == name) {
                record->*field = Int32(value, at);
                NoteColour(key, record->*field, at);
                return true;
            }
        }
        for (const auto& [name, field] : kHatchReals) {
            if (key == name) {
                record->*field = Real(value, at);
                return true;
            }
        }
        return false;
    }

    bool ReadKazariSenField(const std::string& key, const Json& value, const Path& at,
                            SceneCall* call) const {
        KazariSenParams& record = call->KazariSen();
        for (const auto& [name, field] : kKazariSenInts) {
            if (key == name) {
                record.*field = Int32(value, at);
                NoteColour(key, record.*field, at);
                return true;
            }
        }
        if (key == "folder") {
            const std::string folder = Text(value, at, kFolderField);
            // The copy brings no terminator with it. Clearing the whole field first supplies one,
            // as Text has left at least one byte free.
            std::memset(record.folder, 0, sizeof record.folder);
            std::memcpy(record.folder, folder.data(), folder.size());
            return true;
        }
        if (key == "definitionName") {
            // Null leaves the record's name pointer as the new call has it, yet still counts as a
            // known key, so true is returned either way.
            if (!value.is_null()) {
                call->SetDefinitionName(Text(value, at, kDefinitionNameField));
            }
            return true;
        }
        return false;
    }

    // A colour component outside 0 to 255 is no error: the library uses its low byte.
    void NoteColour(const std::string& key, std::int32_t value, const Path& at) const {
        // Called for every integer field. A value in range needs no note, and one out of range
        // gets it only if the key is a colour, so a width1 of 1000 passes silently. For a colour,
        // 300 is noted as 44 (300 - 256) and -1 as 255.
        if (value >= 0 && value <= kLargestComponent) {
            return;
        }
        for (const char* colour : kColourKeys) {
            if (key == colour) {
                notes_.push_back(source_.At(at) + ": " + Locate(at) +
                                 ": note: " + std::to_string(value) +
                                 " is outside 0 to 255: the library uses only its low byte, " +
                                 std::to_string(value & kLargestComponent));
                return;
            }
        }
    }

    const SceneSource& source_;
    // Mutable because the reading methods are const but may still add a note through NoteColour.
    mutable std::vector<std::string> notes_;
};

}  // namespace

// A call carries both kinds of record, and kind_ says which of them is meant. The setters below
// fill the shared fields of both and need not ask.
SceneCall::SceneCall(CallKind kind) : kind_(kind) {}

const char* SceneCall::ExportName() const {
    return kind_ == CallKind::kHatchingDraw ? kHatchingDraw : kKazariSenDraw;
}

void SceneCall::SetVertices(std::vector<IntPoint> vertices, std::int32_t count) {
    vertices_ = std::move(vertices);
    // The address is taken after the move, from the vector this call owns. The records borrow it,
    // so it holds until vertices_ is next changed. The count is stored unchecked here; ReadRecord
    // has compared it with the array.
    const IntPoint* data = vertices_.empty() ? nullptr : vertices_.data();
    hatching_.vertices = data;
    hatching_.vertexCount = count;
    kazariSen_.vertices = data;
    kazariSen_.vertexCount = count;
}

void SceneCall::SetLimitRect(const IntRect& rect) {
    limitRect_ = rect;
    // The records point at this object's own member, so a SceneCall must stay at its address once
    // this has been called.
    hatching_.limitRect = &limitRect_;
    kazariSen_.limitRect = &limitRect_;
}

void SceneCall::SetDefinitionName(std::string cp932) {
    definitionName_ = std::move(cp932);
    // Taken after the move for the same reason as the vertices. A short text may lie inside the
    // string object itself, so this pointer too depends on the call not being moved.
    kazariSen_.definitionName = definitionName_.c_str();
}

Scene ParseScene(const std::string& text, const std::string& name) {
    SyntaxCheck check(text, name);
    // This pass must come first: Json::parse keeps just one of two equal keys without complaint,
    // so a doubled key could not be found in the finished document.
    if (!Json::sax_parse(text, &check)) {
        throw SceneError(check.Message());
    }
    Json root;
    try {
        root = Json::parse(text);
    } catch (const Json::exception& e) {
        // Library exceptions are turned into SceneError, so a caller has one type to catch for a
        // faulty scene.
        throw SceneError(name + ": " + e.what());
    }
    // The name comes before the text here, the reverse of SyntaxCheck's arguments. Both are
    // strings, so the compiler would not notice a swap.
    const SceneSource source{name, text};
    return SceneReader(source).Read(root);
}

namespace {

// What a file that is no scene is, by its name's ending, and which command takes it; "" for
// any other name.
std::string NotASceneReason(const std::string& path) {
    // A name shorter than four bytes cannot have one of these endings and is left to be read as a
    // scene.
    std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    for (char& c : tail) {
        // Only ASCII letters are raised, whatever the locale, so "line.kzs" matches ".KZS".
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    if (tail == ".KZS") {
        return "a definition file (.KZS), not a scene: 'filigra preview " + path +
               " -o OUT.png' draws it, 'filigra check " + path + "' reads it";
    }
    if (tail == ".KSP") {
        return "a pattern file (.KSP), not a scene: 'filigra show " + path +
               " -o OUT.png' draws it, 'filigra check " + path + "' reads it";
    }
    if (tail == ".SVG") {
        return "an SVG drawing, not a scene: '--along " + path +
               " --definition LINE.KZS' draws a decorative line along its paths";
    }
    return "";
}

}  // namespace

namespace {
// While null, ReadScene opens files itself. main sets a reader in a confined run, before
// RunFiligra starts; there is no lock, so it should be set before any scene is read.
SceneFileReader g_sceneReader = nullptr;
}  // namespace

void SetSceneFileReader(SceneFileReader reader) { g_sceneReader = reader; }

Scene ReadScene(const std::string& path, const std::string& as) {
    // `path` is what gets opened and what read errors show. `as`, when given, replaces it in parse
    // messages and decides the scene's folder.
    const std::string& name = as.empty() ? path : as;
    const std::string notAScene = NotASceneReason(path);
    if (!notAScene.empty()) {
        throw SceneError(path + ": " + notAScene);
    }
    // With a reader installed, every byte of the scene comes from it, and the function returns
    // before the direct file access further down.
    if (g_sceneReader != nullptr) {
        std::string bytes;
        std::string reason;
        if (!g_sceneReader(path, &bytes, &reason)) {
            throw SceneError(path + ": cannot read: " + reason);
        }
        Scene scene = ParseScene(bytes, name);
        std::string folder = std::filesystem::u8path(name).parent_path().u8string();
        // The name "a/b.json" gives the folder "a"; a bare "b.json" has no parent and gives ".",
        // the current folder.
        scene.folder = folder.empty() ? "." : folder;
        return scene;
    }
    std::error_code error;
    // Some systems let a folder be opened as a stream and fail only on reading, so it is caught by
    // name first. The error_code form does not throw; for a missing file it yields false, and the
    // open below reports it.
    if (std::filesystem::is_directory(std::filesystem::u8path(path), error)) {
        throw SceneError(path + ": cannot read: is a folder");
    }
    // Binary mode keeps line ends as they are in the file, so reported offsets and columns fit its
    // real bytes.
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) {
        throw SceneError(path + ": cannot read: " + std::strerror(errno));
    }
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file inserts nothing, which marks `text` and not `in` as failed. It therefore
    // passes this test, and ParseScene reports the empty text as a syntax error.
    if (in.bad()) {
        throw SceneError(path + ": cannot read");
    }
    Scene scene = ParseScene(text.str(), name);
    std::string folder = std::filesystem::u8path(name).parent_path().u8string();
    scene.folder = folder.empty() ? "." : folder;
    return scene;
}

}  // namespace filigra::tools
