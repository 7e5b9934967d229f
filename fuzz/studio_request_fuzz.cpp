// The studio's request handling: the input is a sequence of requests (sections), each a
// flag byte that chooses the method and which guards the request passes, a byte that
// chooses the path, and the body. A pattern and a definition are open as documents 1 and
// 2, and a scene as scene 1, before the first request. Every request must be answered,
// with a status the studio gives, and the answer must be JSON whenever it says so.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "foundation/toolbox.h"
#include "fuzz/fuzz_support.h"
#include "studio/studio_api.h"
#include "tools/studio_services.h"

namespace {

using filigra::fuzz::Require;
using filigra::fuzz::RunFolder;
using namespace filigra::studio;

// The same 64-character string becomes config.token and the bearer value of the requests, so a
// request carrying it matches the configured token exactly.
const std::string kToken(64, 'f');
// The host and origin strings in MakeRequest and Post spell this port out as 4321. Change them
// together, or the requests meant to match the configured address no longer do.
constexpr int kPort = 4321;
// 65536 bytes, handed to the studio as config.maxBody.
constexpr std::size_t kMaxBody = 1 << 16;

// A section's second byte picks an entry by position, so inserting, removing or reordering entries
// changes what stored inputs mean.
const char* const kPaths[] = {"/",
                              "/web/main.js",
                              "/web/nothing.js",
                              "/api/catalogue",
                              "/api/pattern/open",
                              "/api/pattern/new",
                              "/api/pattern/draw",
                              "/api/pattern/hit",
                              "/api/pattern/edit",
                              "/api/pattern/undo",
                              "/api/pattern/redo",
                              "/api/pattern/save",
                              "/api/pattern/reload",
                              "/api/pattern/close",
                              "/api/definition/open",
                              "/api/definition/new",
                              "/api/definition/set",
                              "/api/definition/save",
                              "/api/definition/close",
                              "/api/preview",
                              "/api/other",
                              "/api/definition/undo",
                              "/api/definition/redo",
                              "/api/scenes",
                              "/api/scene/fields",
                              "/api/scene/open",
                              "/api/scene/new",
                              "/api/scene/edit",
                              "/api/scene/undo",
                              "/api/scene/redo",
                              "/api/scene/save",
                              "/api/scene/reload",
                              "/api/scene/picture",
                              "/api/scene/trace",
                              "/api/scene/close",
                              "/api/file/rename",
                              "/api/file/duplicate",
                              "/api/file/delete"};

// Turns one section into a request: first byte flags, second byte path, the rest body. Flags 39
// (32 + 4 + 2 + 1) give a POST with the configured host, the token and the JSON content type but
// no origin, the same headers as Post sets.
HttpRequest MakeRequest(const std::string& section) {
    filigra::fuzz::ByteReader reader(reinterpret_cast<const std::uint8_t*>(section.data()),
                                     section.size());
    const std::uint8_t flags = reader.Byte();
    const std::uint8_t route = reader.Byte();
    HttpRequest request;
    // Bit 1 wins over bit 64: flags 65 still give POST, 64 alone gives PUT, and neither bit gives
    // GET.
    request.method = (flags & 1) != 0 ? "POST" : ((flags & 64) != 0 ? "PUT" : "GET");
    // The remainder keeps the index inside the table for any byte. With 38 entries, byte 40 gives
    // 40 % 38 = 2, a script that is not among the configured web files.
    request.path = kPaths[route % (sizeof kPaths / sizeof kPaths[0])];
    request.headers["host"] = (flags & 2) != 0 ? "127.0.0.1:4321" : "localhost:1";
    if ((flags & 4) != 0) {
        request.headers["authorization"] = "Bearer " + kToken;
    }
    // Bit 16 counts only together with bit 8: flags 24 send the studio's own origin, 8 sends
    // "null", and 16 alone sends no origin header.
    if ((flags & 8) != 0) {
        request.headers["origin"] = (flags & 16) != 0 ? "http://127.0.0.1:4321" : "null";
    }
    if ((flags & 32) != 0) {
        request.headers["content-type"] = "application/json";
    }
    if ((flags & 128) != 0) {
        // The token where it counts for nothing: in the address and in a cookie.
        request.query[kTokenName] = kToken;
        request.headers["cookie"] = "filigra_token_" + std::to_string(kPort) + "=" + kToken;
    }
    // Assigned by pointer and length, so zero bytes inside the body are kept.
    request.body.assign(reinterpret_cast<const char*>(reader.Rest()), reader.RestSize());
    return request;
}

// A request with matching host, token and content type, used to open the documents before the
// input's own requests run.
HttpRequest Post(const std::string& path, const std::string& body) {
    HttpRequest request;
    request.method = "POST";
    request.path = path;
    request.headers["host"] = "127.0.0.1:4321";
    request.headers["authorization"] = "Bearer " + kToken;
    request.headers["content-type"] = "application/json";
    request.body = body;
    return request;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RunFolder& folder = RunFolder::Get();
    // Requests can save, rename or delete files, so the folder is emptied and refilled for each
    // input; otherwise a result would depend on the inputs run before it.
    folder.Clear();
    folder.Write("a.KSP",
                 "<LINE>[3][WIDTH=12][NP=2][XYLIST=0,50,25,5]\r\n"
                 "<BEZIER>[3][WIDTH=8][NP=4][XYLIST=0,50,33,0,66,100,100,50]\r\n");
    folder.Write(
        "d.KZS",
        "START=\"a.KSP\"\r\nMIDDLE=\"a.KSP\"\r\nEND=\"a.KSP\"\r\nCOMMENT=\"x\"\r\nHABA=200\r\n");
    // Static, so one temporary folder is made per process and shared by all inputs.
    static const std::string temp = MakePrivateFolder();

    // Declared before the services and the api, so it is destroyed after them.
    filigra::ToolBox tools;
    StudioConfig config;
    config.folder = folder.Path();
    config.token = kToken;
    config.bindAddress = "127.0.0.1";
    config.port = kPort;
    config.tempFolder = temp;
    config.maxBody = kMaxBody;
    config.webFiles["main.js"] = {"text/javascript", "export {};"};
    config.webFiles["index.html"] = {"text/html", "<!doctype html>"};
    // The scene names d.KZS, which in turn names a.KSP, so the three files must keep matching
    // names.
    folder.Write("s.json",
                 "{\"canvas\": {\"width\": 200, \"height\": 100}, \"calls\": ["
                 "{\"call\": \"HatchingDraw\", \"record\": {\"vertices\": [[0, 0], [100, 0], "
                 "[0, 100]], \"style1\": 1, \"width1\": 1, \"spacing1\": 10, \"scale1\": 1.0}},"
                 "{\"call\": \"KazariSenDraw\", \"record\": {\"folder\": \"././\", "
                 "\"definitionMode\": 2, \"definitionName\": \"d.KZS\", \"vertices\": [[0, 50], "
                 "[190, 60]], \"patternLengthBase\": 40, \"bandWidthBase\": 20}}]}");
    StudioServices services = filigra::tools::ToolStudioServices();
    // No tool to run here: the pictures and traces of scenes are refused with why.
    services.scenes = filigra::tools::ToolSceneServices("/nonexistent/filigra");
    // The services are moved from here, so the replacement of services.scenes has to come before.
    StudioApi api(config, std::move(services));
    // The order of these opens fixes the document numbers that inputs refer to: the pattern comes
    // first, then the definition.
    Require(api.Handle(Post("/api/pattern/open", R"({"name":"a.KSP"})")).status == 200,
            "the pattern opens");
    Require(api.Handle(Post("/api/definition/open", R"({"name":"d.KZS"})")).status == 200,
            "the definition opens");
    Require(api.Handle(Post("/api/scene/open", R"({"name":"s.json"})")).status == 200,
            "the scene opens");

    int requests = 0;
    for (const std::string& section : filigra::fuzz::Sections(data, size)) {
        // Counts before comparing, so eight sections are handled and the ninth ends the loop. All
        // of them go to the same api, so later requests see what earlier ones changed.
        if (++requests > 8) {
            break;
        }
        const HttpResponse response = api.Handle(MakeRequest(section));
        // Refusals such as 404 pass; only a status outside 200 to 599 fails.
        Require(response.status >= 200 && response.status < 600, "an HTTP status");
        if (response.contentType == "application/json") {
            // With exceptions switched off, parse returns a discarded value for malformed text, so
            // the failure is reported through Require instead of a throw.
            Require(!nlohmann::json::parse(response.body, nullptr, false).is_discarded(),
                    "a JSON answer parses");
        }
        for (const auto& header : response.headers) {
            // Searching backward from position 0 can match only at the start, which makes this a
            // prefix test. It applies to every answer, whatever origin was sent.
            Require(header.first.rfind("Access-Control-", 0) != 0, "no CORS headers");
        }
    }
    return 0;
}
