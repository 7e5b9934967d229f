/*
 * Turns a scene's records into JSON text, tells whether two scenes are equal, and counts the
 * memory that a scene holds. Tables tie each number key to a member of the host records; IntField
 * and RealField search them, and both the writing and the comparing go through these two.
 * CallsText and RecordsText write each call through AppendCall, AppendRecord and AppendValue, and
 * RecordsJson parses that same text back. Calls hold their record and vertex list by shared
 * pointers, so the comparison can stop at equal pointers and the byte counts can leave out shared
 * parts.
 */
#include "studio/scene_records.h"

#include <cstring>
#include <unordered_set>
#include <utility>

#include "studio/studio_api.h"

namespace filigra::studio {

namespace {

using Json = nlohmann::ordered_json;

// Where each number field of the two records lies.
struct HatchInt {
    const char* key;
    std::int32_t HatchingParams::*field;
};
// A pointer to member has both the record's type and the field's in its own type, so the real
// fields cannot sit in the table of whole ones.
struct HatchReal {
    const char* key;
    double HatchingParams::*field;
};
struct LineInt {
    const char* key;
    std::int32_t KazariSenParams::*field;
};

const HatchInt kHatchInts[] = {
    {"lineRed", &HatchingParams::lineRed},         {"lineGreen", &HatchingParams::lineGreen},
    {"lineBlue", &HatchingParams::lineBlue},       {"passValue", &HatchingParams::passValue},
    {"vertexCount", &HatchingParams::vertexCount}, {"style1", &HatchingParams::style1},
    {"width1", &HatchingParams::width1},           {"spacing1", &HatchingParams::spacing1},
    {"style2", &HatchingParams::style2},           {"width2", &HatchingParams::width2},
    {"spacing2", &HatchingParams::spacing2},       {"fillBackground", &HatchingParams::fillBackground},
    {"backRed", &HatchingParams::backRed},         {"backGreen", &HatchingParams::backGreen},
    {"backBlue", &HatchingParams::backBlue},
};
const HatchReal kHatchReals[] = {
    {"angle1", &HatchingParams::angle1},
    {"scale1", &HatchingParams::scale1},
    {"angle2", &HatchingParams::angle2},
    {"scale2", &HatchingParams::scale2},
};
const LineInt kLineInts[] = {
    {"lineRed", &KazariSenParams::lineRed},
    {"lineGreen", &KazariSenParams::lineGreen},
    {"lineBlue", &KazariSenParams::lineBlue},
    {"definitionMode", &KazariSenParams::definitionMode},
    {"passValue", &KazariSenParams::passValue},
    {"vertexCount", &KazariSenParams::vertexCount},
    {"patternLengthBase", &KazariSenParams::patternLengthBase},
    {"bandWidthBase", &KazariSenParams::bandWidthBase},
};

// The record's keys in the starting scene's order.
const char* const kHatchOrder[] = {"lineRed",  "lineGreen", "lineBlue",       "passValue",
                                   "vertices", "vertexCount", "limitRect",    "style1",
                                   "width1",   "spacing1",  "angle1",         "scale1",
                                   "style2",   "width2",    "spacing2",       "angle2",
                                   "scale2",   "fillBackground", "backRed",   "backGreen",
                                   "backBlue"};
const char* const kLineOrder[] = {"folder",        "lineRed",     "lineGreen",
                                  "lineBlue",      "definitionMode", "definitionName",
                                  "passValue",     "vertices",    "vertexCount",
                                  "patternLengthBase", "bandWidthBase", "limitRect"};

// A text as the answers' dump writes it (invalid UTF-8 replaced).
std::string TextJson(const std::string& utf8) {
    // The default error handler would throw on invalid UTF-8. Indent -1 keeps the text on one
    // line, and the false leaves characters beyond ASCII unescaped.
    return Json(utf8).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Appends straight to the text, with no JSON value made per point: two vertices give
// [[0,0],[120,40]], an empty list gives [].
void AppendVertices(std::string& out, const std::vector<IntPoint>& vertices) {
    out += '[';
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        out += i == 0 ? "[" : ",[";
        AppendInt(out, vertices[i].x);
        out += ',';
        AppendInt(out, vertices[i].y);
        out += ']';
    }
    out += ']';
}

void AppendRect(std::string& out, const SceneCallRecord& r) {
    // Without a limit the rectangle's numbers mean nothing, so null is written whatever they hold.
    if (!r.limited) {
        out += "null";
        return;
    }
    out += '[';
    AppendInt(out, r.limitRect.left);
    out += ',';
    AppendInt(out, r.limitRect.top);
    out += ',';
    AppendInt(out, r.limitRect.right);
    out += ',';
    AppendInt(out, r.limitRect.bottom);
    out += ']';
}

std::string FolderUtf8(const SceneCallRecord& r, const TextCodec& codec) {
    // strnlen stops at the end of the array, so a folder that fills it with no terminating zero is
    // still read within bounds.
    return codec.toUtf8(std::string(r.line.folder, strnlen(r.line.folder, sizeof r.line.folder)));
}

// One value of the record as the dump writes it; `vertexText` says how to write the list.
template <typename Vertices>
void AppendValue(std::string& out, const SceneCallRecord& r, const std::string& key,
                 const TextCodec& codec, Vertices vertices) {
    // A key that no branch knows appends nothing and leaves its colon without a value, which is
    // broken JSON. So each key of the two order lists needs a branch here or an entry in the
    // number tables.
    if (key == "vertices") {
        vertices();
    } else if (key == "limitRect") {
        AppendRect(out, r);
    } else if (key == "folder") {
        out += TextJson(FolderUtf8(r, codec));
    } else if (key == "definitionName") {
        // No name (null) stays distinct from a name that is given but empty, which is written as
        // "".
        out += r.named ? TextJson(codec.toUtf8(r.definitionName)) : std::string("null");
    } else if (const std::int32_t* i = IntField(r, key)) {
        AppendInt(out, *i);
    } else if (const double* d = RealField(r, key)) {
        // The library's dump gives digits that read back to the same double and keeps a whole
        // value real: 30 becomes 30.0.
        out += Json(*d).dump();
    }
}

template <typename Order>
void AppendRecord(std::string& out, const SceneCall& call, const Order& order,
                  const TextCodec& codec) {
    out += '{';
    bool first = true;
    for (const char* key : order) {
        out += first ? "\"" : ",\"";
        first = false;
        out += key;
        out += "\":";
        // The lambda runs for the key "vertices" alone; the list lies in the call, not in the
        // record that AppendValue receives.
        AppendValue(out, *call.record, key, codec, [&] { AppendVertices(out, *call.vertices); });
    }
    out += '}';
}

void AppendCall(std::string& out, const SceneCall& call, const TextCodec& codec) {
    if (call.record->hatch) {
        AppendRecord(out, call, kHatchOrder, codec);
    } else {
        AppendRecord(out, call, kLineOrder, codec);
    }
}

// The same two names as kHatchingDraw and kKazariSenDraw in scene_reading.h; they have to stay
// equal.
const char* ExportOf(const SceneCallRecord& r) { return r.hatch ? "HatchingDraw" : "KazariSenDraw"; }

// An estimate: capacity counts what the name has reserved, not what it uses, and a short name kept
// inside the string object is counted in the sizeof as well.
std::size_t RecordBytes(const SceneCallRecord& r) {
    return sizeof(SceneCallRecord) + r.definitionName.capacity();
}

std::size_t VertexBytes(const std::vector<IntPoint>& vertices) {
    return sizeof(vertices) + vertices.capacity() * sizeof(IntPoint);
}

}  // namespace

// Fills the buffer from its end, lowest digit first: -120 puts down 0, 2, 1, then the sign. The
// longest value, the lowest 64-bit one, takes 20 of the 24 characters; no terminator is needed
// because a range is appended.
void AppendInt(std::string& out, std::int64_t value) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    const bool negative = value < 0;
    // Negated as unsigned, since the lowest 64-bit value has no positive signed counterpart and
    // negating it as signed would overflow.
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // The body runs once before the test, so that 0 gives "0" and not an empty text.
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) {
        *--p = '-';
    }
    out.append(p, end);
}

