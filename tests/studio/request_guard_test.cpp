// The guards on a request's head: the token whole, the port's cookie among others of any
// name or path, the Origin whole, the JSON content type with its parameters.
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
        return guard_.Check(method, {}, headers, length).status;
    }
    // The headers with the token as the page's requests carry it.
    std::map<std::string, std::string> WithToken(std::map<std::string, std::string> headers) {
        headers["cookie"] = guard_.CookieName() + "=" + kToken;
        return headers;
    }

    RequestGuard guard_{"127.0.0.1", kPort, kToken, kMaxBody};
};

TEST_F(RequestGuardTest, TheTokenIsComparedWhole) {
    const std::string cookie = guard_.CookieName() + "=";
    EXPECT_EQ(Post({}), 0);
    EXPECT_EQ(Post({{"cookie", cookie + LastCharacterChanged(kToken)}}), 403)
        << "a token wrong in its last character";
    EXPECT_EQ(Post({{"cookie", cookie + kToken.substr(0, kToken.size() / 2)}}), 403)
        << "the first half of the token";
    EXPECT_EQ(Post({{"cookie", cookie + kToken + "0"}}), 403) << "one character more";
    EXPECT_EQ(guard_.Check("GET", {{kTokenParameter, LastCharacterChanged(kToken)}},
                           {{"host", "127.0.0.1:8123"}}, 0)
                  .status,
              403)
        << "in the address, wrong in its last character";
    const GuardVerdict byAddress =
        guard_.Check("GET", {{kTokenParameter, kToken}}, {{"host", "127.0.0.1:8123"}}, 0);
    EXPECT_EQ(byAddress.status, 0);
    EXPECT_TRUE(byAddress.tokenByQuery);
}

// A page of another port of the same host can set cookies for this one (cookies do not
// separate ports): neither those of the old shared name nor one of this port's name with
// a narrower path may lock the page out, and the name is matched whole.
TEST_F(RequestGuardTest, AnyCookieOfThePortsNameHoldingTheTokenIsEnough) {
    const std::string name = guard_.CookieName();
    EXPECT_NE(name.find("8123"), std::string::npos) << name;
    EXPECT_NE(RequestGuard("127.0.0.1", 8124, kToken, kMaxBody).CookieName(), name);
    struct Case {
        const char* what;
        std::string cookies;
        int status;
    };
    const Case cases[] = {
        {"a tossed cookie of the name sent first (a longer path)",
         name + "=x; " + name + "=" + kToken, 0},
        {"the tossed cookie after it", name + "=" + kToken + "; " + name + "=x", 0},
        {"a longer name that starts with it", name + "x=1; " + name + "=" + kToken, 0},
        {"the token under the longer name only", name + "x=" + kToken, 403},
        {"the token under the name without the port", "filigra_token=" + kToken, 403},
        {"another studio's cookie beside it",
         RequestGuard("127.0.0.1", 8124, "other", kMaxBody).CookieName() + "=other;" + name + "=" +
             kToken,
         0},
        {"spaces around, the value quoted", " " + name + " = \"" + kToken + "\" ", 0},
        {"the tossed cookie alone", name + "=x", 403},
        {"an empty value", name + "=", 403},
        {"no cookie", "", 403},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Post({{"cookie", c.cookies}}), c.status) << c.what << ": " << c.cookies;
    }
    EXPECT_EQ(guard_.CookieSetting(), name + "=" + kToken + "; HttpOnly; SameSite=Strict; Path=/");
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
        EXPECT_EQ(Request("GET", {{name, kRepeatedHeader}, {"cookie", ""}}), 400) << name;
    }
    // Any other header given twice matches nothing: the cookie's token is not taken.
    EXPECT_EQ(Post({{"cookie", kRepeatedHeader}}), 403);
    EXPECT_EQ(Post({{"accept", kRepeatedHeader}}), 0);
}

TEST_F(RequestGuardTest, ADeclaredBodyOfTheLimitPassesAndOneByteMoreDoesNot) {
    EXPECT_EQ(Post({}, kMaxBody), 0);
    EXPECT_EQ(Post({}, kMaxBody + 1), 413);
    // The guards before the size: an unauthorised request hears nothing of the limit.
    EXPECT_EQ(Post({{"cookie", ""}}, kMaxBody + 1), 403);
}

}  // namespace
}  // namespace filigra::studio
