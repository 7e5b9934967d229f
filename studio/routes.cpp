#include "studio/routes.h"

#include <algorithm>
#include <utility>

namespace filigra::studio {

namespace {

std::string Header(const HttpRequest& request, const char* name) {
    auto it = request.headers.find(name);
    return it == request.headers.end() ? std::string() : it->second;
}

std::string CookieToken(const std::string& cookies) {
    const std::string key = std::string(kCookieName) + "=";
    std::size_t at = 0;
    while (at < cookies.size()) {
        while (at < cookies.size() && (cookies[at] == ' ' || cookies[at] == ';')) {
            ++at;
        }
        const std::size_t end = std::min(cookies.find(';', at), cookies.size());
        if (cookies.compare(at, key.size(), key) == 0) {
            return cookies.substr(at + key.size(), end - at - key.size());
        }
        at = end;
    }
    return "";
}

}  // namespace

Routes::Routes(StudioState& state, Rooms rooms)
    : state_(state), rooms_(rooms), guard_(state.config.bindAddress, state.config.port) {
    PatternDocuments& p = rooms_.patterns;
    DefinitionDocuments& d = rooms_.definitions;
    auto answer = [](auto handle) {
        return [handle](const json& body) { return JsonAnswer(handle(body)); };
    };
    posts_ = {
        {"/api/pattern/open", answer([&p](const json& b) { return p.Open(b); })},
        {"/api/pattern/new", answer([&p](const json& b) { return p.New(b); })},
        {"/api/pattern/draw", answer([&p](const json& b) { return p.Draw(b); })},
        {"/api/pattern/hit", answer([&p](const json& b) { return p.Hit(b); })},
        {"/api/pattern/edit", answer([&p](const json& b) { return p.Edit(b); })},
        {"/api/pattern/undo", answer([&p](const json& b) { return p.UndoRedo(b, true); })},
        {"/api/pattern/redo", answer([&p](const json& b) { return p.UndoRedo(b, false); })},
        {"/api/pattern/save", answer([&p](const json& b) { return p.Save(b); })},
        {"/api/pattern/reload", answer([&p](const json& b) { return p.Reload(b); })},
        {"/api/pattern/close", answer([&p](const json& b) { return p.Close(b); })},
        {"/api/definition/open", answer([&d](const json& b) { return d.Open(b); })},
        {"/api/definition/new", answer([&d](const json& b) { return d.New(b); })},
        {"/api/definition/set", answer([&d](const json& b) { return d.Set(b); })},
        {"/api/definition/undo", answer([&d](const json& b) { return d.UndoRedo(b, true); })},
        {"/api/definition/redo", answer([&d](const json& b) { return d.UndoRedo(b, false); })},
        {"/api/definition/save", answer([&d](const json& b) { return d.Save(b); })},
        {"/api/definition/close", answer([&d](const json& b) { return d.Close(b); })},
        {"/api/preview", [this](const json& b) { return rooms_.preview.Request(b); }},
    };
}

HttpResponse Routes::Route(const HttpRequest& request, bool* setCookie) {
    const StudioConfig& config = state_.config;
    if (!guard_.HostAllowed(Header(request, "host"))) {
        return PlainAnswer(403,
                           "forbidden: the Host header must name this server (127.0.0.1 or "
                           "localhost with its port)");
    }
    auto queryToken = request.query.find(kTokenName);
    const bool byQuery =
        queryToken != request.query.end() && SameSecret(queryToken->second, config.token);
    if (!byQuery && !SameSecret(CookieToken(Header(request, "cookie")), config.token)) {
        return PlainAnswer(403,
                           "forbidden: the access token is missing or wrong (open the "
                           "address that filigra studio printed)");
    }
    *setCookie = byQuery;
    if (request.method == "GET" || request.method == "HEAD") {
        if (request.path == "/" || request.path == "/index.html") {
            if (byQuery) {
                // The token leaves the address bar and the history: the cookie carries it.
                HttpResponse response = PlainAnswer(303, "see /");
                response.headers.push_back({"Location", "/"});
                return response;
            }
            return WebFileAnswer("index.html");
        }
        if (request.path.compare(0, 5, "/web/") == 0) {
            return WebFileAnswer(request.path.substr(5));
        }
        if (request.path == "/api/catalogue") {
            return JsonAnswer(rooms_.catalogue.List());
        }
        if (state_.services.scenes.read && SceneDocuments::Handles(request.path)) {
            return rooms_.scenes.Get(request.path);
        }
        if (request.path.compare(0, 5, "/api/") == 0) {
            return PlainAnswer(405, "a request that changes anything must be a POST");
        }
        return PlainAnswer(404, "not found");
    }
    if (request.method != "POST") {
        return PlainAnswer(405, "method not allowed");
    }
    const std::string origin = Header(request, "origin");
    if (!origin.empty() && !guard_.OriginAllowed(origin)) {
        return PlainAnswer(
            403, "forbidden: the request comes from another site (Origin " + origin + ")");
    }
    const std::string type = Header(request, "content-type");
    if (type.compare(0, 16, "application/json") != 0) {
        return PlainAnswer(415,
                           "a request must carry a JSON body (Content-Type: application/json)");
    }
    if (request.body.size() > config.maxBody) {
        return PlainAnswer(
            413, "the request body is larger than " + std::to_string(config.maxBody) + " bytes");
    }
    json body;
    try {
        body = json::parse(request.body);
    } catch (const json::exception& e) {
        return PlainAnswer(400, std::string("malformed JSON: ") + e.what());
    }
    if (!body.is_object()) {
        return PlainAnswer(400, "the body must be a JSON object");
    }
    if (state_.services.scenes.read && SceneDocuments::Handles(request.path)) {
        return rooms_.scenes.Post(request.path, body);
    }
    auto route = posts_.find(request.path);
    if (route == posts_.end()) {
        return PlainAnswer(404, "no such request: " + request.path);
    }
    return route->second(body);
}

HttpResponse Routes::WebFileAnswer(const std::string& name) const {
    auto it = state_.config.webFiles.find(name);
    if (it == state_.config.webFiles.end()) {
        return PlainAnswer(404, "not found");
    }
    HttpResponse response;
    response.contentType = it->second.contentType;
    response.body = it->second.bytes;
    return response;
}

}  // namespace filigra::studio
