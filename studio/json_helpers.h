// The JSON of the studio's requests and answers: the refusal of a request with its status
// and reason, the checked fields of a request's body, the drawing calls as the page draws
// them, and the answers themselves (JSON or plain text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "render/drawing_list.h"
#include "studio/studio_api.h"

namespace filigra::studio {

using nlohmann::json;

// The most drawing calls one answer carries; a drawing beyond it is cut (and says so).
constexpr std::size_t kMaxDrawnItems = 400000;

// A refusal of a request: its status and a reason for a person.
struct Refusal : std::runtime_error {
    Refusal(int s, const std::string& text)
        : std::runtime_error("refused"), status(s), reason(text) {}
    int status;
    std::string reason;  // may hold any byte of a name, NUL included
};

// Refuses the request with 400 and the reason.
[[noreturn]] void Bad(const std::string& reason);

// The body's field `key`; refused when the body is no object or has no such field.
const json& Field(const json& body, const char* key);
// Whether the body has the field with a value other than null.
bool Has(const json& body, const char* key);
// A whole number from `low` to `high`; `what` names it in the refusal.
std::int64_t IntValue(const json& value, const std::string& what, std::int64_t low,
                      std::int64_t high);
std::int32_t Int(const json& body, const char* key, std::int64_t low, std::int64_t high);
// The field's whole number, or `fallback` when the body has none.
std::int32_t IntOr(const json& body, const char* key, std::int64_t low, std::int64_t high,
                   std::int32_t fallback);
// A finite number from `low` to `high`.
double Real(const json& value, const std::string& what, double low, double high);
// The number as a refusal shows it ("%g").
std::string RealText(double value);
std::string Text(const json& body, const char* key);
// The field's true or false; false when the body has none.
bool Flag(const json& body, const char* key);

// The drawing calls as the page draws them: the pens ([colour, width, style]), the lines
// as one flat list of x1, y1, x2, y2 and the pen's index, and the fills [left, top, width,
// height, colour]. A long line's answer stays small this way.
json DrawingJson(const tools::DrawingList& list);

// The asking page's name (`page`, a text the page chose when it loaded), "" when the
// body names none.
std::string PageOf(const json& body);

// An answer of JSON (bytes that are no UTF-8 shown replaced) with the status.
HttpResponse JsonAnswer(const json& value, int status = 200);
// An answer of plain text, a line.
HttpResponse PlainAnswer(int status, const std::string& text);

}  // namespace filigra::studio
