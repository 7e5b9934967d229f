// The guards every request passes before anything of its body is read: the Host, the
// access token (in the address or in the port's cookie), and for a change the method,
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

// The query parameter of the address that carries the token.
constexpr const char* kTokenParameter = "token";

// What the headers of Check hold for a header that the request gives more than once.
constexpr const char* kRepeatedHeader = "\n";

// What the guards say of a request's head.
struct GuardVerdict {
    int status = 0;            // 0: the request passes; else the status of the refusal
    std::string reason;        // for a person, when refused
    bool tokenByQuery = false;  // the token came in the address: the answer sets the cookie
};

class RequestGuard {
public:
    // `token` is the access token, `maxBody` the largest body taken.
    RequestGuard(const std::string& bindAddress, int port, std::string token,
                 std::size_t maxBody);

    // `headers` by lower-case name (a header given twice holds kRepeatedHeader: Host,
    // Origin, Authorization, Content-Type and Content-Length given twice are refused with
    // 400, any other matches nothing), `query` decoded; `bodyLength` is the declared length of the body (0 when
    // none is declared: a chunked body is measured while it is read).
    GuardVerdict Check(const std::string& method, const std::map<std::string, std::string>& query,
                       const std::map<std::string, std::string>& headers,
                       std::uint64_t bodyLength) const;

    // The cookie that carries the token: its name holds the port, so that studios on
    // other ports of the same host (and pages of other servers there) neither see nor
    // replace it.
    const std::string& CookieName() const { return cookieName_; }
    // The Set-Cookie value that stores the token.
    std::string CookieSetting() const;
    std::size_t MaxBody() const { return maxBody_; }

private:
    HostGuard hosts_;
    std::string token_;
    std::size_t maxBody_;
    std::string cookieName_;
};

// The name of the token's cookie for a server on `port`.
std::string TokenCookieName(int port);

// Whether any cookie of the Cookie header named exactly `name` holds `token`. Another
// cookie of the same name (set by a page of another port for some path) hides nothing.
bool CookieHoldsToken(const std::string& cookieHeader, const std::string& name,
                      const std::string& token);

// The headers of every answer, refusals included: the page's own files only, no framing,
// no sniffing, no referrer, nothing cached.
std::vector<std::pair<std::string, std::string>> SafetyHeaders();

// Whether a Content-Type names JSON: "application/json" in any letter case, optionally
// followed by parameters ("; charset=utf-8"), nothing else.
bool IsJsonContentType(const std::string& value);

}  // namespace filigra::studio
