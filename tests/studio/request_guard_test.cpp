// The guards on a request's head: the token whole and only in the Authorization header
// (never a cookie, never the address), the Origin whole, the JSON content type with its
// parameters.
#include "studio/request_guard.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace filigra::studio {
namespace {

constexpr int kPort = 8123;
constexpr std::size_t kMaxBody = 4096;
const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::string LastCharacterChanged(const std::string& token) {
    std::string other = token;
    other.back() = other.back() == 'f' ? 'e' : 'f';
    return other;
}

class RequestGuardTest : public ::testing::Test {
protected:
    // The status of a POST with these headers (over the page's own), 0 when it passes.
    int Post(const std::map<std::string, std::string>& changed, std::uint64_t length = 2) {
        return Request("POST", changed, length);
    }
    int Request(const std::string& method, const std::map<std::string, std::string>& changed,
                std::uint64_t length = 2) {
        std::map<std::string, std::string> headers = WithToken({
            {"host", "127.0.0.1:8123"},
            {"origin", "http://127.0.0.1:8123"},
            {"content-type", "application/json"}});
        for (const auto& [name, value] : changed) {
            headers[name] = value;
        }
        return guard_.Check(method, "/api/pattern/open", headers, length).status;
    }
    // The headers with the token as the page's requests carry it.
    std::map<std::string, std::string> WithToken(std::map<std::string, std::string> headers) {
        headers["authorization"] = "Bearer " + kToken;
        return headers;
    }

    RequestGuard guard_{"127.0.0.1", kPort, kToken, kMaxBody};
};

TEST_F(RequestGuardTest, TheTokenIsComparedWholeInTheAuthorizationHeader) {
    const std::string bearer = "Bearer ";
    struct Case {
        const char* what;
        std::string authorization;
        int status;
    };
    const Case cases[] = {
        {"the token", bearer + kToken, 0},
        {"the scheme in other letters", "bEARER " + kToken, 0},
        {"two spaces after the scheme", "Bearer  " + kToken, 0},
        {"wrong in its last character", bearer + LastCharacterChanged(kToken), 403},
        {"the first half", bearer + kToken.substr(0, kToken.size() / 2), 403},
        {"one character more", bearer + kToken + "0", 403},
        {"without the scheme", kToken, 403},
        {"another scheme", "Basic " + kToken, 403},
        {"the scheme run into the token", "Bearer" + kToken, 403},
        {"the header given twice", "\n", 400},
        {"no header", "", 403},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Post({{"authorization", c.authorization}}), c.status) << c.what;
    }
}

// A browser sends a host's cookies to every port of it, and a page of any other local
// server can set them: no cookie, and no token in the address, lets a request in.
TEST_F(RequestGuardTest, NeitherACookieNorTheAddressCarriesTheToken) {
    const std::map<std::string, std::string> cookies = {
        {"host", "127.0.0.1:8123"},
        {"cookie", "filigra_token_8123=" + kToken + "; filigra_token=" + kToken + "; token=" + kToken}};
    for (const char* method : {"GET", "POST"}) {
        for (const char* path : {"/api/catalogue", "/api/scenes", "/api/pattern/open"}) {
            EXPECT_EQ(guard_.Check(method, path, cookies, 0).status, 403) << method << " " << path;
        }
    }
    EXPECT_FALSE(guard_.ShowsToken(cookies));
}

