// The pages that use the studio. Every request of a page names it (`page`); a page that
// is open tells the studio so every few seconds. A page not heard from for the configured
// time has gone: the documents it opened and did not change close, the ones it changed
// stay open as nobody's, kept until a page takes them up or they are recovered, and drawn
// into nobody's previews.
#pragma once

#include <string>

#include "studio/json_helpers.h"
#include "studio/scene_documents.h"
#include "studio/studio_state.h"

namespace filigra::studio {

class Pages {
public:
    Pages(StudioState& state, SceneDocuments& scenes) : state_(state), scenes_(scenes) {}

    // The body's page was heard now; then every page not heard from for too long is gone.
    void Heard(const json& body);
    // The answer to a page's "still here": how soon to say it again and the documents
    // kept of pages that have gone (modified, nobody's).
    json Alive(const json& body);

private:
    // Closes what the page opened and did not change; what it changed is nobody's now.
    void Gone(const std::string& page);

    StudioState& state_;
    SceneDocuments& scenes_;
};

}  // namespace filigra::studio
