// Running a scene's calls through the exports, as a host makes them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/scene.h"

namespace filigra::tools {

// Makes a folder the working directory for its lifetime, then returns to the one before.
class WorkingFolder {
public:
    // Throws SceneError when the folder cannot be entered.
    explicit WorkingFolder(const std::string& folder);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::string previous_;
};

// One call through its exported entry point; the export's result.
std::int32_t RunCall(SceneCall& call);

// Every call in order, on whatever drawing sink is installed, with the scene's folder as the
// working directory; afterCall sees each call with its result. Throws SceneError when the
// folder cannot be entered.
void RunScene(Scene& scene,
              const std::function<void(const SceneCall& call, std::int32_t result)>& afterCall);

}  // namespace filigra::tools