// The page's own files are the same for everybody and hold nothing of the user's: they
// are given without the token, so that a tab can load the page that takes the token out of
// the address. Only GET and HEAD, only those paths.
TEST_F(RequestGuardTest, OnlyThePagesOwnFilesAreGivenWithoutTheToken) {
    const std::map<std::string, std::string> bare = {{"host", "127.0.0.1:8123"}};
    struct Case {
        const char* method;
        const char* path;
        int status;
        bool shown;
    };
    const Case cases[] = {
        {"GET", "/", 0, false},
        {"HEAD", "/index.html", 0, false},
        {"GET", "/web/main.js", 0, false},
        {"POST", "/", 403, false},
        {"POST", "/web/main.js", 403, false},
        {"GET", "/api/catalogue", 403, false},
        {"GET", "/webx", 403, false},
        {"GET", "/api/web/", 403, false},
    };
    for (const Case& c : cases) {
        const GuardVerdict verdict = guard_.Check(c.method, c.path, bare, 0);
        EXPECT_EQ(verdict.status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(verdict.shown, c.shown) << c.method << " " << c.path;
    }
    std::map<std::string, std::string> shown = bare;
    shown["authorization"] = "Bearer " + kToken;
    EXPECT_TRUE(guard_.Check("GET", "/api/catalogue", shown, 0).shown);
    // The wrong Host is refused before anything, the page's files too.
    EXPECT_EQ(guard_.Check("GET", "/", {{"host", "evil.example:8123"}}, 0).status, 403);
}

TEST_F(RequestGuardTest, TheOriginAndTheHostMatchWhole) {
    struct Case {
        const char* header;
        const char* value;
        int status;
    };
    const Case cases[] = {
        {"origin", "http://localhost:8123", 0},
        {"origin", "http://localhost:81234", 403},
        {"origin", "http://127.0.0.1:812", 403},
        {"origin", "http://127.0.0.1:8123/", 403},
        {"origin", "https://127.0.0.1:8123", 403},
        {"origin", "null", 403},
        {"host", "localhost:81234", 403},
        {"host", "LOCALHOST:8123", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Post({{c.header, c.value}}), c.status) << c.header << ": " << c.value;
    }
}

TEST_F(RequestGuardTest, OnlyJsonIsTakenInAnyCaseWithItsParameters) {
    struct Case {
        const char* type;
        int status;
    };
    const Case cases[] = {
        {"application/json", 0},
        {"APPLICATION/JSON", 0},
        {"Application/Json; charset=utf-8", 0},
        {"application/json;charset=\"UTF-8\"", 0},
        {" application/json ; charset=utf-8 ", 0},
        {"application/jsonx", 415},
        {"application/json-seq", 415},
        {"application/json, text/plain", 415},
        {"application/json; charset", 415},
        // A parameter's value is a token or a whole quoted text, never empty.
        {"application/json; charset=", 415},
        {"application/json; charset=\"x", 415},
        {"application/json; charset=x\"", 415},
        {"application/json; charset=\"", 415},
        {"application/json; charset=\"a\"b\"", 415},
        {"application/json; charset=a b", 415},
        {"application/json; charset=\"\"", 0},
        {"application/json; charset=utf-8; charset=", 415},
        {"application/json;", 415},
        {"application/x-www-form-urlencoded", 415},
        {"text/plain; x=application/json", 415},
        {"", 415},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Post({{"content-type", c.type}}), c.status) << "'" << c.type << "'";
    }
}

// A header that says how to read the request, given twice, could be read one way here and
// another way elsewhere: refused, on a read as on a change, before anything else is judged.
TEST_F(RequestGuardTest, AHeaderThatMayComeOnceOnlyGivenTwiceIsRefused) {
    for (const char* name : {"host", "origin", "authorization", "content-type", "content-length"}) {
        EXPECT_EQ(Post({{name, kRepeatedHeader}}), 400) << name;
        EXPECT_EQ(Request("GET", {{name, kRepeatedHeader}}), 400) << name;
    }
    // Any other header given twice is no matter of the guards'.
    EXPECT_EQ(Post({{"cookie", kRepeatedHeader}}), 0);
    EXPECT_EQ(Post({{"accept", kRepeatedHeader}}), 0);
}

TEST_F(RequestGuardTest, ADeclaredBodyOfTheLimitPassesAndOneByteMoreDoesNot) {
    EXPECT_EQ(Post({}, kMaxBody), 0);
    EXPECT_EQ(Post({}, kMaxBody + 1), 413);
    // The guards before the size: an unauthorised request hears nothing of the limit.
    EXPECT_EQ(Post({{"authorization", ""}}, kMaxBody + 1), 403);
}

}  // namespace
}  // namespace filigra::studio
