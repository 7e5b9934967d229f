#include "studio/scene_pictures.h"

#include <cstring>
#include <sstream>
#include <string>

#include "platform/confinement.h"
#include "platform/files.h"
#include "studio/folder_files.h"
#include "studio/json_helpers.h"
#include "studio/studio_api.h"
#include "studio/studio_state.h"

namespace filigra::studio {

namespace {

using Json = SceneJson;

// The largest picture of a scene handed to the page.
constexpr std::size_t kMaxPictureBytes = 64u << 20;
// The tool's exit codes: done, and done with a line whose definition cannot be used.
constexpr int kToolOk = 0;
constexpr int kToolLineUnusable = 1;

// A file of the private folder (a picture the tool made there), read through the
// confinement; `exists` false when there is none or it is larger than `limit`.
std::string PrivateFile(const std::string& path, std::size_t limit, bool* exists) {
    std::string bytes;
    *exists = platform::ReadConfined(path.c_str(), limit, &bytes);
    return bytes;
}

// The saved file, checked as the studio draws it, then handed to the tool's command.
void CheckSaved(const SceneChecks& checks, SceneDoc& doc) {
    const FolderFiles& files = checks.files;
    Writable(doc);
    if (doc.modified || !doc.existed) {
        throw Refusal(409, "save the scene first: this is the saved file as the tool draws it");
    }
    bool exists = false;
    if (files.Read(doc.name, &exists) != doc.diskBytes || !exists) {
        throw Refusal(409, "\"" + doc.name.utf8 + "\" was changed on disk: reload it first");
    }
    const std::string reason = checks.NotDrawn(doc.current.scene);
    if (!reason.empty()) {
        throw Refusal(422, "not drawn in the studio: " + reason);
    }
    // The tool opens the file by its path: it must still be a plain file of the folder.
    files.Check(doc.name);
}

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
    CheckSaved(checks, doc);
    const std::string format = Text(body, "format");
    const char* type = format == "png"   ? "image/png"
                       : format == "svg" ? "image/svg+xml"
                       : format == "pdf" ? "application/pdf"
                                         : nullptr;
    if (type == nullptr) {
        Bad("\"format\" must be \"png\", \"svg\" or \"pdf\"");
    }
    // The tool's work bounded before it starts, as the studio's own drawing is.
    const std::string notDrawn = checks.NotDrawn(doc.current.scene);
    if (!notDrawn.empty()) {
        throw Refusal(422, "no picture: " + notDrawn);
    }
    const std::string output = checks.state.config.tempFolder + "scene." + format;
    std::string out;
    std::string err;
    const int code =
        checks.services.command({"render", doc.name.path, "-o", output, "--force"}, &out, &err);
    bool exists = false;
    std::string picture = PrivateFile(output, kMaxPictureBytes, &exists);
    const bool tooLarge = !exists && std::string(platform::LastFileError()) == platform::kTooLargeToRead;
    platform::DeleteFileAt(output.c_str());
    if (tooLarge) {
        throw Refusal(413, "no picture: it is larger than " +
                               std::to_string(kMaxPictureBytes) + " bytes");
    }
    // The tool exits with 1 when a line's definition cannot be used: the picture is
    // written all the same, with that line in red, as the tool draws it.
    if ((code != kToolOk && code != kToolLineUnusable) || !exists) {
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
    return response;
}

SceneJson SceneTrace(const SceneChecks& checks, SceneDoc& doc) {
    CheckSaved(checks, doc);
    std::string out;
    std::string err;
    const std::string notDrawn = checks.NotDrawn(doc.current.scene);
    if (!notDrawn.empty()) {
        throw Refusal(422, "no trace: " + notDrawn);
    }
    const int code = checks.services.command({"trace", doc.name.path}, &out, &err);
    if (code == kCommandStopped) {
        throw Refusal(413, "no trace: " + Messages(checks.files, err).dump());
    }
    return {{"exitCode", code}, {"trace", out}, {"messages", Messages(checks.files, err)}};
}

}  // namespace filigra::studio
