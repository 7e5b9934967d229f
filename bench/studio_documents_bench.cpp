// The studio's documents at the studio's size limit: a scene of three hatches with 255 000
// vertices in all (3.5 MB), opened through the request handling, then N edits of one field
// and N drags of one vertex (N = 1 000 unless given). Prints the process's peak memory, the
// documents' own bytes as the memory budget counts them, and the median and slowest time
// of an edit and of a drag, and the time of the save after them. Not a test: a measurement.
//
// Usage: filigra_studio_documents_bench [N] [--memory MiB]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "studio/studio_api.h"
#include "studio/web_files.h"
#include "tools/studio_services.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace filigra::studio;

constexpr int kCalls = 3;
constexpr int kVerticesPerCall = 85000;
const std::string kToken(64, 'b');

// A closed zig-zag of `count` vertices within 1000 x 1000, shifted by `offset`.
json Vertices(int count, int offset, int moved) {
    json list = json::array();
    for (int i = 0; i < count; ++i) {
        const int x = (i * 1000) / count + offset;
        const int y = (i % 2 == 0 ? 100 : 900) + (i == 0 ? moved : 0);
        list.push_back({x, y});
    }
    return list;
}

std::string Scene() {
    std::string text = "{\n  \"canvas\": {\"width\": 4000, \"height\": 1200, \"background\": [255, 255, 255]},\n  \"calls\": [\n";
    for (int c = 0; c < kCalls; ++c) {
        json record = {{"lineRed", 40 * c}, {"lineGreen", 0}, {"lineBlue", 0},
                       {"vertices", Vertices(kVerticesPerCall, c * 1200, 0)},
                       {"style1", 1}, {"width1", 1}, {"spacing1", 40}, {"angle1", 45.0},
                       {"scale1", 1.0}};
        text += "    {\"call\": \"HatchingDraw\", \"record\": " + record.dump() + "}";
        text += c + 1 < kCalls ? ",\n" : "\n";
    }
    return text + "  ]\n}\n";
}

long PeakKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int count = 1000;
    std::size_t budget = std::size_t{256} << 20;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--memory" && i + 1 < argc) {
            budget = static_cast<std::size_t>(std::atoi(argv[++i])) << 20;
        } else {
            count = std::max(1, std::atoi(argv[i]));
        }
    }
    const fs::path folder = fs::temp_directory_path() / ("studio-documents-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string scene = Scene();
    std::ofstream(folder / "large.json", std::ios::binary) << scene;

    StudioConfig config;
    config.folder = folder.string() + "/";
    config.token = kToken;
    config.bindAddress = "127.0.0.1";
    config.port = 8125;
    config.tempFolder = MakePrivateFolder();
    config.webFiles = BuiltInWebFiles();
    config.maxBody = 8u << 20;
    config.memoryBudget = budget;
    StudioServices services = filigra::tools::ToolStudioServices();
    services.scenes = filigra::tools::ToolSceneServices(FILIGRA_TOOL_PATH);
    auto api = std::make_unique<StudioApi>(config, services);
    auto post = [&](const std::string& path, const json& body, double* ms) {
        HttpRequest request;
        request.method = "POST";
        request.path = path;
        request.headers["host"] = "127.0.0.1:8125";
        request.headers["authorization"] = "Bearer " + kToken;
        request.headers["content-type"] = "application/json";
        request.body = body.dump();
        const auto start = std::chrono::steady_clock::now();
        HttpResponse response = api->Handle(request);
        *ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (response.status != 200) {
            std::fprintf(stderr, "%s: %d %s\n", path.c_str(), response.status, response.body.substr(0, 300).c_str());
            std::exit(1);
        }
        // The answer is the page's to read: the bench keeps no tree of it, so that the peak
        // memory is the studio's.
        return response.body;
    };
    double ms = 0.0;
    const long before = PeakKiB();
    const int doc = json::parse(post("/api/scene/open", {{"name", "large.json"}}, &ms))["doc"];
    std::printf("scene: %zu bytes, %d calls, %d vertices; opened in %.0f ms\n", scene.size(), kCalls,
                kCalls * kVerticesPerCall, ms);
    std::vector<double> edits;
    for (int i = 0; i < count; ++i) {
        post("/api/scene/edit", {{"doc", doc}, {"op", "set"}, {"call", 1}, {"key", "lineRed"}, {"value", i % 256}}, &ms);
        edits.push_back(ms);
    }
    const long afterEdits = PeakKiB();
    const std::size_t bytesAfterEdits = api->DocumentBytes();
    std::vector<double> drags;
    for (int i = 0; i < count; ++i) {
        const json body = {{"doc", doc}, {"op", "vertices"}, {"call", 1},
                           {"vertices", Vertices(kVerticesPerCall, 1200, i % 50)}};
        post("/api/scene/edit", body, &ms);
        drags.push_back(ms);
    }
    std::printf("%d field edits: median %.1f ms, slowest %.1f ms; peak %ld MiB (%ld before), documents %.1f MiB\n",
                count, Median(edits), *std::max_element(edits.begin(), edits.end()), afterEdits / 1024,
                before / 1024, bytesAfterEdits / 1048576.0);
    std::printf("%d vertex drags: median %.1f ms, slowest %.1f ms; peak %ld MiB, documents %.1f MiB (budget %zu MiB)\n",
                count, Median(drags), *std::max_element(drags.begin(), drags.end()), PeakKiB() / 1024,
                api->DocumentBytes() / 1048576.0, budget >> 20);
    post("/api/scene/save", {{"doc", doc}}, &ms);
    std::printf("saved in %.0f ms\n", ms);
    api.reset();
    RemoveFolder(config.tempFolder);
    fs::remove_all(folder);
    return 0;
}
