/*
 * Hands a scene's records to their exports in list order, with the working directory moved to the
 * scene's folder for the loop unless the process is confined.
 */
#include "tools/scene_runner.h"

#include <filesystem>
#include <system_error>

#include "hatch/hatch.h"
#include "platform/confinement.h"
#include "kazarisen/kazarisen.h"

namespace filigra::tools {

WorkingFolder::WorkingFolder(const std::string& folder) {
    // Confined, a relative name is resolved beneath the confined folder by the system: the
    // working folder is neither needed nor changed (other threads of the process use it).
    if (platform::Confined()) {
        // previous_ stays empty, which tells the destructor there is nothing to restore.
        return;
    }
    std::error_code error;
    previous_ = std::filesystem::current_path(error).u8string();
    if (error) {
        throw SceneError("cannot find the working directory: " + error.message());
    }
    // If this fails, the throw below skips the destructor, which is harmless because the directory
    // has not changed.
    std::filesystem::current_path(std::filesystem::u8path(folder), error);
    if (error) {
        throw SceneError(folder + ": cannot enter the scene's folder: " + error.message());
    }
}

WorkingFolder::~WorkingFolder() {
    if (previous_.empty()) {
        return;
    }
    std::error_code error;
    // The error_code form avoids throwing while another exception may be unwinding.
    std::filesystem::current_path(std::filesystem::u8path(previous_), error);
}

std::int32_t RunCall(SceneCall& call) {
    switch (call.Kind()) {
        case CallKind::kHatchingDraw:
            return HatchingDraw(&call.Hatching());
        case CallKind::kKazariSenDraw:
            return KazariSenDraw(&call.KazariSen());
    }
    return 0;
}

void RunScene(Scene& scene,
              const std::function<void(const SceneCall& call, std::int32_t result)>& afterCall) {
    // Must outlive the loop, afterCall included; an empty folder means the current one.
    WorkingFolder folder(scene.folder.empty() ? "." : scene.folder);
    for (auto& call : scene.calls) {
        const std::int32_t result = RunCall(*call);
        if (afterCall) {
            afterCall(*call, result);
        }
    }
}

}  // namespace filigra::tools
