// The studio's documents at the studio's size limit: a scene of three hatches with 255 000
// vertices in all (3.5 MB), opened through the request handling, then N edits of one field
// and N drags of one vertex (N = 1 000 unless given). Prints the process's peak memory, the
// documents' own bytes as the memory budget counts them, and the median and slowest time
// of an edit and of a drag, and the time of the save after them. Not a test: a measurement.
//
// The journal of unsaved documents is on as the studio runs it (a state folder of the
// bench's own, the steady clock): written after a request where it is due, and from a
// beat every 250 ms that, as the server's timer posts it to the worker, runs before the
// next request (which waits for it: its time counts in that edit's). Prints the 95th
// percentile and the slowest edit too, and how long the journal's writes took.
//
// Usage: filigra_studio_documents_bench [N] [--memory MiB] [--no-journal]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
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

// The value below which `share` of the values lie (the nearest rank).
double Percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(share * static_cast<double>(values.size()) + 0.5);
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

double Median(const std::vector<double>& values) { return Percentile(values, 0.5); }

double Slowest(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

std::string Times(const std::vector<double>& values) {
    char text[160];
    std::snprintf(text, sizeof text, "median %.1f ms, p95 %.1f ms, slowest %.1f ms", Median(values),
                  Percentile(values, 0.95), Slowest(values));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    int count = 1000;
    std::size_t budget = std::size_t{256} << 20;
    bool journal = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-journal") {
            journal = false;
        } else if (arg == "--memory" && i + 1 < argc) {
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
    const fs::path state = fs::temp_directory_path() / ("studio-documents-bench-state-" + std::to_string(::getpid()));
    std::vector<double> writes;
    if (journal) {
        fs::create_directories(state);
        fs::permissions(state, fs::perms::owner_all);
        config.journalFolder = state.string() + "/";
        config.journalWritten = [&writes](double ms) { writes.push_back(ms); };
    }
    StudioServices services = filigra::tools::ToolStudioServices();
    services.scenes = filigra::tools::ToolSceneServices(FILIGRA_TOOL_PATH);
    auto api = std::make_unique<StudioApi>(config, services);
    // The server's beat: every 250 ms the journal's round is queued (at most one), to run on
    // the worker before the next request.
    std::atomic<bool> queued{false};
    std::atomic<bool> stop{false};
    std::thread beat;
    if (journal) {
        beat = std::thread([&] {
            while (!stop.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                queued.store(true);
            }
        });
    }
    double beatMs = 0.0;
    auto post = [&](const std::string& path, const json& body, double* ms) {
        HttpRequest request;
        request.method = "POST";
        request.path = path;
        request.headers["host"] = "127.0.0.1:8125";
        request.headers["authorization"] = "Bearer " + kToken;
        request.headers["content-type"] = "application/json";
        request.body = body.dump();
        const auto start = std::chrono::steady_clock::now();
        if (queued.exchange(false)) {
            const auto round = std::chrono::steady_clock::now();
            api->WriteJournal(false);
            beatMs = std::max(beatMs, std::chrono::duration<double, std::milli>(
                                          std::chrono::steady_clock::now() - round).count());
        }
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
    const std::size_t writesAfterEdits = writes.size();
    std::vector<double> drags;
    for (int i = 0; i < count; ++i) {
        const json body = {{"doc", doc}, {"op", "vertices"}, {"call", 1},
                           {"vertices", Vertices(kVerticesPerCall, 1200, i % 50)}};
        post("/api/scene/edit", body, &ms);
        drags.push_back(ms);
    }
    std::printf("%d field edits: %s; peak %ld MiB (%ld before), documents %.1f MiB\n", count,
                Times(edits).c_str(), afterEdits / 1024, before / 1024, bytesAfterEdits / 1048576.0);
    std::printf("%d vertex drags: %s; peak %ld MiB, documents %.1f MiB (budget %zu MiB)\n", count,
                Times(drags).c_str(), PeakKiB() / 1024, api->DocumentBytes() / 1048576.0, budget >> 20);
    if (journal) {
        const std::vector<double> editWrites(writes.begin(), writes.begin() + writesAfterEdits);
        const std::vector<double> dragWrites(writes.begin() + writesAfterEdits, writes.end());
        std::printf("journal writes: %zu during the edits (median %.1f ms, slowest %.1f ms), %zu during the "
                    "drags (median %.1f ms, slowest %.1f ms); slowest beat %.1f ms\n",
                    editWrites.size(), Median(editWrites), Slowest(editWrites), dragWrites.size(),
                    Median(dragWrites), Slowest(dragWrites), beatMs);
    } else {
        std::printf("journal: off\n");
    }
    post("/api/scene/save", {{"doc", doc}}, &ms);
    std::printf("saved in %.0f ms\n", ms);
    stop.store(true);
    if (beat.joinable()) {
        beat.join();
    }
    api.reset();
    RemoveFolder(config.tempFolder);
    fs::remove_all(folder);
    if (journal) {
        fs::remove_all(state);
    }
    return 0;
}