// The call still points at its old record afterwards: the caller edits the copy and then puts it
// into the call, so other scenes sharing the old record do not change.
std::shared_ptr<SceneCallRecord> Changed(const SceneCall& call) {
    return std::make_shared<SceneCallRecord>(*call.record);
}

std::int32_t* IntField(SceneCallRecord& record, const std::string& key) {
    // The cast to const picks the other overload; without it this one would call itself forever.
    // Casting const away again is sound because the record came in as non-const.
    return const_cast<std::int32_t*>(IntField(static_cast<const SceneCallRecord&>(record), key));
}

double* RealField(SceneCallRecord& record, const std::string& key) {
    return const_cast<double*>(RealField(static_cast<const SceneCallRecord&>(record), key));
}

// Null when the record's kind has no whole field of that key, such as "width1" on a line. The
// pointer leads into the record and lasts no longer than it does.
const std::int32_t* IntField(const SceneCallRecord& record, const std::string& key) {
    if (record.hatch) {
        for (const HatchInt& f : kHatchInts) {
            if (key == f.key) return &(record.hatching.*f.field);
        }
        return nullptr;
    }
    for (const LineInt& f : kLineInts) {
        if (key == f.key) return &(record.line.*f.field);
    }
    return nullptr;
}

const double* RealField(const SceneCallRecord& record, const std::string& key) {
    if (!record.hatch) {
        return nullptr;
    }
    for (const HatchReal& f : kHatchReals) {
        if (key == f.key) return &(record.hatching.*f.field);
    }
    return nullptr;
}

