#include "studio/scene_pictures.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/confinement.h"
#include "platform/files.h"
#include "studio/folder_files.h"
#include "studio/json_helpers.h"
#include "studio/scene_saving.h"
#include "studio/studio_api.h"
#include "studio/studio_state.h"

namespace filigra::studio {

namespace {

using Json = SceneJson;

// The tool's exit codes: done, and done with a line whose definition cannot be used.
constexpr int kToolOk = 0;
constexpr int kToolLineUnusable = 1;

// The scene the tool is started on: the saved file itself while the document is as saved,
// else a private copy of the unsaved state (in the studio's private folder, never the
// served one, made and read through the confinement) that the tool reads as the file
// (`--as`), so that its folder, its names and its messages are the saved file's. The copy
// goes when the run is over.
class ToolScene {
public:
    ToolScene(const SceneChecks& checks, SceneDoc& doc) {
        const FolderFiles& files = checks.files;
        Writable(doc);
        const std::string reason = checks.NotDrawn(doc.current.scene);
        if (!reason.empty()) {
            throw Refusal(422, "not drawn in the studio: " + reason);
        }
        unsaved_ = doc.modified || !doc.existed;
        if (unsaved_) {
            const std::string text = SavedText(checks, doc);
            copy_ = checks.state.config.tempFolder + "unsaved" + kSceneExtension;
            platform::DeleteFileAt(copy_.c_str());  // one a stopped studio left
            if (!platform::CreateConfined(copy_.c_str(), text)) {
                throw Refusal(500, std::string("the unsaved scene cannot be copied for the tool: ") +
                                       platform::LastFileError());
            }
            args_ = {copy_, "--as", doc.name.path};
            return;
        }
        bool exists = false;
        if (files.Read(doc.name, &exists) != doc.diskBytes || !exists) {
            throw Refusal(409, "\"" + doc.name.utf8 + "\" was changed on disk: reload it first");
        }
        // The tool opens the file by its name: it must still be a plain file of the folder.
        files.Check(doc.name);
        args_ = {doc.name.path};
    }
    ~ToolScene() {
        if (!copy_.empty()) {
            platform::DeleteFileAt(copy_.c_str());
        }
    }
    ToolScene(const ToolScene&) = delete;
    ToolScene& operator=(const ToolScene&) = delete;

    // The tool's arguments: `command`, the scene, then `more`.
    std::vector<std::string> Args(const char* command, std::vector<std::string> more) const {
        std::vector<std::string> args = {command};
        args.insert(args.end(), args_.begin(), args_.end());
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    bool Unsaved() const { return unsaved_; }

private:
    bool unsaved_ = false;
    std::string copy_;
    std::vector<std::string> args_;
};

// The messages of the tool with the folder's path taken off the names.
Json Messages(const FolderFiles& files, const std::string& err) {
    Json messages = Json::array();
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t at = 0;
        while ((at = line.find(files.Folder(), at)) != std::string::npos) {
            line.erase(at, files.Folder().size());
        }
        messages.push_back(line.compare(0, 9, "filigra: ") == 0 ? line.substr(9) : line);
    }
    return messages;
}

}  // namespace

HttpResponse ScenePicture(const SceneChecks& checks, SceneDoc& doc, const json& body) {
    const std::string format = Text(body, "format");
    const char* type = format == "png"   ? "image/png"
                       : format == "svg" ? "image/svg+xml"
                       : format == "pdf" ? "application/pdf"
                                         : nullptr;
    if (type == nullptr) {
        Bad("\"format\" must be \"png\", \"svg\" or \"pdf\"");
    }
    // The tool's work bounded before it starts (the studio's own estimate), its picture
    // after by what its standard output may carry.
    const ToolScene scene(checks, doc);
    std::string picture;
    std::string err;
    const std::size_t most = checks.state.config.maxPictureBytes;
    const int code = checks.services.command(scene.Args("render", {"-o", "-", "--format", format}),
                                             most, &picture, &err);
    if (code == kCommandStopped) {
        throw Refusal(413, "no picture: it is larger than " + std::to_string(most) + " bytes");
    }
    // The tool exits with 1 when a line's definition cannot be used: the picture is
    // made all the same, with that line in red, as the tool draws it.
    if ((code != kToolOk && code != kToolLineUnusable) || picture.empty()) {
        throw Refusal(422, "no picture: " + Messages(checks.files, err).dump());
    }
    HttpResponse response;
    response.contentType = type;
    response.body = std::move(picture);
    std::string base = doc.name.utf8.substr(0, doc.name.utf8.size() - std::strlen(kSceneExtension));
    for (char& c : base) {
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 ||
            static_cast<unsigned char>(c) >= 0x80) {
            c = '_';
        }
    }
    response.headers.push_back(
        {"Content-Disposition", "attachment; filename=\"" + base + "." + format + "\""});
    if (scene.Unsaved()) {
        response.headers.push_back({"X-Filigra-Unsaved", "1"});
    }
    return response;
}

SceneJson SceneTrace(const SceneChecks& checks, SceneDoc& doc) {
    const ToolScene scene(checks, doc);
    std::string out;
    std::string err;
    const int code = checks.services.command(scene.Args("trace", {}),
                                             checks.state.config.maxTraceBytes, &out, &err);
    if (code == kCommandStopped) {
        throw Refusal(413, "no trace: " + Messages(checks.files, err).dump());
    }
    Json answer = {{"exitCode", code}, {"trace", out}, {"messages", Messages(checks.files, err)}};
    if (scene.Unsaved()) {
        answer["unsaved"] = true;
    }
    return answer;
}

}  // namespace filigra::studio
