/*
 * Decides from a request's head and the length of its body whether the request may go on, and with
 * which status and reason it is refused. Check runs the tests in a fixed order: repeated headers,
 * Host, access token, and for a change the method, Origin, content type and size. The first test
 * that fails settles the answer, so a later test can rely on the earlier ones. The helpers work on
 * plain text and keep no state; the guard's own members are set once in the constructor and only
 * read after that.
 */
#include "studio/request_guard.h"

#include <utility>

namespace filigra::studio {

namespace {

// The headers a request may give once only: two of them could each tell another part of
// the way (a proxy, the guards, the parser) something else.
constexpr const char* kOnceOnly[][2] = {{"host", "Host"},
                                        {"origin", "Origin"},
                                        {"authorization", "Authorization"},
                                        {"content-type", "Content-Type"},
                                        {"content-length", "Content-Length"}};

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Works on the half-open range from `begin` to `end`, which must lie within `text`. A range of
// nothing but spaces and tabs gives an empty string.
std::string Trimmed(const std::string& text, std::size_t begin, std::size_t end) {
    while (begin < end && IsSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && IsSpace(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// Folds the ASCII letters alone, whatever the locale; other bytes come back as they are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A token of RFC 9110: the characters of a header's names and of a parameter's name.
bool IsTokenText(const std::string& text) {
    // An empty text is no token, which is what refuses parameters such as "=utf-8" and "charset=".
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const bool ok = (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') ||
                        (b >= 'A' && b <= 'Z') ||
                        std::string("!#$%&'*+-.^_`|~").find(c) != std::string::npos;
        if (!ok || b == 0) {
            return false;
        }
    }
    return true;
}

// A missing header reads as an empty one, so callers need no test of their own. The reference
// points into `headers` or at the static empty string, so it must not outlive the map.
const std::string& HeaderOf(const std::map<std::string, std::string>& headers, const char* name) {
    static const std::string kNone;
    auto it = headers.find(name);
    return it == headers.end() ? kNone : it->second;
}

}  // namespace

bool IsPageFile(const std::string& path) {
    // A path shorter than five characters cannot equal the prefix, so compare needs no length test
    // before it.
    return path == "/" || path == "/index.html" || path.compare(0, 5, "/web/") == 0;
}

bool BearerHoldsToken(const std::string& authorization, const std::string& token) {
    static const std::string kScheme = "bearer";
    // The value must be longer than the scheme, so that the character after the scheme, read
    // below, exists.
    if (authorization.size() <= kScheme.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        if (Lower(authorization[i]) != kScheme[i]) {
            return false;
        }
    }
    std::size_t at = kScheme.size();
    if (authorization[at] != ' ') {
        return false;
    }
    while (at < authorization.size() && authorization[at] == ' ') {
        ++at;
    }
    // Blanks after the token are dropped as well: "Bearer   abc " compares "abc" with the token.
    return SameSecret(Trimmed(authorization, at, authorization.size()), token);
}

bool IsJsonContentType(const std::string& value) {
    const std::size_t semicolon = value.find(';');
    // For "Application/JSON; charset=utf-8" the semicolon is at 16, so the type is the 16
    // characters before it, compared without regard to case, and the loop below reads
    // "charset=utf-8".
    const std::string type = Trimmed(value, 0, semicolon == std::string::npos ? value.size() : semicolon);
    static const std::string kJson = "application/json";
    if (type.size() != kJson.size()) {
        return false;
    }
    for (std::size_t i = 0; i < type.size(); ++i) {
        if (Lower(type[i]) != kJson[i]) {
            return false;
        }
    }
    // Parameters: name=value each, the value a token or a quoted text.
    std::size_t at = semicolon;
    // Each round reads the text between one semicolon and the next, or the end. Without a
    // semicolon `at` is npos from the start and the loop does not run.
    while (at != std::string::npos) {
        std::size_t end = value.find(';', at + 1);
        const std::string parameter =
            Trimmed(value, at + 1, end == std::string::npos ? value.size() : end);
        const std::size_t equals = parameter.find('=');
        // A semicolon with nothing after it gives an empty parameter, which has no equals sign and
        // is refused. So is a blank before the sign, since a blank is no token character.
        if (equals == std::string::npos || !IsTokenText(parameter.substr(0, equals))) {
            return false;
        }
        const std::string given = parameter.substr(equals + 1);
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        // The search from index 1 must find the last character first, so no quote may stand
        // inside; "" with nothing between passes.
        const bool quoted = given.size() >= 2 && given.front() == '"' && given.back() == '"' &&
                            given.find('"', 1) == given.size() - 1;
        if (!quoted && !IsTokenText(given)) {
            return false;
        }
        at = end;
    }
    return true;
}

std::vector<std::pair<std::string, std::string>> SafetyHeaders() {
    // `default-src 'none'` blocks the kinds of resource that are not opened after it, so a page
    // that needs a new kind must have it added here. Base addresses, form targets and framing do
    // not fall back to default-src and are therefore named themselves.
    return {{"Content-Security-Policy",
             "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: "
             "blob:; connect-src 'self'; base-uri 'none'; form-action 'none'; "
             "frame-ancestors 'none'"},
            {"X-Content-Type-Options", "nosniff"},
            {"Referrer-Policy", "no-referrer"},
            {"Cache-Control", "no-store"}};
}

RequestGuard::RequestGuard(const std::string& bindAddress, int port, std::string token,
                           std::size_t maxBody)
    : hosts_(bindAddress, port), token_(std::move(token)), maxBody_(maxBody) {}

bool RequestGuard::ShowsToken(const std::map<std::string, std::string>& headers) const {
    return BearerHoldsToken(HeaderOf(headers, "authorization"), token_);
}

GuardVerdict RequestGuard::Check(const std::string& method, const std::string& path,
                                 const std::map<std::string, std::string>& headers,
                                 std::uint64_t bodyLength) const {
    GuardVerdict verdict;
    // Fills the one verdict and returns a copy of it, so a refusal made after the token test still
    // carries `shown` as true.
    auto refuse = [&verdict](int status, std::string reason) {
        verdict.status = status;
        verdict.reason = std::move(reason);
        return verdict;
    };
    // Comes before the headers are put to use, as the marker of a repeated header is no real value
    // and must not reach the tests below.
    for (const auto& [name, shown] : kOnceOnly) {
        if (HeaderOf(headers, name) == kRepeatedHeader) {
            return refuse(400, std::string("bad request: the ") + shown +
                                   " header is given more than once");
        }
    }
    if (!hosts_.HostAllowed(HeaderOf(headers, "host"))) {
        return refuse(403,
                      "forbidden: the Host header must name this server (127.0.0.1 or "
                      "localhost with its port)");
    }
    verdict.shown = ShowsToken(headers);
    if (!verdict.shown) {
        // The page has to load before it can send the token, so its files pass here with status 0
        // while `shown` stays false.
        if ((method == "GET" || method == "HEAD") && IsPageFile(path)) {
            return verdict;
        }
        return refuse(403,
                      "forbidden: the access token is missing or wrong (open the address "
                      "that filigra studio printed)");
    }
    // Reading ends here: the Origin, content type and size are looked at for a POST alone.
    if (method == "GET" || method == "HEAD") {
        return verdict;
    }
    if (method != "POST") {
        return refuse(405, "method not allowed");
    }
    const std::string& origin = HeaderOf(headers, "origin");
    // A request without an Origin passes, as clients other than browsers commonly send none; the
    // token has already been shown by then.
    if (!origin.empty() && !hosts_.OriginAllowed(origin)) {
        return refuse(403, "forbidden: the request comes from another site (Origin " + origin + ")");
    }
    if (!IsJsonContentType(HeaderOf(headers, "content-type"))) {
        return refuse(415, "a request must carry a JSON body (Content-Type: application/json)");
    }
    // A body of exactly `maxBody_` bytes still passes.
    if (bodyLength > maxBody_) {
        return refuse(413, "the request body is larger than " + std::to_string(maxBody_) +
                               " bytes");
    }
    return verdict;
}

}  // namespace filigra::studio