// Gives JSON null when the scene has no canvas. RecordsJson passes that null on, while RecordsText
// leaves the key out.
Json CanvasJson(const SceneCanvas& canvas) {
    if (!canvas.given) {
        return nullptr;
    }
    return {{"width", canvas.width},
            {"height", canvas.height},
            {"background", {canvas.background[0], canvas.background[1], canvas.background[2]}}};
}

Json RecordsJson(const SceneRecords& scene, const TextCodec& codec) {
    std::string text = "{\"canvas\":" + CanvasJson(scene.canvas).dump() +
                       ",\"calls\":" + CallsText(scene, codec) + "}";
    return Json::parse(text);
}

std::string CallsText(const SceneRecords& scene, const TextCodec& codec) {
    std::size_t vertices = 0;
    for (const SceneCall& call : scene.calls) {
        vertices += call.vertices->size();
    }
    std::string out;
    // Only a first guess to save regrowing: a vertex like [1200,-3400] and its comma take 13
    // characters, and longer ones just make the string grow. With 1000 vertices in 2 calls it
    // reserves 17026 bytes.
    out.reserve(vertices * 16 + scene.calls.size() * 512 + 2);
    out += '[';
    for (std::size_t i = 0; i < scene.calls.size(); ++i) {
        out += i == 0 ? "{\"call\":\"" : ",{\"call\":\"";
        out += ExportOf(*scene.calls[i].record);
        out += "\",\"record\":";
        AppendCall(out, scene.calls[i], codec);
        out += '}';
    }
    out += ']';
    return out;
}

// Lays the scene out over several lines, but each record stays on a single line, however many
// vertices it has.
std::string RecordsText(const SceneRecords& scene, const TextCodec& codec) {
    std::string text = "{\n";
    if (scene.canvas.given) {
        text += "  \"canvas\": " + CanvasJson(scene.canvas).dump() + ",\n";
    }
    text += "  \"calls\": [";
    for (std::size_t i = 0; i < scene.calls.size(); ++i) {
        text += i == 0 ? "\n" : ",\n";
        text += "    { \"call\": \"";
        text += ExportOf(*scene.calls[i].record);
        text += "\",\n      \"record\": ";
        AppendCall(text, scene.calls[i], codec);
        text += " }";
    }
    // With no calls the bracket closes at once, giving [] on the same line.
    text += scene.calls.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return text;
}

