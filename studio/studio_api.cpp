// The studio's façade: the rooms over one shared state, and the answer's headers that
// every response carries. The rooms:
//   routes               the guards and the table from method and path to a room
//   pattern_documents    open, new, draw, hit, edit, undo/redo, save, reload, close
//   definition_documents the definition documents and their state
//   preview              a definition drawn along a line in the private folder
//   catalogue            the files of the served folder with their thumbnails
//   file_requests        rename, duplicate and delete a file of the catalogue
//   pages                the pages that use the studio; a gone page's documents
//   scene_documents      the scene files: open, new, edit, undo/redo, save, pictures
//   folder_files         every name check, read, listing and change of the served folder
//   studio_state         the open documents and the preview's files, shared by the rooms
//   saving               the steps that every save shares (changed on disk, overwrite)
//   json_helpers         the checked fields of a body, refusals, the drawing as JSON
#include "studio/studio_api.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include "platform/tool_system.h"
#include "studio/catalogue.h"
#include "studio/definition_documents.h"
#include "studio/file_requests.h"
#include "studio/json_helpers.h"
#include "studio/pages.h"
#include "studio/pattern_documents.h"
#include "studio/preview.h"
#include "studio/recovery.h"
#include "studio/routes.h"
#include "studio/scene_documents.h"
#include "studio/studio_state.h"

namespace filigra::studio {

namespace {

// A text as a header's value: printable ASCII as it is, every other byte as %XX (the page
// decodes it).
std::string HeaderText(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string value;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '%') {
            value.push_back(c);
        } else {
            value += {'%', kHex[byte >> 4], kHex[byte & 15]};
        }
    }
    return value;
}

}  // namespace

struct StudioApi::Impl {
    Impl(StudioConfig config, StudioServices services)
        : state(std::move(config), std::move(services)),
          patterns(state),
          definitions(state),
          preview(state),
          catalogue(state, preview),
          scenes(state),
          files(state),
          pages(state, scenes),
          recovery(state, scenes),
          routes(state,
                 Rooms{patterns, definitions, preview, catalogue, scenes, files, pages, recovery}) {}

    StudioState state;
    PatternDocuments patterns;
    DefinitionDocuments definitions;
    Preview preview;
    Catalogue catalogue;
    SceneDocuments scenes;
    FileRequests files;
    Pages pages;
    Recovery recovery;
    Routes routes;
};

StudioApi::StudioApi(StudioConfig config, StudioServices services)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(services))) {}

StudioApi::~StudioApi() = default;

bool StudioApi::SwitchedConfinementOn() const { return impl_->state.confinement.SwitchedOn(); }

const RequestGuard& StudioApi::Guard() const { return impl_->routes.Guard(); }

std::size_t StudioApi::OpenDocuments() const {
    return impl_->state.patterns.size() + impl_->state.definitions.size() +
           impl_->scenes.OpenDocuments();
}

void StudioApi::WriteJournal(bool all) {
    if (all) {
        impl_->state.journal.Flush();
    } else {
        impl_->state.journal.Tick();
    }
}

void StudioApi::SettleJournal() { impl_->state.journal.Settle(); }

std::size_t StudioApi::DocumentBytes() { return impl_->state.KeepWithinBudget(); }

HttpResponse StudioApi::Handle(const HttpRequest& request) {
    HttpResponse response;
    try {
        response = impl_->routes.Route(request);
    } catch (const Refusal& refusal) {
        response = JsonAnswer({{"error", refusal.reason}}, refusal.status);
    } catch (const json::exception& e) {
        response = JsonAnswer({{"error", std::string("bad request: ") + e.what()}}, 400);
    } catch (const std::bad_alloc&) {
        response = JsonAnswer({{"error", "out of memory"}}, 507);
    } catch (const std::exception& e) {
        response = JsonAnswer({{"error", std::string("internal error: ") + e.what()}}, 500);
    }
    impl_->state.journal.Tick();
    if (!impl_->state.journal.Warning().empty()) {
        response.headers.emplace_back(kJournalWarningHeader,
                                      HeaderText(impl_->state.journal.Warning()));
    }
    // Only the page's own files; nothing from elsewhere, no framing.
    for (auto& header : SafetyHeaders()) {
        response.headers.push_back(std::move(header));
    }
    return response;
}

std::string MakePrivateFolder() { return platform::MakePrivateFolder("filigra-studio-"); }

void RemoveFolder(const std::string& folder) {
    if (folder.empty()) {
        return;
    }
    std::vector<std::string> names;
    if (platform::FolderNames(folder, &names)) {
        for (const std::string& name : names) {
            platform::RemoveByName(folder + name);
        }
    }
    platform::RemoveFolderByName(folder);
}

}  // namespace filigra::studio
