// The guards every request passes before anything of its body is read: the Host, the
// access token (in the header `Authorization: Bearer TOKEN`, nowhere else), and for a
// change the method,
// the Origin, the content type and the declared size of the body. They look at the
// request's head alone, so the server runs them as soon as the head has arrived and the
// in-process handling runs the same ones.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "studio/security.h"

namespace filigra::studio {

// The query parameter of the address that brings the token to the page, once: the page
// keeps it in its own tab's storage and sends it in the Authorization header. The server
// never reads it from the address.
constexpr const char* kTokenParameter = "token";

// What the headers of Check hold for a header that the request gives more than once.
constexpr const char* kRepeatedHeader = "\n";

// What the guards say of a request's head.
struct GuardVerdict {
    int status = 0;      // 0: the request passes; else the status of the refusal
    std::string reason;  // for a person, when refused
    bool shown = false;  // the request showed the token
};

// Whether a GET of `path` asks for one of the page's own files (the page, its modules and
// its style), which hold nothing of the user's and are the same for everybody: they are
// the only answers given without the token.
bool IsPageFile(const std::string& path);

class RequestGuard {
public:
    // `token` is the access token, `maxBody` the largest body taken.
    RequestGuard(const std::string& bindAddress, int port, std::string token,
                 std::size_t maxBody);

    // `path` is the request's path without its query, `headers` by lower-case name (a
    // header given twice holds kRepeatedHeader: Host, Origin, Authorization, Content-Type and
    // Content-Length given twice are refused with 400, any other matches nothing); `bodyLength` is the declared
    // length of the body (0 when none is declared: a chunked body is measured while it is
    // read). Cookies are never looked at: a browser sends the cookies of a host to every
    // port of it, so a cookie could be read or replaced by any other local server.
    GuardVerdict Check(const std::string& method, const std::string& path,
                       const std::map<std::string, std::string>& headers,
                       std::uint64_t bodyLength) const;

    // Whether the head shows the token (`Authorization: Bearer TOKEN`).
    bool ShowsToken(const std::map<std::string, std::string>& headers) const;
    std::size_t MaxBody() const { return maxBody_; }

private:
    HostGuard hosts_;
    std::string token_;
    std::size_t maxBody_;
};

// Whether an Authorization header's value is "Bearer TOKEN" with this token (the scheme in
// any letter case, one or more spaces after it).
bool BearerHoldsToken(const std::string& authorization, const std::string& token);

// The headers of every answer, refusals included: the page's own files only, no framing,
// no sniffing, no referrer, nothing cached.
std::vector<std::pair<std::string, std::string>> SafetyHeaders();

// Whether a Content-Type names JSON: "application/json" in any letter case, optionally
// followed by parameters ("; charset=utf-8"), nothing else.
bool IsJsonContentType(const std::string& value);

}  // namespace filigra::studio