// What keeping `scene` costs beyond `previous`: the set starts with the parts of `previous`, and a
// part counts only when its insertion is new, so one used twice counts once. After an edit of one
// record among ten calls, that record is added to the base size and the other 19 parts add
// nothing. With a null `previous`, each distinct part counts.
std::size_t MadeBytes(const SceneRecords& scene, const SceneRecords* previous) {
    std::unordered_set<const void*> had;
    if (previous != nullptr) {
        for (const SceneCall& call : previous->calls) {
            had.insert(call.record.get());
            had.insert(call.vertices.get());
        }
    }
    std::size_t bytes = sizeof(SceneRecords) + scene.calls.capacity() * sizeof(SceneCall);
    for (const SceneCall& call : scene.calls) {
        if (had.insert(call.record.get()).second) {
            bytes += RecordBytes(*call.record);
        }
        if (had.insert(call.vertices.get()).second) {
            bytes += VertexBytes(*call.vertices);
        }
    }
    return bytes;
}

// What destroying this scene would free: a part with any other holder is left out, even when that
// holder is another call of the same scene. The result therefore changes as other scenes come and
// go.
std::size_t OwnBytes(const SceneRecords& scene) {
    std::size_t bytes = sizeof(SceneRecords) + scene.calls.capacity() * sizeof(SceneCall);
    for (const SceneCall& call : scene.calls) {
        if (call.record.use_count() == 1) {
            bytes += RecordBytes(*call.record);
        }
        if (call.vertices.use_count() == 1) {
            bytes += VertexBytes(*call.vertices);
        }
    }
    return bytes;
}

namespace {

// Leaves the vertices to SameVertices. The rectangle and the definition name are compared only
// where both records use them, so leftovers in unused fields make no difference.
bool SameRecord(const SceneCallRecord& a, const SceneCallRecord& b) {
    if (a.hatch != b.hatch || a.limited != b.limited || a.named != b.named ||
        (a.limited && std::memcmp(&a.limitRect, &b.limitRect, sizeof a.limitRect) != 0) ||
        (a.named && a.definitionName != b.definitionName)) {
        return false;
    }
    for (const char* key : a.hatch ? std::vector<const char*>(std::begin(kHatchOrder), std::end(kHatchOrder))
                                   : std::vector<const char*>(std::begin(kLineOrder), std::end(kLineOrder))) {
        const std::string k = key;
        if (const std::int32_t* i = IntField(a, k)) {
            // The field of `b` is never null here: both records are of the same kind, checked
            // above, so a key found in one is found in the other.
            if (*i != *IntField(b, k)) return false;
        } else if (const double* d = RealField(a, k)) {
            if (!(*d == *RealField(b, k))) return false;
        }
    }
    // Compares up to the terminating zero, or the whole array if there is none; bytes left behind
    // the zero do not count.
    return a.hatch || std::strncmp(a.line.folder, b.line.folder, sizeof a.line.folder) == 0;
}

// The test for empty keeps memcmp from receiving the null pointer that an empty vector's data()
// may return.
bool SameVertices(const std::vector<IntPoint>& a, const std::vector<IntPoint>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(IntPoint)) == 0);
}

}  // namespace

// The order of the calls counts: the same calls in another order make a different scene.
bool SameRecords(const SceneRecords& a, const SceneRecords& b) {
    if (a.canvas.given != b.canvas.given || a.calls.size() != b.calls.size()) {
        return false;
    }
    if (a.canvas.given &&
        (a.canvas.width != b.canvas.width || a.canvas.height != b.canvas.height ||
         std::memcmp(a.canvas.background, b.canvas.background, sizeof a.canvas.background) != 0)) {
        return false;
    }
    for (std::size_t i = 0; i < a.calls.size(); ++i) {
        const SceneCall& x = a.calls[i];
        const SceneCall& y = b.calls[i];
        // Equal pointers settle it without reading the contents, so after a small edit only the
        // replaced parts are compared in full.
        if ((x.record != y.record && !SameRecord(*x.record, *y.record)) ||
            (x.vertices != y.vertices && !SameVertices(*x.vertices, *y.vertices))) {
            return false;
        }
    }
    return true;
}

}  // namespace filigra::studio
