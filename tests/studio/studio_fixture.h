// The C++ studio tests' fixture: a served folder made of a copy of example files, the
// studio's request handling over it, and the guarded request (the server's Host, the token
// in the Authorization header) that every test sends.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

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

class StudioFixture : public ::testing::Test {
protected:
    static constexpr int kPort = 8124;

    // A copy of `source` (a folder of the source tree, relative to it) served; `configure`
    // may change the configuration and the services first (the scenes' services need the
    // tool's path, which only some tests have).
    void Serve(const std::string& source,
               const std::function<void(StudioConfig&, StudioServices&)>& configure = nullptr) {
        root_ = fs::temp_directory_path() /
                ("studio-fixture-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        folder_ = root_ / "served";
        fs::create_directories(root_);
        fs::copy(fs::path(FILIGRA_SOURCE_DIR) / source, folder_, fs::copy_options::recursive);
        StudioConfig config;
        config.folder = folder_.string() + "/";
        config.token = token_;
        config.bindAddress = "127.0.0.1";
        config.port = kPort;
        config.tempFolder = MakePrivateFolder();
        temp_ = config.tempFolder;
        config.webFiles = BuiltInWebFiles();
        StudioServices services = tools::ToolStudioServices();
        if (configure) {
            configure(config, services);
        }
        api_ = std::make_unique<StudioApi>(config, services);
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

    HttpResponse Post(const std::string& path, const nlohmann::json& body) {
        HttpRequest request;
        request.method = "POST";
        request.path = path;
        request.headers["host"] = "127.0.0.1:" + std::to_string(kPort);
        request.headers["authorization"] = "Bearer " + token_;
        request.headers["content-type"] = "application/json";
        request.body = body.dump();
        return api_->Handle(request);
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
    std::unique_ptr<StudioApi> api_;
};

}  // namespace filigra::studio::testing
