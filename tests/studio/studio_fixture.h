// The C++ studio tests' fixture: a served folder made of a copy of example files, the
// studio's request handling over it, and the guarded request (the server's Host, the token
// in the Authorization header) that every test sends.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "studio/studio_api.h"
#include "studio/web_files.h"
#include "tools/studio_services.h"

namespace filigra::studio::testing {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A long answer as the recorded answers keep it: its FNV-1a hash, in hexadecimal.
inline std::string Fnv1a(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : bytes) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

class StudioFixture : public ::testing::Test {
protected:
    static constexpr int kFixturePort = 8124;

    // A copy of `source` (a folder of the source tree, relative to it) served; `configure`
    // may change the configuration and the services first (the scenes' services need the
    // tool's path, which only some tests have). The request's Host and token follow the
    // configuration's port and token.
    void Serve(const std::string& source,
               const std::function<void(StudioConfig&, StudioServices&)>& configure = nullptr) {
        Serve(source, {}, configure);
    }
    // The same with only the files `names` of `source` copied (all of them when empty).
    void Serve(const std::string& source, const std::vector<std::string>& names,
               const std::function<void(StudioConfig&, StudioServices&)>& configure = nullptr) {
        root_ = fs::temp_directory_path() /
                ("studio-fixture-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        folder_ = root_ / "served";
        fs::create_directories(root_);
        const fs::path from = fs::path(FILIGRA_SOURCE_DIR) / source;
        if (names.empty()) {
            fs::copy(from, folder_, fs::copy_options::recursive);
        } else {
            fs::create_directories(folder_);
            for (const std::string& name : names) {
                fs::copy_file(from / name, folder_ / name);
            }
        }
        config_ = StudioConfig();
        config_.folder = folder_.string() + "/";
        config_.token = token_;
        config_.bindAddress = "127.0.0.1";
        config_.port = kFixturePort;
        config_.tempFolder = MakePrivateFolder();
        temp_ = config_.tempFolder;
        config_.webFiles = BuiltInWebFiles();
        services_ = tools::ToolStudioServices();
        Restart(configure);
    }

    // The studio again over the same folder, after `configure` has changed the
    // configuration and the services it was started with.
    void Restart(const std::function<void(StudioConfig&, StudioServices&)>& configure) {
        api_.reset();
        if (configure) {
            configure(config_, services_);
        }
        api_ = std::make_unique<StudioApi>(config_, services_);
    }

    void TearDown() override {
        api_.reset();
        if (!temp_.empty()) {
            RemoveFolder(temp_);
        }
        if (!root_.empty()) {
            fs::remove_all(root_);
        }
    }

    // The request as the page sends it: the server's Host, the token in the Authorization
    // header, a POST's content type.
    HttpRequest Request(const std::string& method, const std::string& path,
                        const std::string& body = "") const {
        HttpRequest request;
        request.method = method;
        request.path = path;
        request.headers["host"] = "127.0.0.1:" + std::to_string(config_.port);
        request.headers["authorization"] = "Bearer " + config_.token;
        if (method == "POST") {
            request.headers["content-type"] = "application/json";
        }
        request.body = body;
        return request;
    }

    HttpResponse Post(const std::string& path, const nlohmann::json& body) {
        return api_->Handle(Request("POST", path, body.dump()));
    }

    // The answer of a request that must succeed.
    nlohmann::json Ok(const std::string& path, const nlohmann::json& body) {
        const HttpResponse response = Post(path, body);
        EXPECT_EQ(response.status, 200) << path << " " << body.dump() << ": " << response.body;
        return nlohmann::json::parse(response.body, nullptr, false);
    }

    fs::path root_;
    fs::path folder_;
    std::string temp_;
    std::string token_ = std::string(64, 'c');
    StudioConfig config_;
    StudioServices services_;
    std::unique_ptr<StudioApi> api_;
};

}  // namespace filigra::studio::testing
