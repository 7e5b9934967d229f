/*
 * Takes a request from the guards to the room that answers it. Reads are matched path by path;
 * changes go to the scene room or through a table from path to handler that the constructor fills
 * once. A scene edit has a shorter way in that skips the general JSON parse where its body allows
 * it. The handlers refer to the rooms and to this object, so the rooms must outlive it and it must
 * stay where it was built.
 */
#include "studio/routes.h"

#include <utility>

#include "studio/scene_fields.h"
#include "studio/scene_requests.h"

namespace filigra::studio {

Routes::Routes(StudioState& state, Rooms rooms)
    : state_(state),
      rooms_(rooms),
      guard_(state.config.bindAddress, state.config.port, state.config.token,
             state.config.maxBody) {
    // These are names for the rooms themselves, so the handlers that capture them by reference
    // remain valid after the constructor returns.
    PatternDocuments& p = rooms_.patterns;
    DefinitionDocuments& d = rooms_.definitions;
    FileRequests& f = rooms_.files;
    // Wraps a room's method that returns JSON into a handler that returns a whole HTTP answer.
    auto answer = [](auto handle) {
        return [handle](const json& body) { return JsonAnswer(handle(body)); };
    };
    // Undo and redo share one method, told apart by the flag. The preview request goes in without
    // the wrapper, because its room already returns a whole answer. Paths are matched exactly.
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
        {"/api/file/rename", answer([&f](const json& b) { return f.Rename(b); })},
        {"/api/file/duplicate", answer([&f](const json& b) { return f.Duplicate(b); })},
        {"/api/file/delete", answer([&f](const json& b) { return f.Delete(b); })},
        {"/api/page/alive", answer([this](const json& b) { return rooms_.pages.Alive(b); })},
        {"/api/recovery/list", answer([this](const json& b) { return rooms_.recovery.List(b); })},
        {"/api/recovery/discard",
         answer([this](const json& b) { return rooms_.recovery.Discard(b); })},
        {"/api/preview", [this](const json& b) { return rooms_.preview.Request(b); }},
        {"/api/preview/paths", answer([this](const json& b) { return rooms_.preview.PathsOfDrawing(b); })},
    };
}

HttpResponse Routes::Route(const HttpRequest& request) {
    // The server has run the same guards on the head before it read the body.
    const GuardVerdict verdict =
        guard_.Check(request.method, request.path, request.headers, request.body.size());
    // Here the guards were given the real size of the body, so one that came without a declared
    // length is held to the limit as well.
    if (verdict.status != 0) {
        return PlainAnswer(verdict.status, verdict.reason);
    }
    if (request.method == "GET" || request.method == "HEAD") {
        if (request.path == "/" || request.path == "/index.html") {
            // The page takes the token out of the address itself and keeps it in the
            // tab's own storage.
            return WebFileAnswer("index.html");
        }
        if (request.path.compare(0, 5, "/web/") == 0) {
            // "/web/app.js" looks up "app.js". The name is a key of the configured files and is
            // not used as a path on disk.
            return WebFileAnswer(request.path.substr(5));
        }
        if (request.path == "/api/catalogue") {
            return JsonAnswer(rooms_.catalogue.List());
        }
        // Without the scene service this is skipped, and a scene path gets the 405 below like
        // other paths under /api/.
        if (state_.services.scenes.read && SceneDocuments::Handles(request.path)) {
            return rooms_.scenes.Get(request.path);
        }
        // Reached by whatever read under /api/ was not matched above, whether or not a POST of
        // that path exists.
        if (request.path.compare(0, 5, "/api/") == 0) {
            return PlainAnswer(405, "a request that changes anything must be a POST");
        }
        return PlainAnswer(404, "not found");
    }
    if (request.path == "/api/scene/edit" && state_.services.scenes.read) {
        // A drag's vertices go straight into the record's points.
        SceneBody scene;
        // When the reader does not take the body, nothing has been done yet and the same text goes
        // through the general parse below, which also words the error for malformed JSON.
        if (ReadSceneBody(request.body, kLargestSceneCoordinate, &scene)) {
            // This way returns early, so it has to report the page itself, as the general way does
            // further down.
            rooms_.pages.Heard(scene.fields);
            return rooms_.scenes.Post(request.path, scene.fields,
                                      scene.hasVertices ? &scene.vertices : nullptr);
        }
    }
    json body;
    try {
        body = json::parse(request.body);
    } catch (const json::exception& e) {
        return PlainAnswer(400, std::string("malformed JSON: ") + e.what());
    }
    // The rooms look their fields up by key, which an array or a bare value does not offer.
    if (!body.is_object()) {
        return PlainAnswer(400, "the body must be a JSON object");
    }
    // Comes before the path is looked up, so a request that ends in a 404 below is reported too.
    rooms_.pages.Heard(body);
    if (state_.services.scenes.read && SceneDocuments::Handles(request.path)) {
        return rooms_.scenes.Post(request.path, body);
    }
    // Scene paths were taken out above, so the table needs no entries for them when the scene
    // service is there.
    auto route = posts_.find(request.path);
    if (route == posts_.end()) {
        return PlainAnswer(404, "no such request: " + request.path);
    }
    return route->second(body);
}

HttpResponse Routes::WebFileAnswer(const std::string& name) const {
    // The files are served from the configuration in memory. A name that is not a key there is a
    // 404, and the answer gets a copy of the bytes.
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
