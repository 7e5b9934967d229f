// The studio's HTTP server: requests from the sockets handed to the API on the library's
// worker thread.
#pragma once

#include <memory>
#include <string>

#include "studio/studio_api.h"
#include "studio/worker.h"

namespace filigra::studio {

class StudioServer {
public:
    // `maxBody` bounds every request body.
    explicit StudioServer(std::size_t maxBody);
    ~StudioServer();
    StudioServer(const StudioServer&) = delete;
    StudioServer& operator=(const StudioServer&) = delete;

    // Binds the address and the port (0: a free one); the port bound, or -1.
    int Bind(const std::string& address, int port);
    // Serves until Stop, every request handled by `api` on the worker; false when it
    // could not. `api` must outlive the serving.
    bool Serve(StudioApi& api);
    // From any thread.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace filigra::studio
