/*
 * Reads and checks the fields of a JSON request and turns results into JSON or plain text answers.
 * A failed check goes through Bad, which throws a Refusal with status 400, so callers use a
 * returned value without testing it. Field finds a field or refuses, Has decides whether an
 * optional one counts as given, and the typed readers check type and range on top. DrawingJson
 * packs recorded drawing calls into compact lists.
 */
#include "studio/json_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "host/drawlib.h"

namespace filigra::studio {

using tools::DrawingList;
using tools::DrawnItem;

namespace {

// The lowest byte comes first, so 0x336699 gives #996633. Seven characters and the closing NUL
// fill the eight bytes exactly.
std::string ColourText(std::int32_t packed) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", packed & 0xFF, (packed >> 8) & 0xFF,
                  (packed >> 16) & 0xFF);
    return text;
}

}  // namespace

void Bad(const std::string& reason) { throw Refusal(400, reason); }

const json& Field(const json& body, const char* key) {
    if (!body.is_object()) {
        Bad("the body must be a JSON object");
    }
    auto it = body.find(key);
    if (it == body.end()) {
        Bad(std::string("\"") + key + "\" is missing");
    }
    return *it;
}

// Null counts as not given here, while Field hands a null back: an optional number sent as null
// gets its fallback, a required one fails the type check that follows.
bool Has(const json& body, const char* key) {
    return body.is_object() && body.find(key) != body.end() && !body.at(key).is_null();
}

std::int64_t IntValue(const json& value, const std::string& what, std::int64_t low,
                      std::int64_t high) {
    if (!value.is_number_integer()) {
        Bad(what + " must be a whole number");
    }
    // Compared as unsigned before the conversion below: 18446744073709551615 would become -1 there
    // and pass a range that starts at -1. The cast of high needs a bound that is not negative.
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > static_cast<std::uint64_t>(high)) {
        Bad(what + " must lie from " + std::to_string(low) + " to " + std::to_string(high));
    }
    const std::int64_t v = value.get<std::int64_t>();
    if (v < low || v > high) {
        Bad(what + " must lie from " + std::to_string(low) + " to " + std::to_string(high));
    }
    return v;
}

// The narrowing cast keeps the value only while both bounds fit in 32 bits, which callers must see
// to.
std::int32_t Int(const json& body, const char* key, std::int64_t low, std::int64_t high) {
    return static_cast<std::int32_t>(
        IntValue(Field(body, key), std::string("\"") + key + "\"", low, high));
}

std::int32_t IntOr(const json& body, const char* key, std::int64_t low, std::int64_t high,
                   std::int32_t fallback) {
    return Has(body, key) ? Int(body, key, low, high) : fallback;
}

std::string RealText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

double Real(const json& value, const std::string& what, double low, double high) {
    if (!value.is_number()) {
        Bad(what + " must be a number");
    }
    const double v = value.get<double>();
    // NaN compares false with both bounds, so only the finiteness test stops it.
    if (!std::isfinite(v) || v < low || v > high) {
        Bad(what + " must lie from " + RealText(low) + " to " + RealText(high));
    }
    return v;
}

std::string Text(const json& body, const char* key) {
    const json& v = Field(body, key);
    if (!v.is_string()) {
        Bad(std::string("\"") + key + "\" must be a text");
    }
    return v.get<std::string>();
}

bool Flag(const json& body, const char* key) {
    if (!Has(body, key)) {
        return false;
    }
    const json& v = body.at(key);
    if (!v.is_boolean()) {
        Bad(std::string("\"") + key + "\" must be true or false");
    }
    return v.get<bool>();
}

json DrawingJson(const DrawingList& list) {
    json pens = json::array();
    std::vector<std::int32_t> flat;
    flat.reserve(list.Items().size() * 5);
    json fills = json::array();
    PenRecord last{};
    std::int32_t lastIndex = -1;
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::int32_t> penIndex;
    for (const DrawnItem& item : list.Items()) {
        if (item.kind == DrawnItem::kLine && item.pen.enabled != 0) {
            // Widths below 1 become 1 before the comparison, so 0 and 1 share a pen; last must
            // hold this raised width, or the next line would seem to differ.
            const std::int32_t width = std::max<std::int32_t>(item.pen.width, 1);
            // Remembering the last pen lets a run of lines with one pen skip the map. On a change
            // the map gives back the index of an equal pen used earlier, so pens A, B, A yield the
            // indices 0, 1, 0 and two entries in pens.
            if (lastIndex < 0 || item.pen.colour != last.colour || width != last.width ||
                item.pen.style != last.style) {
                const auto key = std::make_tuple(item.pen.colour, width, item.pen.style);
                auto found = penIndex.find(key);
                if (found == penIndex.end()) {
                    found = penIndex.emplace(key, static_cast<std::int32_t>(pens.size())).first;
                    pens.push_back({ColourText(item.pen.colour), width, item.pen.style});
                }
                lastIndex = found->second;
                last = item.pen;
                last.width = width;
            }
            flat.insert(flat.end(), {item.x1, item.y1, item.x2, item.y2, lastIndex});
        } else if (item.kind == DrawnItem::kFill && item.brush.enabled != 0) {
            fills.push_back({item.x1, item.y1, item.x2, item.y2, ColourText(item.brush.colour)});
        }
    }
    return {{"pens", std::move(pens)},
            {"lines", std::move(flat)},
            {"fills", std::move(fills)},
            {"cut", list.Dropped() > 0}};
}

HttpResponse JsonAnswer(const json& value, int status) {
    HttpResponse response;
    response.status = status;
    // By default dump throws on invalid UTF-8, which would cost the whole answer.
    response.body = value.dump(-1, ' ', false, json::error_handler_t::replace);
    return response;
}

HttpResponse PlainAnswer(int status, const std::string& text) {
    HttpResponse response;
    response.status = status;
    response.contentType = "text/plain; charset=utf-8";
    response.body = text + "\n";
    return response;
}

std::string PageOf(const json& body) {
    // Long enough for any name a page makes of random digits.
    constexpr std::size_t kMaxPageName = 64;
    if (!Has(body, "page")) {
        return "";
    }
    const std::string page = Text(body, "page");
    // The name becomes a key of pagesSeen in Pages::Heard, so the limit also bounds those keys.
    if (page.size() > kMaxPageName) {
        Bad("\"page\" takes at most " + std::to_string(kMaxPageName) + " characters");
    }
    return page;
}

}  // namespace filigra::studio
