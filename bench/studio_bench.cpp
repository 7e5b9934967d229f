// The studio's round trips: an edit of a 16-shape pattern answered with its new drawing,
// and a preview of a 1 000-vertex line, each through the request handling alone and
// through the HTTP server on the loopback address (the page's own path to the library).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "foundation/toolbox.h"
#include "studio/server.h"
#include "studio/studio_api.h"
#include "tools/studio_services.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace filigra::studio;

// The same string goes into StudioConfig and into the Authorization header of the requests, so
// both sides must go on taking it from here.
const std::string kToken(64, 'b');
constexpr int kShapes = 16;
constexpr int kVertices = 1000;

// A folder with a pattern of 16 shapes (lines and curves) and a definition of it.
struct Studio {
    // The process id in the name keeps two runs at the same time apart. Within one process the
    // name is the same for each Studio, so one must be destroyed before the next is made.
    Studio() {
        folder = fs::temp_directory_path() / ("studio-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        std::ofstream pattern(folder / "p.KSP", std::ios::binary);
        for (int i = 0; i < kShapes; ++i) {
            // Even shapes are straight lines, odd ones curves of seven points: i = 2 gives a line
            // from 12,10 to 17,90, i = 3 a curve starting at 18,50.
            if (i % 2 == 0) {
                pattern << "<LINE>[3][WIDTH=4][NP=2][XYLIST=" << i * 6 << ",10," << i * 6 + 5
                        << ",90]\r\n";
            } else {
                pattern << "<BEZIER>[3][WIDTH=3][NP=7][XYLIST=" << i * 6
                        << ",50,10,0,30,0,50,50,70,100,90,100,100,50]\r\n";
            }
        }
        pattern.close();
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file.
        std::ofstream(folder / "d.KZS", std::ios::binary)
            << "START=\"p.KSP\"\r\nMIDDLE=\"p.KSP\"\r\nEND=\"p.KSP\"\r\nCOMMENT=\"\"\r\nHABA="
               "200\r\n";
    }
    ~Studio() { fs::remove_all(folder); }

    // Each call makes a new private folder, which ~Studio does not remove: the caller passes
    // config.tempFolder to RemoveFolder.
    StudioConfig Config(int port) const {
        StudioConfig config;
        config.folder = folder.string() + "/";
        config.token = kToken;
        config.bindAddress = "127.0.0.1";
        config.port = port;
        config.tempFolder = MakePrivateFolder();
        config.maxBody = 4u << 20;
        return config;
    }

    fs::path folder;
};

const json kView = {{"originX", 50}, {"originY", 50}, {"scaleX", 380}, {"scaleY", 380}};

// Step 0 moves the point by (1, 1), step 1 by (-1, -1), so after an even number of steps the moves
// cancel out.
std::string EditBody(int step) {
    // Back and forth, so that the pattern stays the same over the run.
    const int d = step % 2 == 0 ? 1 : -1;
    return json{{"doc", 1}, {"op", "MovePoint"}, {"index", 3},    {"point", 2},   {"dx", d},
                {"dy", d},  {"group", "drag"},   {"view", kView}, {"selected", 3}}
        .dump();
}

// A sine wave around y = 300, with the angle in radians: vertex 10 is (40, 357), as 120 * sin(0.5)
// = 57.5 is cut to 57.
std::string PreviewBody() {
    json vertices = json::array();
    for (int i = 0; i < kVertices; ++i) {
        vertices.push_back({i * 4, 300 + static_cast<int>(120 * std::sin(i * 0.05))});
    }
    return json{{"doc", 2},       {"vertices", vertices}, {"lengthBase", 40},
                {"bandBase", 20}, {"alignment", 0},       {"colour", {0, 0, 128}}}
        .dump();
}

HttpRequest Post(const std::string& path, const std::string& body, int port) {
    HttpRequest request;
    request.method = "POST";
    request.path = path;
    request.headers["host"] = "127.0.0.1:" + std::to_string(port);
    request.headers["authorization"] = "Bearer " + kToken;
    request.headers["content-type"] = "application/json";
    request.body = body;
    return request;
}

// The request bodies name documents 1 and 2 as constants, so the pattern has to be opened before
// the definition.
void OpenDocuments(StudioApi& api, int port) {
    api.Handle(Post("/api/pattern/open", R"({"name":"p.KSP"})", port));
    api.Handle(Post("/api/definition/open", R"({"name":"d.KZS"})", port));
}

void InProcess(benchmark::State& state, const char* path, bool edit) {
    filigra::ToolBox tools;
    Studio studio;
    // Nothing listens on port 1 here; it only has to agree between the config and the Host header
    // of the requests.
    const StudioConfig config = studio.Config(1);
    StudioApi api(config, filigra::tools::ToolStudioServices());
    OpenDocuments(api, 1);
    const std::string preview = PreviewBody();
    int step = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // An edit's body is built inside the timed loop because it changes with the step, so its
        // cost counts; the preview's body is built once, before the loop.
        const HttpResponse response = api.Handle(Post(path, edit ? EditBody(step++) : preview, 1));
        bytes = response.body.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["answer_bytes"] = static_cast<double>(bytes);
    RemoveFolder(config.tempFolder);
}

// Through the server and a kept-alive connection, as the page makes its requests.
void OverHttp(benchmark::State& state, const char* path, bool edit) {
    Studio studio;
    ServerLimits limits;
    limits.maxBody = 4u << 20;
    StudioServer server(limits);
    // Port 0 lets the system choose a free port, so binding comes before the config, which needs
    // the number.
    const int port = server.Bind("127.0.0.1", 0);
    const StudioConfig config = studio.Config(port);
    StudioApi api(config, filigra::tools::ToolStudioServices());
    // The thread uses server and api by reference, so it must be joined before either goes out of
    // scope.
    std::thread serving([&] { server.Serve(api); });
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    // Without this, small writes could be held back to be sent together, and that delay would be
    // timed.
    client.set_tcp_nodelay(true);
    const httplib::Headers headers = {{"Authorization", "Bearer " + kToken}};
    // The result is false only when no answer came, so this repeats until the serving thread
    // responds; an answer of whatever status ends it.
    while (!client.Post("/api/pattern/open", headers, R"({"name":"p.KSP"})", "application/json")) {
        std::this_thread::yield();
    }
    client.Post("/api/definition/open", headers, R"({"name":"d.KZS"})", "application/json");
    const std::string preview = PreviewBody();
    int step = 0;
    for (auto _ : state) {
        auto result =
            client.Post(path, headers, edit ? EditBody(step++) : preview, "application/json");
        // Leaving by break, not return, still reaches the join below; destroying a joinable
        // std::thread would end the process.
        if (!result || result->status != 200) {
            state.SkipWithError("the request failed");
            break;
        }
        benchmark::DoNotOptimize(result->body.size());
    }
    // The kept-alive connection is closed first, then the server is told to stop, and only after
    // the join is the temporary folder removed.
    client.stop();
    server.Stop();
    serving.join();
    RemoveFolder(config.tempFolder);
}

// The flag chooses the body and so must match the path: true sends MovePoint edits, false the 1
// 000 vertices.
void BM_EditRoundTrip_InProcess(benchmark::State& s) { InProcess(s, "/api/pattern/edit", true); }
void BM_EditRoundTrip_Http(benchmark::State& s) { OverHttp(s, "/api/pattern/edit", true); }
void BM_Preview1000_InProcess(benchmark::State& s) { InProcess(s, "/api/preview", false); }
void BM_Preview1000_Http(benchmark::State& s) { OverHttp(s, "/api/preview", false); }

BENCHMARK(BM_EditRoundTrip_InProcess)
    ->Name("studio/edit_16_shapes/in_process")
    ->Unit(benchmark::kMillisecond);
// The handling runs on the serving thread, whose CPU time is not in the benchmark thread's, so
// wall time is what counts.
BENCHMARK(BM_EditRoundTrip_Http)
    ->Name("studio/edit_16_shapes/http")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Preview1000_InProcess)
    ->Name("studio/preview_1000_vertices/in_process")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Preview1000_Http)
    ->Name("studio/preview_1000_vertices/http")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
