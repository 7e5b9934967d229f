// The studio's routes: the guards that every request passes first (`RequestGuard`: the
// server's Host, the access token, then for a change its Origin, a JSON body within the
// size limit), and the table from method and path to the room that handles it.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "studio/catalogue.h"
#include "studio/definition_documents.h"
#include "studio/file_requests.h"
#include "studio/pages.h"
#include "studio/pattern_documents.h"
#include "studio/preview.h"
#include "studio/recovery.h"
#include "studio/request_guard.h"
#include "studio/scene_documents.h"
#include "studio/security.h"
#include "studio/studio_state.h"

namespace filigra::studio {

// The rooms that the routes hand requests to.
struct Rooms {
    PatternDocuments& patterns;
    DefinitionDocuments& definitions;
    Preview& preview;
    Catalogue& catalogue;
    SceneDocuments& scenes;
    FileRequests& files;
    Pages& pages;
    Recovery& recovery;
};

class Routes {
public:
    Routes(StudioState& state, Rooms rooms);

    // The answer to the request. A room's refusal is thrown to the caller.
    HttpResponse Route(const HttpRequest& request);
    const RequestGuard& Guard() const { return guard_; }

private:
    using Handler = std::function<HttpResponse(const json& body)>;

    HttpResponse WebFileAnswer(const std::string& name) const;

    StudioState& state_;
    Rooms rooms_;
    RequestGuard guard_;
    std::map<std::string, Handler> posts_;  // by path: every request that may change anything
};

}  // namespace filigra::studio
