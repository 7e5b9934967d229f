// The filigra command-line tool.
#include <iostream>
#include <string>
#include <vector>

#include "platform/tool_system.h"
#include "platform/confinement.h"
#include "platform/files.h"
#include "tools/commands.h"
#include "tools/cp932_text.h"
#include "tools/scene.h"

namespace {

// The most of a scene file read while confined: far above any scene the studio takes.
constexpr std::size_t kMostSceneBytes = 64u << 20;

// A scene file read beneath the confined folder, no link followed, like every other file of
// a confined run.
bool ReadConfinedScene(const std::string& path, std::string* bytes, std::string* reason) {
    std::string cp932;
    if (!filigra::tools::Utf8ToCp932(path, &cp932)) {
        *reason = "the name has no CP932 form";
        return false;
    }
    if (!filigra::platform::ReadConfined(cp932.c_str(), kMostSceneBytes, bytes)) {
        *reason = filigra::platform::LastFileError();
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // First the streams' own buffers, which PrepareStandardStreams may replace by a console's.
    std::ios::sync_with_stdio(false);
    filigra::platform::PrepareStandardStreams();
    // Started by the studio for a scene: confined as the studio is, before anything opens.
    if (!filigra::platform::ConfineAsAsked()) {
        std::cerr << "filigra: the folder's files cannot be confined\n";
        return 2;
    }
    if (filigra::platform::Confined()) {
        filigra::tools::SetSceneFileReader(&ReadConfinedScene);
    }
    // The arguments as the tool's names (on Windows the wide command line's, in UTF-8).
    std::vector<std::string> args = filigra::platform::ToolArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& arg : args) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    return filigra::tools::RunFiligra(static_cast<int>(args.size()), pointers.data(), std::cout,
                                      std::cerr);
}
